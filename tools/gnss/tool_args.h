// SPDX-License-Identifier: Apache-2.0
// The command lines of the positioning tools: options as "--name VALUE" or "--name=VALUE", flags as
// "--name", --help (-h) and --version on every tool, and every error naming the option it is about. Also the
// tools' checked output: every write and the final flush of an output stream is checked, so that a full disk
// or a closed pipe is an error, never a run that exits 0 with its lines lost.
#ifndef GNSENSORS_TOOLS_GNSS_TOOL_ARGS_H
#define GNSENSORS_TOOLS_GNSS_TOOL_ARGS_H

#include <cstdio>
#include <string>
#include <vector>

namespace gns::tools {

// One option a tool accepts: its name with the dashes ("--nav") and whether it takes a value.
struct OptionRule {
    const char *name;
    bool takesValue;
};

// One option as given, in command-line order; value is empty for a flag.
struct GivenOption {
    std::string name;
    std::string value;
};

enum class ParseOutcome {
    kOptions,  // options holds what was given
    kHelp,     // --help or -h was given (anywhere): print the help and exit 0
    kVersion,  // --version was given (and no --help): print VersionLine and exit 0
    kError,    // error holds the reason, naming the argument
};

// Parses argv[1..argc) against rules. A value is the next argument or the text after '='; an empty value, or
// a next argument that starts with "--" (another option, not a value), is "option --x needs a value". A
// flag given a value ("--flag=1") is an error, as is an unknown option ("unknown option --x", also for
// "--x=1", which names --x, and for "-x") and an argument that is no option ("unexpected argument x").
ParseOutcome ParseCommandLine(int argc, char **argv, const std::vector<OptionRule> &rules,
                              std::vector<GivenOption> *options, std::string *error);
// The same for a tool that also takes operands (file names): every argument that is not an option ("-"
// included, standard input) is an operand, in order, as is every argument after "--". Options and operands may
// be mixed; an option's value is still the next argument when it takes one.
ParseOutcome ParseCommandLine(int argc, char **argv, const std::vector<OptionRule> &rules,
                              std::vector<GivenOption> *options, std::vector<std::string> *operands,
                              std::string *error);

// "TOOL VERSION\n": the version of the library the tool is built with (tools and library are released
// together).
std::string VersionLine(const char *tool);

// Prints "TOOL: MESSAGE\n(see TOOL --help)\n" on stderr.
void PrintUsageError(const char *tool, const std::string &message);

// An output stream whose every write is checked. The first failure is kept (with errno's text) and later
// writes are skipped; Close flushes (and closes a file it opened) and reports any failure, so a full disk
// is seen even when every buffered write seemed to succeed.
class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output();

    // Writes to an already open stream (stdout); Close flushes it but does not close it.
    void Attach(std::FILE *stream, const std::string &name);
    // Opens path for writing; false (Error says why) when it cannot be opened.
    bool Open(const std::string &path);
    bool IsOpen() const { return stream_ != nullptr; }

    void Write(const std::string &text);
    // Flushes and, for a file this object opened, closes. True when every write and the flush succeeded.
    bool Close();
    bool Failed() const { return failed_; }
    // "NAME: write failed: REASON", or "NAME: cannot open for writing: REASON".
    const std::string &Error() const { return error_; }

private:
    void Fail(const char *what, int err);

    std::FILE *stream_ = nullptr;
    bool owned_ = false;
    bool failed_ = false;
    std::string name_;
    std::string error_;
};

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_TOOL_ARGS_H
