// SPDX-License-Identifier: Apache-2.0
// Byte sources for the decompressor tests and fuzz targets: memory handed out in chunks of a chosen size, and
// a drain that reads a source to its end with a chosen read size (a size of 0 counts as 1).
#ifndef GNSENSORS_TESTS_SUPPORT_BYTE_SOURCES_H
#define GNSENSORS_TESTS_SUPPORT_BYTE_SOURCES_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/gnss/text_source.h"

namespace gnsensors::test {

constexpr size_t kDefaultByteChunk = size_t{1} << 16;

class MemoryBytes final : public gns::files::ByteSource {
public:
    explicit MemoryBytes(std::string data, size_t chunk = kDefaultByteChunk)
        : data_(std::move(data)), chunk_(chunk == 0 ? 1 : chunk)
    {
    }
    size_t Read(char *buffer, size_t size, gns::files::ParseError *) override
    {
        const size_t n = std::min({size, chunk_, data_.size() - pos_});
        std::copy(data_.data() + pos_, data_.data() + pos_ + n, buffer);
        pos_ += n;
        return n;
    }
    bool Failed() const override { return false; }

private:
    std::string data_;
    size_t chunk_;
    size_t pos_ = 0;
};

inline std::unique_ptr<gns::files::ByteSource> Memory(std::string data, size_t chunk = kDefaultByteChunk)
{
    return std::make_unique<MemoryBytes>(std::move(data), chunk);
}

struct Drained {
    std::string out;
    bool failed = false;
    gns::files::ParseError error;
};

inline Drained Drain(gns::files::ByteSource &source, size_t readSize = kDefaultByteChunk)
{
    Drained d;
    std::vector<char> block(readSize == 0 ? 1 : readSize);
    for (;;) {
        const size_t n = source.Read(block.data(), block.size(), &d.error);
        if (n == 0) {
            break;
        }
        d.out.append(block.data(), n);
    }
    d.failed = source.Failed();
    return d;
}

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_BYTE_SOURCES_H
