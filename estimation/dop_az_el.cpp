// SPDX-License-Identifier: Apache-2.0
// Dilutions of precision of a single-system geometry from the satellites' azimuths and elevations.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "estimation/normal_matrix.h"
#include "estimation/results.h"
#include "estimation/scratch.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "portable_math/trig.h"

namespace {

using gnsensors::trig::Cos;
using gnsensors::estimation::FormNormalMatrix;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusDegenerate;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::Scratch;
using gnsensors::trig::Sin;

constexpr int32_t kMaxSatellites = 1 << 24;  // keeps the design matrix far inside the size limit
constexpr size_t kParameters = 4;            // east, north, up, receiver clock
constexpr int32_t kMinUsed = 4;

}  // namespace

int32_t SolveDopAzEl(const double *azEl, int32_t count, double elevationMask, DopSet *dop)
{
    if (count < 1 || count > kMaxSatellites) {
        return kStatusBadSize;
    }
    if (!std::isfinite(elevationMask)) {
        return kStatusDegenerate;
    }
    const auto pairs = static_cast<size_t>(count);
    int32_t used = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const double az = azEl[2 * i];
        const double el = azEl[2 * i + 1];
        if (!std::isfinite(az) || !std::isfinite(el)) {
            return kStatusDegenerate;
        }
        if (el >= elevationMask) {
            ++used;
        }
    }
    if (used < kMinUsed) {
        return kStatusDegenerate;
    }

    // H^T, 4 x used column-major: column l is the row of the l-th satellite used, in the order given.
    const auto columns = static_cast<size_t>(used);
    Scratch<double> ht(kParameters * columns);
    double normal[kParameters * kParameters];  // 4 x 4: on the stack, as MatInv keeps its order-4 work
    if (!ht.Ok()) {
        return kStatusBadSize;
    }
    size_t l = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const double az = azEl[2 * i];
        const double el = azEl[2 * i + 1];
        if (el >= elevationMask) {
            const double cosEl = Cos(el);
            double *row = ht.Data() + l * kParameters;
            row[0] = -cosEl * Sin(az);
            row[1] = -cosEl * Cos(az);
            row[2] = -Sin(el);
            row[3] = 1.0;
            ++l;
        }
    }
    FormNormalMatrix(ht.Data(), ht.Data(), kParameters, columns, normal);
    const int status = MatInv(normal, static_cast<int>(kParameters));
    if (status != kStatusOk) {
        // The order is 4, so MatInv's 1 is its own memory failure; anything else is a singular geometry.
        return status == kStatusBadSize ? kStatusBadSize : kStatusDegenerate;
    }
    const double *q = normal;
    const double qe = q[0];
    const double qn = q[1 + kParameters];
    const double qu = q[2 + 2 * kParameters];
    const double qt = q[3 + 3 * kParameters];
    // The trace summed from the first diagonal element on, as SolveDop sums it.
    double trace = 0.0;
    trace += qe;
    trace += qn;
    trace += qu;
    trace += qt;
    const double position = qe + qn + qu;
    const double figures[] = {trace, position, qe + qn, qu, qt};
    for (double f : figures) {
        // A nearly singular geometry that MatInv still inverts can leave a negative or non-finite diagonal.
        if (!(f >= 0.0) || !std::isfinite(f)) {
            return kStatusDegenerate;
        }
    }
    dop->gdop = std::sqrt(trace);
    dop->pdop = std::sqrt(position);
    dop->hdop = std::sqrt(qe + qn);
    dop->vdop = std::sqrt(qu);
    dop->tdop = std::sqrt(qt);
    dop->used = used;
    dop->valid = 1;
    return kStatusOk;
}
