// SPDX-License-Identifier: Apache-2.0
// The run-time choice between the builds of the kernels (kernel_variants.h), and the functions of
// mat_kernels.h and sparse_products.h that pass each call to the chosen one.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix/kernel_variants.h"
#include "matrix/sparse_products.h"

namespace gnsensors::matrix {

namespace {

// The first kernel call that needs a path makes ActiveSimdPath read GNSENSORS_SIMD and check it
// against what the CPU and build offer; the answer is then kept for the life of the process, and
// the forwarding functions just branch on it. A value that can't be honoured doesn't fail the
// call: it is reported and the automatic path is used. The report goes to the sink held here, or
// to stderr while none is set, so a sink must be installed before that first call to receive it.
std::atomic<SimdWarningSink> g_warningSink{nullptr};

void WarnToSink(const char *text)
{
    // The acquire load pairs with the release store in SetSimdWarningSink, so the sink sees
    // whatever its installer wrote beforehand. One load serves both the null test and the call,
    // even if another thread swaps the sink in between.
    const SimdWarningSink sink = g_warningSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink(text);
    } else {
        (void)std::fprintf(stderr, "gnsensors: %s\n", text);
    }
}

// At most this many bytes of an unusable GNSENSORS_SIMD value are shown in its warning.
constexpr size_t kShownValueBytes = 32;

// The value as its warning shows it: its first kShownValueBytes bytes, each byte below 0x20, 0x7f and the
// backslash escaped (\n, \r, \t, \\, else \xHH) as the replay warnings escape a path, so that no value
// forges a log line or hides a character. out holds 4 * kShownValueBytes + 1 characters.
void EscapeValue(const char *value, char *out)
{
    static const char kHex[] = "0123456789abcdef";
    size_t at = 0;
    for (size_t i = 0; i < kShownValueBytes && value[i] != '\0'; ++i) {
        // Unsigned, so that bytes from 0x80 up compare above 0x20 and pass through unchanged where
        // plain char is signed. Byte 0x1b gives kHex[1] and kHex[11], shown as \x1b.
        const auto u = static_cast<unsigned char>(value[i]);
        const char named = u == '\\' ? '\\' : u == '\n' ? 'n' : u == '\r' ? 'r' : u == '\t' ? 't' : '\0';
        if (named != '\0') {
            out[at++] = '\\';
            out[at++] = named;
        } else if (u < 0x20 || u == 0x7f) {
            out[at++] = '\\';
            out[at++] = 'x';
            out[at++] = kHex[u >> 4];
            out[at++] = kHex[u & 0xf];
        } else {
            out[at++] = value[i];
        }
    }
    out[at] = '\0';
}

SimdPath AutomaticPath(bool avx2Available)
{
    return avx2Available ? SimdPath::kAvx2 : SimdPath::kLanes2;
}

}  // namespace

bool Avx2Available()
{
#if defined(GNS_HAVE_AVX2_KERNELS)
    // Fills the CPU data that the next call reads, which may not be ready yet if this runs from a
    // static constructor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const char *SimdPathName(SimdPath path)
{
    switch (path) {
        case SimdPath::kScalar:
            return "scalar";
        case SimdPath::kAvx2:
            return "avx2";
        case SimdPath::kLanes2:
        default:
            return lanes2::kLanesName;
    }
}

SimdPath ChooseSimdPath(const char *value, bool avx2Available, SimdWarningSink warn)
{
    const SimdPath automatic = AutomaticPath(avx2Available);
    if (value == nullptr || value[0] == '\0') {
        return automatic;
    }
    const char *reason = nullptr;
    if (std::strcmp(value, "scalar") == 0) {
        return SimdPath::kScalar;
    }
    if (std::strcmp(value, "avx2") == 0) {
        if (avx2Available) {
            return SimdPath::kAvx2;
        }
        reason = "this CPU or build has no AVX2";
    } else if (std::strcmp(value, "sse2") == 0 || std::strcmp(value, "neon") == 0) {
        // Only the two-lane name this build was compiled with is accepted: "neon" on an SSE2 build
        // is warned about and ignored.
        if (std::strcmp(value, lanes2::kLanesName) == 0) {
            return SimdPath::kLanes2;
        }
        reason = "not this build's vectors";
    } else {
        reason = "unknown path (scalar, sse2 or avx2)";
    }
    // Worst case: 32 bytes at four characters each, plus the terminator, make 129.
    char shown[4 * kShownValueBytes + 1];
    EscapeValue(value, shown);
    char text[sizeof shown + 96];
    (void)std::snprintf(text, sizeof text, "GNSENSORS_SIMD=%s ignored: %s; using %s", shown, reason,
                        SimdPathName(automatic));
    warn(text);
    return automatic;
}

SimdPath ActiveSimdPath()
{
    // Initialisation of a function-local static runs once, even with racing threads, so later
    // changes to the variable have no effect. The sink runs inside it and must not call a kernel
    // that asks for the path again.
    static const SimdPath path = ChooseSimdPath(std::getenv("GNSENSORS_SIMD"), Avx2Available(), &WarnToSink);
    return path;
}

void SetSimdWarningSink(SimdWarningSink sink)
{
    g_warningSink.store(sink, std::memory_order_release);
}

void Product(bool transposeA, bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B,
             double *R, double alpha, double beta, ProductUpdate update)
{
    const SimdPath path = ActiveSimdPath();
    if (path == SimdPath::kScalar) {
        plain::Product(transposeA, transposeB, n, k, m, A, B, R, alpha, beta, update, false);
    } else {
        // The AVX2 choice still enters the two-lane build here, passed as the last flag.
        lanes2::Product(transposeA, transposeB, n, k, m, A, B, R, alpha, beta, update, path == SimdPath::kAvx2);
    }
}

const char *KernelLanes()
{
    // Names the compiled two-lane vectors, whichever path is active.
    return lanes2::kLanesName;
}

int CroutDecompose(double *a, size_t n, int *pivot, double *scale)
{
    // AVX2 has no branch of its own here, so it shares the two-lane code.
    return ActiveSimdPath() == SimdPath::kScalar ? plain::CroutDecompose(a, n, pivot, scale)
                                                 : lanes2::CroutDecompose(a, n, pivot, scale);
}

void InvertFromLu(double *lu, size_t n, const int *pivot, double *out)
{
    if (ActiveSimdPath() == SimdPath::kScalar) {
        plain::InvertFromLu(lu, n, pivot, out);
    } else {
        lanes2::InvertFromLu(lu, n, pivot, out);
    }
}

void SparseRightProduct(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                        double alpha, double beta, ProductUpdate update, size_t *index, double *values)
{
    const SimdPath path = ActiveSimdPath();
    if (path == SimdPath::kScalar) {
        plain::SparseRightProduct(transposeB, n, k, m, A, B, R, alpha, beta, update, index, values);
#if defined(GNS_HAVE_AVX2_KERNELS)
    } else if (path == SimdPath::kAvx2) {
        avx2::SparseRightProduct(transposeB, n, k, m, A, B, R, alpha, beta, update, index, values);
#endif
    } else {
        lanes2::SparseRightProduct(transposeB, n, k, m, A, B, R, alpha, beta, update, index, values);
    }
}

}  // namespace gnsensors::matrix
