// SPDX-License-Identifier: Apache-2.0
// For tests that count or fail heap blocks: while alive, the calling thread keeps no scratch between calls,
// so every scratch is a heap block of its own that is taken and freed within the call.
#ifndef GNSENSORS_TESTS_MATRIX_SCRATCH_KEEPING_H
#define GNSENSORS_TESTS_MATRIX_SCRATCH_KEEPING_H

#include "matrix/thread_scratch.h"

namespace gnsensors::test {

class ScratchNotKept {
public:
    ScratchNotKept() { matrix::KeepThreadScratch(false); }
    ~ScratchNotKept() { matrix::KeepThreadScratch(true); }
    ScratchNotKept(const ScratchNotKept &) = delete;
    ScratchNotKept &operator=(const ScratchNotKept &) = delete;
};

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_MATRIX_SCRATCH_KEEPING_H
