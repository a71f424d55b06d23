// SPDX-License-Identifier: Apache-2.0
// Writes a recording of every sensor to the file its argument names, with the values a reader finds hard:
// both zeros, subnormals, the float range's ends, infinities, NaN, the int64 range's ends in the time
// stamps, and 2^53 steps. The CSV recipes' test reads it.
#include <cstdint>
#include <cstdio>
#include <limits>

#include "recording/writer.h"

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    using Limits = std::numeric_limits<float>;
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -9.80665f,
                            1013.25f,
                            Limits::min(),
                            Limits::denorm_min(),
                            Limits::max(),
                            -Limits::max(),
                            Limits::infinity(),
                            -Limits::infinity(),
                            Limits::quiet_NaN(),
                            0.1f,
                            -1e-30f,
                            12345.678f};
    constexpr size_t kValues = sizeof values / sizeof values[0];
    const int64_t stamps[] = {0, 1567084, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -5};
    constexpr size_t kStamps = sizeof stamps / sizeof stamps[0];
    gnsensors::recording::WriteRecordingHeader(out);
    size_t next = 0;
    for (size_t round = 0; round < 4; ++round) {
        for (size_t i = 0; i < gnsensors::recording::kRecordedSensorCount; ++i) {
            RecordedSample s;
            s.sensor = static_cast<RecordedSensor>(i);
            s.timestampMs = stamps[(round * 7 + i) % kStamps];
            if (s.sensor == RecordedSensor::kStepCounter) {
                // The largest count the documented pandas recipe keeps exact (it reads the column as floats).
                s.steps = round == 3 ? int64_t{1} << 53 : static_cast<int64_t>(round * 1000 + 1);
            }
            for (size_t v = 0; v < gnsensors::recording::SchemaOf(s.sensor).values; ++v) {
                s.values[v] = values[next++ % kValues];
            }
            gnsensors::recording::WriteRecordedSample(out, s);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
