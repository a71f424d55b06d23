// SPDX-License-Identifier: Apache-2.0
// Numbers written and read as C's printf and strtod do in the C locale, whatever the process's LC_NUMERIC: the
// tools' SVG, tables and options must not turn 0.5 into "0,5" (or refuse "0.5") in a host that set a locale with
// a decimal comma. Built on std::to_chars and std::from_chars, which never follow the locale.
#ifndef GNSENSORS_TOOLS_NUMBER_TEXT_H
#define GNSENSORS_TOOLS_NUMBER_TEXT_H

#include <cstddef>

namespace gnsensors::tools {

// Room for any double in fixed form with a few decimals (the largest has 309 digits before the point).
constexpr size_t kNumberTextSize = 352;

struct NumberText {
    char text[kNumberTextSize];
};

// value as printf's "%.*f" with that many decimals (0 to 17) writes it, "nan", "-nan", "inf" and "-inf" included.
NumberText Fixed(double value, int decimals);

// value as printf's "%.*g" with that many significant digits (1 to 17) writes it.
NumberText General(double value, int digits);

// The whole of text as a decimal number: an optional '+' or '-', digits with at most one '.', an optional
// exponent; "inf", "infinity" and "nan" in any case too. False (value untouched) for anything else (no blank,
// no hexadecimal) and for a value too large or too small for a double.
bool ParseDecimal(const char *text, double *value);

}  // namespace gnsensors::tools

#endif  // GNSENSORS_TOOLS_NUMBER_TEXT_H
