// SPDX-License-Identifier: Apache-2.0
// The reproducibility dump's lines for leap-second tables with an expiry, the leap-second list parser and GPS to
// UTC from the broadcast parameters. Registered with the main dump (repro_dump.h) after the positioning lines.
// Inputs are fixed rows and a local splitmix64 with its own seed, so these lines do not move when another dump
// draws differently. None of these functions takes a sine or cosine: the lines are always compared.
#include <cstdint>
#include <cstring>
#include <string>

#include "gnsensors/gnss_time.h"
#include "repro_dump.h"

namespace {

constexpr uint64_t kSeed = 0x6C65617073656373u;  // fixed: a difference must reproduce
constexpr int kCases = 24;

gnsensors::repro::SplitMix64 g_draws(kSeed);  // this file's own stream

uint64_t Next() { return g_draws.Next(); }

double Uniform(double lo, double hi) { return g_draws.Uniform(lo, hi); }

using gnsensors::repro::Line;

// The IERS list's data with its update, expiry and hash lines (the comments left out: they are not hashed).
const char kList[] =
    "#$\t3992312697\n#@\t4023129600\n"
    "2272060800\t10\n2287785600\t11\n2303683200\t12\n2335219200\t13\n2366755200\t14\n2398291200\t15\n"
    "2429913600\t16\n2461449600\t17\n2492985600\t18\n2524521600\t19\n2571782400\t20\n2603318400\t21\n"
    "2634854400\t22\n2698012800\t23\n2776982400\t24\n2840140800\t25\n2871676800\t26\n2918937600\t27\n"
    "2950473600\t28\n2982009600\t29\n3029443200\t30\n3076704000\t31\n3124137600\t32\n3345062400\t33\n"
    "3439756800\t34\n3550089600\t35\n3644697600\t36\n3692217600\t37\t# 1 Jan 2017\n"
    "#h\ta9bad145 84c31c70 758402aa b37bfd54 5923836a\n";

Line &Table(Line &line, const LeapSecondTable &t)
{
    line.I(t.count).I(t.expiryYear).I(t.expiryMonth).I(t.expiryDay).I(t.updatedYear).I(t.updatedMonth).I(
        t.updatedDay);
    for (int32_t k = 0; k < t.count && k < GNSENSORS_LEAP_SECOND_TABLE_CAPACITY; ++k) {
        line.I(t.entries[k].year).I(t.entries[k].month).I(t.entries[k].day).I(t.entries[k].gpsMinusUtc);
    }
    return line;
}

Line &Utc(Line &line, int32_t rc, const Epoch &e)
{
    return line.I(rc).I(e.year).I(e.month).I(e.day).I(e.hour).I(e.minute).D(e.second).I(e.valid);
}

void DumpTimeTables()
{
    LeapSecondTable builtIn{};
    GetBuiltInLeapSecondTable(&builtIn);
    {
        Line line("time", "GetBuiltInLeapSecondTable", 0);
        Table(line, builtIn);
    }

    // The list, then copies with one byte changed or cut short at fixed places.
    const std::string list = kList;
    for (int i = 0; i < kCases; ++i) {
        std::string text = list;
        if (i % 3 == 1) {
            text[Next() % text.size()] = static_cast<char>('0' + Next() % 10);
        } else if (i % 3 == 2) {
            text.resize(Next() % text.size());
        }
        LeapSecondTable t{};
        uint32_t at = 0;
        const int32_t rc = ParseLeapSecondsList(text.data(), static_cast<uint32_t>(text.size()), &t, &at);
        Line line("time", "ParseLeapSecondsList", i);
        line.I(rc).U(at);
        if (rc == GNSENSORS_TIME_CONVERTED) {
            Table(line, t);
        }
    }

    // The parsed table with its expiry moved into the random span, so both results appear.
    LeapSecondTable t{};
    ParseLeapSecondsList(list.data(), static_cast<uint32_t>(list.size()), &t, nullptr);
    t.expiryYear = 2020;
    for (int i = 0; i < kCases; ++i) {
        GpsTime gps{};
        gps.rollover = 1 + static_cast<uint32_t>(Next() % 2);
        gps.week = static_cast<int32_t>(Uniform(0.0, 1024.0));
        gps.sec = Uniform(-1.0, 604801.0);
        Epoch utc{};
        const int32_t rc = GpsTime2UtcTable(&gps, i % 4 == 0 ? nullptr : &t, &utc);
        Line line("time", "GpsTime2UtcTable", i);
        Utc(line, rc, utc);
        GpsTime back{};
        const int32_t rcBack = Utc2GpsTimeTable(&utc, i % 4 == 0 ? nullptr : &t, &back);
        Line("time", "Utc2GpsTimeTable", i).I(rcBack).I(back.rollover).I(back.week).D(back.sec).I(back.valid);
    }

    // Broadcast parameters of the size the satellites send, and the span of the leap second of 2016 second by
    // second at the event's edges.
    for (int i = 0; i < kCases; ++i) {
        GpsUtcParams p{};
        p.a0 = Uniform(-1e-6, 1e-6);
        p.a1 = Uniform(-1e-12, 1e-12);
        p.tot = static_cast<int32_t>(Uniform(0.0, 147.0)) * 4096;
        p.wnt = static_cast<int32_t>(Next() % 256);
        p.dtLs = 17;
        p.dtLsf = 18;
        p.wnLsf = 1929 % 256;
        p.dn = 7;
        GpsTime gps{};
        gps.rollover = 1;
        gps.week = 905 + static_cast<int32_t>(Next() % 2);
        gps.sec = i % 2 == 0 ? Uniform(0.0, 604800.0) : (gps.week == 905 ? 604780.0 : 0.0) + Uniform(0.0, 40.0);
        Epoch utc{};
        const int32_t rc = GpsTime2UtcBroadcast(&gps, &p, &utc);
        Line line("time", "GpsTime2UtcBroadcast", i);
        Utc(line, rc, utc);
    }
}

GNS_REPRO_DUMP(160, DumpTimeTables);

}  // namespace
