// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/progress.h"

#include <unistd.h>

namespace gns::tools {
namespace {

// Shows a throttled status line: the constructor settles whether output is enabled, Update drops
// calls that come before next_, and both Update and Finish leave the formatting to Write. On a
// terminal each write replaces the one before and Finish erases it; elsewhere the lines accumulate
// and Finish adds a closing one.
constexpr std::chrono::milliseconds kInterval{500};
// The first line waits this long, so that a short run shows none on a terminal.
constexpr std::chrono::milliseconds kFirstDelay{1000};
constexpr double kBytesPerMiB = 1048576.0;

}  // namespace

bool ParseProgressMode(const std::string &text, ProgressMode *mode)
{
    if (text == "auto") {
        *mode = ProgressMode::kAuto;
    } else if (text == "on") {
        *mode = ProgressMode::kOn;
    } else if (text == "off") {
        *mode = ProgressMode::kOff;
    } else {
        return false;
    }
    return true;
}

Progress::Progress(const char *tool, ProgressMode mode, uint64_t totalBytes, std::FILE *err)
    : tool_(tool), err_(err), total_(totalBytes), terminal_(isatty(fileno(err)) == 1)
{
    // kOff makes both terms false, so Update and Finish return at once; kOn writes even into a
    // redirected stream.
    enabled_ = mode == ProgressMode::kOn || (mode == ProgressMode::kAuto && terminal_);
    next_ = std::chrono::steady_clock::now() + (mode == ProgressMode::kOn ? kInterval : kFirstDelay);
}

void Progress::Update(int64_t epochs, uint64_t bytesRead)
{
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) {
        return;
    }
    // Counted from now, not from the old next_, so a slow epoch is not followed by a burst of late
    // lines.
    next_ = now + kInterval;
    Write(epochs, bytesRead, false);
}

void Progress::Finish(int64_t epochs, uint64_t bytesRead)
{
    if (!enabled_) {
        return;
    }
    if (terminal_) {
        // If nothing was written, no escape sequence is sent either.
        if (shown_) {
            std::fputs("\r\033[K", err_);  // the line was only ever a status: leave the terminal as it was
        }
        return;
    }
    Write(epochs, bytesRead, true);
}

void Progress::Write(int64_t epochs, uint64_t bytesRead, bool last)
{
    // Erasing to the end of the line keeps the tail of a longer text from showing behind a shorter
    // one.
    const char *lead = terminal_ ? "\r\033[K" : "";
    const char *end = terminal_ ? "" : "\n";
    const char *done = last ? ", done" : "";
    if (total_ > 0) {
        const double percent = 100.0 * static_cast<double>(bytesRead) / static_cast<double>(total_);
        std::fprintf(err_, "%s%s: %lld epochs, %.0f%% of the file read%s%s", lead, tool_,
                     static_cast<long long>(epochs), percent > 100.0 ? 100.0 : percent, done, end);
    } else {
        std::fprintf(err_, "%s%s: %lld epochs, %.1f MiB read%s%s", lead, tool_, static_cast<long long>(epochs),
                     static_cast<double>(bytesRead) / kBytesPerMiB, done, end);
    }
    // The terminal form has no newline, so without the flush it could stay in a buffer.
    std::fflush(err_);
    shown_ = true;
}

}  // namespace gns::tools
