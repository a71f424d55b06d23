// SPDX-License-Identifier: Apache-2.0
#include "matrix/thread_scratch.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "gnsensors/matrix.h"

namespace gnsensors::matrix {

namespace {

struct KeptBlock {
    void *block;
    size_t bytes;
};

// The calling thread's kept blocks. Trivially destructible and zero-initialised, so that the object is usable for
// the whole life of the thread, thread-exit handlers included: it has no destructor that could run before them.
// The blocks are freed by the thread-exit destructor of g_key, which pthreads runs after C++'s thread_local
// destructors, and in key order among the other keys' destructors. After it ran (exited), nothing more is kept:
// a scratch taken by a later exit handler gets a block of its own, freed before the call returns.
struct ThreadBlocks {
    KeptBlock levels[kScratchLevels];
    size_t depth;
    bool notKept;     // KeepThreadScratch(false) is in force
    bool registered;  // g_key holds this thread's address, so its destructor frees the blocks
    bool exited;      // that destructor ran: the thread is exiting

    void Release()
    {
        for (KeptBlock &kept : levels) {
            std::free(kept.block);
            kept = KeptBlock{nullptr, 0};
        }
    }
};

static_assert(std::is_trivially_destructible<ThreadBlocks>::value, "usable until the thread's very end");

thread_local ThreadBlocks t_blocks;

// The thread-exit destructor's key, created at the first block kept in the process. g_keyUsable is false before
// that, when it could not be created (then nothing is kept), and once it was deleted at unload.
pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_key;
std::atomic<bool> g_keyUsable{false};

// Runs on the exiting thread, with the address registered by that thread.
void ReleaseAtThreadExit(void *blocks)
{
    auto *own = static_cast<ThreadBlocks *>(blocks);
    own->Release();
    own->registered = false;
    own->exited = true;
}

void CreateKey()
{
    g_keyUsable.store(pthread_key_create(&g_key, &ReleaseAtThreadExit) == 0, std::memory_order_release);
}

// Whether the calling thread may keep blocks: registered with the key (which frees them at its exit) or now
// registering. False while not kept, once the thread is exiting, and without a key.
bool MayKeep(ThreadBlocks &blocks)
{
    if (blocks.notKept || blocks.exited) {
        return false;
    }
    if (blocks.registered) {
        return true;
    }
    (void)pthread_once(&g_keyOnce, &CreateKey);
    if (!g_keyUsable.load(std::memory_order_acquire) || pthread_setspecific(g_key, &blocks) != 0) {
        return false;
    }
    blocks.registered = true;
    return true;
}

// At unload (dlclose) or process exit: the key's destructor is this library's code, so no thread may call it
// once the library is gone. Deleting the key stops that (threads still alive then keep their blocks until the
// process ends); the calling thread's blocks are freed now, as its exit will not run the destructor.
struct KeyDeletion {
    KeyDeletion() = default;
    KeyDeletion(const KeyDeletion &) = delete;
    KeyDeletion &operator=(const KeyDeletion &) = delete;
    ~KeyDeletion()
    {
        ThreadBlocks &blocks = t_blocks;
        blocks.Release();
        blocks.exited = true;
        if (g_keyUsable.exchange(false, std::memory_order_acq_rel)) {
            (void)pthread_key_delete(g_key);
        }
    }
};

const KeyDeletion g_keyDeletion;

}  // namespace

ThreadScratch::ThreadScratch(size_t count, size_t elementSize)
{
    ThreadBlocks &blocks = t_blocks;
    const size_t level = blocks.depth++;
    if (count == 0 || elementSize == 0 || count > SIZE_MAX / elementSize) {
        return;
    }
    const size_t bytes = count * elementSize;
    if (level < kScratchLevels && bytes <= kKeptScratchBytes && MayKeep(blocks)) {
        KeptBlock &kept = blocks.levels[level];
        if (kept.bytes < bytes) {
            std::free(kept.block);
            kept.block = std::malloc(bytes);
            kept.bytes = kept.block != nullptr ? bytes : 0;
        }
        data_ = kept.block;
        return;
    }
    data_ = std::malloc(bytes);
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
    blocks.notKept = !keep;
    if (!keep) {
        blocks.Release();
    }
}

void ReleaseThreadScratch() { t_blocks.Release(); }

}  // namespace gnsensors::matrix

void FreeThreadScratch(void) { gnsensors::matrix::ReleaseThreadScratch(); }
