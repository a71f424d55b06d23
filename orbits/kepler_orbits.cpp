#include "gnsensors/orbits.h"

int32_t GpsEph2SatState(const GpsEphemeris *, const GpsTime *, SatState *) { return GNSENSORS_ORBIT_BAD_INPUT; }
int32_t GalEph2SatState(const GalEphemeris *, const GalTime *, SatState *) { return GNSENSORS_ORBIT_BAD_INPUT; }
int32_t BdsEph2SatState(const BdsEphemeris *, const GpsTime *, SatState *) { return GNSENSORS_ORBIT_BAD_INPUT; }
