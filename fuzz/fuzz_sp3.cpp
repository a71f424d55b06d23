// SPDX-License-Identifier: Apache-2.0
// The SP3 reader on arbitrary bytes. Besides surviving: a failure names a line of the input with a reason;
// a success that the formatter can write (every value fits its field) reads back, and formatting what was
// read back gives the same text again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_gnss_file_checks.h"
#include "tools/gnss/sp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace gns::files;
    const std::string text(reinterpret_cast<const char *>(data), size);
    Sp3File f;
    ParseError e;
    if (!ParseSp3(text, &f, &e)) {
        gnsfuzz::CheckFailure(text, e);
        return 0;
    }
    // Satellites of systems the reader does not keep are counted but not listed: the list may be empty.
    gnsfuzz::Require(f.satellites.size() <= static_cast<size_t>(kMaxSp3Satellites));
    for (const Sp3Epoch &epoch : f.epochs) {
        gnsfuzz::Require(IsValidCivilTime(epoch.time));
    }
    const std::string once = FormatSp3(f);
    if (once.empty()) {
        return 0;
    }
    Sp3File back;
    gnsfuzz::Require(ParseSp3(once, &back, &e));
    gnsfuzz::Require(back.epochs.size() == f.epochs.size() && back.satellites == f.satellites);
    // The first formatting may still round (a position written as -0.000000 reads as no position); from
    // then on the text is a fixed point.
    const std::string twice = FormatSp3(back);
    Sp3File again;
    gnsfuzz::Require(!twice.empty() && ParseSp3(twice, &again, &e));
    gnsfuzz::Require(FormatSp3(again) == twice);
    return 0;
}
