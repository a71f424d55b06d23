// SPDX-License-Identifier: Apache-2.0
// GLONASS satellite state: the broadcast PZ-90 state vector carried from tb to the requested time by
// integrating the GLONASS ICD's equations of motion (appendix A.3.1.2) with 4th-order Runge-Kutta.
#include <cmath>
#include <cstdint>

#include "gnsensors/orbits.h"
#include "orbits/orbit_constants.h"
#include "time/time_constants.h"

namespace {

using namespace gnsensors::orbits;
using gnsensors::gnss_time::kGlonassDaysPerInterval;
using gnsensors::gnss_time::kSecondsPerDay;

constexpr int32_t kValid = 1;
constexpr int kStateSize = 6;  // x, y, z (m), vx, vy, vz (m/s)

struct Vector6 {
    double v[kStateSize];
};

// The right-hand side in the rotating frame: central field, the J2 term, the centrifugal and Coriolis terms,
// and the broadcast luni-solar acceleration (held constant over the interval, as the ICD prescribes).
// Returns false when the state has come within kGloMinRadiusM of the centre.
bool Derivative(const Vector6 &s, const double lunisolar[3], Vector6 *d)
{
    const double x = s.v[0];
    const double y = s.v[1];
    const double z = s.v[2];
    const double r2 = x * x + y * y + z * z;
    if (!(r2 >= kGloMinRadiusM * kGloMinRadiusM)) {
        return false;
    }
    const double r = std::sqrt(r2);
    const double muR3 = kGloMuM3PerS2 / (r2 * r);  // mu / r^3
    // 3/2 J2 mu a_e^2 / r^5
    const double j2Term = 1.5 * kGloJ2 * kGloMuM3PerS2 * kGloEquatorialRadiusM * kGloEquatorialRadiusM / (r2 * r2 * r);
    const double z2r2 = 5.0 * z * z / r2;  // 5 z^2 / r^2
    const double w2 = kGloEarthRotationRadPerS * kGloEarthRotationRadPerS;
    const double vx = s.v[3];
    const double vy = s.v[4];
    d->v[0] = vx;
    d->v[1] = vy;
    d->v[2] = s.v[5];
    d->v[3] = -muR3 * x - j2Term * x * (1.0 - z2r2) + w2 * x + 2.0 * kGloEarthRotationRadPerS * vy + lunisolar[0];
    d->v[4] = -muR3 * y - j2Term * y * (1.0 - z2r2) + w2 * y - 2.0 * kGloEarthRotationRadPerS * vx + lunisolar[1];
    d->v[5] = -muR3 * z - j2Term * z * (3.0 - z2r2) + lunisolar[2];
    return true;
}

Vector6 Axpy(const Vector6 &s, double h, const Vector6 &d)
{
    Vector6 out;
    for (int i = 0; i < kStateSize; ++i) {
        out.v[i] = s.v[i] + h * d.v[i];
    }
    return out;
}

// One classical Runge-Kutta step of length h.
bool Step(Vector6 *s, double h, const double lunisolar[3])
{
    Vector6 k1;
    Vector6 k2;
    Vector6 k3;
    Vector6 k4;
    if (!Derivative(*s, lunisolar, &k1) || !Derivative(Axpy(*s, h / 2.0, k1), lunisolar, &k2) ||
        !Derivative(Axpy(*s, h / 2.0, k2), lunisolar, &k3) || !Derivative(Axpy(*s, h, k3), lunisolar, &k4)) {
        return false;
    }
    for (int i = 0; i < kStateSize; ++i) {
        s->v[i] += h / 6.0 * (k1.v[i] + 2.0 * k2.v[i] + 2.0 * k3.v[i] + k4.v[i]);
    }
    return true;
}

// Whether the state (m, m/s in the rotating frame) lies on a two-body orbit about the Earth that stays beyond
// kGloMinRadiusM: bound (negative energy) and with its perigee beyond the limit. The integration's own check sees
// the path only at its sample points, 60 s apart, so a fast state could pass through the centre between two of
// them and come out on the far side as a plausible radius. The J2 term and the luni-solar acceleration move a
// perigee by far less than a real orbit's distance from the limit.
bool BoundAndClear(const Vector6 &s)
{
    const double x = s.v[0];
    const double y = s.v[1];
    const double z = s.v[2];
    // Inertial velocity: the rotating frame's plus omega x r, omega along z.
    const double vx = s.v[3] - kGloEarthRotationRadPerS * y;
    const double vy = s.v[4] + kGloEarthRotationRadPerS * x;
    const double vz = s.v[5];
    const double r = std::sqrt(x * x + y * y + z * z);
    const double v2 = vx * vx + vy * vy + vz * vz;
    const double energy = v2 / 2.0 - kGloMuM3PerS2 / r;  // specific orbital energy, J/kg
    if (!(energy < 0.0)) {
        return false;
    }
    // h = r x v; p = h^2 / mu (semi-latus rectum); e^2 = 1 + 2 energy h^2 / mu^2; perigee p / (1 + e).
    const double hx = y * vz - z * vy;
    const double hy = z * vx - x * vz;
    const double hz = x * vy - y * vx;
    const double h2 = hx * hx + hy * hy + hz * hz;
    const double e2 = 1.0 + 2.0 * energy * h2 / (kGloMuM3PerS2 * kGloMuM3PerS2);
    const double e = e2 > 0.0 ? std::sqrt(e2) : 0.0;
    const double perigee = h2 / kGloMuM3PerS2 / (1.0 + e);
    return perigee >= kGloMinRadiusM;
}

bool FiniteRecord(const GloEphemeris &eph)
{
    const double fields[] = {eph.tb,     eph.pos[0], eph.pos[1],          eph.pos[2], eph.vel[0],
                             eph.vel[1], eph.vel[2], eph.acc[0],          eph.acc[1], eph.acc[2],
                             eph.tauN,   eph.gammaN, eph.fitIntervalHours};
    for (double f : fields) {
        if (!std::isfinite(f)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t GloEph2SatState(const GloEphemeris *eph, const GloTime *t, SatState *state)
{
    if (!FiniteRecord(*eph) || !std::isfinite(t->tod) || eph->fitIntervalHours < 0.0 ||
        eph->fitIntervalHours > kGloMaxFitHours) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    const int64_t days = (int64_t{t->fourYearNum} - eph->n4) * kGlonassDaysPerInterval + (int64_t{t->dayNum} - eph->nt);
    const double dt = static_cast<double>(days * kSecondsPerDay) + (t->tod - eph->tb);
    const double fitHours = eph->fitIntervalHours > 0.0 ? eph->fitIntervalHours : kGloDefaultFitHours;
    const double halfFitS = fitHours * (kSecondsPerHour / 2.0);
    if (!(dt >= -halfFitS && dt <= halfFitS)) {
        return GNSENSORS_ORBIT_OUTSIDE_FIT;
    }

    Vector6 s = {{eph->pos[0] * kMetresPerKm, eph->pos[1] * kMetresPerKm, eph->pos[2] * kMetresPerKm,
                  eph->vel[0] * kMetresPerKm, eph->vel[1] * kMetresPerKm, eph->vel[2] * kMetresPerKm}};
    const double lunisolar[3] = {eph->acc[0] * kMetresPerKm, eph->acc[1] * kMetresPerKm, eph->acc[2] * kMetresPerKm};
    Vector6 d;
    if (!Derivative(s, lunisolar, &d) || !BoundAndClear(s)) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    // Equal steps of at most kGloMaxStepS; |dt| is at most a day here, so at most 1440 of them.
    const auto steps = static_cast<int>(std::ceil(std::fabs(dt) / kGloMaxStepS));
    const double h = steps > 0 ? dt / steps : 0.0;
    for (int i = 0; i < steps; ++i) {
        if (!Step(&s, h, lunisolar)) {
            return GNSENSORS_ORBIT_BAD_INPUT;
        }
    }

    // t_sys = t_sv + tau_n - gamma_n (t_sv - t_b): the satellite clock is ahead of GLONASS time by
    // -tau_n + gamma_n (t - t_b); relativity is inside tau_n and gamma_n.
    const double bias = -eph->tauN + eph->gammaN * dt;
    for (double value : s.v) {
        if (!std::isfinite(value)) {
            return GNSENSORS_ORBIT_BAD_INPUT;
        }
    }
    if (!std::isfinite(bias)) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    for (int i = 0; i < 3; ++i) {
        state->pos[i] = s.v[i];
        state->vel[i] = s.v[3 + i];
    }
    state->clockBias = bias;
    state->clockDrift = eph->gammaN;
    state->relativity = 0.0;
    state->groupDelay = 0.0;
    state->valid = kValid;
    state->reserved = 0;
    return GNSENSORS_ORBIT_OK;
}
