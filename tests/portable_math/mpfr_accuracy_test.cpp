// SPDX-License-Identifier: Apache-2.0
// Covers portable_math/sin_cos.cpp, atan.cpp, trig_reduction.cpp and tables.cpp together.
// The portable functions against MPFR, the independent reference: millions of seeded arguments over each
// range the header states, the doubles hardest to reduce, table and branch boundaries. For every range it
// prints the largest error in ulps and the share of correctly rounded results, and fails above the stated
// bound. It also checks the argument reduction and the constant tables against MPFR directly.
//
// portable_math_mpfr_test --write-reference=FILE writes the table of reference values that
// reference_values_test.cpp checks on every build (the arm64 one included, where MPFR is not available).
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "portable_math/tables.h"
#include "portable_math/trig_reduction.h"
#include "tests/portable_math/functions.h"

#ifndef GNS_PORTABLE_MATH_SAMPLES
#define GNS_PORTABLE_MATH_SAMPLES 2000000
#endif

namespace {

using namespace gnsensors::portable_math;
using namespace gnsensors::portable_math::test;

// The bound portable_math.h states for every function and argument.
constexpr double kBoundUlp = 0.51;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr uint64_t kSeed = 20240613;
// Precision of the exact values the errors are measured against.
constexpr mpfr_prec_t kExactBits = 128;
// Enough for x mod pi/2 of the largest double with 1000 bits to spare.
constexpr mpfr_prec_t kReductionBits = 2400;

// Samples per function: the build's default (fewer in unoptimised, sanitised builds), or the environment's
// GNS_PORTABLE_MATH_SAMPLES for a longer run.
uint64_t SamplesPerFunction()
{
    const char *env = std::getenv("GNS_PORTABLE_MATH_SAMPLES");
    if (env != nullptr && *env != '\0') {
        return std::strtoull(env, nullptr, 10);
    }
    return GNS_PORTABLE_MATH_SAMPLES;
}

class Mpfr {
public:
    explicit Mpfr(mpfr_prec_t bits) { mpfr_init2(value_, bits); }
    ~Mpfr() { mpfr_clear(value_); }
    Mpfr(const Mpfr &) = delete;
    Mpfr &operator=(const Mpfr &) = delete;
    mpfr_ptr get() { return value_; }

private:
    mpfr_t value_;
};

// f(a), or atan2(a, b), rounded to nearest at out's precision; returns MPFR's ternary value (0: exact).
int Exact(Function f, double a, double b, mpfr_ptr out)
{
    Mpfr x(53);
    mpfr_set_d(x.get(), a, MPFR_RNDN);
    switch (f) {
        case Function::kSin:
            return mpfr_sin(out, x.get(), MPFR_RNDN);
        case Function::kCos:
            return mpfr_cos(out, x.get(), MPFR_RNDN);
        case Function::kAtan:
            return mpfr_atan(out, x.get(), MPFR_RNDN);
        case Function::kAtan2: {
            Mpfr y(53);
            mpfr_set_d(y.get(), b, MPFR_RNDN);
            return mpfr_atan2(out, x.get(), y.get(), MPFR_RNDN);
        }
    }
    return 0;
}

// |got - exact| in units of the last place of exact (of a double in exact's binade; 2^-1074 below them).
double UlpError(double got, mpfr_ptr exact)
{
    if (!std::isfinite(got)) {
        return std::numeric_limits<double>::infinity();
    }
    if (mpfr_zero_p(exact)) {
        return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    Mpfr diff(kExactBits + 64);
    mpfr_sub_d(diff.get(), exact, got, MPFR_RNDN);
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    const long ulpExponent = std::max<long>(mpfr_get_exp(exact) - 53, -1074);
    mpfr_mul_2si(diff.get(), diff.get(), -ulpExponent, MPFR_RNDN);
    return mpfr_get_d(diff.get(), MPFR_RNDN);
}

// The correctly rounded double of f at the arguments. Rounding the 128-bit value again is correct unless
// that value lies exactly halfway between two doubles; then a more precise value decides.
double CorrectlyRounded(Function f, double a, double b)
{
    for (mpfr_prec_t bits = kExactBits; bits <= 8 * kExactBits; bits *= 2) {
        Mpfr y(bits);
        const int ternary = Exact(f, a, b, y.get());
        const double nearest = mpfr_get_d(y.get(), MPFR_RNDN);
        const double below = mpfr_get_d(y.get(), MPFR_RNDD);
        const double above = mpfr_get_d(y.get(), MPFR_RNDU);
        if (ternary == 0 || below == above) {
            return nearest;  // exact, or within 2^-128 of a double
        }
        Mpfr midpoint(bits);
        mpfr_set_d(midpoint.get(), below, MPFR_RNDN);
        mpfr_add_d(midpoint.get(), midpoint.get(), above, MPFR_RNDN);
        mpfr_div_2ui(midpoint.get(), midpoint.get(), 1, MPFR_RNDN);
        if (!mpfr_equal_p(y.get(), midpoint.get())) {
            return nearest;
        }
    }
    ADD_FAILURE() << "no correct rounding found for " << NameOf(f) << std::hexfloat << "(" << a << ", " << b << ")";
    return 0.0;
}

// Largest error and correctly rounded share of a set of cases.
struct Stats {
    uint64_t count = 0;
    uint64_t correctlyRounded = 0;
    double maxUlp = 0.0;
    double worstA = 0.0;
    double worstB = 0.0;

    void Add(double ulp, bool rounded, double a, double b)
    {
        ++count;
        correctlyRounded += rounded ? 1 : 0;
        if (ulp > maxUlp || std::isnan(ulp)) {
            maxUlp = std::isnan(ulp) ? std::numeric_limits<double>::infinity() : ulp;
            worstA = a;
            worstB = b;
        }
    }
    void Merge(const Stats &other)
    {
        count += other.count;
        correctlyRounded += other.correctlyRounded;
        if (other.maxUlp > maxUlp) {
            maxUlp = other.maxUlp;
            worstA = other.worstA;
            worstB = other.worstB;
        }
    }
};

// Measures one case into stats.
void Measure(Function f, double a, double b, Stats *stats)
{
    const double got = Evaluate(f, a, b);
    Mpfr exact(kExactBits);
    Exact(f, a, b, exact.get());
    const double ulp = UlpError(got, exact.get());
    // Only a result near a midpoint can differ from the rounded 128-bit value; check those precisely.
    const bool rounded =
        ulp < 0.4999 ? true : (ulp > 0.5001 ? false : BitsOf(got) == BitsOf(CorrectlyRounded(f, a, b)));
    stats->Add(ulp, rounded, a, b);
}

unsigned WorkerCount()
{
    // MPFR keeps its caches per thread only when built thread-safe.
    if (mpfr_buildopt_tls_p() == 0) {
        return 1;
    }
    return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

// Measures case(i) for i in [0, count) on several threads.
template <class Case>
Stats MeasureAll(Function f, uint64_t count, const Case &caseOf)
{
    const unsigned workers = WorkerCount();
    std::vector<Stats> parts(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (uint64_t i = w; i < count; i += workers) {
                double a = 0.0;
                double b = 0.0;
                caseOf(i, &a, &b);
                Measure(f, a, b, &parts[w]);
            }
            mpfr_free_cache();
            mpfr_mp_memory_cleanup();
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    Stats all;
    for (const Stats &p : parts) {
        all.Merge(p);
    }
    return all;
}

void Report(Function f, const char *range, const Stats &s)
{
    const double share = s.count == 0 ? 0.0 : static_cast<double>(s.correctlyRounded) / static_cast<double>(s.count);
    std::printf("  %-5s  %-52s %9" PRIu64 "  max %.4f ulp  %8.4f%% correctly rounded\n", NameOf(f), range, s.count,
                s.maxUlp, 100.0 * share);
    std::fflush(stdout);
}

// Seeded arguments: the i-th draw of a range is a function of (seed, range, i) alone, so the set does not
// depend on the number of threads.
class Draw {
public:
    Draw(uint64_t salt, uint64_t index)
        : state_(kSeed ^ (salt * 0xd1b54a32d192ed03u) ^ (index * 0x9e3779b97f4a7c15u))
    {
    }
    uint64_t Next()
    {
        // SplitMix64.
        uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    double Signed(double magnitude) { return (Next() & 1) != 0 ? -magnitude : magnitude; }
    // |x| in [2^lo, 2^hi) with a uniform exponent and mantissa, either sign (normal doubles only).
    double LogUniform(int lo, int hi)
    {
        const uint64_t exponent = static_cast<uint64_t>(lo + 1023) + Next() % static_cast<uint64_t>(hi - lo);
        return Signed(FromBits((exponent << 52) | (Next() & 0x000fffffffffffffu)));
    }
    double AnyFinite()
    {
        for (;;) {
            const uint64_t bits = Next();
            if ((bits & 0x7ff0000000000000u) != 0x7ff0000000000000u) {
                return FromBits(bits);
            }
        }
    }

private:
    uint64_t state_;
};

struct Range {
    Function f;
    const char *name;
    double share;  // of the samples per function
    void (*draw)(Draw &, double *a, double *b);
};

const Range kRanges[] = {
    {kSin, "[-pi, pi]", 0.4, [](Draw &d, double *a, double *) { *a = d.Uniform(-kPi, kPi); }},
    {kSin, "2^-27 <= |x| < 4, log-uniform", 0.2, [](Draw &d, double *a, double *) { *a = d.LogUniform(-27, 2); }},
    {kSin, "pi <= |x| < 2^9", 0.2, [](Draw &d, double *a, double *) { *a = d.Signed(d.Uniform(kPi, 512.0)); }},
    {kSin, "2^9 <= |x| < 2^1024, log-uniform", 0.2, [](Draw &d, double *a, double *) { *a = d.LogUniform(9, 1024); }},
    {kCos, "[-pi, pi]", 0.4, [](Draw &d, double *a, double *) { *a = d.Uniform(-kPi, kPi); }},
    {kCos, "2^-27 <= |x| < 4, log-uniform", 0.2, [](Draw &d, double *a, double *) { *a = d.LogUniform(-27, 2); }},
    {kCos, "pi <= |x| < 2^9", 0.2, [](Draw &d, double *a, double *) { *a = d.Signed(d.Uniform(kPi, 512.0)); }},
    {kCos, "2^9 <= |x| < 2^1024, log-uniform", 0.2, [](Draw &d, double *a, double *) { *a = d.LogUniform(9, 1024); }},
    {kAtan, "[-1, 1]", 0.4, [](Draw &d, double *a, double *) { *a = d.Uniform(-1.0, 1.0); }},
    {kAtan, "1 <= |x| < 2^40, log-uniform", 0.3, [](Draw &d, double *a, double *) { *a = d.LogUniform(0, 40); }},
    {kAtan, "any finite double (random bits)", 0.3, [](Draw &d, double *a, double *) { *a = d.AnyFinite(); }},
    {kAtan2, "|y|, |x| in 2^-10 .. 2^27 (ECEF-sized), any signs", 0.4,
     [](Draw &d, double *a, double *b) {
         *a = d.LogUniform(-10, 27);
         *b = d.LogUniform(-10, 27);
     }},
    {kAtan2, "y, x in [-1, 1]", 0.2,
     [](Draw &d, double *a, double *b) {
         *a = d.Uniform(-1.0, 1.0);
         *b = d.Uniform(-1.0, 1.0);
     }},
    {kAtan2, "one ECEF-sized, the other any finite double", 0.2,
     [](Draw &d, double *a, double *b) {
         *a = d.LogUniform(-10, 27);
         *b = d.AnyFinite();
         if ((d.Next() & 1) != 0) {
             std::swap(*a, *b);
         }
     }},
    {kAtan2, "y, x any finite doubles (random bits)", 0.2,
     [](Draw &d, double *a, double *b) {
         *a = d.AnyFinite();
         *b = d.AnyFinite();
     }},
};

uint64_t RangeSamples(const Range &range)
{
    return static_cast<uint64_t>(static_cast<double>(SamplesPerFunction()) * range.share);
}

void RangeArgument(const Range &range, uint64_t i, double *a, double *b)
{
    Draw d(static_cast<uint64_t>(&range - kRanges) + 1, i);
    *b = 0.0;
    range.draw(d, a, b);
}

// Doubles x = q 2^e (q < 2^53) nearest to multiples of pi/2: the denominators q of the continued fraction
// convergents of 2^e * 2/pi mod 1 make |q 2^e * 2/pi - p| smallest for their size. With every exponent from
// -52 to 971 (x >= 1) this finds the hardest argument reductions, the worst of all doubles among them.
std::vector<double> HardReductions()
{
    std::vector<double> xs;
    Mpfr twoOverPi(kReductionBits);
    mpfr_const_pi(twoOverPi.get(), MPFR_RNDN);
    mpfr_ui_div(twoOverPi.get(), 2, twoOverPi.get(), MPFR_RNDN);
    Mpfr rest(kReductionBits);
    Mpfr term(kReductionBits);
    for (int e = -52; e <= 971; ++e) {
        mpfr_mul_2si(rest.get(), twoOverPi.get(), e, MPFR_RNDN);
        mpfr_frac(rest.get(), rest.get(), MPFR_RNDN);
        // Denominators q(-1) = 0, q(0) = 1, q(k) = a(k) q(k-1) + q(k-2) for the partial quotients a(k).
        double qPrev = 0.0;
        double q = 1.0;
        for (int k = 0; k < 100 && !mpfr_zero_p(rest.get()); ++k) {
            mpfr_ui_div(rest.get(), 1, rest.get(), MPFR_RNDN);
            mpfr_floor(term.get(), rest.get());
            mpfr_sub(rest.get(), rest.get(), term.get(), MPFR_RNDN);
            const double next = mpfr_get_d(term.get(), MPFR_RNDN) * q + qPrev;
            if (next >= 0x1p53) {
                break;
            }
            qPrev = q;
            q = next;
            const double x = std::ldexp(q, e);
            if (x >= 1.0) {
                xs.push_back(x);
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

// |x - k pi/2| for the nearest multiple, as a double.
double DistanceToMultipleOfHalfPi(double x)
{
    Mpfr halfPi(kReductionBits);
    mpfr_const_pi(halfPi.get(), MPFR_RNDN);
    mpfr_div_2ui(halfPi.get(), halfPi.get(), 1, MPFR_RNDN);
    Mpfr r(kReductionBits);
    mpfr_set_d(r.get(), x, MPFR_RNDN);
    mpfr_remainder(r.get(), r.get(), halfPi.get(), MPFR_RNDN);
    return std::fabs(mpfr_get_d(r.get(), MPFR_RNDN));
}

// Table points, branch thresholds and their neighbours.
std::vector<double> Neighbours(double x, int ulps)
{
    std::vector<double> out;
    double down = x;
    double up = x;
    out.push_back(x);
    for (int i = 0; i < ulps; ++i) {
        down = std::nextafter(down, 0.0);
        up = std::nextafter(up, std::numeric_limits<double>::infinity());
        out.push_back(down);
        if (std::isfinite(up)) {
            out.push_back(up);
        }
    }
    return out;
}

// Each seed and its neighbours within 2 ulps, with both signs.
std::vector<double> SignedNeighbours(const std::vector<double> &seeds)
{
    std::vector<double> xs;
    for (const double s : seeds) {
        for (const double x : Neighbours(s, 2)) {
            xs.push_back(x);
            xs.push_back(-x);
        }
    }
    return xs;
}

std::vector<double> SinCosBoundaries()
{
    std::vector<double> seeds = {0x1p-27, 512.0, 0x1p1023, DBL_MAX, 1e22, 1e300};
    Mpfr v(kReductionBits);
    for (int k = 1; k <= 2000; ++k) {
        // (k + 1/2) pi/64 separates two table points; k pi/2 is where the result vanishes.
        mpfr_const_pi(v.get(), MPFR_RNDN);
        mpfr_mul_d(v.get(), v.get(), (k + 0.5) / 64.0, MPFR_RNDN);
        seeds.push_back(mpfr_get_d(v.get(), MPFR_RNDN));
        if (k <= 400) {
            mpfr_const_pi(v.get(), MPFR_RNDN);
            mpfr_mul_ui(v.get(), v.get(), static_cast<unsigned long>(k), MPFR_RNDN);
            mpfr_div_2ui(v.get(), v.get(), 1, MPFR_RNDN);
            seeds.push_back(mpfr_get_d(v.get(), MPFR_RNDN));
        }
    }
    return SignedNeighbours(seeds);
}

std::vector<double> AtanBoundaries()
{
    std::vector<double> seeds = {1.0, 0x1p-40, 0x1p40, 0x1p53, DBL_MAX, DBL_MIN, 0x1p-1074};
    for (int i = 0; i < 64; ++i) {
        // Halfway between table points, on both sides of 1.
        seeds.push_back((i + 0.5) / 64.0);
        seeds.push_back(64.0 / (i + 0.5));
    }
    return SignedNeighbours(seeds);
}

// (y, x) pairs: ratios at the table's halfway points, the diagonal, the tiny-ratio threshold and the
// scaling thresholds, at several scales, in all four quadrants and both octants.
std::vector<std::pair<double, double>> Atan2Boundaries()
{
    const double scales[] = {1e-3, 1.0, 6378137.0, 1e8, 0x1p-700, 0x1p600, 0x1p650, 0x1p-1000, 0x1p1000, 0x1p-1060};
    std::vector<double> ratios = {1.0, 0x1p-40, 0x1.0000000000001p-40, 0x1.fffffffffffffp-41, 0x1.fffffffffffffp-1};
    for (int i = 0; i < 64; ++i) {
        ratios.push_back((i + 0.5) / 64.0);
        ratios.push_back(std::nextafter((i + 0.5) / 64.0, 0.0));
    }
    std::vector<std::pair<double, double>> pairs;
    for (const double s : scales) {
        for (const double r : ratios) {
            const double big = s;
            const double small = s * r;
            for (int signs = 0; signs < 4; ++signs) {
                const double sy = (signs & 1) != 0 ? -1.0 : 1.0;
                const double sx = (signs & 2) != 0 ? -1.0 : 1.0;
                pairs.emplace_back(sy * small, sx * big);
                pairs.emplace_back(sy * big, sx * small);
            }
        }
    }
    for (const double d : Neighbours(0x1p600, 2)) {
        pairs.emplace_back(0.3 * d, d);
        pairs.emplace_back(d, -0.7 * d);
    }
    for (const double d : Neighbours(0x1p-600, 2)) {
        pairs.emplace_back(0.3 * d, d);
        pairs.emplace_back(-d, 0.7 * d);
    }
    return pairs;
}

void ExpectWithinBound(Function f, const char *range, const Stats &s)
{
    Report(f, range, s);
    EXPECT_LT(s.maxUlp, kBoundUlp) << NameOf(f) << " over " << range << ": worst at " << std::hexfloat << s.worstA
                                   << ", " << s.worstB;
}

void RunRanges(Function f)
{
    for (const Range &range : kRanges) {
        if (range.f == f) {
            const Stats s = MeasureAll(f, RangeSamples(range),
                                       [&](uint64_t i, double *a, double *b) { RangeArgument(range, i, a, b); });
            ExpectWithinBound(f, range.name, s);
        }
    }
}

template <class Args>
void RunCases(Function f, const char *name, const std::vector<Args> &cases)
{
    const Stats s = MeasureAll(f, cases.size(), [&](uint64_t i, double *a, double *b) {
        if constexpr (std::is_same_v<Args, double>) {
            *a = cases[i];
            *b = 0.0;
        } else {
            *a = cases[i].first;
            *b = cases[i].second;
        }
    });
    ExpectWithinBound(f, name, s);
}

TEST(PortableMathMpfr, Sin)
{
    RunRanges(kSin);
    RunCases(kSin, "hardest reductions (continued fractions of 2/pi)", HardReductions());
    RunCases(kSin, "table points, thresholds and neighbours", SinCosBoundaries());
}

TEST(PortableMathMpfr, Cos)
{
    RunRanges(kCos);
    RunCases(kCos, "hardest reductions (continued fractions of 2/pi)", HardReductions());
    RunCases(kCos, "table points, thresholds and neighbours", SinCosBoundaries());
}

TEST(PortableMathMpfr, Atan)
{
    RunRanges(kAtan);
    RunCases(kAtan, "table points, thresholds and neighbours", AtanBoundaries());
}

TEST(PortableMathMpfr, Atan2)
{
    RunRanges(kAtan2);
    RunCases(kAtan2, "table points, thresholds and scales, all quadrants", Atan2Boundaries());
}

// Arguments known as hard: the first two are the doubles nearest to a multiple of pi/2 overall and below 2^24;
// the others are classic test values (1e22 tripped the x87's sin) but, as MPFR shows, not close to a multiple.
TEST(PortableMathMpfr, KnownHardArguments)
{
    struct Row {
        double x;
        bool nearMultiple;  // within 2^-60 of a multiple of pi/2
    };
    const Row rows[] = {
        {0x1.6ac5b262ca1ffp+849, true},  // 6381956970095103 * 2^797 = 5.319372648326541e+255
        {0x1.6c6cbc45dc8dep+5, true},    // 45.55...: 2^-60.49 from 29 pi/2
        {1e22, false},
        {0x1p1023, false},
        {DBL_MAX, false},
        {0x1.921fb54442d18p+0, false},  // pi/2 rounded: 2^-53.9 away
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << row.x);
        EXPECT_EQ(DistanceToMultipleOfHalfPi(row.x) < 0x1p-60, row.nearMultiple);
        for (const Function f : {kSin, kCos}) {
            for (const double x : {row.x, -row.x}) {
                Stats s;
                Measure(f, x, 0.0, &s);
                EXPECT_LT(s.maxUlp, kBoundUlp) << NameOf(f);
            }
        }
    }
    // The generated set holds the overall worst case and nothing closer to a multiple of pi/2 than it.
    const std::vector<double> hard = HardReductions();
    double closest = 1.0;
    double closestX = 0.0;
    for (const double x : hard) {
        const double d = DistanceToMultipleOfHalfPi(x);
        if (d < closest) {
            closest = d;
            closestX = x;
        }
    }
    std::printf("  %zu hard reductions; closest to a multiple of pi/2: %a at 2^%.2f\n", hard.size(), closestX,
                std::log2(closest));
    EXPECT_EQ(closestX, 0x1.6ac5b262ca1ffp+849);
}

// x - (n pi/64 + r) mod 2 pi within the bound trig_reduction.h states: 2^-100 |r| + 2^-123.
::testing::AssertionResult ReducedWithinBound(double x, const TrigReduced &red)
{
    Mpfr pi(kReductionBits);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    Mpfr step(kReductionBits);
    mpfr_div_2ui(step.get(), pi.get(), 6, MPFR_RNDN);
    Mpfr turn(kReductionBits);
    mpfr_mul_2ui(turn.get(), pi.get(), 1, MPFR_RNDN);
    Mpfr err(kReductionBits);
    mpfr_set_d(err.get(), x, MPFR_RNDN);
    Mpfr t(kReductionBits);
    mpfr_mul_ui(t.get(), step.get(), red.n, MPFR_RNDN);
    mpfr_sub(err.get(), err.get(), t.get(), MPFR_RNDN);
    mpfr_sub_d(err.get(), err.get(), red.r.hi, MPFR_RNDN);
    mpfr_sub_d(err.get(), err.get(), red.r.lo, MPFR_RNDN);
    mpfr_remainder(err.get(), err.get(), turn.get(), MPFR_RNDN);
    const double error = std::fabs(mpfr_get_d(err.get(), MPFR_RNDN));
    const double bound = 0x1p-100 * std::fabs(red.r.hi) + 0x1p-123;
    const double maxR = 0x1.921fb54442d18p-6 * (1.0 + 0x1p-40);  // pi/128
    const bool normalised = std::fabs(red.r.lo) <= 0x1p-53 * std::fabs(red.r.hi) + 0x1p-70;
    if (red.n > 127 || error > bound || std::fabs(red.r.hi) > maxR || !normalised) {
        return ::testing::AssertionFailure() << std::hexfloat << "x = " << x << ": n = " << red.n << ", r = "
                                             << red.r.hi << " + " << red.r.lo << ", error " << error << " > " << bound;
    }
    return ::testing::AssertionSuccess();
}

TEST(PortableMathMpfr, ArgumentReduction)
{
    std::vector<double> xs = HardReductions();
    const std::vector<double> boundaries = SinCosBoundaries();
    xs.insert(xs.end(), boundaries.begin(), boundaries.end());
    for (const Range &range : kRanges) {
        if (range.f == kSin) {
            for (uint64_t i = 0; i < 20000; ++i) {
                double a = 0.0;
                double b = 0.0;
                RangeArgument(range, i, &a, &b);
                xs.push_back(a);
            }
        }
    }
    size_t failures = 0;
    for (const double x : xs) {
        if (std::fabs(x) < 0x1p-27) {
            continue;
        }
        const bool ok = ReducedWithinBound(x, ReduceTrigArgument(x)) && ReducedWithinBound(x, ReducePayneHanek(x)) &&
                        (std::fabs(x) >= kCodyWaiteLimit || ReducedWithinBound(x, ReduceCodyWaite(x)));
        if (!ok && ++failures <= 10) {
            ADD_FAILURE() << ReducedWithinBound(x, ReduceTrigArgument(x)).message() << " / "
                          << ReducedWithinBound(x, ReducePayneHanek(x)).message();
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << xs.size();
    mpfr_free_cache();
}

TEST(PortableMathMpfr, TablesAreMpfrRounded)
{
    Mpfr v(kReductionBits);
    Mpfr t(kReductionBits);
    // The words of 2/pi: 32 bits at a time from the binary point on.
    mpfr_const_pi(v.get(), MPFR_RNDN);
    mpfr_ui_div(v.get(), 2, v.get(), MPFR_RNDN);
    for (int w = 0; w < kTwoOverPiWordCount; ++w) {
        mpfr_mul_2ui(v.get(), v.get(), 32, MPFR_RNDN);
        mpfr_floor(t.get(), v.get());
        EXPECT_EQ(kTwoOverPiWords[w], mpfr_get_ui(t.get(), MPFR_RNDN)) << "word " << w;
        mpfr_sub(v.get(), v.get(), t.get(), MPFR_RNDN);
    }
    // A table entry hi + lo: hi rounded to nearest, lo the remainder rounded to nearest.
    const auto expectRounded = [&](const DoubleDouble &entry, const char *what, int i) {
        const double hi = mpfr_get_d(v.get(), MPFR_RNDN);
        mpfr_sub_d(t.get(), v.get(), hi, MPFR_RNDN);
        const double lo = mpfr_get_d(t.get(), MPFR_RNDN);
        EXPECT_EQ(BitsOf(entry.hi), BitsOf(hi)) << what << " " << i;
        EXPECT_EQ(BitsOf(entry.lo), BitsOf(lo)) << what << " " << i;
    };
    Mpfr head(26);
    for (int j = 0; j < kSinTableSize; ++j) {
        mpfr_const_pi(v.get(), MPFR_RNDN);
        mpfr_mul_ui(v.get(), v.get(), static_cast<unsigned long>(j), MPFR_RNDN);
        mpfr_div_2ui(v.get(), v.get(), 6, MPFR_RNDN);
        mpfr_sin(v.get(), v.get(), MPFR_RNDN);
        const SinTablePoint &point = kSinOfPiOver64[j];
        expectRounded({point.hi, point.lo}, "sin(j pi/64), j =", j);
        // The 26-bit head and its remainder.
        mpfr_set(head.get(), v.get(), MPFR_RNDN);
        EXPECT_EQ(BitsOf(point.head), BitsOf(mpfr_get_d(head.get(), MPFR_RNDN))) << "head of sin(j pi/64), j = " << j;
        mpfr_sub(t.get(), v.get(), head.get(), MPFR_RNDN);
        EXPECT_EQ(BitsOf(point.tail), BitsOf(mpfr_get_d(t.get(), MPFR_RNDN))) << "tail of sin(j pi/64), j = " << j;
    }
    for (int i = 0; i < kAtanTableSize; ++i) {
        mpfr_set_ui(v.get(), static_cast<unsigned long>(i), MPFR_RNDN);
        mpfr_div_2ui(v.get(), v.get(), 6, MPFR_RNDN);
        mpfr_atan(v.get(), v.get(), MPFR_RNDN);
        expectRounded(kAtanOfSixtyFourths[i], "atan(i/64), i =", i);
    }
}

// The reference table: the first arguments of every range, the hardest reductions, a sample of the boundary
// cases and a few specials, with MPFR's correctly rounded result and the portable one.
int WriteReference(const char *path)
{
    std::FILE *out = std::fopen(path, "w");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    std::fprintf(out,
                 "// Written by portable_math_mpfr_test --write-reference; do not edit. Function, argument bits\n"
                 "// (y and x for Atan2), MPFR's correctly rounded result, the portable result.\n");
    size_t entries = 0;
    const auto write = [&](Function f, double a, double b) {
        const char *names[] = {"kSin", "kCos", "kAtan", "kAtan2"};
        const double got = Evaluate(f, a, b);
        if (std::isnan(got)) {
            return;  // NaN bits are the processor's, not the function's
        }
        std::fprintf(out, "{%s, 0x%016" PRIx64 "u, 0x%016" PRIx64 "u, 0x%016" PRIx64 "u, 0x%016" PRIx64 "u},\n",
                     names[static_cast<int>(f)], BitsOf(a), BitsOf(b), BitsOf(CorrectlyRounded(f, a, b)), BitsOf(got));
        ++entries;
    };
    for (const Range &range : kRanges) {
        for (uint64_t i = 0; i < 100; ++i) {
            double a = 0.0;
            double b = 0.0;
            RangeArgument(range, i, &a, &b);
            write(range.f, a, b);
        }
    }
    std::vector<std::pair<double, double>> hard;
    for (const double x : HardReductions()) {
        hard.emplace_back(DistanceToMultipleOfHalfPi(x), x);
    }
    std::sort(hard.begin(), hard.end());
    for (size_t i = 0; i < 100 && i < hard.size(); ++i) {
        write(kSin, hard[i].second, 0.0);
        write(kCos, hard[i].second, 0.0);
    }
    const std::vector<double> sinCos = SinCosBoundaries();
    for (size_t i = 0; i < sinCos.size(); i += 128) {
        write(kSin, sinCos[i], 0.0);
        write(kCos, sinCos[i], 0.0);
    }
    const std::vector<double> atan = AtanBoundaries();
    for (size_t i = 0; i < atan.size(); i += 8) {
        write(kAtan, atan[i], 0.0);
    }
    const std::vector<std::pair<double, double>> atan2 = Atan2Boundaries();
    for (size_t i = 0; i < atan2.size(); i += 32) {
        write(kAtan2, atan2[i].first, atan2[i].second);
    }
    for (const double x : {0.0, -0.0, 0x1p-1074, DBL_MAX, -DBL_MAX}) {
        write(kSin, x, 0.0);
        write(kCos, x, 0.0);
        write(kAtan, x, 0.0);
        write(kAtan2, x, -x);
    }
    std::fclose(out);
    std::printf("%zu reference values written to %s\n", entries, path);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char kWriteReference[] = "--write-reference=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kWriteReference, sizeof kWriteReference - 1) == 0) {
            const int rc = WriteReference(argv[i] + sizeof kWriteReference - 1);
            mpfr_free_cache();
            return rc;
        }
    }
    std::printf("portable math against MPFR, %" PRIu64 " samples per function on %u threads:\n", SamplesPerFunction(),
                WorkerCount());
    const int rc = RUN_ALL_TESTS();
    mpfr_free_cache();
    mpfr_mp_memory_cleanup();
    return rc;
}
