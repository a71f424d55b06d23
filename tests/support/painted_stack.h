// SPDX-License-Identifier: Apache-2.0
// For tests of stack use: runs a call on a fresh thread whose stack the test provides, painted first, and
// measures the deepest byte the call reached, as engine threads with small stacks need to know.
#ifndef GNSENSORS_TESTS_SUPPORT_PAINTED_STACK_H
#define GNSENSORS_TESTS_SUPPORT_PAINTED_STACK_H

#include <cstddef>
#include <functional>

namespace gnsensors::test {

// Runs call on a new thread with a stack of stackBytes. The stack sits above a painted guard zone of the same
// size, so that an overflow shows as the guard zone overwritten instead of corrupting the heap. Returns false
// when the thread could not be made; otherwise *used is the depth reached (beyond stackBytes: the guard zone
// was reached).
bool RunOnPaintedStack(size_t stackBytes, const std::function<void()> &call, size_t *used);

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_PAINTED_STACK_H
