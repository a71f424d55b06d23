#include "gnsensors/atmosphere.h"

int32_t SaastamoinenTropoDelay(const Coord3 *, double, double, double *) { return GNSENSORS_ATMOSPHERE_BAD_INPUT; }
