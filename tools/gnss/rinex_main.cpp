// SPDX-License-Identifier: Apache-2.0
// gnsensors-rinex: one line per RINEX observation, RINEX navigation or SP3 file saying what it holds, read
// through the tools' readers whatever the container (plain, gzip, Unix compress, Hatanaka, stacked); and
// with --decompress, the plain text of one such file.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gnsensors/version.h"
#include "tools/gnss/input.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/sp3.h"

namespace {

using namespace gns;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWrite = 3;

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
    "standard input. The decompressed size of any one file is limited to 4 GiB, the text the readers\n"
    "take to 512 MiB.\n"
    "\n"
    "  --decompress FILE   writes the plain RINEX (or SP3) text of FILE to standard output\n"
    "  --version           the version of this tool\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 a file could not be read (FILE:LINE: reason on stderr, the\n"
    "other files still listed); 3 standard output could not be written.\n";

int Usage(const std::string &message)
{
    std::fprintf(stderr, "gnsensors-rinex: %s\n(see gnsensors-rinex --help)\n", message.c_str());
    return kExitUsage;
}

std::string Letters(const std::set<std::pair<char, int32_t>> &satellites)
{
    std::set<char> systems;
    for (const auto &s : satellites) {
        systems.insert(s.first);
    }
    std::string letters(systems.begin(), systems.end());
    return letters.empty() ? "-" : letters;
}

std::string Version(double version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", version);
    return text;
}

// The summary line of one file (without the name), or false with error set.
bool Describe(const std::string &path, std::string *line, files::ParseError *error)
{
    std::string text;
    if (!files::ReadInputText(path, &text, error)) {
        return false;
    }
    const std::string_view first = std::string_view(text).substr(0, text.find('\n'));
    std::set<std::pair<char, int32_t>> satellites;
    if (first.size() >= 2 && first[0] == '#' && first[1] >= 'a' && first[1] <= 'd') {
        files::Sp3File sp3;
        if (!files::ParseSp3(std::move(text), &sp3, error)) {
            return false;
        }
        for (const auto &epoch : sp3.epochs) {
            for (const auto &s : epoch.satellites) {
                satellites.insert({s.system, s.prn});
            }
        }
        *line = "version " + std::string(1, sp3.version) + " type sp3 systems " + Letters(satellites) +
                " epochs " + std::to_string(sp3.epochs.size()) + " satellites " + std::to_string(satellites.size());
        return true;
    }
    const std::string_view typeField = files::Columns(first, 20, 1);
    const char type = typeField.empty() ? ' ' : typeField[0];
    if (files::Trim(files::Columns(first, 60, 20)) != "RINEX VERSION / TYPE") {
        *error = {1, "first line is neither RINEX VERSION / TYPE nor an SP3 header"};
        return false;
    }
    if (type == 'O') {
        files::ObsFile obs;
        if (!files::ParseRinexObs(std::move(text), &obs, error)) {
            return false;
        }
        for (const auto &epoch : obs.epochs) {
            for (const auto &s : epoch.satellites) {
                satellites.insert({s.system, s.prn});
            }
        }
        *line = "version " + Version(obs.header.version) + " type obs systems " + Letters(satellites) + " epochs " +
                std::to_string(obs.epochs.size()) + " satellites " + std::to_string(satellites.size());
        return true;
    }
    files::NavFile nav;
    if (!files::ParseRinexNav(std::move(text), &nav, error)) {
        return false;
    }
    for (const auto &r : nav.kepler) {
        satellites.insert({r.system, r.prn});
    }
    for (const auto &r : nav.glonass) {
        satellites.insert({'R', r.slot});
    }
    *line = "version " + Version(nav.header.version) + " type nav systems " + Letters(satellites) + " records " +
            std::to_string(nav.kepler.size() + nav.glonass.size()) + " satellites " +
            std::to_string(satellites.size());
    return true;
}

int Decompress(const std::string &path)
{
    files::ParseError error;
    std::unique_ptr<files::ByteSource> source = files::OpenInput(path, &error);
    if (source != nullptr) {
        std::vector<char> block(size_t{1} << 16);
        for (;;) {
            const size_t n = source->Read(block.data(), block.size(), &error);
            if (n == 0) {
                break;
            }
            if (std::fwrite(block.data(), 1, n, stdout) != n) {
                std::fprintf(stderr, "gnsensors-rinex: cannot write standard output\n");
                return kExitWrite;
            }
        }
    }
    if (source == nullptr || source->Failed()) {
        std::fflush(stdout);
        std::fprintf(stderr, "gnsensors-rinex: %s\n", files::FormatError(path, error).c_str());
        return kExitBadInput;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "gnsensors-rinex: cannot write standard output\n");
        return kExitWrite;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> paths;
    bool decompress = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (arg == "--version") {
            std::printf("gnsensors-rinex %s\n", GNSENSORS_VERSION_STRING);
            return kExitOk;
        }
        if (arg == "--decompress") {
            decompress = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) {
                paths.emplace_back(argv[i]);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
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
            status = kExitBadInput;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "gnsensors-rinex: cannot write standard output\n");
        return kExitWrite;
    }
    return status;
}
