// SPDX-License-Identifier: Apache-2.0
// The positioning exports (orbits, atmosphere, line of sight, DOP from azimuth and elevation, GPS time and UTC
// with tables and from the broadcast parameters)
// on records filled with arbitrary bytes. Besides surviving without undefined behaviour or an unbounded loop,
// every call must keep its documented promises: a refusal leaves the output's bytes as they were; a success
// writes finite results in their documented ranges.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_values.h"
#include "gnsensors/atmosphere.h"
#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/orbits.h"
#include "tests/reference/time_reference.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

template <class T>
T Filled(uint8_t byte)
{
    T value;
    std::memset(&value, byte, sizeof value);
    return value;
}

template <class T>
bool SameBytes(const T &a, const T &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A state function's promise: all of the state or none of it.
void CheckState(int32_t rc, const SatState &s)
{
    if (rc == GNSENSORS_ORBIT_OK) {
        GNS_FUZZ_CHECK(Finite3(s.pos) && Finite3(s.vel) && std::isfinite(s.clockBias) && std::isfinite(s.clockDrift) &&
                       std::isfinite(s.relativity) && std::isfinite(s.groupDelay));
        GNS_FUZZ_CHECK(s.valid == 1 && s.reserved == 0);
    } else {
        GNS_FUZZ_CHECK(rc == GNSENSORS_ORBIT_BAD_INPUT || rc == GNSENSORS_ORBIT_OUTSIDE_FIT ||
                       rc == GNSENSORS_ORBIT_NO_CONVERGENCE);
        GNS_FUZZ_CHECK(SameBytes(s, Filled<SatState>(0xA7)));
    }
}

void FuzzOrbits(FuzzInput &in)
{
    const auto gps = in.Take<GpsEphemeris>();
    const auto gal = in.Take<GalEphemeris>();
    const auto bds = in.Take<BdsEphemeris>();
    auto glo = in.Take<GloEphemeris>();
    const auto t = in.Take<GpsTime>();
    const auto galT = in.Take<GalTime>();
    const auto gloT = in.Take<GloTime>();
    // Keep most GLONASS integrations short: a long fit interval makes up to 1440 steps, which is allowed
    // but slows the search.
    if (std::isfinite(glo.fitIntervalHours) && glo.fitIntervalHours > 1.0 && (in.Take<uint8_t>() & 7) != 0) {
        glo.fitIntervalHours = 1.0;
    }
    SatState s = Filled<SatState>(0xA7);
    CheckState(GpsEph2SatState(&gps, &t, &s), s);
    s = Filled<SatState>(0xA7);
    CheckState(GalEph2SatState(&gal, &galT, &s), s);
    s = Filled<SatState>(0xA7);
    CheckState(BdsEph2SatState(&bds, &t, &s), s);
    s = Filled<SatState>(0xA7);
    CheckState(GloEph2SatState(&glo, &gloT, &s), s);
}

void FuzzAtmosphere(FuzzInput &in)
{
    const auto coeffs = in.Take<KlobucharCoeffs>();
    const auto lla = in.Take<Coord3>();
    const auto azEl = in.Take<Coord3>();
    const auto t = in.Take<double>();
    const auto f = in.Take<double>();
    const auto humidity = in.Take<double>();
    double d = 0.5;
    int32_t rc = KlobucharIonoDelay(&coeffs, &lla, &azEl, t, f, &d);
    GNS_FUZZ_CHECK(rc == GNSENSORS_ATMOSPHERE_OK ? std::isfinite(d) && d >= 0.0 : d == 0.5);
    d = 0.5;
    rc = SaastamoinenTropoDelay(&lla, azEl.v[1], humidity, &d);
    GNS_FUZZ_CHECK(rc == GNSENSORS_ATMOSPHERE_OK ? std::isfinite(d) && d > 0.0 : d == 0.5);
}

void FuzzLineOfSight(FuzzInput &in)
{
    const auto a = in.Take<Coord3>();
    const auto b = in.Take<Coord3>();
    double cov[9];
    for (double &c : cov) {
        c = in.Take<double>();
    }
    const Coord3 fresh = Filled<Coord3>(0x5D);
    Coord3 out = fresh;
    if (Ecef2AzEl(&a, &b, &out) == GNSENSORS_GEOMETRY_OK) {
        GNS_FUZZ_CHECK(out.valid == 1 && out.v[0] >= 0.0 && out.v[0] < kTwoPi && out.v[1] >= -kHalfPi &&
                       out.v[1] <= kHalfPi && out.v[2] >= 1e-3 && std::isfinite(out.v[2]));
    } else {
        GNS_FUZZ_CHECK(SameBytes(out, fresh));
    }
    out = fresh;
    if (Ecef2EnuPos(&a, &b, &out) == GNSENSORS_GEOMETRY_OK) {
        GNS_FUZZ_CHECK(out.valid == 1 && Finite3(out.v));
    } else {
        GNS_FUZZ_CHECK(SameBytes(out, fresh));
    }
    out = fresh;
    if (Enu2EcefPos(&a, &b, &out) == GNSENSORS_GEOMETRY_OK) {
        GNS_FUZZ_CHECK(out.valid == 1 && Finite3(out.v));
    } else {
        GNS_FUZZ_CHECK(SameBytes(out, fresh));
    }
    out = fresh;
    double range = 0.25;
    if (GeometricRange(&a, &b, &range, &out) == GNSENSORS_GEOMETRY_OK) {
        GNS_FUZZ_CHECK(out.valid == 1 && Finite3(out.v) && std::isfinite(range));
    } else {
        GNS_FUZZ_CHECK(SameBytes(out, fresh) && range == 0.25);
    }
    double enuCov[9];
    std::memset(enuCov, 0x5D, sizeof enuCov);
    double before[9];
    std::memcpy(before, enuCov, sizeof enuCov);
    if (Ecef2EnuCov(cov, &b, enuCov) == GNSENSORS_GEOMETRY_OK) {
        GNS_FUZZ_CHECK(enuCov[1] == enuCov[3] && enuCov[2] == enuCov[6] && enuCov[5] == enuCov[7]);
        for (double c : enuCov) {
            GNS_FUZZ_CHECK(std::isfinite(c));
        }
    } else {
        GNS_FUZZ_CHECK(std::memcmp(enuCov, before, sizeof enuCov) == 0);
    }
}

void FuzzDop(FuzzInput &in)
{
    const auto count = static_cast<int32_t>(in.Take<uint8_t>() % 16);
    double azEl[32];
    for (double &v : azEl) {
        v = in.Take<double>();
    }
    const auto mask = in.Take<double>();
    DopSet dop = Filled<DopSet>(0x33);
    const int32_t rc = SolveDopAzEl(azEl, count, mask, &dop);
    if (rc == GNSENSORS_ESTIMATION_OK) {
        GNS_FUZZ_CHECK(dop.valid == 1 && dop.used >= 4 && dop.used <= count);
        GNS_FUZZ_CHECK(dop.gdop >= dop.pdop && dop.pdop >= dop.hdop && dop.hdop >= 0.0 && std::isfinite(dop.gdop));
    } else {
        GNS_FUZZ_CHECK((rc == GNSENSORS_ESTIMATION_BAD_SIZE || rc == GNSENSORS_ESTIMATION_DEGENERATE) &&
                       SameBytes(dop, Filled<DopSet>(0x33)));
    }
}

void FuzzUtc(FuzzInput &in)
{
    const auto gps = in.Take<GpsTime>();
    const auto utc = in.Take<Epoch>();
    LeapSecondEntry table[4];
    for (LeapSecondEntry &e : table) {
        e = in.Take<LeapSecondEntry>();
    }
    const bool own = (in.Take<uint8_t>() & 1) != 0;
    const LeapSecondEntry *t = own ? table : nullptr;
    const int32_t n = own ? static_cast<int32_t>(in.Take<uint8_t>() % 5) : 0;

    Epoch e = Filled<Epoch>(0x4E);
    const int32_t rc = GpsTime2Utc(&gps, t, n, &e);
    // The prepared tables and the bisection equal the in-order walk, result and bytes.
    Epoch ref = Filled<Epoch>(0x4E);
    GNS_FUZZ_CHECK(gnsensors::reference::GpsTime2Utc(&gps, t, n, &ref) == rc && SameBytes(e, ref));
    if (rc == 0) {
        GNS_FUZZ_CHECK(SameBytes(e, Filled<Epoch>(0x4E)));
    } else {
        GNS_FUZZ_CHECK((rc == 1 || rc == 2) && e.valid == 1 && e.second >= 0.0 && e.second < 61.0 && e.hour < 24 &&
                       e.minute < 60);
        // Only an inserted second reads 60 or more.
        GNS_FUZZ_CHECK(e.second < 60.0 || (e.hour == 23 && e.minute == 59));
        // Back to the same instant: bit for bit for a normalised second of week of 64 or more, whose fraction
        // the UTC second holds exactly; to its resolution below.
        GpsTime back = Filled<GpsTime>(0x4E);
        GNS_FUZZ_CHECK(Utc2GpsTime(&e, t, n, &back) == rc);
        if (gps.sec >= 0.0 && gps.sec < 604800.0 && gps.week >= 0 && gps.week < 1024) {
            const double weeks = (static_cast<double>(back.rollover) - static_cast<double>(gps.rollover)) * 1024.0 +
                                 static_cast<double>(back.week - gps.week);
            if (gps.sec >= 64.0) {
                GNS_FUZZ_CHECK(back.rollover == gps.rollover && back.week == gps.week && back.sec == gps.sec);
            } else {
                GNS_FUZZ_CHECK(std::fabs(back.sec + weeks * 604800.0 - gps.sec) <= 0x1p-47);
            }
        }
    }
    GpsTime g = Filled<GpsTime>(0x4E);
    const int32_t rcUtc = Utc2GpsTime(&utc, t, n, &g);
    GpsTime refG = Filled<GpsTime>(0x4E);
    GNS_FUZZ_CHECK(gnsensors::reference::Utc2GpsTime(&utc, t, n, &refG) == rcUtc && SameBytes(g, refG));
    if (rcUtc == 0) {
        GNS_FUZZ_CHECK(SameBytes(g, Filled<GpsTime>(0x4E)));
    } else {
        GNS_FUZZ_CHECK(g.valid == 1 && g.week >= 0 && g.week < 1024 && g.sec >= 0.0 && g.sec < 604800.0);
    }

    // The same table with an expiry, as a LeapSecondTable.
    LeapSecondTable lt = Filled<LeapSecondTable>(0x11);
    lt.count = static_cast<int32_t>(in.Take<uint8_t>() % 6);
    std::memcpy(lt.entries, table, sizeof table);
    lt.expiryYear = in.Take<int32_t>();
    lt.expiryMonth = in.Take<int32_t>();
    lt.expiryDay = in.Take<int32_t>();
    Epoch a = Filled<Epoch>(0x4E);
    Epoch b = Filled<Epoch>(0x4E);
    GNS_FUZZ_CHECK(GpsTime2UtcTable(&gps, &lt, &a) == gnsensors::reference::GpsTime2UtcTable(&gps, &lt, &b) &&
                   SameBytes(a, b));
    GpsTime c = Filled<GpsTime>(0x4E);
    GpsTime d = Filled<GpsTime>(0x4E);
    GNS_FUZZ_CHECK(Utc2GpsTimeTable(&utc, &lt, &c) == gnsensors::reference::Utc2GpsTimeTable(&utc, &lt, &d) &&
                   SameBytes(c, d));

    // Broadcast parameters: their promises, and without clock terms or an event they read every instant as a
    // one-step table with the same count does.
    auto p = in.Take<GpsUtcParams>();
    if ((in.Take<uint8_t>() & 1) != 0) {
        p.a0 = 0.0;
        p.a1 = 0.0;
        p.dtLs = static_cast<int8_t>(p.dtLs);
        p.dtLsf = p.dtLs;
        p.tot = 0;
    }
    Epoch bc = Filled<Epoch>(0x4E);
    const int32_t rcB = GpsTime2UtcBroadcast(&gps, &p, &bc);
    if (rcB == 0) {
        GNS_FUZZ_CHECK(SameBytes(bc, Filled<Epoch>(0x4E)));
    } else {
        GNS_FUZZ_CHECK(rcB == 1 && bc.valid == 1 && bc.second >= 0.0 && bc.second < 61.0 && bc.hour < 24 &&
                       bc.minute < 60 && (bc.second < 60.0 || (bc.hour == 23 && bc.minute == 59)));
    }
    if (p.a0 == 0.0 && p.a1 == 0.0 && p.dtLs == p.dtLsf && p.tot == 0 && p.dtLs >= -128 && p.dtLs <= 127) {
        const LeapSecondEntry one[] = {{1980, 1, 6, p.dtLs}};
        Epoch tb = Filled<Epoch>(0x4E);
        GNS_FUZZ_CHECK(GpsTime2Utc(&gps, one, 1, &tb) == rcB && SameBytes(tb, bc));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    switch (in.Take<uint8_t>() % 5) {
        case 0: FuzzOrbits(in); break;
        case 1: FuzzAtmosphere(in); break;
        case 2: FuzzLineOfSight(in); break;
        case 3: FuzzDop(in); break;
        default: FuzzUtc(in); break;
    }
    return 0;
}
