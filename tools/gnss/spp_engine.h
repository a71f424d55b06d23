// SPDX-License-Identifier: Apache-2.0
// The host side of gnsensors-spp and the ephemeris store shared with gnsensors-orbits: RINEX records into the
// library's ephemeris set, observation epochs into its measurement records, and the output lines. The fix
// itself is the library's (PositioningSolveEpoch, gnsensors/positioning.h): ephemeris selection, satellite
// states, atmosphere, weighted least squares with a clock per system, fault exclusion, DOP and velocity.
//
// Signals taken from the observation file, per system (the first type the header lists of each group):
//   GPS      slot 0 C1C (RINEX 2: C1); slot 1 C2W, C2P, C2L, C2X, C2S (RINEX 2: P2, C2)
//   Galileo  slot 0 C1C, C1X, C1B;    slot 1 C5Q, C5X, C5I
//   BDS      slot 0 C2I, C1I;         slot 1 C6I, C6X
//   QZSS     slot 0 C1C;              slot 1 C2L, C2X, C2S
//   GLONASS  slot 0 C1C (C1);         slot 1 C2C, C2P (P2, C2)
// with the Doppler (D) and signal strength (S) of the same band and attribute. The GLONASS channel comes from
// the ephemeris.
#ifndef GNSENSORS_TOOLS_GNSS_SPP_ENGINE_H
#define GNSENSORS_TOOLS_GNSS_SPP_ENGINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "gnsensors/atmosphere.h"
#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/orbits.h"
#include "gnsensors/positioning.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"

namespace gns::spp {

constexpr double kSpeedOfLight = GNSENSORS_SPEED_OF_LIGHT_M_S;  // m/s
constexpr double kPi = GNSENSORS_GNSS_PI;                      // the signal documents' pi, for semi-circles
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr double kL1Hz = GNSENSORS_FREQ_GPS_L1_HZ;
constexpr double kMaxGdop = 30.0;
constexpr int32_t kMaxIterations = 12;
constexpr int32_t kMaxSatellites = 64;  // per epoch; more are ignored (the design matrix is on the stack)

// A point in GPS time as full weeks and seconds: differences of doubles of 1e9 s would lose the
// microseconds of a signal's travel.
struct GpsInstant {
    int32_t week = 0;
    double sec = 0.0;
};
// The library's GpsTime of t; valid 0 (and no week) for a time before the GPS origin (a negative week).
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
    // The library's ephemeris set of every record (sorted), built by Finish.
    const PositioningEphemeris *Set() const { return set_.data(); }
    int32_t SetCount() const { return static_cast<int32_t>(set_.size()); }

private:
    std::vector<StoredEphemeris> records_;  // sorted by system, prn, reference time after Finish
    std::vector<PositioningEphemeris> set_;
};

// The library's system index of a RINEX letter, or -1.
int32_t SystemIndex(char letter);
// The systems named by letters of GRECJ (--systems) as a mask of 1 << SystemIndex; false, mask untouched, for
// another letter or no letter.
bool SystemsOf(const std::string &letters, uint32_t *mask);
// The RINEX letter of a system index.
char SystemLetter(int32_t system);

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
    uint32_t systems = 1u << GNSENSORS_POSITIONING_GPS;  // bits 1 << GNSENSORS_POSITIONING_...
    bool dual = false;
    bool raim = false;
    bool velocity = false;
};

// One pseudorange of an epoch.
struct Pseudorange {
    char system = 'G';
    int32_t prn = 0;
    double meters = 0.0;
};

enum class EpochStatus { kSolved, kTooFewSatellites, kSingular, kNoConvergence, kGdopTooHigh, kFaultNotExcluded };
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
    int32_t usedPerSystem[GNSENSORS_POSITIONING_SYSTEMS] = {0, 0, 0, 0, 0};
    int32_t excludedCount = 0;
    PositioningSatId excluded[GNSENSORS_POSITIONING_MAX_EXCLUSIONS] = {};
    bool hasVelocity = false;
    double enuVelocity[3] = {0.0, 0.0, 0.0};  // m/s
    double clockDrift = 0.0;                  // m/s
    // Of a solved epoch: the satellites of the final fix (usedListed entries, RINEX letter and number), the
    // east/north/up covariance of the position from the a-priori variances (m^2, column-major east, north,
    // up) and the RMS of the code residuals of the final fix (m).
    int32_t usedListed = 0;
    char usedSystem[kMaxSatellites] = {};
    int32_t usedPrn[kMaxSatellites] = {};
    double enuCov[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double residualRms = 0.0;
};

// Solves one epoch (reception time tag t_rx) from its single-frequency pseudoranges (a repeated satellite counts
// once: its first pseudorange).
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

// Solves one epoch from its measurements.
void SolveMeasurements(const EphemerisStore &store, const Ionosphere &iono, const SolverOptions &options,
                       const GpsInstant &rx, const PositioningMeasurement *meas, int32_t count, EpochSolution *out);

// The measurement records of an epoch (the signals in the table at the top), at most
// GNSENSORS_POSITIONING_MAX_SATELLITES of the systems in the mask.
int32_t EpochMeasurements(const files::ObsHeader &header, const files::ObsEpoch &epoch, uint32_t systems,
                          PositioningMeasurement *meas);

// Builds the epoch's measurements of the options' systems, solves and fills result.
void ProcessEpoch(const files::ObsHeader &header, const files::ObsEpoch &epoch, const EphemerisStore &store,
                  const Ionosphere &iono, const SolverOptions &options, const Reference *ref, EpochResult *result);

struct RunSummary {
    int32_t solved = 0;  // epochs solved
    int32_t used = 0;    // epochs solved with an ENU error (a reference given)
    int32_t total = 0;
    double sumE2 = 0.0, sumN2 = 0.0, sumU2 = 0.0;
    int32_t velocityUsed = 0;  // epochs with a velocity
    double sumVe2 = 0.0, sumVn2 = 0.0, sumVu2 = 0.0;
    void Add(const EpochResult &r);
    // "velocity epochs USED/TOTAL rms_e E rms_n N rms_u U rms_3d D\n", m/s with 4 decimals (RMS about zero).
    std::string FormatVelocityLine() const;
    // "epochs USED/TOTAL rms_e E rms_n N rms_u U rms_3d D\n", metres with 3 decimals.
    std::string FormatLastLine() const;
};

std::string FormatEpochLine(const EpochResult &r, bool withError);
// As above with the time shown as timeLabel (e.g. "2005-04-02 00:00:00.000 GPST") in place of the UTC.
std::string FormatEpochLine(const EpochResult &r, bool withError, const std::string &timeLabel);
std::string CsvHeader(bool withError);
std::string FormatCsvRow(const EpochResult &r, bool withError);
// The CSV with the columns excluded and systems, and with velocity ve_m_s, vn_m_s, vu_m_s.
std::string CsvHeader(bool withError, bool withVelocity);
std::string FormatCsvRow(const EpochResult &r, bool withError, bool withVelocity);

}  // namespace gns::spp

#endif  // GNSENSORS_TOOLS_GNSS_SPP_ENGINE_H
