// SPDX-License-Identifier: Apache-2.0
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "tests/matrix/matrix_oracle.h"

namespace {

using gnsensors::test::Dense;
using gnsensors::test::Flat;
using gnsensors::test::kMatrixTestSeed;
using gnsensors::test::RandomDense;
using gnsensors::test::ToFlat;

// The matrix family's results (gnsensors/matrix.h), short for the tables.
constexpr int kOk = GNSENSORS_MATRIX_OK;
constexpr int kSingular = GNSENSORS_MATRIX_SINGULAR;

// Each component of a unit vector whose three magnitudes are equal, as the row of largest doubles
// expects.
const double kInvSqrt3 = 1.0 / std::sqrt(3.0);

TEST(DotAndNorm, MatchTheReference)
{
    std::mt19937_64 rng(kMatrixTestSeed + 20);
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const Dense a = RandomDense(rng, n, 1);
        const Dense b = RandomDense(rng, n, 1);
        const Flat af = ToFlat(a);
        const Flat bf = ToFlat(b);
        // The reference may add its terms in another order, so this is no exact comparison: the
        // bound grows with the number of rounded additions, up to 1.6e-14 at length 16.
        EXPECT_NEAR(Dot(af.data(), bf.data(), n), a.col(0).dot(b.col(0)), 1e-15 * n);
        EXPECT_NEAR(Norm(af.data(), n), a.norm(), 1e-15 * n);
    }
}

TEST(DotAndNorm, SumInIndexOrderFromZero)
{
    // Only a sum taken from 0.0 in index order gives exactly 1 here (1e16 absorbs the first 1).
    const Flat terms = {1e16, 1, -1e16, 1};
    const Flat ones = {1, 1, 1, 1};
    EXPECT_EQ(Dot(terms.data(), ones.data(), 4), 1.0);
    // -0.0 * 1 added to 0.0 is +0.0.
    const Flat negativeZero = {-0.0};
    // A sum started from the first product instead of 0.0 would keep the sign bit and fail here.
    EXPECT_FALSE(std::signbit(Dot(negativeZero.data(), ones.data(), 1)));
    const Flat pythagorean = {3, 4};
    EXPECT_EQ(Norm(pythagorean.data(), 2), 5.0);
}

// The leading NaN would turn either result into NaN if an element were used, so an exact 0.0 shows
// that none contributed.
TEST(DotAndNorm, EmptyLengthsGiveZero)
{
    const Flat a = {NAN, 2};
    for (int n : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Dot(a.data(), a.data(), n), 0.0);
        EXPECT_EQ(Norm(a.data(), n), 0.0);
    }
}

TEST(Cross3, AxesAndReference)
{
    struct Row {
        const char *name;
        Flat a, b, w;
    };
    const Row rows[] = {
        {"x cross y", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"y cross z", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"z cross x", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"y cross x", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"parallel", {1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // NaN equals nothing, so a component that Cross3 failed to write cannot pass the
        // comparison below.
        Flat w(3, NAN);
        Cross3(row.a.data(), row.b.data(), w.data());
        // Small integers make each product exact, which allows ==. It also treats -0.0 as 0.0, so
        // the sign of a zero component is left open.
        EXPECT_EQ(w, row.w);
    }
    std::mt19937_64 rng(kMatrixTestSeed + 21);
    for (int trial = 0; trial < 20; ++trial) {
        const Eigen::Vector3d a = RandomDense(rng, 3, 1);
        const Eigen::Vector3d b = RandomDense(rng, 3, 1);
        Eigen::Vector3d w;
        Cross3(a.data(), b.data(), w.data());
        EXPECT_LE((w - a.cross(b)).cwiseAbs().maxCoeff(), 1e-15);
    }
}

TEST(Normv3, UnitVectorsAndRefusals)
{
    struct Row {
        const char *name;
        Flat v;
        int status;
        Flat u;  // expected output; untouched (NaN) on 3
    };
    // The threshold itself is refused: 1e-12 gives kSingular, while 2e-12 is normalised. For the
    // first overflow row, dividing by 4e200 gives (0.75, 0, -1) with norm 1.25, hence (0.6, 0,
    // -0.8).
    const Row rows[] = {
        {"3-0-4 triangle", {3, 0, 4}, 0, {0.6, 0, 0.8}},
        {"already unit", {0, -1, 0}, 0, {0, -1, 0}},
        {"zero vector", {0, 0, 0}, kSingular, {NAN, NAN, NAN}},
        {"below the threshold", {1e-13, 0, 0}, kSingular, {NAN, NAN, NAN}},
        {"at the threshold", {1e-12, 0, 0}, kSingular, {NAN, NAN, NAN}},
        {"just above the threshold", {2e-12, 0, 0}, kOk, {1, 0, 0}},
        // The squares overflow: the vector is scaled by its largest magnitude first.
        {"squares overflow", {3e200, 0, -4e200}, kOk, {0.6, 0, -0.8}},
        {"largest doubles", {DBL_MAX, -DBL_MAX, DBL_MAX}, kOk, {kInvSqrt3, -kInvSqrt3, kInvSqrt3}},
        {"one huge component", {1.0, DBL_MAX, -1e-300}, kOk, {0, 1, 0}},
        // No direction: refused rather than a NaN or zero vector reported as normalised.
        {"NaN component", {NAN, 1, 1}, kSingular, {NAN, NAN, NAN}},
        {"infinite component", {0, INFINITY, 0}, kSingular, {NAN, NAN, NAN}},
        {"infinite and NaN", {-INFINITY, NAN, 1}, kSingular, {NAN, NAN, NAN}},
        {"infinite beside a huge one", {DBL_MAX, -INFINITY, 0}, kSingular, {NAN, NAN, NAN}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flat u(3, NAN);
        EXPECT_EQ(Normv3(row.v.data(), u.data()), row.status);
        for (size_t i = 0; i < 3; ++i) {
            if (std::isnan(row.u[i])) {
                EXPECT_TRUE(std::isnan(u[i])) << i;
            } else {
                // Doubles from 0.5 to 1 lie about 1.1e-16 apart, so for 0.6, 0.8, kInvSqrt3 and 1
                // this bound accepts only the very same double. It still lets a tiny remainder
                // stand for 0, such as 1.0 / DBL_MAX in the row with one huge component.
                EXPECT_NEAR(u[i], row.u[i], 1e-16) << i;
            }
        }
        // Input and output may be the same array: the result must equal the separate-output one
        // exactly, so no component may be overwritten while it is still needed.
        Flat inPlace = row.v;
        EXPECT_EQ(Normv3(inPlace.data(), inPlace.data()), row.status);
        if (row.status == kOk) {
            EXPECT_EQ(inPlace, u);
        } else {
            // Completes the check on refusals: NaN written to the NaN-filled u above would go
            // unnoticed, but here it would replace the input. Bytes are compared because a NaN
            // component is not equal to itself.
            EXPECT_EQ(std::memcmp(inPlace.data(), row.v.data(), 3 * sizeof(double)), 0);
        }
    }
}

// Vectors whose squares overflow, against a norm formed in long double (whose range holds their squares):
// the scaled path gives the unit vector to a few rounding errors.
TEST(Normv3, HugeVectorsAgreeWithAWideReference)
{
    std::mt19937_64 random(kMatrixTestSeed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    // From 513 up, a component can reach 2^512, whose square 2^1024 is past the largest double. At
    // 1023 the components themselves stay finite, since the mantissa does not exceed 1 in
    // magnitude.
    std::uniform_int_distribution<int> exponent(513, 1023);
    for (int i = 0; i < 2000; ++i) {
        const int e = exponent(random);
        // The third component is scaled down by a further 0 to 280 binary orders, so the vectors
        // range from comparable components to one that hardly counts. A braced list is evaluated
        // left to right, which fixes the order of the random draws.
        const Flat v = {std::ldexp(mantissa(random), e), std::ldexp(mantissa(random), e),
                        std::ldexp(mantissa(random), e - (i % 8) * 40)};
        // Widening one factor makes the whole product long double; a plain double product would
        // already be infinite before the sum.
        const long double norm = std::sqrt(static_cast<long double>(v[0]) * v[0] +
                                           static_cast<long double>(v[1]) * v[1] +
                                           static_cast<long double>(v[2]) * v[2]);
        Flat u(3, NAN);
        ASSERT_EQ(Normv3(v.data(), u.data()), GNSENSORS_MATRIX_OK) << i;
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_NEAR(u[k], static_cast<double>(v[k] / norm), 4e-16) << i << " " << k;
        }
    }
}

TEST(AddVector, LinearCombinationAlsoInPlace)
{
    const Flat a = {1, 2, 3};
    const Flat b = {10, 20, 30};
    // The values are -3, -6 and -9, all exact in double, so the results can be compared with ==.
    const Flat expected = {1 * 2.0 + 10 * -0.5, 2 * 2.0 + 20 * -0.5, 3 * 2.0 + 30 * -0.5};
    Flat w(3, NAN);
    AddVector(a.data(), b.data(), w.data(), 3, 2.0, -0.5);
    EXPECT_EQ(w, expected);
    Flat inA = a;
    AddVector(inA.data(), b.data(), inA.data(), 3, 2.0, -0.5);
    EXPECT_EQ(inA, expected);
    Flat inB = b;
    AddVector(a.data(), inB.data(), inB.data(), 3, 2.0, -0.5);
    EXPECT_EQ(inB, expected);
    Flat untouched = {7, 7, 7};
    AddVector(a.data(), b.data(), untouched.data(), 0, 2.0, -0.5);
    EXPECT_EQ(untouched, (Flat{7, 7, 7}));
}

TEST(GetVectorNorm, SinglePrecisionNorm)
{
    const std::vector<float> pythagorean = {3, 4};
    EXPECT_EQ(GetVectorNorm(pythagorean.data(), 2), 5.0f);
    EXPECT_EQ(GetVectorNorm(pythagorean.data(), 0), 0.0f);
    const std::vector<float> ones(255, 1.0f);
    EXPECT_EQ(GetVectorNorm(ones.data(), 255), std::sqrt(255.0f));
    // The sum is formed in float: 2^24 plus four 1s stays 2^24, while a double sum would give a norm of
    // 4096 + 2^-11, which float represents.
    const std::vector<float> terms = {4096.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // 4096 squared is 2^24, where the next float is 2 away: adding 1 is a tie that rounds back to
    // 2^24, four times over. Adding the 1s first would reach 2^24 + 4, so the index order matters
    // too.
    EXPECT_EQ(GetVectorNorm(terms.data(), 5), 4096.0f);
}

// NormalizeVector works in place and its result is not a status: where Normv3 refuses a negligible
// vector, this one sets the first element to 1 and leaves the others, so {1e-13, 5e-14} becomes
// {1, 5e-14}.
TEST(NormalizeVector, UnitVectorsAndTheNullVectorRule)
{
    struct Row {
        const char *name;
        std::vector<float> v;
        std::vector<float> expected;
    };
    const Row rows[] = {
        {"3-4 triangle", {3, 4}, {0.6f, 0.8f}},
        {"three zeros become the first axis", {0, 0, 0}, {1, 0, 0}},
        {"a negligible vector keeps its other entries", {1e-13f, 5e-14f}, {1, 5e-14f}},
        {"one element", {-2}, {-1}},
        {"tiny but above the bound", {3e-12f, 4e-12f}, {0.6f, 0.8f}},
        // The float squares overflow: the vector is scaled by its largest magnitude first.
        {"squares overflow float", {3e20f, -4e20f}, {0.6f, -0.8f}},
        {"largest floats", {FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX}, {0.5f, 0.5f, -0.5f, 0.5f}},
        {"one huge element", {1e-30f, -1e30f, 2.0f}, {0, -1, 2e-30f}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> v = row.v;
        NormalizeVector(v.data(), static_cast<uint8_t>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) {
            // The tolerance is relative (4 units in the last place), so expected entries as small
            // as 5e-14 and 2e-30 are really checked; an absolute bound would accept 0 for them.
            EXPECT_FLOAT_EQ(v[i], row.expected[i]) << i;
        }
    }
}

// A NaN or infinite element leaves the vector exactly as it was, rather than writing NaN or zeros.
TEST(NormalizeVector, NonFiniteElementsLeaveTheVectorAlone)
{
    // NaN appears first and last: a search for the largest magnitude by plain comparisons can pass
    // over a NaN, as after the two FLT_MAX entries.
    const std::vector<float> rows[] = {
        {NAN, 1.0f},
        {3.0f, INFINITY, 4.0f},
        {-INFINITY},
        {FLT_MAX, FLT_MAX, NAN},
        {INFINITY, -INFINITY, 0.0f},
    };
    for (const std::vector<float> &row : rows) {
        SCOPED_TRACE(row.size());
        std::vector<float> v = row;
        NormalizeVector(v.data(), static_cast<uint8_t>(v.size()));
        EXPECT_EQ(std::memcmp(v.data(), row.data(), row.size() * sizeof(float)), 0);
    }
}

TEST(NormalizeVector, EmptyVectorIsLeftAlone)
{
    // An empty vector has norm 0, so applying the null-vector rule to it would write 1 over this
    // element, which lies beyond the given length.
    float v[1] = {42.0f};
    NormalizeVector(v, 0);
    EXPECT_EQ(v[0], 42.0f);
}

}  // namespace
