/* SPDX-License-Identifier: Apache-2.0 */
/* Bit fields and CRCs: fields read most significant bit first, and each CRC's check value. */
#include <stdio.h>
#include <string.h>

#include "gnsensors/bits_crc.h"

int main(void)
{
    /* 0xD3 0x00 0x13 starts an RTCM 3 frame: 8 bits preamble, 6 reserved, 10 bits length. */
    const uint8_t frame[3] = {0xD3, 0x00, 0x13};
    const uint8_t signedField[1] = {0xF0}; /* 1111 0000 */
    const uint8_t check[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint8_t message[9 + 3];
    uint32_t pos = 0;
    uint32_t crc24;
    uint16_t crc16;
    const uint8_t xmodem[2] = {0x31, 0xC3}; /* CRC-16/XMODEM of "123456789", high byte first */
    uint64_t preamble, reserved, length;
    int64_t s;

    preamble = GetBitU64(frame, &pos, 8);
    reserved = GetBitU64(frame, &pos, 6);
    length = GetBitU64(frame, &pos, 10);
    printf("GetBitU64: preamble 0x%02llX, reserved %llu, length %llu, position now %u bits\n",
           (unsigned long long)preamble, (unsigned long long)reserved, (unsigned long long)length, (unsigned)pos);
    pos = 0;
    s = GetBitS64(signedField, &pos, 4);
    printf("GetBitS64 of the 4 bits 1111: %lld\n", (long long)s);

    crc24 = CalcCrc24Q(check, 9 * 8); /* the length is in BITS */
    printf("CalcCrc24Q(\"123456789\", 72 bits) = 0x%06X\n", (unsigned)crc24);

    /* A message followed by its CRC-24Q, bits 23-16 first, passes Crc24Q; a flipped bit does not. */
    memcpy(message, check, 9);
    message[9] = (uint8_t)(crc24 >> 16);
    message[10] = (uint8_t)(crc24 >> 8);
    message[11] = (uint8_t)crc24;
    printf("Crc24Q on the intact message -> %d\n", (int)Crc24Q(message, message + 9, 72));
    message[4] ^= 0x01;
    printf("Crc24Q with one bit flipped -> %d\n", (int)Crc24Q(message, message + 9, 72));

    crc16 = CalcCrc16Q(check, 9); /* the length is in BYTES */
    printf("CalcCrc16Q(\"123456789\", 9 bytes) = 0x%04X\n", (unsigned)crc16);
    printf("Crc16Ccitt(\"123456789\", 31 C3) -> %d\n", (int)Crc16Ccitt(check, xmodem, 9));
    return 0;
}
