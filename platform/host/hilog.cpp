// SPDX-License-Identifier: Apache-2.0
#include "platform/host/hilog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>

namespace gnsensors::host {
namespace {

constexpr uint32_t kLevelDebug = 3;
constexpr uint32_t kLevelInfo = 4;
constexpr uint32_t kLevelWarn = 5;
constexpr uint32_t kLevelError = 6;
constexpr uint32_t kLevelFatal = 7;
constexpr uint32_t kLevelNone = 8;
constexpr size_t kTextSize = 4096;   // the longest line the library formats, plus its terminator
constexpr size_t kFormatSize = 256;  // the longest format the library passes, after removing privacy flags

char LevelLetter(uint32_t level)
{
    static constexpr char kLetters[] = {'D', 'I', 'W', 'E', 'F'};
    return level >= kLevelDebug && level <= kLevelFatal ? kLetters[level - kLevelDebug] : '?';
}

void StderrSink(const LogRecord &record, void * /*context*/)
{
    // Read once, at the first line: an unknown value is reported once per process, not once per line.
    static const uint32_t threshold = StderrThreshold(std::getenv("GNSENSORS_LOG_LEVEL"), stderr);
    if (record.level < threshold) {
        return;
    }
    std::fprintf(stderr, "%c %X/%s: %s\n", LevelLetter(record.level), record.domain, record.tag, record.text);
}

// Guards the sink pair so that a sink is never swapped while a line is being handed to it.
std::mutex g_sinkMutex;
LogSinkFn g_sink = StderrSink;
void *g_sinkContext = nullptr;

// Copies fmt without HiLog's "{public}"/"{private}" flags, which the C formatter does not know.
bool StripPrivacyFlags(const char *fmt, char (&out)[kFormatSize])
{
    size_t o = 0;
    for (const char *p = fmt; *p != '\0';) {
        if (p[0] == '%' && p[1] == '{') {
            const char *close = std::strchr(p, '}');
            if (close == nullptr) {
                return false;
            }
            if (o + 1 >= kFormatSize) {
                return false;
            }
            out[o++] = '%';
            p = close + 1;
            continue;
        }
        if (o + 1 >= kFormatSize) {
            return false;
        }
        out[o++] = *p++;
    }
    out[o] = '\0';
    return true;
}

}  // namespace

void SetLogSink(LogSinkFn sink, void *context)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink != nullptr ? sink : StderrSink;
    g_sinkContext = sink != nullptr ? context : nullptr;
}

uint32_t StderrThreshold(const char *setting, FILE *complaints)
{
    if (setting == nullptr) {
        return kLevelInfo;
    }
    struct Name {
        const char *name;
        uint32_t level;
    };
    static constexpr Name kNames[] = {
        {"debug", kLevelDebug}, {"info", kLevelInfo},   {"warn", kLevelWarn},    {"warning", kLevelWarn},
        {"error", kLevelError}, {"fatal", kLevelFatal}, {"off", kLevelNone},
    };
    for (const Name &n : kNames) {
        if (strcasecmp(setting, n.name) == 0) {
            return n.level;
        }
    }
    if (complaints != nullptr) {
        std::fprintf(complaints,
                     "gnsensors: GNSENSORS_LOG_LEVEL=%s is not one of debug, info, warn, error, fatal, off (any case); "
                     "using info\n",
                     setting);
    }
    return kLevelInfo;
}

}  // namespace gnsensors::host

extern "C" int HiLogPrintDict(uint32_t type, uint32_t level, uint32_t domain, const char *tag, const uint32_t *dict,
                              const char *fmt, ...)
{
    using namespace gnsensors::host;
    if (tag == nullptr || fmt == nullptr) {
        return -1;
    }
    char plain[kFormatSize];
    if (!StripPrivacyFlags(fmt, plain)) {
        return -1;
    }
    char text[kTextSize];
    va_list args;
    va_start(args, fmt);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(text, sizeof text, plain, args);
#pragma GCC diagnostic pop
    va_end(args);
    if (n < 0) {
        return -1;
    }
    const LogRecord record{type, level, domain, tag, dict != nullptr ? dict[0] : 0u, dict != nullptr ? dict[1] : 0u,
                           text};
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink(record, g_sinkContext);
    return n;
}
