// SPDX-License-Identifier: Apache-2.0
// Two-lane double vectors for the matrix kernels: SSE2 on x86-64 (its baseline), NEON on arm64, and a plain
// pair elsewhere, or wherever GNS_SIMD2_PLAIN is defined (the GNSENSORS_SIMD2_PLAIN build option, which the
// tsan preset sets so that the plain pair is built and its kernels tested against the in-order reference). The two lanes always hold two different output elements, and a multiply and an add stay two
// separately rounded operations (no fused multiply-add is offered), so every lane computes exactly what the
// scalar loop computes for its element.
#ifndef GNSENSORS_MATRIX_SIMD2_H
#define GNSENSORS_MATRIX_SIMD2_H

#if defined(GNS_SIMD2_PLAIN)
#define GNS_SIMD2_USE_PLAIN 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#define GNS_SIMD2_USE_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define GNS_SIMD2_USE_NEON 1
#else
#define GNS_SIMD2_USE_PLAIN 1
#endif

// Each build of the kernels (kernel_variants.h) has its own copy, so that the plain pair's inline functions
// never stand in for the vector ones at link time.
#ifndef GNS_KERNEL_NS
#define GNS_KERNEL_NS lanes2
#endif

namespace gnsensors::matrix::GNS_KERNEL_NS::simd2 {

#if defined(GNS_SIMD2_USE_SSE2)

constexpr const char *kName = "sse2";
using Vec = __m128d;
inline Vec Load(const double *p) { return _mm_loadu_pd(p); }
inline Vec LoadPair(const double *lo, const double *hi) { return _mm_loadh_pd(_mm_load_sd(lo), hi); }
inline Vec Splat(double v) { return _mm_set1_pd(v); }
inline void Store(double *p, Vec v) { _mm_storeu_pd(p, v); }
inline void StorePair(double *lo, double *hi, Vec v)
{
    _mm_storel_pd(lo, v);
    _mm_storeh_pd(hi, v);
}
inline Vec Add(Vec a, Vec b) { return _mm_add_pd(a, b); }
inline Vec Sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
inline Vec Mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
inline Vec Div(Vec a, Vec b) { return _mm_div_pd(a, b); }

#elif defined(GNS_SIMD2_USE_NEON)

constexpr const char *kName = "neon";
using Vec = float64x2_t;
inline Vec Load(const double *p) { return vld1q_f64(p); }
inline Vec LoadPair(const double *lo, const double *hi) { return vld1q_lane_f64(hi, vld1q_dup_f64(lo), 1); }
inline Vec Splat(double v) { return vdupq_n_f64(v); }
inline void Store(double *p, Vec v) { vst1q_f64(p, v); }
inline void StorePair(double *lo, double *hi, Vec v)
{
    vst1q_lane_f64(lo, v, 0);
    vst1q_lane_f64(hi, v, 1);
}
inline Vec Add(Vec a, Vec b) { return vaddq_f64(a, b); }
inline Vec Sub(Vec a, Vec b) { return vsubq_f64(a, b); }
inline Vec Mul(Vec a, Vec b) { return vmulq_f64(a, b); }
inline Vec Div(Vec a, Vec b) { return vdivq_f64(a, b); }

#else

constexpr const char *kName = "plain";
struct Vec {
    double lo;
    double hi;
};
inline Vec Load(const double *p) { return Vec{p[0], p[1]}; }
inline Vec LoadPair(const double *lo, const double *hi) { return Vec{*lo, *hi}; }
inline Vec Splat(double v) { return Vec{v, v}; }
inline void Store(double *p, Vec v)
{
    p[0] = v.lo;
    p[1] = v.hi;
}
inline void StorePair(double *lo, double *hi, Vec v)
{
    *lo = v.lo;
    *hi = v.hi;
}
inline Vec Add(Vec a, Vec b) { return Vec{a.lo + b.lo, a.hi + b.hi}; }
inline Vec Sub(Vec a, Vec b) { return Vec{a.lo - b.lo, a.hi - b.hi}; }
inline Vec Mul(Vec a, Vec b) { return Vec{a.lo * b.lo, a.hi * b.hi}; }
inline Vec Div(Vec a, Vec b) { return Vec{a.lo / b.lo, a.hi / b.hi}; }

#endif

}  // namespace gnsensors::matrix::GNS_KERNEL_NS::simd2

#endif  // GNSENSORS_MATRIX_SIMD2_H
