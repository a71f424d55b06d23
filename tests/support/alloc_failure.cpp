// SPDX-License-Identifier: Apache-2.0
#include "tests/support/alloc_failure.h"

#include <cstdlib>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *ptr, size_t size);
void __real_free(void *ptr);
}

namespace {

// Per-thread so that allocations of other threads (a service thread, say) are neither counted nor failed.
struct ThreadState {
    bool armed;
    size_t failAt;
    size_t attempts;
    bool injected;
    int64_t outstanding;
};
thread_local ThreadState t_state{};

// Counts one allocation attempt; true when this one is to fail.
bool NextFails()
{
    if (!t_state.armed) {
        return false;
    }
    ++t_state.attempts;
    if (t_state.attempts == t_state.failAt) {
        t_state.injected = true;
        return true;
    }
    return false;
}

void *Obtained(void *p)
{
    if (t_state.armed && p != nullptr) {
        ++t_state.outstanding;
    }
    return p;
}

}  // namespace

extern "C" {

void *__wrap_malloc(size_t size) { return NextFails() ? nullptr : Obtained(__real_malloc(size)); }

void *__wrap_calloc(size_t count, size_t size) { return NextFails() ? nullptr : Obtained(__real_calloc(count, size)); }

void *__wrap_realloc(void *ptr, size_t size)
{
    if (NextFails()) {
        return nullptr;
    }
    void *p = __real_realloc(ptr, size);
    if (ptr == nullptr) {
        return Obtained(p);
    }
    // A resize to zero that returns null has freed the block (glibc does so).
    if (size == 0 && p == nullptr && t_state.armed) {
        --t_state.outstanding;
    }
    return p;
}

void __wrap_free(void *ptr)
{
    if (t_state.armed && ptr != nullptr) {
        --t_state.outstanding;
    }
    __real_free(ptr);
}

}  // extern "C"

namespace gnsensors::test {

AllocationScope::AllocationScope(size_t failAt) { t_state = ThreadState{true, failAt, 0, false, 0}; }

AllocationScope::~AllocationScope() { End(); }

AllocationReport AllocationScope::End()
{
    if (open_) {
        open_ = false;
        t_state.armed = false;
    }
    return AllocationReport{t_state.attempts, t_state.injected, t_state.outstanding};
}

}  // namespace gnsensors::test
