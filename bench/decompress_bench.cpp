// SPDX-License-Identifier: Apache-2.0
// The tools' input containers: the gzip source against one zlib inflate of the same bytes, the Unix compress
// and compact RINEX decoders against splitting their output into lines (the least any reader does with the
// text), all on station york's day (4.2 MB of RINEX 2 text); and the peak memory while a small gzip input
// inflates to 1 GiB, against the 4 GiB cap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reference/compress_reference.h"
#include "tools/gnss/decompress.h"
#include "tools/gnss/hatanaka.h"
#include "tools/gnss/text_source.h"

namespace {

using gns::files::ByteSource;
using gns::files::ParseError;

std::string Slurp(const std::string &name)
{
    std::ifstream in(std::string(GNS_GNSS_DATA_DIR) + "/formats/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(const std::string *data) : data_(data) {}
    size_t Read(char *buffer, size_t size, ParseError *) override
    {
        const size_t n = std::min(size, data_->size() - pos_);
        std::copy(data_->data() + pos_, data_->data() + pos_ + n, buffer);
        pos_ += n;
        return n;
    }
    bool Failed() const override { return false; }

private:
    const std::string *data_;
    size_t pos_ = 0;
};

// Repeats one gzip member count times.
class RepeatBytes final : public ByteSource {
public:
    RepeatBytes(const std::string *member, int count) : member_(member), left_(count) {}
    size_t Read(char *buffer, size_t size, ParseError *) override
    {
        if (pos_ == member_->size() && left_ > 1) {
            pos_ = 0;
            --left_;
        }
        const size_t n = std::min(size, member_->size() - pos_);
        std::copy(member_->data() + pos_, member_->data() + pos_ + n, buffer);
        pos_ += n;
        return n;
    }
    bool Failed() const override { return false; }

private:
    const std::string *member_;
    int left_;
    size_t pos_ = 0;
};

size_t Drain(ByteSource &source)
{
    std::vector<char> block(size_t{1} << 16);
    ParseError error;
    size_t total = 0;
    while (size_t n = source.Read(block.data(), block.size(), &error)) {
        total += n;
    }
    return total;
}

std::string Inflate(const std::string &gz)
{
    z_stream z{};
    inflateInit2(&z, 16 + 15);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    std::vector<char> block(size_t{1} << 16);
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(block.data(), block.size() - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

const std::string &Gz() { static const std::string s = Slurp("york0440.15o.gz"); return s; }
const std::string &Plain() { static const std::string s = Inflate(Gz()); return s; }
const std::string &Lzw() { static const std::string s = gnsref::LzwEncode(Plain(), 16, true); return s; }
const std::string &Compact() { static const std::string s = Slurp("york0440.15d"); return s; }

void Bytes(benchmark::State &state, size_t n)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// One of the tools' decoders over the whole input each iteration, counted in plain bytes.
using Decoder = std::unique_ptr<gns::files::ByteSource> (*)(std::unique_ptr<gns::files::ByteSource>, uint64_t);
void DecodeWithTools(benchmark::State &state, Decoder open, const std::string &input)
{
    for (auto _ : state) {
        auto s = open(std::make_unique<MemoryBytes>(&input), gns::files::kMaxDecompressedBytes);
        benchmark::DoNotOptimize(Drain(*s));
    }
    Bytes(state, Plain().size());
}

// 16 members of 64 MiB of zeros (about 64 KiB each) inflate to 1 GiB: the peak resident size of the process
// must not move with it (it runs first, before the other cases raise the peak).
void BM_GzipBomb_PeakMemory(benchmark::State &state)
{
    // Made from 1 MiB of zeros at a time, so that making it does not raise the peak either.
    const std::string member = [] {
        const std::vector<char> zeros(size_t{1} << 20, '\0');
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
        std::string out(size_t{1} << 20, '\0');
        z.next_out = reinterpret_cast<Bytef *>(&out[0]);
        z.avail_out = static_cast<uInt>(out.size());
        for (int k = 0; k < 64; ++k) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
            z.avail_in = static_cast<uInt>(zeros.size());
            deflate(&z, k == 63 ? Z_FINISH : Z_NO_FLUSH);
        }
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }();
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    size_t total = 0;
    for (auto _ : state) {
        auto s = gns::files::OpenGzip(std::make_unique<RepeatBytes>(&member, 16));
        total = Drain(*s);
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    state.counters["output_MiB"] = static_cast<double>(total) / (1 << 20);
    state.counters["input_KiB"] = static_cast<double>(member.size()) * 16 / 1024;
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss);
    state.counters["peak_rss_MiB"] = static_cast<double>(after.ru_maxrss) / 1024;
    Bytes(state, total);
}
BENCHMARK(BM_GzipBomb_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);


void BM_Gzip_Tools(benchmark::State &state) { DecodeWithTools(state, gns::files::OpenGzip, Gz()); }
BENCHMARK(BM_Gzip_Tools)->Unit(benchmark::kMillisecond);

// One inflate over the whole input into a 64 KiB block, as the source reads.
size_t InflateCount(const std::string &gz)
{
    z_stream z{};
    inflateInit2(&z, 16 + 15);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    std::vector<char> block(size_t{1} << 16);
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        ret = inflate(&z, Z_NO_FLUSH);
    }
    const size_t n = z.total_out;
    inflateEnd(&z);
    return n;
}

void BM_Gzip_ZlibInflate(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateCount(Gz()));
    }
    Bytes(state, Plain().size());
}
BENCHMARK(BM_Gzip_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_Compress_Tools(benchmark::State &state) { DecodeWithTools(state, gns::files::OpenUnixCompress, Lzw()); }
BENCHMARK(BM_Compress_Tools)->Unit(benchmark::kMillisecond);

void BM_Hatanaka_Tools(benchmark::State &state) { DecodeWithTools(state, gns::files::OpenHatanaka, Compact()); }
BENCHMARK(BM_Hatanaka_Tools)->Unit(benchmark::kMillisecond);

void BM_PlainLines_Reference(benchmark::State &state)
{
    for (auto _ : state) {
        gns::files::LineSource lines(std::make_unique<MemoryBytes>(&Plain()));
        std::string_view line;
        ParseError error;
        size_t n = 0;
        while (lines.Next(&line, &error)) {
            n += line.size();
        }
        benchmark::DoNotOptimize(n);
    }
    Bytes(state, Plain().size());
}
BENCHMARK(BM_PlainLines_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
