/* SPDX-License-Identifier: Apache-2.0 */
/* Symbol export and linkage for the public C interface of libgnsensors. */
#ifndef GNSENSORS_EXPORT_H
#define GNSENSORS_EXPORT_H

/* Every exported function and table carries GNSENSORS_API; the library is built with hidden visibility,
 * so nothing else leaves the shared object. */
#if defined(__GNUC__) || defined(__clang__)
#define GNSENSORS_API __attribute__((visibility("default")))
#else
#define GNSENSORS_API
#endif

#ifdef __cplusplus
#define GNSENSORS_BEGIN_DECLS extern "C" {
#define GNSENSORS_END_DECLS }
#else
#define GNSENSORS_BEGIN_DECLS
#define GNSENSORS_END_DECLS
#endif

/* Pins a record's layout: usable at file scope from C99 and C++. */
#ifdef __cplusplus
#define GNSENSORS_STATIC_ASSERT(cond, tag) static_assert(cond, #tag)
#else
#define GNSENSORS_STATIC_ASSERT(cond, tag) typedef char gnsensors_static_assert_##tag[(cond) ? 1 : -1]
#endif

#endif /* GNSENSORS_EXPORT_H */
