// SPDX-License-Identifier: Apache-2.0
// Bit fields and CRCs: the reads of a multi-signal observation message (header, satellite and signal masks,
// then per-satellite and per-signal fields), as this library and as the bit-at-a-time reference; and the
// CRC-24Q of a 1029-byte frame (the largest the framing allows: 3 header bytes, 1023 payload, 3 CRC).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gnsensors/bits_crc.h"
#include "tests/reference/bits_reference.h"

namespace {

constexpr uint32_t kFrameBytes = 1029;

// Field widths in the order a multi-signal message carries them for 12 satellites and 2 signals each.
std::vector<uint32_t> ObservationFieldWidths()
{
    std::vector<uint32_t> widths = {8, 6, 10, 12, 12, 30, 1, 3, 7, 2, 2, 1, 3, 64, 32, 24};
    constexpr int kSatellites = 12;
    constexpr int kCells = 24;
    for (const uint32_t w : {8u, 4u, 10u, 14u}) {
        for (int s = 0; s < kSatellites; ++s) {
            widths.push_back(w);
        }
    }
    for (const uint32_t w : {20u, 24u, 10u, 1u, 10u, 15u}) {
        for (int c = 0; c < kCells; ++c) {
            widths.push_back(w);
        }
    }
    return widths;
}

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> frame(kFrameBytes);
    uint32_t state = 12345;
    for (uint8_t &b : frame) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return frame;
}

template <uint64_t (*kRead)(const uint8_t *, uint32_t *, uint32_t)>
void ReadObservation(benchmark::State &state)
{
    const std::vector<uint8_t> frame = Frame();
    const std::vector<uint32_t> widths = ObservationFieldWidths();
    for (auto _ : state) {
        uint32_t pos = 24;  // after the frame header
        uint64_t sum = 0;
        for (const uint32_t w : widths) {
            sum += kRead(frame.data(), &pos, w);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ReadObservation<GetBitU64>)->Name("GetBitU64/observation-message/lib");
BENCHMARK(ReadObservation<gnsensors::reference::GetBitU64>)->Name("GetBitU64/observation-message/ref");

void BM_CalcCrc24Q(benchmark::State &state)
{
    const std::vector<uint8_t> frame = Frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcCrc24Q(frame.data(), static_cast<uint16_t>(kFrameBytes - 3)));
    }
}
BENCHMARK(BM_CalcCrc24Q)->Name("CalcCrc24Q/1029-byte-frame/lib");

}  // namespace

BENCHMARK_MAIN();
