// SPDX-License-Identifier: Apache-2.0
// The reproducibility dump's lines for the positioning exports: orbits, atmosphere, line-of-sight geometry,
// dilutions from azimuth and elevation, and GPS time versus UTC. Registered with the main dump (repro_dump.h) after its own functions. Every function
// here that takes a sine, cosine or arctangent writes its lines under the family "geodesy", which the comparison
// counts only with --with-geodesy (builds with GNSENSORS_PORTABLE_MATH); the UTC conversions, which take none,
// write theirs under "time" and are always compared.
//
// Inputs are fixed rows and a local splitmix64 with its own seed, so these lines do not move when the main dump
// draws differently.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gnsensors/atmosphere.h"
#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/orbits.h"
#include "gnsensors/positioning.h"
#include "repro_dump.h"

namespace {

constexpr uint64_t kSeed = 0x706F736974696F6Eu;  // fixed: a difference must reproduce
constexpr int kCases = 24;                       // cases of each function with random inputs
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

// All dump functions here draw from this one stream, so an input depends on each draw made before
// it. Adding, removing or moving a single Uniform call changes the random inputs of every later
// case, in the same function and in those that run after it.
gnsensors::repro::SplitMix64 g_draws(kSeed);  // this file's own stream

// No argument list in parentheses below holds two of these calls, because C++ leaves the order of
// such arguments open and the draws could swap. Braced lists such as those of the Coord3 values
// may hold several, since their elements are evaluated left to right.
double Uniform(double lo, double hi) { return g_draws.Uniform(lo, hi); }

using gnsensors::repro::Line;

// Appends ten doubles and the valid flag to a line that already holds the return code, and hands
// the line back for chaining. Callers zero the SatState first, so fields left unwritten after a
// failure still print fixed values.
Line &State(Line &line, const SatState &s)
{
    return line.D(s.pos, 3).D(s.vel, 3).D(s.clockBias).D(s.clockDrift).D(s.relativity).D(s.groupDelay).I(s.valid);
}

// A Keplerian orbit of MEO size with random elements (semi-circles as the records take them).
KeplerElements RandomKepler(double sqrtA)
{
    KeplerElements k{};
    // The square root of the semi-major axis in metres: 5153.7 squared is about 26 560 km, and the
    // spread of 2 moves the axis by about 20 km either way.
    k.sqrtA = sqrtA + Uniform(-2.0, 2.0);
    k.e = Uniform(0.0, 0.03);
    // The three angles drawn from -1 to 1 semi-circles (m0, omega0, omega) cover the full circle,
    // while i0 from 0.3 to 0.33 gives inclinations of 54 to 59.4 degrees.
    k.m0 = Uniform(-1.0, 1.0);
    k.deltaN = Uniform(0.0, 2e-9);
    k.omega0 = Uniform(-1.0, 1.0);
    k.i0 = Uniform(0.3, 0.33);
    k.omega = Uniform(-1.0, 1.0);
    k.omegaDot = Uniform(-3e-9, -2e-9);
    k.idot = Uniform(-1e-10, 1e-10);
    k.cuc = Uniform(-1e-5, 1e-5);
    k.cus = Uniform(-1e-5, 1e-5);
    k.crc = Uniform(-300.0, 300.0);
    k.crs = Uniform(-150.0, 150.0);
    k.cic = Uniform(-1e-7, 1e-7);
    k.cis = Uniform(-1e-7, 1e-7);
    return k;
}

// Runs the same pattern for four constellations: fill an ephemeris, choose a time near its
// reference time, convert, then write the return code and state. The reference times are fixed
// rows built from the case number; only the orbit, the clock terms and the time offset are random.
void DumpOrbits()
{
    for (int i = 0; i < kCases; ++i) {
        GpsEphemeris eph{};
        eph.prn = 1 + i;
        eph.week = 1590;
        eph.toe = 7200.0 * static_cast<double>(i);
        eph.toc = eph.toe;
        eph.af0 = Uniform(-1e-4, 1e-4);
        eph.af1 = Uniform(-1e-11, 1e-11);
        eph.af2 = 0.0;
        eph.tgd = Uniform(-1e-8, 1e-8);
        eph.kepler = RandomKepler(5153.7);
        GpsTime t{};
        // Week 566 with rollover 1 is 566 + 1024 = 1590, the week of the ephemeris, so the time
        // from toe stays within two hours. In case 0 toe is 0, so the second of week can also be
        // negative.
        t.week = 566;
        t.rollover = 1;
        t.sec = eph.toe + Uniform(-7200.0, 7200.0);
        SatState s{};
        const int32_t rc = GpsEph2SatState(&eph, &t, &s);
        Line line("geodesy", "GpsEph2SatState", i);
        State(line.I(rc), s);
    }
    for (int i = 0; i < kCases; ++i) {
        GalEphemeris eph{};
        eph.svid = 1 + i;
        eph.week = 1200;
        eph.toe = 600.0 * static_cast<double>(i);
        eph.toc = eph.toe;
        eph.af0 = Uniform(-1e-4, 1e-4);
        eph.af1 = Uniform(-1e-11, 1e-11);
        eph.bgdE1E5a = Uniform(-1e-8, 1e-8);
        eph.bgdE1E5b = Uniform(-1e-8, 1e-8);
        eph.navType = 1 + i % 2;
        eph.kepler = RandomKepler(5440.6);
        GalTime t{};
        t.week = 1200;
        // The offset runs forward only, up to four hours past toe, unlike the GPS and BeiDou
        // cases, which go to both sides of it.
        t.sec = eph.toe + Uniform(0.0, 14400.0);
        SatState s{};
        const int32_t rc = GalEph2SatState(&eph, &t, &s);
        Line line("geodesy", "GalEph2SatState", i);
        State(line.I(rc), s);
    }
    for (int i = 0; i < kCases; ++i) {
        BdsEphemeris eph{};
        eph.prn = 1 + i;
        eph.week = 800;
        eph.toe = 3600.0 * static_cast<double>(i);
        eph.toc = eph.toe;
        eph.a0 = Uniform(-1e-4, 1e-4);
        eph.a1 = Uniform(-1e-11, 1e-11);
        eph.tgd1 = Uniform(-1e-8, 1e-8);
        // Every third case, starting with case 0, is a geostationary satellite: its axis root of
        // 6493.4 gives about 42 164 km, against 27 906 km for 5282.6.
        eph.geo = i % 3 == 0 ? 1 : 0;
        eph.kepler = RandomKepler(eph.geo == 1 ? 6493.4 : 5282.6);
        if (eph.geo == 1) {
            // Replaces the inclination RandomKepler drew with one of at most 0.02 semi-circles, or
            // 3.6 degrees. The extra draw happens only in these cases and comes after the other
            // elements.
            eph.kepler.i0 = Uniform(0.0, 0.02);
        }
        GpsTime t{};
        t.week = 800;
        t.sec = eph.toe + Uniform(-3600.0, 3600.0);
        SatState s{};
        const int32_t rc = BdsEph2SatState(&eph, &t, &s);
        Line line("geodesy", "BdsEph2SatState", i);
        State(line.I(rc), s);
    }
    for (int i = 0; i < kCases; ++i) {
        GloEphemeris eph{};
        eph.n4 = 4;
        eph.nt = 1187;
        // Reference times fall on odd multiples of 900 s: 900, 2700 and so on up to 42300. With an
        // offset of at most 900 s either way, the time of day below starts at 0 at the earliest
        // and stays within the same day.
        eph.tb = 900.0 * static_cast<double>(2 * i + 1);
        const double radiusKm = 25510.0;
        const double lon = Uniform(-kPi, kPi);
        // Position is in kilometres and velocity in km/s. The satellite starts near the equatorial
        // plane, at most 1000 km off it, and moves mainly north at 3 to 3.6 km/s, so the state
        // resembles an orbit without being computed from one.
        eph.pos[0] = radiusKm * std::cos(lon);
        eph.pos[1] = radiusKm * std::sin(lon);
        eph.pos[2] = Uniform(-1000.0, 1000.0);
        eph.vel[0] = Uniform(-0.5, 0.5);
        eph.vel[1] = Uniform(-0.5, 0.5);
        eph.vel[2] = Uniform(3.0, 3.6);
        eph.acc[0] = Uniform(-3e-9, 3e-9);
        eph.acc[1] = Uniform(-3e-9, 3e-9);
        eph.acc[2] = Uniform(-3e-9, 3e-9);
        eph.tauN = Uniform(-1e-4, 1e-4);
        eph.gammaN = Uniform(-1e-11, 1e-11);
        GloTime t{};
        t.fourYearNum = 4;
        t.dayNum = 1187;
        t.tod = eph.tb + Uniform(-900.0, 900.0);
        SatState s{};
        const int32_t rc = GloEph2SatState(&eph, &t, &s);
        Line line("geodesy", "GloEph2SatState", i);
        State(line.I(rc), s);
    }
}

void DumpAtmosphere()
{
    const KlobucharCoeffs coeffs = {{0.1118e-7, -0.7451e-8, -0.5961e-7, 0.1192e-6},
                                    {0.1167e6, -0.2294e6, -0.1311e6, 0.1049e7}};
    for (int i = 0; i < kCases; ++i) {
        const Coord3 lla = {{Uniform(-1.5, 1.5), Uniform(-kPi, kPi), Uniform(-100.0, 3000.0)}, 1};
        const Coord3 azEl = {{Uniform(0.0, 2.0 * kPi), Uniform(0.0, 0.5 * kPi), 0.0}, 1};
        // Starting from -1 makes an output the function did not write visible in the line as -1,
        // apart from a computed delay.
        double iono = -1.0;
        const int32_t rcIono = KlobucharIonoDelay(&coeffs, &lla, &azEl, Uniform(0.0, 604800.0),
                                                  i % 2 == 0 ? 1575.42e6 : 1176.45e6, &iono);
        Line("geodesy", "KlobucharIonoDelay", i).I(rcIono).D(iono);
        double tropo = -1.0;
        // The added 0.01 rad keeps the elevation above zero even when the draw is 0; at the other
        // end it can pass the zenith by the same amount.
        const int32_t rcTropo = SaastamoinenTropoDelay(&lla, azEl.v[1] + 0.01, Uniform(0.0, 1.0), &tropo);
        Line("geodesy", "SaastamoinenTropoDelay", i).I(rcTropo).D(tropo);
    }
    double delay = -1.0;
    const Coord3 nanLla = {{kNan, 0.0, 0.0}, 1};
    const Coord3 azEl = {{0.0, 1.0, 0.0}, 1};
    // Index kCases puts this NaN latitude case right after the random cases 0 to 23. The chain
    // needs the C++17 evaluation order: the call inside I, which receives the address of delay,
    // finishes before D reads delay.
    Line("geodesy", "KlobucharIonoDelay", kCases)
        .I(KlobucharIonoDelay(&coeffs, &nanLla, &azEl, 0.0, 1.5e9, &delay))
        .D(delay);
    // The same delay variable is used again without a reset, so if this call leaves it alone, the
    // line shows the value from the ionosphere case before it.
    Line("geodesy", "SaastamoinenTropoDelay", kCases).I(SaastamoinenTropoDelay(&nanLla, 1.0, 0.5, &delay)).D(delay);
}

void DumpLineOfSight()
{
    for (int i = 0; i < kCases; ++i) {
        const Coord3 lla = {{Uniform(-1.5, 1.5), Uniform(-kPi, kPi), Uniform(-100.0, 3000.0)}, 1};
        // Each coordinate is drawn on its own, so the points fill a cube rather than lie at orbit
        // height, and many are below the receiver's horizon.
        const Coord3 sat = {{Uniform(-2.6e7, 2.6e7), Uniform(-2.6e7, 2.6e7), Uniform(-2.6e7, 2.6e7)}, 1};
        Coord3 out = {{0.0, 0.0, 0.0}, 0};
        int32_t rc = Ecef2AzEl(&sat, &lla, &out);
        Line("geodesy", "Ecef2AzEl", i).I(rc).D(out.v, 3).I(out.valid);
        // Overwrites the azimuth and elevation in out with the east, north, up position, which
        // Enu2EcefPos then takes back to ECEF. Keep the three calls in this order, or the last one
        // would get angles instead of metres.
        rc = Ecef2EnuPos(&sat, &lla, &out);
        Line("geodesy", "Ecef2EnuPos", i).I(rc).D(out.v, 3).I(out.valid);
        Coord3 back = {{0.0, 0.0, 0.0}, 0};
        rc = Enu2EcefPos(&out, &lla, &back);
        Line("geodesy", "Enu2EcefPos", i).I(rc).D(back.v, 3).I(back.valid);
        double cov[9];
        for (int r = 0; r < 3; ++r) {
            for (int c = r; c < 3; ++c) {
                // Draws the upper triangle and diagonal, six values, and mirrors each one, so the
                // matrix is exactly symmetric. Diagonal terms are at least 1 and the others at
                // most 1 in size.
                cov[r + 3 * c] = r == c ? Uniform(1.0, 10.0) : Uniform(-1.0, 1.0);
                cov[c + 3 * r] = cov[r + 3 * c];
            }
        }
        double enuCov[9] = {};
        rc = Ecef2EnuCov(cov, &lla, enuCov);
        Line("geodesy", "Ecef2EnuCov", i).I(rc).D(enuCov, 9);
        const Coord3 rcv = {{Uniform(-6.4e6, 6.4e6), Uniform(-6.4e6, 6.4e6), Uniform(-6.4e6, 6.4e6)}, 1};
        double range = 0.0;
        Coord3 los = {{0.0, 0.0, 0.0}, 0};
        rc = GeometricRange(&sat, &rcv, &range, &los);
        Line("geodesy", "GeometricRange", i).I(rc).D(range).D(los.v, 3).I(los.valid);
    }
}

void DumpDop()
{
    for (int i = 0; i < kCases; ++i) {
        double azEl[2 * 12];
        // Counts run from 4 to 12 and then repeat; 12 is the most the array of azimuth and
        // elevation pairs can hold.
        const int count = 4 + i % 9;
        for (int k = 0; k < count; ++k) {
            azEl[2 * k] = Uniform(0.0, 2.0 * kPi);
            // Elevations start slightly below zero, so some satellites can lie under the horizon,
            // and the used count in the line shows how many were taken.
            azEl[2 * k + 1] = Uniform(-0.1, 0.5 * kPi);
        }
        DopSet dop{};
        const int32_t rc = SolveDopAzEl(azEl, count, 0.0, &dop);
        Line("geodesy", "SolveDopAzEl", i)
            .I(rc)
            .D(dop.gdop)
            .D(dop.pdop)
            .D(dop.hdop)
            .D(dop.vdop)
            .D(dop.tdop)
            .I(dop.used)
            .I(dop.valid);
    }
}

void DumpUtc()
{
    for (int i = 0; i < GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES; ++i) {
        const LeapSecondEntry &entry = g_gpsUtcLeapSeconds[i];
        Line("time", "g_gpsUtcLeapSeconds", i).I(entry.year).I(entry.month).I(entry.day).I(entry.gpsMinusUtc);
    }
    for (int i = 0; i < kCases; ++i) {
        GpsTime gps{};
        // Rollover 1 with weeks 0 to 1023 covers GPS weeks 1024 to 2047, from August 1999 to April
        // 2019.
        gps.rollover = 1;
        gps.week = static_cast<int32_t>(Uniform(0.0, 1024.0));
        gps.sec = Uniform(0.0, 604800.0);
        Epoch utc{};
        const int32_t rc = GpsTime2Utc(&gps, nullptr, 0, &utc);
        Line("time", "GpsTime2Utc", i)
            .I(rc)
            .I(utc.year)
            .I(utc.month)
            .I(utc.day)
            .I(utc.hour)
            .I(utc.minute)
            .D(utc.second)
            .I(utc.valid);
        GpsTime back{};
        // Takes the UTC result just written as its input, so the second line records the round
        // trip and changes whenever the first conversion does.
        const int32_t rcBack = Utc2GpsTime(&utc, nullptr, 0, &back);
        Line("time", "Utc2GpsTime", i).I(rcBack).I(back.rollover).I(back.week).D(back.sec).I(back.valid);
    }
    // The inserted second of 31 December 2016 and a non-finite second.
    const Epoch leap = {2016, 12, 31, 23, 59, 60.25, 1};
    GpsTime gps{};
    Line("time", "Utc2GpsTime", kCases).I(Utc2GpsTime(&leap, nullptr, 0, &gps)).I(gps.week).D(gps.sec);
    Epoch utc{};
    Line("time", "GpsTime2Utc", kCases).I(GpsTime2Utc(&gps, nullptr, 0, &utc)).D(utc.second);
    gps.sec = kInf;
    // Only the return code is written here, because utc still holds the result of the conversion
    // before.
    Line("time", "GpsTime2Utc", kCases + 1).I(GpsTime2Utc(&gps, nullptr, 0, &utc));
}

// The receiver's frame and the split troposphere, over the inputs of their one-call forms.
void DumpFrameAndZenith()
{
    // Each case chains its calls: the frame built from the receiver's position feeds
    // Ecef2AzElFrame, and the zenith delay feeds the slant delay. A change in a first step thus
    // shows in both lines of its pair.
    for (int i = 0; i < kCases; ++i) {
        const Coord3 lla = {{Uniform(-1.5, 1.5), Uniform(-kPi, kPi), Uniform(-100.0, 3000.0)}, 1};
        EnuFrame frame{};
        const int32_t rcFrame = Ecef2EnuFrame(&lla, &frame);
        Line("geodesy", "Ecef2EnuFrame", i).I(rcFrame).D(frame.origin, 3).D(frame.east, 3).D(frame.north, 3)
            .D(frame.up, 3).I(frame.valid);
        const Coord3 sat = {{Uniform(-2.6e7, 2.6e7), Uniform(-2.6e7, 2.6e7), Uniform(-2.6e7, 2.6e7)}, 1};
        Coord3 out = {{0.0, 0.0, 0.0}, 0};
        const int32_t rc = Ecef2AzElFrame(&sat, &frame, &out);
        Line("geodesy", "Ecef2AzElFrame", i).I(rc).D(out.v, 3).I(out.valid);
        double zenith = -1.0;
        const int32_t rcZenith = SaastamoinenZenithDelay(&lla, Uniform(0.0, 1.0), &zenith);
        Line("geodesy", "SaastamoinenZenithDelay", i).I(rcZenith).D(zenith);
        double slant = -1.0;
        const int32_t rcSlant = SaastamoinenSlantDelay(zenith, Uniform(0.01, 0.5 * kPi), &slant);
        Line("geodesy", "SaastamoinenSlantDelay", i).I(rcSlant).D(slant);
    }
}

// The engine on epochs made from a constellation of random Kepler orbits: 24 GPS and 12 Galileo satellites, a
// receiver with clocks and velocity, code noise and one planted fault; both frequencies, fault exclusion on.
void DumpPositioningEngine()
{
    std::vector<PositioningEphemeris> set;
    for (int i = 0; i < 36; ++i) {
        PositioningEphemeris e{};
        const bool gps = i < 24;
        e.system = gps ? GNSENSORS_POSITIONING_GPS : GNSENSORS_POSITIONING_GALILEO;
        e.sat = gps ? 1 + i : i - 23;
        KeplerElements k = RandomKepler(gps ? 5153.7 : 5440.6);
        // Replaces the random node and anomaly with a regular layout: six planes 60 degrees apart,
        // and a slot step of 60 degrees for every six satellites, plus up to 18 degrees of jitter.
        // Satellite i = 27 gets node -1 + 3/3 = 0 and anomaly -1 + 4/3 = 1/3 semi-circle.
        // RandomKepler's draws for both are still consumed.
        k.omega0 = -1.0 + static_cast<double>(i % 6) / 3.0;
        k.m0 = -1.0 + static_cast<double>(i / 6) / 3.0 + Uniform(0.0, 0.1);
        if (gps) {
            e.eph.gps.prn = e.sat;
            e.eph.gps.week = 2320;
            e.eph.gps.toe = 93600.0;
            e.eph.gps.toc = 93600.0;
            e.eph.gps.af0 = Uniform(-1e-4, 1e-4);
            e.eph.gps.tgd = Uniform(-1e-8, 1e-8);
            e.eph.gps.kepler = k;
        } else {
            e.eph.gal.svid = e.sat;
            // Galileo weeks count from GPS week 1024, so 1296 here is the same week as GPS week
            // 2320, and both systems share the reference time of 93600 s.
            e.eph.gal.week = 2320 - 1024;
            e.eph.gal.toe = 93600.0;
            e.eph.gal.toc = 93600.0;
            e.eph.gal.af0 = Uniform(-1e-4, 1e-4);
            e.eph.gal.bgdE1E5a = Uniform(-1e-8, 1e-8);
            e.eph.gal.bgdE1E5b = Uniform(-1e-8, 1e-8);
            e.eph.gal.navType = i % 2 == 0 ? GNSENSORS_GAL_INAV : GNSENSORS_GAL_FNAV;
            e.eph.gal.kepler = k;
        }
        set.push_back(e);
    }
    // Sorting comes before the set is passed to the selection and the solver, and nothing reorders
    // it afterwards. The epochs below therefore visit satellites, and draw their noise, in sorted
    // order.
    const int32_t rcSort = PositioningSortEphemerides(set.data(), static_cast<int32_t>(set.size()));
    Line("geodesy", "PositioningSortEphemerides", 0).I(rcSort).I(set.front().sat).I(set.back().sat);
    PositioningOptions options{};
    PositioningDefaultOptions(&options);
    options.elevationMaskRad = 0.1;
    Line("geodesy", "PositioningDefaultOptions", 0).I(options.systems).D(options.sigmaA).D(options.sigmaB)
        .D(options.systemFactor, GNSENSORS_POSITIONING_SYSTEMS);
    for (int i = 0; i < kCases; ++i) {
        GpsTime t{};
        t.rollover = 2;
        // With rollover 2 this is week 272 + 2048 = 2320, the week of the ephemerides, at most one
        // hour from their reference time.
        t.week = 2320 - 2048;
        t.sec = 93600.0 + Uniform(-3600.0, 3600.0);
        const Coord3 lla = {{Uniform(-1.2, 1.2), Uniform(-kPi, kPi), Uniform(0.0, 2000.0)}, 1};
        Coord3 rcv{};
        Lla2Ecef(&lla, &rcv);
        // Receiver clock offsets in metres, up to about one millisecond of light travel. The array
        // is indexed by e.system below, so the two system constants must stay under 2.
        const double clock[2] = {Uniform(-3e5, 3e5), Uniform(-3e5, 3e5)};
        std::vector<PositioningMeasurement> meas;
        for (const PositioningEphemeris &e : set) {
            PositioningSelection sel{};
            const int32_t rcSel = PositioningSelectEphemeris(set.data(), static_cast<int32_t>(set.size()), e.system,
                                                             e.sat, GNSENSORS_POSITIONING_NAV_ANY, 99, &t, &sel);
            SatState s{};
            const int32_t rcState = PositioningSatelliteState(&e, &t, &s);
            // The selection and state are written for the first epoch only. This has to happen
            // before the travel time loop, which overwrites s with the state at transmission.
            if (i == 0) {
                Line("geodesy", "PositioningSelectEphemeris", e.system * 100 + e.sat).I(rcSel).I(sel.index).D(sel.ageS);
                Line line("geodesy", "PositioningSatelliteState", e.system * 100 + e.sat);
                State(line.I(rcState), s);
            }
            // The state at the transmission time: the travel time iterated twice from 75 ms.
            Coord3 sat{};
            Coord3 ae{};
            // The first guess of 75 ms is about 22 484 km. Pass one computes the satellite at t
            // minus 75 ms and replaces range with the distance to the receiver; pass two repeats
            // this with that distance. Any failure clears seen and ends the loop.
            double range = 0.075 * 299792458.0;
            Coord3 los{};
            bool seen = rcState == GNSENSORS_ORBIT_OK;
            for (int pass = 0; pass < 2 && seen; ++pass) {
                GpsTime tx = t;
                tx.sec -= range / 299792458.0;
                seen = PositioningSatelliteState(&e, &tx, &s) == GNSENSORS_ORBIT_OK;
                sat = {{s.pos[0], s.pos[1], s.pos[2]}, 1};
                seen = seen && GeometricRange(&sat, &rcv, &range, &los) == 1;
            }
            // The limit of 0.05 rad is below the solver's mask of 0.1, so some measurements reach
            // the solver from under its mask. A skipped satellite makes none of the three draws
            // below, so a change in visibility also shifts all later inputs.
            if (!seen || Ecef2AzEl(&sat, &lla, &ae) != 1 || ae.v[1] < 0.05) {
                continue;
            }
            PositioningMeasurement m{};
            m.system = e.system;
            m.sat = e.sat;
            // Builds the pseudorange in metres from the transmission-time state: distance plus
            // receiver clock, minus satellite clock, with up to 0.1 m of noise. Both carriers
            // share p, so they differ only by the ionosphere term.
            const double p = range + clock[e.system] - 299792458.0 * s.clockBias + Uniform(-0.1, 0.1);
            // An ionosphere delay in 1/f^2 on the two carriers.
            const double iono = Uniform(2.0, 8.0);
            const double f2 = e.system == GNSENSORS_POSITIONING_GPS ? 1227.60e6 : 1176.45e6;
            m.signal[0].code = p + iono;
            // The delay grows with the squared frequency ratio, about 1.647 for GPS and 1.793 for
            // Galileo: 5 m on the first carrier becomes 8.23 m or 8.97 m on the second.
            m.signal[1].code = p + iono * (1575.42e6 / f2) * (1575.42e6 / f2);
            // The Doppler is random and unrelated to the geometry, so the velocity outputs serve
            // for comparison only and do not describe a real motion.
            m.signal[0].doppler = Uniform(-4000.0, 4000.0);
            m.signal[0].flags = GNSENSORS_POSITIONING_HAS_CODE | GNSENSORS_POSITIONING_HAS_DOPPLER;
            m.signal[1].flags = GNSENSORS_POSITIONING_HAS_CODE;
            meas.push_back(m);
        }
        // The fault of 80 m is planted only with at least six measurements. It moves with the
        // epoch, for example to index 3 when i is 13 and there are ten measurements, and touches
        // the first signal alone.
        if (meas.size() > 5) {
            meas[static_cast<size_t>(i) % meas.size()].signal[0].code += 80.0;
        }
        // Even cases solve with one frequency and odd cases with two, on measurements that always
        // carry both codes.
        options.frequencies = 1 + i % 2;
        PositioningSolution sol{};
        PositioningSatResult sats[GNSENSORS_POSITIONING_MAX_SATELLITES] = {};
        const int32_t rc = PositioningSolveEpoch(nullptr, &options, set.data(), static_cast<int32_t>(set.size()), &t,
                                                 meas.data(), static_cast<int32_t>(meas.size()), &sol, sats,
                                                 GNSENSORS_POSITIONING_MAX_SATELLITES);
        Line("geodesy", "PositioningSolveEpoch", i)
            .I(rc)
            .I(sol.used)
            .I(sol.excludedCount)
            .I(sol.velocityStatus)
            .D(sol.ecef, 3)
            .D(sol.clock, GNSENSORS_POSITIONING_SYSTEMS)
            .D(sol.positionCov, 9)
            .D(sol.velocity, 3)
            .D(sol.clockDrift)
            .D(sol.dop.gdop)
            .D(sol.chiSquare)
            .D(sol.hpl)
            .D(sol.vpl);
        // Reads one result per measurement, so the constellation of 36 must not outgrow
        // GNSENSORS_POSITIONING_MAX_SATELLITES. The index i * 100 + k keeps the satellite rows of
        // different epochs apart as long as k stays under 100.
        for (size_t k = 0; k < meas.size(); ++k) {
            Line("geodesy", "PositioningSolveEpoch", i * 100 + static_cast<int>(k))
                .U(sats[k].flags)
                .D(sats[k].elevation)
                .D(sats[k].residual)
                .D(sats[k].dopplerResidual);
        }
    }
}

// The numbers rise in the order the functions are defined. All seven functions take draws from
// g_draws, so running them in another order, or leaving one out, would change the inputs of the
// others that follow.
GNS_REPRO_DUMP(110, DumpOrbits);
GNS_REPRO_DUMP(120, DumpAtmosphere);
GNS_REPRO_DUMP(130, DumpLineOfSight);
GNS_REPRO_DUMP(140, DumpDop);
GNS_REPRO_DUMP(150, DumpUtc);
GNS_REPRO_DUMP(160, DumpFrameAndZenith);
GNS_REPRO_DUMP(170, DumpPositioningEngine);

}  // namespace
