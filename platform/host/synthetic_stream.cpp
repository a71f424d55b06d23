// SPDX-License-Identifier: Apache-2.0
#include "platform/host/synthetic_stream.h"

#include <cmath>
#include <limits>

#include "portable_math/portable_math.h"
#include "securec.h"

namespace gnsensors::host {
namespace {

// Generates simulated sensor samples on a per-channel time grid. DeliverDue drives it: each pass
// walks the enabled channels, has FillPayload compute a sample at its grid time, hands it to the
// caller's Emit and advances the grid. Restart and Reschedule only write the unscheduled mark,
// which the next pass replaces with its own time. Noise draws come from one generator shared by
// every channel, so the set and order of samples delivered determines the noise each one gets.
constexpr int64_t kUnscheduled = std::numeric_limits<int64_t>::min();
constexpr int64_t kNsPerSecond = 1000000000;
constexpr double kNsPerSecondDouble = static_cast<double>(kNsPerSecond);  // exact
constexpr double kTwoPi = 6.283185307179586;

// The signals. Accelerations in m/s^2, rates in rad/s, field in uT, pressure in hPa, temperature in deg C.
constexpr double kStandardGravity = 9.80665;    // the conventional value, m/s^2
constexpr float kAccelNoise = 0.03f;
constexpr double kTurnRate = 0.01;              // amplitude of the slow rotation about x and y
constexpr double kTurnFrequencyHz = 0.1;
constexpr double kYawRate = 0.005;
constexpr float kGyroNoise = 0.002f;
constexpr float kGyroBias[3] = {0.002f, -0.001f, 0.0015f};
constexpr double kEarthField[3] = {22.0, 5.0, -42.0};  // a mid-latitude field, about 48 uT in all
constexpr float kFieldNoise = 0.3f;
constexpr double kSeaLevelPressure = 1013.25;   // the standard atmosphere, hPa
constexpr double kPressureSwing = 0.05;         // a slow swing, as from a short climb and descent
constexpr double kPressurePeriodS = 60.0;
constexpr float kPressureNoise = 0.02f;
constexpr float kTemperature = 25.0f;
constexpr double kStepsPerSecond = 2.0;         // a walking cadence

constexpr uint64_t kNoiseSeed = 0x9E3779B97F4A7C15ULL;  // fixed, so a run's noise is reproducible
constexpr int kNoiseTerms = 12;                         // Irwin-Hall: 12 uniforms have variance 1
// The largest payload is the uncalibrated gyroscope's, three rates followed by three biases.
constexpr size_t kMaxPayloadFloats = 6;

}  // namespace

SyntheticStream::SyntheticStream() : noiseState_(kNoiseSeed), originNs_(kUnscheduled)
{
    for (size_t i = 0; i < SimChannels::kSensorCount; ++i) {
        nextDueNs_[i] = kUnscheduled;
        stepOriginNs_[i] = kUnscheduled;
    }
}

void SyntheticStream::Restart(size_t channel)
{
    nextDueNs_[channel] = kUnscheduled;
    stepOriginNs_[channel] = kUnscheduled;
}

// The step origin is left alone, so a change of interval does not reset a running step count.
void SyntheticStream::Reschedule(size_t channel) { nextDueNs_[channel] = kUnscheduled; }

int64_t SyntheticStream::DeliverDue(int64_t nowNs, SimChannels &out)
{
    // Set once and not cleared by Restart, so the slow signals keep their phase when a channel is
    // enabled again.
    if (originNs_ == kUnscheduled) {
        originNs_ = nowNs;
    }
    // Taking the minimum below relies on this value comparing greater than any real due time.
    int64_t next = kSimNothingDue;
    for (size_t i = 0; i < SimChannels::kSensorCount; ++i) {
        SimChannel &c = out.channels[i];
        if (!c.enabled) {
            continue;
        }
        if (nextDueNs_[i] == kUnscheduled) {
            nextDueNs_[i] = nowNs;
        }
        if (stepOriginNs_[i] == kUnscheduled) {
            stepOriginNs_[i] = nowNs;
        }
        if (nowNs >= nextDueNs_[i]) {
            // A late pass delivers only the newest due sample and drops the older ones. With a due
            // time of 100, an interval of 20 and nowNs = 165, missed is 3, the stamp is 160 and
            // the next due time is 180, still on the grid. intervalNs must not be zero here.
            const int64_t missed = (nowNs - nextDueNs_[i]) / c.intervalNs;
            const int64_t stampNs = nextDueNs_[i] + missed * c.intervalNs;
            FillPayload(c, i, stampNs);
            out.Emit(c);
            nextDueNs_[i] = stampNs + c.intervalNs;
        }
        if (nextDueNs_[i] < next) {
            next = nextDueNs_[i];
        }
    }
    return next;
}

// A standard normal deviate scaled by sigma (Irwin-Hall approximation; plenty for simulated noise).
float SyntheticStream::Noise(float sigma)
{
    double sum = 0.0;
    for (int i = 0; i < kNoiseTerms; ++i) {
        // The state must stay nonzero, since zero maps to itself. The shift by 11 keeps the top 53
        // bits, which a double holds exactly, so each term lies in [0, 1).
        uint64_t x = noiseState_;  // xorshift64*
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        noiseState_ = x;
        sum += static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53;
    }
    // The sum has mean 6, so the result is centred on zero and cannot exceed 6 sigma in magnitude.
    return static_cast<float>(sum - kNoiseTerms / 2) * sigma;
}

void SyntheticStream::FillPayload(SimChannel &channel, size_t index, int64_t stampNs)
{
    using gnsensors::portable_math::Cos;
    using gnsensors::portable_math::Sin;
    // Subtracting as integers first keeps nanoseconds that a large timestamp would lose as a
    // double.
    const double t = static_cast<double>(stampNs - originNs_) / kNsPerSecondDouble;
    const double turn = kTwoPi * kTurnFrequencyHz * t;
    const float rate[3] = {static_cast<float>(kTurnRate * Sin(turn)), static_cast<float>(kTurnRate * Cos(turn)),
                           static_cast<float>(kYawRate)};
    // Zeroed so that elements a case leaves unset, or all of them for an unlisted sensorId, are
    // copied out as 0.
    float v[kMaxPayloadFloats] = {};
    switch (channel.sensorId) {
        case kSimAccelerometerId:
            v[0] = Noise(kAccelNoise);
            v[1] = Noise(kAccelNoise);
            v[2] = static_cast<float>(kStandardGravity) + Noise(kAccelNoise);
            break;
        case kSimGyroscopeId:
            for (int i = 0; i < 3; ++i) {
                v[i] = rate[i] + Noise(kGyroNoise);
            }
            break;
        case kSimUncalibratedGyroscopeId:
            for (int i = 0; i < 3; ++i) {
                v[i] = rate[i] + kGyroBias[i] + Noise(kGyroNoise);
                v[3 + i] = kGyroBias[i];
            }
            break;
        case kSimMagnetometerId:
            for (int i = 0; i < 3; ++i) {
                v[i] = static_cast<float>(kEarthField[i]) + Noise(kFieldNoise);
            }
            break;
        case kSimBarometerId:
            v[0] = static_cast<float>(kSeaLevelPressure + kPressureSwing * Sin(kTwoPi * t / kPressurePeriodS)) +
                   Noise(kPressureNoise);
            v[1] = kTemperature;
            break;
        case kSimStepCounterId:
            // Counts whole steps since the channel's own origin: 1.75 s gives 3.5, hence 3.
            v[0] = static_cast<float>(std::floor(static_cast<double>(stampNs - stepOriginNs_[index]) /
                                                 kNsPerSecondDouble * kStepsPerSecond));
            break;
        default:
            break;
    }
    channel.event.timestamp = stampNs;
    (void)memcpy_s(channel.event.data.data(), channel.event.data.size(), v, channel.payloadBytes);
}

}  // namespace gnsensors::host
