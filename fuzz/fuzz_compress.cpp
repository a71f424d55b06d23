// SPDX-License-Identifier: Apache-2.0
// The tools' Unix compress source against `gzip -d`. The first byte picks the mode, the next two the input
// chunk and the read size. Mode 0 reads the rest as a compress stream; when it starts with the magic 1F 9D,
// gzip decompresses it too: both succeed with the same bytes or both fail (beyond the header checks this
// reader makes and gzip does not), and the bytes either gives agree. Mode 1 writes the rest with the reference
// writer at a code width and block mode the input picks; the source must give it back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reference/compress_reference.h"
#include "tests/support/byte_sources.h"
#include "tools/gnss/decompress.h"

namespace {

constexpr uint64_t kCap = uint64_t{1} << 22;

void Require(bool promise)
{
    if (!promise) {
        std::abort();
    }
}

// `gzip -dc` of bytes, at most kCap + 1 of its output; true when gzip exits 0.
bool Gzip(const std::string &bytes, std::string *out)
{
    char name[] = "/tmp/gns_fuzz_compress_XXXXXX";
    const int fd = mkstemp(name);
    Require(fd >= 0);
    Require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
    const std::string command = std::string("gzip -dc < ") + name + " 2>/dev/null";
    std::FILE *p = popen(command.c_str(), "r");
    Require(p != nullptr);
    char block[1 << 16];
    size_t n = 0;
    while (out->size() <= kCap && (n = std::fread(block, 1, sizeof block, p)) > 0) {
        out->append(block, n);
    }
    const int status = pclose(p);
    std::remove(name);
    return status == 0 && out->size() <= kCap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const size_t chunk = 1 + (static_cast<size_t>(data[1]) * 263) % 70000;
    const size_t readSize = 1 + (static_cast<size_t>(data[2]) * 271) % 70000;
    const std::string rest(reinterpret_cast<const char *>(data) + 3, size - 3);
    if ((data[0] & 1) == 0) {
        auto source = gns::files::OpenUnixCompress(gnsensors::test::Memory(rest, chunk), kCap);
        const gnsensors::test::Drained d = gnsensors::test::Drain(*source, readSize);
        Require(!d.failed || !d.error.message.empty());
        if (rest.size() < 3 || rest[0] != '\x1f' || rest[1] != '\x9d') {
            Require(d.failed);
            return 0;
        }
        std::string want;
        const bool ok = Gzip(rest, &want);
        const uint8_t flags = static_cast<uint8_t>(rest[2]);
        const bool refusedHeader = (flags & 0x60) != 0 || (flags & 0x1f) < 9 || (flags & 0x1f) > 16;
        if (ok && !refusedHeader) {
            Require(!d.failed && d.out == want);
        }
        if (!d.failed) {
            Require(ok && d.out == want);
        }
        const size_t common = std::min(d.out.size(), want.size());
        Require(d.out.compare(0, common, want, 0, common) == 0);
        return 0;
    }
    const int maxBits = 9 + (data[0] >> 1) % 8;
    const bool block = (data[0] & 0x10) != 0;
    auto source = gns::files::OpenUnixCompress(gnsensors::test::Memory(gnsref::LzwEncode(rest, maxBits, block), chunk), kCap);
    const gnsensors::test::Drained d = gnsensors::test::Drain(*source, readSize);
    Require(!d.failed && d.out == rest);
    return 0;
}
