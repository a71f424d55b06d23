/* SPDX-License-Identifier: Apache-2.0 */
/* Linked into the musl build of repro_dump only. Debian's static libstdc++ was built against glibc and
 * refers to four glibc names that musl does not define; these stand in for them. */
#include <stdint.h>
#include <stdlib.h>

/* libstdc++ skips its atomic reference counts when this says the process has one thread; zero keeps them. */
char __libc_single_threaded = 0;

/* std::random_device's arc4random source; the dump draws no random device. */
uint32_t arc4random(void)
{
    abort();
}

/* The unwinder's fast lookup; failing it leaves the unwinder without frame data, so an exception
 * terminates the dump, which throws none. */
struct dl_find_object;
int _dl_find_object(void *pc, struct dl_find_object *result)
{
    (void)pc;
    (void)result;
    return -1;
}

/* Registers the destructor of a thread_local object (the matrix family's kept scratch). The dump runs on one
 * thread, so the destructors of its objects run when the process exits, last registered first. */
enum { kThreadDestructors = 16 };
static struct {
    void (*dtor)(void *);
    void *obj;
} g_threadDestructors[kThreadDestructors];
static int g_threadDestructorCount;

static void RunThreadDestructors(void)
{
    while (g_threadDestructorCount > 0) {
        --g_threadDestructorCount;
        g_threadDestructors[g_threadDestructorCount].dtor(g_threadDestructors[g_threadDestructorCount].obj);
    }
}

int __cxa_thread_atexit_impl(void (*dtor)(void *), void *obj, void *dso)
{
    (void)dso;
    if (g_threadDestructorCount == kThreadDestructors) {
        return -1;
    }
    if (g_threadDestructorCount == 0 && atexit(RunThreadDestructors) != 0) {
        return -1;
    }
    g_threadDestructors[g_threadDestructorCount].dtor = dtor;
    g_threadDestructors[g_threadDestructorCount].obj = obj;
    ++g_threadDestructorCount;
    return 0;
}
