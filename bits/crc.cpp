// SPDX-License-Identifier: Apache-2.0
#include "gnsensors/bits_crc.h"

#include <cstddef>

namespace {

constexpr uint32_t kBitsPerByte = 8;

constexpr uint32_t kCrc24Bits = 24;
constexpr uint32_t kCrc24Mask = 0xFFFFFF;
constexpr uint32_t kCrc24Init = 0;

constexpr uint32_t kCrc16Bits = 16;
constexpr uint32_t kCrc16Mask = 0xFFFF;
constexpr uint32_t kCrc16XmodemInit = 0x0000;     // CRC-16/XMODEM
constexpr uint32_t kCrc16CcittFalseInit = 0xFFFF;  // CRC-16/IBM-3740, also called CRC-16/CCITT-FALSE

constexpr int32_t kCrcMatch = GNSENSORS_CRC_MATCH;
constexpr int32_t kCrcMismatch = GNSENSORS_CRC_MISMATCH;

// Byte k of a received CRC, counted from the most significant byte of a CRC of the given width.
uint32_t CrcByte(uint32_t crc, uint32_t width, uint32_t k)
{
    constexpr uint32_t kByteMask = 0xFF;
    return (crc >> (width - kBitsPerByte * (k + 1))) & kByteMask;
}

uint32_t Crc16(const uint8_t *buff, uint16_t len, uint32_t crc)
{
    for (size_t i = 0; i < len; ++i) {
        crc = g_crc16qTable[(crc >> (kCrc16Bits - kBitsPerByte)) ^ buff[i]] ^ ((crc << kBitsPerByte) & kCrc16Mask);
    }
    return crc;
}

}  // namespace

uint32_t CalcCrc24Q(const uint8_t *buff, uint16_t len)
{
    const size_t wholeBytes = len / kBitsPerByte;
    const uint32_t tailBits = len % kBitsPerByte;
    uint32_t crc = kCrc24Init;
    for (size_t i = 0; i < wholeBytes; ++i) {
        crc = g_crc24qTable[(crc >> (kCrc24Bits - kBitsPerByte)) ^ buff[i]] ^ ((crc << kBitsPerByte) & kCrc24Mask);
    }
    // A trailing partial byte goes through the same table: its tailBits leading bits, XORed with the CRC's top
    // tailBits bits, form an index below 2^tailBits whose entry is exactly the remainder those bits leave.
    if (tailBits > 0) {
        const uint32_t bits = static_cast<uint32_t>(buff[wholeBytes]) >> (kBitsPerByte - tailBits);
        crc = g_crc24qTable[(crc >> (kCrc24Bits - tailBits)) ^ bits] ^ ((crc << tailBits) & kCrc24Mask);
    }
    return crc;
}

int32_t Crc24Q(const uint8_t *buff, const uint8_t *crc, uint16_t len)
{
    const uint32_t computed = CalcCrc24Q(buff, len);
    const bool match = crc[0] == CrcByte(computed, kCrc24Bits, 0) && crc[1] == CrcByte(computed, kCrc24Bits, 1) &&
                       crc[2] == CrcByte(computed, kCrc24Bits, 2);
    return match ? kCrcMatch : kCrcMismatch;
}

uint16_t CalcCrc16Q(const uint8_t *buff, uint16_t len)
{
    return static_cast<uint16_t>(Crc16(buff, len, kCrc16CcittFalseInit));
}

int32_t Crc16Ccitt(const uint8_t *buff, const uint8_t *crc, uint16_t len)
{
    const uint32_t computed = Crc16(buff, len, kCrc16XmodemInit);
    const bool match = crc[0] == CrcByte(computed, kCrc16Bits, 0) && crc[1] == CrcByte(computed, kCrc16Bits, 1);
    return match ? kCrcMatch : kCrcMismatch;
}
