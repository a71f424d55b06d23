// SPDX-License-Identifier: Apache-2.0
// The RINEX observation reader on arbitrary bytes. Besides surviving: a failure names a line of the input
// with a reason; a success gives epochs whose times are in range and whose satellites carry at most one value
// and one presence flag per observation type of their system, the last one present. The streaming reader
// gives the same epochs as the collecting one, and the same text cut at any byte gives a prefix of those
// epochs, never a failure: either the end (only at a line's end) or a cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_gnss_file_checks.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/text_source.h"

namespace {

using namespace gns::files;

bool SameEpoch(const ObsEpoch &a, const ObsEpoch &b)
{
    if (a.time.year != b.time.year || a.time.month != b.time.month || a.time.day != b.time.day ||
        a.time.hour != b.time.hour || a.time.minute != b.time.minute || a.time.second != b.time.second ||
        a.flag != b.flag || a.receiverClockOffset != b.receiverClockOffset ||
        a.satellites.size() != b.satellites.size()) {
        return false;
    }
    for (size_t k = 0; k < a.satellites.size(); ++k) {
        const SatelliteObs &x = a.satellites[k];
        const SatelliteObs &y = b.satellites[k];
        if (x.system != y.system || x.prn != y.prn || x.values != y.values || x.present != y.present) {
            return false;
        }
    }
    return true;
}

// Streams text; returns the status (kFailed also when the header is refused, with headerRefused set).
ObsStatus Stream(const std::string &text, std::vector<ObsEpoch> *epochs, bool *headerRefused)
{
    LineSource lines(StringBytes(text), kStreamLimits);
    ObsReader reader(lines);
    ParseError e;
    *headerRefused = !reader.ReadHeader(&e);
    if (*headerRefused) {
        gnsfuzz::CheckFailure(text, e);
        return ObsStatus::kFailed;
    }
    ObsEpoch epoch;
    ObsStatus status;
    while ((status = reader.NextEpoch(&epoch, &e)) == ObsStatus::kEpoch) {
        epochs->push_back(epoch);
    }
    if (status != ObsStatus::kEnd) {
        gnsfuzz::CheckFailure(text, e);
    }
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    ObsFile f;
    ParseError e;
    const bool whole = ParseRinexObs(text, &f, &e);
    if (!whole) {
        gnsfuzz::CheckFailure(text, e);
    }
    gnsfuzz::Require(static_cast<int64_t>(f.epochs.size()) <= gnsfuzz::LineCount(text));
    for (const ObsEpoch &epoch : f.epochs) {
        gnsfuzz::Require(IsValidCivilTime(epoch.time));
        gnsfuzz::Require(epoch.satellites.size() <= static_cast<size_t>(kMaxEpochSatellites));
        for (const SatelliteObs &sat : epoch.satellites) {
            const std::vector<std::string> *types = f.header.TypesOf(sat.system);
            gnsfuzz::Require(types != nullptr && sat.values.size() <= types->size() &&
                             sat.present.size() == sat.values.size());
            gnsfuzz::Require(sat.present.empty() || sat.present.back() == 1);
            gnsfuzz::Require(sat.prn >= 1 && sat.prn <= 99);
        }
    }

    std::vector<ObsEpoch> streamed;
    bool headerRefused = false;
    const ObsStatus status = Stream(text, &streamed, &headerRefused);
    gnsfuzz::Require((status == ObsStatus::kEnd) == whole);
    gnsfuzz::Require(streamed.size() == f.epochs.size());
    for (size_t i = 0; i < streamed.size(); ++i) {
        gnsfuzz::Require(SameEpoch(streamed[i], f.epochs[i]));
    }
    if (!whole || streamed.empty()) {
        return 0;
    }
    // Cuts of a whole file: its last byte dropped, and a few places taken from its bytes.
    uint64_t h = 1469598103934665603u;
    for (const char c : text) {
        h = (h ^ static_cast<uint8_t>(c)) * 1099511628211u;
    }
    for (int k = 0; k < 6; ++k) {
        const size_t cut = k == 0 ? size - 1 : static_cast<size_t>((h >> (8 * k)) % size);
        const std::string part = text.substr(0, cut);
        std::vector<ObsEpoch> before;
        const ObsStatus s = Stream(part, &before, &headerRefused);
        if (headerRefused) {
            continue;  // cut inside the header
        }
        gnsfuzz::Require(s == ObsStatus::kEnd || s == ObsStatus::kTruncated);
        gnsfuzz::Require(s != ObsStatus::kEnd || cut == 0 || part.back() == '\n');
        gnsfuzz::Require(before.size() <= streamed.size());
        for (size_t i = 0; i < before.size(); ++i) {
            gnsfuzz::Require(SameEpoch(before[i], streamed[i]));
        }
    }
    return 0;
}
