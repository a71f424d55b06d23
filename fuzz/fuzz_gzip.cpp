// SPDX-License-Identifier: Apache-2.0
// The tools' gzip source against zlib itself. The first byte picks the mode, the next two the input chunk
// and the read size. Mode 0 reads the rest as a gzip stream both through OpenGzip and through one zlib inflate
// over the whole buffer, member after member: both succeed with the same bytes or both fail, and the bytes
// given before a failure agree. Mode 1 compresses the rest with zlib in up to three members at levels the
// input picks, and OpenGzip must give it back unchanged.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/reference/compress_reference.h"
#include "tests/support/byte_sources.h"
#include "tools/gnss/decompress.h"
#include "tools/gnss/hatanaka.h"
#include "tools/gnss/input.h"

namespace {

// A cap that keeps each run short: beyond it both sides count as failed.
constexpr uint64_t kCap = uint64_t{1} << 22;

void Require(bool promise)
{
    if (!promise) {
        std::abort();
    }
}

// zlib's inflate over the whole input, member after member.
bool Inflate(const std::string &in, std::string *out)
{
    z_stream z{};
    Require(inflateInit2(&z, 16 + 15) == Z_OK);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    bool ok = false;
    char block[1 << 16];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(block);
        z.avail_out = sizeof block;
        const int ret = inflate(&z, Z_NO_FLUSH);
        out->append(block, sizeof block - z.avail_out);
        if (out->size() > kCap) {
            break;
        }
        if (ret == Z_STREAM_END) {
            if (z.avail_in == 0) {
                ok = true;
                break;
            }
            Require(inflateReset(&z) == Z_OK);
            continue;
        }
        if (ret != Z_OK) {
            break;  // corrupt data, or Z_BUF_ERROR: the input ended inside a member
        }
    }
    inflateEnd(&z);
    return ok;
}

std::string Deflate(const std::string &data, int level)
{
    z_stream z{};
    Require(deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    Require(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const int mode = data[0] & 1;
    const size_t chunk = 1 + (static_cast<size_t>(data[1]) * 263) % 70000;
    const size_t readSize = 1 + (static_cast<size_t>(data[2]) * 271) % 70000;
    const std::string rest(reinterpret_cast<const char *>(data) + 3, size - 3);
    if (mode == 0) {
        auto source = gns::files::OpenGzip(gnsensors::test::Memory(rest, chunk), kCap);
        const gnsensors::test::Drained d = gnsensors::test::Drain(*source, readSize);
        std::string want;
        const bool ok = Inflate(rest, &want);
        Require(ok == !d.failed);
        Require(!d.failed || !d.error.message.empty());
        if (ok) {
            Require(d.out == want);
        } else {
            const size_t common = std::min(d.out.size(), want.size());
            Require(d.out.compare(0, common, want, 0, common) == 0);
        }
        return 0;
    }
    // Up to three members: the split points and levels come from the first bytes of the data.
    std::string packed;
    const size_t a = rest.empty() ? 0 : static_cast<uint8_t>(rest[0]) * rest.size() / 255;
    const size_t b = rest.size() < 2 ? a : std::max(a, static_cast<uint8_t>(rest[1]) * rest.size() / 255);
    packed += Deflate(rest.substr(0, a), data[0] >> 1 & 7);
    if (data[0] & 0x10) {
        packed += Deflate(rest.substr(a, b - a), 9);
        packed += Deflate(rest.substr(b), (data[0] >> 5) % 10);
    } else {
        packed += Deflate(rest.substr(a), 1);
    }
    auto source = gns::files::OpenGzip(gnsensors::test::Memory(packed, chunk), kCap);
    const gnsensors::test::Drained d = gnsensors::test::Drain(*source, readSize);
    Require(!d.failed && d.out == rest);
    const bool looksPacked = rest.size() >= 2 && rest[0] == '\x1f' && (rest[1] == '\x8b' || rest[1] == '\x9d');
    const bool looksCompact = gns::files::IsHatanakaFirstLine(rest.substr(0, rest.find('\n')));
    if (!looksPacked && !looksCompact) {
        for (const std::string &wrapped :
             {rest, packed, gnsref::LzwEncode(packed, 16, true), Deflate(gnsref::LzwEncode(rest, 12, false), 6)}) {
            gns::files::ParseError error;
            auto opened = gns::files::OpenInputBytes(gnsensors::test::Memory(wrapped, chunk), &error, kCap);
            Require(opened != nullptr);
            const gnsensors::test::Drained o = gnsensors::test::Drain(*opened, readSize);
            Require(!o.failed && o.out == rest);
        }
    }
    return 0;
}
