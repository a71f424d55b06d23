// SPDX-License-Identifier: Apache-2.0
// Decompressing byte sources for the containers GNSS data are distributed in: gzip (through zlib, one or more
// members one after another) and Unix compress (.Z, LZW codes of 9 to 16 bits). Each reads its input a block
// at a time and keeps a fixed amount of state (zlib's 32 KiB window and buffers; the LZW table of 64 Ki
// entries and its string stack), so memory stays flat whatever the input inflates to; each refuses output
// beyond a cap (kMaxDecompressedBytes unless the caller names a smaller one).
#ifndef GNSENSORS_TOOLS_GNSS_DECOMPRESS_H
#define GNSENSORS_TOOLS_GNSS_DECOMPRESS_H

#include <cstdint>
#include <memory>

#include "tools/gnss/text_source.h"

namespace gns::files {

// Most bytes one decompressor gives out: 4 GiB, twenty times a day of 1 Hz multi-system observations. Beyond
// it Read fails ("decompressed data exceed N bytes") after giving out exactly the cap.
constexpr uint64_t kMaxDecompressedBytes = uint64_t{4} << 30;

// Whether this build reads gzip (it needs zlib at build time; a cross build without the target's zlib
// refuses gzip input with a clear message).
bool GzipAvailable();

// gzip members (RFC 1952, as written by gzip and by zlib's gz functions) one after another, each with its
// CRC-32 and length checked. Anything after the last member other than another member fails.
std::unique_ptr<ByteSource> OpenGzip(std::unique_ptr<ByteSource> in, uint64_t cap = kMaxDecompressedBytes);

// One Unix compress stream: the magic 1F 9D, a flags byte (maximum code width 9..16 in bits 0-4, block mode
// in bit 7, bits 5-6 zero), then the codes. Codes that point past the table fail; a last partial code is
// ignored, as compress pads its final byte.
std::unique_ptr<ByteSource> OpenUnixCompress(std::unique_ptr<ByteSource> in,
                                             uint64_t cap = kMaxDecompressedBytes);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_DECOMPRESS_H
