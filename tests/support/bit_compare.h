// SPDX-License-Identifier: Apache-2.0
// Bit-exact comparison of doubles for the tests and the fuzz targets (header only, no test framework).
//   SameBits       the same 64 bits (a NaN equals only a NaN of the same sign and payload)
//   SameOrBothNan  the same bits, or both NaN of any sign and payload: where two computations may legally
//                  hand on a different NaN (a multiplication by 1.0 quietens a signalling NaN; a product of two
//                  NaNs keeps either operand's payload)
// Each has a vector form that also requires equal sizes, and FirstDifference names the first element that
// differs by the NaN-aware rule.
#ifndef GNSENSORS_TESTS_SUPPORT_BIT_COMPARE_H
#define GNSENSORS_TESTS_SUPPORT_BIT_COMPARE_H

#include <cmath>
#include <cstring>
#include <vector>

namespace gnsensors::test {

inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool SameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

inline bool SameOrBothNan(double a, double b)
{
    return SameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

// The index of the first element where a and b differ by SameOrBothNan, the shorter size when one is a prefix
// of the other, or -1 when they agree.
inline long FirstDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        if (!SameOrBothNan(a[i], b[i])) {
            return static_cast<long>(i);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<long>(common);
}

inline bool SameOrBothNan(const std::vector<double> &a, const std::vector<double> &b)
{
    return FirstDifference(a, b) < 0;
}

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_BIT_COMPARE_H
