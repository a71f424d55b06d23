// SPDX-License-Identifier: Apache-2.0
// Sine and cosine for every argument: the evaluation of sin_cos.h after either reduction.
#include "portable_math/sin_cos.h"

#include <cstdint>

#include "portable_math/float_bits.h"
#include "portable_math/portable_math.h"
#include "portable_math/trig_reduction.h"

namespace gnsensors::portable_math {

using sin_cos::kTinyBits;
using sin_cos::SinOfReduced;
using sin_cos::TermsOf;

double Sin(double x)
{
    const uint64_t abs = AbsBitsOf(x);
    if (abs < kTinyBits) {
        return x;
    }
    if (abs >= kInfinityBits) {
        return x - x;  // NaN for an infinity; a NaN stays NaN
    }
    const TrigReduced reduced = ReduceTrigArgument(x);
    return SinOfReduced(reduced.n, TermsOf(reduced.r));
}

double Cos(double x)
{
    const uint64_t abs = AbsBitsOf(x);
    if (abs < kTinyBits) {
        return 1.0;
    }
    if (abs >= kInfinityBits) {
        return x - x;
    }
    // cos(x) = sin(x + pi/2): a quarter turn is 32 steps of pi/64.
    const TrigReduced reduced = ReduceTrigArgument(x);
    return SinOfReduced(reduced.n + 32, TermsOf(reduced.r));
}

void SinCos(double x, double *s, double *c)
{
    const uint64_t abs = AbsBitsOf(x);
    if (abs < kTinyBits) {
        *s = x;
        *c = 1.0;
        return;
    }
    if (abs >= kInfinityBits) {
        *s = x - x;
        *c = x - x;
        return;
    }
    const TrigReduced reduced = ReduceTrigArgument(x);
    const sin_cos::RemainderTerms terms = TermsOf(reduced.r);
    *s = SinOfReduced(reduced.n, terms);
    *c = SinOfReduced(reduced.n + 32, terms);
}

}  // namespace gnsensors::portable_math
