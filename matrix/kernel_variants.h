// SPDX-License-Identifier: Apache-2.0
// The builds of the kernels that one library carries, and the run-time choice between them.
//
// mat_kernels.cpp and sparse_products.cpp are compiled twice: once on the two-lane vectors of the build
// (namespace lanes2: SSE2 on x86-64, NEON on arm64, the plain pair where GNSENSORS_SIMD2_PLAIN is set) and once
// on simd2.h's plain pair (namespace plain, GNS_KERNEL_NS=plain). On x86-64, avx2_kernels.cpp, the only source
// compiled with -mavx2 (never -mfma), adds four-lane kernels for the larger products. The functions declared in
// mat_kernels.h and sparse_products.h pass each call to one of them (simd_dispatch.cpp), by the path chosen
// once per process (ActiveSimdPath). Every path gives the same bits, except the sign and payload of a NaN
// result (which NaN operand an operation passes on depends on the instruction order; a NaN is a NaN on every
// path alike).
#ifndef GNSENSORS_MATRIX_KERNEL_VARIANTS_H
#define GNSENSORS_MATRIX_KERNEL_VARIANTS_H

#include <cstddef>

#include "matrix/mat_kernels.h"

// The namespace the current compile of a kernel source defines its functions in.
#ifndef GNS_KERNEL_NS
#define GNS_KERNEL_NS lanes2
#endif

namespace gnsensors::matrix {

// The run-time paths: the plain pair, the build's two-lane vectors, and those with the four-lane products.
enum class SimdPath { kScalar, kLanes2, kAvx2 };

// The path every kernel call takes in this process: the automatic choice (AVX2 where the CPU has it, else the
// two-lane vectors) unless the environment variable GNSENSORS_SIMD forces another. Read once, thread-safe.
SimdPath ActiveSimdPath();

// "scalar", the two-lane build's name ("sse2", "neon", or "plain"), or "avx2".
const char *SimdPathName(SimdPath path);

// Where the one warning about an unusable GNSENSORS_SIMD goes: the library's start-up wiring sets the log
// line; without a sink (a static link that leaves the wiring out) the text goes to stderr. Set it before the
// first kernel call.
using SimdWarningSink = void (*)(const char *text);
void SetSimdWarningSink(SimdWarningSink sink);

// The choice itself, for the first call and for tests: value is the variable's text (nullptr when unset),
// avx2Available whether the CPU runs AVX2 (and the build has its kernels). An unusable value (an unknown word,
// a path this CPU or build lacks) calls warn once with the reason and gives the automatic choice.
SimdPath ChooseSimdPath(const char *value, bool avx2Available, SimdWarningSink warn);

// Whether the CPU runs AVX2 and this build has the four-lane kernels.
bool Avx2Available();

#define GNS_DECLARE_KERNEL_VARIANT(ns)                                                                              \
    namespace ns {                                                                                                  \
    void Product(bool transposeA, bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, \
                 double *R, double alpha, double beta, ProductUpdate update, bool wide);                           \
    int CroutDecompose(double *a, size_t n, int *pivot, double *scale);                                             \
    void InvertFromLu(double *lu, size_t n, const int *pivot, double *out);                                         \
    void SparseRightProduct(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B,       \
                            double *R, double alpha, double beta, ProductUpdate update, size_t *index,             \
                            double *values);                                                                        \
    extern const char *const kLanesName;                                                                            \
    }

GNS_DECLARE_KERNEL_VARIANT(lanes2)
GNS_DECLARE_KERNEL_VARIANT(plain)

#undef GNS_DECLARE_KERNEL_VARIANT

// The four-lane products (x86-64 only; call only where Avx2Available()). op(A) is never transposed here.
// Each element gets the operations, in the order, of the function it stands in for.
namespace avx2 {

// R = op(A) op(B) as Product forms it, A n x m as stored, op(B) B or (transposeB) B^T; element (i, j) at
// R[i * rowStep + j * columnStep].
void Tiles(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
           size_t rowStep, size_t columnStep, double alpha, double beta, ProductUpdate update);

// The deepest inner dimension TransposedABlocks takes.
constexpr size_t kBlockDepth = 256;

// R (n x k) = A^T B as Product forms it, A stored m x n (1 <= m <= kBlockDepth): op(A)'s rows copied
// column-major a block at a time (at least 8 rows), each block multiplied by Tiles.
void TransposedABlocks(size_t n, size_t k, size_t m, const double *A, const double *B, double *R, double alpha,
                       double beta, ProductUpdate update);

// SparseRightProduct of sparse_products.h on four lanes.
void SparseRightProduct(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                        double alpha, double beta, ProductUpdate update, size_t *index, double *values);

}  // namespace avx2

}  // namespace gnsensors::matrix

#endif  // GNSENSORS_MATRIX_KERNEL_VARIANTS_H
