// SPDX-License-Identifier: Apache-2.0
// The matrix family on arbitrary shapes and entries (NaN, infinities, huge and tiny values included): every
// product in every mode, the LU decomposition, the inversion, the solver and the row-major family. Besides
// surviving, each call must return a documented status, leave its outputs untouched where a failure promises
// it, and equal the in-order reference bit for bit (any two NaNs count as equal).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gnsensors/matrix.h"
#include "tests/reference/matrix_reference.h"
#include "tests/support/bit_compare.h"

namespace ref = gnsensors::reference;

namespace {

using Flat = std::vector<double>;

// std::abort ends the process, which the fuzzer reports as a crash together with the input. Unlike
// assert, the test stays active when NDEBUG is defined.
void Require(bool property)
{
    if (!property) {
        std::abort();
    }
}

// Bit for bit, any two NaNs equal.
bool Same(const Flat &a, const Flat &b)
{
    return gnsensors::test::SameOrBothNan(a, b);
}

// The stricter comparison, for outputs a failed call must not touch: Same would accept one NaN
// replaced by another there.
bool SameBytes(const Flat &a, const Flat &b)
{
    return gnsensors::test::SameBits(a, b);
}

// A dimension from -1 to 18: mostly usable, sometimes empty or negative.
int Dimension(FuzzInput &in)
{
    return static_cast<int>(in.Take<uint8_t>() % 20) - 1;
}

// Each dimension counts as at least 1, so the -1 and 0 that Dimension can return still give a
// buffer with one entry to point at: Count(-1, 5) is 5 and Count(0, 0) is 1.
size_t Count(int rows, int columns)
{
    return static_cast<size_t>(rows < 1 ? 1 : rows) * static_cast<size_t>(columns < 1 ? 1 : columns);
}

// Entries: most from a small grid of exact values, some as raw bit patterns.
double Entry(FuzzInput &in)
{
    // Codes 0 to 223 map to multiples of 1/16 from -7 to 6.9375, with 112 giving 0. The 32 codes
    // from 224 up consume eight more bytes as a raw double, the source of NaNs and infinities.
    // Once the input has run out the code is 0, so the remaining entries are -7.
    const auto code = in.Take<uint8_t>();
    if (code >= 224) {
        return in.Take<double>();
    }
    return (static_cast<double>(code) - 112.0) / 16.0;
}

Flat Entries(FuzzInput &in, size_t count)
{
    Flat f(count);
    for (double &v : f) {
        v = Entry(in);
    }
    return f;
}

// A fixed list, because raw doubles would almost never hit exactly 0 or 1, and the close values
// near 1e-12 would not come up by chance.
const double kScalars[] = {0.0, 1.0, -1.0, 0.5, 1e-12, -1e-12, 1.0000001e-12, 2.0, INFINITY, NAN};

double Scalar(FuzzInput &in)
{
    return kScalars[in.Take<uint8_t>() % (sizeof kScalars / sizeof kScalars[0])];
}

bool KnownStatus(int status)
{
    return status == GNSENSORS_MATRIX_OK || status == GNSENSORS_MATRIX_BAD_SIZE || status == GNSENSORS_MATRIX_SINGULAR;
}

// Library and reference start from copies of the same random result buffer, so whatever a mode
// keeps or reuses of the old contents has to match as well.
void Products(FuzzInput &in)
{
    const int mode = static_cast<int>(in.Take<uint8_t>() % 6) - 1;  // -1 and 4 are unknown codes
    const int n = Dimension(in);
    const int k = Dimension(in);
    const int m = Dimension(in);
    const double alpha = Scalar(in);
    const double beta = Scalar(in);
    const Flat a = Entries(in, Count(n, m));
    const Flat b = Entries(in, Count(m, k));
    const Flat r0 = Entries(in, Count(n, k));
    Flat actual = r0;
    Flat expected = r0;
    MatMul(mode, n, k, m, a.data(), b.data(), actual.data(), alpha, beta);
    ref::MatMul(mode, n, k, m, a.data(), b.data(), expected.data(), alpha, beta);
    Require(Same(actual, expected));
    // m is left out on purpose: with usable n and k but an empty m, the output is held only to the
    // reference, not to staying untouched.
    if (mode < 0 || mode > 3 || n < 1 || k < 1) {
        Require(SameBytes(actual, r0));
    }

    // With n = 3, m = 5 and k = 2 the pitch is 8, wider than each dimension. The comparisons cover
    // the whole pitch by pitch buffer, so a write into the padding is caught too.
    const int pitch = (n > m ? n : m) + (k > 0 ? k : 0) + 1;
    const Flat pa = Entries(in, Count(pitch, pitch));
    const Flat pb = Entries(in, Count(pitch, pitch));
    const Flat pr = Entries(in, Count(pitch, pitch));
    actual = pr;
    expected = pr;
    const int status = MatMulPVT(pitch, pitch, pitch, mode, n, k, m, pa.data(), pb.data(), actual.data(), alpha,
                                 beta);
    Require(KnownStatus(status));
    // This call also fills expected, so it must come before the comparison below. Require is a
    // function and evaluates its argument in each build; a macro that compiles away would drop the
    // reference call.
    Require(status == ref::MatMulPVT(pitch, pitch, pitch, mode, n, k, m, pa.data(), pb.data(), expected.data(),
                                     alpha, beta));
    Require(Same(actual, expected));
    if (status != GNSENSORS_MATRIX_OK) {
        Require(SameBytes(actual, pr));
    }

    if (n >= 1 && k >= 1 && m >= 1) {
        actual = r0;
        expected = r0;
        MatMulPvtAB(n, k, m, a.data(), b.data(), actual.data());
        ref::MatMulPvtAB(n, k, m, a.data(), b.data(), expected.data());
        Require(Same(actual, expected));
        Flat s0 = Entries(in, Count(n, n));
        Flat gramActual = s0;
        Flat gramExpected = s0;
        MatMulPvtATA(m, n, a.data(), gramActual.data());
        ref::MatMulPvtATA(m, n, a.data(), gramExpected.data());
        Require(Same(gramActual, gramExpected));
    }
}

void Inversions(FuzzInput &in)
{
    const int n = Dimension(in);
    // Grid entries are at least -7, so adding 8 makes a grid diagonal positive. That helps regular
    // matrices appear: a 2 by 2 matrix of -7 is singular, but with 1 on its diagonal the
    // determinant is -48.
    const bool heavyDiagonal = (in.Take<uint8_t>() & 1u) != 0;
    Flat a = Entries(in, Count(n, n));
    if (heavyDiagonal && n >= 1) {
        for (int i = 0; i < n; ++i) {
            a[static_cast<size_t>(i) * static_cast<size_t>(n + 1)] += 8.0;
        }
    }
    const size_t order = static_cast<size_t>(n < 1 ? 1 : n);

    Flat luActual = a;
    Flat luExpected = a;
    // -7 cannot be a pivot index, so an entry that was never written stays recognisable.
    std::vector<int> pivotActual(order, -7);
    std::vector<int> pivotExpected(order, -7);
    const int luStatus = LuDecomp(luActual.data(), n, pivotActual.data());
    Require(KnownStatus(luStatus));
    Require(luStatus == ref::LuDecomp(luExpected.data(), n, pivotExpected.data()));
    Require(Same(luActual, luExpected) && pivotActual == pivotExpected);
    // Only a bad size promises untouched outputs here. After a singular result the partly factored
    // matrix and the pivots merely have to equal the reference's.
    if (luStatus == GNSENSORS_MATRIX_BAD_SIZE) {
        Require(SameBytes(luActual, a) && pivotActual == std::vector<int>(order, -7));
    }

    Flat actual = a;
    Flat expected = a;
    const int status = MatInv(actual.data(), n);
    Require(KnownStatus(status));
    Require(status == ref::MatInv(expected.data(), n));
    Require(Same(actual, expected));
    // Stricter than for LuDecomp: a singular matrix must also come back unchanged, although the
    // inversion works in place.
    if (status != GNSENSORS_MATRIX_OK) {
        Require(SameBytes(actual, a));
    }

    const int mode = in.Take<uint8_t>() % 4;
    const int m = Dimension(in);
    const Flat y = Entries(in, Count(n, m));
    const Flat x0(Count(n, m), -7.0);
    Flat xActual = x0;
    Flat xExpected = x0;
    const int solved = SolveLinearEq(mode, a.data(), y.data(), n, m, xActual.data());
    Require(KnownStatus(solved));
    Require(solved == ref::SolveLinearEq(mode, a.data(), y.data(), n, m, xExpected.data()));
    Require(Same(xActual, xExpected));
    if (solved != GNSENSORS_MATRIX_OK) {
        Require(SameBytes(xActual, x0));
    }

    // The pitch exceeds n by 0 to 2, which covers both tightly packed and padded matrices.
    const int pitch = n + static_cast<int>(in.Take<uint8_t>() % 3);
    const Flat src = Entries(in, Count(pitch, pitch));
    const Flat d0(src.size(), -5.0);
    Flat dActual = d0;
    Flat dExpected = d0;
    const int pvt = MatInvPVT(pitch, n, src.data(), dActual.data());
    Require(KnownStatus(pvt));
    Require(pvt == ref::MatInvPVT(pitch, n, src.data(), dExpected.data()));
    Require(Same(dActual, dExpected));
    if (pvt != GNSENSORS_MATRIX_OK) {
        Require(SameBytes(dActual, d0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    if ((in.Take<uint8_t>() & 1u) == 0) {
        Products(in);
    } else {
        Inversions(in);
    }
    return 0;
}
