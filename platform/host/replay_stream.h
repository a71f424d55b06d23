// SPDX-License-Identifier: Apache-2.0
// The simulated sensor service's replay of a capture recording (recording/reader.h): when
// GNSENSORS_HOST_REPLAY names one, the service delivers the recording's samples instead of synthesising
// them, through the same callbacks, in time-stamp order, each at its original offset from the recording's
// first sample divided by GNSENSORS_HOST_REPLAY_SPEED (default 1). Speed 0 delivers without waiting, in
// passes of at most kReplayPassSamples samples that end after any step count, so that a consumer draining
// between passes loses nothing (the step set keeps one value, the barometer set 75 records). The replay
// begins at the first delivery pass at which every sensor the recording holds is enabled (a capture start
// enables them one after another), or kReplayEnableWaitNs after the first pass if some never is. Time
// stamps delivered are the recorded offsets re-based on that pass, whatever the speed; samples of a sensor
// not enabled are skipped; SetBatch intervals do not apply; fields the recording does not hold (the
// barometer's temperature) are 0; at the end of the recording delivery stops. The first few bad lines are
// logged with their numbers, then a count of the rest; a recording that cannot be read, is refused by the
// reader (not a regular file, beyond its size or row cap) or holds no sample is logged once, with why, and
// the service synthesises as usual. Warnings go to the platform log under the tag kSimLogTag, with the
// path escaped (no control character reaches the log) and shortened when long.
#ifndef GNSENSORS_PLATFORM_HOST_REPLAY_STREAM_H
#define GNSENSORS_PLATFORM_HOST_REPLAY_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/sim_channels.h"

namespace gnsensors::host {

// The environment variables, and the largest pass at speed 0 (below the barometer set's 60 kept records,
// so a set drained between passes is never compacted).
constexpr const char *kReplayPathVariable = "GNSENSORS_HOST_REPLAY";
constexpr const char *kReplaySpeedVariable = "GNSENSORS_HOST_REPLAY_SPEED";
constexpr size_t kReplayPassSamples = 60;
// How long a replay waits for the sensors its recording holds to be enabled, and how often it looks.
constexpr int64_t kReplayEnableWaitNs = 100000000;  // 100 ms
constexpr int64_t kReplayEnablePollNs = 1000000;    // 1 ms
// Samples further than this from the recording's first are skipped (with a warning): about 10 years, so
// that every re-based time stamp stays far inside int64 nanoseconds.
constexpr int64_t kReplayMaxOffsetMs = 315360000000;
// The host service's own log lines: HiLog core type, warning level, and its tag.
constexpr const char *kSimLogTag = "GnsSimulatedService";

class ReplayStream {
public:
    ReplayStream();

    // Reads the recording GNSENSORS_HOST_REPLAY names, and the speed, logging what it skips. Returns false,
    // the stream then inactive, when the variable is unset or empty, or the replay falls back to synthesis.
    // Allocates and reads a file: call it without the service's state locked.
    bool Load();

    // True once loaded, until another stream takes its place (at the end of the recording too).
    bool Active() const { return !samples_.empty(); }

    // Delivers every recorded sample due at nowNs; returns the time of the next one (nowNs at speed 0 while
    // samples remain), or kSimNothingDue at the recording's end.
    int64_t DeliverDue(int64_t nowNs, SimChannels &out);

    // Exchanges the two streams without allocating, so that the stream a service replaced is freed later.
    void Swap(ReplayStream &other) noexcept;

private:
    // One recorded sample, ready to deliver.
    struct Sample {
        int64_t offsetNs;  // from the recording's first sample
        int32_t sensorId;
        float values[6];  // the payload floats (the step counter's count in values[0])
    };

    bool SensorsEnabled(const SimChannels &out) const;

    std::vector<Sample> samples_;
    size_t next_ = 0;
    double speed_ = 1.0;
    int64_t startNs_;      // the first replay pass, on which the offsets are re-based
    int64_t firstPassNs_;  // the first pass after loading, from which the wait for the sensors runs
    int32_t usedIds_[SimChannels::kSensorCount] = {};  // the sensors the recording holds samples of
    size_t usedCount_ = 0;
};

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_REPLAY_STREAM_H
