/* SPDX-License-Identifier: Apache-2.0 */
/* Linked into the musl build of repro_dump only. Debian's static libstdc++ was built against glibc and
 * refers to three glibc names that musl does not define; these stand in for them. */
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
