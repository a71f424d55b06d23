#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""gnsensors-spp --nmea read by real clients: pynmea2 parses every sentence (checksums checked) and gpsbabel
converts the file to GPX; the positions, times, satellite counts and DOPs of both must be those of the CSV the
same run writes, epoch by epoch, and only the solved epochs may appear."""
import argparse
import csv
import datetime
import math
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import pynmea2

# The sentences' resolution: 1e-6 minute (1.7e-8 degree), heights to 1 mm, DOPs to 0.01, times to 0.01 s.
DEG_TOL = 2e-8
HEIGHT_TOL = 6e-4
DOP_TOL = 0.0051
TIME_TOL = datetime.timedelta(seconds=0.02)
# The satellite numbers of each system's GSA talker.
ID_RANGES = {"GP": (1, 32), "GL": (65, 96), "GA": (1, 36), "GB": (1, 63), "GQ": (1, 10)}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def near(a, b, tol, what):
    if not abs(a - b) <= tol:
        fail(f"{what}: {a} against {b} (tolerance {tol})")


def csv_time(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--spp", required=True, help="the tool, after an optional emulator (;-separated)")
    ap.add_argument("--gpsbabel", required=True)
    ap.add_argument("--obs", required=True)
    ap.add_argument("--nav", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--min-solved", type=int, default=100)
    ap.add_argument("--velocity", action="store_true", help="with Doppler velocity: RMC speed and course")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    nmea_path = os.path.join(args.work, "spp.nmea")
    csv_path = os.path.join(args.work, "spp.csv")
    gpx_path = os.path.join(args.work, "spp.gpx")
    command = [c for c in args.spp.split(";") if c] + ["--obs", args.obs, "--nav", args.nav, "--csv", csv_path,
                                                      "--nmea", nmea_path] + (["--velocity"] if args.velocity else [])
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    with open(csv_path, newline="") as f:
        solved = [row for row in csv.DictReader(f) if row["status"] == "solved"]
    if len(solved) < args.min_solved:
        fail(f"only {len(solved)} solved epochs in the CSV")

    # pynmea2: every line a sentence with a valid checksum, CRLF-terminated, in the order GGA RMC GSA... GST.
    with open(nmea_path, "rb") as f:
        raw = f.read()
    lines = raw.split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in line or b"\r" in line for line in lines):
        fail("sentences are not each terminated by CR LF")
    epochs = []
    for line in lines[:-1]:
        text = line.decode("ascii")
        if len(text) + 2 > 82:
            fail(f"sentence longer than 82 characters: {text}")
        try:
            sentence = pynmea2.parse(text, check=True)
        except pynmea2.ParseError as error:
            fail(f"pynmea2 refuses {text}: {error}")
        if sentence.sentence_type == "GGA":
            epochs.append({"GGA": sentence, "GSA": []})
        elif not epochs:
            fail(f"{text} before the first GGA")
        elif sentence.sentence_type == "GSA":
            epochs[-1]["GSA"].append(sentence)
        else:
            epochs[-1][sentence.sentence_type] = sentence
    if len(epochs) != len(solved):
        fail(f"{len(epochs)} epochs of sentences for {len(solved)} solved epochs")
    for row, e in zip(solved, epochs):
        where = row["utc"]
        for kind in ("RMC", "GST"):
            if kind not in e:
                fail(f"{where}: no {kind}")
        gga, rmc, gst = e["GGA"], e["RMC"], e["GST"]
        t = csv_time(row["utc"])
        for s in (gga, rmc, gst):
            stamp = datetime.datetime.combine(t.date(), s.timestamp.replace(tzinfo=None))
            if abs(stamp - t) > TIME_TOL:
                fail(f"{where}: {s.sentence_type} time {s.timestamp}")
        # The mode indicator (A autonomous) follows the fields pynmea2 names.
        if rmc.datestamp != t.date() or rmc.status != "A" or rmc.data[11:] != ["A"]:
            fail(f"{where}: RMC date, status or mode: {rmc}")
        if args.velocity and row["ve_m_s"]:
            # Knots to 1e-3 (0.5 mm/s) against the CSV's 0.1 mm/s per component; the course only where the
            # speed makes it meaningful.
            ve, vn = float(row["ve_m_s"]), float(row["vn_m_s"])
            near(float(rmc.spd_over_grnd) * 1852.0 / 3600.0, math.hypot(ve, vn), 1e-3, f"{where}: RMC speed")
            if math.hypot(ve, vn) > 0.05:
                course = math.degrees(math.atan2(ve, vn)) % 360.0
                diff = abs(float(rmc.true_course) - course) % 360.0
                near(min(diff, 360.0 - diff), 0.0, 0.5, f"{where}: RMC course")
        elif rmc.spd_over_grnd is not None or rmc.true_course is not None:
            fail(f"{where}: RMC speed or course without a velocity: {rmc}")
        for s in (gga, rmc):
            near(s.latitude, float(row["lat_deg"]), DEG_TOL, f"{where}: {s.sentence_type} latitude")
            near(s.longitude, float(row["lon_deg"]), DEG_TOL, f"{where}: {s.sentence_type} longitude")
        near(float(gga.altitude) + float(gga.geo_sep), float(row["height_m"]), HEIGHT_TOL, f"{where}: GGA height")
        if gga.gps_qual != 1 or int(gga.num_sats) != int(row["sats"]):
            fail(f"{where}: GGA quality or satellites: {gga}")
        near(float(gga.horizontal_dil), float(row["hdop"]), DOP_TOL, f"{where}: GGA HDOP")
        # Each system's satellites under its own talker, with the numbers of that system (GLONASS 65..96).
        ids = [(g.talker, int(getattr(g, f"sv_id{k:02d}"))) for g in e["GSA"] for k in range(1, 13)
               if getattr(g, f"sv_id{k:02d}")]
        if (len(ids) != int(row["sats"]) or len(set(ids)) != len(ids)
                or not all(lo <= i <= hi for t, i in ids for lo, hi in [ID_RANGES.get(t, (1, 0))])):
            fail(f"{where}: GSA satellites {ids} for {row['sats']} satellites")
        talkers = {t for t, _ in ids}
        if gga.talker != ("GN" if len(talkers) > 1 else next(iter(talkers))):
            fail(f"{where}: GGA talker {gga.talker} for the systems {sorted(talkers)}")
        for g in e["GSA"]:
            if g.mode_fix_type != "3":
                fail(f"{where}: GSA fix type {g.mode_fix_type}")
            for field, column in (("pdop", "pdop"), ("hdop", "hdop"), ("vdop", "vdop")):
                near(float(getattr(g, field)), float(row[column]), DOP_TOL, f"{where}: GSA {field}")
        # The ellipse and the standard deviations describe one covariance: the squared axes sum to the
        # squared deviations of latitude and longitude, and the axes bound them.
        sd_lat, sd_lon = float(gst.std_dev_latitude), float(gst.std_dev_longitude)
        major, minor = float(gst.std_dev_major), float(gst.std_dev_minor)
        if not (0 < minor <= major and minor - 1e-3 <= min(sd_lat, sd_lon) and max(sd_lat, sd_lon) <= major + 1e-3
                and 0 <= float(gst.orientation) < 180 and float(gst.std_dev_altitude) > 0
                and float(gst.rms) > 0):
            fail(f"{where}: GST out of shape: {gst}")
        near(major ** 2 + minor ** 2, sd_lat ** 2 + sd_lon ** 2, 5e-3, f"{where}: GST axes against deviations")

    # gpsbabel: the same file as a GPX track of one point per solved epoch.
    subprocess.run([args.gpsbabel, "-i", "nmea", "-f", nmea_path, "-o", "gpx", "-F", gpx_path], check=True)
    ns = {"g": "http://www.topografix.com/GPX/1/0"}
    points = ET.parse(gpx_path).getroot().findall(".//g:trkpt", ns)
    if len(points) != len(solved):
        fail(f"gpsbabel made {len(points)} track points of {len(solved)} solved epochs")
    for row, p in zip(solved, points):
        where = "GPX " + row["utc"]
        near(float(p.get("lat")), float(row["lat_deg"]), DEG_TOL, f"{where} latitude")
        near(float(p.get("lon")), float(row["lon_deg"]), DEG_TOL, f"{where} longitude")
        near(float(p.find("g:ele", ns).text), float(row["height_m"]), HEIGHT_TOL, f"{where} height")
        stamp = datetime.datetime.strptime(p.find("g:time", ns).text.rstrip("Z").split(".")[0], "%Y-%m-%dT%H:%M:%S")
        if abs(stamp - csv_time(row["utc"])) > datetime.timedelta(seconds=1):
            fail(f"{where} time {stamp}")
        if int(p.find("g:sat", ns).text) != int(row["sats"]):
            fail(f"{where} satellites")
    print(f"{len(solved)} solved epochs: pynmea2 and gpsbabel agree with the CSV")


if __name__ == "__main__":
    main()
