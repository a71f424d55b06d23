#include "gnsensors/estimation.h"

int32_t SolveDopAzEl(const double *, int32_t, double, DopSet *) { return 1; }
