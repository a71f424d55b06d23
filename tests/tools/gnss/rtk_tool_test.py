#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""gnsensors-rtk on the first epochs of the 2024 base/rover pair: the references in their three forms, the
time scale of the lines, inputs in any container and on standard input, a cut rover or base file (exit 4, the
epochs before the cut solved), a damaged one (exit 2), failed writes (exit 5), the NMEA output read by real
clients (pynmea2 and gpsbabel) against the CSV of the same run, and the picture.

usage: rtk_tool_test.py --rtk TOOL --gpsbabel GPSBABEL --data STATIC2024_DIR [--gzip-input ON|OFF] --work DIR
(--gzip-input OFF: a build whose readers have no zlib; the rover is then given plain on standard input)
"""
import argparse
import csv
import datetime
import gzip
import math
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pynmea2

EPOCHS = 20
BASE_ECEF = "-3817681.1213,3562839.4311,3650159.1593"
ROVER_ECEF = "-3817681.3807,3562839.9785,3650158.3760"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def first_epochs(path, count):
    """The header and the first count epochs of a RINEX 3 observation file, and the offset of each epoch."""
    with open(path) as f:
        text = f.read()
    starts = [m.start() for m in re.finditer(r"(?m)^> ", text)]
    return text[:starts[count]], starts[:count]


def geodetic(x, y, z):
    """WGS-84 latitude and longitude (degrees) and height of an ECEF point, by fixed-point iteration."""
    a = 6378137.0
    f = 1.0 / 298.257223563
    e2 = f * (2.0 - f)
    p = math.hypot(x, y)
    lat = math.atan2(z, p * (1.0 - e2))
    for _ in range(10):
        n = a / math.sqrt(1.0 - e2 * math.sin(lat) ** 2)
        h = p / math.cos(lat) - n
        lat = math.atan2(z, p * (1.0 - e2 * n / (n + h)))
    n = a / math.sqrt(1.0 - e2 * math.sin(lat) ** 2)
    return math.degrees(lat), math.degrees(math.atan2(y, x)), p / math.cos(lat) - n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rtk", required=True, help="the tool, after an optional emulator (;-separated)")
    ap.add_argument("--gpsbabel", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--gzip-input", default="ON")
    args = ap.parse_args()
    tool = [c for c in args.rtk.split(";") if c]
    work = args.work
    os.makedirs(work, exist_ok=True)

    rover_text, rover_starts = first_epochs(os.path.join(args.data, "rover.obs"), EPOCHS)
    base_text, base_starts = first_epochs(os.path.join(args.data, "base.obs"), EPOCHS)
    rover = os.path.join(work, "rover.obs")
    base = os.path.join(work, "base.obs")
    nav = os.path.join(args.data, "base.nav")
    for path, text in ((rover, rover_text), (base, base_text)):
        with open(path, "w") as f:
            f.write(text)

    def run(*extra, rover_path=rover, base_path=base, stdin=None, stdout=subprocess.PIPE):
        command = tool + ["--rover", rover_path, "--base", base_path, "--nav", nav, "--base-position", BASE_ECEF]
        return subprocess.run(command + list(extra), input=stdin, stdout=stdout, stderr=subprocess.PIPE)

    plain = run("--ref", ROVER_ECEF)
    lines = plain.stdout.decode().splitlines()
    check(plain.returncode == 0 and lines[-1].startswith(f"epochs {EPOCHS}/{EPOCHS} fixed "),
          f"plain run: exit {plain.returncode}, last line {lines[-1:]}")

    # The progress line, asked for: the rover's epochs and the share of its file read on standard error, the
    # output unchanged; by default (standard error no terminal) nothing on standard error.
    progress = run("--ref", ROVER_ECEF, "--progress", "on")
    # (A slow run, under an emulator, also shows the lines before the last.)
    progress_lines = progress.stderr.decode().splitlines()
    check(progress.returncode == 0 and progress.stdout == plain.stdout and plain.stderr == b""
          and progress_lines[-1:] == [f"gnsensors-rtk: {EPOCHS} epochs, 100% of the file read, done"]
          and all(re.fullmatch(r"gnsensors-rtk: [0-9]+ epochs, [0-9]+% of the file read", line)
                  for line in progress_lines[:-1]),
          f"--progress on: exit {progress.returncode}, stderr {progress.stderr!r}; by default {plain.stderr!r}")

    # The reference as latitude, longitude and height: the ECEF figures above are those of this text rounded to
    # 0.1 mm, so each error agrees to that.
    with open(os.path.join(args.data, "rover_position.txt")) as f:
        llh = ",".join(f.read().split())
    by_llh = run("--ref-llh", llh)
    errors = lambda out: [[float(v) for v in re.findall(r" [enu] (-?[0-9.]+)", line)]
                          for line in out.decode().splitlines()[:-1]]
    plain_errors = errors(plain.stdout)
    llh_errors = errors(by_llh.stdout)
    check(by_llh.returncode == 0 and len(llh_errors) == EPOCHS and all(len(e) == 3 for e in llh_errors)
          and all(abs(a - b) <= 2e-4 for pa, pb in zip(plain_errors, llh_errors) for a, b in zip(pa, pb)),
          f"--ref-llh {llh}: exit {by_llh.returncode}, errors {llh_errors[:2]} against {plain_errors[:2]}")

    # --ref header: the rover file's APPROX POSITION XYZ, the same output as that point given as numbers.
    approx = next(line for line in rover_text.splitlines() if line[60:].startswith("APPROX POSITION XYZ"))
    header_xyz = ",".join(approx[:60].split())
    by_header = run("--ref", "header")
    by_numbers = run("--ref", header_xyz)
    check(by_header.returncode == 0 and by_header.stdout == by_numbers.stdout and b" e " in by_header.stdout,
          f"--ref header (exit {by_header.returncode}) differs from --ref {header_xyz}")
    no_approx = os.path.join(work, "no-approx.obs")
    with open(no_approx, "w") as f:
        f.write(rover_text.replace(approx + "\n", ""))
    refused = run("--ref", "header", rover_path=no_approx)
    check(refused.returncode == 2 and b"no-approx.obs: --ref header: the observation file's header has no APPROX"
          in refused.stderr, f"--ref header without APPROX POSITION XYZ: exit {refused.returncode}")

    # The time scale of the lines: GPS time by default; UTC is 18 s behind it in 2024; the rest of each line
    # and the last line unchanged.
    utc = run("--ref", ROVER_ECEF, "--time", "utc")
    utc_lines = utc.stdout.decode().splitlines()
    check(utc.returncode == 0 and len(utc_lines) == len(lines) and utc_lines[-1] == lines[-1],
          f"--time utc: exit {utc.returncode}")
    for gpst_line, utc_line in zip(lines[:-1], utc_lines[:-1]):
        gpst_time = datetime.datetime.strptime(gpst_line[:23], "%Y-%m-%d %H:%M:%S.%f")
        utc_time = datetime.datetime.strptime(utc_line[:23], "%Y-%m-%d %H:%M:%S.%f")
        if not (gpst_line[23:28] == " GPST" and utc_line[23:27] == " UTC" and
                gpst_time - utc_time == datetime.timedelta(seconds=18) and gpst_line[28:] == utc_line[27:]):
            check(False, f"--time utc line '{utc_line}' against '{gpst_line}'")
            break
    check(run("--time", "tai").returncode == 1, "--time tai is refused")

    # Any container, told from the content: a gzipped rover file under a plain name, the base on standard input.
    if args.gzip_input.upper() in ("ON", "1", "TRUE", "YES"):
        packed_rover = os.path.join(work, "rover-packed.obs")
        with open(packed_rover, "wb") as f:
            f.write(gzip.compress(rover_text.encode()))
        packed = run("--ref", ROVER_ECEF, rover_path=packed_rover, base_path="-", stdin=base_text.encode())
        what = "gzipped rover and base on standard input"
    else:
        packed = run("--ref", ROVER_ECEF, rover_path="-", stdin=rover_text.encode())
        what = "rover on standard input (no zlib in this build)"
    check(packed.returncode == 0 and packed.stdout == plain.stdout,
          f"{what}: exit {packed.returncode}: {packed.stderr.decode()}")
    check(run(rover_path="-", base_path="-").returncode == 1, "rover and base both on standard input")

    # A file cut inside its last epoch: the epochs before it are solved, the cut named, exit 4. The cut base
    # leaves the later rover epochs without a partner: counted, not solved.
    for which, text, starts in (("rover", rover_text, rover_starts), ("base", base_text, base_starts)):
        cut_path = os.path.join(work, f"cut-{which}.obs")
        with open(cut_path, "w") as f:
            f.write(text[:starts[-1] + 300])
        paths = {"rover_path": cut_path} if which == "rover" else {"base_path": cut_path}
        cut = run("--ref", ROVER_ECEF, **paths)
        want = f"epochs {EPOCHS - 1}/{EPOCHS - 1} " if which == "rover" else f"epochs {EPOCHS - 1}/{EPOCHS} "
        check(cut.returncode == 4 and cut.stdout.decode().splitlines()[-1].startswith(want)
              and f"cut-{which}.obs:" in cut.stderr.decode() and "ends inside an epoch" in cut.stderr.decode(),
              f"cut {which}: exit {cut.returncode}, {cut.stdout.decode().splitlines()[-1:]}: {cut.stderr.decode()}")
        # A damaged epoch line in the middle is no cut: exit 2 with the file and line.
        damaged_path = os.path.join(work, f"damaged-{which}.obs")
        middle = starts[EPOCHS // 2]
        with open(damaged_path, "w") as f:
            f.write(text[:middle] + "> 2024 13" + text[middle + 9:])
        paths = {"rover_path": damaged_path} if which == "rover" else {"base_path": damaged_path}
        damaged = run("--ref", ROVER_ECEF, **paths)
        check(damaged.returncode == 2 and re.search(f"damaged-{which}.obs:[0-9]+:", damaged.stderr.decode()),
              f"damaged {which}: exit {damaged.returncode}: {damaged.stderr.decode()}")

    # Failed writes exit 5 naming what failed: standard output, and each output file.
    with open("/dev/full", "wb") as full:
        to_full = run("--ref", ROVER_ECEF, stdout=full)
    check(to_full.returncode == 5 and b"standard output: write failed" in to_full.stderr,
          f"standard output to /dev/full: exit {to_full.returncode}: {to_full.stderr.decode()}")
    for option in ("--csv", "--nmea", "--plot"):
        failed = run(option, "/dev/full")
        check(failed.returncode == 5 and b"/dev/full: write failed" in failed.stderr,
              f"{option} /dev/full: exit {failed.returncode}: {failed.stderr.decode()}")
    unopened = run("--csv", os.path.join(work, "no-such-dir", "out.csv"))
    check(unopened.returncode == 5 and b"cannot open for writing" in unopened.stderr,
          f"--csv in a missing directory: exit {unopened.returncode}")

    # NMEA, instantaneous mode so that the epochs are fixed from the first: every sentence parses with its
    # checksum; one GGA per solved epoch with the quality of its CSV status (4 fixed, 5 float, 1 code only) and
    # the CSV's position; gpsbabel makes one track point of each.
    csv_path = os.path.join(work, "rtk.csv")
    nmea_path = os.path.join(work, "rtk.nmea")
    svg_path = os.path.join(work, "rtk.svg")
    outputs = run("--ref", ROVER_ECEF, "--ambiguity", "instantaneous", "--csv", csv_path, "--nmea", nmea_path,
                  "--plot", svg_path)
    check(outputs.returncode == 0, f"run with --csv --nmea --plot: exit {outputs.returncode}")
    with open(csv_path, newline="") as f:
        rows = [row for row in csv.DictReader(f) if row["status"] != "none"]
    quality = {"fixed": 4, "float": 5, "single": 1}
    ggas = []
    with open(nmea_path, newline="") as f:
        for raw in f.read().split("\r\n")[:-1]:
            try:
                sentence = pynmea2.parse(raw, check=True)
            except pynmea2.ParseError as e:
                check(False, f"pynmea2 refuses '{raw}': {e}")
                continue
            if sentence.sentence_type == "GGA":
                ggas.append(sentence)
            if sentence.sentence_type == "GSA":
                check(float(sentence.pdop) > 0.0, f"GSA without a PDOP: {raw}")
    check(len(rows) == EPOCHS and len(ggas) == len(rows), f"{len(ggas)} GGA sentences for {len(rows)} solved rows")
    for row, gga in zip(rows, ggas):
        lat, lon, h = geodetic(float(row["x_m"]), float(row["y_m"]), float(row["z_m"]))
        if not (gga.gps_qual == quality[row["status"]] and abs(gga.latitude - lat) <= 2e-8
                and abs(gga.longitude - lon) <= 2e-8 and abs(float(gga.altitude) - h) <= 6e-4):
            check(False, f"GGA {gga} against the CSV row {row}")
            break
    check(any(gga.gps_qual == 4 for gga in ggas), "no GGA says fixed RTK (4)")
    gpx_path = os.path.join(work, "rtk.gpx")
    subprocess.run([args.gpsbabel, "-i", "nmea", "-f", nmea_path, "-o", "gpx", "-F", gpx_path], check=True)
    points = [e for e in ET.parse(gpx_path).iter() if e.tag.endswith("trkpt")]
    check(len(points) == len(rows), f"gpsbabel made {len(points)} track points of {len(rows)} solved epochs")

    # The picture: one fix per solved epoch and the reference marked.
    classes = [e.get("class") for e in ET.parse(svg_path).iter()]
    check(classes.count("fix") == len(rows) and classes.count("reference") == 1,
          f"the picture has {classes.count('fix')} fixes and {classes.count('reference')} references")

    if failures:
        sys.exit(1)
    print(f"gnsensors-rtk on {EPOCHS} epochs: references, times, containers, cuts, writes, NMEA and picture")


if __name__ == "__main__":
    main()
