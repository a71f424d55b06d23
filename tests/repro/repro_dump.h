// SPDX-License-Identifier: Apache-2.0
// What every part of the reproducibility dump shares: the seeded input stream, the output line and the
// registration of dump functions. A dump function of another family goes in a file tests/repro/dump_*.cpp
// (compiled into repro_dump with no CMake change) and registers with one line at namespace scope:
//   GNS_REPRO_DUMP(rank, DumpOrbits);
// main runs the dump functions by rank (those of repro_dump.cpp take 10 to 100), so the output's order does not
// depend on the link order. Each case starts its own input stream with BeginCase(group, index); a new function
// takes a group no other uses (repro_dump.cpp uses 0 to 12), so that adding it changes no existing line.
#ifndef GNSENSORS_TESTS_REPRO_REPRO_DUMP_H
#define GNSENSORS_TESTS_REPRO_REPRO_DUMP_H

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace gnsensors::repro {

inline constexpr uint64_t kSeed = 0x6E73656E736F7273u;  // fixed: a difference must reproduce
inline constexpr int kCases = 48;                        // cases of each function with random inputs

class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}

    uint64_t Next()
    {
        state_ += 0x9E3779B97F4A7C15u;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound).
    uint32_t Below(uint32_t bound)
    {
        const uint64_t draw = Next();
        return static_cast<uint32_t>(draw % bound);
    }

    // In [-1, 1), from the top 53 bits.
    double Signed()
    {
        const uint64_t draw = Next();
        return static_cast<double>(draw >> 11) * 0x1p-52 - 1.0;
    }

    // In [lo, hi), from the top 53 bits.
    double Uniform(double lo, double hi)
    {
        const uint64_t draw = Next();
        const double unit = static_cast<double>(draw >> 11) * 0x1p-53;
        return lo + (hi - lo) * unit;
    }

    int32_t Int32()
    {
        const uint64_t draw = Next();
        return static_cast<int32_t>(static_cast<uint32_t>(draw));
    }

    // Mostly well-scaled values, one in eight a hostile one.
    double Value()
    {
        const uint32_t kind = Below(64);
        if (kind < kSpecialCount) {
            return kSpecials[kind];
        }
        const double mantissa = Signed();
        const uint32_t scale = Below(7);
        return mantissa * kScales[scale];
    }

private:
    static constexpr double kSpecials[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        -0.0,
        0.0,
        1e300,
        -1e300,
        1e-300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        1e-12,
    };
    static constexpr uint32_t kSpecialCount = sizeof kSpecials / sizeof kSpecials[0];
    static constexpr double kScales[] = {1e-3, 1e-1, 1.0, 1.0, 10.0, 1e3, 1e6};

    uint64_t state_;
};

inline SplitMix64 g_rng(kSeed);

// Every case draws from its own stream, so that a difference in one result (a status that decides whether
// a further call is made) cannot shift the inputs of the cases after it.
inline void BeginCase(uint32_t group, int index)
{
    g_rng = SplitMix64(kSeed + 0x10000u * group + static_cast<uint32_t>(index));
}

// One output line.
class Line {
public:
    Line(const char *family, const char *function, int index)
    {
        text_ = std::string(family) + " " + function + " " + std::to_string(index);
    }
    ~Line() { std::fprintf(out_, "%s\n", text_.c_str()); }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    static void SetOutput(std::FILE *out) { out_ = out; }

    Line &D(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, " d:%016" PRIx64, bits);
        text_ += buffer;
        return *this;
    }
    Line &D(const double *values, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            D(values[i]);
        }
        return *this;
    }
    Line &D(const std::vector<double> &values) { return D(values.data(), values.size()); }
    Line &F(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, " f:%08" PRIx32, bits);
        text_ += buffer;
        return *this;
    }
    Line &I(int64_t value)
    {
        text_ += " i:" + std::to_string(value);
        return *this;
    }
    Line &U(uint64_t value)
    {
        text_ += " i:" + std::to_string(value);
        return *this;
    }
    // Every element of an array or container: integers as i:, floats as f:.
    template <typename Range>
    Line &Is(const Range &values)
    {
        for (const auto value : values) {
            text_ += " i:" + std::to_string(value);
        }
        return *this;
    }
    template <typename Range>
    Line &Fs(const Range &values)
    {
        for (const float value : values) {
            F(value);
        }
        return *this;
    }
    Line &P(const void *pointer)
    {
        text_ += pointer != nullptr ? " p:1" : " p:0";
        return *this;
    }

private:
    static inline std::FILE *out_ = stdout;
    std::string text_;
};

inline std::vector<double> Values(size_t count)
{
    std::vector<double> values(count);
    for (double &value : values) {
        value = g_rng.Value();
    }
    return values;
}

// A dimension: mostly 1 ... limit, sometimes 0 or negative (documented as empty work).
inline int Dimension(int limit)
{
    const uint32_t kind = g_rng.Below(16);
    if (kind == 0) {
        return 0;
    }
    if (kind == 1) {
        return -2;
    }
    const uint32_t size = g_rng.Below(static_cast<uint32_t>(limit));
    return 1 + static_cast<int>(size);
}

inline size_t Elements(int rows, int cols)
{
    return rows > 0 && cols > 0 ? static_cast<size_t>(rows) * static_cast<size_t>(cols) : 1;
}

// A double as float; beyond the float range (where the conversion is undefined) an infinity of its sign.
inline float Single(double value)
{
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::signbit(value) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

using DumpFunction = void (*)();

// Adds a dump function for main to run; returns true, for the static initialiser of GNS_REPRO_DUMP.
bool RegisterDump(int rank, const char *name, DumpFunction dump);

}  // namespace gnsensors::repro

#define GNS_REPRO_DUMP(rank, function)                                                                          \
    [[maybe_unused]] static const bool gnsReproDumpRegistered_##function =                                       \
        ::gnsensors::repro::RegisterDump(rank, #function, function)

#endif  // GNSENSORS_TESTS_REPRO_REPRO_DUMP_H
