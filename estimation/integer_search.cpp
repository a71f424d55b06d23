// SPDX-License-Identifier: Apache-2.0
// Integer least squares for carrier-phase ambiguities: L^T D L factorisation, integer decorrelation (Gauss
// transforms and neighbour swaps) and a depth-first search in a shrinking ellipsoid for the two best integer
// vectors, after Teunissen's least-squares ambiguity decorrelation adjustment and the description of its
// implementation by de Jonge and Tiberius (1996).
//
// Notation. Q = L^T D L with L unit lower triangular: Q is the sum over i of d_i l_i l_i^T, where l_i (row i
// of L) is zero beyond index i. The objective (a - z)^T Q^-1 (a - z) is then the sum of (abar_i - z_i)^2 / d_i
// with the conditional estimates abar_i = a_i - sum_{j > i} L(j, i) (abar_j - z_j): ambiguity n-1 has no
// condition and is searched first, ambiguity 0 last.
//
// Decorrelation replaces a by Z^T a and Q by Z^T Q Z = (L Z)^T D (L Z) with Z unimodular. W = Z^-T is carried
// beside it (each elementary step's inverse is known exactly), so a candidate z maps back as W z without any
// inversion. Every entry of W, of Z^T a's integer parts and of the candidates is a whole number far below 2^53,
// so the back transform is exact.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gnsensors/estimation.h"

namespace {

// Refusal of nearly dependent ambiguities: a conditional variance at or below this fraction of the
// ambiguity's own variance means the ambiguity is (to rounding) a combination of the later ones.
constexpr double kConditionFloor = 1e-12;
// Integers stay exact in doubles below 2^53; keep a margin for the sums of the back transform.
constexpr double kExactLimit = 0x1p52;
// Neighbour swaps of the decorrelation: each strictly lowers a conditional variance, so in exact arithmetic
// the loop ends by itself; the cap only guards rounding ties. Any unimodular Z gives the same search result,
// so stopping early costs time, never correctness.
constexpr int64_t kMaxSwapsPerDimension = 64;

struct Workspace {
    double *l;        // n x n column-major: L(i, k) at i + k n, lower triangle (the upper one is scratch)
    double *w;        // n x n column-major: W = Z^-T
    double *d;        // n conditional variances
    double *zhat;     // n: Z^T a, the decorrelated float ambiguities
    double *abar;     // n: conditional estimates during the search
    double *partial;  // n + 1: partial[k] = sum over levels j > k of (abar_j - z_j)^2 / d_j
    double *zc;       // n: the integer tried at each level
    double *step;     // n: the next zig-zag step at each level
    double *residual; // n: abar_j - z_j of the levels above the current one
    double *best;     // 2 n: the two best candidates in the decorrelated space
};

size_t Index(size_t row, size_t col, size_t n)
{
    return row + col * n;
}

bool IsWhole(double value)
{
    return std::fabs(value) < kExactLimit;
}

// Backward factorisation Q = L^T D L from the lower triangle of q. False when Q is not positive definite.
bool Factor(const double *q, size_t n, const Workspace &ws)
{
    double *l = ws.l;
    for (size_t col = 0; col < n; ++col) {
        for (size_t row = col; row < n; ++row) {
            const double value = q[Index(row, col, n)];
            if (!std::isfinite(value)) {
                return false;
            }
            l[Index(row, col, n)] = value;
        }
    }
    for (size_t i = n; i-- > 0;) {
        const double own = q[Index(i, i, n)];
        const double di = l[Index(i, i, n)];
        if (!(own > 0.0) || !(di > kConditionFloor * own) || !std::isfinite(di)) {
            return false;
        }
        ws.d[i] = di;
        // Row i of L: L(i, k) = R(i, k) / d_i for k < i, where R is what remains of Q.
        for (size_t k = 0; k < i; ++k) {
            const double lik = l[Index(i, k, n)] / di;
            if (!std::isfinite(lik)) {
                return false;
            }
            l[Index(i, k, n)] = lik;
        }
        l[Index(i, i, n)] = 1.0;
        // Remove d_i l_i l_i^T from the leading i x i block (lower triangle: row >= col).
        for (size_t col = 0; col < i; ++col) {
            const double scaled = di * l[Index(i, col, n)];
            for (size_t row = col; row < i; ++row) {
                l[Index(row, col, n)] -= scaled * l[Index(i, row, n)];
            }
        }
    }
    return true;
}

// Integer Gauss transform Z = I - mu e_i e_k^T (i > k): column k of L loses mu times column i, so that
// |L(i, k)| <= 1/2; z_k loses mu z_i; column i of W gains mu times its column k. False when an integer grows
// beyond what doubles hold exactly.
bool GaussTransform(size_t i, size_t k, size_t n, const Workspace &ws)
{
    const double mu = std::round(ws.l[Index(i, k, n)]);
    if (mu == 0.0) {
        return true;
    }
    for (size_t row = i; row < n; ++row) {
        ws.l[Index(row, k, n)] -= mu * ws.l[Index(row, i, n)];
    }
    ws.zhat[k] -= mu * ws.zhat[i];
    bool exact = IsWhole(mu) && std::isfinite(ws.zhat[k]);
    for (size_t row = 0; row < n; ++row) {
        const double updated = ws.w[Index(row, i, n)] + mu * ws.w[Index(row, k, n)];
        exact = exact && IsWhole(updated);
        ws.w[Index(row, i, n)] = updated;
    }
    return exact;
}

// Swap of ambiguities k and k+1 with the factorisation updated in place: with lambda = L(k+1, k) the new
// variance at k+1 is delta = d_k + lambda^2 d_{k+1}, eta = d_{k+1} lambda / delta, d_k' = d_k d_{k+1} / delta;
// on columns before k, row k becomes (row k+1) - lambda (row k) and row k+1 becomes
// eta (row k+1) + (d_k / delta) (row k); rows after k+1 exchange their columns k and k+1.
void Swap(size_t k, double delta, size_t n, const Workspace &ws)
{
    double *l = ws.l;
    const double lambda = l[Index(k + 1, k, n)];
    const double eta = ws.d[k + 1] * lambda / delta;
    const double share = ws.d[k] / delta;
    ws.d[k] = share * ws.d[k + 1];
    ws.d[k + 1] = delta;
    for (size_t col = 0; col < k; ++col) {
        const double u = l[Index(k, col, n)];
        const double v = l[Index(k + 1, col, n)];
        l[Index(k, col, n)] = v - lambda * u;
        l[Index(k + 1, col, n)] = eta * v + share * u;
    }
    l[Index(k + 1, k, n)] = eta;
    for (size_t row = k + 2; row < n; ++row) {
        const double t = l[Index(row, k, n)];
        l[Index(row, k, n)] = l[Index(row, k + 1, n)];
        l[Index(row, k + 1, n)] = t;
    }
    for (size_t row = 0; row < n; ++row) {
        const double t = ws.w[Index(row, k, n)];
        ws.w[Index(row, k, n)] = ws.w[Index(row, k + 1, n)];
        ws.w[Index(row, k + 1, n)] = t;
    }
    const double t = ws.zhat[k];
    ws.zhat[k] = ws.zhat[k + 1];
    ws.zhat[k + 1] = t;
}

// Decorrelation: from the last pair down, reduce column k by Gauss transforms and swap k, k+1 when that lowers
// the variance at k+1; after a swap start again from the last pair. Columns above the last swap stay reduced
// (a swap only exchanges their entries), so only columns at or below it are reduced again.
bool Decorrelate(size_t n, const Workspace &ws)
{
    if (n < 2) {
        return true;
    }
    const int64_t maxSwaps = kMaxSwapsPerDimension * static_cast<int64_t>(n) * static_cast<int64_t>(n);
    int64_t swaps = 0;
    size_t reduceFrom = n - 2;  // columns at or below this one still need their Gauss transforms
    size_t k = n - 1;
    while (k-- > 0) {
        if (k <= reduceFrom) {
            // Ascending rows: the transform at row i changes column k only at rows >= i.
            for (size_t i = k + 1; i < n; ++i) {
                if (!GaussTransform(i, k, n, ws)) {
                    return false;
                }
            }
        }
        const double lambda = ws.l[Index(k + 1, k, n)];
        const double delta = ws.d[k] + lambda * lambda * ws.d[k + 1];
        if (delta < ws.d[k + 1] && swaps < maxSwaps) {
            Swap(k, delta, n, ws);
            ++swaps;
            reduceFrom = k;
            k = n - 1;
        }
    }
    return true;
}

// Conditional estimate of level k from the residuals of the levels above it.
double Conditional(size_t k, size_t n, const Workspace &ws)
{
    double sum = 0.0;
    for (size_t j = k + 1; j < n; ++j) {
        sum += ws.l[Index(j, k, n)] * ws.residual[j];
    }
    return ws.zhat[k] - sum;
}

void StartLevel(size_t k, double estimate, const Workspace &ws)
{
    ws.abar[k] = estimate;
    ws.zc[k] = std::round(estimate);
    ws.step[k] = estimate - ws.zc[k] >= 0.0 ? 1.0 : -1.0;
}

// Schnorr-Euchner order: the nearest integer, then alternately the next on either side (+1, -2, +3, ... or
// -1, +2, -3, ...), so the distance to the estimate never decreases along a level.
void NextAtLevel(size_t k, const Workspace &ws)
{
    ws.zc[k] += ws.step[k];
    ws.step[k] = ws.step[k] > 0.0 ? -ws.step[k] - 1.0 : -ws.step[k] + 1.0;
}

// Depth-first search for the two smallest squared norms; candidates in ws.best, norms in norms[0] <= norms[1].
// False when it cannot finish (node budget, an estimate beyond exact integers, or norms that overflow).
bool Search(size_t n, const Workspace &ws, double norms[2])
{
    int found = 0;
    double bound = 0.0;  // the second-best norm once two candidates exist
    int64_t nodes = 0;
    size_t k = n - 1;
    ws.partial[k] = 0.0;
    StartLevel(k, ws.zhat[k], ws);
    if (!IsWhole(ws.abar[k])) {
        return false;
    }
    for (;;) {
        if (++nodes > GNSENSORS_ILS_MAX_NODES) {
            return false;
        }
        const double y = ws.abar[k] - ws.zc[k];
        const double norm = ws.partial[k] + y * y / ws.d[k];
        if (!std::isfinite(norm) && found < 2) {
            return false;
        }
        if (std::isfinite(norm) && (found < 2 || norm < bound)) {
            if (k > 0) {
                ws.residual[k] = y;
                --k;
                ws.partial[k] = norm;
                StartLevel(k, Conditional(k, n, ws), ws);
                if (!IsWhole(ws.abar[k])) {
                    return false;
                }
                continue;
            }
            // A candidate: keep the two best, the earlier one first on a tie.
            double *first = ws.best;
            double *second = ws.best + n;
            if (found == 0 || norm < norms[0]) {
                if (found > 0) {
                    for (size_t j = 0; j < n; ++j) {
                        second[j] = first[j];
                    }
                    norms[1] = norms[0];
                }
                for (size_t j = 0; j < n; ++j) {
                    first[j] = ws.zc[j];
                }
                norms[0] = norm;
            } else {
                for (size_t j = 0; j < n; ++j) {
                    second[j] = ws.zc[j];
                }
                norms[1] = norm;
            }
            if (found < 2) {
                ++found;
            }
            bound = norms[1];
            NextAtLevel(0, ws);
        } else {
            if (k == n - 1) {
                return found == 2;
            }
            ++k;
            NextAtLevel(k, ws);
        }
    }
}

}  // namespace

int32_t IntegerLeastSquares(const double *a, const double *q, int32_t n, double *work, int32_t workCount,
                            double *fixed, double *norms, double *ratio)
{
    if (n < 1 || n > GNSENSORS_ILS_MAX_DIMENSION || workCount < GNSENSORS_ILS_WORK_DOUBLES(n)) {
        return GNSENSORS_ILS_BAD_SIZE;
    }
    const auto count = static_cast<size_t>(n);
    for (size_t i = 0; i < count; ++i) {
        if (!(std::fabs(a[i]) <= GNSENSORS_ILS_MAX_FLOAT)) {
            return GNSENSORS_ILS_BAD_INPUT;
        }
    }
    Workspace ws{};
    double *next = work;
    auto take = [&next](size_t doubles) {
        double *block = next;
        next += doubles;
        return block;
    };
    ws.l = take(count * count);
    ws.w = take(count * count);
    ws.d = take(count);
    ws.zhat = take(count);
    ws.abar = take(count);
    ws.partial = take(count + 1);
    ws.zc = take(count);
    ws.step = take(count);
    ws.residual = take(count);
    ws.best = take(2 * count);

    if (!Factor(q, count, ws)) {
        return GNSENSORS_ILS_NOT_POSITIVE_DEFINITE;
    }
    for (size_t col = 0; col < count; ++col) {
        for (size_t row = 0; row < count; ++row) {
            ws.w[Index(row, col, count)] = row == col ? 1.0 : 0.0;
        }
        ws.zhat[col] = a[col];
    }
    double found[2] = {0.0, 0.0};
    if (!Decorrelate(count, ws) || !Search(count, ws, found)) {
        return GNSENSORS_ILS_SEARCH_LIMIT;
    }
    // Back to the original ambiguities: a = W z, exact while every partial sum stays a whole double.
    double *back = ws.abar;  // reused: n doubles per candidate, the second in ws.residual
    double *backSecond = ws.residual;
    for (size_t c = 0; c < 2; ++c) {
        const double *z = ws.best + c * count;
        double *out = c == 0 ? back : backSecond;
        for (size_t row = 0; row < count; ++row) {
            double sum = 0.0;
            for (size_t j = 0; j < count; ++j) {
                const double term = ws.w[Index(row, j, count)] * z[j];
                sum += term;
                if (!IsWhole(term) || !IsWhole(sum)) {
                    return GNSENSORS_ILS_SEARCH_LIMIT;
                }
            }
            out[row] = sum;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        fixed[i] = back[i];
        fixed[count + i] = backSecond[i];
    }
    norms[0] = found[0];
    norms[1] = found[1];
    *ratio = found[0] > 0.0 ? found[1] / found[0] : HUGE_VAL;
    return GNSENSORS_ILS_OK;
}
