// SPDX-License-Identifier: Apache-2.0
// SHA-1 (FIPS 180-4), fed in pieces: the leap-second list's integrity hash. Internal to the time family; not a
// security measure (SHA-1 is broken for that), only a check that the list arrived whole and unedited.
#ifndef GNSENSORS_TIME_SHA1_H
#define GNSENSORS_TIME_SHA1_H

#include <cstddef>
#include <cstdint>

namespace gnsensors::gnss_time {

class Sha1 {
public:
    static constexpr size_t kDigestWords = 5;

    Sha1();
    void Update(const uint8_t *data, size_t size);
    // The digest as five big-endian 32-bit words; the object is spent afterwards.
    void Finish(uint32_t (&digest)[kDigestWords]);

private:
    static constexpr size_t kBlockBytes = 64;

    void Block(const uint8_t *block);

    uint32_t h_[kDigestWords];
    uint8_t pending_[kBlockBytes];
    size_t pendingSize_;
    uint64_t totalBytes_;
};

}  // namespace gnsensors::gnss_time

#endif  // GNSENSORS_TIME_SHA1_H
