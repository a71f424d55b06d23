// SPDX-License-Identifier: Apache-2.0
#include "tests/support/painted_stack.h"

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace gnsensors::test {

namespace {

constexpr unsigned char kPaint = 0xA5;

void *RunCall(void *arg)
{
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
}

}  // namespace

bool RunOnPaintedStack(size_t stackBytes, const std::function<void()> &call, size_t *used)
{
    std::vector<unsigned char> block(2 * stackBytes + 64);
    // The step up is 1 to 64 bytes, so the 64 spare bytes always cover it: an address already
    // aligned moves a full 64.
    unsigned char *guard = block.data() + (64 - reinterpret_cast<uintptr_t>(block.data()) % 64);
    unsigned char *base = guard + stackBytes;
    std::memset(block.data(), kPaint, block.size());
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    if (pthread_attr_setstack(&attr, base, stackBytes) != 0) {
        pthread_attr_destroy(&attr);
        return false;
    }
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, RunCall, const_cast<std::function<void()> *>(&call)) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        return false;
    }
    // The thread runs on block and borrows call, so it must end before the scan and before block
    // is freed.
    pthread_join(thread, nullptr);
    size_t untouched = 0;
    // The stack grows down, so the first changed byte from the bottom marks the deepest write.
    // With stackBytes 65536, a change first at 100000 gives 31072 used; one at 60000 gives 71072,
    // an overflow.
    while (untouched < 2 * stackBytes && guard[untouched] == kPaint) {
        ++untouched;
    }
    *used = 2 * stackBytes - untouched;
    return true;
}

}  // namespace gnsensors::test
