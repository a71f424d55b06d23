/* Bit fields of GNSS message frames, CRC-24Q and CRC-16. */
#ifndef GNSENSORS_BITS_CRC_H
#define GNSENSORS_BITS_CRC_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

GNSENSORS_END_DECLS

#endif /* GNSENSORS_BITS_CRC_H */
