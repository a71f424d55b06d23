// SPDX-License-Identifier: Apache-2.0
/* Bounds-checked memory and formatting functions with libboundscheck's signatures and results, for systems
 * without libboundscheck. Linked into libgnsensors with hidden visibility. */
#ifndef GNSENSORS_SECUREC_H
#define GNSENSORS_SECUREC_H

#include <stdarg.h>
#include <stddef.h>

#ifndef EOK
#define EOK 0
#endif
/* Error results; the _AND_RESET forms mean the destination was cleared (destMax bytes, or the first char). */
#ifndef EINVAL
#define EINVAL 22
#endif
#ifndef ERANGE
#define ERANGE 34
#endif
#define EINVAL_AND_RESET (22 | 128)
#define ERANGE_AND_RESET (34 | 128)
#define EOVERLAP_AND_RESET (54 | 128)

/* Largest destination size accepted; larger sizes are taken for a corrupted (e.g. negative) length. */
#define SECUREC_MEM_MAX_LEN ((size_t)0x7fffffffUL)
#define SECUREC_STRING_MAX_LEN ((size_t)0x7fffffffUL)

#ifndef GNSENSORS_ERRNO_T_DEFINED
#define GNSENSORS_ERRNO_T_DEFINED
typedef int errno_t;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copies count bytes from src to dest, which holds destMax bytes. Returns EOK, or an error with nothing
 * written past destMax: EINVAL (dest null or destMax 0), ERANGE (destMax above the maximum),
 * EINVAL_AND_RESET (src null; dest cleared), ERANGE_AND_RESET (count > destMax; dest cleared),
 * EOVERLAP_AND_RESET (the ranges overlap; dest cleared). */
errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count);

/* As memcpy_s, but the ranges may overlap. */
errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count);

/* Fills count bytes of dest with (unsigned char)c. Returns EOK; EINVAL or ERANGE for a bad dest or destMax;
 * ERANGE_AND_RESET when count > destMax (dest then filled with c up to destMax). */
errno_t memset_s(void *dest, size_t destMax, int c, size_t count);

/* Formats into strDest (destMax bytes) at most count characters plus the terminator. Returns the number of
 * characters written, or -1 on a bad argument, a formatting error or a text longer than
 * min(count, destMax - 1) characters; strDest then holds a terminated (possibly truncated or empty) text. */
int vsnprintf_s(char *strDest, size_t destMax, size_t count, const char *format, va_list argList);

#ifdef __cplusplus
}
#endif

#endif /* GNSENSORS_SECUREC_H */
