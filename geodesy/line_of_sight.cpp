#include "gnsensors/geodesy.h"

int32_t Ecef2AzEl(const Coord3 *, const Coord3 *, Coord3 *) { return 0; }
int32_t Ecef2EnuPos(const Coord3 *, const Coord3 *, Coord3 *) { return 0; }
int32_t Enu2EcefPos(const Coord3 *, const Coord3 *, Coord3 *) { return 0; }
int32_t Ecef2EnuCov(const double *, const Coord3 *, double *) { return 0; }
int32_t GeometricRange(const Coord3 *, const Coord3 *, double *, Coord3 *) { return 0; }
