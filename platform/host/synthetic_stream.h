// SPDX-License-Identifier: Apache-2.0
// The simulated sensor service's synthetic samples: plausible signals for each sensor, delivered at the
// intervals SetBatch asked for (platform/host/simulated_sensor_service.h lists them).
#ifndef GNSENSORS_PLATFORM_HOST_SYNTHETIC_STREAM_H
#define GNSENSORS_PLATFORM_HOST_SYNTHETIC_STREAM_H

#include <cstddef>
#include <cstdint>

#include "platform/host/sim_channels.h"

namespace gnsensors::host {

class SyntheticStream {
public:
    SyntheticStream();

    // channel (an index into SimChannels::channels) was enabled: its grid and its step count start afresh
    // at the next pass.
    void Restart(size_t channel);
    // channel's interval changed: its grid starts afresh at the next pass.
    void Reschedule(size_t channel);

    // Delivers each enabled channel's sample that is due at nowNs (see SimulatedSensorService::DeliverDue);
    // returns the time of the next due sample, or kSimNothingDue when nothing is enabled.
    int64_t DeliverDue(int64_t nowNs, SimChannels &out);

private:
    float Noise(float sigma);
    void FillPayload(SimChannel &channel, size_t index, int64_t stampNs);

    uint64_t noiseState_;
    int64_t originNs_;                                 // time of the first pass; the slow signals are phased from it
    int64_t nextDueNs_[SimChannels::kSensorCount];     // kUnscheduled until the first pass after a restart
    int64_t stepOriginNs_[SimChannels::kSensorCount];  // the step count's zero
};

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_SYNTHETIC_STREAM_H
