// SPDX-License-Identifier: Apache-2.0
#include "tools/number_text.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace gnsensors::tools {

namespace {

// Converts numbers to text and back without regard to the locale, so the decimal point is always a
// dot. Fixed and General share Written, which keeps one character for the terminator and gives an
// empty string when the number does not fit.
NumberText Written(double value, std::chars_format format, int precision)
{
    NumberText out;
    // With a precision, to_chars writes what printf writes with it in the C locale.
    const std::to_chars_result written = std::to_chars(out.text, out.text + kNumberTextSize - 1, value, format,
                                                       precision);
    *(written.ec == std::errc{} ? written.ptr : out.text) = '\0';
    return out;
}

}  // namespace

NumberText Fixed(double value, int decimals) { return Written(value, std::chars_format::fixed, decimals); }

NumberText General(double value, int digits) { return Written(value, std::chars_format::general, digits); }

bool ParseDecimal(const char *text, double *value)
{
    const char *begin = text + (*text == '+' ? 1 : 0);  // from_chars takes no plus sign
    const char *end = text + std::strlen(text);
    // Once the plus is skipped, "+-5" would otherwise read as -5.
    if (begin != text && *begin == '-') {
        return false;
    }
    double parsed = 0.0;
    const std::from_chars_result read = std::from_chars(begin, end, parsed, std::chars_format::general);
    // The whole text must be used: "1.5m" stops at the m and is refused, leaving *value untouched.
    if (begin == end || read.ec != std::errc{} || read.ptr != end) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace gnsensors::tools
