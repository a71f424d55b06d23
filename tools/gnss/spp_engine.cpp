// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/spp_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gns::spp {
namespace {

constexpr double kSecondsPerWeek = 604800.0;
constexpr int32_t kWeeksPerRollover = 1024;
constexpr int32_t kGalileoWeekOffset = 1024;  // GST week 0 is GPS week 1024
constexpr int32_t kBdsWeekOffset = 1356;      // BDS week 0 is GPS week 1356
constexpr double kBdsMinusGpsSeconds = -14.0;
constexpr int32_t kQzssPrnOffset = 192;      // RINEX J01 is PRN 193
constexpr double kGpsDefaultFitHours = 4.0;  // IS-GPS-200 fit interval flag 0
constexpr double kGlonassFitHalfSeconds = 900.0;
constexpr double kSecondsPerHour = 3600.0;
// Weights: sigma^2 = a^2 + b^2 / sin^2(el).
constexpr double kSigmaA = 0.3;  // m
constexpr double kSigmaB = 0.3;  // m
constexpr double kHumidity = 0.5;
// The position counts as near the surface (elevations, mask and atmosphere apply) within this height.
constexpr double kSurfaceHeight = 100000.0;  // m
constexpr double kConvergedStep = 1e-4;      // m
constexpr int32_t kUnknowns = 4;
constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;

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
    k.m0 = r.m0 / kPi;
    k.deltaN = r.deltaN / kPi;
    k.omega0 = r.omega0 / kPi;
    k.i0 = r.i0 / kPi;
    k.omega = r.omega / kPi;
    k.omegaDot = r.omegaDot / kPi;
    k.idot = r.idot / kPi;
    k.cuc = r.cuc;
    k.cus = r.cus;
    k.crc = r.crc;
    k.crs = r.crs;
    k.cic = r.cic;
    k.cis = r.cis;
    return k;
}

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

bool AddKepler(const files::KeplerRecord &r, StoredEphemeris *s)
{
    int32_t week = 0;
    int32_t health = 0;
    GpsInstant toc;
    if (!ToInt(r.week, 0, 100000, &week) || !ToInt(r.health, 0, 0x7fffffff, &health) || !FromCivil(r.toc, &toc) ||
        !(r.toe >= 0.0 && r.toe < kSecondsPerWeek)) {
        return false;
    }
    s->system = r.system;
    s->prn = r.prn;
    s->healthy = health == 0;
    int32_t iod = 0;
    int32_t iodc = 0;
    if (r.system == 'G' || r.system == 'J') {
        GpsEphemeris &e = s->gps;
        e.prn = r.system == 'J' ? r.prn + kQzssPrnOffset : r.prn;
        e.week = week;
        e.toe = r.toe;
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
        e.iode = ToInt(r.iode, 0, 1023, &iod) ? iod : 0;
        e.iodc = ToInt(r.iodcOrTgd2, 0, 1023, &iodc) ? iodc : 0;
        e.health = static_cast<uint32_t>(health);
        s->reference = {week, r.toe};
        const double hours = e.fitIntervalHours > 0.0 ? e.fitIntervalHours
                                                      : (r.system == 'J' ? 2.0 : kGpsDefaultFitHours);
        s->fitHalfSeconds = hours * kSecondsPerHour / 2.0;
        return true;
    }
    if (r.system == 'E') {
        GalEphemeris &e = s->gal;
        int32_t sources = 0;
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
        e.bgdE1E5a = r.tgd;
        e.bgdE1E5b = r.iodcOrTgd2;
        e.kepler = Elements(r);
        e.fitIntervalHours = 0.0;
        e.sisaM = r.accuracy;
        e.iodNav = ToInt(r.iode, 0, 1023, &iod) ? iod : 0;
        // Data sources bit 1: F/NAV E5a; bits 0 and 2: I/NAV.
        e.navType = (sources & 2) != 0 ? GNSENSORS_GAL_FNAV : GNSENSORS_GAL_INAV;
        e.health = static_cast<uint32_t>(health);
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
        e.geo = r.prn <= 5 || r.prn >= 59 ? 1 : 0;
        s->reference = Offset({week + kBdsWeekOffset, r.toe}, -kBdsMinusGpsSeconds);
        s->fitHalfSeconds = 1.0 * kSecondsPerHour;
        return true;
    }
    return false;
}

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
    s->reference = {static_cast<int32_t>(gps.rollover) * kWeeksPerRollover + gps.week, gps.sec};
    s->fitHalfSeconds = kGlonassFitHalfSeconds;
    return true;
}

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

GpsTime ToGpsTime(const GpsInstant &t)
{
    GpsTime g{};
    const int32_t week = t.week < 0 ? 0 : t.week;
    g.rollover = static_cast<uint32_t>(week / kWeeksPerRollover);
    g.week = week % kWeeksPerRollover;
    g.sec = t.sec;
    g.valid = 1;
    return g;
}

double Seconds(const GpsInstant &a, const GpsInstant &b)
{
    return static_cast<double>(a.week - b.week) * kSecondsPerWeek + (a.sec - b.sec);
}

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

void EphemerisStore::Finish() { std::stable_sort(records_.begin(), records_.end(), Before); }

const StoredEphemeris *EphemerisStore::Select(char system, int32_t prn, const GpsInstant &t) const
{
    StoredEphemeris key;
    key.system = system;
    key.prn = prn;
    key.reference = {-1000000, 0.0};
    const StoredEphemeris *best = nullptr;
    double bestDistance = 0.0;
    for (auto it = std::lower_bound(records_.begin(), records_.end(), key, Before);
         it != records_.end() && it->system == system && it->prn == prn; ++it) {
        const double distance = std::fabs(Seconds(t, it->reference));
        // <= keeps the later of two records at the same distance (sorted by reference time).
        if (it->healthy && distance <= it->fitHalfSeconds && (best == nullptr || distance <= bestDistance)) {
            best = &*it;
            bestDistance = distance;
        }
    }
    return best;
}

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

int32_t SatelliteState(const StoredEphemeris &eph, const GpsInstant &t, SatState *state)
{
    switch (eph.system) {
        case 'G':
        case 'J': {
            const GpsTime g = ToGpsTime(t);
            return GpsEph2SatState(&eph.gps, &g, state);
        }
        case 'E': {
            GalTime g{};
            g.week = t.week - kGalileoWeekOffset;
            g.sec = t.sec;
            g.valid = 1;
            return GalEph2SatState(&eph.gal, &g, state);
        }
        case 'C': {
            const GpsInstant bdt = Offset(t, kBdsMinusGpsSeconds);
            GpsTime g{};
            g.week = bdt.week - kBdsWeekOffset;
            g.sec = bdt.sec;
            g.valid = 1;
            return BdsEph2SatState(&eph.bds, &g, state);
        }
        case 'R': {
            const GpsTime g = ToGpsTime(t);
            Epoch utc{};
            if (GpsTime2Utc(&g, nullptr, 0, &utc) == 0) {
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

const char *StatusText(EpochStatus status)
{
    switch (status) {
        case EpochStatus::kSolved: return "solved";
        case EpochStatus::kTooFewSatellites: return "fewer than 4 satellites";
        case EpochStatus::kSingular: return "singular geometry";
        case EpochStatus::kNoConvergence: return "no convergence";
        case EpochStatus::kGdopTooHigh: return "GDOP above the limit";
    }
    return "?";
}

namespace {

// A satellite of the epoch with its position at transmission time and its corrected pseudorange.
struct Candidate {
    char system = 'G';
    int32_t prn = 0;
    Coord3 pos{};
    double corrected = 0.0;  // P + c (dt_sat - T_GD), m
};

}  // namespace

void SolveEpoch(const EphemerisStore &store, const Ionosphere &iono, const SolverOptions &options, const GpsInstant &rx,
                const Pseudorange *ranges, int32_t count, EpochSolution *out)
{
    *out = EpochSolution{};
    Candidate cands[kMaxSatellites];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < kMaxSatellites; ++i) {
        const Pseudorange &p = ranges[i];
        if (!(p.meters > 0.0 && p.meters < 1e8)) {
            continue;
        }
        const StoredEphemeris *eph = store.Select(p.system, p.prn, rx);
        if (eph == nullptr) {
            continue;
        }
        // The clock at the pseudorange's own time of transmission, then the state at the corrected time.
        const GpsInstant coarse = Offset(rx, -p.meters / kSpeedOfLight);
        SatState s{};
        if (SatelliteState(*eph, coarse, &s) != GNSENSORS_ORBIT_OK) {
            continue;
        }
        const GpsInstant tx = Offset(coarse, -s.clockBias);
        if (SatelliteState(*eph, tx, &s) != GNSENSORS_ORBIT_OK) {
            continue;
        }
        Candidate &c = cands[n++];
        c.system = p.system;
        c.prn = p.prn;
        for (size_t k = 0; k < 3; ++k) {
            c.pos.v[k] = s.pos[k];
        }
        c.pos.valid = 1;
        c.corrected = p.meters + kSpeedOfLight * (s.clockBias - s.groupDelay);
    }
    out->candidates = n;
    if (n < kUnknowns) {
        out->status = EpochStatus::kTooFewSatellites;
        return;
    }

    double x[kUnknowns] = {0.0, 0.0, 0.0, 0.0};
    double h[kMaxSatellites * kUnknowns];
    double y[kMaxSatellites];
    double w[kMaxSatellites];
    double azEl[2 * kMaxSatellites];
    int32_t usedIndex[kMaxSatellites];
    double q[kUnknowns * kUnknowns];
    double postFit2 = 0.0;
    bool converged = false;
    int32_t used = 0;
    int32_t iteration = 0;
    Coord3 lla{};
    for (; iteration < kMaxIterations && !converged; ++iteration) {
        Coord3 rcv{};
        for (size_t k = 0; k < 3; ++k) {
            rcv.v[k] = x[k];
        }
        rcv.valid = 1;
        lla = Coord3{};
        Ecef2Lla(&rcv, &lla);
        const bool surface = lla.valid == 1 && std::fabs(lla.v[2]) < kSurfaceHeight;
        used = 0;
        for (int32_t i = 0; i < n; ++i) {
            double range = 0.0;
            Coord3 los{};
            if (GeometricRange(&cands[i].pos, &rcv, &range, &los) != 1) {
                continue;
            }
            double weight = 1.0;
            double delay = 0.0;
            if (surface) {
                Coord3 ae{};
                if (Ecef2AzEl(&cands[i].pos, &lla, &ae) != 1 || ae.v[1] < options.elevationMaskRad) {
                    continue;
                }
                // sin(el): the up component of the line of sight in the local frame.
                Coord3 enu{};
                double horizontal = 0.0;
                Ecef2EnuSpeeds(&los, &lla, &enu, &horizontal);
                const double sinEl = enu.v[2];
                double iono_m = 0.0;
                if (iono.valid &&
                    KlobucharIonoDelay(&iono.coeffs, &lla, &ae, rx.sec, kL1Hz, &iono_m) != GNSENSORS_ATMOSPHERE_OK) {
                    continue;
                }
                double tropo_m = 0.0;
                // Outside the standard troposphere's heights (-1 km to 11 km) the delay is left out.
                if (SaastamoinenTropoDelay(&lla, ae.v[1], kHumidity, &tropo_m) != GNSENSORS_ATMOSPHERE_OK) {
                    tropo_m = 0.0;
                }
                delay = iono_m + tropo_m;
                weight = 1.0 / (kSigmaA * kSigmaA + kSigmaB * kSigmaB / (sinEl * sinEl));
                azEl[2 * used] = ae.v[0];
                azEl[2 * used + 1] = ae.v[1];
            }
            double *row = &h[used * kUnknowns];
            row[0] = -los.v[0];
            row[1] = -los.v[1];
            row[2] = -los.v[2];
            row[3] = 1.0;
            y[used] = cands[i].corrected - (range + x[3] + delay);
            w[used] = weight;
            usedIndex[used] = i;
            ++used;
        }
        if (used < kUnknowns) {
            out->status = EpochStatus::kTooFewSatellites;
            out->used = used;
            out->iterations = iteration + 1;
            return;
        }
        double dx[kUnknowns];
        if (LsqWeightSolve(1, kUnknowns, kUnknowns, h, y, w, dx, q, kUnknowns, used) <= 0.0) {
            out->status = EpochStatus::kSingular;
            out->used = used;
            out->iterations = iteration + 1;
            return;
        }
        for (int32_t k = 0; k < kUnknowns; ++k) {
            x[k] += dx[k];
        }
        postFit2 = 0.0;
        for (int32_t i = 0; i < used; ++i) {
            const double *row = &h[i * kUnknowns];
            const double v = y[i] - (row[0] * dx[0] + row[1] * dx[1] + row[2] * dx[2] + row[3] * dx[3]);
            postFit2 += v * v;
        }
        const double step = std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]);
        converged = surface && step < kConvergedStep;
    }
    out->iterations = iteration;
    out->used = used;
    for (size_t k = 0; k < 3; ++k) {
        out->ecef[k] = x[k];
    }
    out->clockM = x[3];
    Coord3 rcv{};
    for (size_t k = 0; k < 3; ++k) {
        rcv.v[k] = x[k];
    }
    Ecef2Lla(&rcv, &out->lla);
    for (int32_t i = 0; i < used; ++i) {
        out->usedSystem[i] = cands[usedIndex[i]].system;
        out->usedPrn[i] = cands[usedIndex[i]].prn;
    }
    out->residualRms = std::sqrt(postFit2 / static_cast<double>(used));
    double ecefCov[9];
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            ecefCov[r + 3 * c] = q[r * kUnknowns + c];
        }
    }
    if (Ecef2EnuCov(ecefCov, &out->lla, out->enuCov) != 1) {
        std::fill(out->enuCov, out->enuCov + 9, 0.0);
    }
    if (!converged) {
        out->status = EpochStatus::kNoConvergence;
        return;
    }
    if (SolveDopAzEl(azEl, used, options.elevationMaskRad, &out->dop) != 0) {
        out->status = EpochStatus::kSingular;
        return;
    }
    out->status = out->dop.gdop > options.maxGdop ? EpochStatus::kGdopTooHigh : EpochStatus::kSolved;
}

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

void ProcessEpoch(const files::ObsHeader &header, const files::ObsEpoch &epoch, const EphemerisStore &store,
                  const Ionosphere &iono, const SolverOptions &options, const Reference *ref, EpochResult *result)
{
    *result = EpochResult{};
    if (!FromCivil(epoch.time, &result->time)) {
        result->solution.status = EpochStatus::kTooFewSatellites;
        return;
    }
    const GpsTime g = ToGpsTime(result->time);
    if (GpsTime2Utc(&g, nullptr, 0, &result->utc) == 0) {
        result->utc = Epoch{};
    }
    const std::vector<std::string> *types = header.TypesOf('G');
    size_t c1 = 0;
    bool found = false;
    for (size_t i = 0; types != nullptr && i < types->size(); ++i) {
        if ((*types)[i] == "C1" || (*types)[i] == "C1C") {
            c1 = i;
            found = true;
            break;
        }
    }
    Pseudorange ranges[kMaxSatellites];
    int32_t count = 0;
    for (const files::SatelliteObs &sat : epoch.satellites) {
        if (!found || sat.system != 'G' || count >= kMaxSatellites || c1 >= sat.values.size() || !sat.present[c1]) {
            continue;
        }
        ranges[count++] = {sat.system, sat.prn, sat.values[c1]};
    }
    SolveEpoch(store, iono, options, result->time, ranges, count, &result->solution);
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

void RunSummary::Add(const EpochResult &r)
{
    ++total;
    solved += r.solution.status == EpochStatus::kSolved;
    if (r.solution.status == EpochStatus::kSolved && r.hasError) {
        ++used;
        sumE2 += r.enu[0] * r.enu[0];
        sumN2 += r.enu[1] * r.enu[1];
        sumU2 += r.enu[2] * r.enu[2];
    }
}

std::string RunSummary::FormatLastLine() const
{
    const double n = used > 0 ? static_cast<double>(used) : 1.0;
    char line[160];
    std::snprintf(line, sizeof line, "epochs %d/%d rms_e %.3f rms_n %.3f rms_u %.3f rms_3d %.3f\n", used, total,
                  std::sqrt(sumE2 / n), std::sqrt(sumN2 / n), std::sqrt(sumU2 / n),
                  std::sqrt((sumE2 + sumN2 + sumU2) / n));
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

std::string FormatEpochLine(const EpochResult &r, bool withError)
{
    return FormatEpochLine(r, withError, FormatUtc(r.utc) + " UTC");
}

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
    if (withError && r.hasError && n > 0 && static_cast<size_t>(n) < sizeof line) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " e %.3f n %.3f u %.3f", r.enu[0], r.enu[1],
                           r.enu[2]);
    }
    return std::string(line) + "\n";
}

std::string CsvHeader(bool withError)
{
    return std::string("utc,gps_week,gps_sec,status,sats,lat_deg,lon_deg,height_m,x_m,y_m,z_m,clock_m,"
                       "gdop,pdop,hdop,vdop,tdop") +
           (withError ? ",e_m,n_m,u_m\n" : "\n");
}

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
            std::snprintf(row + n, sizeof row - static_cast<size_t>(n), ",,,");
        }
    }
    return std::string(row) + "\n";
}

}  // namespace gns::spp
