// SPDX-License-Identifier: Apache-2.0
// The fields of the readers: numbers as Fortran and the receivers write them, against the C library's own
// conversion in the "C" locale as the independent reference, the strict grammar, and the same results under a
// locale that writes a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/comma_locale.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/sp3.h"
#include "tools/gnss/text_fields.h"

namespace gns::files {
namespace {

uint64_t Bits(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(ParseReal, FormsTheFilesWrite)
{
    const struct {
        const char *field;
        double value;
    } rows[] = {
        {"  20437584.735", 20437584.735},                           // an observation, F14.3
        {"-0.136290676892D-03", -0.136290676892e-03},               // Fortran's D
        {" 0.1490d-07", 0.1490e-07},                                // lower-case d
        {"1.8626E-08", 1.8626e-08},                                 //
        {"0.499063314480-269", 0.499063314480e-269},                // three-digit exponent without its letter
        {"-0.123456789012+100", -0.123456789012e100},               // the same, positive
        {"0.123456789012D-309", 0.123456789012e-309},               // a subnormal
        {"0.494065645841-323", 4.94065645841e-324},                 // the smallest subnormal
        {"0.1E-330", 0.0},                                          // below it: zero
        {"5.", 5.0},                                                //
        {".5", 0.5},                                                //
        {"+.5e+1", 5.0},                                            //
        {"  -0.000", -0.0},                                         // the sign of zero kept
        {"123456789012345678901234567890", 1.2345678901234568e29},  // more digits than a double holds
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field);
        double v = 1.0;
        ASSERT_TRUE(ParseReal(row.field, &v));
        EXPECT_EQ(Bits(v), Bits(row.value));
    }
}

TEST(ParseReal, StrictGrammar)
{
    for (const char *field : {"",
                              "   ",
                              "nan",
                              "NaN",
                              "inf",
                              "-inf",
                              "infinity",
                              "0x1p3",
                              "0x10",
                              "1e",
                              "1e+",
                              "1.5-12",              // a letterless exponent has three digits
                              "1-269",               // and follows a mantissa with a point
                              "1.0E-0004",           // four exponent digits
                              "1.0E+1000",           //
                              "1.5-2690",            //
                              "0.-72848410532E-11",  // a long letterless exponent (its digits once overflowed)
                              "1.0E+99999999999",    //
                              "1.2.3",
                              "1,5",
                              "--1",
                              "+-1",
                              ".",
                              "-",
                              "1 2",
                              "1.5E5.0",
                              "1.0E+309",
                              "1.7977E+308x",
                              "1e5 e"}) {
        SCOPED_TRACE(field);
        double v = 7.0;
        EXPECT_FALSE(ParseReal(field, &v));
        EXPECT_EQ(v, 7.0);  // untouched
    }
    double v = 0.0;
    EXPECT_FALSE(ParseReal("1.0E+309", &v));  // beyond the largest double
    EXPECT_TRUE(ParseReal("1.7976931348623157E+308", &v));
    EXPECT_EQ(v, 1.7976931348623157e308);
}

// Random fields of every form against strtod (the process is in the "C" locale here): the same bits, or both
// refuse a value beyond the largest double.
TEST(ParseReal, SameBitsAsTheCLibrary)
{
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(26);
    for (int i = 0; i < 60000; ++i) {
        std::string digits;
        const int count = 1 + static_cast<int>(random() % 19);
        for (int k = 0; k < count; ++k) {
            digits += static_cast<char>('0' + random() % 10);
        }
        std::string field = random() % 3 == 0 ? "-" : (random() % 5 == 0 ? "+" : "");
        const size_t point = static_cast<size_t>(random() % (digits.size() + 1));
        field += digits.substr(0, point) + "." + digits.substr(point);
        std::string reference = field;
        const int form = static_cast<int>(random() % 4);
        if (form > 0) {
            const int exponent = static_cast<int>(random() % 661) - 330;
            const bool threeDigits = exponent <= -100 || exponent >= 100;
            char e[8];
            std::snprintf(e, sizeof e, "%+0*d", threeDigits ? 4 : 3, exponent);
            // form 1: E, 2: D, 3: no letter where the exponent has three digits
            field += (form == 1 ? "E" : form == 2 ? "D" : threeDigits ? "" : "d") + std::string(e);
            reference += "E" + std::string(e);
        }
        SCOPED_TRACE(field);
        char *end = nullptr;
        const double expected = std::strtod(reference.c_str(), &end);
        ASSERT_EQ(*end, '\0');
        double v = 0.0;
        const bool ok = ParseReal(field, &v);
        if (std::isinf(expected)) {
            EXPECT_FALSE(ok);
        } else {
            ASSERT_TRUE(ok);
            ASSERT_EQ(Bits(v), Bits(expected)) << v << " vs " << expected;
        }
    }
}

// A host process that set a comma-decimal locale: the fields, a navigation record formatted and read back
// and an SP3 file formatted and read back give what they give in the "C" locale.
TEST(ParseReal, IndependentOfTheLocale)
{
    KeplerRecord r;
    r.prn = 5;
    r.toc = {2024, 6, 24, 10, 0, 0.0};
    r.af0 = -1.774230040610e-04;
    r.sqrtA = 5.153635631561e+03;
    r.e = 5.927642923780e-03;
    r.week = 2320.0;
    const std::string header = "     3.04           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
                               "                                                            END OF HEADER\n";
    const std::string recordInC = FormatRinex3Record(r);
    Sp3File sp3;
    sp3.start = {2010, 7, 1, 0, 0, 0.0};
    sp3.epochCount = 1;
    sp3.interval = 900.0;
    sp3.coordinateSystem = "IGS05";
    sp3.timeSystem = "GPS";
    sp3.satellites = {{'G', 1}};
    Sp3Epoch epoch;
    epoch.time = sp3.start;
    Sp3Position p;
    p.prn = 1;
    p.position = {18392.619117, 7490.690408, -17846.346485};
    p.clock = 12.345678;
    p.positionValid = p.clockValid = 1;
    epoch.satellites.push_back(p);
    sp3.epochs.push_back(epoch);
    const std::string sp3InC = FormatSp3(sp3);

    const gnsensors::test::CommaDecimalLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << locale.Why();
    }
    double v = 0.0;
    ASSERT_TRUE(ParseReal("  20437584.735", &v));
    EXPECT_EQ(v, 20437584.735);
    ASSERT_TRUE(ParseReal("0.123456789012345678901234567890D-300", &v));  // the long path too
    EXPECT_EQ(v, 0.123456789012345678901234567890e-300);
    EXPECT_FALSE(ParseReal("1,5", &v));
    EXPECT_EQ(FormatRinex3Record(r), recordInC);
    NavFile nav;
    ParseError e;
    ASSERT_TRUE(ParseRinexNav(header + recordInC, &nav, &e)) << FormatError("nav", e);
    ASSERT_EQ(nav.kepler.size(), 1u);
    EXPECT_EQ(nav.kepler[0].af0, r.af0);
    EXPECT_EQ(nav.kepler[0].sqrtA, r.sqrtA);
    EXPECT_EQ(FormatSp3(sp3), sp3InC);
    Sp3File back;
    ASSERT_TRUE(ParseSp3(sp3InC, &back, &e)) << FormatError("sp3", e);
    EXPECT_EQ(back.epochs.at(0).satellites.at(0).position, p.position);
}

}  // namespace
}  // namespace gns::files
