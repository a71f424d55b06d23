// SPDX-License-Identifier: Apache-2.0
// Counts the calling thread's operator new calls while armed, so that a test can show that a path uses no
// heap at all (the allocation-failure support sees only malloc and friends). The counting operator
// replaces the global one for the whole test program and otherwise allocates as the default one does.
#ifndef GNSENSORS_TESTS_SUPPORT_NEW_COUNTER_H
#define GNSENSORS_TESTS_SUPPORT_NEW_COUNTER_H

#include <cstddef>

namespace gnsensors::test {

class NewCallCounter {
public:
    NewCallCounter();   // starts counting on this thread from 0
    ~NewCallCounter();  // stops
    NewCallCounter(const NewCallCounter &) = delete;
    NewCallCounter &operator=(const NewCallCounter &) = delete;
    size_t Calls() const;
};

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_NEW_COUNTER_H
