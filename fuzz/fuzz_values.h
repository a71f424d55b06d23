// SPDX-License-Identifier: Apache-2.0
// Values for the numeric fuzz targets: doubles that are mostly small multiples of 1/8 (so that solvable
// problems are common), sometimes a special value (zeros of either sign, NaN, infinities, extremes,
// subnormals, values at the library's 1e-12 thresholds) and sometimes raw bits; dimensions that are mostly
// small and sometimes hostile; and the byte-level comparisons the properties need.
#ifndef GNSENSORS_FUZZ_FUZZ_VALUES_H
#define GNSENSORS_FUZZ_FUZZ_VALUES_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tests/support/bit_compare.h"

// Stops the run on a broken property; libFuzzer keeps the input as a crash artefact.
#define GNS_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

namespace gnsfuzz {

constexpr double kSpecials[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    1e-12,  // the pivot, inactive-state and cosine thresholds
    -1e-12,
    1e-13,
    1e154,  // squares overflow beyond this
    1e-160,  // squares underflow below this
    6378137.0,
};
constexpr size_t kSpecialCount = sizeof kSpecials / sizeof kSpecials[0];

inline double TakeValue(FuzzInput &in)
{
    const auto tag = in.Take<uint8_t>();
    if (tag % 8 == 0) {
        return in.Take<double>();
    }
    if (tag % 8 == 1) {
        return kSpecials[in.Take<uint8_t>() % kSpecialCount];
    }
    return static_cast<double>(in.Take<int8_t>()) / 8.0;
}

// A fraction in [0, 1] from 32 bits of the input.
inline double TakeFraction(FuzzInput &in)
{
    return static_cast<double>(in.Take<uint32_t>()) / 4294967295.0;
}

constexpr int32_t kHostileDimensions[] = {0, -1, -3, INT32_MIN, INT32_MAX, 46341, 65536, -46341};

// Mostly 1 ... limit; one byte value in eight picks a hostile dimension.
inline int32_t TakeDimension(FuzzInput &in, int32_t limit)
{
    const auto b = in.Take<uint8_t>();
    if (b >= 224) {
        return kHostileDimensions[b % 8];
    }
    return 1 + static_cast<int32_t>(b % static_cast<uint32_t>(limit));
}

inline std::vector<double> TakeValues(FuzzInput &in, size_t count)
{
    std::vector<double> values(count);
    for (double &value : values) {
        value = TakeValue(in);
    }
    return values;
}

using gnsensors::test::SameBits;
// Equal bits, or both NaN: where two computations differ only by a multiplication by 1.0, which may quiet a
// signalling NaN.
using gnsensors::test::SameOrBothNan;

inline bool SameBytes(const std::vector<double> &a, const std::vector<double> &b)
{
    return SameBits(a, b);
}

// Element by element SameOrBothNan: where the library's result is compared with this target's own loops. The
// tiled kernels may multiply a pair of NaNs in the other order, which keeps the other operand's sign and payload
// (the kernels equal the in-order reference bit for bit otherwise). Never for sentinel checks: sentinels are NaN.
inline bool SameValues(const std::vector<double> &a, const std::vector<double> &b)
{
    return SameOrBothNan(a, b);
}

// An output buffer filled with a pattern no computation here produces: a NaN with a distinctive payload.
inline std::vector<double> Sentinels(size_t count)
{
    const uint64_t bits = 0x7FF4A5A5A5A5A5A5u;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return std::vector<double>(count, value);
}

}  // namespace gnsfuzz

#endif  // GNSENSORS_FUZZ_FUZZ_VALUES_H
