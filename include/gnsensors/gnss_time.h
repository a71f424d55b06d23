/* GNSS time: records, calendar arithmetic and the constellations' time scales. */
#ifndef GNSENSORS_GNSS_TIME_H
#define GNSENSORS_GNSS_TIME_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

GNSENSORS_END_DECLS

#endif /* GNSENSORS_GNSS_TIME_H */
