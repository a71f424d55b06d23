// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/tool_args.h"

#include <cerrno>
#include <cstring>

#include "gnsensors/version.h"

namespace gns::tools {
namespace {

// Parses a tool's command line against a table of option rules, and writes the tool's output with
// its failures remembered. Parsing first looks for a request for help or the version, then
// collects options and operands in local lists that reach the caller only when the whole line is
// valid. Output holds a stream it opened itself or was lent; the first failure is kept, later
// writes do nothing, and Close gives the verdict, so a caller must call Close to learn whether the
// data was written.
const OptionRule *Find(const std::vector<OptionRule> &rules, const std::string &name)
{
    for (const OptionRule &rule : rules) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

// A lone "--" is excluded, and so is "-5", which can therefore follow an option as its value.
bool IsOptionLike(const std::string &arg) { return arg.size() > 2 && arg.compare(0, 2, "--") == 0; }

}  // namespace

ParseOutcome ParseCommandLine(int argc, char **argv, const std::vector<OptionRule> &rules,
                              std::vector<GivenOption> *options, std::string *error)
{
    return ParseCommandLine(argc, argv, rules, options, nullptr, error);
}

ParseOutcome ParseCommandLine(int argc, char **argv, const std::vector<OptionRule> &rules,
                              std::vector<GivenOption> *options, std::vector<std::string> *operands, std::string *error)
{
    // --help wins over everything else, wherever it stands, so that a user who asks for it gets it even
    // beside a mistake; --version next.
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return ParseOutcome::kHelp;
        }
        version = version || arg == "--version";
    }
    if (version) {
        return ParseOutcome::kVersion;
    }
    std::vector<GivenOption> given;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" even words that begin with a dash are operands.
        if (operands != nullptr && arg == "--") {
            words.insert(words.end(), argv + i + 1, argv + argc);
            break;
        }
        if (operands != nullptr && (arg == "-" || arg.empty() || arg[0] != '-')) {
            words.push_back(arg);
            continue;
        }
        if (!IsOptionLike(arg)) {
            // "-x" is a mistyped option; "-" alone (standard input) or a bare word is a stray value.
            const bool dashed = arg.size() > 1 && arg[0] == '-' && arg != "--";
            *error = (dashed ? "unknown option " : "unexpected argument ") + arg;
            return ParseOutcome::kError;
        }
        // Only the first '=' splits: "--name=a=b" gives the value "a=b".
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionRule *rule = Find(rules, name);
        if (rule == nullptr) {
            *error = "unknown option " + name;
            return ParseOutcome::kError;
        }
        GivenOption option{name, std::string()};
        if (!rule->takesValue) {
            if (equals != std::string::npos) {
                *error = "option " + name + " takes no value";
                return ParseOutcome::kError;
            }
        } else if (equals != std::string::npos) {
            option.value = arg.substr(equals + 1);
        } else if (i + 1 < argc && !IsOptionLike(argv[i + 1])) {
            // The value's word is consumed here. One that itself looks like "--word" is not taken,
            // so it has to be given with '='.
            option.value = argv[++i];
        }
        if (rule->takesValue && option.value.empty()) {
            *error = "option " + name + " needs a value";
            return ParseOutcome::kError;
        }
        // A repeated option is kept each time, in the order given.
        given.push_back(std::move(option));
    }
    *options = std::move(given);
    if (operands != nullptr) {
        *operands = std::move(words);
    }
    return ParseOutcome::kOptions;
}

std::string VersionLine(const char *tool) { return std::string(tool) + " " GNSENSORS_VERSION_STRING "\n"; }

void PrintUsageError(const char *tool, const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n(see %s --help)\n", tool, message.c_str(), tool);
}

// Closes an owned stream that Close was not called on; a failure here is lost.
Output::~Output()
{
    if (owned_ && stream_ != nullptr) {
        (void)std::fclose(stream_);
    }
}

void Output::Attach(std::FILE *stream, const std::string &name)
{
    stream_ = stream;
    owned_ = false;
    name_ = name;
}

bool Output::Open(const std::string &path)
{
    name_ = path;
    errno = 0;
    stream_ = std::fopen(path.c_str(), "w");
    if (stream_ == nullptr) {
        failed_ = true;
        error_ = path + ": cannot open for writing: " + std::strerror(errno);
        return false;
    }
    owned_ = true;
    return true;
}

void Output::Fail(const char *what, int err)
{
    if (!failed_) {
        failed_ = true;
        error_ = name_ + ": " + what + ": " + (err != 0 ? std::strerror(err) : "unknown error");
    }
}

void Output::Write(const std::string &text)
{
    if (stream_ == nullptr || failed_ || text.empty()) {
        return;
    }
    // Cleared so that Fail does not report a stale errno; 0 reads as "unknown error".
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        Fail("write failed", errno);
    }
}

bool Output::Close()
{
    if (stream_ == nullptr) {
        return !failed_;
    }
    errno = 0;
    // Buffered data may reach the file only now, so a full disk can first show here or in fclose
    // below. A lent stream is flushed but left open.
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        Fail("write failed", errno);
    }
    if (owned_) {
        errno = 0;
        if (std::fclose(stream_) != 0) {
            Fail("write failed", errno);
        }
    }
    // Forgetting the stream keeps the destructor from closing it twice and lets a second Close
    // return the same result.
    stream_ = nullptr;
    owned_ = false;
    return !failed_;
}

}  // namespace gns::tools
