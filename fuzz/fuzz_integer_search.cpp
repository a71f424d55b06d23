// SPDX-License-Identifier: Apache-2.0
// IntegerLeastSquares on arbitrary float ambiguities and covariances (NaN, infinities, huge and subnormal
// values, indefinite and singular matrices), on hostile dimensions and short workspaces, and on well-posed
// correlated problems. Besides surviving, every call keeps its documented promises:
// - the result is one of the five codes, and the size and float-value refusals are exactly the documented ones;
// - on a failure the outputs keep their bytes; the inputs always do;
// - on success the candidates are whole numbers, 0 <= norms[0] <= norms[1], the two candidates differ and the
//   ratio is norms[1] / norms[0];
// - on well-posed problems of up to 4 ambiguities (a covariance G G^T + D with D >= 1/64 and bounded G, so
//   conditioned far below the refusal) the best and second-best vectors are those of an exhaustive search over
//   a box that holds them, with norms from MatInv's inverse.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_values.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"

namespace {

using gnsfuzz::SameBytes;
using gnsfuzz::Sentinels;
using gnsfuzz::TakeDimension;
using gnsfuzz::TakeValue;
using Doubles = std::vector<double>;

constexpr int32_t kMaxFuzzDimension = 8;
constexpr int32_t kMaxExhaustive = 4;
constexpr double kBoxLimit = 20000.0;  // most vectors the exhaustive check visits

size_t Count(int32_t n)
{
    return static_cast<size_t>(n);
}

double Norm(const Doubles &a, const Doubles &qi, const Doubles &z, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            sum += (a[i] - z[i]) * qi[i + j * n] * (a[j] - z[j]);
        }
    }
    return sum;
}

// The exhaustive check of a well-posed problem: best and second best of the box |a_i - z_i| <= sqrt(chi2 q_ii),
// with chi2 at least the second-best norm (the second smallest among rounding and its unit neighbours).
void CheckExhaustive(const Doubles &a, const Doubles &q, size_t n, const Doubles &fixed, const double norms[2])
{
    Doubles qi = q;
    if (MatInv(qi.data(), static_cast<int>(n)) != 0) {
        return;
    }
    Doubles rounded(n);
    for (size_t i = 0; i < n; ++i) {
        rounded[i] = std::round(a[i]);
    }
    Doubles seeds{Norm(a, qi, rounded, n)};
    for (size_t i = 0; i < n; ++i) {
        for (double s : {-1.0, 1.0}) {
            Doubles z = rounded;
            z[i] += s;
            seeds.push_back(Norm(a, qi, z, n));
        }
    }
    std::sort(seeds.begin(), seeds.end());
    const double chi2 = seeds[1] * (1.0 + 1e-9) + 1e-12;
    Doubles lo(n), hi(n);
    double box = 1.0;
    for (size_t i = 0; i < n; ++i) {
        const double r = std::sqrt(chi2 * q[i + i * n]);
        lo[i] = std::ceil(a[i] - r);
        hi[i] = std::floor(a[i] + r);
        box *= hi[i] - lo[i] + 1.0;
    }
    if (!(box <= kBoxLimit)) {
        return;
    }
    double best = HUGE_VAL;
    double second = HUGE_VAL;
    Doubles bestZ, secondZ;
    Doubles z = lo;
    for (;;) {
        const double norm = Norm(a, qi, z, n);
        if (norm < best) {
            second = best;
            secondZ = bestZ;
            best = norm;
            bestZ = z;
        } else if (norm < second) {
            second = norm;
            secondZ = z;
        }
        size_t i = 0;
        while (i < n && z[i] == hi[i]) {
            z[i] = lo[i];
            ++i;
        }
        if (i == n) {
            break;
        }
        z[i] += 1.0;
    }
    const double tolerance = 1e-7 * (1.0 + second);
    GNS_FUZZ_CHECK(std::fabs(norms[0] - best) <= tolerance);
    GNS_FUZZ_CHECK(std::fabs(norms[1] - second) <= tolerance);
    // The vectors themselves where no near tie makes the order a matter of rounding.
    if (second - best > tolerance) {
        GNS_FUZZ_CHECK(std::equal(bestZ.begin(), bestZ.end(), fixed.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    const auto mode = in.Take<uint8_t>();
    const int32_t n = TakeDimension(in, kMaxFuzzDimension);
    const bool inRange = n >= 1 && n <= GNSENSORS_ILS_MAX_DIMENSION;
    const size_t count = inRange ? Count(n) : 1;
    const bool wellPosed = mode % 2 == 0;

    Doubles a(count);
    Doubles q(count * count);
    if (wellPosed) {
        // G G^T + D: G is count x 3 of multiples of 1/32 within +-4, D at least 1/64; floats within +-64.
        Doubles g(count * 3);
        for (double &v : g) {
            v = static_cast<double>(in.Take<int8_t>()) / 32.0;
        }
        for (size_t j = 0; j < count; ++j) {
            for (size_t i = 0; i < count; ++i) {
                double sum = 0.0;
                for (size_t k = 0; k < 3; ++k) {
                    sum += g[i * 3 + k] * g[j * 3 + k];
                }
                q[i + j * count] = sum + (i == j ? (1.0 + static_cast<double>(in.Take<uint8_t>())) / 64.0 : 0.0);
            }
        }
        for (double &v : a) {
            v = static_cast<double>(in.Take<int16_t>()) / 512.0;
        }
    } else {
        for (double &v : q) {
            v = TakeValue(in);
        }
        for (double &v : a) {
            v = TakeValue(in);
        }
    }
    const auto shortBy = static_cast<int32_t>(in.Take<uint8_t>() % 4 == 0 ? 1 : 0);
    const int32_t need = inRange ? GNSENSORS_ILS_WORK_DOUBLES(n) : 1;
    const int32_t workCount = need - shortBy;
    Doubles work(Count(need));
    const Doubles aBefore = a;
    const Doubles qBefore = q;
    Doubles fixed = Sentinels(2 * count);
    Doubles norms = Sentinels(2);
    Doubles ratio = Sentinels(1);
    const int32_t status = IntegerLeastSquares(a.data(), q.data(), n, work.data(), workCount, fixed.data(),
                                               norms.data(), ratio.data());

    GNS_FUZZ_CHECK(SameBytes(a, aBefore) && SameBytes(q, qBefore));
    const bool sizeBad = !inRange || shortBy != 0;
    GNS_FUZZ_CHECK(sizeBad == (status == GNSENSORS_ILS_BAD_SIZE));
    if (!sizeBad) {
        bool floatsBad = false;
        for (double v : a) {
            floatsBad = floatsBad || !(std::fabs(v) <= GNSENSORS_ILS_MAX_FLOAT);
        }
        GNS_FUZZ_CHECK(floatsBad == (status == GNSENSORS_ILS_BAD_INPUT));
    }
    if (status != GNSENSORS_ILS_OK) {
        GNS_FUZZ_CHECK(status == GNSENSORS_ILS_BAD_SIZE || status == GNSENSORS_ILS_BAD_INPUT ||
                       status == GNSENSORS_ILS_NOT_POSITIVE_DEFINITE || status == GNSENSORS_ILS_SEARCH_LIMIT);
        GNS_FUZZ_CHECK(SameBytes(fixed, Sentinels(2 * count)));
        GNS_FUZZ_CHECK(SameBytes(norms, Sentinels(2)) && SameBytes(ratio, Sentinels(1)));
        if (wellPosed && !sizeBad) {
            GNS_FUZZ_CHECK(status != GNSENSORS_ILS_NOT_POSITIVE_DEFINITE);
        }
        return 0;
    }
    bool differ = false;
    for (size_t i = 0; i < count; ++i) {
        GNS_FUZZ_CHECK(fixed[i] == std::round(fixed[i]) && fixed[count + i] == std::round(fixed[count + i]));
        differ = differ || fixed[i] != fixed[count + i];
    }
    GNS_FUZZ_CHECK(differ);
    GNS_FUZZ_CHECK(norms[0] >= 0.0 && norms[0] <= norms[1] && std::isfinite(norms[1]));
    GNS_FUZZ_CHECK(norms[0] > 0.0 ? ratio[0] == norms[1] / norms[0] : ratio[0] == HUGE_VAL);
    if (wellPosed && n <= kMaxExhaustive) {
        CheckExhaustive(a, q, count, fixed, norms.data());
    }
    return 0;
}
