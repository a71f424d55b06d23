// SPDX-License-Identifier: Apache-2.0
// The RINEX observation reader on arbitrary bytes. Besides surviving: a failure names a line of the input
// with a reason; a success gives epochs whose times are in range and whose satellites carry one value and
// one presence flag per observation type of their system.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_gnss_file_checks.h"
#include "tools/gnss/rinex_obs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace gns::files;
    const std::string text(reinterpret_cast<const char *>(data), size);
    ObsFile f;
    ParseError e;
    if (!ParseRinexObs(text, &f, &e)) {
        gnsfuzz::CheckFailure(text, e);
        return 0;
    }
    gnsfuzz::Require(static_cast<int64_t>(f.epochs.size()) <= gnsfuzz::LineCount(text));
    for (const ObsEpoch &epoch : f.epochs) {
        gnsfuzz::Require(IsValidCivilTime(epoch.time));
        gnsfuzz::Require(epoch.satellites.size() <= static_cast<size_t>(kMaxEpochSatellites));
        for (const SatelliteObs &sat : epoch.satellites) {
            const std::vector<std::string> *types = f.header.TypesOf(sat.system);
            gnsfuzz::Require(types != nullptr && sat.values.size() == types->size() &&
                             sat.present.size() == types->size());
            gnsfuzz::Require(sat.prn >= 1 && sat.prn <= 99);
        }
    }
    return 0;
}
