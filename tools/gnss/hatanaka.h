// SPDX-License-Identifier: Apache-2.0
// Hatanaka-compressed RINEX observations (compact RINEX 1.0 for RINEX 2, 3.0 for RINEX 3) decoded back to
// the RINEX text, as a byte source the readers take their lines from.
//
// The compact form keeps the RINEX header and rewrites each epoch:
// - the epoch line (with the whole satellite list on it, the clock offset taken out) as a difference from the
//   previous epoch line: a blank keeps the previous character, '&' stands for a blank, any other character
//   replaces it; a line starting with '&' (1.0) or '>' (3.0) is given whole and restarts every difference;
// - a line for the receiver clock offset (blank when there is none), then one line per satellite in the
//   list's order: the observations as integers (the RINEX value without its decimal point) separated by one
//   blank, an empty field for a blank observation, then the loss-of-lock and strength characters of every
//   observation as a difference from the satellite's previous ones, as for the epoch line.
// A number "m&v" starts an arc of differences of order m (0..9) at the value v; the next numbers of that
// arc are its first, second, ... differences up to the m-th, after which each is the m-th difference. A
// satellite missing from the previous epoch, a blank field and a restarting epoch line end the arcs. A blank
// observation is written with blank flags; the flag characters it had are kept as the reference for the next
// difference (the sample files decode the same either way; this is what a writer that only sends changes needs).
//
// Event epochs (flags 2-5) and the header records after them are copied as they are. Each epoch is given out
// once it is decoded whole, so a file cut inside an epoch gives the epochs before the cut and then fails.
// The decoded lines carry no trailing blanks. Memory is bounded by one epoch's state (at most 999 satellites
// of kMaxObsTypes observations).
#ifndef GNSENSORS_TOOLS_GNSS_HATANAKA_H
#define GNSENSORS_TOOLS_GNSS_HATANAKA_H

#include <cstdint>
#include <memory>
#include <string_view>

#include "tools/gnss/decompress.h"
#include "tools/gnss/text_source.h"

namespace gns::files {

// Whether line is the first line of a compact RINEX file ("COMPACT RINEX FORMAT" in columns 21-40 and
// "CRINEX VERS" from column 61).
bool IsHatanakaFirstLine(std::string_view line);

// Decodes the compact RINEX text of in. Errors name the line of the compact text ("compact line N: ...").
std::unique_ptr<ByteSource> OpenHatanaka(std::unique_ptr<ByteSource> in, uint64_t cap = kMaxDecompressedBytes);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_HATANAKA_H
