// SPDX-License-Identifier: Apache-2.0
// The containers of the tools' inputs against independent references: gzip against zlib's own compressor
// and reader, Unix compress against `gzip -d` (over the real file and over a reference encoder written here
// from the writer's side of the format), the compact RINEX decoder against the plain file it was made from
// and against physics where no plain file exists; damaged and cut inputs fail with a reason and never give
// bytes that were not in the original; every decoder stops at its cap.
#include <gtest/gtest.h>

#if GNS_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reference/compress_reference.h"
#include "tests/support/byte_sources.h"
#include "tools/gnss/decompress.h"
#include "tools/gnss/hatanaka.h"
#include "tools/gnss/input.h"
#include "tools/gnss/rinex_obs.h"

namespace gns::files {
using gnsensors::test::Drain;
using gnsensors::test::Drained;
using gnsensors::test::Memory;
using gnsref::LzwEncode;
namespace {

std::string DataPath(const std::string &name) { return std::string(GNS_GNSS_DATA_DIR) + "/formats/" + name; }

// Binary mode keeps CR and NUL bytes as they are on disk, which the compressed inputs need. A file
// that cannot be opened gives an empty string and no error here, so a wrong path shows up in the
// checks of the calling test.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One gzip member made by zlib.
std::string ZlibGzip(const std::string &data, int level)
{
#if !GNS_TEST_HAVE_ZLIB
    (void)data;
    (void)level;
    return "";
#else
    z_stream z{};
    // 15 is zlib's largest window, 32 KiB, and adding 16 asks for a gzip header and trailer in
    // place of the zlib ones. Without the 16 the result would not be a .gz member.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is called after deflateInit2 so that it knows the level and the wrapper. With
    // that much room one deflate call with Z_FINISH can take the whole input and end the stream,
    // which the check for Z_STREAM_END confirms.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
#endif
}

// A whole .gz file read by zlib's own gz functions.
std::string ZlibReadGz(const std::string &path)
{
#if !GNS_TEST_HAVE_ZLIB
    (void)path;
    return "";
#else
    gzFile f = gzopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    std::string out;
    char block[1 << 16];
    int n = 0;
    while ((n = gzread(f, block, sizeof block)) > 0) {
        out.append(block, static_cast<size_t>(n));
    }
    gzclose(f);
    return out;
#endif
}

// `gzip -dc` of bytes (gzip reads compress's format too); false when gzip is missing or refuses them.
bool GzipDecompress(const std::string &bytes, std::string *out)
{
    char name[] = "/tmp/gns_decompress_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return false;
    }
    // fdopen takes over the descriptor, so fclose closes it as well. The close must come before
    // popen: until then part of the bytes may still sit in the stdio buffer and gzip would read a
    // cut file.
    std::FILE *f = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string command = std::string("gzip -dc < ") + name + " 2>/dev/null";
    std::FILE *p = popen(command.c_str(), "r");
    out->clear();
    char block[1 << 16];
    size_t n = 0;
    while (p != nullptr && (n = std::fread(block, 1, sizeof block, p)) > 0) {
        out->append(block, n);
    }
    // pclose gives the shell's status, which is that of gzip: 0 for success, nonzero when the
    // program is missing or stops on bad data. After a false return out may still hold the part
    // decoded before the stop, so look at the result first.
    const int status = p != nullptr ? pclose(p) : -1;
    std::remove(name);
    return status == 0;
}

// Probes by a tiny round trip, which covers three needs at once: a program of that name, its
// support for compress's format, and a reference encoder it agrees with. Comparing the text rules
// out a tool that exits with 0 but writes something else.
bool HaveGzipTool()
{
    std::string out;
    return GzipDecompress(LzwEncode("xyz", 16, true), &out) && out == "xyz";
}

// A text with long repeats and fresh bytes: the coders see matches, literals and a growing table.
std::string SampleText(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        // A third of the draws copies 10 to 49 earlier bytes. The size test keeps s.size() - 50
        // above zero for the modulo, and the copy lies wholly inside the text: with 101 bytes,
        // from is 0 to 50 and the copy ends by byte 99.
        if (rng() % 3 == 0 && s.size() > 100) {
            const size_t from = rng() % (s.size() - 50);
            s += s.substr(from, 10 + rng() % 40);
        } else {
            s.push_back(static_cast<char>(' ' + rng() % 60));
        }
    }
    s.resize(size);
    return s;
}

std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char &c : s) {
        c = static_cast<char>(rng() & 0xff);
    }
    return s;
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body. Both halves are needed: zlib in the test makes the inputs, and
// GzipAvailable speaks for the decoder under test.
#define GNS_NEED_ZLIB()                                                          \
    if (!GNS_TEST_HAVE_ZLIB || !GzipAvailable()) {                               \
        GTEST_SKIP() << "this build has no zlib of its target (a cross build)"; \
    }

TEST(Gzip, MembersInputChunksAndReadSizesGiveWhatZlibCompressed)
{
    GNS_NEED_ZLIB();
    const std::vector<std::string> parts = {SampleText(300000, 1), "", RandomBytes(70000, 2), "x",
                                            std::string(200000, '0')};
    // all is the five members end to end and plain is what they decode to. The empty second part
    // makes a member with no output in the middle of the stream, which a reader must not take for
    // the end.
    std::string all, plain;
    // Steps through the levels 0, 4, 8, 2 and 6, so the stream mixes level 0's stored blocks with
    // compressed ones.
    int level = 0;
    for (const std::string &p : parts) {
        all += ZlibGzip(p, level);
        plain += p;
        level = (level + 4) % 10;
    }
    // Chunk size of the input against the size of a read. One-byte chunks split the header, the
    // deflate codes and the trailer between input reads, and one-byte reads make the decoder keep
    // its output between calls.
    for (size_t chunk : {size_t{1}, size_t{777}, size_t{1} << 16}) {
        for (size_t readSize : {size_t{1}, size_t{4093}, size_t{1} << 17}) {
            if (chunk == 1 && readSize == 1) {
                continue;  // a minute of single bytes says nothing more than the pairs around it
            }
            auto source = OpenGzip(Memory(all, chunk));
            const Drained d = Drain(*source, readSize);
            EXPECT_FALSE(d.failed) << d.error.message;
            EXPECT_TRUE(d.out == plain) << "chunk " << chunk << " read " << readSize;
        }
    }
}

TEST(Gzip, DamagedStreamsFailAndGiveOnlyOriginalBytes)
{
    GNS_NEED_ZLIB();
    const std::string plain = SampleText(50000, 3);
    const std::string good = ZlibGzip(plain, 6);
    // XOR with a nonzero value always changes the byte. A member's last 8 bytes are the CRC and
    // then the length, 4 bytes each, so size - 6 hits the CRC's third byte and size - 2 the
    // length's third. Byte 2 of the header is the method.
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x55);
        return s;
    };
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header cut", good.substr(0, 5)},
        {"deflate data cut", good.substr(0, good.size() / 2)},
        {"trailer cut", good.substr(0, good.size() - 3)},
        {"CRC wrong", flip(good.size() - 6)},
        {"length wrong", flip(good.size() - 2)},
        {"bad method byte", flip(2)},
        {"data after the last member", good + "trailing text"},
        {"second member cut", good + good.substr(0, 30)},
    };
    for (const auto &c : cases) {
        auto source = OpenGzip(Memory(c.bytes, 1000));
        const Drained d = Drain(*source);
        EXPECT_TRUE(d.failed) << c.name;
        EXPECT_EQ(d.error.message.rfind("gzip: ", 0), 0u) << c.name << ": " << d.error.message;
        // A prefix test: the output may be short, but must be the original's bytes. Two copies are
        // used because the case with a cut second member may give the whole text and then the
        // start of it again.
        EXPECT_EQ((plain + plain).compare(0, d.out.size(), d.out), 0) << c.name;
        // A failure must stick: reading on gives no bytes and repeats the first message, so a
        // caller who reads once more cannot take the damaged stream for one that simply ended.
        ParseError again;
        char after[16];
        EXPECT_EQ(source->Read(after, sizeof after, &again), 0u) << c.name;
        EXPECT_EQ(again.message, d.error.message) << c.name;
    }
}

TEST(UnixCompress, ReferenceEncoderOutputDecodesAsGzipDecodesIt)
{
    if (!HaveGzipTool()) {
        GTEST_SKIP() << "no gzip program to compare with";
    }
    const std::vector<std::string> inputs = {SampleText(100000, 4), RandomBytes(90000, 5), std::string(100000, 'a'),
                                             "", "z"};
    // With 9 bits the code width never grows; with 16 it can grow seven times. With block false,
    // code 256 is an ordinary table entry and not the clear code.
    for (int maxBits = 9; maxBits <= 16; ++maxBits) {
        for (bool block : {true, false}) {
            for (const std::string &plain : inputs) {
                // gzip judges the encoder's output before OpenUnixCompress sees it, so a failed
                // assert points at the encoder and a failed expectation at the decoder.
                const std::string z = LzwEncode(plain, maxBits, block);
                std::string byGzip;
                ASSERT_TRUE(GzipDecompress(z, &byGzip)) << "bits " << maxBits << " block " << block;
                ASSERT_TRUE(byGzip == plain) << "the reference encoder is wrong: bits " << maxBits;
                auto source = OpenUnixCompress(Memory(z, 997));
                const Drained d = Drain(*source, 5000);
                EXPECT_FALSE(d.failed) << d.error.message;
                EXPECT_TRUE(d.out == plain) << "bits " << maxBits << " block " << block << " size " << plain.size();
            }
        }
    }
}

TEST(UnixCompress, RealFileDecodesAsGzipDecodesIt)
{
    if (!HaveGzipTool()) {
        GTEST_SKIP() << "no gzip program to compare with";
    }
    const std::string z = Slurp(DataPath("ac660270.18o.Z"));
    std::string byGzip;
    ASSERT_TRUE(GzipDecompress(z, &byGzip));
    auto source = OpenUnixCompress(Memory(z));
    const Drained d = Drain(*source);
    EXPECT_FALSE(d.failed) << d.error.message;
    EXPECT_TRUE(d.out == byGzip);
    EXPECT_GT(d.out.size(), 10 * z.size() / 4);
}

TEST(UnixCompress, BadHeadersAndCodesFail)
{
    // 1F 9D 90 (16 bits, block mode), then 9-bit codes: 'A' then 300, past the table's next entry 257.
    const std::string beyond = std::string("\x1f\x9d\x90", 3) + std::string("\x41\x58\x02", 3);
    // The third header byte holds the code width in its low 5 bits, block mode in 0x80 and
    // reserved bits between: 0x88 asks for 8, 0x91 for 17, 0xB0 for 16 with a reserved bit set.
    // Codes are packed from the low bit up, so 2C 03 gives 0x2C + 256 = 300 and 00 FB gives 256.
    // "abc" is a literal of its own because its letters are hex digits and would extend the escape
    // before them; explicit lengths keep the NUL in the last row.
    const struct {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"empty", "", "shorter than its 3-byte header"},
        {"magic only", "\x1f\x9d", "shorter than its 3-byte header"},
        {"not compress", "\x1f\x8b\x08", "no 1F 9D magic"},
        {"8-bit codes", std::string("\x1f\x9d\x88", 3) + "abc", "outside 9..16"},
        {"17-bit codes", std::string("\x1f\x9d\x91", 3) + "abc", "outside 9..16"},
        {"reserved bits", std::string("\x1f\x9d\xb0", 3) + "abc", "reserved"},
        {"first code not a byte", std::string("\x1f\x9d\x90\x2c\x03", 5), "first code"},
        {"code beyond the table", beyond, "beyond the table"},
        {"clear code first (gzip refuses it too)", std::string("\x1f\x9d\x90\x00\xfb\x41", 6), "first code 256"},
    };
    for (const auto &c : cases) {
        auto source = OpenUnixCompress(Memory(c.bytes));
        const Drained d = Drain(*source);
        EXPECT_TRUE(d.failed) << c.name;
        EXPECT_NE(d.error.message.find(c.message), std::string::npos) << c.name << ": " << d.error.message;
    }
}

// The decoded lines of a compact file, each without trailing blanks (and CR).
std::vector<std::string> TrimmedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Trailing blanks carry no value in RINEX and the compared texts may differ in them. A
        // missing newline at the very end goes unnoticed too, as getline gives the same last line.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(Hatanaka, Crinex1GivesBackThePlainFileItWasMadeFrom)
{
    // The plain twin through zlib's reader, or `gzip -d` where the build has no zlib (a cross build).
    std::string plain = ZlibReadGz(DataPath("york0440.15o.gz"));
    if (!GNS_TEST_HAVE_ZLIB && !GzipDecompress(Slurp(DataPath("york0440.15o.gz")), &plain)) {
        GTEST_SKIP() << "neither zlib nor a gzip program to read the plain twin";
    }
    const std::vector<std::string> want = TrimmedLines(plain);
    auto source = OpenHatanaka(Memory(Slurp(DataPath("york0440.15d")), 4099));
    const Drained d = Drain(*source, 3001);
    ASSERT_FALSE(d.failed) << d.error.message;
    const std::vector<std::string> got = TrimmedLines(d.out);
    ASSERT_GT(want.size(), 80000u);
    // This form of mismatch stops at the end of the shorter list, so both iterators must have
    // reached their ends: a missing tail counts as a difference just as a changed line does.
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(g == got.end() && w == want.end())
        << "first difference at line " << (w - want.begin() + 1) << ": got '" << (g != got.end() ? *g : "(end)")
        << "' want '" << (w != want.end() ? *w : "(end)") << "'";
}

TEST(Hatanaka, CutFilesGiveWholeEpochsAndFailInsideALine)
{
    const std::string compact = Slurp(DataPath("york0440.15d"));
    auto full = OpenHatanaka(Memory(compact));
    const std::string whole = Drain(*full).out;
    // Where the decoded epochs begin (from the plain text itself: the RINEX 2 epoch lines of this file).
    std::vector<size_t> boundaries = {whole.size()};
    // Finds the newline before an epoch line; at + 1 is the offset of the line's first character.
    // The first one found is where the header ends, so a cut may also give the header alone.
    for (size_t at = 0; (at = whole.find("\n 15  2 ", at)) != std::string::npos; ++at) {
        boundaries.push_back(at + 1);
    }
    std::mt19937 rng(6);
    size_t lastSize = 0;
    std::vector<size_t> cuts;
    for (int k = 0; k < 30; ++k) {
        cuts.push_back(4000 + rng() % (compact.size() - 4000));
    }
    cuts.push_back(compact.size() - 1);
    std::sort(cuts.begin(), cuts.end());
    for (size_t cut : cuts) {
        auto source = OpenHatanaka(Memory(compact.substr(0, cut)));
        const Drained d = Drain(*source);
        EXPECT_EQ(whole.compare(0, d.out.size(), d.out), 0) << "cut " << cut;
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), d.out.size()), boundaries.end()) << "cut " << cut;
        EXPECT_GE(d.out.size(), lastSize) << "cut " << cut;
        lastSize = d.out.size();
        // A cut right after a newline may be a whole, shorter file, so neither outcome is demanded
        // there. Any other cut must fail, even when just the newline is gone, since a number at
        // the end of the text could have lost digits.
        if (compact[cut - 1] != '\n') {
            EXPECT_TRUE(d.failed) << "cut " << cut << " inside a line";
            EXPECT_EQ(d.error.message.rfind("compact line ", 0), 0u) << d.error.message;
        }
    }
}

TEST(Hatanaka, Crinex3ObservationsHoldTogetherAsMeasurements)
{
    // No plain twin of this file: the decoded text must read as RINEX with every epoch the header's times
    // imply, and each satellite's code minus carrier (both in metres on L1/E1) may change only by the
    // ionosphere's slow drift and the code noise from one epoch to the next, which a wrong difference order,
    // a misplaced field or a lost arc would break by kilometres.
    auto source = OpenHatanaka(Memory(Slurp(DataPath("P43300USA_R_20190012056_17M_15S_MO.crx"))));
    Drained d = Drain(*source);
    ASSERT_FALSE(d.failed) << d.error.message;
    ObsFile obs;
    ParseError error;
    ASSERT_TRUE(ParseRinexObs(std::move(d.out), &obs, &error)) << error.line << ": " << error.message;
    EXPECT_EQ(obs.epochs.size(), 70u);  // 20:56:45 to 21:14:00 every 15 s
    const double lambda = 299792458.0 / 1575.42e6;
    std::map<std::pair<char, int32_t>, double> last;
    int compared = 0;
    for (const ObsEpoch &epoch : obs.epochs) {
        for (const SatelliteObs &s : epoch.satellites) {
            if (s.system != 'G' && s.system != 'E') {
                continue;
            }
            const std::vector<std::string> &types = *obs.header.TypesOf(s.system);
            const auto c = std::find(types.begin(), types.end(), "C1C") - types.begin();
            const auto l = std::find(types.begin(), types.end(), "L1C") - types.begin();
            ASSERT_LT(static_cast<size_t>(std::max(c, l)), types.size());
            const auto key = std::make_pair(s.system, s.prn);
            if (!s.present[static_cast<size_t>(c)] || !s.present[static_cast<size_t>(l)]) {
                // After a gap the carrier may start again with another whole number of cycles, so
                // the old value is dropped and the comparison starts afresh.
                last.erase(key);
                continue;
            }
            const double range = s.values[static_cast<size_t>(c)];
            // GPS satellites fly about 20,200 km up and Galileo's about 23,200 km, so a range from
            // overhead down to the horizon lies between these two bounds.
            EXPECT_GT(range, 1.9e7);
            EXPECT_LT(range, 3.0e7);
            // Distance, clocks and troposphere are in both terms and cancel. What is left is the
            // carrier's constant offset, twice the ionosphere's delay and noise.
            const double cmc = range - lambda * s.values[static_cast<size_t>(l)];
            if (last.count(key) != 0) {
                EXPECT_LT(std::fabs(cmc - last[key]), 10.0) << s.system << s.prn;
                ++compared;
            }
            last[key] = cmc;
        }
    }
    // A satellite has at most 69 comparisons over 70 epochs, so this needs at least 15 satellites
    // and keeps the test from passing with next to nothing compared.
    EXPECT_GT(compared, 1000);
}

// A compact RINEX 1.0 file of two observation types around body lines.
std::string Compact1(const std::string &body)
{
    return "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n"
           "test                                    01-Jan-24 00:00     CRINEX PROG / DATE\n"
           "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
           "     2    C1    L1                                          # / TYPES OF OBSERV\n"
           "                                                            END OF HEADER\n" +
           body;
}

TEST(Hatanaka, TheClockLineGoesWhereTheReaderReadsIt)
{
    // Two epochs: the first starts the clock's arc at 0.123456789 s, the second adds a first difference.
    const std::string compact = Compact1("&24  1  1  0  0  0.0000000  0  1G05\n"
                                         "2&123456789\n"
                                         "2&21000000123 2&110000000456\n"
                                         "                3\n"
                                         "-1000\n"
                                         "20 30\n");
    auto source = OpenHatanaka(Memory(compact));
    Drained d = Drain(*source);
    ASSERT_FALSE(d.failed) << d.error.message;
    ObsFile obs;
    ParseError error;
    ASSERT_TRUE(ParseRinexObs(d.out, &obs, &error)) << error.line << ": " << error.message << "\n" << d.out;
    ASSERT_EQ(obs.epochs.size(), 2u);
    EXPECT_DOUBLE_EQ(obs.epochs[0].receiverClockOffset, 0.123456789);
    EXPECT_DOUBLE_EQ(obs.epochs[1].receiverClockOffset, 0.123455789);
    EXPECT_DOUBLE_EQ(obs.epochs[1].time.second, 30.0);
    EXPECT_DOUBLE_EQ(obs.epochs[1].satellites[0].values[0], 21000000.143);
    EXPECT_DOUBLE_EQ(obs.epochs[1].satellites[0].values[1], 110000000.486);
}

TEST(Hatanaka, MalformedCompactTextFailsWithItsLine)
{
    const std::string epoch = "&24  1  1  0  0  0.0000000  0  1G05\n\n";
    // The value that is too wide becomes 99999999999.999 with its decimal point, 15 characters for
    // a field of 14. Two observations have room for 4 flag characters, and 12345 gives 5. The
    // short satellite list states 2 satellites and names one; the epoch cut inside names two and
    // has the line of one.
    const struct {
        const char *name;
        std::string text;
        const char *message;
    } cases[] = {
        {"not compact", "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n",
         "compact line 1: first line is not CRINEX"},
        {"version 2.0",
         "2.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n",
         "compact line 1: compact RINEX version 2.0"},
        {"no header end", Compact1("").substr(0, 300), "ends inside the header"},
        {"difference before any epoch line", Compact1("                3\n"), "compact line 6: an epoch line that differs"},
        {"difference with no arc", Compact1(epoch + "1234 3&5\n"), "compact line 8: a difference with no arc"},
        {"order not a digit", Compact1(epoch + "x&1 3&5\n"), "compact line 8: bad order"},
        {"not a number", Compact1(epoch + "3&12a 3&5\n"), "compact line 8: bad number"},
        {"value too wide", Compact1(epoch + "3&99999999999999 3&5\n"), "compact line 8: observation of G05 does not fit"},
        {"satellite list short", Compact1("&24  1  1  0  0  0.0000000  0  2G05\n"), "compact line 6: satellite list"},
        {"cut inside an epoch", Compact1("&24  1  1  0  0  0.0000000  0  2G05G07\n\n3&1 3&2\n"), "ends inside an epoch"},
        {"more flags than observations", Compact1(epoch + "3&1 3&2 12345\n"), "more flag characters"},
        {"bad epoch flag", Compact1("&24  1  1  0  0  0.0000000  9  1G05\n"), "bad epoch flag"},
    };
    for (const auto &c : cases) {
        auto source = OpenHatanaka(Memory(c.text));
        const Drained d = Drain(*source);
        EXPECT_TRUE(d.failed) << c.name;
        EXPECT_NE(d.error.message.find(c.message), std::string::npos) << c.name << ": " << d.error.message;
    }
}

TEST(OpenInput, TellsContainersFromContentAndUndoesStackedOnes)
{
    GNS_NEED_ZLIB();
    const std::string compact = Slurp(DataPath("york0440.15d"));
    auto plainSource = OpenHatanaka(Memory(compact));
    const std::string decoded = Drain(*plainSource).out;
    using C = Container;
    // A lone 1F is the first byte of both the gzip and the compress magic; with no second byte it
    // has to pass through as plain text. Layers are listed from the outside in.
    const struct {
        const char *name;
        std::string bytes;
        std::vector<Container> layers;
        std::string want;
    } cases[] = {
        {"plain text", "plain\ntext", {}, "plain\ntext"},
        {"one byte", "\x1f", {}, "\x1f"},
        {"empty", "", {}, ""},
        {"compact", compact, {C::kHatanaka}, decoded},
        {"gzip of compact", ZlibGzip(compact, 6), {C::kGzip, C::kHatanaka}, decoded},
        {"compress of compact", LzwEncode(compact, 16, true), {C::kUnixCompress, C::kHatanaka}, decoded},
        {"gzip of compress of compact", ZlibGzip(LzwEncode(compact, 12, true), 1),
         {C::kGzip, C::kUnixCompress, C::kHatanaka}, decoded},
    };
    for (const auto &c : cases) {
        ParseError error;
        std::vector<Container> layers;
        auto source = OpenInputBytes(Memory(c.bytes, 50), &error, kMaxDecompressedBytes, &layers);
        ASSERT_NE(source, nullptr) << c.name << ": " << error.message;
        const Drained d = Drain(*source, 777);
        EXPECT_FALSE(d.failed) << c.name << ": " << d.error.message;
        EXPECT_TRUE(d.out == c.want) << c.name;
        EXPECT_EQ(layers, c.layers) << c.name;
    }
    ParseError error;
    // Three layers, as in the last row above, still open. A fourth makes the opening itself fail
    // with a null source, before a caller reads anything.
    const std::string four = ZlibGzip(ZlibGzip(ZlibGzip(ZlibGzip("deep", 6), 6), 6), 6);
    EXPECT_EQ(OpenInputBytes(Memory(four), &error), nullptr);
    EXPECT_NE(error.message.find("more than 3 layers"), std::string::npos) << error.message;
}

TEST(Decompressors, StopAtTheirCap)
{
    GNS_NEED_ZLIB();
    // Each source decodes to exactly `size` bytes: a cap of size passes, size - 1 fails at the cap.
    const std::string zeros(1 << 20, '\0');
    const std::string york = Slurp(DataPath("york0440.15d"));
    auto yorkSource = OpenHatanaka(Memory(york));
    const size_t yorkSize = Drain(*yorkSource).out.size();
    const struct {
        const char *name;
        size_t size;
        std::function<std::unique_ptr<ByteSource>(uint64_t)> open;
    } cases[] = {
        {"gzip", zeros.size(), [&](uint64_t cap) { return OpenGzip(Memory(ZlibGzip(zeros, 9)), cap); }},
        {"compress", zeros.size(), [&](uint64_t cap) { return OpenUnixCompress(Memory(LzwEncode(zeros, 16, true)), cap); }},
        {"compact RINEX", yorkSize, [&](uint64_t cap) { return OpenHatanaka(Memory(york), cap); }},
    };
    for (const auto &c : cases) {
        auto exact = c.open(c.size);
        const Drained ok = Drain(*exact);
        EXPECT_FALSE(ok.failed) << c.name << ": " << ok.error.message;
        EXPECT_EQ(ok.out.size(), c.size) << c.name;
        auto over = c.open(c.size - 1);
        const Drained refused = Drain(*over);
        EXPECT_TRUE(refused.failed) << c.name;
        EXPECT_LT(refused.out.size(), c.size) << c.name;
        EXPECT_NE(refused.error.message.find("exceed " + std::to_string(c.size - 1) + " bytes"), std::string::npos)
            << c.name << ": " << refused.error.message;
    }
}

}  // namespace
}  // namespace gns::files
