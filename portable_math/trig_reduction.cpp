// SPDX-License-Identifier: Apache-2.0
// Payne and Hanek's reduction of large sine and cosine arguments by multiples of pi/64.
#include "portable_math/trig_reduction.h"

#include "portable_math/float_bits.h"
#include "portable_math/tables.h"

namespace gnsensors::portable_math {

namespace {

// pi/64 to 107 bits, to scale the fraction of Payne and Hanek's reduction.
constexpr DoubleDouble kPiOver64 = {0x1.921fb54442d18p-5, 0x1.1a62633145c07p-59};

using reduction::kTurnMask;

// Binary-search count of the leading zero bits of a nonzero word.
int LeadingZeros(uint64_t w)
{
    int n = 0;
    for (int step = 32; step > 0; step /= 2) {
        if ((w >> (64 - step)) == 0) {
            w <<= step;
            n += step;
        }
    }
    return n;
}

// The 64 bits of a little-endian array of 32-bit limbs that start at bit pos (limbs[pos / 32 + 2] must exist).
uint64_t BitsFrom(const uint32_t *limbs, uint32_t pos)
{
    const uint32_t word = pos / 32;
    const uint32_t shift = pos % 32;
    const uint64_t low = limbs[word] | (static_cast<uint64_t>(limbs[word + 1]) << 32);
    if (shift == 0) {
        return low;
    }
    return (low >> shift) | (static_cast<uint64_t>(limbs[word + 2]) << (64 - shift));
}

}  // namespace

TrigReduced ReducePayneHanek(double x)
{
    // |x| = m * 2^e with m a 53-bit integer (x is normal here).
    const uint64_t bits = BitsOf(x);
    const uint64_t m = (bits & kMantissaMask) | kImplicitBit;
    const int e = static_cast<int>((bits >> kMantissaBits) & kExponentField) - (kExponentBias + kMantissaBits);

    // x * 64/pi = m * 2^(e + 5) * sum_i b_i 2^-i over the bits b_i of 2/pi. A bit with i <= e - 2 adds a
    // multiple of 2^7 = 128, a whole turn, so the product needs the bits from e - 1 on: a window of 7 words
    // (224 bits) from the word that holds bit e - 1. The bits beyond the window add less than 2^-133.
    const int firstWord = (e >= 2) ? (e - 2) / 32 : 0;
    const int firstBit = 1 + 32 * firstWord;

    // m times the window, in 32-bit limbs, least significant first. Two zero limbs above the product keep
    // BitsFrom within the array for the smallest x (e = -79).
    uint32_t limbs[12] = {};
    const uint64_t m0 = m & 0xffffffffu;
    const uint64_t m1 = m >> 32;
    for (int i = 0; i < 7; ++i) {
        const uint64_t w = kTwoOverPiWords[firstWord + 6 - i];
        const uint64_t low = w * m0 + limbs[i];
        limbs[i] = static_cast<uint32_t>(low);
        const uint64_t high = w * m1 + limbs[i + 1] + (low >> 32);
        limbs[i + 1] = static_cast<uint32_t>(high);
        limbs[i + 2] = static_cast<uint32_t>(high >> 32);
    }

    // The window ends at bit firstBit + 223 of 2/pi, so the binary point of x * 64/pi lies above bit
    // firstBit + 223 - (e + 5) of the product: at bit 186 to 217 for e >= 2, at most 298 below.
    const uint32_t point = static_cast<uint32_t>(firstBit + 218 - e);
    uint32_t n = static_cast<uint32_t>(BitsFrom(limbs, point)) & kTurnMask;
    uint64_t fracHi = BitsFrom(limbs, point - 64);
    uint64_t fracLo = BitsFrom(limbs, point - 128);

    // A fraction of 1/2 or more rounds k up and leaves r = (fraction - 1) pi/64: negate the 128-bit fraction.
    bool negative = false;
    if ((fracHi >> 63) != 0) {
        n = (n + 1) & kTurnMask;
        negative = true;
        fracLo = ~fracLo + 1;
        fracHi = ~fracHi + (fracLo == 0 ? 1 : 0);
    }

    // The fraction, at most 1/2, as a double-double: its leading 53 bits exactly, then the next 53.
    DoubleDouble f = {0.0, 0.0};
    if (fracHi != 0 || fracLo != 0) {
        int shift = 0;
        if (fracHi == 0) {
            fracHi = fracLo;
            fracLo = 0;
            shift = 64;
        }
        const int z = LeadingZeros(fracHi);
        if (z > 0) {
            fracHi = (fracHi << z) | (fracLo >> (64 - z));
            fracLo <<= z;
        }
        shift += z;
        // fracHi's 11 bits after its leading 53 open the next 53, which fracLo's top 42 complete.
        constexpr uint64_t kAfterLeading53 = (uint64_t{1} << 11) - 1;
        f.hi = static_cast<double>(fracHi >> 11) * PowerOfTwo(-53 - shift);
        f.lo = static_cast<double>(((fracHi & kAfterLeading53) << 42) | (fracLo >> 22)) * PowerOfTwo(-106 - shift);
    }

    // r = f * pi/64, to about 2^-104 relative.
    const DoubleDouble p = TwoProduct(f.hi, kPiOver64.hi);
    DoubleDouble r = FastTwoSum(p.hi, p.lo + (f.hi * kPiOver64.lo + f.lo * kPiOver64.hi));
    if (negative) {
        r = {-r.hi, -r.lo};
    }
    // sin and cos of -x: the multiple and the remainder change sign.
    if ((bits & kSignBit) != 0) {
        n = (128u - n) & kTurnMask;
        r = {-r.hi, -r.lo};
    }
    return {n, r};
}

}  // namespace gnsensors::portable_math
