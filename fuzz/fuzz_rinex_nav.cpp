// SPDX-License-Identifier: Apache-2.0
// The RINEX navigation reader on arbitrary bytes. Besides surviving: a failure names a line of the input
// with a reason; a success gives records whose formatted RINEX 3 text reads back to a record that formats
// to the same text (the formatter and the reader agree on every column), and header items and decoded fields
// within their documented ranges.
#include <cmath>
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
    for (const TimeSystemCorrection &t : f.header.timeCorrections) {
        gnsfuzz::Require(t.type.size() == 4 && std::isfinite(t.a0) && std::isfinite(t.a1));
        gnsfuzz::Require(t.referenceSeconds >= 0 && t.referenceSeconds < 604800 && t.referenceWeek >= 0);
        gnsfuzz::Require(f.header.Correction(t.type) != nullptr);
    }
    gnsfuzz::Require(!f.header.hasLeapSecondEvent ||
                     (f.header.hasLeapSeconds && f.header.leapSecondDay >= 0 && f.header.leapSecondDay <= 7));
    for (const KeplerRecord &r : f.kepler) {
        gnsfuzz::Require(IsValidCivilTime(r.toc));
        // The fit interval stated: GPS at least 4 h, QZSS at least 2 h, none for the others.
        gnsfuzz::Require(r.system == 'G'   ? r.fitIntervalHours >= 4.0
                         : r.system == 'J' ? r.fitIntervalHours >= 2.0
                                           : r.fitIntervalHours == 0.0);
        CheckRoundTrip(r, Kepler);
    }
    for (const GlonassRecord &r : f.glonass) {
        gnsfuzz::Require(IsValidCivilTime(r.toc));
        gnsfuzz::Require(!(r.frequencyNumber >= 249.0 && r.frequencyNumber <= 255.0));  // read as -7..-1
        CheckRoundTrip(r, Glonass);
    }
    return 0;
}
