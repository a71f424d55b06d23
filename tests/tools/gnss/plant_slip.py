# SPDX-License-Identifier: Apache-2.0
"""Copies a RINEX 3 observation file with a cycle slip planted: CYCLES whole cycles added to one satellite's
phase of one type from the epoch FROM (0-based) on, with no loss-of-lock flag.

usage: plant_slip.py IN OUT SAT TYPE FROM CYCLES    e.g. plant_slip.py rover.obs slipped.obs G05 L1C 150 7
"""
import sys


def main():
    src, dst, sat, obs_type, first, cycles = sys.argv[1:7]
    first = int(first)
    cycles = float(cycles)
    with open(src, "r", encoding="ascii", newline="") as f:
        lines = f.read().split("\n")
    types = {}
    system = None
    out = []
    in_header = True
    epoch = -1
    planted = 0
    for line in lines:
        if in_header:
            label = line[60:].strip()
            if label == "SYS / # / OBS TYPES":
                if line[0] != " ":
                    system = line[0]
                    types[system] = []
                types[system] += line[7:60].split()
            if label == "END OF HEADER":
                in_header = False
            out.append(line)
            continue
        if line.startswith(">"):
            epoch += 1
        elif line[:3] == sat and epoch >= first:
            column = 3 + 16 * types[sat[0]].index(obs_type)
            field = line[column:column + 14]
            if field.strip():
                value = float(field) + cycles
                line = line[:column] + "%14.3f" % value + line[column + 14:]
                planted += 1
        out.append(line)
    if planted == 0:
        sys.exit("no %s %s phase at or after epoch %d" % (sat, obs_type, first))
    with open(dst, "w", encoding="ascii", newline="") as f:
        f.write("\n".join(out))
    print("planted %g cycles in %d epochs" % (cycles, planted))


if __name__ == "__main__":
    main()
