// SPDX-License-Identifier: Apache-2.0
// What every reader fuzz target checks of a failure: a reason, and a line of the input (1 for an input with
// no line at all). A broken promise aborts, which libFuzzer reports with the input.
#ifndef GNSENSORS_FUZZ_FUZZ_GNSS_FILE_CHECKS_H
#define GNSENSORS_FUZZ_FUZZ_GNSS_FILE_CHECKS_H

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/gnss/text_fields.h"

namespace gnsfuzz {

inline int64_t LineCount(const std::string &text)
{
    int64_t n = 0;
    for (const char c : text) {
        n += c == '\n';
    }
    return n + (!text.empty() && text.back() != '\n');
}

inline void Require(bool promise)
{
    if (!promise) {
        std::abort();
    }
}

inline void CheckFailure(const std::string &text, const gns::files::ParseError &e)
{
    const int64_t lines = LineCount(text);
    Require(!e.message.empty());
    Require(e.line >= 1 && e.line <= (lines > 0 ? lines : 1));
}

}  // namespace gnsfuzz

#endif  // GNSENSORS_FUZZ_FUZZ_GNSS_FILE_CHECKS_H
