// SPDX-License-Identifier: Apache-2.0
// Forced into every C++ file of the musl build (cmake/toolchains/x86_64-linux-musl.cmake). Debian's
// libstdc++ headers are configured for glibc; these are the few glibc names they use that musl's headers
// lack. Nothing here changes a computation: the numeric code sees musl's own <math.h>.
#ifndef GNS_LIBSTDCXX_ON_MUSL_H
#define GNS_LIBSTDCXX_ON_MUSL_H

#define __GLIBC_PREREQ(major, minor) 0
// musl declares isinf and isnan as macros only, never as the obsolete functions glibc also has.
#define _GLIBCXX_NO_OBSOLETE_ISINF_ISNAN_DYNAMIC 1

#include <locale.h>
typedef locale_t __locale_t;

#endif
