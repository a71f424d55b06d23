// SPDX-License-Identifier: Apache-2.0
// Compile-time checks of the carrier frequencies the engine combines: the shared carriers are one frequency,
// so a signal's ionosphere scaling and its combination with another are the same for every system on it.
#include "gnsensors/gnss_constants.h"

namespace gnsensors::positioning {

static_assert(GNSENSORS_FREQ_GAL_E1_HZ == GNSENSORS_FREQ_GPS_L1_HZ, "E1 is L1");
static_assert(GNSENSORS_FREQ_BDS_B1C_HZ == GNSENSORS_FREQ_GPS_L1_HZ, "B1C is L1");
static_assert(GNSENSORS_FREQ_QZS_L1_HZ == GNSENSORS_FREQ_GPS_L1_HZ, "QZSS L1 is L1");
static_assert(GNSENSORS_FREQ_QZS_L2_HZ == GNSENSORS_FREQ_GPS_L2_HZ, "QZSS L2 is L2");
static_assert(GNSENSORS_FREQ_GAL_E5A_HZ == GNSENSORS_FREQ_GPS_L5_HZ, "E5a is L5");
static_assert(GNSENSORS_FREQ_BDS_B2A_HZ == GNSENSORS_FREQ_GPS_L5_HZ, "B2a is L5");
static_assert(GNSENSORS_FREQ_QZS_L5_HZ == GNSENSORS_FREQ_GPS_L5_HZ, "QZSS L5 is L5");
static_assert(GNSENSORS_FREQ_BDS_B2I_HZ == GNSENSORS_FREQ_GAL_E5B_HZ, "B2I is E5b");

}  // namespace gnsensors::positioning
