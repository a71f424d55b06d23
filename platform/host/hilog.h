// SPDX-License-Identifier: Apache-2.0
// Host substitute for the platform log: HiLogPrintDict formats the line and hands it to a sink.
#ifndef GNSENSORS_PLATFORM_HOST_HILOG_H
#define GNSENSORS_PLATFORM_HOST_HILOG_H

#include <cstdint>
#include <cstdio>

// type: log type; level: HiLog level (3 debug, 4 info, 5 warn, 6 error, 7 fatal); dict: two words, the
// first word of the caller's build-id and the byte offset of fmt in the caller's format dictionary.
// fmt may carry HiLog privacy flags ("%{public}s"). Returns the length of the text handed on, or -1.
extern "C" int HiLogPrintDict(uint32_t type, uint32_t level, uint32_t domain, const char *tag, const uint32_t *dict,
                              const char *fmt, ...) __attribute__((format(printf, 6, 7)));

namespace gnsensors::host {

// One formatted line as the sink receives it; the pointers are valid only during the sink call.
struct LogRecord {
    uint32_t type;
    uint32_t level;
    uint32_t domain;
    const char *tag;
    uint32_t buildIdWord;
    uint32_t formatOffset;
    const char *text;
};

using LogSinkFn = void (*)(const LogRecord &record, void *context);

// Installs a sink for every later line; nullptr restores the default, which writes one line per call to
// stderr as "<level letter> <domain hex>/<tag>: <text>", filtered by GNSENSORS_LOG_LEVEL (read at the first
// line; see StderrThreshold). Safe to call while other threads log.
void SetLogSink(LogSinkFn sink, void *context);

// The lowest HiLog level the default sink writes for a GNSENSORS_LOG_LEVEL value, matched in any case:
// debug 3, info 4 (also when unset: nullptr), warn or warning 5, error 6 (error and fatal lines), fatal 7, off 8
// (nothing). Any other value gives info, after one line naming the accepted values on complaints (when
// that is not nullptr).
uint32_t StderrThreshold(const char *setting, FILE *complaints);

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_HILOG_H
