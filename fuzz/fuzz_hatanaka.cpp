// SPDX-License-Identifier: Apache-2.0
// The compact RINEX decoder. The first byte picks the mode. Mode 1 builds observation epochs from the input
// (RINEX 2 or 3, satellites coming and going, blank observations, flags, clocks, event records, restarts,
// more than twelve satellites), writes them with the reference writer as plain and as compact text, and the
// decoder must give back the plain lines exactly. Mode 0 decodes the rest as compact text (seeded with the
// real files): a failure has a reason, and the rest cut at a point the input picks decodes to a prefix of
// what the whole gives, ending where an epoch ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tests/reference/hatanaka_reference.h"
#include "tests/support/byte_sources.h"
#include "tools/gnss/hatanaka.h"

namespace {

constexpr uint64_t kCap = uint64_t{1} << 22;

void Require(bool promise)
{
    if (!promise) {
        std::abort();
    }
}

gnsref::CompactFile Build(FuzzInput *in)
{
    gnsref::CompactFile f;
    const auto shape = in->Take<uint8_t>();
    f.version = (shape & 1) != 0 ? 3 : 1;
    f.order = (shape >> 1) % 6;
    f.dropTrailingEmptyFields = (shape & 0x80) != 0;
    if (f.version == 1) {
        f.types = {{' ', 1 + in->Take<uint8_t>() % 12}};
    } else {
        for (char system : {'G', 'E', 'R'}) {
            f.types.emplace_back(system, 1 + in->Take<uint8_t>() % 10);
        }
    }
    // A pool of twenty satellites with a running value per observation.
    const char systems[] = {'G', 'E', 'R'};
    std::vector<std::string> pool;
    for (int k = 0; k < 20; ++k) {
        const char system = f.version == 1 ? (k < 14 ? 'G' : 'R') : systems[k % 3];
        pool.push_back(std::string(1, system) + (k + 1 < 10 ? "0" : "") + std::to_string(k + 1));
    }
    std::vector<std::vector<int64_t>> running(pool.size(), std::vector<int64_t>(12, 0));
    const int epochs = 1 + in->Take<uint8_t>() % 24;
    for (int k = 0; k < epochs; ++k) {
        gnsref::CompactEpoch e;
        e.minute = k / 2;
        e.second = 30 * (k % 2);
        const auto control = in->Take<uint8_t>();
        if (control % 16 == 15) {
            e.flag = 2 + (control >> 4) % 4;
            for (int r = 0; r < (control >> 6); ++r) {
                e.records.push_back("event record " + std::to_string(r) + std::string(47, ' ') + "COMMENT");
            }
            f.epochs.push_back(e);
            continue;
        }
        e.flag = (control >> 4) & 1;
        e.restart = (control & 0x20) != 0 && (control & 0x0f) == 3;
        e.hasClock = (control & 0x40) != 0;
        if (e.hasClock) {
            const int64_t limit = f.version == 1 ? 1000000000 : 1000000000000;
            e.clock = in->Take<int64_t>() % limit;
        }
        const auto mask = in->Take<uint32_t>();
        for (size_t s = 0; s < pool.size(); ++s) {
            if ((mask >> s & 1) == 0) {
                continue;
            }
            gnsref::CompactSat sat;
            sat.id = pool[s];
            const int n = gnsref::TypesOf(f, sat.id[0]);
            for (int t = 0; t < n; ++t) {
                const auto p = in->Take<uint8_t>();
                gnsref::CompactObs o;
                o.present = p % 4 != 0;
                int64_t &v = running[s][static_cast<size_t>(t)];
                v = (p & 0x80) != 0 ? in->Take<int64_t>() % 1000000000000 : v + in->Take<int16_t>();
                v = std::max<int64_t>(-99999999999, std::min<int64_t>(999999999999, v));
                o.value = v;
                o.lli = (p & 0x10) != 0 ? static_cast<char>('0' + (p >> 5) % 8) : ' ';
                o.ssi = (p & 0x08) != 0 ? static_cast<char>('1' + (p >> 2) % 9) : ' ';
                sat.obs.push_back(o);
            }
            e.sats.push_back(sat);
        }
        f.epochs.push_back(e);
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    if ((data[0] & 1) == 1) {
        FuzzInput in{data + 1, size - 1};
        const gnsref::CompactFile f = Build(&in);
        auto source = gns::files::OpenHatanaka(gnsensors::test::Memory(gnsref::CompactText(f), 1 + data[0]), kCap);
        const gnsensors::test::Drained d = gnsensors::test::Drain(*source, 1 + 17 * size_t{data[0]});
        Require(!d.failed && d.out == gnsref::PlainText(f));
        return 0;
    }
    const std::string rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    auto whole = gns::files::OpenHatanaka(gnsensors::test::Memory(rest, 4096), kCap);
    const gnsensors::test::Drained all = gnsensors::test::Drain(*whole, 4096);
    Require(!all.failed || !all.error.message.empty());
    const size_t cut = rest.size() * data[1] / 255;
    auto part = gns::files::OpenHatanaka(gnsensors::test::Memory(rest.substr(0, cut), 1 + data[1]), kCap);
    const gnsensors::test::Drained some = gnsensors::test::Drain(*part, 999);
    Require(some.out.size() <= all.out.size() || all.failed);
    const size_t common = std::min(some.out.size(), all.out.size());
    Require(all.out.compare(0, common, some.out, 0, common) == 0);
    Require(some.out.empty() || some.out.back() == '\n');
    return 0;
}
