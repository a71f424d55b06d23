// SPDX-License-Identifier: Apache-2.0
// The RINEX navigation reader on arbitrary bytes. Besides surviving: a failure names a line of the input
// with a reason; a success gives records whose formatted RINEX 3 text reads back to a record that formats
// to the same text (the formatter and the reader agree on every column).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_gnss_file_checks.h"
#include "tools/gnss/rinex_nav.h"

namespace {

const char kRinex3Header[] = "     3.04           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
                             "                                                            END OF HEADER\n";

template <class Record>
void CheckRoundTrip(const Record &r, const std::vector<Record> &(*records)(const gns::files::NavFile &))
{
    using namespace gns::files;
    const std::string once = FormatRinex3Record(r);
    if (once.empty()) {
        return;  // a value whose exponent needs three digits: the format cannot hold it
    }
    NavFile back;
    ParseError e;
    gnsfuzz::Require(ParseRinexNav(kRinex3Header + once, &back, &e));
    gnsfuzz::Require(records(back).size() == 1);
    gnsfuzz::Require(FormatRinex3Record(records(back)[0]) == once);
}

const std::vector<gns::files::KeplerRecord> &Kepler(const gns::files::NavFile &f) { return f.kepler; }
const std::vector<gns::files::GlonassRecord> &Glonass(const gns::files::NavFile &f) { return f.glonass; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace gns::files;
    const std::string text(reinterpret_cast<const char *>(data), size);
    NavFile f;
    ParseError e;
    if (!ParseRinexNav(text, &f, &e)) {
        gnsfuzz::CheckFailure(text, e);
        return 0;
    }
    for (const KeplerRecord &r : f.kepler) {
        gnsfuzz::Require(IsValidCivilTime(r.toc));
        CheckRoundTrip(r, Kepler);
    }
    for (const GlonassRecord &r : f.glonass) {
        gnsfuzz::Require(IsValidCivilTime(r.toc));
        CheckRoundTrip(r, Glonass);
    }
    return 0;
}
