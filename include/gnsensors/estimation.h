/* Estimation: least squares, the Kalman measurement update and dilution of precision. */
#ifndef GNSENSORS_ESTIMATION_H
#define GNSENSORS_ESTIMATION_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

GNSENSORS_END_DECLS

#endif /* GNSENSORS_ESTIMATION_H */
