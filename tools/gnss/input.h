// SPDX-License-Identifier: Apache-2.0
// Opening an input whatever its container: the container is told from the content, never from the name.
// gzip (1F 8B) and Unix compress (1F 9D) are undone first, as many times as they are stacked (at most
// kMaxCompressionLayers); then a text whose first line is a compact RINEX one goes through the Hatanaka
// decoder (so a .crx.gz is gzip, then Hatanaka). "-" is standard input: its first bytes are held back to
// tell the container and then given out as part of the stream.
#ifndef GNSENSORS_TOOLS_GNSS_INPUT_H
#define GNSENSORS_TOOLS_GNSS_INPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/gnss/decompress.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/sp3.h"
#include "tools/gnss/text_source.h"

namespace gns::files {

enum class Container { kGzip, kUnixCompress, kHatanaka };

constexpr int kMaxCompressionLayers = 3;

// The decoded bytes of raw; layers (when not null) receives the containers found, outermost first. Each
// decompressor stops at cap bytes of output. Returns null with error set when the first bytes cannot be read.
std::unique_ptr<ByteSource> OpenInputBytes(std::unique_ptr<ByteSource> raw, ParseError *error,
                                           uint64_t cap = kMaxDecompressedBytes,
                                           std::vector<Container> *layers = nullptr);
// The same over the file at path ("-" for standard input).
std::unique_ptr<ByteSource> OpenInput(const std::string &path, ParseError *error,
                                      uint64_t cap = kMaxDecompressedBytes,
                                      std::vector<Container> *layers = nullptr);

// Reads the decoded text of path whole: at most kMaxFileBytes, beyond which it fails (line 0, "file larger
// than 512 MiB", as ReadFile). The readers
// take whole texts today; these give them any container. Line numbers in errors are those of the decoded
// text (a compact RINEX decoder's own errors name the compact line).
bool ReadInputText(const std::string &path, std::string *text, ParseError *error);
bool ReadRinexObsInput(const std::string &path, ObsFile *out, ParseError *error);
bool ReadRinexNavInput(const std::string &path, NavFile *out, ParseError *error);
bool ReadSp3Input(const std::string &path, Sp3File *out, ParseError *error);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_INPUT_H
