#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A 4 MiB gzip file that inflates to 4.06 GiB: `gnsensors-rinex --decompress` stops at the 4 GiB cap with
exit 2 and the reason, and its peak resident size stays that of a small program (the decompressor's state is
fixed; holding the output would take gigabytes). The summary mode refuses the same file at its first line,
which is no RINEX. An observation file of 552 MiB (gzip members of a header and 1000 epochs of 60 satellites,
the second repeated) is counted whole as a stream, beyond the 512 MiB of the texts read whole, in the memory
of a small program.

usage: rinex_cap_test.py RINEX_TOOL WORK_DIR
"""
import os
import resource
import subprocess
import sys
import zlib

RINEX, WORK = (os.path.abspath(a) for a in sys.argv[1:3])
os.makedirs(WORK, exist_ok=True)
bomb = os.path.join(WORK, 'bomb.gz')
z = zlib.compressobj(9, zlib.DEFLATED, 16 + 15)
block = bytes(1 << 20)
member = b''.join(z.compress(block) for _ in range(64)) + z.flush()
with open(bomb, 'wb') as f:
    for _ in range(65):  # 65 x 64 MiB
        f.write(member)

failures = []
r = subprocess.run([RINEX, '--decompress', bomb], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f'input {os.path.getsize(bomb)} bytes, exit {r.returncode}, peak resident {peak_mib:.1f} MiB')
if r.returncode != 2 or 'decompressed data exceed 4294967296 bytes' not in r.stderr.decode():
    failures.append(f'--decompress: exit {r.returncode}, {r.stderr.decode()!r}')
if peak_mib > 64:
    failures.append(f'--decompress held {peak_mib:.0f} MiB')
r = subprocess.run([RINEX, bomb], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
if r.returncode != 2 or ':1: first line is neither RINEX VERSION / TYPE' not in r.stderr.decode():
    failures.append(f'summary: exit {r.returncode}, {r.stderr.decode()!r}')
os.remove(bomb)


def header_line(text, label):
    return text.ljust(60) + label.ljust(20) + '\n'


def gzip_member(data):
    z = zlib.compressobj(6, zlib.DEFLATED, 16 + 15)
    return z.compress(data) + z.flush()


header = (header_line('     3.04           OBSERVATION DATA    M', 'RINEX VERSION / TYPE') +
          header_line('G    2 C1C L1C', 'SYS / # / OBS TYPES') + header_line('E    2 C1C L1C', 'SYS / # / OBS TYPES') +
          header_line('', 'END OF HEADER'))
epochs = []
for k in range(1000):
    epochs.append('> 2024 06 24 %02d %02d %10.7f  0 60\n' % (k // 3600, (k // 60) % 60, float(k % 60)))
    for system in 'GE':
        epochs.extend('%s%02d  %14.3f  %14.3f  \n' % (system, prn, 2.0e7 + prn, 1.05e8 + prn) for prn in range(1, 31))
body = ''.join(epochs).encode()
big = os.path.join(WORK, 'big-obs.gz')
with open(big, 'wb') as f:
    f.write(gzip_member(header.encode()))
    member = gzip_member(body)
    for _ in range(250):
        f.write(member)
r = subprocess.run([RINEX, big], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f'{len(body) * 250 >> 20} MiB of observations: exit {r.returncode}, peak resident of the runs {peak_mib:.1f} MiB')
if r.returncode != 0 or r.stdout.decode() != big + ' version 3.04 type obs systems EG epochs 250000 satellites 60\n':
    failures.append(f'streamed count: exit {r.returncode}, {r.stdout.decode()!r} {r.stderr.decode()!r}')
if peak_mib > 64:
    failures.append(f'the streamed count held {peak_mib:.0f} MiB')
os.remove(big)
for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
