// SPDX-License-Identifier: Apache-2.0
// The positioning exports (orbits, atmosphere, line of sight, DOP from azimuth and elevation, GPS time and UTC
// with tables and from the broadcast parameters, and the engine: ephemeris sets, selection, the epoch fix) on
// records filled with arbitrary bytes. Besides surviving without undefined behaviour or an unbounded loop,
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
#include "gnsensors/positioning.h"
#include "tests/reference/time_reference.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// Fills an output with a known byte pattern before a call. A refusal is then recognised by
// comparing with a second value filled with the same byte, so the two bytes must agree wherever
// this is used.
template <class T>
T Filled(uint8_t byte)
{
    T value;
    std::memset(&value, byte, sizeof value);
    return value;
}

// Compares the object's bytes, not its values: a NaN equals itself when its bits are unchanged,
// while 0.0 and -0.0 differ. That suits both untouched outputs and repeated results.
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
        // The byte must be the one FuzzOrbits fills the state with before each call.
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
        // The cap applies for seven of eight byte values, so some long integrations remain in the
        // search. The deciding byte is read only when the interval is finite and above 1 hour.
        glo.fitIntervalHours = 1.0;
    }
    // The state is refilled before each of the four calls; otherwise a refusal would be compared
    // with what an earlier success wrote. CheckState takes it by reference and so sees what the
    // call wrote. Passed by value, the copy could be made before the call, as the order of
    // evaluating arguments is unspecified.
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
    // 0.5 marks an unwritten delay and is exact in binary, so plain equality is enough. The
    // ionospheric delay may be zero, while the tropospheric one below must be strictly positive.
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
        // The first value lies in a half-open range, so a result rounded up to two pi fails. The
        // range tests reject NaN by themselves, but the third value has no upper bound and needs
        // isfinite to rule out infinity.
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
        // Two outputs are at stake here, and a refusal may write neither of them.
        GNS_FUZZ_CHECK(SameBytes(out, fresh) && range == 0.25);
    }
    double enuCov[9];
    std::memset(enuCov, 0x5D, sizeof enuCov);
    double before[9];
    std::memcpy(before, enuCov, sizeof enuCov);
    if (Ecef2EnuCov(cov, &b, enuCov) == GNSENSORS_GEOMETRY_OK) {
        // The input covariance is nine arbitrary numbers and need not be symmetric, yet the result
        // must be, exactly. The index pairs mirror each other across the diagonal of a 3 by 3
        // matrix, whether it is stored by rows or by columns.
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
    // The count stays at 15 or below, within the 16 pairs that the 32 doubles hold. All 32 are
    // read whatever the count, so the mask sits at a fixed place in the input.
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
        // The ordering also bounds the smaller values: once gdop is finite, pdop and hdop are
        // finite too.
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
    // Both ways of calling are covered: a null table with a count of 0, and a table of its own
    // with 0 to 4 entries, so an empty table that is not null occurs as well.
    const LeapSecondEntry *t = own ? table : nullptr;
    const int32_t n = own ? static_cast<int32_t>(in.Take<uint8_t>() % 5) : 0;

    Epoch e = Filled<Epoch>(0x4E);
    const int32_t rc = GpsTime2Utc(&gps, t, n, &e);
    // The prepared tables and the bisection equal the in-order walk, result and bytes.
    Epoch ref = Filled<Epoch>(0x4E);
    GNS_FUZZ_CHECK(gnsensors::reference::GpsTime2Utc(&gps, t, n, &ref) == rc && SameBytes(e, ref));
    // A result of 0 is the refusal; 1 and 2 both come with a written epoch.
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
        // The way back gives a normalised time, so the parts can be compared only if the original
        // was normalised too.
        if (gps.sec >= 0.0 && gps.sec < 604800.0 && gps.week >= 0 && gps.week < 1024) {
            // Whole weeks between the two times, for instants that land on either side of a week
            // boundary. From rollover 1, week 1023 to rollover 2, week 0 it gives 1024 - 1023 = 1.
            // The rollovers are arbitrary integers, so they are converted to double before the
            // subtraction, which could otherwise overflow.
            const double weeks = (static_cast<double>(back.rollover) - static_cast<double>(gps.rollover)) * 1024.0 +
                                 static_cast<double>(back.week - gps.week);
            if (gps.sec >= 64.0) {
                GNS_FUZZ_CHECK(back.rollover == gps.rollover && back.week == gps.week && back.sec == gps.sec);
            } else {
                // Doubles between 32 and 64 lie 2^-47 apart, the coarsest step a UTC second below
                // 61 can have. A second of week under 64 may carry finer bits, which the trip
                // through UTC can lose.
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
        // Whatever the input epoch looked like, an accepted one must give a normalised week and
        // second of week.
        GNS_FUZZ_CHECK(g.valid == 1 && g.week >= 0 && g.week < 1024 && g.sec >= 0.0 && g.sec < 604800.0);
    }

    // The same table with an expiry, as a LeapSecondTable.
    LeapSecondTable lt = Filled<LeapSecondTable>(0x11);
    // Counts run from 0 to 5, and 5 goes one past the four entries copied in below.
    lt.count = static_cast<int32_t>(in.Take<uint8_t>() % 6);
    std::memcpy(lt.entries, table, sizeof table);
    lt.expiryYear = in.Take<int32_t>();
    lt.expiryMonth = in.Take<int32_t>();
    lt.expiryDay = in.Take<int32_t>();
    Epoch a = Filled<Epoch>(0x4E);
    Epoch b = Filled<Epoch>(0x4E);
    // No separate check of refusals is needed: both outputs start from the same fill, so equal
    // results and equal bytes also mean that library and reference left the same bytes alone.
    GNS_FUZZ_CHECK(GpsTime2UtcTable(&gps, &lt, &a) == gnsensors::reference::GpsTime2UtcTable(&gps, &lt, &b) &&
                   SameBytes(a, b));
    GpsTime c = Filled<GpsTime>(0x4E);
    GpsTime d = Filled<GpsTime>(0x4E);
    GNS_FUZZ_CHECK(Utc2GpsTimeTable(&utc, &lt, &c) == gnsensors::reference::Utc2GpsTimeTable(&utc, &lt, &d) &&
                   SameBytes(c, d));

    // Broadcast parameters: their promises, and without clock terms or an event they read every instant as a
    // one-step table with the same count does.
    auto p = in.Take<GpsUtcParams>();
    // Arbitrary bytes would almost never meet the condition of the table comparison further down,
    // so half of the byte values force it.
    if ((in.Take<uint8_t>() & 1) != 0) {
        p.a0 = 0.0;
        p.a1 = 0.0;
        // Narrowing brings the count into -128 to 127, for example 300 to 44. It has to happen
        // before the copy to dtLsf, or the two counts could differ.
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
    // The values are tested, not the byte that forced them, so parameters that fit by themselves
    // are compared too, such as the all-zero ones of an input that has run out.
    if (p.a0 == 0.0 && p.a1 == 0.0 && p.dtLs == p.dtLsf && p.tot == 0 && p.dtLs >= -128 && p.dtLs <= 127) {
        // A single entry at the GPS origin holds one constant count from there on, which is what
        // broadcast parameters without clock terms or an event amount to.
        const LeapSecondEntry one[] = {{1980, 1, 6, p.dtLs}};
        Epoch tb = Filled<Epoch>(0x4E);
        GNS_FUZZ_CHECK(GpsTime2Utc(&gps, one, 1, &tb) == rcB && SameBytes(tb, bc));
    }
}

// The engine on a set, a time and an epoch from the input (the seeds are epochs of the 2024 files, see
// fuzz/make_positioning_corpus.cpp): the sort is a permutation in order, a selection names a record of the
// satellite asked for, and the fix keeps its promises: a refusal exactly when the arguments are out of range
// (counts, capacity, duplicates) or invalid, and then every output untouched; otherwise the status as the
// result, finite outputs, flags that agree with the counts, and the same bytes when solved again.
constexpr size_t kMaxFuzzSet = 96;
constexpr size_t kMaxFuzzMeas = 72;

// The order and types of the Take calls are the layout of the seeds. Adding, removing or moving
// one shifts the meaning of the bytes after it in an existing corpus.
void FuzzEngine(FuzzInput &in)
{
    const uint8_t mode = in.Take<uint8_t>();
    PositioningOptions options{};
    PositioningDefaultOptions(&options);
    if ((mode & 1) != 0) {
        // Raw options may hold values out of range, which the engine may refuse; the branch below
        // starts from the defaults and varies only a few fields.
        options = in.Take<PositioningOptions>();
    } else {
        // Each option has its own bits of mode. Mode 0x2E, for example, selects 2 frequencies,
        // raim on, velocity on and an elevation exponent of 2.
        options.frequencies = 1 + ((mode >> 1) & 1);
        options.raim = (mode >> 2) & 1;
        options.velocity = (mode >> 3) & 1;
        options.systems = in.Take<uint8_t>() & GNSENSORS_POSITIONING_ALL_SYSTEMS;
        options.elevationExponent = (mode >> 4) & 3;
    }
    // Static storage keeps these large arrays off the stack, but entries past setCount still hold
    // records of earlier inputs. Reading them would make a result depend on previous runs.
    static PositioningEphemeris set[kMaxFuzzSet];
    static PositioningEphemeris sorted[kMaxFuzzSet];
    const size_t setCount = in.Take<uint8_t>() % (kMaxFuzzSet + 1);
    for (size_t i = 0; i < setCount; ++i) {
        set[i] = in.Take<PositioningEphemeris>();
        // Short GLONASS integrations keep the search fast (a long fit interval is allowed, but slow).
        if (set[i].system == GNSENSORS_POSITIONING_GLONASS && !(set[i].eph.glo.fitIntervalHours <= 1.0)) {
            // The negated comparison above also catches a NaN interval.
            set[i].eph.glo.fitIntervalHours = 0.0;
        }
    }
    const auto t = in.Take<GpsTime>();
    static PositioningMeasurement meas[kMaxFuzzMeas];
    const size_t count = in.Take<uint8_t>() % (kMaxFuzzMeas + 1);
    for (size_t i = 0; i < count; ++i) {
        meas[i] = in.Take<PositioningMeasurement>();
    }
    const uint8_t capacityPick = in.Take<uint8_t>();
    PositioningState state = in.Take<PositioningState>();

    // The sort: in order, and the same records.
    std::memcpy(sorted, set, setCount * sizeof set[0]);
    GNS_FUZZ_CHECK(PositioningSortEphemerides(sorted, static_cast<int32_t>(setCount)) == GNSENSORS_POSITIONING_OK);
    // Each byte is weighted by its place in the record and summed over the records. Reordering
    // whole records keeps the sum, while bytes moved within one change it: 5, 2 gives 5 + 4 = 9,
    // but 2, 5 gives 2 + 10 = 12. Unsigned wrap-around does no harm, as both sums wrap alike.
    uint64_t sumBefore = 0;
    uint64_t sumAfter = 0;
    for (size_t i = 0; i < setCount; ++i) {
        const auto *a = reinterpret_cast<const uint8_t *>(&set[i]);
        const auto *b = reinterpret_cast<const uint8_t *>(&sorted[i]);
        for (size_t k = 0; k < sizeof set[0]; ++k) {
            sumBefore += static_cast<uint64_t>(a[k]) * (k + 1);
            sumAfter += static_cast<uint64_t>(b[k]) * (k + 1);
        }
        if (i > 0) {
            // Equal neighbours are allowed, since several records may belong to one satellite.
            GNS_FUZZ_CHECK(sorted[i - 1].system < sorted[i].system ||
                           (sorted[i - 1].system == sorted[i].system && sorted[i - 1].sat <= sorted[i].sat));
        }
    }
    GNS_FUZZ_CHECK(sumBefore == sumAfter);

    // A selection for the first measurement's satellite.
    if (count > 0) {
        PositioningSelection sel = Filled<PositioningSelection>(0x61);
        const int32_t rc = PositioningSelectEphemeris(sorted, static_cast<int32_t>(setCount), meas[0].system,
                                                      meas[0].sat, static_cast<int32_t>(mode % 3), meas[0].gloChannel,
                                                      &t, &sel);
        if (rc == GNSENSORS_POSITIONING_OK) {
            // The index has to pass this check before the next one uses it to read the sorted
            // array.
            GNS_FUZZ_CHECK(sel.index >= 0 && static_cast<size_t>(sel.index) < setCount);
            GNS_FUZZ_CHECK(sorted[sel.index].system == meas[0].system && sorted[sel.index].sat == meas[0].sat);
            GNS_FUZZ_CHECK(std::isfinite(sel.ageS) && sel.reserved == 0);
        } else {
            GNS_FUZZ_CHECK(rc == GNSENSORS_POSITIONING_NO_EPHEMERIS || rc == GNSENSORS_POSITIONING_BAD_INPUT);
            GNS_FUZZ_CHECK(SameBytes(sel, Filled<PositioningSelection>(0x61)));
        }
    }

    // The fix. More measurements than the caller's array, or none at all, are part of the search.
    static PositioningSatResult sats[kMaxFuzzMeas + 8];
    // Picks below 16 pass a null array with capacity 0. The others give 0 to 79, so 200 becomes
    // 40, which is too small as soon as there are more than 40 measurements.
    const int32_t capacity = capacityPick < 16 ? 0 : static_cast<int32_t>(capacityPick % (kMaxFuzzMeas + 8));
    // The array is static, so without the refill the results of an earlier input would pass for
    // writes of this one.
    std::memset(sats, 0x2B, sizeof sats);
    PositioningSolution sol = Filled<PositioningSolution>(0x2B);
    // Kept for two uses: a refusal must leave the state equal to it, and the repeated solve at the
    // end starts from it.
    const PositioningState stateBefore = state;
    const int32_t rc = PositioningSolveEpoch(&state, &options, sorted, static_cast<int32_t>(setCount), &t, meas,
                                             static_cast<int32_t>(count), &sol, capacity > 0 ? sats : nullptr,
                                             capacity);
    bool duplicate = false;
    for (size_t i = 0; i < count && !duplicate; ++i) {
        for (size_t j = 0; j < i; ++j) {
            duplicate = duplicate || (meas[i].system == meas[j].system && meas[i].sat == meas[j].sat);
        }
    }
    const bool outOfRange = count > GNSENSORS_POSITIONING_MAX_SATELLITES ||
                            (capacity > 0 && capacity < static_cast<int32_t>(count)) || duplicate;
    // Checked in one direction only, because invalid options or other arguments can lead to the
    // same refusal.
    if (outOfRange) {
        GNS_FUZZ_CHECK(rc == GNSENSORS_POSITIONING_BAD_INPUT);
    }
    if (rc == GNSENSORS_POSITIONING_BAD_INPUT) {
        GNS_FUZZ_CHECK(SameBytes(sol, Filled<PositioningSolution>(0x2B)) && SameBytes(state, stateBefore));
        for (const uint8_t *b = reinterpret_cast<const uint8_t *>(sats);
             b < reinterpret_cast<const uint8_t *>(sats + kMaxFuzzMeas + 8); ++b) {
            GNS_FUZZ_CHECK(*b == 0x2B);
        }
        return;
    }
    // From here on the engine accepted its arguments. A status other than OK still comes with a
    // written solution, so the bounds on the counts hold for it too.
    GNS_FUZZ_CHECK(rc == sol.status && rc >= GNSENSORS_POSITIONING_OK &&
                   rc <= GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED);
    GNS_FUZZ_CHECK(sol.excludedCount >= 0 && sol.excludedCount <= options.maxExclusions);
    GNS_FUZZ_CHECK(sol.used >= 0 && sol.used <= static_cast<int32_t>(count) &&
                   sol.candidates <= static_cast<int32_t>(count));
    int32_t perSystem = 0;
    for (int32_t n : sol.usedPerSystem) {
        perSystem += n;
    }
    if (rc == GNSENSORS_POSITIONING_OK) {
        GNS_FUZZ_CHECK(perSystem == sol.used && sol.used >= 4);
        GNS_FUZZ_CHECK(Finite3(sol.ecef) && Finite3(sol.lla) && sol.dop.valid == 1 && std::isfinite(sol.dop.gdop));
        GNS_FUZZ_CHECK(sol.dop.gdop <= options.maxGdop && std::isfinite(sol.chiSquare));
        // The state carries the position over to the next call, so after a fix it must hold the
        // reported one, bit for bit.
        GNS_FUZZ_CHECK(state.valid == 1 && SameBytes(state.ecef, sol.ecef));
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                GNS_FUZZ_CHECK(SameBytes(sol.positionCov[r * 3 + k], sol.positionCov[k * 3 + r]));
            }
        }
        // Velocity has a status of its own: a position fix can succeed without one, and then
        // nothing is asked of the velocity fields.
        if (sol.velocityStatus == GNSENSORS_POSITIONING_OK) {
            GNS_FUZZ_CHECK(Finite3(sol.velocity) && std::isfinite(sol.clockDrift));
        }
    }
    if (capacity > 0) {
        int32_t used = 0;
        int32_t excluded = 0;
        for (size_t i = 0; i < count; ++i) {
            // Results follow the order of the measurements, one for each, whether or not the
            // satellite was used.
            GNS_FUZZ_CHECK(sats[i].system == meas[i].system && sats[i].sat == meas[i].sat && sats[i].reserved == 0);
            used += (sats[i].flags & GNSENSORS_POSITIONING_SAT_USED) != 0;
            excluded += (sats[i].flags & GNSENSORS_POSITIONING_SAT_EXCLUDED) != 0;
            GNS_FUZZ_CHECK((sats[i].flags & GNSENSORS_POSITIONING_SAT_USED) == 0 ||
                           (sats[i].flags & GNSENSORS_POSITIONING_SAT_EXCLUDED) == 0);
        }
        // Entries past the last measurement must keep their fill, even where the capacity would
        // have allowed writing them.
        for (const uint8_t *b = reinterpret_cast<const uint8_t *>(sats + count);
             b < reinterpret_cast<const uint8_t *>(sats + kMaxFuzzMeas + 8); ++b) {
            GNS_FUZZ_CHECK(*b == 0x2B);
        }
        GNS_FUZZ_CHECK(used == sol.used && excluded == sol.excludedCount);
    }
    // Solved again from the same state: the same bytes.
    PositioningSolution again = Filled<PositioningSolution>(0x11);
    // The first solve may have changed the state, so the second needs the copy taken before it.
    PositioningState second = stateBefore;
    // No satellite array is passed this time, so the check also shows that asking for those
    // results does not influence the solution.
    GNS_FUZZ_CHECK(PositioningSolveEpoch(&second, &options, sorted, static_cast<int32_t>(setCount), &t, meas,
                                         static_cast<int32_t>(count), &again, nullptr, 0) == rc);
    // The two solutions started from different fills, 0x2B and 0x11, so a byte the engine leaves
    // unwritten shows up as a difference.
    GNS_FUZZ_CHECK(SameBytes(again, sol));
}

}  // namespace

// The first byte selects the group and the rest feeds it. An empty input reads as 0 and runs the
// orbit functions on all-zero records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    switch (in.Take<uint8_t>() % 6) {
        case 0: FuzzOrbits(in); break;
        case 1: FuzzAtmosphere(in); break;
        case 2: FuzzLineOfSight(in); break;
        case 3: FuzzDop(in); break;
        case 4: FuzzUtc(in); break;
        default: FuzzEngine(in); break;
    }
    return 0;
}
