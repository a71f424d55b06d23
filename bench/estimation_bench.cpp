// SPDX-License-Identifier: Apache-2.0
// Estimation family: least squares, the Kalman measurement update (of all states, and with a third of them
// inactive) and dilution of precision, as this library, the in-order reference and the same algebra in Eigen.
#include <Eigen/Dense>

#include <memory>
#include <string>

#include "bench/bench_cases.h"
#include "gnsensors/estimation.h"
#include "tests/reference/estimation_reference.h"

namespace {

using gnsensors::bench::Flat;
using gnsensors::bench::RandomFlat;
using gnsensors::bench::Register;
using Dense = Eigen::MatrixXd;
using ConstMap = Eigen::Map<const Dense>;
using Map = Eigen::Map<Dense>;

// Unweighted and weighted least squares for n unknowns and m measurements. The normal matrix is n
// x n and built from m terms, so m must be at least n for it to have an inverse; main passes 8
// with 40 and 60 with 200.
void AddLeastSquares(int n, int m)
{
    struct Data {
        Flat a, h, y, w, x, q;
    };
    // Held by shared pointer, since the registered bodies run only after this function has
    // returned. Each closure copies the pointer and so keeps the buffers alive, and the variants
    // read the same inputs and share the output buffers.
    auto d = std::make_shared<Data>();
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    d->a = RandomFlat(nn * mm, 11);
    d->h = RandomFlat(mm * nn, 12);
    d->y = RandomFlat(mm, 13);
    d->w = Flat(mm, 1.5);
    d->x = Flat(nn, 0.0);
    d->q = Flat(nn * nn, 0.0);
    const std::string shape = std::to_string(n) + "x" + std::to_string(m);
    Register("Lsq/" + shape, "lib", [=] { Lsq(d->a.data(), d->y.data(), n, m, d->x.data(), d->q.data()); });
    Register("Lsq/" + shape, "ref",
             [=] { gnsensors::reference::Lsq(d->a.data(), d->y.data(), n, m, d->x.data(), d->q.data()); });
    Register("Lsq/" + shape, "eigen", [=] {
        const ConstMap a(d->a.data(), n, m);
        // Here a is n x m with one column per measurement, so the normal matrix is a times its
        // transpose: 8 x 8 for n = 8, m = 40.
        const Dense q = (a * a.transpose()).partialPivLu().inverse();
        Map(d->x.data(), n, 1) = q * (a * ConstMap(d->y.data(), m, 1));
    });
    Register("LsqWeightSolve/" + shape, "lib", [=] {
        LsqWeightSolve(1, n, n, d->h.data(), d->y.data(), d->w.data(), d->x.data(), d->q.data(), n, m);
    });
    Register("LsqWeightSolve/" + shape, "ref", [=] {
        gnsensors::reference::LsqWeightSolve(1, n, n, d->h.data(), d->y.data(), d->w.data(), d->x.data(),
                                             d->q.data(), n, m);
    });
    Register("LsqWeightSolve/" + shape, "eigen", [=] {
        // The weighted solver's design matrix has one row per measurement, stored row by row,
        // hence the explicit RowMajor map; Eigen's default order would read it scrambled.
        const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> h(d->h.data(),
                                                                                                          m, n);
        const Dense hw = h.transpose() * ConstMap(d->w.data(), m, 1).asDiagonal();
        const Dense q = (hw * h).partialPivLu().inverse();
        Map(d->x.data(), n, 1) = q * (hw * ConstMap(d->y.data(), m, 1));
        Map(d->q.data(), n, n) = q;
    });
}

// H (n x m, the transposed design matrix) as in precise positioning: each measurement depends on the
// position, the clock and a few of its own states (ambiguity, troposphere, ionosphere), so each of its m
// columns holds 6 non-zeros among the n states: rows 0-3 and two spread over the rest.
Flat SparseDesign(size_t n, size_t m)
{
    // n must exceed 4, because the row indices below are taken modulo n - 4; from n = 6 on, the
    // six rows of a column are distinct.
    Flat h(n * m, 0.0);
    const Flat values = RandomFlat(6 * m, 26);
    for (size_t j = 0; j < m; ++j) {
        // With n = 200, column 0 fills rows 4 and 5 and column 63 fills rows 130 and 131, besides
        // rows 0 to 3. A smaller n wraps round to row 4.
        const size_t rows[6] = {0, 1, 2, 3, 4 + (2 * j) % (n - 4), 4 + (2 * j + 1) % (n - 4)};
        for (size_t e = 0; e < 6; ++e) {
            h[rows[e] + j * n] = values[6 * j + e];
        }
    }
    return h;
}

void AddKalman(int n, int m, bool sparse = false)
{
    struct Data {
        Flat x0, p0, h, v, r, x, p;
        Flat xOff;  // a third of the states switched off
    };
    auto d = std::make_shared<Data>();
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    d->x0 = RandomFlat(nn, 21);
    for (double &v : d->x0) {
        // Moves the states from [-1, 1) to about [2, 4), so that none is zero by chance and the
        // only zeros are those set in xOff.
        v += 3.0;
    }
    d->xOff = d->x0;
    // Clears states 0, 3, 6 and so on: 6 of 16, or 67 of 200.
    for (size_t i = 0; i < nn; i += 3) {
        d->xOff[i] = 0.0;
    }
    d->p0 = gnsensors::bench::Covariance(nn, 22);
    d->h = sparse ? SparseDesign(nn, mm) : RandomFlat(nn * mm, 23);
    d->v = RandomFlat(mm, 24);
    // Positive definite, so the innovation covariance formed from it can be inverted.
    d->r = gnsensors::bench::Covariance(mm, 25);
    d->x = d->x0;
    d->p = d->p0;
    const std::string shape = std::to_string(n) + "/" + std::to_string(m) + (sparse ? "/6-per-row" : "");
    // Each run starts again from the prior, so that every iteration does the same work.
    auto reset = [d](const Flat &x) {
        // The filters update x and p in place. This copy is part of the timed body in every
        // variant, and for n = 200 it moves 40000 covariance values per iteration.
        d->x = x;
        d->p = d->p0;
    };
    Register("FilterSolution/" + shape, "lib", [=] {
        reset(d->x0);
        FilterSolution(d->x.data(), d->p.data(), d->h.data(), d->v.data(), d->r.data(), n, m);
    });
    Register("FilterSolution/" + shape, "ref", [=] {
        reset(d->x0);
        gnsensors::reference::FilterSolution(d->x.data(), d->p.data(), d->h.data(), d->v.data(), d->r.data(), n, m);
    });
    Register("FilterSolution/" + shape, "eigen", [=] {
        reset(d->x0);
        const ConstMap h(d->h.data(), n, m);
        Map p(d->p.data(), n, n);
        const Dense f = p * h;
        // h is already the transposed design, so the innovation covariance is h' P h + R, of size
        // m x m.
        const Dense s = h.transpose() * f + ConstMap(d->r.data(), m, m);
        const Dense k = f * s.partialPivLu().inverse();
        Map(d->x.data(), n, 1) += k * ConstMap(d->v.data(), m, 1);
        const Dense ikh = Dense::Identity(n, n) - k * h.transpose();
        // p stands on both sides; Eigen evaluates a matrix product into a temporary before
        // assigning, so the prior is not overwritten while it is read.
        p = ikh * p;
    });
    for (const bool off : {false, true}) {
        const std::string name = std::string(off ? "KalmanFilter/third-inactive/" : "KalmanFilter/") + shape;
        // Points into the shared data, which stays valid because the closures below also hold d.
        const Flat *start = off ? &d->xOff : &d->x0;
        Register(name, "lib", [=] {
            reset(*start);
            KalmanFilter(d->x.data(), d->p.data(), d->h.data(), d->v.data(), d->r.data(), n, m);
        });
        Register(name, "ref", [=] {
            reset(*start);
            gnsensors::reference::KalmanFilter(d->x.data(), d->p.data(), d->h.data(), d->v.data(), d->r.data(), n,
                                               m);
        });
    }
}

void AddDop(int satellites)
{
    auto h = std::make_shared<Flat>(RandomFlat(static_cast<size_t>(satellites) * 4, 31));
    const std::string name = "SolveDop/" + std::to_string(satellites);
    // The result is only a return value, so DoNotOptimize keeps the compiler from dropping the
    // call.
    Register(name, "lib", [=] { benchmark::DoNotOptimize(SolveDop(4, h->data(), 4, satellites)); });
    Register(name, "ref",
             [=] { benchmark::DoNotOptimize(gnsensors::reference::SolveDop(4, h->data(), 4, satellites)); });
    Register(name, "eigen", [=] {
        using Rows = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
        // One row of four coefficients per satellite, stored row by row; 12 satellites give 48
        // values and a 4 x 4 normal matrix.
        const Eigen::Map<const Rows> g(h->data(), satellites, 4);
        benchmark::DoNotOptimize((g.transpose() * g).partialPivLu().inverse().trace());
    });
}

}  // namespace

int main(int argc, char **argv)
{
    AddLeastSquares(8, 40);
    AddLeastSquares(60, 200);
    AddKalman(16, 8);
    AddKalman(64, 32);
    AddKalman(200, 64);
    // Same sizes as the dense case above, so the two show what the zeros in the design are worth.
    AddKalman(200, 64, true);
    AddDop(12);
    // Cases and context must be in place before the run starts, as the context is reported ahead
    // of the results.
    gnsensors::bench::AddKernelPathContext();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
