// SPDX-License-Identifier: Apache-2.0
// A progress line on standard error while a long input is read: the epochs so far and how much of the file
// (a percentage when its size is known and it is read as it is, else the mebibytes read), at most twice a
// second. On a terminal the line is rewritten in place and cleared at the end; elsewhere (when asked for) each
// update is a line of its own.
#ifndef GNSENSORS_TOOLS_GNSS_PROGRESS_H
#define GNSENSORS_TOOLS_GNSS_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace gns::tools {

enum class ProgressMode { kAuto, kOn, kOff };

// Reads "auto", "on" or "off"; false for anything else.
bool ParseProgressMode(const std::string &text, ProgressMode *mode);

class Progress {
public:
    // totalBytes 0: the size is not known (standard input, a compressed file). auto shows the line only when
    // err is a terminal.
    Progress(const char *tool, ProgressMode mode, uint64_t totalBytes, std::FILE *err = stderr);
    // Counts an epoch and the bytes read so far; writes the line when half a second has passed since the last.
    void Update(int64_t epochs, uint64_t bytesRead);
    // The final line (or, on a terminal, clears it).
    void Finish(int64_t epochs, uint64_t bytesRead);
    bool Enabled() const { return enabled_; }

private:
    void Write(int64_t epochs, uint64_t bytesRead, bool last);

    const char *tool_;
    std::FILE *err_;
    uint64_t total_;
    bool enabled_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_PROGRESS_H
