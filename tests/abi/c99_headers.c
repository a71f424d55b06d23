/* SPDX-License-Identifier: Apache-2.0 */
/* Every public header, included together from strict C99. */
#include "gnsensors/atmosphere.h"
#include "gnsensors/bits_crc.h"
#include "gnsensors/estimation.h"
#include "gnsensors/export.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/matrix.h"
#include "gnsensors/orbits.h"
#include "gnsensors/positioning.h"
#include "gnsensors/rtk.h"
#include "gnsensors/sensor_capture.h"
#include "gnsensors/version.h"

/* The version numbers are integer constants usable in #if. */
#if GNSENSORS_VERSION_MAJOR < 1 || GNSENSORS_VERSION_MINOR < 0 || GNSENSORS_VERSION_PATCH < 0
#error "gnsensors/version.h does not define a usable version"
#endif

int gns_c99_headers_compile(void);
int gns_c99_headers_compile(void) { return 0; }
