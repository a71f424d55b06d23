/* Coordinate frames on the WGS-84 ellipsoid: ECEF, geodetic and east-north-up. */
#ifndef GNSENSORS_GEODESY_H
#define GNSENSORS_GEODESY_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

GNSENSORS_END_DECLS

#endif /* GNSENSORS_GEODESY_H */
