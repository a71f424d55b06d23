// SPDX-License-Identifier: Apache-2.0
// For tests of number parsing and printing: while alive, the process's locale (LC_ALL) is one that writes and
// reads a decimal comma, de_DE.UTF-8, as a host process may set it. The machine's own is used when it has one;
// otherwise the test compiles it with localedef into the build tree (once; parallel tests share it). A test
// skips, saying why, when neither works.
#ifndef GNSENSORS_TESTS_SUPPORT_COMMA_LOCALE_H
#define GNSENSORS_TESTS_SUPPORT_COMMA_LOCALE_H

#include <string>

namespace gnsensors::test {

class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale &) = delete;
    CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

    // Whether the locale is in force (its decimal point is ','); if not, Why() says what failed.
    bool Active() const { return active_; }
    const std::string &Why() const { return why_; }

private:
    std::string previous_;
    bool active_ = false;
    std::string why_;
};

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_COMMA_LOCALE_H
