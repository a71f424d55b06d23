// SPDX-License-Identifier: Apache-2.0
// Scratch memory kept per thread between calls, so that a function called again with the same sizes on the same
// thread takes no heap block and no page fault.
//
// Each thread keeps at most kScratchLevels blocks, one per nesting level of the scratch taken (an update of the
// active states takes levels 0 and 1, the full update it calls levels 2 and 3 (its doubles, and its index lists
// when H is sparse), the inversion inside level 4), each grown to the largest request seen at its level and
// never beyond kKeptScratchBytes: at most 24 MiB per thread. A request above the cap, or deeper than the levels,
// gets a block of its own, freed when the scratch goes out of scope. The kept blocks are freed when the thread
// exits (by a pthread key's destructor; the state they live in has none, so a call from any other thread-exit
// handler finds it intact and is served with blocks of its own) or when FreeThreadScratch (matrix.h) asks.
// Every block comes from malloc, so that heap-exhaustion tests see them, and a refused one is reported like any
// other failed allocation.
#ifndef GNSENSORS_MATRIX_THREAD_SCRATCH_H
#define GNSENSORS_MATRIX_THREAD_SCRATCH_H

#include <cstddef>

namespace gnsensors::matrix {

constexpr size_t kScratchLevels = 6;
constexpr size_t kKeptScratchBytes = size_t{4} << 20;

// count elements of elementSize bytes, uninitialised, for the lifetime of the object. Objects must be destroyed in
// the reverse order of their construction on a thread (scopes guarantee it).
class ThreadScratch {
public:
    ThreadScratch(size_t count, size_t elementSize);
    ~ThreadScratch();
    ThreadScratch(const ThreadScratch &) = delete;
    ThreadScratch &operator=(const ThreadScratch &) = delete;

    // False when count is 0, the byte count does not fit in size_t, or the heap refused the block.
    bool Ok() const { return data_ != nullptr; }
    void *Data() const { return data_; }
    double *Doubles() const { return static_cast<double *>(data_); }

private:
    void *data_ = nullptr;
    bool owned_ = false;
};

// Whether the calling thread keeps its blocks between calls (true from the start). Turning it off frees the kept
// blocks; every scratch is then a heap block of its own, as heap-exhaustion tests that count blocks need. Never
// called while a scratch of the thread is alive.
void KeepThreadScratch(bool keep);

// Frees the calling thread's kept blocks (FreeThreadScratch of matrix.h); later calls take them again. Never
// called while a scratch of the thread is alive.
void ReleaseThreadScratch();

}  // namespace gnsensors::matrix

#endif  // GNSENSORS_MATRIX_THREAD_SCRATCH_H
