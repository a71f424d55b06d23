// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/spp_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gns::spp {
namespace {

// Turns broadcast navigation records and receiver ranges into position fixes, one epoch at a time,
// and prints them as text lines or CSV rows. EphemerisStore::Add converts the records, then Finish
// sorts them and builds the set the solver reads, so Finish has to follow the last Add and come
// before Select or any solve. ProcessEpoch converts the epoch's time, collects measurements with
// EpochMeasurements, solves them in SolveMeasurements and, given a reference, adds the local
// error. Times travel as GpsInstant, a GPS week that does not roll over plus seconds, and are
// shifted to a system's own scale where needed. RunSummary gathers the results for the closing RMS
// lines.
constexpr double kSecondsPerWeek = 604800.0;
constexpr int32_t kWeeksPerRollover = 1024;
constexpr int32_t kGalileoWeekOffset = 1024;  // GST week 0 is GPS week 1024
constexpr int32_t kBdsWeekOffset = 1356;      // BDS week 0 is GPS week 1356
constexpr double kBdsMinusGpsSeconds = -14.0;
constexpr int32_t kQzssPrnOffset = 192;      // RINEX J01 is PRN 193
constexpr double kGpsDefaultFitHours = 4.0;  // IS-GPS-200 fit interval flag 0
constexpr double kGlonassFitHalfSeconds = 900.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;

// Shifts t and folds the seconds back into [0, 604800), carrying into the week. Week 2000, second
// 5, moved by -14 gives -9, which becomes week 1999, second 604791. Shifts must stay within four
// weeks, the limit of the loops.
GpsInstant Offset(const GpsInstant &t, double seconds)
{
    GpsInstant r{t.week, t.sec + seconds};
    // Both fold loops run at most a few times for the offsets used here (travel times, 14 s, a few hours).
    for (int i = 0; i < 4 && r.sec < 0.0; ++i) {
        r.sec += kSecondsPerWeek;
        --r.week;
    }
    for (int i = 0; i < 4 && r.sec >= kSecondsPerWeek; ++i) {
        r.sec -= kSecondsPerWeek;
        ++r.week;
    }
    return r;
}

// A navigation field that must be an integer in [lo, hi] (a hostile file must not reach an undefined cast).
bool ToInt(double v, int32_t lo, int32_t hi, int32_t *out)
{
    // The negated test also refuses NaN, for which both comparisons are false. On failure out
    // keeps its old value.
    if (!(v >= lo && v <= hi)) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

KeplerElements Elements(const files::KeplerRecord &r)
{
    // RINEX gives the angles in radians, the documents (and the library) in semi-circles.
    KeplerElements k{};
    k.sqrtA = r.sqrtA;
    k.e = r.e;
    // Dividing by pi turns pi/2 radians into 0.5 semi-circles. The rates deltaN, omegaDot and idot
    // take the same factor and stay per second.
    k.m0 = r.m0 / kPi;
    k.deltaN = r.deltaN / kPi;
    k.omega0 = r.omega0 / kPi;
    k.i0 = r.i0 / kPi;
    k.omega = r.omega / kPi;
    k.omegaDot = r.omegaDot / kPi;
    k.idot = r.idot / kPi;
    // The harmonic corrections are radians and metres in the broadcast message as well, so they
    // are copied without the division by pi.
    k.cuc = r.cuc;
    k.cus = r.cus;
    k.crc = r.crc;
    k.crs = r.crs;
    k.cic = r.cic;
    k.cis = r.cis;
    return k;
}

// Copies the calendar fields and sets valid without checking them. Range checks are left to the
// library conversion that follows, whose result FromCivil and AddGlonass test.
Epoch ToEpoch(const files::CivilTime &c)
{
    Epoch e{};
    e.year = c.year;
    e.month = c.month;
    e.day = c.day;
    e.hour = static_cast<uint32_t>(c.hour);
    e.minute = static_cast<uint32_t>(c.minute);
    e.second = c.second;
    e.valid = 1;
    return e;
}

// Fills s from one Keplerian record, with a branch per system because week origin, clock terms and
// validity differ. On false s may be half written, so the caller has to discard it.
bool AddKepler(const files::KeplerRecord &r, StoredEphemeris *s)
{
    int32_t week = 0;
    int32_t health = 0;
    GpsInstant toc;
    // These four values place the record in time and decide its use, so a bad one drops the whole
    // record. The toe test is written so that NaN fails too.
    if (!ToInt(r.week, 0, 100000, &week) || !ToInt(r.health, 0, 0x7fffffff, &health) || !FromCivil(r.toc, &toc) ||
        !(r.toe >= 0.0 && r.toe < kSecondsPerWeek)) {
        return false;
    }
    s->system = r.system;
    s->prn = r.prn;
    // Any nonzero health value makes the record unhealthy. Select and Satellites then pass over
    // it, while Finish still hands it to the solver's set together with its health value.
    s->healthy = health == 0;
    int32_t iod = 0;
    int32_t iodc = 0;
    if (r.system == 'G' || r.system == 'J') {
        GpsEphemeris &e = s->gps;
        // The library record carries the broadcast PRN, 193 for J01, while s->prn stays 1.
        // Sorting, Select and the range limits all work with the small number.
        e.prn = r.system == 'J' ? r.prn + kQzssPrnOffset : r.prn;
        e.week = week;
        e.toe = r.toe;
        // toc is counted from the start of the toe's week, so it may be negative or exceed a week.
        // With week 2000 and a toc at second 597600 of week 1999 it becomes -7200, which keeps
        // differences from toe continuous over the week change.
        e.toc = toc.sec + (toc.week - week) * kSecondsPerWeek;
        e.af0 = r.af0;
        e.af1 = r.af1;
        e.af2 = r.af2;
        e.tgd = r.tgd;
        e.kepler = Elements(r);
        // RINEX writes the fit interval in hours; some writers put 0 (or the 0/1 flag) for the 4 hours of a
        // normal upload, which the library's default stands for. GPS has no fit interval below 4 h.
        e.fitIntervalHours = r.system == 'G' && r.fitOrAodc < kGpsDefaultFitHours ? 0.0 : r.fitOrAodc;
        e.accuracyM = r.accuracy;
        // An issue number outside 0 to 1023 is stored as 0 and the record is kept, unlike a bad
        // week or health.
        e.iode = ToInt(r.iode, 0, 1023, &iod) ? iod : 0;
        e.iodc = ToInt(r.iodcOrTgd2, 0, 1023, &iodc) ? iodc : 0;
        e.health = static_cast<uint32_t>(health);
        s->reference = {week, r.toe};
        // Half the fit interval is the reach on either side of toe: a GPS record with 0 gets 4 h,
        // so 7200 s, and a QZSS record with 0 gets 2 h, so 3600 s.
        const double hours = e.fitIntervalHours > 0.0 ? e.fitIntervalHours
                                                      : (r.system == 'J' ? 2.0 : kGpsDefaultFitHours);
        s->fitHalfSeconds = hours * kSecondsPerHour / 2.0;
        return true;
    }
    if (r.system == 'E') {
        GalEphemeris &e = s->gal;
        int32_t sources = 0;
        // A week below 1024 lies before Galileo's week 0 and would turn negative in the
        // subtraction below.
        if (week < kGalileoWeekOffset || !ToInt(r.codesOrSources, 0, 0xffff, &sources)) {
            return false;
        }
        e.svid = r.prn;
        e.week = week - kGalileoWeekOffset;  // RINEX's Galileo week counts as GPS weeks do
        e.toe = r.toe;
        e.toc = toc.sec + (toc.week - week) * kSecondsPerWeek;
        e.af0 = r.af0;
        e.af1 = r.af1;
        e.af2 = r.af2;
        // For Galileo the two group delay fields hold the E1-E5a and E1-E5b values, in that order.
        e.bgdE1E5a = r.tgd;
        e.bgdE1E5b = r.iodcOrTgd2;
        e.kepler = Elements(r);
        e.fitIntervalHours = 0.0;
        e.sisaM = r.accuracy;
        e.iodNav = ToInt(r.iode, 0, 1023, &iod) ? iod : 0;
        // Data sources bit 1: F/NAV E5a; bits 0 and 2: I/NAV.
        e.navType = (sources & 2) != 0 ? GNSENSORS_GAL_FNAV : GNSENSORS_GAL_INAV;
        e.health = static_cast<uint32_t>(health);
        // The reference keeps the GPS-counted week, not e.week, and takes no seconds offset,
        // because Galileo time is treated as equal to GPS time here.
        s->reference = {week, r.toe};
        s->fitHalfSeconds = 4.0 * kSecondsPerHour;
        return true;
    }
    if (r.system == 'C') {
        BdsEphemeris &e = s->bds;
        e.prn = r.prn;
        e.week = week;
        e.toe = r.toe;
        // toc is a BDT calendar time: its seconds of the week are those of the same reading on the GPS scale,
        // and BDS weeks start with GPS weeks (kBdsWeekOffset weeks later).
        e.toc = toc.sec + (toc.week - kBdsWeekOffset - week) * kSecondsPerWeek;
        e.a0 = r.af0;
        e.a1 = r.af1;
        e.a2 = r.af2;
        e.tgd1 = r.tgd;
        e.tgd2 = r.iodcOrTgd2;
        e.kepler = Elements(r);
        e.fitIntervalHours = 0.0;
        e.accuracyM = r.accuracy;
        e.aode = ToInt(r.iode, 0, 1023, &iod) ? iod : 0;
        e.aodc = ToInt(r.fitOrAodc, 0, 1023, &iodc) ? iodc : 0;
        e.health = static_cast<uint32_t>(health);
        // PRNs 1 to 5 and from 59 up are flagged as geostationary.
        e.geo = r.prn <= 5 || r.prn >= 59 ? 1 : 0;
        // BDS time runs 14 s behind GPS time, so the shift is added here. A toe of 604790 in BDS
        // week 800 starts from GPS week 2156 and ends as week 2157, second 4.
        s->reference = Offset({week + kBdsWeekOffset, r.toe}, -kBdsMinusGpsSeconds);
        s->fitHalfSeconds = 1.0 * kSecondsPerHour;
        return true;
    }
    return false;
}

// Converts the record's UTC time twice: into GLONASS four-year number, day and time of day for the
// library record, and into GPS time for the reference that Select compares. If either conversion
// fails the record is dropped.
bool AddGlonass(const files::GlonassRecord &r, StoredEphemeris *s)
{
    const Epoch utc = ToEpoch(r.toc);
    GloTime tb{};
    Utc2GloTime(&utc, &tb);
    GpsTime gps{};
    int32_t health = 0;
    int32_t freq = 0;
    int32_t age = 0;
    if (tb.valid != 1 || Utc2GpsTime(&utc, nullptr, 0, &gps) == 0 || !ToInt(r.health, 0, 0x7fffffff, &health) ||
        !ToInt(r.frequencyNumber, -100, 100, &freq) || !ToInt(r.ageOfOperation, 0, 0x7fffffff, &age)) {
        return false;
    }
    GloEphemeris &e = s->glo;
    e.slot = r.slot;
    e.freqNum = freq;
    e.n4 = tb.fourYearNum;
    e.nt = tb.dayNum;
    e.tb = tb.tod;
    for (size_t i = 0; i < 3; ++i) {
        e.pos[i] = r.position[i];
        e.vel[i] = r.velocity[i];
        e.acc[i] = r.acceleration[i];
    }
    e.tauN = -r.clockBias;  // RINEX writes -tau_n
    e.gammaN = r.gammaN;
    e.fitIntervalHours = 0.0;
    e.health = static_cast<uint32_t>(health);
    e.ageDays = age;
    s->system = 'R';
    s->prn = r.slot;
    s->healthy = health == 0;
    // Joins rollover and week into one running count: rollover 2 and week 100 give 2148.
    s->reference = {static_cast<int32_t>(gps.rollover) * kWeeksPerRollover + gps.week, gps.sec};
    s->fitHalfSeconds = kGlonassFitHalfSeconds;
    return true;
}

// Orders by system letter, then satellite, then reference time. The sort in Finish and the search
// in Select share this order, so a change here has to suit both.
bool Before(const StoredEphemeris &a, const StoredEphemeris &b)
{
    if (a.system != b.system) {
        return a.system < b.system;
    }
    if (a.prn != b.prn) {
        return a.prn < b.prn;
    }
    return Seconds(a.reference, b.reference) < 0.0;
}

}  // namespace

// Splits the running week into rollover and week within it: 2200 becomes rollover 2, week 152.
GpsTime ToGpsTime(const GpsInstant &t)
{
    GpsTime g{};
    if (t.week < 0) {
        return g;  // before the GPS origin: no GpsTime holds it (valid 0), never week 0
    }
    g.rollover = static_cast<uint32_t>(t.week / kWeeksPerRollover);
    g.week = t.week % kWeeksPerRollover;
    g.sec = t.sec;
    g.valid = 1;
    return g;
}

// Returns a minus b, positive when a is later. Weeks and seconds are subtracted separately, so
// nearby times lose no precision to a large total: week 2000 second 10 against week 1999 second
// 604790 is 604800 - 604780 = 20.
double Seconds(const GpsInstant &a, const GpsInstant &b)
{
    return static_cast<double>(a.week - b.week) * kSecondsPerWeek + (a.sec - b.sec);
}

// Reads the calendar time as one already on the GPS scale. Callers holding another scale make the
// shift themselves, as AddKepler does for BDS and AddGlonass for UTC. On false t is unchanged.
bool FromCivil(const files::CivilTime &civil, GpsInstant *t)
{
    const Epoch e = ToEpoch(civil);
    GpsTime g{};
    Epoch2GpsTime(&e, &g);
    if (g.valid != 1 || !std::isfinite(g.sec)) {
        return false;
    }
    *t = Offset({static_cast<int32_t>(g.rollover) * kWeeksPerRollover + g.week, 0.0}, g.sec);
    return true;
}

// Appends, so several files can be added in turn. Records that fail conversion are left out
// without notice, and neither the order nor the solver's set is brought up to date until Finish
// runs.
void EphemerisStore::Add(const files::NavFile &nav)
{
    for (const files::KeplerRecord &r : nav.kepler) {
        StoredEphemeris s;
        if (AddKepler(r, &s)) {
            records_.push_back(s);
        }
    }
    for (const files::GlonassRecord &r : nav.glonass) {
        StoredEphemeris s;
        if (AddGlonass(r, &s)) {
            records_.push_back(s);
        }
    }
}

// Rebuilds the solver's set from scratch, so it can run again after more records are added. The
// limits below filter that set alone; records_ keeps everything Add accepted.
void EphemerisStore::Finish()
{
    // A stable sort leaves records with the same satellite and reference time in the order they
    // were added. Select prefers the later of equals, so the last one added wins if both are
    // healthy.
    std::stable_sort(records_.begin(), records_.end(), Before);
    set_.clear();
    // Highest satellite number for each system, in the index order of SystemIndex: GPS, Galileo,
    // BDS, QZSS, GLONASS. SolveEpoch and EpochMeasurements hold the same table, and the three have
    // to agree.
    const int32_t largest[GNSENSORS_POSITIONING_SYSTEMS] = {32, 36, 63, 10, 27};
    for (const StoredEphemeris &r : records_) {
        PositioningEphemeris e{};
        e.system = SystemIndex(r.system);
        // This is the number within the system, so J01 is 1 here although its eph.gps.prn is 193.
        e.sat = r.prn;
        if (e.system < 0 || e.sat < 1 || e.sat > largest[e.system]) {
            continue;
        }
        switch (r.system) {
            case 'G':
            case 'J': e.eph.gps = r.gps; break;
            case 'E': e.eph.gal = r.gal; break;
            case 'C': e.eph.bds = r.bds; break;
            // Reached by 'R' alone, since SystemIndex has already turned away letters outside the
            // five systems.
            default: e.eph.glo = r.glo; break;
        }
        set_.push_back(e);
    }
    // The library has its own order for the set, so it is sorted again and does not rely on
    // Before.
    PositioningSortEphemerides(set_.data(), static_cast<int32_t>(set_.size()));
}

// Returns the healthy record nearest to t within its fit window, or nullptr when there is none.
// The pointer leads into records_, so a later Add or Finish can invalidate it.
const StoredEphemeris *EphemerisStore::Select(char system, int32_t prn, const GpsInstant &t) const
{
    StoredEphemeris key;
    key.system = system;
    key.prn = prn;
    // A week far below any stored one makes the key sort ahead of the satellite's records, so
    // lower_bound lands on the first of them.
    key.reference = {-1000000, 0.0};
    const StoredEphemeris *best = nullptr;
    double bestDistance = 0.0;
    for (auto it = std::lower_bound(records_.begin(), records_.end(), key, Before);
         it != records_.end() && it->system == system && it->prn == prn; ++it) {
        // Distance counts in both directions, so a record whose reference lies after t can be
        // chosen. With GPS references at 7200 and 14400 s and t at 10800, both are 3600 s away and
        // the one at 14400 is returned.
        const double distance = std::fabs(Seconds(t, it->reference));
        // <= keeps the later of two records at the same distance (sorted by reference time).
        if (it->healthy && distance <= it->fitHalfSeconds && (best == nullptr || distance <= bestDistance)) {
            best = &*it;
            bestDistance = distance;
        }
    }
    return best;
}

// Lists each satellite that has a healthy record once. Comparing with the last entry is enough
// because the sort puts a satellite's records side by side, so Finish must have run.
std::vector<std::pair<char, int32_t>> EphemerisStore::Satellites() const
{
    std::vector<std::pair<char, int32_t>> out;
    for (const StoredEphemeris &s : records_) {
        if (s.healthy && (out.empty() || out.back() != std::make_pair(s.system, s.prn))) {
            out.emplace_back(s.system, s.prn);
        }
    }
    return out;
}

// Takes t on the GPS scale and moves it to the scale of the ephemeris before calling that system's
// orbit function. A time that cannot be converted and an unknown system letter both give
// GNSENSORS_ORBIT_BAD_INPUT.
int32_t SatelliteState(const StoredEphemeris &eph, const GpsInstant &t, SatState *state)
{
    switch (eph.system) {
        case 'G':
        case 'J': {
            const GpsTime g = ToGpsTime(t);
            return g.valid == 1 ? GpsEph2SatState(&eph.gps, &g, state) : GNSENSORS_ORBIT_BAD_INPUT;
        }
        case 'E': {
            GalTime g{};
            g.week = t.week - kGalileoWeekOffset;
            g.sec = t.sec;
            g.valid = 1;
            return GalEph2SatState(&eph.gal, &g, state);
        }
        case 'C': {
            // Undoes the shift made in AddKepler: GPS week 2157, second 4, goes back to BDS week
            // 800, second 604790. The 14 s have to come off before the week offset, since they can
            // cross a week boundary.
            const GpsInstant bdt = Offset(t, kBdsMinusGpsSeconds);
            GpsTime g{};
            g.week = bdt.week - kBdsWeekOffset;
            g.sec = bdt.sec;
            g.valid = 1;
            return BdsEph2SatState(&eph.bds, &g, state);
        }
        case 'R': {
            // GLONASS time follows UTC, so t goes from GPS time to a UTC calendar time and from
            // there to GLONASS time, with a check after each step.
            const GpsTime g = ToGpsTime(t);
            Epoch utc{};
            if (g.valid != 1 || GpsTime2Utc(&g, nullptr, 0, &utc) == 0) {
                return GNSENSORS_ORBIT_BAD_INPUT;
            }
            GloTime glo{};
            Utc2GloTime(&utc, &glo);
            if (glo.valid != 1) {
                return GNSENSORS_ORBIT_BAD_INPUT;
            }
            return GloEph2SatState(&eph.glo, &glo, state);
        }
        default: return GNSENSORS_ORBIT_BAD_INPUT;
    }
}

// These texts also appear in the status column of the CSV rows, so they must stay free of commas.
const char *StatusText(EpochStatus status)
{
    switch (status) {
        case EpochStatus::kSolved: return "solved";
        case EpochStatus::kTooFewSatellites: return "fewer than 4 satellites";
        case EpochStatus::kSingular: return "singular geometry";
        case EpochStatus::kNoConvergence: return "no convergence";
        case EpochStatus::kGdopTooHigh: return "GDOP above the limit";
        case EpochStatus::kFaultNotExcluded: return "fault not excluded";
    }
    return "?";
}

// The index selects entries in the per-system arrays and the bit in a systems mask, so callers
// have to test for -1 before they index or shift.
int32_t SystemIndex(char letter)
{
    switch (letter) {
        case 'G': return GNSENSORS_POSITIONING_GPS;
        case 'E': return GNSENSORS_POSITIONING_GALILEO;
        case 'C': return GNSENSORS_POSITIONING_BDS;
        case 'J': return GNSENSORS_POSITIONING_QZSS;
        case 'R': return GNSENSORS_POSITIONING_GLONASS;
        default: return -1;
    }
}

// Accepts the letters all together or not at all: "GE" sets the GPS and Galileo bits, a repeated
// letter changes nothing, and "GX" or no letters returns false with mask untouched.
bool SystemsOf(const std::string &letters, uint32_t *mask)
{
    uint32_t systems = 0;
    for (const char c : letters) {
        const int32_t system = SystemIndex(c);
        if (system < 0) {
            return false;
        }
        systems |= 1u << system;
    }
    if (systems == 0) {
        return false;
    }
    *mask = systems;
    return true;
}

// The inverse of SystemIndex. The letters must stand in the order of the library's system
// constants, or columns and printed names would go to the wrong system.
char SystemLetter(int32_t system)
{
    static const char kLetters[] = "GECJR";
    return system >= 0 && system < GNSENSORS_POSITIONING_SYSTEMS ? kLetters[system] : '?';
}

namespace {

// Statuses without a case of their own, whatever they are, are reported as too few satellites.
EpochStatus FromLibrary(int32_t status)
{
    switch (status) {
        case GNSENSORS_POSITIONING_OK: return EpochStatus::kSolved;
        case GNSENSORS_POSITIONING_SINGULAR: return EpochStatus::kSingular;
        case GNSENSORS_POSITIONING_NO_CONVERGENCE: return EpochStatus::kNoConvergence;
        case GNSENSORS_POSITIONING_GDOP_TOO_HIGH: return EpochStatus::kGdopTooHigh;
        case GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED: return EpochStatus::kFaultNotExcluded;
        default: return EpochStatus::kTooFewSatellites;
    }
}

}  // namespace

// Sets up the library's options, solves one epoch and copies the result out. The output is reset
// first, so the early returns leave default values beside the status.
void SolveMeasurements(const EphemerisStore &store, const Ionosphere &iono, const SolverOptions &options,
                       const GpsInstant &rx, const PositioningMeasurement *meas, int32_t count, EpochSolution *out)
{
    *out = EpochSolution{};
    PositioningOptions o;
    PositioningDefaultOptions(&o);
    // The defaults come first and the caller's choices go on top. Options not named below keep the
    // library's value.
    o.systems = options.systems;
    o.frequencies = options.dual ? 2 : 1;
    o.raim = options.raim ? 1 : 0;
    o.velocity = options.velocity ? 1 : 0;
    o.elevationMaskRad = options.elevationMaskRad;
    o.maxGdop = options.maxGdop;
    o.klobucharValid = iono.valid ? 1 : 0;
    o.klobuchar = iono.coeffs;
    // Counts the bits set in the mask, which settles the weighting below: GPS with GLONASS counts
    // 2, GPS alone 1.
    int32_t systems = 0;
    for (int32_t s = 0; s < GNSENSORS_POSITIONING_SYSTEMS; ++s) {
        systems += static_cast<int32_t>((options.systems >> static_cast<uint32_t>(s)) & 1u);
    }
    // Both branches are for one frequency. Dual-frequency solving keeps the library's default
    // weights.
    if (!options.dual && systems <= 1) {
        // One system on one frequency: the weights the GPS-only engine had (a = b = 0.3 m over sin^2).
        o.sigmaA = 0.3;
        o.sigmaB = 0.3;
        o.elevationExponent = 2;
        for (double &f : o.systemFactor) {
            f = 1.0;
        }
    } else if (!options.dual) {
        // Several systems on one frequency: the broadcast ionosphere's errors grow steeply towards the
        // horizon, so the weights fall with sin^4; GLONASS codes carry channel-dependent biases.
        o.elevationExponent = 4;
        o.systemFactor[GNSENSORS_POSITIONING_GLONASS] = 3.0;
    }
    GpsTime t{};
    PositioningSolution sol{};
    // The sats array below has room for GNSENSORS_POSITIONING_MAX_SATELLITES results, so a larger
    // count is refused outright, not cut down. A time before the GPS origin has no GpsTime to
    // solve at.
    if (rx.week < 0 || count > GNSENSORS_POSITIONING_MAX_SATELLITES) {
        out->status = EpochStatus::kTooFewSatellites;
        return;
    }
    t = ToGpsTime(rx);
    PositioningSatResult sats[GNSENSORS_POSITIONING_MAX_SATELLITES];
    const int32_t status = PositioningSolveEpoch(nullptr, &o, store.Set(), store.SetCount(), &t, meas, count, &sol,
                                                 sats, GNSENSORS_POSITIONING_MAX_SATELLITES);
    // Refused input leaves nothing to copy. Other failures go on, so a fix rejected for its
    // geometry still carries the GDOP and satellite count that FormatEpochLine prints.
    if (status == GNSENSORS_POSITIONING_BAD_INPUT) {
        out->status = EpochStatus::kTooFewSatellites;
        return;
    }
    out->status = FromLibrary(status);
    for (size_t k = 0; k < 3; ++k) {
        out->ecef[k] = sol.ecef[k];
        out->lla.v[k] = sol.lla[k];
        out->enuVelocity[k] = sol.enuVelocity[k];
    }
    out->lla.valid = 1;
    // The first system's clock (GPS when present), as the single-clock tool printed it.
    for (int32_t s = 0; s < GNSENSORS_POSITIONING_SYSTEMS; ++s) {
        if ((sol.clockMask & (1 << s)) != 0) {
            out->clockM = sol.clock[s];
            break;
        }
    }
    out->dop = sol.dop;
    out->used = sol.used;
    out->candidates = sol.candidates;
    out->iterations = sol.iterations;
    for (int32_t s = 0; s < GNSENSORS_POSITIONING_SYSTEMS; ++s) {
        out->usedPerSystem[s] = sol.usedPerSystem[s];
    }
    out->excludedCount = sol.excludedCount;
    // excludedCount is copied as it is while the array is bounded, so readers need the same double
    // limit, as in FormatCsvRow.
    for (int32_t i = 0; i < sol.excludedCount && i < GNSENSORS_POSITIONING_MAX_EXCLUSIONS; ++i) {
        out->excluded[i] = sol.excluded[i];
    }
    // A velocity counts when the position and the velocity solutions have both succeeded.
    out->hasVelocity = status == GNSENSORS_POSITIONING_OK && sol.velocityStatus == GNSENSORS_POSITIONING_OK;
    out->clockDrift = sol.clockDrift;
    // The satellites of the final fix, their residuals' RMS and the covariance in the local frame (NMEA GSA
    // and GST).
    int32_t listed = 0;
    // Sums squared residuals of the used satellites: residuals of 3 m and 4 m give sqrt(25 / 2),
    // about 3.536 m.
    double sum2 = 0.0;
    for (int32_t i = 0; i < count && listed < kMaxSatellites; ++i) {
        if ((sats[i].flags & GNSENSORS_POSITIONING_SAT_USED) != 0) {
            out->usedSystem[listed] = SystemLetter(sats[i].system);
            out->usedPrn[listed] = sats[i].sat;
            sum2 += sats[i].residual * sats[i].residual;
            ++listed;
        }
    }
    // Listing stops at kMaxSatellites, so this can be smaller than used, and the RMS covers the
    // listed satellites.
    out->usedListed = listed;
    out->residualRms = listed > 0 ? std::sqrt(sum2 / static_cast<double>(listed)) : 0.0;
    // The covariance is turned into the local frame at the fix. If that fails it becomes all
    // zeros, so no half-filled matrix is left.
    if (Ecef2EnuCov(sol.positionCov, &out->lla, out->enuCov) != 1) {
        std::fill(out->enuCov, out->enuCov + 9, 0.0);
    }
}

// Solves from bare pseudoranges: wraps the usable ones as code-only measurements and passes them
// to SolveMeasurements. Dual mode is switched off because there is one range per satellite.
void SolveEpoch(const EphemerisStore &store, const Ionosphere &iono, const SolverOptions &options, const GpsInstant &rx,
                const Pseudorange *ranges, int32_t count, EpochSolution *out)
{
    PositioningMeasurement meas[GNSENSORS_POSITIONING_MAX_SATELLITES];
    int32_t n = 0;
    SolverOptions single = options;
    single.dual = false;
    // The caller's mask is replaced by the systems that really have an accepted range. If all of
    // them are GPS the count is 1, which selects the one-system weights.
    single.systems = 0;
    for (int32_t i = 0; i < count && n < GNSENSORS_POSITIONING_MAX_SATELLITES; ++i) {
        const Pseudorange &p = ranges[i];
        const int32_t system = SystemIndex(p.system);
        // The system test comes first because the index is used in a table lookup and a shift
        // further down. The range test also drops NaN, zero and negative values.
        if (system < 0 || !(p.meters > 0.0 && p.meters < 1e8)) {
            continue;
        }
        // The first accepted range of a satellite wins and later ones are ignored.
        bool repeated = false;
        for (int32_t j = 0; j < n; ++j) {
            repeated = repeated || (meas[j].system == system && meas[j].sat == p.prn);
        }
        const int32_t largest[GNSENSORS_POSITIONING_SYSTEMS] = {32, 36, 63, 10, 27};
        if (repeated || p.prn < 1 || p.prn > largest[system]) {
            continue;
        }
        PositioningMeasurement &m = meas[n++];
        m = PositioningMeasurement{};
        m.system = system;
        m.sat = p.prn;
        m.gloChannel = 99;
        m.signal[0].code = p.meters;
        m.signal[0].flags = GNSENSORS_POSITIONING_HAS_CODE;
        single.systems |= 1u << system;
    }
    SolveMeasurements(store, iono, single, rx, meas, n, out);
}

namespace {

// The first of the candidate types the header lists, or -1.
int32_t FindType(const std::vector<std::string> *types, std::initializer_list<const char *> candidates)
{
    if (types == nullptr) {
        return -1;
    }
    // Candidates form the outer loop, so their order sets the preference, not the header's. With
    // C2X and C2W listed in that order and C2W the first candidate, the result is 1.
    for (const char *want : candidates) {
        for (size_t i = 0; i < types->size(); ++i) {
            if ((*types)[i] == want) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return -1;
}

// The index of the type with the first letter replaced (C1C -> D1C), or -1.
int32_t Sibling(const std::vector<std::string> *types, int32_t code, char letter)
{
    if (types == nullptr || code < 0) {
        return -1;
    }
    std::string want = (*types)[static_cast<size_t>(code)];
    // Keeps band and tracking code, so C2W pairs with L2W and never with L2X. If that exact type
    // is not listed the column stays -1.
    want[0] = letter;
    for (size_t i = 0; i < types->size(); ++i) {
        if ((*types)[i] == want) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Positions in a satellite's list of values. -1 means the header has no such type, which Value
// treats as a missing observation.
struct SignalColumns {
    int32_t code = -1, phase = -1, doppler = -1, cn0 = -1;
};

// Slot 0 feeds signal[0] and slot 1 feeds signal[1] of a measurement, the first and second
// frequency.
struct SystemColumns {
    SignalColumns slot[2];
};

// Picks a code type for both frequencies, then the phase, Doppler and signal strength that belong
// to it. The choice depends on the header alone, so a satellite with no value in the chosen column
// is not given the next candidate.
SystemColumns ColumnsOf(const files::ObsHeader &header, char letter)
{
    const std::vector<std::string> *t = header.TypesOf(letter);
    SystemColumns c;
    switch (letter) {
        case 'G':
            c.slot[0].code = FindType(t, {"C1C", "C1"});
            c.slot[1].code = FindType(t, {"C2W", "C2P", "C2L", "C2X", "C2S", "P2", "C2"});
            break;
        case 'E':
            c.slot[0].code = FindType(t, {"C1C", "C1X", "C1B", "C1"});
            c.slot[1].code = FindType(t, {"C5Q", "C5X", "C5I", "C5"});
            break;
        case 'C':
            c.slot[0].code = FindType(t, {"C2I", "C1I"});
            c.slot[1].code = FindType(t, {"C6I", "C6X"});
            break;
        case 'J':
            c.slot[0].code = FindType(t, {"C1C", "C1"});
            c.slot[1].code = FindType(t, {"C2L", "C2X", "C2S", "C2"});
            break;
        case 'R':
            c.slot[0].code = FindType(t, {"C1C", "C1"});
            c.slot[1].code = FindType(t, {"C2C", "C2P", "P2", "C2"});
            break;
        default: break;
    }
    for (SignalColumns &s : c.slot) {
        // t may be null when the header has no types for the system. It is dereferenced here only
        // after code >= 0, and FindType cannot return that for a null list.
        if (s.code >= 0 && (*t)[static_cast<size_t>(s.code)].size() == 2) {
            // RINEX 2: L1, D1, S1 go with C1 and P2 alike.
            std::string band = (*t)[static_cast<size_t>(s.code)].substr(1, 1);
            // The joined string lives until the end of this statement, which is long enough
            // because FindType does not keep the pointer.
            s.phase = FindType(t, {("L" + band).c_str()});
            s.doppler = FindType(t, {("D" + band).c_str()});
            s.cn0 = FindType(t, {("S" + band).c_str()});
        } else {
            s.phase = Sibling(t, s.code, 'L');
            s.doppler = Sibling(t, s.code, 'D');
            s.cn0 = Sibling(t, s.code, 'S');
        }
    }
    return c;
}

// Returns true when the column exists, the satellite's list reaches it, the field was filled and
// the number is finite. After false v may still have been overwritten with a non-finite value, so
// callers must not use it.
bool Value(const files::SatelliteObs &sat, int32_t column, double *v)
{
    if (column < 0 || static_cast<size_t>(column) >= sat.values.size() || !sat.present[static_cast<size_t>(column)]) {
        return false;
    }
    *v = sat.values[static_cast<size_t>(column)];
    return std::isfinite(*v);
}

}  // namespace

// Fills meas with the epoch's usable satellites in file order and returns how many. The caller's
// array must have room for GNSENSORS_POSITIONING_MAX_SATELLITES entries.
int32_t EpochMeasurements(const files::ObsHeader &header, const files::ObsEpoch &epoch, uint32_t systems,
                          PositioningMeasurement *meas)
{
    SystemColumns columns[GNSENSORS_POSITIONING_SYSTEMS];
    for (int32_t s = 0; s < GNSENSORS_POSITIONING_SYSTEMS; ++s) {
        columns[s] = ColumnsOf(header, SystemLetter(s));
    }
    const int32_t largest[GNSENSORS_POSITIONING_SYSTEMS] = {32, 36, 63, 10, 27};
    int32_t n = 0;
    for (const files::SatelliteObs &sat : epoch.satellites) {
        const int32_t system = SystemIndex(sat.system);
        // system < 0 is tested ahead of the shift and the table lookup, neither of which is
        // defined for -1.
        if (n >= GNSENSORS_POSITIONING_MAX_SATELLITES || system < 0 || (systems & (1u << system)) == 0 || sat.prn < 1 ||
            sat.prn > largest[system]) {
            continue;
        }
        // The comparison is with satellites already kept, so an earlier record dropped for lack of
        // a code does not block a later one of the same satellite.
        bool repeated = false;
        for (int32_t j = 0; j < n; ++j) {
            repeated = repeated || (meas[j].system == system && meas[j].sat == sat.prn);
        }
        if (repeated) {
            continue;
        }
        PositioningMeasurement m{};
        m.system = system;
        m.sat = sat.prn;
        m.gloChannel = 99;  // from the ephemeris
        for (size_t k = 0; k < 2; ++k) {
            const SignalColumns &c = columns[system].slot[k];
            PositioningSignal &s = m.signal[k];
            double v = 0.0;
            // Each observation has its own flag, so a bad one is left out alone: a Doppler beyond
            // 1e6 does not cost the satellite its code. Zero and negative codes count as missing.
            if (Value(sat, c.code, &v) && v > 0.0 && v < 1e8) {
                s.code = v;
                s.flags |= GNSENSORS_POSITIONING_HAS_CODE;
            }
            if (Value(sat, c.phase, &v)) {
                s.phase = v;
                s.flags |= GNSENSORS_POSITIONING_HAS_PHASE;
            }
            if (Value(sat, c.doppler, &v) && std::fabs(v) <= 1e6) {
                s.doppler = v;
                s.flags |= GNSENSORS_POSITIONING_HAS_DOPPLER;
            }
            if (Value(sat, c.cn0, &v)) {
                s.cn0 = v;
                s.flags |= GNSENSORS_POSITIONING_HAS_CN0;
            }
        }
        // A code on the first frequency is required even when the second has one. A satellite
        // without it is dropped, and its slot in meas stays free.
        if ((m.signal[0].flags & GNSENSORS_POSITIONING_HAS_CODE) == 0) {
            continue;
        }
        meas[n++] = m;
    }
    return n;
}

// Keeps the point in both forms: ecef as given, and lla as the origin of the local frame in which
// ProcessEpoch states the error.
void MakeReference(const double ecef[3], Reference *ref)
{
    Coord3 c{};
    for (size_t k = 0; k < 3; ++k) {
        ref->ecef[k] = ecef[k];
        c.v[k] = ecef[k];
    }
    ref->lla = Coord3{};
    Ecef2Lla(&c, &ref->lla);
}

// Handles one observation epoch from start to finish. A time that cannot be converted ends it
// early as too few satellites, with the rest of the result at its defaults.
void ProcessEpoch(const files::ObsHeader &header, const files::ObsEpoch &epoch, const EphemerisStore &store,
                  const Ionosphere &iono, const SolverOptions &options, const Reference *ref, EpochResult *result)
{
    *result = EpochResult{};
    if (!FromCivil(epoch.time, &result->time)) {
        result->solution.status = EpochStatus::kTooFewSatellites;
        return;
    }
    const GpsTime g = ToGpsTime(result->time);
    if (g.valid != 1) {
        result->solution.status = EpochStatus::kTooFewSatellites;
        return;
    }
    // UTC serves for display, so a failed conversion does not stop the solution. FormatUtc prints
    // dashes in its place.
    if (GpsTime2Utc(&g, nullptr, 0, &result->utc) == 0) {
        result->utc = Epoch{};
    }
    PositioningMeasurement meas[GNSENSORS_POSITIONING_MAX_SATELLITES];
    const int32_t count = EpochMeasurements(header, epoch, options.systems, meas);
    SolveMeasurements(store, iono, options, result->time, meas, count, &result->solution);
    // The error is the fix's east, north and up as seen from the reference. hasError stays at its
    // default without a reference, a solved fix or a successful conversion, and RunSummary::Add
    // then leaves the epoch out of the position RMS.
    if (ref != nullptr && result->solution.status == EpochStatus::kSolved) {
        Coord3 pos{};
        for (size_t k = 0; k < 3; ++k) {
            pos.v[k] = result->solution.ecef[k];
        }
        Coord3 enu{};
        if (Ecef2EnuPos(&pos, &ref->lla, &enu) == 1) {
            result->hasError = true;
            for (size_t k = 0; k < 3; ++k) {
                result->enu[k] = enu.v[k];
            }
        }
    }
}

// total counts all epochs, solved the fixes, and used the fixes that also have an error, so used
// never exceeds solved.
void RunSummary::Add(const EpochResult &r)
{
    ++total;
    solved += r.solution.status == EpochStatus::kSolved;
    if (r.solution.status == EpochStatus::kSolved && r.solution.hasVelocity) {
        ++velocityUsed;
        // The velocities themselves are squared, with no reference taken off, so the RMS measures
        // error only for a receiver standing still.
        sumVe2 += r.solution.enuVelocity[0] * r.solution.enuVelocity[0];
        sumVn2 += r.solution.enuVelocity[1] * r.solution.enuVelocity[1];
        sumVu2 += r.solution.enuVelocity[2] * r.solution.enuVelocity[2];
    }
    if (r.solution.status == EpochStatus::kSolved && r.hasError) {
        ++used;
        sumE2 += r.enu[0] * r.enu[0];
        sumN2 += r.enu[1] * r.enu[1];
        sumU2 += r.enu[2] * r.enu[2];
    }
}

// The divisor becomes 1 when no epoch was used, so the line shows zeros and not NaN. East errors
// of 1 m and 3 m over two epochs give sqrt(10 / 2) = 2.236.
std::string RunSummary::FormatLastLine() const
{
    const double n = used > 0 ? static_cast<double>(used) : 1.0;
    char line[160];
    std::snprintf(line, sizeof line, "epochs %d/%d rms_e %.3f rms_n %.3f rms_u %.3f rms_3d %.3f\n", used, total,
                  std::sqrt(sumE2 / n), std::sqrt(sumN2 / n), std::sqrt(sumU2 / n),
                  std::sqrt((sumE2 + sumN2 + sumU2) / n));
    return line;
}

// Uses the velocity counters in the same way, so its epoch count can differ from that of the
// position line.
std::string RunSummary::FormatVelocityLine() const
{
    const double n = velocityUsed > 0 ? static_cast<double>(velocityUsed) : 1.0;
    char line[192];
    std::snprintf(line, sizeof line, "velocity epochs %d/%d rms_e %.4f rms_n %.4f rms_u %.4f rms_3d %.4f\n",
                  velocityUsed, total, std::sqrt(sumVe2 / n), std::sqrt(sumVn2 / n), std::sqrt(sumVu2 / n),
                  std::sqrt((sumVe2 + sumVn2 + sumVu2) / n));
    return line;
}

namespace {

std::string FormatUtc(const Epoch &utc)
{
    char text[48];
    if (utc.valid != 1) {
        return "----------- --:--:--.---";
    }
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%06.3f", utc.year, utc.month, utc.day, utc.hour,
                  utc.minute, utc.second);
    return text;
}

}  // namespace

// Labels the line with UTC. The overload below takes any time label the caller prefers.
std::string FormatEpochLine(const EpochResult &r, bool withError)
{
    return FormatEpochLine(r, withError, FormatUtc(r.utc) + " UTC");
}

// An epoch without a fix gives a "rejected" line with its reason. The GDOP is shown there when it
// was the cause and is otherwise printed as 0.0.
std::string FormatEpochLine(const EpochResult &r, bool withError, const std::string &timeLabel)
{
    const EpochSolution &s = r.solution;
    char line[320];
    if (s.status != EpochStatus::kSolved) {
        std::snprintf(line, sizeof line, "%s rejected: %s (sats %d gdop %.1f)\n", timeLabel.c_str(),
                      StatusText(s.status), s.used, s.status == EpochStatus::kGdopTooHigh ? s.dop.gdop : 0.0);
        return line;
    }
    int n = std::snprintf(line, sizeof line,
                          "%s lat %.9f lon %.9f h %.3f sats %d gdop %.2f pdop %.2f hdop %.2f vdop %.2f tdop %.2f",
                          timeLabel.c_str(), s.lla.v[0] * kDegPerRad, s.lla.v[1] * kDegPerRad, s.lla.v[2],
                          s.used, s.dop.gdop, s.dop.pdop, s.dop.hdop, s.dop.vdop, s.dop.tdop);
    // snprintf returns the length it wanted, which can exceed the buffer. Without this test the
    // remaining size would wrap around and the next write would land past the end.
    if (withError && r.hasError && n > 0 && static_cast<size_t>(n) < sizeof line) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " e %.3f n %.3f u %.3f", r.enu[0], r.enu[1],
                           r.enu[2]);
    }
    // The newline is added outside the buffer, so a line cut to fit still ends with one.
    return std::string(line) + "\n";
}

// The names have to follow the order of the values in FormatCsvRow; a new column needs a change in
// both.
std::string CsvHeader(bool withError)
{
    return std::string("utc,gps_week,gps_sec,status,sats,lat_deg,lon_deg,height_m,x_m,y_m,z_m,clock_m,"
                       "gdop,pdop,hdop,vdop,tdop") +
           (withError ? ",e_m,n_m,u_m\n" : "\n");
}

// Rejected epochs get a row as well, with their status and whatever values the solution holds, so
// rows match epochs one to one.
std::string FormatCsvRow(const EpochResult &r, bool withError)
{
    const EpochSolution &s = r.solution;
    char row[512];
    int n = std::snprintf(row, sizeof row,
                          "%s,%d,%.3f,%s,%d,%.9f,%.9f,%.4f,%.4f,%.4f,%.4f,%.4f,%.3f,%.3f,%.3f,%.3f,%.3f",
                          FormatUtc(r.utc).c_str(), r.time.week, r.time.sec, StatusText(s.status), s.used,
                          s.lla.v[0] * kDegPerRad, s.lla.v[1] * kDegPerRad, s.lla.v[2], s.ecef[0], s.ecef[1], s.ecef[2],
                          s.clockM, s.dop.gdop, s.dop.pdop, s.dop.hdop, s.dop.vdop, s.dop.tdop);
    if (withError && n > 0 && static_cast<size_t>(n) < sizeof row) {
        if (r.hasError) {
            std::snprintf(row + n, sizeof row - static_cast<size_t>(n), ",%.4f,%.4f,%.4f", r.enu[0], r.enu[1],
                          r.enu[2]);
        } else {
            // Three commas stand for three empty fields, so the row keeps the column count of the
            // header.
            std::snprintf(row + n, sizeof row - static_cast<size_t>(n), ",,,");
        }
    }
    return std::string(row) + "\n";
}

// Extends the shorter header. pop_back takes off its newline so that the extra names join the same
// line, which means the shorter form has to go on ending in one.
std::string CsvHeader(bool withError, bool withVelocity)
{
    std::string h = CsvHeader(withError);
    h.pop_back();
    return h + ",excluded,systems" + (withVelocity ? ",ve_m_s,vn_m_s,vu_m_s\n" : "\n");
}

std::string FormatCsvRow(const EpochResult &r, bool withError, bool withVelocity)
{
    std::string row = FormatCsvRow(r, withError);
    // Removes the newline of the shorter row, as in CsvHeader, before more fields are added.
    row.pop_back();
    const EpochSolution &s = r.solution;
    // Excluded satellites share one field, separated by spaces, for example "G05 R12". Commas
    // would shift the columns after it.
    std::string excluded;
    for (int32_t i = 0; i < s.excludedCount && i < GNSENSORS_POSITIONING_MAX_EXCLUSIONS; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%s%c%02d", i == 0 ? "" : " ", SystemLetter(s.excluded[i].system),
                      s.excluded[i].sat);
        excluded += id;
    }
    // Names the systems with at least one satellite in the fix, in index order, which may be fewer
    // than the options allowed.
    std::string systems;
    for (int32_t k = 0; k < GNSENSORS_POSITIONING_SYSTEMS; ++k) {
        if (s.usedPerSystem[k] > 0) {
            systems += SystemLetter(k);
        }
    }
    row += "," + excluded + "," + systems;
    if (withVelocity) {
        char v[96];
        if (s.hasVelocity) {
            std::snprintf(v, sizeof v, ",%.4f,%.4f,%.4f", s.enuVelocity[0], s.enuVelocity[1], s.enuVelocity[2]);
        } else {
            // Empty fields mark a missing velocity, so it cannot be mistaken for a measured zero.
            std::snprintf(v, sizeof v, ",,,");
        }
        row += v;
    }
    return row + "\n";
}

}  // namespace gns::spp
