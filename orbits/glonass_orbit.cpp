#include "gnsensors/orbits.h"

int32_t GloEph2SatState(const GloEphemeris *, const GloTime *, SatState *) { return GNSENSORS_ORBIT_BAD_INPUT; }
