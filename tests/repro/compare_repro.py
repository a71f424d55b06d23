#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Compares two reproducibility dumps of repro_dump, or checks that one calls every exported function.

  compare_repro.py [--with-geodesy] DUMP_A DUMP_B
      Exit 0 when the dumps agree line for line, lines matched by their label. Doubles (d:) and floats (f:)
      compare as bits, except that any NaN equals any NaN (sign and payload are the architecture's); a line
      present in one dump only is a difference. Lines of the family "geodesy" are left out
      unless --with-geodesy is given: those functions inherit the C library's sin, cos, atan and atan2, which
      are not correctly rounded and need not agree between C libraries or architectures. On a difference
      the first differing lines are printed and the exit status is 1.

  compare_repro.py --coverage DUMP SYMBOL_LIST...
      Exit 0 when every name of the symbol lists (a name a line, # comments) labels at least one line.
"""
import sys

MAX_REPORTED = 10


def is_nan_token(token):
    kind, _, digits = token.partition(':')
    if kind == 'd' and len(digits) == 16:
        bits = int(digits, 16)
        return (bits >> 52) & 0x7FF == 0x7FF and bits & ((1 << 52) - 1) != 0
    if kind == 'f' and len(digits) == 8:
        bits = int(digits, 16)
        return (bits >> 23) & 0xFF == 0xFF and bits & ((1 << 23) - 1) != 0
    return False


def normalised(line):
    return ['nan' if is_nan_token(token) else token for token in line.split()]


def read(path, with_geodesy):
    """The dump's lines in order, keyed by their label (family, function, case), which is unique."""
    lines = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if with_geodesy or not line.startswith('geodesy '):
                lines[' '.join(line.split()[:3])] = line
    return lines


def compare(path_a, path_b, with_geodesy):
    a = read(path_a, with_geodesy)
    b = read(path_b, with_geodesy)
    differences = 0

    def report(text):
        nonlocal differences
        differences += 1
        if differences <= MAX_REPORTED:
            print(text)

    # Lines are matched by label, so that a line present in one dump only (a call whose output depends on an
    # earlier result) shows as itself rather than shifting every later line.
    for label, line_a in a.items():
        line_b = b.get(label)
        if line_b is None:
            report(f'only in {path_a}: {line_a}')
        elif normalised(line_a) != normalised(line_b):
            report(f'{label} differs:\n  {path_a}: {line_a}\n  {path_b}: {line_b}')
    for label, line_b in b.items():
        if label not in a:
            report(f'only in {path_b}: {line_b}')
    scope = 'with geodesy' if with_geodesy else 'without geodesy'
    if differences:
        print(f'repro: {differences} difference(s) in {max(len(a), len(b))} lines ({scope})')
        return 1
    print(f'repro: {len(a)} lines agree ({scope})')
    return 0


def coverage(dump, symbol_lists):
    with open(dump) as f:
        labels = {line.split()[1] for line in f if len(line.split()) >= 2}
    missing = []
    for path in symbol_lists:
        with open(path) as f:
            for line in f:
                name = line.strip()
                if name and not name.startswith('#') and name not in labels:
                    missing.append(name)
    if missing:
        print('not called by the dump: ' + ' '.join(missing))
        return 1
    print(f'the dump labels {len(labels)} names, every listed one included')
    return 0


def main(argv):
    if argv[:1] == ['--coverage'] and len(argv) >= 3:
        return coverage(argv[1], argv[2:])
    with_geodesy = argv[:1] == ['--with-geodesy']
    rest = argv[1:] if with_geodesy else argv
    if len(rest) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return compare(rest[0], rest[1], with_geodesy)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
