// SPDX-License-Identifier: Apache-2.0
#include "tests/support/new_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local size_t t_calls = 0;
}  // namespace

namespace {

void *Allocate(size_t size) noexcept
{
    if (t_counting) {
        ++t_calls;
    }
    return std::malloc(size != 0 ? size : 1);
}

void *AllocateOrThrow(size_t size)
{
    void *p = Allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

// Every form the library or the tests use, so that no block is taken by one allocator and returned to
// another (AddressSanitizer checks that they match).
void *operator new(size_t size) { return AllocateOrThrow(size); }
void *operator new[](size_t size) { return AllocateOrThrow(size); }
void *operator new(size_t size, const std::nothrow_t & /*tag*/) noexcept { return Allocate(size); }
void *operator new[](size_t size, const std::nothrow_t & /*tag*/) noexcept { return Allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void *p, size_t /*size*/) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t & /*tag*/) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t & /*tag*/) noexcept { std::free(p); }

namespace gnsensors::test {

NewCallCounter::NewCallCounter()
{
    t_calls = 0;
    t_counting = true;
}

NewCallCounter::~NewCallCounter() { t_counting = false; }

size_t NewCallCounter::Calls() const { return t_calls; }

}  // namespace gnsensors::test
