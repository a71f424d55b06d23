// SPDX-License-Identifier: Apache-2.0
// Matrix family: the products in every mode, the inversion and the solver, each as this library, the in-order
// reference and Eigen (its SSE2/NEON product without fused multiply-adds, and its partial-pivot LU).
#include <Eigen/Dense>

#include <memory>
#include <string>

#include "bench/bench_cases.h"
#include "gnsensors/matrix.h"
#include "tests/reference/matrix_reference.h"

namespace {

using gnsensors::bench::Flat;
using gnsensors::bench::Register;
using Dense = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
using Map = Eigen::Map<Dense>;
using ConstMap = Eigen::Map<const Dense>;

// Indexed by the mode number: the first letter is for A, the second for B, and T means transposed.
// Modes 2 and 3 transpose A, modes 1 and 3 transpose B, so the order must match the switch and the
// flags below.
const char *const kModeNames[] = {"NN", "NT", "TN", "TT"};

// Eigen's fixed-size N x N product in the given mode, on the same data.
template <int N>
void AddFixedProduct(const std::string &name, int mode, const std::shared_ptr<Flat> &a,
                     const std::shared_ptr<Flat> &b, const std::shared_ptr<Flat> &r)
{
    using Fixed = Eigen::Matrix<double, N, N>;
    // The lambda runs only after main has registered everything, so it captures the shared
    // pointers by value. Its copies keep the three buffers alive once the caller has returned.
    Register(name, "eigen-fixed", [=] {
        const Eigen::Map<const Fixed> fa(a->data());
        const Eigen::Map<const Fixed> fb(b->data());
        Eigen::Map<Fixed> fr(r->data());
        switch (mode) {
            case 0:
                // noalias() lets Eigen write straight into the result without a temporary. That is
                // valid because r is a buffer of its own, apart from both operands.
                fr.noalias() = fa * fb;
                break;
            case 1:
                fr.noalias() = fa * fb.transpose();
                break;
            case 2:
                fr.noalias() = fa.transpose() * fb;
                break;
            default:
                fr.noalias() = fa.transpose() * fb.transpose();
                break;
        }
    });
}

// R (n x k) = op(A) op(B), m inner.
void AddProduct(int mode, int n, int k, int m)
{
    // One allocation shared by the variants of this case, so they work on identical inputs. They
    // also overwrite the same r, which is fine as long as they run one after another.
    struct Data {
        Flat a, b, r;
    };
    auto d = std::make_shared<Data>();
    const auto nn = static_cast<size_t>(n);
    const auto kk = static_cast<size_t>(k);
    const auto mm = static_cast<size_t>(m);
    // A has n * m elements in every mode: transposition only swaps which dimension counts as rows,
    // so the same buffer sizes serve all four modes.
    d->a = gnsensors::bench::RandomFlat(nn * mm, 1);
    d->b = gnsensors::bench::RandomFlat(mm * kk, 2);
    d->r = Flat(nn * kk, 0.0);
    // The name gives the sizes as n x m x k, with the inner dimension in the middle, while the
    // parameters come as n, k, m. AddProduct(0, 64, 64, 8) is therefore listed as
    // MatMul/NN/64x8x64.
    const std::string name = std::string("MatMul/") + kModeNames[mode] + "/" + std::to_string(n) + "x" +
                             std::to_string(m) + "x" + std::to_string(k);
    Register(name, "lib", [=] { MatMul(mode, n, k, m, d->a.data(), d->b.data(), d->r.data(), 1.0, 0.0); });
    Register(name, "ref",
             [=] { gnsensors::reference::MatMul(mode, n, k, m, d->a.data(), d->b.data(), d->r.data(), 1.0, 0.0); });
    Register(name, "eigen", [=] {
        const bool ta = mode >= 2;
        const bool tb = mode == 1 || mode == 3;
        // The map takes the stored shape, before op() is applied. With n = 64, m = 8 and mode 2, A
        // is mapped as 8 x 64 and its transpose supplies the 64 x 8 left factor.
        const ConstMap a(d->a.data(), ta ? m : n, ta ? n : m);
        const ConstMap b(d->b.data(), tb ? k : m, tb ? m : k);
        Map r(d->r.data(), n, k);
        // Each combination has its own expression because a transposed and a plain map have
        // different types in Eigen, so the choice cannot be made inside a single product.
        if (!ta && !tb) {
            r.noalias() = a * b;
        } else if (!ta) {
            r.noalias() = a * b.transpose();
        } else if (!tb) {
            r.noalias() = a.transpose() * b;
        } else {
            r.noalias() = a.transpose() * b.transpose();
        }
    });
    // Eigen's fixed-size type needs N at compile time, so only small square products get this
    // extra variant, and the switch turns the run-time n into a template argument.
    if (n == k && k == m && n <= 8) {
        // These are copies taken at registration, before any benchmark has run, so the inputs
        // equal those of the other variants and r is still zero.
        auto a = std::make_shared<Flat>(d->a);
        auto b = std::make_shared<Flat>(d->b);
        auto r = std::make_shared<Flat>(d->r);
        switch (n) {
            case 3:
                AddFixedProduct<3>(name, mode, a, b, r);
                break;
            case 4:
                AddFixedProduct<4>(name, mode, a, b, r);
                break;
            case 6:
                AddFixedProduct<6>(name, mode, a, b, r);
                break;
            case 8:
                AddFixedProduct<8>(name, mode, a, b, r);
                break;
            // A square size up to 8 without a case, such as 5, simply gets no eigen-fixed entry. A
            // new small size in main needs its own case here to have one.
            default:
                break;
        }
    }
}

void AddInverse(int n)
{
    struct Data {
        Flat a, work, y, x;
    };
    auto d = std::make_shared<Data>();
    const auto nn = static_cast<size_t>(n);
    d->a = gnsensors::bench::Invertible(nn, 3);
    d->work = d->a;
    d->y = gnsensors::bench::RandomFlat(nn, 4);
    d->x = Flat(nn, 0.0);
    const std::string inv = "MatInv/" + std::to_string(n);
    Register(inv, "lib", [=] {
        // The inversion works in place, so the matrix is restored first; otherwise every second
        // call would invert the inverse. The copy is part of the work of each call, for the
        // reference as well.
        d->work = d->a;
        MatInv(d->work.data(), n);
    });
    Register(inv, "ref", [=] {
        d->work = d->a;
        gnsensors::reference::MatInv(d->work.data(), n);
    });
    Register(inv, "eigen", [=] {
        // No restoring copy is needed here: Eigen reads a through a const map and writes the
        // inverse to work, a separate buffer.
        Map(d->work.data(), n, n) = ConstMap(d->a.data(), n, n).partialPivLu().inverse();
    });
    const std::string solve = "SolveLinearEq/" + std::to_string(n);
    // One right-hand side, so y and x are n x 1. The inputs are not restored between calls, which
    // relies on the solver leaving a and y unchanged.
    Register(solve, "lib", [=] { SolveLinearEq(0, d->a.data(), d->y.data(), n, 1, d->x.data()); });
    Register(solve, "ref",
             [=] { gnsensors::reference::SolveLinearEq(0, d->a.data(), d->y.data(), n, 1, d->x.data()); });
    Register(solve, "eigen", [=] {
        // The factorisation is inside the lambda, so each call covers the LU decomposition as well
        // as the substitution.
        Map(d->x.data(), n, 1) = ConstMap(d->a.data(), n, n).partialPivLu().solve(ConstMap(d->y.data(), n, 1));
    });
}

// The row-major family: the pitched product and inversion, and the dense accumulations.
void AddRowMajor(int n)
{
    struct Data {
        Flat a, b, r, work;
    };
    auto d = std::make_shared<Data>();
    const auto nn = static_cast<size_t>(n);
    d->a = gnsensors::bench::Invertible(nn, 5);
    d->b = gnsensors::bench::RandomFlat(nn * nn, 6);
    d->r = Flat(nn * nn, 0.0);
    d->work = Flat(nn * nn, 0.0);
    const std::string size = std::to_string(n);
    Register("MatMulPVT/NN/" + size, "lib", [=] {
        // Every dimension and pitch is n, so the rows lie back to back without padding and n * n
        // elements are enough for each buffer.
        MatMulPVT(n, n, n, 0, n, n, n, d->a.data(), d->b.data(), d->r.data(), 1.0, 0.0);
    });
    Register("MatMulPVT/NN/" + size, "ref", [=] {
        gnsensors::reference::MatMulPVT(n, n, n, 0, n, n, n, d->a.data(), d->b.data(), d->r.data(), 1.0, 0.0);
    });
    // The inverse goes to work, not over a, because a is also an input of the other benchmarks
    // registered here.
    Register("MatInvPVT/" + size, "lib", [=] { MatInvPVT(n, n, d->a.data(), d->work.data()); });
    Register("MatInvPVT/" + size, "ref",
             [=] { gnsensors::reference::MatInvPVT(n, n, d->a.data(), d->work.data()); });
    // r is shared with the pitched product and A'A, and nothing here clears it between calls.
    Register("MatMulPvtAB/" + size, "lib", [=] { MatMulPvtAB(n, n, n, d->a.data(), d->b.data(), d->r.data()); });
    Register("MatMulPvtAB/" + size, "ref",
             [=] { gnsensors::reference::MatMulPvtAB(n, n, n, d->a.data(), d->b.data(), d->r.data()); });
    Register("MatMulPvtATA/" + size, "lib", [=] { MatMulPvtATA(n, n, d->a.data(), d->r.data()); });
    Register("MatMulPvtATA/" + size, "ref",
             [=] { gnsensors::reference::MatMulPvtATA(n, n, d->a.data(), d->r.data()); });
}

}  // namespace

int main(int argc, char **argv)
{
    // Sizes 3, 4, 6 and 8 also get the fixed-size Eigen variant; the larger ones are compared with
    // the dynamic one only.
    const int sizes[] = {3, 4, 6, 8, 16, 64, 200};
    for (int mode = 0; mode < 4; ++mode) {
        for (int n : sizes) {
            AddProduct(mode, n, n, n);
        }
        AddProduct(mode, 64, 64, 8);    // the Kalman shapes: 64x8 times 8x64
        AddProduct(mode, 200, 200, 64);  // 200x64 times 64x200
    }
    for (int n : sizes) {
        AddInverse(n);
    }
    for (int n : sizes) {
        AddRowMajor(n);
    }
    // Context entries are printed in the report header, so this has to come before the run.
    gnsensors::bench::AddKernelPathContext();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
