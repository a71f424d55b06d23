// SPDX-License-Identifier: Apache-2.0
// The reproducibility dump's lines for integer least squares: random correlated covariances (a product G G^T
// plus a diagonal, sometimes with a hostile entry from the shared value stream) and float ambiguities near
// and far from integers. It takes no elementary function, so its lines are always compared ("estimation").
#include <cstdint>
#include <vector>

#include "gnsensors/estimation.h"
#include "repro_dump.h"

namespace {

using gnsensors::repro::BeginCase;
using gnsensors::repro::Dimension;
using gnsensors::repro::g_rng;
using gnsensors::repro::kCases;
using gnsensors::repro::Line;

constexpr uint32_t kGroup = 40;  // no other dump function draws from this group
constexpr int kMaxDimension = 10;

void DumpIntegerSearch()
{
    for (int c = 0; c < kCases; ++c) {
        BeginCase(kGroup, c);
        const int n = Dimension(kMaxDimension);
        const auto count = static_cast<size_t>(n > 0 ? n : 1);
        std::vector<double> g(count * 3);
        for (double &v : g) {
            v = g_rng.Signed();
        }
        std::vector<double> q(count * count);
        for (size_t j = 0; j < count; ++j) {
            for (size_t i = 0; i < count; ++i) {
                double sum = 0.0;
                for (size_t k = 0; k < 3; ++k) {
                    sum += g[i * 3 + k] * g[j * 3 + k];
                }
                q[i + j * count] = 2.0 * sum + (i == j ? 0.01 + 0.05 * (g_rng.Signed() + 1.0) : 0.0);
            }
        }
        std::vector<double> a(count);
        for (double &v : a) {
            v = 40.0 * g_rng.Signed();
            if (g_rng.Below(2) == 0) {
                v = static_cast<double>(static_cast<int>(v)) + 0.05 * g_rng.Signed();  // near an integer
            }
        }
        const uint32_t hostile = g_rng.Below(8);
        if (hostile == 0) {
            a[g_rng.Below(static_cast<uint32_t>(count))] = g_rng.Value();
        } else if (hostile == 1) {
            q[g_rng.Below(static_cast<uint32_t>(count * count))] = g_rng.Value();
        }
        const int workCount = GNSENSORS_ILS_WORK_DOUBLES(static_cast<int>(count)) - (g_rng.Below(16) == 0 ? 1 : 0);
        std::vector<double> work(static_cast<size_t>(GNSENSORS_ILS_WORK_DOUBLES(static_cast<int>(count))));
        std::vector<double> fixed(2 * count, -1.0);
        double norms[2] = {-1.0, -1.0};
        double ratio = -1.0;
        const int32_t status =
            IntegerLeastSquares(a.data(), q.data(), n, work.data(), workCount, fixed.data(), norms, &ratio);
        Line("estimation", "IntegerLeastSquares", c).I(status).D(fixed).D(norms, 2).D(ratio);
    }
}

}  // namespace

GNS_REPRO_DUMP(160, DumpIntegerSearch);
