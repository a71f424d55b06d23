// SPDX-License-Identifier: Apache-2.0
#include <link.h>

#include <cstdarg>
#include <cstring>

#include "osal/osal.h"
#include "osal/platform_log.h"
#include "securec.h"

namespace {

constexpr size_t kFormatLength = 11;  // "%{public}s" and its terminator
constexpr size_t kLevelCount = 5;
// HiLog's level numbers, named as the host log names them.
constexpr uint32_t kLevelDebug = 3;
constexpr uint32_t kLevelInfo = 4;
constexpr uint32_t kLevelWarn = 5;
constexpr uint32_t kLevelFatal = 7;
// The HiLog level of each OS-layer level: refused calls and failures both log as warnings.
constexpr uint32_t kHiLogLevels[kLevelCount] = {kLevelDebug, kLevelInfo, kLevelWarn, kLevelWarn, kLevelFatal};
constexpr uint32_t kElfNoteGnuBuildId = 3;  // NT_GNU_BUILD_ID

// HiLog's format dictionary: one format per level, in level order, in a read-only section of its own.
__attribute__((section("_hilog_"), used)) const char kHiLogFormats[kLevelCount][kFormatLength] = {
    "%{public}s", "%{public}s", "%{public}s", "%{public}s", "%{public}s",
};

struct BuildIdSearch {
    uintptr_t address;  // an address inside this library
    uint32_t word;
    bool found;
};

// An object is mapped in several segments, each starting at run time at its load base plus
// p_vaddr. Only PT_LOAD segments count.
bool Contains(const dl_phdr_info &info, uintptr_t address)
{
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info.dlpi_phdr[i];
        const uintptr_t start = info.dlpi_addr + ph.p_vaddr;
        // Testing address >= start first keeps the unsigned subtraction from wrapping. Comparing
        // the difference avoids the sum start + p_memsz, which could overflow.
        if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) {
            return true;
        }
    }
    return false;
}

// Reads the first descriptor word of the object's GNU build-id note, if it has one.
bool ReadBuildIdWord(const dl_phdr_info &info, uint32_t *word)
{
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info.dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) {
            continue;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(info.dlpi_addr + ph.p_vaddr);
        const unsigned char *end = p + ph.p_memsz;
        // A shorter remainder cannot hold a note header, so it ends the segment's walk.
        while (static_cast<size_t>(end - p) >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) note;
            (void)memcpy_s(&note, sizeof note, p, sizeof note);
            // Name and descriptor are each padded to a multiple of 4: a 5-byte name takes 8 bytes,
            // a 20-byte descriptor stays 20.
            const size_t nameSize = (note.n_namesz + 3u) & ~size_t{3};
            const size_t descSize = (note.n_descsz + 3u) & ~size_t{3};
            const unsigned char *name = p + sizeof note;
            const unsigned char *desc = name + nameSize;
            // The name is checked first, so that end - desc is taken only once desc is known not
            // to pass end. An overrunning note gives up this segment alone; later PT_NOTE segments
            // are still read.
            if (nameSize > static_cast<size_t>(end - name) || descSize > static_cast<size_t>(end - desc)) {
                break;
            }
            // The name size counts the terminator, so "GNU" is 4 bytes. The word is put together
            // low byte first: 12 34 56 78 gives 0x78563412.
            if (note.n_type == kElfNoteGnuBuildId && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                note.n_descsz >= 4) {
                *word = static_cast<uint32_t>(desc[0]) | static_cast<uint32_t>(desc[1]) << 8 |
                        static_cast<uint32_t>(desc[2]) << 16 | static_cast<uint32_t>(desc[3]) << 24;
                return true;
            }
            p = desc + descSize;
        }
    }
    return false;
}

// Returning 0 lets dl_iterate_phdr go on to the next object; 1 stops it. The object that holds the
// address ends the walk even without a build id, so another library's id is never taken.
int FindBuildId(dl_phdr_info *info, size_t /*size*/, void *data)
{
    auto *search = static_cast<BuildIdSearch *>(data);
    if (!Contains(*info, search->address)) {
        return 0;
    }
    search->found = ReadBuildIdWord(*info, &search->word);
    return 1;
}

}  // namespace

uint32_t OsalBuildIdWord(void)
{
    // The search runs once, at the first call, and C++ makes concurrent first callers wait for it.
    // The format table serves as the address because it lies in this library's own image.
    static const uint32_t word = [] {
        BuildIdSearch search{reinterpret_cast<uintptr_t>(&kHiLogFormats), 0, false};
        dl_iterate_phdr(FindBuildId, &search);
        return search.found ? search.word : 0u;
    }();
    return word;
}

uint32_t OsalHiLogLevel(int32_t level)
{
    // A negative level turns into a huge unsigned number, so one comparison rejects both ends of
    // the range.
    const auto index = static_cast<uint32_t>(level);
    return index < kLevelCount ? kHiLogLevels[index] : 0u;
}

void OsalLogProc(int32_t level, const char *format, ...)
{
    char text[kOsalLogBufferSize];
    (void)memset_s(text, sizeof text, 0, sizeof text);
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    // An empty text and a formatting failure both end here without a log line.
    if (length < 1) {
        return;
    }
    const auto index = static_cast<uint32_t>(level);
    if (index >= kLevelCount) {
        return;
    }
    // The second word is the format's byte offset in kHiLogFormats: rows are 11 bytes, so level 2
    // gives 22.
    const uint32_t dict[2] = {OsalBuildIdWord(), static_cast<uint32_t>(index * kFormatLength)};
    (void)HiLogPrintDict(kOsalLogType, kHiLogLevels[index], kOsalLogDomain, kOsalLogTag, dict, kHiLogFormats[index],
                         text);
}
