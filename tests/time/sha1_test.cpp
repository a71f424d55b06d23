// SPDX-License-Identifier: Apache-2.0
// SHA-1: the published vectors of FIPS 180 (its examples "abc" and the 448-bit message, the empty message, a
// million 'a'), and Python's hashlib as an oracle over every length around the padding's edges, fed in pieces.
#include "time/sha1.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gnsensors::gnss_time::Sha1;

std::string Hex(const uint32_t (&d)[Sha1::kDigestWords])
{
    std::string s;
    char word[9];
    for (uint32_t w : d) {
        std::snprintf(word, sizeof word, "%08x", w);
        s += word;
    }
    return s;
}

// The digest of message, fed in pieces of the given size (0: in one piece).
std::string Digest(const std::string &message, size_t piece)
{
    Sha1 sha;
    const auto *p = reinterpret_cast<const uint8_t *>(message.data());
    size_t left = message.size();
    const size_t step = piece == 0 ? (left == 0 ? 1 : left) : piece;
    while (left > 0) {
        const size_t n = left < step ? left : step;
        sha.Update(p, n);
        p += n;
        left -= n;
    }
    uint32_t d[Sha1::kDigestWords];
    sha.Finish(d);
    return Hex(d);
}

TEST(Sha1, PublishedVectors)
{
    struct Row {
        const char *name;
        std::string message;
        const char *digest;
    };
    const Row rows[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Digest(row.message, 0), row.digest);
        EXPECT_EQ(Digest(row.message, 1), row.digest);
        EXPECT_EQ(Digest(row.message, 63), row.digest);
    }
}

// Every length from 0 to 300 bytes (the padding's edges at 55, 56, 63 and 64 bytes of a block and their
// multiples), random bytes, each fed whole and in pieces of 1 to 70 bytes, against hashlib.
TEST(Sha1, AgreesWithPythonHashlib)
{
    std::mt19937_64 rng(180);
    std::vector<std::string> messages;
    for (size_t n = 0; n <= 300; ++n) {
        std::string m(n, '\0');
        for (char &c : m) {
            c = static_cast<char>(rng() & 0xFF);
        }
        messages.push_back(m);
    }
    const std::string input = testing::TempDir() + "sha1_messages.txt";
    FILE *f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const std::string &m : messages) {
        for (char c : m) {
            std::fprintf(f, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        }
        std::fprintf(f, "\n");
    }
    std::fclose(f);
    const std::string command = "python3 -c \"import hashlib,sys\nfor l in open(sys.argv[1]):"
                                " print(hashlib.sha1(bytes.fromhex(l.strip())).hexdigest())\" " +
                                input + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> expected;
    char line[128];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        expected.emplace_back(line, 40);
    }
    if (pclose(p) != 0 || expected.empty()) {
        GTEST_SKIP() << "python3 with hashlib is not available to serve as the oracle";
    }
    ASSERT_EQ(expected.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Digest(messages[i], 0), expected[i]);
        EXPECT_EQ(Digest(messages[i], 1 + i % 70), expected[i]);
    }
}

}  // namespace
