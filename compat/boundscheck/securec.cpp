// SPDX-License-Identifier: Apache-2.0
#include "securec.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

namespace {

// Checked copy, fill and format routines that test their arguments first and then leave the work
// to the C library. memcpy_s and memmove_s share CheckCopy and go on only when it returns EOK,
// while memset_s makes its own tests because an excessive count there fills the destination
// instead of clearing it. No state is kept between calls.
bool BadDestination(const void *dest, size_t destMax) { return dest == nullptr || destMax == 0; }

bool Overlaps(const void *a, const void *b, size_t count)
{
    const auto pa = reinterpret_cast<uintptr_t>(a);
    const auto pb = reinterpret_cast<uintptr_t>(b);
    // The smaller address is subtracted from the larger, so the unsigned difference cannot wrap.
    // With count 8, starts 7 bytes apart overlap (7 < 8) and starts 8 bytes apart only touch.
    return count != 0 && (pa < pb ? pb - pa < count : pa - pb < count);
}

// The refusals that memcpy_s and memmove_s share; a destination that can be cleared is cleared.
errno_t CheckCopy(void *dest, size_t destMax, const void *src, size_t count)
{
    if (BadDestination(dest, destMax)) {
        return EINVAL;
    }
    // This must come before the memset calls below, which write destMax bytes and would trust a
    // corrupted size.
    if (destMax > SECUREC_MEM_MAX_LEN) {
        return ERANGE;
    }
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return EINVAL_AND_RESET;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return ERANGE_AND_RESET;
    }
    return EOK;
}

}  // namespace

extern "C" {

errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    const errno_t refused = CheckCopy(dest, destMax, src, count);
    if (refused != EOK) {
        return refused;
    }
    // Equal pointers must leave here: Overlaps would see distance 0 < count, and the data would be
    // cleared.
    if (dest == src || count == 0) {
        return EOK;
    }
    if (Overlaps(dest, src, count)) {
        std::memset(dest, 0, destMax);
        return EOVERLAP_AND_RESET;
    }
    std::memcpy(dest, src, count);
    return EOK;
}

errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    const errno_t refused = CheckCopy(dest, destMax, src, count);
    if (refused != EOK) {
        return refused;
    }
    if (count != 0 && dest != src) {
        std::memmove(dest, src, count);
    }
    return EOK;
}

errno_t memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (BadDestination(dest, destMax)) {
        return EINVAL;
    }
    if (destMax > SECUREC_MEM_MAX_LEN) {
        return ERANGE;
    }
    if (count > destMax) {
        std::memset(dest, c, destMax);
        return ERANGE_AND_RESET;
    }
    std::memset(dest, c, count);
    return EOK;
}

int vsnprintf_s(char *strDest, size_t destMax, size_t count, const char *format, va_list argList)
{
    if (strDest == nullptr || destMax == 0 || destMax > SECUREC_STRING_MAX_LEN) {
        return -1;
    }
    if (format == nullptr) {
        strDest[0] = '\0';
        return -1;
    }
    // destMax is at least 1 here, so the subtraction cannot wrap. With destMax 8 and count 20 the
    // limit is 7, and vsnprintf gets 8 to include the terminator.
    const size_t limit = count < destMax - 1 ? count : destMax - 1;
    va_list args;
    va_copy(args, argList);
    const int n = std::vsnprintf(strDest, limit + 1, format, args);
    va_end(args);
    if (n < 0) {
        strDest[0] = '\0';
        return -1;
    }
    if (static_cast<size_t>(n) > limit) {
        return -1;  // truncated: strDest holds the first `limit` characters, terminated
    }
    return n;
}

}  // extern "C"
