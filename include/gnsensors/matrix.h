/* Column-major matrices: storage, products, layout conversion, LU inversion and linear solvers. */
#ifndef GNSENSORS_MATRIX_H
#define GNSENSORS_MATRIX_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

GNSENSORS_END_DECLS

#endif /* GNSENSORS_MATRIX_H */
