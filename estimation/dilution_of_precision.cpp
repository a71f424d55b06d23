// SPDX-License-Identifier: Apache-2.0
// Dilution of precision: the trace of the unweighted cofactor matrix (H^T H)^-1 of a measurement geometry.
#include <cstddef>
#include <cstdint>

#include "estimation/normal_matrix.h"
#include "estimation/results.h"
#include "estimation/scratch.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "matrix/mat_kernels.h"
#include "matrix/thread_scratch.h"

using gnsensors::estimation::FormNormalMatrix;
using gnsensors::estimation::GatherTransposedDesign;
using gnsensors::estimation::kFigureBadSize;
using gnsensors::estimation::kFigureDegenerate;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::Block;
using gnsensors::estimation::Trace;
using gnsensors::matrix::AllFinite;
using gnsensors::matrix::ThreadScratch;

namespace {

// Doubles of the stack buffer that holds H^T and H^T H of a small geometry (4 KiB).
constexpr size_t kStackDoubles = 512;

}  // namespace

double SolveDop(int32_t stride, const double *h, int32_t n, int32_t m)
{
    // With both dimensions negative the block sizes m * n and n * n are positive, so the problem is not
    // refused as a bad size: it reaches the inversion with a negative order, which MatInv refuses, and
    // gives the figure of a failed inversion. Nothing would be read or computed on the way, so no block is
    // taken for it; products too large to describe a matrix are still a bad size.
    if (n < 0 && m < 0) {
        const int64_t design = static_cast<int64_t>(m) * n;  // exact: at most 2^62
        const int64_t normal = static_cast<int64_t>(n) * n;
        constexpr auto kLimit = static_cast<int64_t>(gnsensors::estimation::kMaxMatrixElements);
        return design <= kLimit && normal <= kLimit ? kFigureDegenerate : kFigureBadSize;
    }
    const size_t designElements = MatrixElements(m, n);
    const size_t normalElements = MatrixElements(n, n);
    if (designElements == 0 || normalElements == 0) {
        return kFigureBadSize;
    }
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    // Small geometries (n <= 8 with up to 56 rows at n = 8) on the stack, larger ones in the thread's scratch.
    double stack[kStackDoubles];
    const bool onStack = designElements + normalElements <= kStackDoubles;
    const ThreadScratch scratch(onStack ? 0 : designElements + normalElements, sizeof(double));
    if (!onStack && !scratch.Ok()) {
        return kFigureBadSize;
    }
    const Block ht{onStack ? stack : scratch.Doubles()};  // H^T, column-major n x m
    const Block normal{ht.Data() + designElements};

    GatherTransposedDesign(h, stride, nn, mm, ht.Data());
    FormNormalMatrix(ht.Data(), ht.Data(), nn, mm, normal.Data());

    const int status = MatInv(normal.Data(), n);
    if (status != kStatusOk) {
        // n >= 1 here, so MatInv's 1 is its own memory failure; anything else is a singular geometry.
        return status == kStatusBadSize ? kFigureBadSize : kFigureDegenerate;
    }
    const double trace = Trace(normal.Data(), nn);
    // A trace that overflowed is no figure of the geometry.
    return AllFinite(&trace, 1) ? trace : kFigureDegenerate;
}
