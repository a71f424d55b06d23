/* SPDX-License-Identifier: Apache-2.0 */
/* Bit fields of GNSS message frames, CRC-24Q and CRC-16.
 *
 * A bit stream is an array of bytes read most significant bit first: stream bit k is bit 7 - (k mod 8) of
 * byte k / 8, and a field's first bit is the most significant bit of its value.
 *
 * The functions keep no state and touch only their arguments and the two constant tables, so all may run on
 * any threads at once. No pointer is tested for null; the caller guarantees that every byte a call reads is
 * readable (the count is given with each function). */
#ifndef GNSENSORS_BITS_CRC_H
#define GNSENSORS_BITS_CRC_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

/** CRC-24Q byte-wise table, one entry per byte value i: (i * x^24) mod G(x) with G = 0x864CFB (x^24
 *  implicit), most significant bit first. Every entry fits in 24 bits. Read-only. */
GNSENSORS_API extern const uint32_t g_crc24qTable[256];

/** CRC-16 byte-wise table of the CCITT polynomial 0x1021 (x^16 + x^12 + x^5 + 1), one entry per byte value
 *  i: (i * x^16) mod that polynomial, most significant bit first. Read-only. */
GNSENSORS_API extern const uint16_t g_crc16qTable[256];

GNSENSORS_STATIC_ASSERT(sizeof(g_crc24qTable) == 1024, crc24q_table_size);
GNSENSORS_STATIC_ASSERT(sizeof(g_crc16qTable) == 512, crc16q_table_size);

/** Reads an unsigned field of len bits at bit position *pos and advances the position.
 *  @param[in]     buff  the bit stream; bytes *pos / 8 to (*pos + len - 1) / 8 are read.
 *  @param[in,out] pos   bit position from the start of buff; always replaced by *pos + len, wrapping as an
 *                       unsigned 32-bit sum.
 *  @param[in]     len   width in bits, any value.
 *  @return the field, its first bit most significant. 0 when len is 0, or when *pos + len exceeds
 *          0xFFFFFFFF (nothing is read then). A width above 64 consumes all its bits and returns the last 64. */
GNSENSORS_API uint64_t GetBitU64(const uint8_t *buff, uint32_t *pos, uint32_t len);

/** Reads a two's complement field of len bits as GetBitU64 does, with the same reads and position update.
 *  @return the field sign-extended from bit len - 1 when 1 <= len <= 63; the raw 64 bits (as int64_t) for
 *          len >= 64 (the last 64 bits for len > 64); 0 in GetBitU64's cases of 0. */
GNSENSORS_API int64_t GetBitS64(const uint8_t *buff, uint32_t *pos, uint32_t len);

/** Computes the CRC-24Q (width 24, polynomial 0x864CFB, initial value 0, no reflection, no final XOR; check
 *  value 0xCDE703 over "123456789") of the first len bits of buff.
 *  @param[in] buff  ceil(len / 8) bytes are read; of a trailing partial byte only its len mod 8 most
 *                   significant bits count.
 *  @param[in] len   length of the protected data in bits, 0..65535.
 *  @return the CRC in the low 24 bits (the top byte is 0); 0 for len 0. */
GNSENSORS_API uint32_t CalcCrc24Q(const uint8_t *buff, uint16_t len);

/** Result of Crc24Q and Crc16Ccitt: the received CRC bytes match the data. */
#define GNSENSORS_CRC_MATCH 1
/** Result of Crc24Q and Crc16Ccitt: they do not. */
#define GNSENSORS_CRC_MISMATCH 0

/** Checks a CRC-24Q: computes CalcCrc24Q(buff, len) and compares it with the received bytes.
 *  @param[in] buff  as for CalcCrc24Q.
 *  @param[in] crc   the 3 received CRC bytes in transmission order: bits 23-16, 15-8, 7-0.
 *  @param[in] len   length of the protected data in bits, 0..65535.
 *  @return GNSENSORS_CRC_MATCH (1) if all three bytes match, else GNSENSORS_CRC_MISMATCH (0). */
GNSENSORS_API int32_t Crc24Q(const uint8_t *buff, const uint8_t *crc, uint16_t len);

/** Computes the CRC-16/IBM-3740 (also called CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no
 *  reflection, no final XOR; check value 0x29B1 over "123456789") of len bytes.
 *  @param[in] buff  len bytes are read.
 *  @param[in] len   length in bytes, 0..65535.
 *  @return the CRC; 0xFFFF for len 0. Not verifiable with Crc16Ccitt, which starts from 0. */
GNSENSORS_API uint16_t CalcCrc16Q(const uint8_t *buff, uint16_t len);

/** Checks a CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR; check value 0x31C3
 *  over "123456789") of len bytes against the received bytes.
 *  @param[in] buff  len bytes are read.
 *  @param[in] crc   the 2 received CRC bytes, high byte first.
 *  @param[in] len   length in bytes, 0..65535 (len 0 accepts only 0x00 0x00).
 *  @return GNSENSORS_CRC_MATCH (1) if both bytes match, else GNSENSORS_CRC_MISMATCH (0). */
GNSENSORS_API int32_t Crc16Ccitt(const uint8_t *buff, const uint8_t *crc, uint16_t len);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_BITS_CRC_H */
