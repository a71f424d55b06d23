#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""gnsensors-rinex on the format samples: each summary line against counts made here from the text itself
(Python's gzip, `gzip -dc` for compress, a walk of the compact epoch lines for the file with no plain twin),
the same line whatever container or stacking or standard input carries the file, --decompress against the
plain text, and the exit codes and messages. Then gnsensors-spp reading gzip and standard input gives what it
gives on the plain files.

usage: rinex_tool_test.py RINEX_TOOL SPP_TOOL DATA_DIR WORK_DIR
"""
import gzip
import os
import subprocess
import sys

RINEX, SPP, DATA, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
FORMATS = os.path.join(DATA, 'formats')
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what)


def run(args, stdin=None, stdout=subprocess.PIPE):
    return subprocess.run(args, input=stdin, stdout=stdout, stderr=subprocess.PIPE)


def lines_of(text):
    return [line.rstrip('\r').rstrip(' ').rstrip('\r') for line in text.split('\n')]


def header_end(lines):
    return next(i for i, line in enumerate(lines) if line[60:].strip() == 'END OF HEADER') + 1


def letters(sats):
    return ''.join(sorted({s[0] for s in sats})) or '-'


def obs_counts(lines):
    """Epochs with flag 0 or 1 and the distinct satellites in them, walking the records of a plain file."""
    version = float(lines[0][:9])
    default = lines[0][40] if lines[0][40] != 'M' else 'G'
    if version < 3:
        ntypes = next(int(line[:6]) for line in lines if line[60:].strip() == '# / TYPES OF OBSERV')
    else:
        types = {}
        for line in lines:
            if line[60:].strip() == 'SYS / # / OBS TYPES' and line[0] != ' ':
                types[line[0]] = int(line[3:6])
    i, epochs, sats = header_end(lines), 0, set()
    while i < len(lines) and lines[i].strip():
        line = lines[i]
        if version < 3:
            flag, n = int(line[28]), int(line[29:32])
            if flag in (0, 1, 6):
                listed = ''.join(lines[i + k][32:68].ljust(36) for k in range((n + 11) // 12))
                ids = [listed[3 * k:3 * k + 3] for k in range(n)]
                ids = [(s[0] if s[0] != ' ' else default) + s[1:].replace(' ', '0') for s in ids]
                i += max(1, (n + 11) // 12) + n * ((ntypes + 4) // 5)
            else:
                ids = []
                i += 1 + n
        else:
            flag, n = int(line[31]), int(line[32:35])
            ids = [lines[i + 1 + k][:3] for k in range(n)] if flag in (0, 1, 6) else []
            i += 1 + n
        if flag in (0, 1):
            epochs += 1
            sats.update(ids)
    return f'{version:.2f}', letters(sats), epochs, len(sats)


def compact3_counts(lines):
    """The same from a compact RINEX 3.0 text: each epoch line is the previous one changed by the difference
    ('&' a blank, a blank unchanged), followed by a clock line and one line per satellite."""
    i, epoch, epochs, sats = header_end(lines), '', 0, set()
    version = float(lines[2][:9])
    while i < len(lines) and lines[i]:
        diff = lines[i]
        if diff.startswith('>'):
            epoch = diff
        else:
            epoch = epoch.ljust(len(diff))
            epoch = ''.join(e if d == ' ' else (' ' if d == '&' else d) for e, d in zip(epoch, diff)) + epoch[len(diff):]
        flag, n = int(epoch[31]), int(epoch[32:35])
        if flag in (0, 1):
            epochs += 1
            sats.update(epoch[41 + 3 * k:44 + 3 * k] for k in range(n))
        i += 1 + (n if flag > 1 else 1 + n)
    return f'{version:.2f}', letters(sats), epochs, len(sats)


def nav2_counts(lines):
    """RINEX 2 GPS navigation: eight lines a record, the PRN in columns 1-2."""
    body = [line for line in lines[header_end(lines):] if line.strip()]
    prns = {int(body[k][:2]) for k in range(0, len(body), 8)}
    return f'{float(lines[0][:9]):.2f}', 'G', len(body) // 8, len(prns)


def sp3_counts(lines):
    epochs = sum(1 for line in lines if line.startswith('* '))
    sats = {line[1:4] for line in lines if line.startswith('P')}
    return lines[0][1], letters(sats), epochs, len(sats)


def summary(name, kind, counts):
    v, systems, n, m = counts
    word = 'records' if kind == 'nav' else 'epochs'
    return f'{name} version {v} type {kind} systems {systems} {word} {n} satellites {m}'


def text(path):
    with open(path, 'rb') as f:
        return f.read().decode('latin-1')


york_plain = gzip.decompress(open(os.path.join(FORMATS, 'york0440.15o.gz'), 'rb').read()).decode('latin-1')
z_plain = subprocess.run(['gzip', '-dc', os.path.join(FORMATS, 'ac660270.18o.Z')], stdout=subprocess.PIPE,
                         check=True).stdout.decode('latin-1')
nav_plain = gzip.decompress(open(os.path.join(FORMATS, 'brdc2420.18n.gz'), 'rb').read()).decode('latin-1')
crx = os.path.join(FORMATS, 'P43300USA_R_20190012056_17M_15S_MO.crx')

expected = {
    'york0440.15d': summary('york0440.15d', 'obs', obs_counts(lines_of(york_plain))),
    'york0440.15o.gz': summary('york0440.15o.gz', 'obs', obs_counts(lines_of(york_plain))),
    os.path.basename(crx): summary(os.path.basename(crx), 'obs', compact3_counts(lines_of(text(crx)))),
    'ac660270.18o.Z': summary('ac660270.18o.Z', 'obs', obs_counts(lines_of(z_plain))),
    'brdc2420.18n.gz': summary('brdc2420.18n.gz', 'nav', nav2_counts(lines_of(nav_plain))),
    'minimal.sp3d': summary('minimal.sp3d', 'sp3', sp3_counts(lines_of(text(os.path.join(FORMATS, 'minimal.sp3d'))))),
}
check(' epochs 2880 ' in expected['york0440.15d'] and ' epochs 70 ' in expected[os.path.basename(crx)],
      'the independent counts see the files as their headers describe them: ' + str(expected))

# Every file in one run, named as given.
r = subprocess.run([RINEX] + list(expected), cwd=FORMATS, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
got = r.stdout.decode().splitlines()
check(r.returncode == 0, f'summary exit {r.returncode}: {r.stderr.decode()}')
check(got == list(expected.values()), f'summary lines\n got {got}\nwant {list(expected.values())}')

# Stacked containers and standard input: the same fields under another name.
os.makedirs(WORK, exist_ok=True)
stacked = {
    'york0440.15d.gz': ('york0440.15d', gzip.compress(open(os.path.join(FORMATS, 'york0440.15d'), 'rb').read())),
    'p433.crx.gz': (os.path.basename(crx), gzip.compress(open(crx, 'rb').read())),
}
for name, (original, data) in stacked.items():
    with open(os.path.join(WORK, name), 'wb') as f:
        f.write(data)
    r = run([RINEX, os.path.join(WORK, name)])
    want = expected[original].replace(original, os.path.join(WORK, name), 1)
    check(r.returncode == 0 and r.stdout.decode().strip() == want, f'{name}: {r.stdout.decode()} {r.stderr.decode()}')
    r = run([RINEX, '-'], stdin=data)
    want = expected[original].replace(original, '-', 1)
    check(r.returncode == 0 and r.stdout.decode().strip() == want, f'{name} on stdin: {r.stdout.decode()}')

# --decompress gives the plain text.
r = run([RINEX, '--decompress', os.path.join(FORMATS, 'york0440.15d')])
check(r.returncode == 0 and lines_of(r.stdout.decode('latin-1')) == lines_of(york_plain),
      'compact 1.0 --decompress differs from its plain twin')
for name, plain in (('ac660270.18o.Z', z_plain), ('brdc2420.18n.gz', nav_plain),
                    ('example1.sp3a.gz', gzip.decompress(open(os.path.join(FORMATS, 'example1.sp3a.gz'), 'rb').read())
                     .decode('latin-1'))):
    r = run([RINEX, '--decompress', os.path.join(FORMATS, name)])
    check(r.returncode == 0 and r.stdout.decode('latin-1') == plain, f'--decompress {name}')
r = run([RINEX, '--decompress', '-'], stdin=stacked['p433.crx.gz'][1])
check(r.returncode == 0 and r.stdout.decode().startswith('     3.03           OBSERVATION DATA'),
      '--decompress of a gzipped compact file on stdin')

# Files that cannot be read: FILE:LINE (or FILE:) and the reason, the other files still listed, exit 2.
with open(crx, 'rb') as f:
    data = f.read()
check(data[len(data) // 2 + 6:len(data) // 2 + 8].find(b'\n') < 0, 'half.crx ends inside a line')
with open(os.path.join(WORK, 'half.crx'), 'wb') as f:
    f.write(data[:len(data) // 2 + 7])
with open(os.path.join(WORK, 'empty.obs'), 'wb') as f:
    pass
with open(os.path.join(WORK, 'short.txt'), 'wb') as f:
    f.write(b'hello\n')
for args, code, message in (
        ([os.path.join(WORK, 'empty.obs')], 2, os.path.join(WORK, 'empty.obs') + ':1: first line is neither'),
        ([os.path.join(WORK, 'short.txt')], 2, os.path.join(WORK, 'short.txt') + ':1: first line is neither'),
        ([WORK], 2, WORK + ': read error'),
        ([os.path.join(WORK, 'missing.obs')], 2, os.path.join(WORK, 'missing.obs') + ': cannot open'),
        # Read as a stream: the decoded line reached, then the compact line where the decoder stopped.
        ([os.path.join(WORK, 'half.crx')], 2,
         os.path.join(WORK, 'half.crx') + ':1176: compact line 1223: the file ends inside an epoch'),
        ([os.path.join(FORMATS, 'example1.sp3a.gz')], 2, os.path.join(FORMATS, 'example1.sp3a.gz') + ':1: '),
        (['--bogus'], 1, 'unknown option --bogus'),
        (['--decompress'], 1, '--decompress takes exactly one FILE'),
        ([], 1, 'no FILE given')):
    r = run([RINEX] + args)
    check(r.returncode == code and message in r.stderr.decode(),
          f'{args}: exit {r.returncode}, stderr {r.stderr.decode()!r}, want {code} and {message!r}')
r = run([RINEX, os.path.join(WORK, 'missing.obs'), os.path.join(FORMATS, 'minimal.sp3d')])
check(r.returncode == 2 and r.stdout.decode().startswith(os.path.join(FORMATS, 'minimal.sp3d') + ' version d'),
      'a bad file does not stop the others')
for flag, start in (('--version', 'gnsensors-rinex '), ('--help', 'usage: gnsensors-rinex')):
    r = run([RINEX, flag])
    check(r.returncode == 0 and r.stdout.decode().startswith(start), flag)
if os.path.exists('/dev/full'):
    with open('/dev/full', 'wb') as full:
        r = run([RINEX, '--decompress', os.path.join(FORMATS, 'york0440.15d')], stdout=full)
    check(r.returncode == 5 and 'cannot write' in r.stderr.decode(), f'--decompress to a full disk: {r.returncode}')
    # The listing too.
    with open('/dev/full', 'wb') as full:
        r = run([RINEX, os.path.join(FORMATS, 'york0440.15d')], stdout=full)
    check(r.returncode == 5 and 'cannot write' in r.stderr.decode(), f'listing to a full disk: {r.returncode}')

# gnsensors-spp takes the containers and standard input where it takes plain files.
obs, nav = os.path.join(DATA, '07590920.05o'), os.path.join(DATA, '07590920.05n')
plain_run = run([SPP, '--obs', obs, '--nav', nav])
nav_gz = os.path.join(WORK, '07590920.05n.gz')
with open(nav_gz, 'wb') as f:
    f.write(gzip.compress(open(nav, 'rb').read()))
packed_run = run([SPP, '--obs', '-', '--nav', nav_gz], stdin=gzip.compress(open(obs, 'rb').read()))
check(plain_run.returncode == 0 and len(plain_run.stdout.splitlines()) == 120, 'gnsensors-spp on the plain files')
check(packed_run.returncode == 0 and packed_run.stdout == plain_run.stdout,
      f'gnsensors-spp on gzip and stdin: exit {packed_run.returncode} {packed_run.stderr.decode()}')

sys.exit(1 if failures else 0)
