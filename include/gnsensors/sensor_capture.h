/* Sensor capture: start, stop and the per-sensor data-set drains. */
#ifndef GNSENSORS_SENSOR_CAPTURE_H
#define GNSENSORS_SENSOR_CAPTURE_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

GNSENSORS_END_DECLS

#endif /* GNSENSORS_SENSOR_CAPTURE_H */
