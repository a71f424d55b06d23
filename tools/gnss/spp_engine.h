// SPDX-License-Identifier: Apache-2.0
// The positioning engine of gnsensors-spp and the ephemeris store shared with gnsensors-orbits, built on the
// library's exports alone: orbits (GpsEph2SatState and its siblings), atmosphere (KlobucharIonoDelay,
// SaastamoinenTropoDelay), geometry (GeometricRange, Ecef2AzEl, Ecef2EnuPos), least squares
// (LsqWeightSolve), DOP (SolveDopAzEl), geodesy (Ecef2Lla) and time (Epoch2GpsTime, GpsTime2Utc,
// Utc2GloTime). No orbit, atmosphere or estimation formula is written here.
//
// One epoch, for each GPS satellite with an L1 C/A pseudorange P (RINEX C1 or C1C):
//   - the ephemeris: healthy (health word 0), the one whose toe is nearest the reception time among those
//     whose fit interval holds it (ties: the later toe);
//   - transmission time t_tx = t_rx - P / c - dt_sat, with dt_sat the satellite clock (polynomial and
//     relativity) evaluated at t_rx - P / c; t_rx is the receiver's time tag, so P / c already carries the
//     receiver clock and t_tx is the satellite's GPS time of transmission;
//   - the satellite position at t_tx; the pseudorange corrected by c (dt_sat - T_GD).
// Then weighted least squares for x, y, z and the receiver clock (m), from the Earth's centre, iterated until
// the position step is below 0.1 mm (at most kMaxIterations):
//   - range with the Sagnac correction and line of sight (GeometricRange);
//   - once the position is within 100 km of the ellipsoid: azimuth and elevation, the elevation mask,
//     Klobuchar (if the navigation header has coefficients) and Saastamoinen (standard atmosphere, humidity
//     0.5), weight 1 / (a^2 + b^2 / sin^2(el)) with a = b = 0.3 m; before that every satellite counts, with
//     unit weight and no atmosphere (the first steps from the centre);
//   - the epoch is rejected with fewer than 4 satellites above the mask, a singular geometry, no convergence
//     or GDOP above kMaxGdop (30: the figure of the well-known peer the goals were set against; beyond it the
//     position error grows faster than the residuals show).
#ifndef GNSENSORS_TOOLS_GNSS_SPP_ENGINE_H
#define GNSENSORS_TOOLS_GNSS_SPP_ENGINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "gnsensors/atmosphere.h"
#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/orbits.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"

namespace gns::spp {

constexpr double kSpeedOfLight = 299792458.0;  // m/s, IS-GPS-200
constexpr double kPi = 3.1415926535898;        // the signal documents' pi, for semi-circles
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr double kL1Hz = 1575.42e6;
constexpr double kMaxGdop = 30.0;
constexpr int32_t kMaxIterations = 12;
constexpr int32_t kMaxSatellites = 64;  // per epoch; more are ignored (the design matrix is on the stack)

// A point in GPS time as full weeks and seconds: differences of doubles of 1e9 s would lose the
// microseconds of a signal's travel.
struct GpsInstant {
    int32_t week = 0;
    double sec = 0.0;
};
GpsTime ToGpsTime(const GpsInstant &t);
// a - b, s.
double Seconds(const GpsInstant &a, const GpsInstant &b);
// A civil time of the GPS scale (RINEX observation epochs, GPS navigation records, SP3 in GPS time).
bool FromCivil(const files::CivilTime &civil, GpsInstant *t);

// A satellite's state from the store: which record served, and the library's state.
struct StoredEphemeris {
    char system = 'G';
    int32_t prn = 0;
    bool healthy = false;
    GpsInstant reference;  // toe or tb on the GPS scale
    double fitHalfSeconds = 0.0;
    GpsEphemeris gps{};
    GalEphemeris gal{};
    BdsEphemeris bds{};
    GloEphemeris glo{};
};

class EphemerisStore {
public:
    // Takes every record of a navigation file (GPS, QZSS, Galileo, BDS, GLONASS).
    void Add(const files::NavFile &nav);
    // Sorts for lookups; call after the last Add.
    void Finish();
    // The healthy record nearest t whose fit interval holds t, or null.
    const StoredEphemeris *Select(char system, int32_t prn, const GpsInstant &t) const;
    // Every satellite with at least one healthy record, as (system, prn).
    std::vector<std::pair<char, int32_t>> Satellites() const;
    size_t Size() const { return records_.size(); }

private:
    std::vector<StoredEphemeris> records_;  // sorted by system, prn, reference time after Finish
};

// The state of the satellite at GPS time t from the record (the library's function of its system, with the
// time in the system's scale). Returns the library's result code.
int32_t SatelliteState(const StoredEphemeris &eph, const GpsInstant &t, SatState *state);

struct Ionosphere {
    bool valid = false;
    KlobucharCoeffs coeffs{};
};

struct SolverOptions {
    double elevationMaskRad = 15.0 * kRadPerDeg;
    double maxGdop = kMaxGdop;
};

// One pseudorange of an epoch.
struct Pseudorange {
    char system = 'G';
    int32_t prn = 0;
    double meters = 0.0;
};

enum class EpochStatus { kSolved, kTooFewSatellites, kSingular, kNoConvergence, kGdopTooHigh };
const char *StatusText(EpochStatus status);

struct EpochSolution {
    EpochStatus status = EpochStatus::kTooFewSatellites;
    double ecef[3] = {0.0, 0.0, 0.0};  // m
    double clockM = 0.0;               // receiver clock, m
    Coord3 lla{};                      // rad, rad, m
    DopSet dop{};
    int32_t used = 0;        // satellites in the last iteration
    int32_t candidates = 0;  // pseudoranges with a usable ephemeris
    int32_t iterations = 0;
    // Of a solved epoch (status kSolved or kGdopTooHigh): the satellites of the last iteration (the first
    // `used` entries), the east/north/up covariance of the position from the weights (the cofactor of the
    // last iteration, m^2, column-major east, north, up) and the RMS of the residuals after the last step (m).
    char usedSystem[kMaxSatellites] = {};
    int32_t usedPrn[kMaxSatellites] = {};
    double enuCov[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double residualRms = 0.0;
};

// Solves one epoch (reception time tag t_rx) from its pseudoranges.
void SolveEpoch(const EphemerisStore &store, const Ionosphere &iono, const SolverOptions &options, const GpsInstant &rx,
                const Pseudorange *ranges, int32_t count, EpochSolution *out);

// What gnsensors-spp prints: the epoch's UTC time, the solution, with --ref its ENU error.
struct Reference {
    double ecef[3] = {0.0, 0.0, 0.0};
    Coord3 lla{};
};
void MakeReference(const double ecef[3], Reference *ref);

struct EpochResult {
    GpsInstant time;
    Epoch utc{};
    EpochSolution solution;
    bool hasError = false;
    double enu[3] = {0.0, 0.0, 0.0};
};

// Picks the L1 C/A pseudoranges of the epoch (C1 in RINEX 2, C1C in RINEX 3) of GPS satellites, solves and
// fills result.
void ProcessEpoch(const files::ObsHeader &header, const files::ObsEpoch &epoch, const EphemerisStore &store,
                  const Ionosphere &iono, const SolverOptions &options, const Reference *ref, EpochResult *result);

struct RunSummary {
    int32_t solved = 0;  // epochs solved
    int32_t used = 0;    // epochs solved with an ENU error (a reference given)
    int32_t total = 0;
    double sumE2 = 0.0, sumN2 = 0.0, sumU2 = 0.0;
    void Add(const EpochResult &r);
    // "epochs USED/TOTAL rms_e E rms_n N rms_u U rms_3d D\n", metres with 3 decimals.
    std::string FormatLastLine() const;
};

std::string FormatEpochLine(const EpochResult &r, bool withError);
// As above with the time shown as timeLabel (e.g. "2005-04-02 00:00:00.000 GPST") in place of the UTC.
std::string FormatEpochLine(const EpochResult &r, bool withError, const std::string &timeLabel);
std::string CsvHeader(bool withError);
std::string FormatCsvRow(const EpochResult &r, bool withError);

}  // namespace gns::spp

#endif  // GNSENSORS_TOOLS_GNSS_SPP_ENGINE_H
