// SPDX-License-Identifier: Apache-2.0
// Calls every exported toolbox function (matrix, estimation, geodesy, bits and CRCs, GNSS time) over a fixed,
// seeded set of inputs, hostile ones included, and writes each result as exact bits, one line per call:
//   <family> <function> <case> <token> <token> ...
// with tokens d:<16 hex digits> (a double's bits), f:<8 hex digits> (a float's), i:<decimal> (integers and
// status codes) and p:0/p:1 (a pointer's null-ness). Run on two architectures, the outputs must be equal, NaN
// compared only as NaN (scripts/test-repro); geodesy lines carry the family "geodesy", since those functions
// inherit the C library's sin, cos, atan and atan2.
//
// Inputs come from splitmix64, one draw per statement: the order of evaluation inside one expression differs
// between compilers, and so would the inputs. No <random> distribution is used, since their algorithms
// differ between standard libraries.
//
// Usage: repro_dump [output file]; without one, the lines go to stdout.
#include "tests/repro/repro_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "gnsensors/bits_crc.h"
#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/matrix.h"

namespace gnsensors::repro {
namespace {

// Collects the dump functions with a rank each and runs them from main in rank order, so the order
// of the output does not depend on when each one registered. A dump with random inputs calls
// BeginCase, draws from the shared g_rng, calls the toolbox and hands the results to a Line.
// Buffers that a call writes mostly start from drawn or fixed values, so an element left alone
// still prints the same bits on each run. All draws come from one sequence, so adding, dropping or
// moving a draw changes the inputs drawn after it. main must set Line's output before the first
// dump runs.
struct Registered {
    int rank;
    const char *name;
    DumpFunction dump;
};

// The vector is a local static, built at the first call. A registration that runs during static
// initialization therefore finds it ready, whichever source file it comes from.
std::vector<Registered> &Registry()
{
    static std::vector<Registered> registry;
    return registry;
}

}  // namespace

// The result is always true. Returning a value lets a call stand as the initializer of a
// namespace-scope variable, which is how a registration can run before main.
bool RegisterDump(int rank, const char *name, DumpFunction dump)
{
    Registry().push_back(Registered{rank, name, dump});
    return true;
}

}  // namespace gnsensors::repro

namespace {

using namespace gnsensors::repro;

// ---- matrix ----

void DumpMatrixStorage()
{
    // Only null-ness is printed for the allocations, since addresses differ from run to run. Both
    // pointers start null, so a call that leaves its pointer alone for a count of -1 or 0 still
    // prints a defined value.
    for (int count : {-1, 0, 1, 7}) {
        double *d = nullptr;
        MallocMatMemFloat(&d, count);
        int *n = nullptr;
        MallocMatMemInt(&n, count);
        Line("matrix", "MallocMatMemFloat", count).P(d);
        Line("matrix", "MallocMatMemInt", count).P(n);
        FreeMatMem(&d);
        FreeMatMem(&n);
        Line("matrix", "FreeMatMem", count).P(d).P(n);
    }
    double *a = nullptr;
    double *b = nullptr;
    double *c = nullptr;
    double *e = nullptr;
    double *f = nullptr;
    MallocMatMemFloat(&a, 3);
    MallocMatMemFloat(&c, 3);
    // b was never allocated, so the call meets a null pointer between two live ones.
    FreeThreePtr(&a, &b, &c);
    Line("matrix", "FreeThreePtr", 0).P(a).P(b).P(c);
    MallocMatMemFloat(&a, 2);
    MallocMatMemFloat(&e, 2);
    MallocMatMemFloat(&f, 2);
    // c was freed above and not allocated again, so this call would free it twice unless
    // FreeThreePtr had reset it to null.
    FreeFivePtr(&a, &b, &c, &e, &f);
    Line("matrix", "FreeFivePtr", 0).P(a).P(b).P(c).P(e).P(f);

    // The last two shapes overflow a 32-bit product: 46341 * 46341 is 2147488281, which is 4634
    // above INT32_MAX. With -2 by -3 both sides are negative but the product is a plausible 6.
    const int shapes[][2] = {{2, 3}, {1, 1}, {0, 4}, {-2, 3}, {-2, -3}, {INT32_MAX, 2}, {46341, 46341}};
    int index = 0;
    for (const auto &shape : shapes) {
        double *z = GetZeros(shape[0], shape[1]);
        Line line("matrix", "GetZeros", index++);
        line.P(z);
        if (z != nullptr) {
            // The product is taken in 64 bits so that it cannot overflow here. For -2 by 3 it is
            // -6, which as a size_t is a huge length, so only the null check above keeps that
            // shape from being read.
            line.D(z, static_cast<size_t>(static_cast<int64_t>(shape[0]) * shape[1]));
        }
        FreeMatMem(&z);
    }
    index = 0;
    for (int n : {3, 1, 0, -1, 46341}) {
        double *eye = GetEye(n);
        Line line("matrix", "GetEye", index++);
        line.P(eye);
        if (eye != nullptr) {
            // Here too a null result is what stops a bad size: n = -1 would wrap around to a
            // length of 1.
            line.D(eye, static_cast<size_t>(n) * static_cast<size_t>(n));
        }
        FreeMatMem(&eye);
    }
}

void DumpVectors()
{
    for (int c = 0; c < kCases; ++c) {
        // Every BeginCase call in the file has a first number of its own, from 0 to 12. Give a new
        // loop an unused one.
        BeginCase(1, c);
        const int n = Dimension(9);
        const size_t count = Elements(n, 1);
        const std::vector<double> a = Values(count);
        const std::vector<double> b = Values(count);
        Line("matrix", "Dot", c).D(Dot(a.data(), b.data(), n));
        Line("matrix", "Norm", c).D(Norm(a.data(), n));
        const double alpha = g_rng.Value();
        const double beta = g_rng.Value();
        // The output starts with drawn values, not uninitialized memory, so an element AddVector
        // does not write shows as its old value and still agrees between two machines. The same
        // pattern is used for most outputs below.
        std::vector<double> w = Values(count);
        AddVector(a.data(), b.data(), w.data(), n, alpha, beta);
        Line("matrix", "AddVector", c).D(w);

        const std::vector<double> u = Values(3);
        const std::vector<double> v = Values(3);
        std::vector<double> cross(3);
        Cross3(u.data(), v.data(), cross.data());
        Line("matrix", "Cross3", c).D(cross);
        std::vector<double> unit = Values(3);
        const int status = Normv3(u.data(), unit.data());
        Line("matrix", "Normv3", c).I(status).D(unit);

        // The length is 0 to 8 while f holds nine floats, so at least one element lies beyond it.
        // All nine are printed, and a write past the length would show.
        const uint32_t length = g_rng.Below(9);
        std::vector<float> f(9);
        for (float &value : f) {
            value = Single(g_rng.Value());
        }
        // The norm has to be taken first, because NormalizeVector works on f in place.
        Line("matrix", "GetVectorNorm", c).F(GetVectorNorm(f.data(), static_cast<uint8_t>(length)));
        NormalizeVector(f.data(), static_cast<uint8_t>(length));
        Line("matrix", "NormalizeVector", c).Fs(f);
    }
}

// Stored shapes of A and B for a mode code, as rows x columns.
void ProductShapes(int mode, int n, int k, int m, int shapeA[2], int shapeB[2])
{
    // The product is n by k with inner size m, so a plain A is n by m and a transposed one is
    // stored m by n; B likewise goes from m by k to k by m. With n = 2, k = 4, m = 3 and mode 1, A
    // is stored 2 by 3 and B 4 by 3.
    const bool transposeA = mode == 2 || mode == 3;
    const bool transposeB = mode == 1 || mode == 3;
    shapeA[0] = transposeA ? m : n;
    shapeA[1] = transposeA ? n : m;
    shapeB[0] = transposeB ? k : m;
    shapeB[1] = transposeB ? m : k;
}

void DumpProducts()
{
    using Kernel = void (*)(int, int, int, const double *, const double *, double *, double, double);
    // The kernels stand in the order of the mode codes 0 to 3, and names must keep the same order,
    // since both are indexed by known.
    const Kernel kernels[] = {MatMulWithNN, MatMulWithNT, MatMulWithTN, MatMulWithTT};
    const char *names[] = {"MatMulWithNN", "MatMulWithNT", "MatMulWithTN", "MatMulWithTT"};
    for (int c = 0; c < kCases; ++c) {
        BeginCase(2, c);
        const int mode = static_cast<int>(g_rng.Below(5));  // 4: an unknown mode
        const int n = Dimension(6);
        const int k = Dimension(6);
        const int m = Dimension(6);
        const double alpha = g_rng.Value();
        const uint32_t betaKind = g_rng.Below(3);
        // Drawn even when beta will be zero, so the draws that follow keep their place in the
        // sequence whatever betaKind is.
        const double betaDrawn = g_rng.Value();
        const double beta = betaKind == 0 ? 0.0 : betaDrawn;  // often zero: R then is never read
        // MatMulPVT reads an unknown mode's operands in the transposed shapes; the TT kernel stands beside it.
        const int known = mode > 3 ? 3 : mode;
        int shapeA[2];
        int shapeB[2];
        ProductShapes(known, n, k, m, shapeA, shapeB);
        const std::vector<double> a = Values(Elements(shapeA[0], shapeA[1]));
        const std::vector<double> b = Values(Elements(shapeB[0], shapeB[1]));
        const std::vector<double> r0 = Values(Elements(n, k));
        std::vector<double> r = r0;
        // MatMul gets the raw mode, 4 included, while the shapes and the direct kernel call use
        // known.
        MatMul(mode, n, k, m, a.data(), b.data(), r.data(), alpha, beta);
        Line("matrix", "MatMul", c).I(mode).D(r);
        // R is an input as well when beta is not zero, so the kernel must start from the same r0
        // as MatMul did.
        r = r0;
        kernels[known](n, k, m, a.data(), b.data(), r.data(), alpha, beta);
        Line("matrix", names[known], c).D(r);

        // The pitched form, with a pitch of one or two beyond each stored row.
        const int padA = static_cast<int>(g_rng.Below(3));
        const int padB = static_cast<int>(g_rng.Below(3));
        const int padR = static_cast<int>(g_rng.Below(3));
        // The pad is 0, 1 or 2, and the pitch is at least 1 even for a matrix without columns:
        // zero columns with a pad of 2 give a pitch of 2 + 1 = 3.
        const int pitchA = (shapeA[1] > 0 ? shapeA[1] : 1) + padA;
        const int pitchB = (shapeB[1] > 0 ? shapeB[1] : 1) + padB;
        const int pitchR = (k > 0 ? k : 1) + padR;
        const std::vector<double> pa = Values(Elements(shapeA[0], pitchA));
        const std::vector<double> pb = Values(Elements(shapeB[0], pitchB));
        // Sized by the pitch and printed whole, so a write into the padding between rows would
        // show in the line.
        std::vector<double> pr = Values(Elements(n, pitchR));
        const int status =
            MatMulPVT(pitchA, pitchB, pitchR, mode, n, k, m, pa.data(), pb.data(), pr.data(), alpha, beta);
        Line("matrix", "MatMulPVT", c).I(status).D(pr);
    }
    for (int c = 0; c < kCases; ++c) {
        BeginCase(3, c);
        const int n = Dimension(6);
        const int m = Dimension(6);
        const std::vector<double> a = Values(Elements(m, n));
        const std::vector<double> v = Values(Elements(m, 1));
        std::vector<double> r = Values(Elements(n, m));
        MatMulWithTElementBroadcast(n, m, a.data(), v.data(), r.data());
        Line("matrix", "MatMulWithTElementBroadcast", c).D(r);

        const int k = Dimension(6);
        const std::vector<double> ab = Values(Elements(n, m));
        const std::vector<double> bb = Values(Elements(m, k));
        std::vector<double> rb = Values(Elements(n, k));
        MatMulPvtAB(n, k, m, ab.data(), bb.data(), rb.data());
        Line("matrix", "MatMulPvtAB", c).D(rb);
        std::vector<double> ata = Values(Elements(n, n));
        // ab was drawn as n by m for the call above. It has just as many elements as the m by n
        // operand whose sizes are passed here, so it is used again, with an n by n result.
        MatMulPvtATA(m, n, ab.data(), ata.data());
        Line("matrix", "MatMulPvtATA", c).D(ata);

        // Rows and columns both negative negate their positive product of elements.
        const int rows = n;
        // One case in four has a negative column count. With rows = 4 the product is -12 and the
        // buffer gets a single element; with rows = -1 it is 3 and the buffer gets three.
        const int cols = g_rng.Below(4) == 0 ? -3 : n;
        const size_t product =
            static_cast<int64_t>(rows) * cols > 0 ? static_cast<size_t>(static_cast<int64_t>(rows) * cols) : 1;
        std::vector<double> im = Values(product);
        MatPvtIMinusA(rows, cols, im.data());
        Line("matrix", "MatPvtIMinusA", c).I(cols).D(im);
    }
}

void DumpLayout()
{
    for (int c = 0; c < kCases; ++c) {
        BeginCase(4, c);
        const int rows = Dimension(5);
        const int cols = Dimension(5);
        const int pad = static_cast<int>(g_rng.Below(3));
        const int pitch = (cols > 0 ? cols : 1) + pad;
        const std::vector<double> src = Values(Elements(rows, pitch));
        std::vector<double> dst = Values(Elements(rows, cols));
        ReviseMat(dst.data(), src.data(), rows, cols, pitch);
        Line("matrix", "ReviseMat", c).D(dst);
        // Filled with new draws instead of a copy of src, so the padding cells show whether
        // ReviseMatBack touched them, and the stored cells show what it brought back from dst.
        std::vector<double> back = Values(Elements(rows, pitch));
        ReviseMatBack(dst.data(), back.data(), rows, cols, pitch);
        Line("matrix", "ReviseMatBack", c).D(back);
    }
}

// A square matrix that is sometimes singular: a zero row, two equal rows, or a negligible pivot.
std::vector<double> SquareMatrix(int n)
{
    // Storage is column-major: row i, column j is at i + j * n. For n = 3 a zero first row clears
    // elements 0, 3 and 6, and equal rows copy those into 1, 4 and 7.
    std::vector<double> a = Values(Elements(n, n));
    // Kinds 3 to 5 leave the matrix as drawn, and so do kinds 0 and 1 when n is below 2. Kind 2
    // scales the whole matrix by 1e-13 for any n.
    const uint32_t kind = g_rng.Below(6);
    if (n >= 2 && kind == 0) {
        for (int j = 0; j < n; ++j) {
            a[static_cast<size_t>(j) * static_cast<size_t>(n)] = 0.0;
        }
    } else if (n >= 2 && kind == 1) {
        for (int j = 0; j < n; ++j) {
            a[1 + static_cast<size_t>(j) * static_cast<size_t>(n)] = a[static_cast<size_t>(j) * static_cast<size_t>(n)];
        }
    } else if (kind == 2) {
        for (double &value : a) {
            value *= 1e-13;
        }
    }
    return a;
}

void DumpSolvers()
{
    for (int c = 0; c < kCases; ++c) {
        BeginCase(5, c);
        const int n = Dimension(6);
        // a0 stays unchanged through the case. The decomposition and the inversions overwrite
        // their argument, so each gets a copy of its own.
        const std::vector<double> a0 = SquareMatrix(n);
        std::vector<double> lu = a0;
        // The fill of -7 cannot be a row index, so entries that LuDecomp leaves unset, for example
        // after an early failure, are recognizable in the output.
        std::vector<int> pivot(Elements(n, 1), -7);
        const int status = LuDecomp(lu.data(), n, pivot.data());
        Line line("matrix", "LuDecomp", c);  // written at the end of the case
        line.I(status).D(lu).Is(pivot);
        // Drawn before the status is tested. Otherwise the number of draws would depend on a
        // computed result, and one differing status would change all later inputs of the case.
        std::vector<double> b = Values(Elements(n, 1));
        // The factors and pivots are used only after a successful decomposition.
        if (status == 0) {
            LuBackSub(lu.data(), n, pivot.data(), b.data());
            Line("matrix", "LuBackSub", c).D(b);
        }

        std::vector<double> inv = a0;
        // C++17 finishes the call of I, the inversion in its argument included, before it
        // evaluates the argument of D, so D prints the matrix after it was overwritten.
        Line("matrix", "MatInv", c).I(MatInv(inv.data(), n)).D(inv);
        if (c % 2 == 1) {
            // Freeing the thread's scratch changes no result: the inversion again, after it.
            FreeThreadScratch();
            std::vector<double> again = a0;
            Line("matrix", "FreeThreadScratch", c).I(MatInv(again.data(), n)).D(again);
        }

        const int mode = static_cast<int>(g_rng.Below(3));
        const int m = Dimension(4);
        const std::vector<double> y = Values(Elements(n, m));
        std::vector<double> x = Values(Elements(n, m));
        const int solved = SolveLinearEq(mode, a0.data(), y.data(), n, m, x.data());
        Line("matrix", "SolveLinearEq", c).I(solved).D(x);

        const int pad = static_cast<int>(g_rng.Below(3));
        const int pitch = (n > 0 ? n : 1) + pad;
        std::vector<double> src = Values(Elements(n, pitch));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Turns the column-major a0 into row-major storage with a pitch. With n = 3 and a
                // pitch of 4, row 1, column 2 moves from a0[1 + 2 * 3] = a0[7] to src[1 * 4 + 2] =
                // src[6]. The padding keeps its drawn values.
                src[static_cast<size_t>(i) * static_cast<size_t>(pitch) + static_cast<size_t>(j)] =
                    a0[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(n)];
            }
        }
        // dst has the same pitch as src and is printed with its padding.
        std::vector<double> dst = Values(Elements(n, pitch));
        const int pvt = MatInvPVT(pitch, n, src.data(), dst.data());
        Line("matrix", "MatInvPVT", c).I(pvt).D(dst);
    }
}

// ---- estimation ----

void DumpEstimation()
{
    for (int c = 0; c < kCases; ++c) {
        BeginCase(6, c);
        const int n = Dimension(5);
        const int m = Dimension(8);
        const int pad = static_cast<int>(g_rng.Below(3));
        // The stride is at least 1 even when n is not positive, so the row offsets below stay
        // usable.
        const int stride = (n > 0 ? n : 1) + pad;
        std::vector<double> h = Values(Elements(m, stride));
        // The draw stands first in the condition, so it is made whatever n and m are.
        if (g_rng.Below(5) == 0 && n > 0 && m > 0) {
            for (int i = 0; i < m; ++i) {
                h[static_cast<size_t>(i) * static_cast<size_t>(stride)] = 0.0;  // a zero column: singular
            }
        }
        const std::vector<double> y = Values(Elements(m, 1));
        const std::vector<double> v = Values(Elements(m, 1));
        const uint32_t form = g_rng.Below(3);

        std::vector<double> a(Elements(n, m));
        for (int i = 0; i < m && n > 0; ++i) {
            for (int j = 0; j < n; ++j) {
                // h has one row of stride values per measurement, while Lsq takes the same numbers
                // packed, n per measurement. With n = 2 and a stride of 4, measurement 1 moves
                // from h[4] and h[5] to a[2] and a[3].
                a[static_cast<size_t>(j) + static_cast<size_t>(i) * static_cast<size_t>(n)] =
                    h[static_cast<size_t>(i) * static_cast<size_t>(stride) + static_cast<size_t>(j)];
            }
        }
        std::vector<double> x = Values(Elements(n, 1));
        std::vector<double> q = Values(Elements(n, n));
        const int lsq = Lsq(a.data(), y.data(), n, m, x.data(), q.data());
        Line("estimation", "Lsq", c).I(lsq).D(x).D(q);

        std::vector<double> xw = Values(Elements(n, 1));
        // The rows of qw are stride apart like those of h, so this buffer is n by stride, where q
        // for Lsq is a packed n by n.
        std::vector<double> qw = Values(Elements(n, stride));
        const double trace = LsqWeightSolve(static_cast<uint8_t>(form), stride, stride, h.data(), y.data(), v.data(),
                                            xw.data(), qw.data(), n, m);
        Line("estimation", "LsqWeightSolve", c).D(trace).D(xw).D(qw);

        Line("estimation", "SolveDop", c).D(SolveDop(stride, h.data(), n, m));
    }
    for (int c = 0; c < kCases; ++c) {
        BeginCase(7, c);
        const int n = Dimension(5);
        const int m = Dimension(4);
        std::vector<double> x = Values(Elements(n, 1));
        // The draw is skipped when n is 0 or 1. That is harmless because n is an input itself, so
        // each run skips it in the same cases.
        if (n > 1 && g_rng.Below(2) == 0) {
            x[1] = 0.0;  // an inactive state for KalmanFilter
        }
        // A covariance with a positive diagonal mostly, so that states are active.
        std::vector<double> p = Values(Elements(n, n));
        for (int i = 0; i < n; ++i) {
            const double d = g_rng.Signed();
            // i * (n + 1) walks the diagonal: 0, 4, 8 for n = 3. The other elements stay as drawn,
            // so the covariance is in general not symmetric.
            p[static_cast<size_t>(i) * (static_cast<size_t>(n) + 1)] = 1.5 + d;
        }
        const std::vector<double> h = Values(Elements(n, m));
        const std::vector<double> v = Values(Elements(m, 1));
        std::vector<double> r = Values(Elements(m, m));
        for (int i = 0; i < m; ++i) {
            const double d = g_rng.Signed();
            r[static_cast<size_t>(i) * (static_cast<size_t>(m) + 1)] = 2.0 + d;
        }
        // Both filters update the state and covariance in place, so each gets its own copies and
        // starts from the same x and p.
        std::vector<double> fx = x;
        std::vector<double> fp = p;
        const int filter = FilterSolution(fx.data(), fp.data(), h.data(), v.data(), r.data(), n, m);
        Line("estimation", "FilterSolution", c).I(filter).D(fx).D(fp);
        std::vector<double> kx = x;
        std::vector<double> kp = p;
        const int kalman = KalmanFilter(kx.data(), kp.data(), h.data(), v.data(), r.data(), n, m);
        Line("estimation", "KalmanFilter", c).I(kalman).D(kx).D(kp);
    }
}

// ---- geodesy ----

Coord3 Record(double a, double b, double c, int32_t valid)
{
    Coord3 record;
    // Clears the whole record first, so that any byte not assigned below, padding included, has a
    // defined value.
    std::memset(&record, 0, sizeof record);
    record.v[0] = a;
    record.v[1] = b;
    record.v[2] = c;
    record.valid = valid;
    return record;
}

void DumpGeodesy()
{
    constexpr double kPi = 3.14159265358979323846;
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               1e300, 1e-300, 6356752.3142, 5e-6};
    // Shared by both loops: 3 components times 9 specials use 0 to 26, and the random positions go
    // on from 27, so no case number repeats for a function.
    int index = 0;
    // Each special in each component, the others a point on the surface.
    for (int component = 0; component < 3; ++component) {
        for (double special : specials) {
            Coord3 ecef = Record(6378137.0, 1e-3, 2e-3, 0);
            ecef.v[component] = special;
            // The fill of -1, -2, -3 with a valid of 9 makes a field that the call does not write
            // stand out from one it sets.
            Coord3 lla = Record(-1.0, -2.0, -3.0, 9);
            Ecef2Lla(&ecef, &lla);
            Line("geodesy", "Ecef2Lla", index).D(lla.v, 3).I(lla.valid);
            Coord3 geo = Record(0.5, 0.25, 100.0, 0);
            geo.v[component] = special;
            Coord3 out = Record(-1.0, -2.0, -3.0, 9);
            Lla2Ecef(&geo, &out);
            Line("geodesy", "Lla2Ecef", index).D(out.v, 3).I(out.valid);
            ++index;
        }
    }
    // Positions around the Earth, near the axis and deep inside, and far out.
    for (int c = 0; c < 4 * kCases; ++c) {
        BeginCase(8, c);
        const double lat = g_rng.Signed() * kPi / 2;
        const double lon = g_rng.Signed() * kPi;
        const uint32_t regime = g_rng.Below(4);
        // Drawn before the regime is looked at. Regime 2, which uses a fixed height, still
        // consumes this draw, so the velocities below keep their place in the sequence.
        const double spread = g_rng.Signed();
        const double h = regime == 0 ? spread * 1e4 : regime == 1 ? spread * 2e7 : regime == 2 ? -6.3e6 : spread;
        const Coord3 geo = Record(lat, lon, h, 0);
        Coord3 ecef = Record(-1.0, -2.0, -3.0, 9);
        Lla2Ecef(&geo, &ecef);
        Line("geodesy", "Lla2Ecef", index).D(ecef.v, 3).I(ecef.valid);
        Coord3 back = Record(-1.0, -2.0, -3.0, 9);
        // Takes the ECEF result just computed, not a new input, so a difference in Lla2Ecef is
        // carried into this line as well.
        Ecef2Lla(&ecef, &back);
        Line("geodesy", "Ecef2Lla", index).D(back.v, 3).I(back.valid);

        const double vx = g_rng.Value();
        const double vy = g_rng.Value();
        const double vz = g_rng.Value();
        const Coord3 vel = Record(vx, vy, vz, 1);
        Coord3 enu = Record(-1.0, -2.0, -3.0, 9);
        double speed = -1.0;
        Ecef2EnuSpeeds(&vel, &geo, &enu, &speed);
        Line("geodesy", "Ecef2EnuSpeeds", index).D(enu.v, 3).I(enu.valid).D(speed);
        Coord3 ecefVel = Record(-1.0, -2.0, -3.0, 9);
        // Also chained, on enu from the call above. The argument order is not the same in the two
        // functions: here the output comes second and the position last.
        Enu2EcefSpeeds(&enu, &ecefVel, &geo);
        Line("geodesy", "Enu2EcefSpeeds", index).D(ecefVel.v, 3).I(ecefVel.valid);
        ++index;
    }
}

// ---- bits and CRCs ----

void DumpBits()
{
    // Fills the one 64-byte stream that both loops below read and leave unchanged.
    BeginCase(0, 0);
    std::vector<uint8_t> stream(64);
    for (uint8_t &byte : stream) {
        byte = static_cast<uint8_t>(g_rng.Below(256));
    }
    for (int c = 0; c < 4 * kCases; ++c) {
        BeginCase(9, c);
        const uint32_t len = g_rng.Below(80);  // widths above 64 included
        // Keeps start + len within the stream's 512 bits. For the widest draw, 79, the start is 0
        // to 433.
        const uint32_t start = g_rng.Below(static_cast<uint32_t>(stream.size() * 8) - len + 1);
        uint32_t pos = start;
        const uint64_t u = GetBitU64(stream.data(), &pos, len);
        Line("bits", "GetBitU64", c).U(u).U(pos);
        // The position is passed by address and moves with the read, so it has to be put back
        // before the signed read of the same bits.
        pos = start;
        const int64_t s = GetBitS64(stream.data(), &pos, len);
        Line("bits", "GetBitS64", c).I(s).U(pos);
    }
    // A position whose sum with the width passes 0xFFFFFFFF reads nothing.
    uint32_t far = 0xFFFFFFF0u;
    // 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, which would look like a position inside the stream.
    // The second U reads far after the call has finished, as C++17 orders the chain, so it prints
    // the position the call left.
    Line("bits", "GetBitU64", 4 * kCases).U(GetBitU64(stream.data(), &far, 32)).U(far);
    for (int c = 0; c < kCases; ++c) {
        BeginCase(10, c);
        // At most 60 bytes, so the extra bits and the bytes read as a received CRC after the
        // message still lie inside the 64.
        const uint32_t bytes = g_rng.Below(static_cast<uint32_t>(stream.size()) - 3);
        const uint32_t extraBits = g_rng.Below(8);
        // A message is either empty or at least 8 bits long, since extra bits are added only to
        // whole bytes. The largest value, 60 * 8 + 7 = 487, fits 16 bits.
        const auto bits = static_cast<uint16_t>(bytes * 8 + (bytes > 0 ? extraBits : 0));
        const uint32_t crc24 = CalcCrc24Q(stream.data(), bits);
        // The most significant byte goes first: 0x123456 becomes 12, 34, 56.
        uint8_t received[3] = {static_cast<uint8_t>(crc24 >> 16), static_cast<uint8_t>(crc24 >> 8),
                               static_cast<uint8_t>(crc24)};
        Line("bits", "CalcCrc24Q", c).U(crc24);
        const int32_t match = Crc24Q(stream.data(), received, bits);
        // The first result is for the CRC just computed, the second for the message's own first
        // three bytes in its place, which will rarely match.
        Line("bits", "Crc24Q", c).I(match).I(Crc24Q(stream.data(), stream.data(), bits));
        const uint16_t crc16 = CalcCrc16Q(stream.data(), static_cast<uint16_t>(bytes));
        Line("bits", "CalcCrc16Q", c).U(crc16);
        Line("bits", "Crc16Ccitt", c).I(Crc16Ccitt(stream.data(), stream.data() + bytes, static_cast<uint16_t>(bytes)));
    }
    Line("bits", "g_crc16qTable", 0).Is(g_crc16qTable);
    Line("bits", "g_crc24qTable", 0).Is(g_crc24qTable);
}

// ---- GNSS time ----

// Fields of any value, sometimes in their normal ranges.
GpsTime RandomGpsTime()
{
    GpsTime t;
    // Needed for reserved, which is not assigned below but is printed by Put.
    std::memset(&t, 0, sizeof t);
    // Each kind disturbs one thing: 0 the rollover, 1 the week, 2 the seconds, 3 the valid flag.
    // All values are drawn first, so every record uses the same number of draws.
    const uint32_t kind = g_rng.Below(4);
    const uint32_t rollover = g_rng.Below(4);
    const uint32_t week = g_rng.Below(1024);
    const double sec = g_rng.Signed();
    const double wild = g_rng.Value();
    const int32_t wildWeek = g_rng.Int32();
    t.rollover = kind == 0 ? static_cast<uint32_t>(wildWeek) : rollover;
    t.week = kind == 1 ? wildWeek : static_cast<int32_t>(week);
    // Maps -1 to 1 onto the 604800 seconds of a week: 0.5 becomes 1.5 * 302400 = 453600.
    t.sec = kind == 2 ? wild * 1e6 : (sec + 1.0) * 302400.0;
    t.valid = kind == 3 ? 0 : 1;
    return t;
}

Epoch RandomEpoch()
{
    Epoch e;
    std::memset(&e, 0, sizeof e);
    // Kinds 0 to 3 make the year, month, day or second wild, and kind 4 none. Even the tame ranges
    // go slightly past the calendar: month 0 to 13, day 0 to 31, hour up to 24, minute up to 60.
    const uint32_t kind = g_rng.Below(5);
    const uint32_t year = g_rng.Below(130);
    const uint32_t month = g_rng.Below(14);
    const uint32_t day = g_rng.Below(32);
    const uint32_t hour = g_rng.Below(25);
    const uint32_t minute = g_rng.Below(61);
    const double second = g_rng.Signed();
    const int32_t wild = g_rng.Int32();
    const double wildSecond = g_rng.Value();
    e.year = kind == 0 ? wild : 1970 + static_cast<int32_t>(year);
    e.month = kind == 1 ? wild : static_cast<int32_t>(month);
    e.day = kind == 2 ? wild : static_cast<int32_t>(day);
    e.hour = hour;
    e.minute = minute;
    e.second = kind == 3 ? wildSecond : (second + 1.0) * 30.0;
    e.valid = 1;
    return e;
}

void Put(Line &line, const GpsTime &t)
{
    // The reserved bytes are printed too, so it shows whether a conversion sets them or leaves the
    // fill.
    line.U(t.rollover).I(t.week).D(t.sec).I(t.valid).Is(t.reserved);
}

void Put(Line &line, const Epoch &e)
{
    line.I(e.year).I(e.month).I(e.day).U(e.hour).U(e.minute).D(e.second).I(e.valid);
}

void Put(Line &line, const GloTime &g)
{
    line.I(g.fourYearNum).I(g.dayNum).D(g.tod).I(g.valid);
}

void Put(Line &line, const GalTime &g)
{
    line.I(g.week).D(g.sec).I(g.valid);
}

// One line of the family "time": the function's name, the case and the record's fields.
template <typename Record>
void TimeLine(const char *function, int index, const Record &record)
{
    // Put takes its Line by non-const reference, which a temporary cannot bind to, so the line
    // needs a name here. The record's type selects the Put overload.
    Line line("time", function, index);
    Put(line, record);
}

GpsTime FilledGpsTime()
{
    GpsTime t;
    // A 32-bit integer field that a conversion leaves alone then prints as 1515870810, which is
    // 0x5A5A5A5A, and cannot be taken for a zero it wrote.
    std::memset(&t, 0x5A, sizeof t);
    return t;
}

Epoch FilledEpoch()
{
    Epoch e;
    std::memset(&e, 0x5A, sizeof e);
    return e;
}

// The week-second conversions between time scales, in the dump's order.
struct WeekSecond {
    const char *name;
    void (*convert)(double *, double);
    bool fromOther;  // given the second record's seconds
};
// The order matters beyond the output: the conversions write to one shared variable, so moving an
// entry can change what is printed for a call that writes nothing.
const WeekSecond kWeekSeconds[] = {
    {"GpsWs2SbasDs", GpsWs2SbasDs, false}, {"GpsWs2Bd2Ws", GpsWs2Bd2Ws, false},
    {"Bd2Ws2GpsWs", Bd2Ws2GpsWs, false},   {"LeoWs2GpsWs", LeoWs2GpsWs, false},
    {"GpsWs2GalWs", GpsWs2GalWs, false},   {"GalWs2GpsWs", GalWs2GpsWs, true},
};

void DumpTimeRecords()
{
    for (int c = 0; c < 2 * kCases; ++c) {
        BeginCase(11, c);
        const GpsTime gps = RandomGpsTime();
        const GpsTime other = RandomGpsTime();
        const Epoch epoch = RandomEpoch();
        const double shift = g_rng.Value() * 1e3;
        const int32_t fullWeek = g_rng.Int32();
        const uint32_t smallWeek = g_rng.Below(4096);
        LeapSecInfo leap;
        std::memset(&leap, 0, sizeof leap);
        const double leapSec = g_rng.Signed();
        // 0 to 2, so the flag is also tried with a value that is neither 0 nor 1.
        const uint32_t leapValid = g_rng.Below(3);
        leap.leapSec = 18.0 + leapSec;
        leap.valid = static_cast<int32_t>(leapValid);

        // gps, other and epoch stay constant for the whole case. Functions that work in place get
        // a copy, and t and e are set again before each use so that no result leaks into the next
        // call.
        GpsTime t = gps;
        ClearGpsTime(&t);
        TimeLine("ClearGpsTime", c, t);
        t = FilledGpsTime();
        SetGpsTimeByWksec(c % 2 == 0 ? fullWeek : static_cast<int32_t>(smallWeek), &t, gps.sec);
        TimeLine("SetGpsTimeByWksec", c, t);
        t = gps;
        NormalizeGpsWeekNum(&t);
        TimeLine("NormalizeGpsWeekNum", c, t);
        t = gps;
        AdjustTimeBySecTemp(&t, c % 3 == 0 ? shift * 1e4 : shift);
        TimeLine("AdjustTimeBySecTemp", c, t);
        Line("time", "CalcTimeDiff", c).D(CalcTimeDiff(&gps, &other));
        Line("time", "CalcWsDiff", c).D(CalcWsDiff(&gps, &other));
        Line("time", "DiffTimeDay", c).D(DiffTimeDay(gps.sec, other.sec));
        Line("time", "NormalizeTranTime", c).D(NormalizeTranTime(gps.sec - other.sec));
        double d = gps.sec;
        NormalizeSecond(&d);
        Line("time", "NormalizeSecond", c).D(d);
        d = gps.sec;
        NormalizeSbasTime(&d);
        Line("time", "NormalizeSbasTime", c).D(d);

        Epoch e = FilledEpoch();
        GpsTime2Epoch(&gps, &e);
        TimeLine("GpsTime2Epoch", c, e);
        t = FilledGpsTime();
        Epoch2GpsTime(&epoch, &t);
        TimeLine("Epoch2GpsTime", c, t);
        t = FilledGpsTime();
        GpsTime2Bd2Time(&gps, &t);
        TimeLine("GpsTime2Bd2Time", c, t);
        t = FilledGpsTime();
        GpsTime2LeoTime(&gps, &t);
        TimeLine("GpsTime2LeoTime", c, t);
        GalTime gal;
        std::memset(&gal, 0x5A, sizeof gal);
        // Case 0 passes a null input, so its line shows what the call does to a filled record
        // without a source.
        GpsTime2GalTime(c == 0 ? nullptr : &gps, &gal);
        TimeLine("GpsTime2GalTime", c, gal);
        e = FilledEpoch();
        Bd2Time2Utc(&gps, &e, &leap);
        TimeLine("Bd2Time2Utc", c, e);
        e = FilledEpoch();
        BdsTime2Epoch(&gps, &e);
        TimeLine("BdsTime2Epoch", c, e);
        GloTime glo;
        std::memset(&glo, 0x5A, sizeof glo);
        Utc2GloTime(&epoch, &glo);
        TimeLine("Utc2GloTime", c, glo);
        e = FilledEpoch();
        // Reads the glo that Utc2GloTime has just produced, as CalcDaySecDiff does below, so a
        // difference there spreads to both lines.
        GloTime2Utc(&glo, &e);
        TimeLine("GloTime2Utc", c, e);
        GloRefRecord ref;
        std::memset(&ref, 0, sizeof ref);
        const uint32_t refMinute = g_rng.Below(1440);
        const uint32_t refDay = g_rng.Below(1470);
        ref.refMinute = static_cast<int32_t>(refMinute);
        ref.refDay = static_cast<int32_t>(refDay);
        Line("time", "CalcDaySecDiff", c).D(CalcDaySecDiff(&ref, &glo));

        uint64_t ms = 0x5A5A5A5A5A5A5A5Au;
        UtcTime2Ms(&ms, &epoch);
        Line("time", "UtcTime2Ms", c).U(ms);
        e = epoch;
        UtcAdd1Day(&e);
        TimeLine("UtcAdd1Day", c, e);
        e = epoch;
        // Even cases step across the minute boundary in milliseconds: 59.998 for case 0, 60.000
        // for case 2, 60.002 for case 4, 59.999 for case 6 and 60.001 for case 8.
        e.second = c % 2 == 0 ? 59.998 + 0.001 * (c % 5) : epoch.second;
        NormalizeUtc(&e);
        TimeLine("NormalizeUtc", c, e);

        double out = -1.0;
        GpsWs2GlnDs(&out, &leap, gps.sec);
        Line("time", "GpsWs2GlnDs", c).D(out);
        // out is shared: a call that writes nothing shows the value before it.
        for (const WeekSecond &scale : kWeekSeconds) {
            scale.convert(&out, scale.fromOther ? other.sec : gps.sec);
            Line("time", scale.name, c).D(out);
        }
    }
}

void DumpCalendar()
{
    for (int c = 0; c < 2 * kCases; ++c) {
        BeginCase(12, c);
        // One wild integer serves several inputs below, each at its own stride of cases, so wild
        // and ordinary values meet in changing combinations. In case 0 y, doy, day, date.day and
        // dateYear all hold it.
        const int32_t wild = g_rng.Int32();
        const uint32_t year = g_rng.Below(600);
        const int32_t y = c % 4 == 0 ? wild : 1700 + static_cast<int32_t>(year);
        Line("time", "IsLeapYear", c).I(IsLeapYear(y));

        int32_t firstDay[13];
        // A copy, because the leap-year adjustment edits the table in place while the global one
        // is used unadjusted further down. The size copied requires g_monthFirstDay to have at
        // least 13 entries.
        std::memcpy(firstDay, g_monthFirstDay, sizeof firstDay);
        const uint32_t count = g_rng.Below(14);
        AdjustFirstDayOfMonthOnLeapYear(firstDay, static_cast<int32_t>(count), y);
        Line("time", "AdjustFirstDayOfMonthOnLeapYear", c).Is(firstDay);
        const uint32_t dayOfYear = g_rng.Below(400);
        // The ordinary range is -10 to 389, so days before the start and after the end of a year
        // are tried as well.
        const int32_t doy = c % 5 == 0 ? wild : static_cast<int32_t>(dayOfYear) - 10;
        Line("time", "FindMonth", c).I(FindMonth(doy, firstDay, static_cast<int32_t>(count)));

        int32_t day = c % 3 == 0 ? wild : static_cast<int32_t>(dayOfYear) * 7;
        // Every seventh case starts one below the largest year an int32_t can hold, next to day
        // counts of up to 399 * 7 = 2793.
        int32_t yr = c % 7 == 0 ? INT32_MAX - 1 : y;
        NormalizeYearAndDay(&day, &yr);
        Line("time", "NormalizeYearAndDay", c).I(day).I(yr);

        Epoch date;
        std::memset(&date, 0, sizeof date);
        const uint32_t dayOfMonth = g_rng.Below(32);
        date.day = c % 6 == 0 ? wild : static_cast<int32_t>(dayOfMonth);
        const uint32_t month = g_rng.Below(13);
        const int32_t dateYear = c % 8 == 0 ? wild : 2000 + static_cast<int32_t>(year);
        Line("time", "GetDaysFrom1980", c).I(GetDaysFrom1980(&date, dateYear, g_monthFirstDay[month]));

        const uint16_t leapA = static_cast<uint16_t>(g_rng.Below(140));
        const uint16_t leapB = static_cast<uint16_t>(g_rng.Below(140));
        Line("time", "IsLeapSecondValid", c).I(IsLeapSecondValid(leapA, leapB));
    }
    // These two calls print nothing. The dump only has to get past them with a null pointer.
    UtcAdd1Day(nullptr);
    NormalizeUtc(nullptr);
    {
        // The block ends the life of this Line before the next table's begins. All rows of the
        // table go into the one line.
        Line before("time", "g_daysBeforeMonth", 0);
        for (const auto &row : g_daysBeforeMonth) {
            before.Is(row);
        }
    }
    {
        Line days("time", "g_monthDays", 0);
        for (const auto &row : g_monthDays) {
            days.Is(row);
        }
    }
    Line("time", "g_monthFirstDay", 0).Is(g_monthFirstDay);
}

// The ranks leave gaps of ten, so a new dump can be placed between two others without renumbering.
GNS_REPRO_DUMP(10, DumpMatrixStorage);
GNS_REPRO_DUMP(20, DumpVectors);
GNS_REPRO_DUMP(30, DumpProducts);
GNS_REPRO_DUMP(40, DumpLayout);
GNS_REPRO_DUMP(50, DumpSolvers);
GNS_REPRO_DUMP(60, DumpEstimation);
GNS_REPRO_DUMP(70, DumpGeodesy);
GNS_REPRO_DUMP(80, DumpBits);
GNS_REPRO_DUMP(90, DumpTimeRecords);
GNS_REPRO_DUMP(100, DumpCalendar);

}  // namespace

int main(int argc, char **argv)
{
    using gnsensors::repro::Registered;
    using gnsensors::repro::Registry;
    std::FILE *out = stdout;
    if (argc > 1) {
        out = std::fopen(argv[1], "w");
        if (out == nullptr) {
            std::perror(argv[1]);
            return 2;
        }
    }
    // Has to come before any dump runs, since the lines are written to this stream.
    Line::SetOutput(out);
    std::vector<Registered> dumps = Registry();
    // Equal ranks keep their registration order, but that order is not fixed between source files,
    // so ranks must differ wherever the order of the lines matters.
    std::stable_sort(dumps.begin(), dumps.end(),
                     [](const Registered &a, const Registered &b) { return a.rank < b.rank; });
    for (const Registered &entry : dumps) {
        entry.dump();
    }
    // fclose flushes what is still buffered, so a write that fails only then, on a full disk for
    // example, gives status 2 instead of passing a cut-off file as complete. stdout is left open
    // for the normal exit to flush.
    return out == stdout || std::fclose(out) == 0 ? 0 : 2;
}
