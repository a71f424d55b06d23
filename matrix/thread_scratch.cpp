// SPDX-License-Identifier: Apache-2.0
#include "matrix/thread_scratch.h"

#include <cstdint>
#include <cstdlib>

namespace gnsensors::matrix {

namespace {

// bytes is the capacity of block, and is 0 whenever block is null.
struct KeptBlock {
    void *block = nullptr;
    size_t bytes = 0;
};

// The calling thread's kept blocks. Its destructor runs at thread exit; a scratch taken after that (from
// another thread-exit handler) gets a block of its own.
struct ThreadBlocks {
    KeptBlock levels[kScratchLevels];
    // Number of live scratches on the thread, including those that got no memory.
    size_t depth = 0;
    bool keep = true;
    bool alive = true;

    void Release()
    {
        for (KeptBlock &kept : levels) {
            std::free(kept.block);
            // Cleared so that a second Release frees nothing twice and the next request allocates
            // afresh.
            kept = KeptBlock{};
        }
    }
    ~ThreadBlocks()
    {
        Release();
        alive = false;
    }
};

thread_local ThreadBlocks t_blocks;

}  // namespace

ThreadScratch::ThreadScratch(size_t count, size_t elementSize)
{
    ThreadBlocks &blocks = t_blocks;
    // Raised before any early return, because the destructor lowers it unconditionally.
    const size_t level = blocks.depth++;
    if (count == 0 || elementSize == 0 || count > SIZE_MAX / elementSize) {
        return;
    }
    const size_t bytes = count * elementSize;
    if (blocks.alive && blocks.keep && level < kScratchLevels && bytes <= kKeptScratchBytes) {
        KeptBlock &kept = blocks.levels[level];
        // After a request for 100 doubles (800 bytes), one for 50 reuses the block and one for 200
        // replaces it. A refused block leaves bytes at 0, so the next request tries again.
        if (kept.bytes < bytes) {
            std::free(kept.block);
            kept.block = std::malloc(bytes);
            kept.bytes = kept.block != nullptr ? bytes : 0;
        }
        data_ = kept.block;
        return;
    }
    data_ = std::malloc(bytes);
    // Set even when malloc refused, since free accepts null.
    owned_ = true;
}

ThreadScratch::~ThreadScratch()
{
    if (owned_) {
        std::free(data_);
    }
    --t_blocks.depth;
}

void KeepThreadScratch(bool keep)
{
    ThreadBlocks &blocks = t_blocks;
    blocks.keep = keep;
    if (!keep) {
        blocks.Release();
    }
}

}  // namespace gnsensors::matrix
