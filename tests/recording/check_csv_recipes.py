#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs the CSV recipes of docs/recording_format.md (pandas and the csv module) on a recording of every
sensor, and checks what they read, cell by cell, against a plain reading of the file: the lines that do
not start with '#', split at the commas."""
import argparse
import contextlib
import io
import math
import re
import struct
import subprocess
import sys


def recipe(page, name):
    text = open(page, encoding="utf-8").read()
    found = re.search(r"<!-- recipe: %s -->\n```python\n(.*?)\n```" % re.escape(name), text, re.S)
    if not found:
        sys.exit(f"{page}: no python block after <!-- recipe: {name} -->")
    return found.group(1)


def run(code, path):
    names = {"path": path}
    with contextlib.redirect_stdout(io.StringIO()):
        exec(compile(code, "recipe", "exec"), names)
    return names


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def same_value(cell, text):
    expected = float(text)
    got = float(cell)
    if math.isnan(expected):
        return math.isnan(got)
    return as_float32(got) == as_float32(expected) and math.copysign(1, got) == math.copysign(1, expected)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--writer", required=True, help="the writer command, a ;-list (emulator first)")
    parser.add_argument("--recording", required=True)
    args = parser.parse_args()
    subprocess.run([part for part in args.writer.split(";") if part] + [args.recording], check=True)

    lines = [line.rstrip("\n") for line in open(args.recording, encoding="utf-8") if not line.startswith("#")]
    header = lines[0].split(",")
    rows = [line.split(",") for line in lines[1:]]
    problems = []
    if len(header) != 19 or any(len(row) != len(header) for row in rows):
        problems.append("the rows do not all have the header's 19 columns")
    if len({row[0] for row in rows}) != 6:
        problems.append("the recording does not hold all six sensors")

    pandas_names = run(recipe(args.page, "pandas"), args.recording)
    import pandas

    data = pandas_names["data"]
    if list(data.columns) != header or len(data) != len(rows):
        problems.append(f"pandas: {len(data)} rows of columns {list(data.columns)}")
    else:
        for i, row in enumerate(rows):
            for j, column in enumerate(header):
                cell = data.iat[i, j]
                text = row[j]
                if text == "":
                    ok = pandas.isna(cell)
                elif column == "sensor":
                    ok = cell == text
                elif column in ("time_ms", "step_counter_steps"):
                    ok = not pandas.isna(cell) and int(cell) == int(text)
                else:
                    ok = same_value(cell, text)
                if not ok:
                    problems.append(f"pandas: row {i}, {column}: {cell!r} for {text!r}")
    wanted = sum(row[0] == "accelerometer" for row in rows)
    if len(pandas_names["accelerometer"]) != wanted:
        problems.append(f"pandas: {len(pandas_names['accelerometer'])} accelerometer rows, not {wanted}")

    csv_names = run(recipe(args.page, "csv"), args.recording)
    if [list(r.keys()) for r in csv_names["rows"]] != [header] * len(rows):
        problems.append("csv: the rows' keys are not the header's columns")
    if [list(r.values()) for r in csv_names["rows"]] != rows:
        problems.append("csv: the rows' cells differ from the file's")
    steps = [(int(row[1]), int(row[-1])) for row in rows if row[0] == "step_counter"]
    if csv_names["steps"] != steps:
        problems.append(f"csv: steps {csv_names['steps']} for {steps}")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
