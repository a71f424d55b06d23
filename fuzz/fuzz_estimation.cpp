// SPDX-License-Identifier: Apache-2.0
// Least squares, the Kalman update and DOP on arbitrary small problems (any values, NaN, infinities,
// subnormals and singular geometries included) and on hostile dimensions. Besides surviving, every call must
// keep its documented promises:
// - results come from the documented set, and the refusals of bad dimensions are exactly the documented ones;
// - outputs stay byte for byte as they were where a failure promises it, and read-only inputs always do;
// - a failed least-squares inversion hands back the normal matrix as its defined sums give it, and a
//   solution that is not finite is refused with the inverse in q;
// - Lsq equals LsqWeightSolve with unit weights on the same design, and SolveDop equals LsqWeightSolve's
//   trace: the definitions differ only by multiplications by 1.0, so the bits agree (NaN only as NaN);
// - FilterSolution equals the in-order reference, refusals included;
// - KalmanFilter equals FilterSolution on the packed active states, bit for bit, and so FilterSolution on
//   the whole problem when every state is active; inactive states keep their bits.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_values.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "tests/reference/estimation_reference.h"

namespace {

using gnsfuzz::SameBits;
using gnsfuzz::SameBytes;
using gnsfuzz::SameOrBothNan;
using gnsfuzz::SameValues;
using gnsfuzz::Sentinels;
using gnsfuzz::TakeDimension;
using gnsfuzz::TakeValues;
using Doubles = std::vector<double>;

constexpr int32_t kMaxParameters = 6;
constexpr int32_t kMaxMeasurements = 8;
constexpr int64_t kMaxElements = INT32_MAX;
constexpr int32_t kOk = GNSENSORS_ESTIMATION_OK;
constexpr int32_t kBadSize = GNSENSORS_ESTIMATION_BAD_SIZE;
constexpr int32_t kSingular = GNSENSORS_ESTIMATION_DEGENERATE;
constexpr double kFigureSingular = GNSENSORS_ESTIMATION_TRACE_DEGENERATE;
constexpr double kFigureBadSize = GNSENSORS_ESTIMATION_TRACE_BAD_SIZE;

size_t Count(int32_t rows, int32_t cols)
{
    return static_cast<size_t>(rows) * static_cast<size_t>(cols);
}

// Both dimensions at least 1 and their product a matrix the interface can describe.
bool Fits(int32_t rows, int32_t cols)
{
    return rows >= 1 && cols >= 1 && static_cast<int64_t>(rows) * cols <= kMaxElements;
}

bool Small(int32_t n, int32_t m)
{
    return n >= 1 && n <= kMaxParameters && m >= 1 && m <= kMaxMeasurements;
}

bool IsActive(double value, double variance)
{
    return !(value >= -1e-12 && value <= 1e-12) && variance > 0.0;
}

// MatInv's status on a copy, and the copy (inverted when the status is 0).
int32_t Invert(Doubles &a, int32_t n)
{
    return MatInv(a.data(), n);
}

double Trace(const Doubles &a, int32_t n)
{
    double trace = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        trace += a[Count(k, 1) + Count(k, n)];
    }
    return trace;
}

// A A^T of Lsq's transposed design (n x m column-major), each sum ascending from 0.
Doubles NormalOfTransposed(const Doubles &a, int32_t n, int32_t m)
{
    Doubles normal(Count(n, n));
    for (int32_t s = 0; s < n; ++s) {
        for (int32_t r = 0; r < n; ++r) {
            double sum = 0.0;
            for (int32_t l = 0; l < m; ++l) {
                sum += a[Count(r, 1) + Count(l, n)] * a[Count(s, 1) + Count(l, n)];
            }
            normal[Count(r, 1) + Count(s, n)] = sum;
        }
    }
    return normal;
}

// Whether (inverse) b has a non-finite element, b = A y (Lsq) or H^T W y (LsqWeightSolve) as given, every sum
// ascending from 0: a solution the least-squares functions refuse instead of writing to x.
bool SolutionNotFinite(const Doubles &inverse, const Doubles &b, int32_t n)
{
    for (int32_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (int32_t l = 0; l < n; ++l) {
            sum += inverse[Count(k, 1) + Count(l, n)] * b[Count(l, 1)];
        }
        if (!std::isfinite(sum)) {
            return true;
        }
    }
    return false;
}

// A y of Lsq's transposed design (n x m column-major), each sum ascending from 0.
Doubles TransposedTimes(const Doubles &a, const Doubles &y, int32_t n, int32_t m)
{
    Doubles b(Count(n, 1));
    for (int32_t r = 0; r < n; ++r) {
        double sum = 0.0;
        for (int32_t l = 0; l < m; ++l) {
            sum += a[Count(r, 1) + Count(l, n)] * y[Count(l, 1)];
        }
        b[Count(r, 1)] = sum;
    }
    return b;
}

// H^T W y of LsqWeightSolve's strided rows: each term (h(l, r) * w[l]) * y[l], l ascending from 0.
Doubles WeightedTimes(const Doubles &h, int32_t stride, const Doubles &w, const Doubles &y, int32_t n, int32_t m)
{
    Doubles b(Count(n, 1));
    for (int32_t r = 0; r < n; ++r) {
        double sum = 0.0;
        for (int32_t l = 0; l < m; ++l) {
            sum += h[Count(l, stride) + Count(r, 1)] * w[Count(l, 1)] * y[Count(l, 1)];
        }
        b[Count(r, 1)] = sum;
    }
    return b;
}

// H^T W H of LsqWeightSolve's strided rows: each term (h(l, r) * w[l]) * h(l, s), l ascending from 0.
Doubles WeightedNormal(const Doubles &h, int32_t stride, const Doubles &w, int32_t n, int32_t m)
{
    Doubles normal(Count(n, n));
    for (int32_t s = 0; s < n; ++s) {
        for (int32_t r = 0; r < n; ++r) {
            double sum = 0.0;
            for (int32_t l = 0; l < m; ++l) {
                sum += h[Count(l, stride) + Count(r, 1)] * w[Count(l, 1)] * h[Count(l, stride) + Count(s, 1)];
            }
            normal[Count(r, 1) + Count(s, n)] = sum;
        }
    }
    return normal;
}

// The innovation covariance H^T (P H) + R of the Kalman update, each sum ascending from 0.
Doubles Innovation(const Doubles &p, const Doubles &h, const Doubles &r, int32_t n, int32_t m)
{
    Doubles f(Count(n, m));
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (int32_t k = 0; k < n; ++k) {
                s += p[Count(i, 1) + Count(k, n)] * h[Count(k, 1) + Count(j, n)];
            }
            f[Count(i, 1) + Count(j, n)] = s;
        }
    }
    Doubles q(Count(m, m));
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t i = 0; i < m; ++i) {
            double s = 0.0;
            for (int32_t k = 0; k < n; ++k) {
                s += h[Count(k, 1) + Count(i, n)] * f[Count(k, 1) + Count(j, n)];
            }
            q[Count(i, 1) + Count(j, m)] = s + r[Count(i, 1) + Count(j, m)];
        }
    }
    return q;
}

// Dimensions outside the small range: only calls that the documented size rules refuse are made (arrays
// of one sentinel then stand for every buffer, which a refusal must not touch); accepted large sizes
// would need buffers of gigabytes.
void CheckRefusals(int32_t n, int32_t m)
{
    Doubles in = Sentinels(1);
    Doubles x = Sentinels(1);
    Doubles q = Sentinels(1);
    const Doubles untouched = Sentinels(1);

    if (m < n || !Fits(n, m)) {
        const int32_t expected = m < n ? kSingular : kBadSize;
        GNS_FUZZ_CHECK(Lsq(in.data(), in.data(), n, m, x.data(), q.data()) == expected);
        const double figure = LsqWeightSolve(1, 1, 1, in.data(), in.data(), in.data(), x.data(), q.data(), n, m);
        GNS_FUZZ_CHECK(SameBits(figure, m < n ? kFigureSingular : kFigureBadSize));
    }

    const bool filterRefused = !Fits(n, m) || !Fits(m, m) || !Fits(n, n);
    if (filterRefused) {
        GNS_FUZZ_CHECK(FilterSolution(x.data(), q.data(), in.data(), in.data(), in.data(), n, m) == kBadSize);
        GNS_FUZZ_CHECK(KalmanFilter(x.data(), q.data(), in.data(), in.data(), in.data(), n, m) == kBadSize);
    }

    double expectedDop = 0.0;
    bool dopRefused = true;
    if (n < 0 && m < 0) {
        const bool describable = static_cast<int64_t>(n) * m <= kMaxElements &&
                                 static_cast<int64_t>(n) * n <= kMaxElements;
        expectedDop = describable ? kFigureSingular : kFigureBadSize;
    } else if (!Fits(m, n) || !Fits(n, n)) {
        expectedDop = kFigureBadSize;
    } else {
        dopRefused = false;
    }
    if (dopRefused) {
        GNS_FUZZ_CHECK(SameBits(SolveDop(1, in.data(), n, m), expectedDop));
    }

    GNS_FUZZ_CHECK(SameBytes(in, untouched) && SameBytes(x, untouched) && SameBytes(q, untouched));
}

void CheckLeastSquares(FuzzInput &in, int32_t n, int32_t m)
{
    const auto extraH = static_cast<int32_t>(in.Take<uint8_t>() % 3);
    const auto extraQ = static_cast<int32_t>(in.Take<uint8_t>() % 3);
    const auto weightForm = in.Take<uint8_t>();
    const bool withQ = weightForm % 4 != 3;
    const int32_t strideH = n + extraH;
    const int32_t strideQ = n + extraQ;
    const Doubles a = TakeValues(in, Count(n, m));
    const Doubles y = TakeValues(in, Count(m, 1));
    const Doubles v = TakeValues(in, Count(m, 1));
    // H as strided rows: the design of a with padding of arbitrary values between the rows.
    Doubles h = TakeValues(in, Count(m, strideH));
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            h[Count(i, strideH) + Count(j, 1)] = a[Count(j, 1) + Count(i, n)];
        }
    }
    const Doubles aBefore = a;
    const Doubles yBefore = y;
    const Doubles vBefore = v;
    const Doubles hBefore = h;

    // Lsq: status, untouched outputs, and what q holds.
    Doubles lsqX = Sentinels(Count(n, 1));
    Doubles lsqQ = Sentinels(Count(n, n));
    const int32_t lsqStatus = Lsq(a.data(), y.data(), n, m, lsqX.data(), lsqQ.data());
    GNS_FUZZ_CHECK(lsqStatus == kOk || lsqStatus == kBadSize || lsqStatus == kSingular);
    if (m < n) {
        GNS_FUZZ_CHECK(lsqStatus == kSingular);
        GNS_FUZZ_CHECK(SameBytes(lsqX, Sentinels(Count(n, 1))) && SameBytes(lsqQ, Sentinels(Count(n, n))));
    } else {
        const Doubles normal = NormalOfTransposed(a, n, m);
        Doubles inverse = normal;
        const int32_t inversion = Invert(inverse, n);
        // An inverse whose solution is not finite is refused too, with q holding the inverse.
        const bool refusedSolution = inversion == kOk && SolutionNotFinite(inverse, TransposedTimes(a, y, n, m), n);
        GNS_FUZZ_CHECK(lsqStatus == (refusedSolution ? kSingular : inversion));
        if (lsqStatus == kOk) {
            GNS_FUZZ_CHECK(SameValues(lsqQ, inverse));
        } else {
            GNS_FUZZ_CHECK(SameBytes(lsqX, Sentinels(Count(n, 1))));
            GNS_FUZZ_CHECK(SameValues(lsqQ, refusedSolution ? inverse : normal));
        }
    }

    // LsqWeightSolve with the fuzzed weights: figure, untouched outputs, q's layout and padding.
    Doubles w(Count(m, 1));
    for (int32_t i = 0; i < m; ++i) {
        w[Count(i, 1)] = weightForm == 1 ? v[Count(i, 1)] : v[Count(i, 1)] * v[Count(i, 1)];
    }
    Doubles x = Sentinels(Count(n, 1));
    Doubles q = Sentinels(Count(n, strideQ));
    double *qOut = withQ ? q.data() : nullptr;
    double figure = LsqWeightSolve(weightForm, strideH, strideQ, h.data(), y.data(), v.data(), x.data(), qOut, n, m);
    if (m < n) {
        GNS_FUZZ_CHECK(SameBits(figure, kFigureSingular));
        GNS_FUZZ_CHECK(SameBytes(x, Sentinels(Count(n, 1))) && SameBytes(q, Sentinels(Count(n, strideQ))));
    } else {
        const Doubles normal = WeightedNormal(h, strideH, w, n, m);
        Doubles inverse = normal;
        const int32_t inversion = Invert(inverse, n);
        const Doubles &expectedQ = inversion == kOk ? inverse : normal;
        const double trace = Trace(inverse, n);
        // A solution or trace that is not finite is refused as singular, with q holding the inverse.
        const bool refusedSolution =
            inversion == kOk &&
            (!std::isfinite(trace) || SolutionNotFinite(inverse, WeightedTimes(h, strideH, w, y, n, m), n));
        if (refusedSolution) {
            GNS_FUZZ_CHECK(SameBits(figure, kFigureSingular));
            GNS_FUZZ_CHECK(SameBytes(x, Sentinels(Count(n, 1))));
        } else if (inversion == kOk) {
            GNS_FUZZ_CHECK(SameBits(figure, trace));
        } else {
            GNS_FUZZ_CHECK(SameBits(figure, inversion == kBadSize ? kFigureBadSize : kFigureSingular));
            GNS_FUZZ_CHECK(SameBytes(x, Sentinels(Count(n, 1))));
        }
        const Doubles sentinel = Sentinels(1);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < strideQ; ++j) {
                const double got = q[Count(i, strideQ) + Count(j, 1)];
                if (!withQ || j >= n) {
                    GNS_FUZZ_CHECK(SameBits(got, sentinel[0]));
                } else {
                    GNS_FUZZ_CHECK(SameOrBothNan(got, expectedQ[Count(i, 1) + Count(j, n)]));
                }
            }
        }
    }

    // Unit weights, given directly or as square roots (1 * 1 is 1): Lsq's results in LsqWeightSolve's layout.
    const Doubles ones(Count(m, 1), 1.0);
    Doubles unitX = Sentinels(Count(n, 1));
    Doubles unitQ = Sentinels(Count(n, n));
    figure = LsqWeightSolve(weightForm, n, n, a.data(), y.data(), ones.data(), unitX.data(), unitQ.data(), n, m);
    if (m >= n) {
        if (lsqStatus == kOk) {
            // LsqWeightSolve also refuses a trace that is not finite, which Lsq does not compute.
            const double lsqTrace = Trace(lsqQ, n);
            GNS_FUZZ_CHECK(SameBits(figure, std::isfinite(lsqTrace) ? lsqTrace : kFigureSingular));
        } else {
            GNS_FUZZ_CHECK(SameBits(figure, lsqStatus == kBadSize ? kFigureBadSize : kFigureSingular));
        }
        for (int32_t i = 0; i < n; ++i) {
            GNS_FUZZ_CHECK(SameOrBothNan(unitX[Count(i, 1)], lsqX[Count(i, 1)]));
            for (int32_t j = 0; j < n; ++j) {
                GNS_FUZZ_CHECK(SameOrBothNan(unitQ[Count(i, n) + Count(j, 1)], lsqQ[Count(i, 1) + Count(j, n)]));
            }
        }
    }

    // SolveDop is the trace LsqWeightSolve gives with unit weights, failures included (-1.0 singular). With
    // y all zeros the solution is finite whenever the inverse is, so only the trace decides.
    const double dop = SolveDop(strideH, h.data(), n, m);
    const Doubles zeros(Count(m, 1), 0.0);
    figure = LsqWeightSolve(1, strideH, strideQ, h.data(), zeros.data(), ones.data(), x.data(), nullptr, n, m);
    if (m >= n) {
        GNS_FUZZ_CHECK(SameOrBothNan(dop, figure));
    }

    GNS_FUZZ_CHECK(SameBytes(a, aBefore) && SameBytes(y, yBefore) && SameBytes(v, vBefore) && SameBytes(h, hBefore));
}

void CheckKalman(FuzzInput &in, int32_t n, int32_t m)
{
    Doubles x = TakeValues(in, Count(n, 1));
    const Doubles p = TakeValues(in, Count(n, n));
    const Doubles h = TakeValues(in, Count(n, m));
    const Doubles v = TakeValues(in, Count(m, 1));
    const Doubles r = TakeValues(in, Count(m, m));
    // Mostly active states, so that the all-active comparison is reached often.
    const auto inactiveMask = in.Take<uint8_t>();
    for (int32_t i = 0; i < n; ++i) {
        if ((inactiveMask & (1u << static_cast<uint32_t>(i))) != 0 && inactiveMask % 3 == 0) {
            x[Count(i, 1)] = 0.0;
        }
    }
    const Doubles hBefore = h;
    const Doubles vBefore = v;
    const Doubles rBefore = r;

    // FilterSolution: its status is that of inverting the innovation covariance; nothing moves on failure.
    Doubles fx = x;
    Doubles fp = p;
    const int32_t filterStatus = FilterSolution(fx.data(), fp.data(), h.data(), v.data(), r.data(), n, m);
    GNS_FUZZ_CHECK(filterStatus == kOk || filterStatus == kBadSize || filterStatus == kSingular);
    Doubles innovation = Innovation(p, h, r, n, m);
    const int32_t inversion = Invert(innovation, m);
    // An update that would hold a non-finite entry (a non-finite x or v, or an overflow) is refused as well.
    GNS_FUZZ_CHECK(filterStatus == inversion || (inversion == kOk && filterStatus == kSingular));
    if (filterStatus != kOk) {
        GNS_FUZZ_CHECK(SameBytes(fx, x) && SameBytes(fp, p));
    }
    // The in-order reference decides the same and, on success, gives the same bits (NaN only as NaN).
    Doubles rx = x;
    Doubles rp = p;
    const int32_t referenceStatus =
        gnsensors::reference::FilterSolution(rx.data(), rp.data(), h.data(), v.data(), r.data(), n, m);
    GNS_FUZZ_CHECK(filterStatus == referenceStatus);
    GNS_FUZZ_CHECK(SameOrBothNan(fx, rx) && SameOrBothNan(fp, rp));

    // KalmanFilter against FilterSolution on the active states, packed by the documented selection.
    std::vector<int32_t> active;
    for (int32_t i = 0; i < n; ++i) {
        if (IsActive(x[Count(i, 1)], p[Count(i, 1) + Count(i, n)])) {
            active.push_back(i);
        }
    }
    Doubles kx = x;
    Doubles kp = p;
    const int32_t kalmanStatus = KalmanFilter(kx.data(), kp.data(), h.data(), v.data(), r.data(), n, m);
    GNS_FUZZ_CHECK(kalmanStatus == kOk || kalmanStatus == kBadSize || kalmanStatus == kSingular);
    if (active.empty()) {
        GNS_FUZZ_CHECK(kalmanStatus == kBadSize);
        GNS_FUZZ_CHECK(SameBytes(kx, x) && SameBytes(kp, p));
    } else {
        const auto k = static_cast<int32_t>(active.size());
        Doubles xa(Count(k, 1));
        Doubles pa(Count(k, k));
        Doubles ha(Count(k, m));
        for (int32_t a = 0; a < k; ++a) {
            const auto ia = active[Count(a, 1)];
            xa[Count(a, 1)] = x[Count(ia, 1)];
            for (int32_t l = 0; l < m; ++l) {
                ha[Count(a, 1) + Count(l, k)] = h[Count(ia, 1) + Count(l, n)];
            }
            for (int32_t b = 0; b < k; ++b) {
                pa[Count(a, 1) + Count(b, k)] = p[Count(ia, 1) + Count(active[Count(b, 1)], n)];
            }
        }
        const int32_t packedStatus = FilterSolution(xa.data(), pa.data(), ha.data(), v.data(), r.data(), k, m);
        GNS_FUZZ_CHECK(kalmanStatus == packedStatus);
        std::vector<bool> isActive(Count(n, 1), false);
        for (int32_t a = 0; a < k; ++a) {
            isActive[Count(active[Count(a, 1)], 1)] = true;
        }
        // Expected state and covariance: the packed results where both indices are active, the input
        // elsewhere.
        Doubles ex = x;
        Doubles ep = p;
        for (int32_t a = 0; a < k; ++a) {
            const auto ia = active[Count(a, 1)];
            ex[Count(ia, 1)] = xa[Count(a, 1)];
            for (int32_t b = 0; b < k; ++b) {
                ep[Count(ia, 1) + Count(active[Count(b, 1)], n)] = pa[Count(a, 1) + Count(b, k)];
            }
        }
        GNS_FUZZ_CHECK(SameBytes(kx, ex) && SameBytes(kp, ep));
        if (k == n) {
            GNS_FUZZ_CHECK(kalmanStatus == filterStatus);
            GNS_FUZZ_CHECK(SameBytes(kx, fx) && SameBytes(kp, fp));
        }
    }

    GNS_FUZZ_CHECK(SameBytes(h, hBefore) && SameBytes(v, vBefore) && SameBytes(r, rBefore));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    const auto family = in.Take<uint8_t>();
    const int32_t n = TakeDimension(in, kMaxParameters);
    const int32_t m = TakeDimension(in, kMaxMeasurements);
    if (!Small(n, m)) {
        CheckRefusals(n, m);
    } else if (family % 2 == 0) {
        CheckLeastSquares(in, n, m);
    } else {
        CheckKalman(in, n, m);
    }
    return 0;
}
