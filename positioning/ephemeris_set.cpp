// SPDX-License-Identifier: Apache-2.0
// The ephemeris set: sorting, selection of the record that serves a satellite, and a satellite's state from a
// record at a GPS time (each system's time scale from GPS time).
#include <cmath>
#include <cstring>

#include "gnsensors/gnss_constants.h"
#include "gnsensors/positioning.h"
#include "positioning_internal.h"

namespace gnsensors::positioning {

// Keeps a caller-owned array of satellite ephemeris records in heap-sorted order, finds the usable
// record nearest to a time and evaluates a record's orbit. The C entry points at the end turn a
// GpsTime into an Instant, a week count that runs on across rollovers plus seconds, and the inner
// functions convert that to the scale each system's records use. Selection finds a satellite by
// binary search, so the array must go through PositioningSortEphemerides first. Results come back
// through pointers beside a status code, and no state is kept between calls.
Instant Offset(const Instant &t, double seconds)
{
    Instant r{t.week, t.sec + seconds};
    // The offsets used here are travel times, 14 s and clock biases: one fold at most; the loops are bounded.
    for (int i = 0; i < 4 && r.sec < 0.0; ++i) {
        r.sec += kSecondsPerWeek;
        --r.week;
    }
    // This loop also repairs rounding in the one above: -1e-12 s plus a week rounds to exactly
    // 604800.0, which is folded here to second 0 of the original week.
    for (int i = 0; i < 4 && r.sec >= kSecondsPerWeek; ++i) {
        r.sec -= kSecondsPerWeek;
        ++r.week;
    }
    return r;
}

// Accepts a week only within one rollover, so each instant has one week count. A NaN would pass
// the magnitude comparison, hence the separate finiteness test. Seconds are copied without
// folding, and out is written only on success.
bool FromGpsTime(const GpsTime &t, Instant *out)
{
    if (t.rollover > kMaxRollover || t.week < 0 || t.week >= GNSENSORS_GPS_WEEKS_PER_ROLLOVER ||
        !std::isfinite(t.sec) || std::fabs(t.sec) > kMaxSecondsOfWeek) {
        return false;
    }
    out->week = static_cast<int32_t>(t.rollover) * GNSENSORS_GPS_WEEKS_PER_ROLLOVER + t.week;
    out->sec = t.sec;
    return true;
}

bool ToGpsTime(const Instant &t, GpsTime *out)
{
    // Division truncates toward zero, so week -1 would give rollover 0 and week -1; negative weeks
    // are refused instead.
    if (t.week < 0) {
        return false;
    }
    *out = GpsTime{};
    out->rollover = static_cast<uint32_t>(t.week / GNSENSORS_GPS_WEEKS_PER_ROLLOVER);
    out->week = t.week % GNSENSORS_GPS_WEEKS_PER_ROLLOVER;
    out->sec = t.sec;
    out->valid = 1;
    return true;
}

// Goes from GPS time through UTC to GLONASS time. Each step can fail, and out is written only
// after the last has succeeded.
bool ToGloTime(const Instant &t, GloTime *out)
{
    GpsTime g{};
    if (!ToGpsTime(t, &g)) {
        return false;
    }
    Epoch utc{};
    if (GpsTime2Utc(&g, nullptr, 0, &utc) == 0) {
        return false;
    }
    GloTime glo{};
    Utc2GloTime(&utc, &glo);
    if (glo.valid != 1) {
        return false;
    }
    *out = glo;
    return true;
}

namespace {

// A time on a scale whose weeks count from GPS week week0 (Galileo's, or BDS's once shifted by its seconds):
// the weeks since week0 and the same seconds of week; false before week0.
template <typename SystemTime>
bool ToSystemWeeks(const Instant &t, int32_t week0, SystemTime *out)
{
    if (t.week < week0) {
        return false;
    }
    out->week = t.week - week0;
    out->sec = t.sec;
    out->valid = 1;
    return true;
}

}  // namespace

// The record's system decides which member of e.eph is read, so it must match the data stored
// there. A time that the system's scale cannot express gives the bad-input code; otherwise the
// orbit function's own code is passed on.
int32_t StateAt(const PositioningEphemeris &e, const Instant &t, SatState *state)
{
    switch (e.system) {
        case GNSENSORS_POSITIONING_GPS:
        case GNSENSORS_POSITIONING_QZSS: {
            GpsTime g{};
            if (!ToGpsTime(t, &g)) {
                return GNSENSORS_ORBIT_BAD_INPUT;
            }
            return GpsEph2SatState(&e.eph.gps, &g, state);
        }
        case GNSENSORS_POSITIONING_GALILEO: {
            GalTime g{};
            if (!ToSystemWeeks(t, GNSENSORS_GAL_WEEK0_GPS_WEEK, &g)) {
                return GNSENSORS_ORBIT_BAD_INPUT;
            }
            return GalEph2SatState(&e.eph.gal, &g, state);
        }
        case GNSENSORS_POSITIONING_BDS: {
            // The seconds are shifted before the weeks are counted because the shift can cross a
            // week boundary: second 3 of a week becomes second 604793 of the week before. In the
            // first seconds of BDS week 0 this makes the conversion fail.
            const Instant bdt = Offset(t, -static_cast<double>(GNSENSORS_GPS_MINUS_BDS_SECONDS));
            GpsTime g{};
            if (!ToSystemWeeks(bdt, GNSENSORS_BDS_WEEK0_GPS_WEEK, &g)) {
                return GNSENSORS_ORBIT_BAD_INPUT;
            }
            return BdsEph2SatState(&e.eph.bds, &g, state);
        }
        case GNSENSORS_POSITIONING_GLONASS: {
            GloTime glo{};
            if (!ToGloTime(t, &glo)) {
                return GNSENSORS_ORBIT_BAD_INPUT;
            }
            return GloEph2SatState(&e.eph.glo, &glo, state);
        }
        default: return GNSENSORS_ORBIT_BAD_INPUT;
    }
}

namespace {

// A fit interval is centred on the reference time, so half of it counts on either side: 4 h * 1800
// = 7200 s.
constexpr double kSecondsPerHalfHour = 1800.0;
constexpr int32_t kQzssFirstPrn = 193;
constexpr uint32_t kGalInavHealthBits = 0x7u;   // E1-B data validity and signal health
constexpr uint32_t kGalFnavHealthBits = 0x38u;  // E5a data validity and signal health
constexpr uint32_t kIodcLowBits = 0xFFu;

// The default fit interval of orbits.h, h.
double DefaultFitHours(const PositioningEphemeris &e)
{
    switch (e.system) {
        case GNSENSORS_POSITIONING_GPS: return 4.0;
        // A QZSS record whose prn is below 193 gets the same four hours as GPS.
        case GNSENSORS_POSITIONING_QZSS: return e.eph.gps.prn >= kQzssFirstPrn ? 2.0 : 4.0;
        case GNSENSORS_POSITIONING_GALILEO: return 8.0;
        case GNSENSORS_POSITIONING_BDS: return 2.0;
        default: return 0.5;
    }
}

double FitHours(const PositioningEphemeris &e)
{
    double hours = 0.0;
    switch (e.system) {
        case GNSENSORS_POSITIONING_GPS:
        case GNSENSORS_POSITIONING_QZSS: hours = e.eph.gps.fitIntervalHours; break;
        case GNSENSORS_POSITIONING_GALILEO: hours = e.eph.gal.fitIntervalHours; break;
        case GNSENSORS_POSITIONING_BDS: hours = e.eph.bds.fitIntervalHours; break;
        default: hours = e.eph.glo.fitIntervalHours; break;
    }
    // Zero, negative and NaN intervals all fail this comparison and take the default.
    return hours > 0.0 ? hours : DefaultFitHours(e);
}

// The record's reference time as seconds on a scale common to the satellite's records (GPS time for the
// Kepler systems, GLONASS time from its four-year origin for GLONASS).
double ReferenceSeconds(const PositioningEphemeris &e)
{
    switch (e.system) {
        case GNSENSORS_POSITIONING_GPS:
        case GNSENSORS_POSITIONING_QZSS: return static_cast<double>(e.eph.gps.week) * kSecondsPerWeek + e.eph.gps.toe;
        case GNSENSORS_POSITIONING_GALILEO:
            // In doubles: a hostile week near INT32_MAX must not overflow the sum.
            return (static_cast<double>(e.eph.gal.week) + GNSENSORS_GAL_WEEK0_GPS_WEEK) * kSecondsPerWeek +
                   e.eph.gal.toe;
        case GNSENSORS_POSITIONING_BDS:
            // toe is in BDS seconds, so the offset that StateAt subtracts is added back here to
            // reach GPS time.
            return (static_cast<double>(e.eph.bds.week) + GNSENSORS_BDS_WEEK0_GPS_WEEK) * kSecondsPerWeek +
                   e.eph.bds.toe + GNSENSORS_GPS_MINUS_BDS_SECONDS;
        default:
            // Four years hold 1461 days. Select builds its current time with the same formula, so
            // the choice of origin cancels in the difference; change both together.
            return (static_cast<double>(e.eph.glo.n4) * 1461.0 + static_cast<double>(e.eph.glo.nt)) *
                       GNSENSORS_SECONDS_PER_DAY +
                   e.eph.glo.tb;
    }
}

// Select's binary search depends on system and satellite being the leading keys. Equal records
// compare false both ways, which stops SiftDown from exchanging them.
bool Before(const PositioningEphemeris &a, const PositioningEphemeris &b)
{
    if (a.system != b.system) {
        return a.system < b.system;
    }
    if (a.sat != b.sat) {
        return a.sat < b.sat;
    }
    return ReferenceSeconds(a) < ReferenceSeconds(b);
}

// memcpy needs separate objects; the sort meets this, as a child index differs from its root and
// end - 1 is at least 1.
void Swap(PositioningEphemeris *a, PositioningEphemeris *b)
{
    PositioningEphemeris t;
    std::memcpy(&t, a, sizeof t);
    std::memcpy(a, b, sizeof t);
    std::memcpy(b, &t, sizeof t);
}

// Restores the max-heap in set[root..end) when both subtrees of root are heaps already, by moving
// the root down past its larger child until no child is greater.
void SiftDown(PositioningEphemeris *set, size_t root, size_t end)
{
    while (2 * root + 1 < end) {
        size_t child = 2 * root + 1;
        // The last parent may have a single child, so the right one is tested for existence before
        // it is read.
        if (child + 1 < end && Before(set[child], set[child + 1])) {
            ++child;
        }
        if (!Before(set[root], set[child])) {
            return;
        }
        Swap(&set[root], &set[child]);
        root = child;
    }
}

bool Healthy(const PositioningEphemeris &e, int32_t navType, int32_t gloChannel)
{
    switch (e.system) {
        case GNSENSORS_POSITIONING_GPS:
        case GNSENSORS_POSITIONING_QZSS:
            // The low 8 bits of iodc must equal iode, which shows that clock and orbit data belong
            // to one issue: iodc 0x15A matches iode 0x5A.
            return e.eph.gps.health == 0 &&
                   (static_cast<uint32_t>(e.eph.gps.iodc) & kIodcLowBits) == static_cast<uint32_t>(e.eph.gps.iode);
        case GNSENSORS_POSITIONING_GALILEO: {
            const int32_t type = e.eph.gal.navType;
            if (type != GNSENSORS_GAL_INAV && type != GNSENSORS_GAL_FNAV) {
                return false;
            }
            if (navType != GNSENSORS_POSITIONING_NAV_ANY && navType != type) {
                return false;
            }
            // Only the bits of the record's own message type count: health 0x38 leaves an I/NAV
            // record usable but rules out an F/NAV one.
            return (e.eph.gal.health & (type == GNSENSORS_GAL_INAV ? kGalInavHealthBits : kGalFnavHealthBits)) == 0;
        }
        case GNSENSORS_POSITIONING_BDS: return e.eph.bds.health == 0;
        case GNSENSORS_POSITIONING_GLONASS:
            // A gloChannel outside the valid range switches the channel comparison off; one inside
            // it must equal the record's freqNum.
            return e.eph.glo.health == 0 && (gloChannel < GNSENSORS_GLO_MIN_CHANNEL ||
                                             gloChannel > GNSENSORS_GLO_MAX_CHANNEL || e.eph.glo.freqNum == gloChannel);
        default: return false;
    }
}

}  // namespace

bool ValidSatellite(int32_t system, int32_t sat)
{
    // Indexed by the system's number, so the order must follow those constants. The range tests on
    // system come first in the condition and guard the lookup.
    static constexpr int32_t kLargest[GNSENSORS_POSITIONING_SYSTEMS] = {32, 36, 63, 10, 27};
    return system >= 0 && system < GNSENSORS_POSITIONING_SYSTEMS && sat >= 1 && sat <= kLargest[system];
}

int32_t Select(const PositioningEphemeris *set, int32_t count, int32_t system, int32_t sat, int32_t navType,
               int32_t gloChannel, const Instant &t, PositioningSelection *selection)
{
    // The first record of (system, sat).
    int32_t lo = 0;
    int32_t hi = count;
    // Records before lo sort below the wanted satellite and those from hi on do not, so lo ends at
    // its first record, or at the insertion point if it has none.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const PositioningEphemeris &m = set[mid];
        if (m.system < system || (m.system == system && m.sat < sat)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    double now = static_cast<double>(t.week) * kSecondsPerWeek + t.sec;
    // GLONASS reference times count on their own scale, so now is rebuilt on it before any
    // subtraction.
    if (system == GNSENSORS_POSITIONING_GLONASS) {
        GloTime glo{};
        if (!ToGloTime(t, &glo)) {
            return GNSENSORS_POSITIONING_NO_EPHEMERIS;
        }
        now = (static_cast<double>(glo.fourYearNum) * 1461.0 + static_cast<double>(glo.dayNum)) *
                  GNSENSORS_SECONDS_PER_DAY +
              glo.tod;
    }
    int32_t best = -1;
    double bestAge = 0.0;
    // The satellite's whole run is scanned, since the nearest record may be unhealthy or have a
    // shorter fit interval than a more distant one.
    for (int32_t i = lo; i < count && set[i].system == system && set[i].sat == sat; ++i) {
        const PositioningEphemeris &e = set[i];
        if (!Healthy(e, navType, gloChannel)) {
            continue;
        }
        const double age = now - ReferenceSeconds(e);
        const double distance = std::fabs(age);
        // Written as a negation so that a NaN distance is skipped too.
        if (!(distance <= FitHours(e) * kSecondsPerHalfHour)) {
            continue;
        }
        const double bestDistance = std::fabs(bestAge);
        // On equal distance the smaller signed age wins, which is the later reference time: of
        // ages 7200 and -7200 the second is taken. With equal ages the lower index stays.
        if (best < 0 || distance < bestDistance || (distance == bestDistance && age < bestAge)) {
            best = i;
            bestAge = age;
        }
    }
    if (best < 0) {
        return GNSENSORS_POSITIONING_NO_EPHEMERIS;
    }
    selection->index = best;
    selection->reserved = 0;
    selection->ageS = bestAge;
    return GNSENSORS_POSITIONING_OK;
}

}  // namespace gnsensors::positioning

using namespace gnsensors::positioning;

extern "C" {

// Heapsort in place, without allocation or recursion. Records with equal keys may change their
// relative order.
int32_t PositioningSortEphemerides(PositioningEphemeris *set, int32_t count)
{
    if (count < 0 || count > GNSENSORS_POSITIONING_MAX_EPHEMERIDES) {
        return GNSENSORS_POSITIONING_BAD_INPUT;
    }
    const size_t n = static_cast<size_t>(count);
    // Indices from n / 2 on have no children, so heap building starts at the last parent. The
    // decrement inside the test lets the unsigned index stop after 0.
    for (size_t i = n / 2; i-- > 0;) {
        SiftDown(set, i, n);
    }
    // Each pass moves the greatest remaining record behind the shrinking heap, leaving ascending
    // order.
    for (size_t end = n; end > 1; --end) {
        Swap(&set[0], &set[end - 1]);
        SiftDown(set, 0, end - 1);
    }
    return GNSENSORS_POSITIONING_OK;
}

// The satellite number is not range-checked here: one that matches no record yields the
// no-ephemeris code, not bad input.
int32_t PositioningSelectEphemeris(const PositioningEphemeris *set, int32_t count, int32_t system, int32_t sat,
                                   int32_t navType, int32_t gloChannel, const GpsTime *t,
                                   PositioningSelection *selection)
{
    Instant when{};
    if (count < 0 || count > GNSENSORS_POSITIONING_MAX_EPHEMERIDES || system < 0 ||
        system >= GNSENSORS_POSITIONING_SYSTEMS || navType < GNSENSORS_POSITIONING_NAV_ANY ||
        navType > GNSENSORS_POSITIONING_NAV_FNAV || !FromGpsTime(*t, &when)) {
        return GNSENSORS_POSITIONING_BAD_INPUT;
    }
    return Select(set, count, system, sat, navType, gloChannel, when, selection);
}

// Unlike its neighbours this returns the orbit functions' status codes, also for a rejected time.
int32_t PositioningSatelliteState(const PositioningEphemeris *eph, const GpsTime *t, SatState *state)
{
    Instant when{};
    if (!FromGpsTime(*t, &when)) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    return StateAt(*eph, when, state);
}

}  // extern "C"
