// SPDX-License-Identifier: Apache-2.0
// gnsensors-rinex: one line per RINEX observation, RINEX navigation or SP3 file saying what it holds, read
// through the tools' readers whatever the container (plain, gzip, Unix compress, Hatanaka, stacked); and
// with --decompress, the plain text of one such file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/gnss/input.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/sp3.h"
#include "tools/gnss/text_source.h"
#include "tools/gnss/tool_args.h"

namespace {

using namespace gns;

// Summarises GNSS files, one line each, or copies the decompressed text of a single file to
// standard output. For a summary, Describe reads just enough of the input to see its first line,
// picks the SP3, observation or navigation reader from it, and hands that reader the whole input
// again through ReplayBytes. The readers' results are reduced to a set of (system, number) pairs,
// from which the letters and the satellite count come. A file that fails does not stop the
// listing; main remembers it in the exit code.
constexpr const char *kTool = "gnsensors-rinex";

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 5;  // standard output could not be written (a full disk, a closed pipe)

const char kHelp[] =
    "usage: gnsensors-rinex FILE...\n"
    "       gnsensors-rinex --decompress FILE\n"
    "\n"
    "Prints one line per file:\n"
    "  FILE version V type obs systems LETTERS epochs N satellites M\n"
    "  FILE version V type nav systems LETTERS records N satellites M\n"
    "  FILE version V type sp3 systems LETTERS epochs N satellites M\n"
    "V is the RINEX version (e.g. 2.11) or the SP3 version letter (c or d); LETTERS the satellite systems\n"
    "that have data, in alphabetical order (- for none); N the observation epochs (event epochs not\n"
    "counted), the navigation records or the SP3 epochs; M the distinct satellites with data.\n"
    "A file may be plain, gzip, Unix compress (.Z) or Hatanaka-compressed RINEX (compact RINEX 1.0 and\n"
    "3.0), stacked (e.g. .crx.gz); the container is told from the content, not the name. FILE - is\n"
    "standard input. The decompressed size of any one file is limited to 4 GiB; observation files are\n"
    "read as a stream, an epoch at a time, in memory that does not grow with the file; navigation and SP3\n"
    "texts are read whole, up to 512 MiB.\n"
    "\n"
    "  --decompress FILE   writes the plain RINEX (or SP3) text of FILE to standard output\n"
    "  --version           the version of this tool\n"
    "  --help              this text\n"
    "A FILE after -- may start with a dash.\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 a file could not be read (FILE:LINE: reason on stderr, the\n"
    "other files still listed); 5 standard output could not be written.\n";

int Usage(const std::string &message)
{
    tools::PrintUsageError(kTool, message);
    return kExitUsage;
}

// The bytes of a source with its first bytes, already read to see the first line, given out again first.
class ReplayBytes : public files::ByteSource {
public:
    ReplayBytes(std::string prefix, std::unique_ptr<files::ByteSource> rest)
        : prefix_(std::move(prefix)), rest_(std::move(rest))
    {
    }
    // One call serves either the prefix or the rest, not both, so a short count does not mean the
    // end. With a 4096-byte prefix and size 3000 the calls give 3000, then 1096, then whatever
    // rest_ returns.
    size_t Read(char *buffer, size_t size, files::ParseError *error) override
    {
        if (given_ < prefix_.size()) {
            const size_t n = std::min(size, prefix_.size() - given_);
            std::memcpy(buffer, prefix_.data() + given_, n);
            given_ += n;
            return n;
        }
        return rest_->Read(buffer, size, error);
    }
    // Only rest_ can fail, as the prefix is already in memory.
    bool Failed() const override { return rest_->Failed(); }

private:
    std::string prefix_;
    // Bytes of prefix_ handed out so far; it stops at prefix_.size(), and from then on reads go to
    // rest_.
    size_t given_ = 0;
    std::unique_ptr<files::ByteSource> rest_;
};

// The set of letters removes repeats and sorts: G01, G07 and E03 give "EG".
std::string Letters(const std::set<std::pair<char, int32_t>> &satellites)
{
    std::set<char> systems;
    for (const auto &s : satellites) {
        systems.insert(s.first);
    }
    std::string letters(systems.begin(), systems.end());
    return letters.empty() ? "-" : letters;
}

// Two decimals, so that 3.0 prints as "3.00".
std::string Version(double version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", version);
    return text;
}

// The summary line of one file (without the name), or false with error set. The first line tells the format;
// an observation file is then counted an epoch at a time, navigation and SP3 files are read whole.
bool Describe(const std::string &path, std::string *line, files::ParseError *error)
{
    std::unique_ptr<files::ByteSource> bytes = files::OpenInput(path, error);
    if (bytes == nullptr) {
        return false;
    }
    std::string prefix;
    char block[4096];
    // The length limit keeps a file without newlines from being pulled into memory whole. It is
    // tested before each read, so the prefix can pass it by up to one block.
    while (prefix.find('\n') == std::string::npos && prefix.size() <= files::kMaxLineChars) {
        const size_t n = bytes->Read(block, sizeof block, error);
        if (n == 0) {
            break;
        }
        prefix.append(block, n);
    }
    // A read of 0 bytes means the end or a failure, and only Failed() tells them apart. This must
    // come before bytes is moved into the replay below.
    if (bytes->Failed()) {
        return false;
    }
    // Without a newline find gives npos and the whole prefix is taken as the line.
    std::string firstLine = prefix.substr(0, prefix.find('\n'));
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.pop_back();
    }
    // The view is on firstLine, a copy, because prefix is moved away below while first is still
    // needed to choose the format.
    const std::string_view first = firstLine;
    std::set<std::pair<char, int32_t>> satellites;
    auto replay = std::make_unique<ReplayBytes>(std::move(prefix), std::move(bytes));
    // SP3 is tested first because it has no label in columns 61 to 80; it is known by '#' and a
    // version letter at the start of the line.
    if (first.size() >= 2 && first[0] == '#' && first[1] >= 'a' && first[1] <= 'd') {
        files::LineSource lines(std::move(replay));
        files::Sp3File sp3;
        if (!files::ReadSp3(lines, &sp3, error)) {
            return false;
        }
        for (const auto &epoch : sp3.epochs) {
            for (const auto &s : epoch.satellites) {
                satellites.insert({s.system, s.prn});
            }
        }
        *line = "version " + std::string(1, sp3.version) + " type sp3 systems " + Letters(satellites) + " epochs " +
                std::to_string(sp3.epochs.size()) + " satellites " + std::to_string(satellites.size());
        return true;
    }
    // Offsets count from 0, so this is column 21, the file type. The field is empty on a shorter
    // line, hence the blank instead of reading typeField[0].
    const std::string_view typeField = files::Columns(first, 20, 1);
    const char type = typeField.empty() ? ' ' : typeField[0];
    if (files::Trim(files::Columns(first, 60, 20)) != "RINEX VERSION / TYPE") {
        *error = {1, "first line is neither RINEX VERSION / TYPE nor an SP3 header"};
        return false;
    }
    // Only 'O' is singled out; a file with another type letter goes to ReadRinexNav.
    if (type == 'O') {
        files::LineSource lines(std::move(replay), files::kStreamLimits);
        files::ObsReader reader(lines);
        if (!reader.ReadHeader(error)) {
            return false;
        }
        // One epoch object serves the whole loop, so what must outlast an epoch goes into
        // satellites, which grows with the distinct satellites and not with the file's length.
        files::ObsEpoch epoch;
        files::ObsStatus status;
        while ((status = reader.NextEpoch(&epoch, error)) == files::ObsStatus::kEpoch) {
            for (const auto &s : epoch.satellites) {
                satellites.insert({s.system, s.prn});
            }
        }
        // The loop also stops on an error. A file that breaks off halfway thus gives its error and
        // no summary, even if many epochs were read.
        if (status != files::ObsStatus::kEnd) {
            return false;
        }
        *line = "version " + Version(reader.Header().version) + " type obs systems " + Letters(satellites) +
                " epochs " + std::to_string(reader.EpochCount()) + " satellites " + std::to_string(satellites.size());
        return true;
    }
    files::LineSource lines(std::move(replay));
    files::NavFile nav;
    if (!files::ReadRinexNav(lines, &nav, error)) {
        return false;
    }
    // Several records of one satellite collapse here but count singly in the total: two for G01
    // and one for G02 make records 3, satellites 2.
    for (const auto &r : nav.kepler) {
        satellites.insert({r.system, r.prn});
    }
    for (const auto &r : nav.glonass) {
        // The letter is supplied here so that GLONASS slot 5 stays distinct from G05.
        satellites.insert({'R', r.slot});
    }
    *line = "version " + Version(nav.header.version) + " type nav systems " + Letters(satellites) + " records " +
            std::to_string(nav.kepler.size() + nav.glonass.size()) + " satellites " + std::to_string(satellites.size());
    return true;
}

// Copies block by block, so text written before a read error stays on standard output; the exit
// code is what tells that it is incomplete.
int Decompress(const std::string &path)
{
    files::ParseError error;
    std::unique_ptr<files::ByteSource> source = files::OpenInput(path, &error);
    // A source that did not open skips the copy and shares the error report below with one that
    // failed midway.
    if (source != nullptr) {
        std::vector<char> block(size_t{1} << 16);
        for (;;) {
            const size_t n = source->Read(block.data(), block.size(), &error);
            if (n == 0) {
                break;
            }
            if (std::fwrite(block.data(), 1, n, stdout) != n) {
                std::fprintf(stderr, "gnsensors-rinex: cannot write standard output\n");
                return kExitWriteFailed;
            }
        }
    }
    if (source == nullptr || source->Failed()) {
        // Flushed first so that the text comes before the message when both streams go to the same
        // place.
        std::fflush(stdout);
        std::fprintf(stderr, "gnsensors-rinex: %s\n", files::FormatError(path, error).c_str());
        return kExitBadInput;
    }
    // fwrite may only have filled the buffer, so a full disk can first show at this flush; ferror
    // also catches an error recorded earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "gnsensors-rinex: cannot write standard output\n");
        return kExitWriteFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char **argv)
{
    // false means the option takes no value: the FILE of --decompress arrives in paths like the
    // others, which is why the count is checked below.
    static const std::vector<tools::OptionRule> kOptionRules = {{"--decompress", false}};
    std::vector<tools::GivenOption> given;
    std::vector<std::string> paths;
    std::string message;
    switch (tools::ParseCommandLine(argc, argv, kOptionRules, &given, &paths, &message)) {
        case tools::ParseOutcome::kHelp: std::fputs(kHelp, stdout); return kExitOk;
        case tools::ParseOutcome::kVersion: std::fputs(tools::VersionLine(kTool).c_str(), stdout); return kExitOk;
        case tools::ParseOutcome::kError: return Usage(message);
        case tools::ParseOutcome::kOptions: break;
    }
    // There is a single option rule, so a non-empty list can only mean --decompress. A second rule
    // would require looking at the names.
    const bool decompress = !given.empty();
    if (decompress) {
        if (paths.size() != 1) {
            return Usage("--decompress takes exactly one FILE");
        }
        return Decompress(paths[0]);
    }
    if (paths.empty()) {
        return Usage("no FILE given");
    }
    int status = kExitOk;
    for (const std::string &path : paths) {
        std::string line;
        files::ParseError error;
        if (Describe(path, &line, &error)) {
            std::printf("%s %s\n", path.c_str(), line.c_str());
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "gnsensors-rinex: %s\n", files::FormatError(path, error).c_str());
            // Later files that succeed do not reset this, so one bad file among several still
            // gives exit code 2.
            status = kExitBadInput;
        }
    }
    // A failed write takes precedence over status: exit code 5 is returned even when a file was
    // also unreadable.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "gnsensors-rinex: cannot write standard output\n");
        return kExitWriteFailed;
    }
    return status;
}
