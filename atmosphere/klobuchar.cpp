#include "gnsensors/atmosphere.h"

int32_t KlobucharIonoDelay(const KlobucharCoeffs *, const Coord3 *, const Coord3 *, double, double, double *)
{
    return GNSENSORS_ATMOSPHERE_BAD_INPUT;
}
