// SPDX-License-Identifier: Apache-2.0
// Sends the matrix family's one warning about an unusable GNSENSORS_SIMD to the library's log (a notice
// line), installed when the library is loaded, before any caller can reach a kernel.
#include "matrix/kernel_variants.h"
#include "osal/osal.h"

namespace {

void LogSimdWarning(const char *text)
{
    OsalLogProc(kOsalLogNotice, "%s", text);
}

struct SimdWarningWiring {
    SimdWarningWiring() { gnsensors::matrix::SetSimdWarningSink(&LogSimdWarning); }
};

const SimdWarningWiring g_simdWarningWiring;

}  // namespace
