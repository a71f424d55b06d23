/* Every public header, included together from strict C99. */
#include "gnsensors/bits_crc.h"
#include "gnsensors/estimation.h"
#include "gnsensors/export.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/matrix.h"
#include "gnsensors/sensor_capture.h"

int gns_c99_headers_compile(void);
int gns_c99_headers_compile(void) { return 0; }
