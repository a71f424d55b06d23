// SPDX-License-Identifier: Apache-2.0
// Heap-exhaustion support: counts the heap allocations that the calling thread makes through malloc,
// calloc and realloc while a scope is open, and fails the chosen one. Works through the linker's --wrap on
// every object linked statically into a test, the library's among them.
#ifndef GNSENSORS_TESTS_SUPPORT_ALLOC_FAILURE_H
#define GNSENSORS_TESTS_SUPPORT_ALLOC_FAILURE_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace gnsensors::test {

struct AllocationReport {
    size_t attempts = 0;        // allocation calls made in the scope, the failed one included
    bool failureInjected = false;
    int64_t outstanding = 0;    // blocks obtained in the scope minus blocks freed in it
};

// While alive, the calling thread's failAt-th allocation (1-based; 0 for none) returns null.
class AllocationScope {
public:
    explicit AllocationScope(size_t failAt);
    ~AllocationScope();
    AllocationScope(const AllocationScope &) = delete;
    AllocationScope &operator=(const AllocationScope &) = delete;

    // Stops counting and returns what the scope saw.
    AllocationReport End();

private:
    bool open_ = true;
};

// Runs call() with its 1st, 2nd, ... allocation failing until a run reaches no injected failure, and after
// each failing run calls check(k, result, report) outside the scope. Returns the number of allocations of
// the final, unfailed run (a caller asserts it is non-zero so that the test cannot pass vacuously).
template <class Call, class Check>
size_t ForEachAllocationFailure(Call &&call, Check &&check)
{
    for (size_t k = 1;; ++k) {
        AllocationScope scope(k);
        auto result = call();
        const AllocationReport report = scope.End();
        if (!report.failureInjected) {
            return report.attempts;
        }
        check(k, std::move(result), report);
    }
}

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_ALLOC_FAILURE_H
