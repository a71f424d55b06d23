// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device's reference counting, for the compile-and-link check of a device build: the
// declarations sensor/ uses, RefBase and sptr<T>, with the counting itself in the stand-in library.
#ifndef GNSENSORS_OHOS_STAND_IN_REFBASE_H
#define GNSENSORS_OHOS_STAND_IN_REFBASE_H

#include <cstddef>
#include <cstdint>

namespace OHOS {

class RefBase {
public:
    RefBase();
    RefBase(const RefBase &) = delete;
    RefBase &operator=(const RefBase &) = delete;
    virtual ~RefBase();

    void IncStrongRef(const void *objectId);
    void DecStrongRef(const void *objectId);

private:
    int32_t strongCount_;
};

template <typename T>
class sptr {
public:
    sptr() = default;
    sptr(std::nullptr_t) {}
    sptr(T *object) : ptr_(object) { Acquire(); }
    sptr(const sptr &other) : ptr_(other.ptr_) { Acquire(); }
    template <typename U>
    sptr(const sptr<U> &other) : ptr_(other.GetRefPtr())
    {
        Acquire();
    }
    ~sptr() { Release(); }

    sptr &operator=(const sptr &other)
    {
        sptr copy(other);
        T *held = ptr_;
        ptr_ = copy.ptr_;
        copy.ptr_ = held;
        return *this;
    }
    sptr &operator=(T *object) { return *this = sptr(object); }

    T *GetRefPtr() const { return ptr_; }
    T *operator->() const { return ptr_; }
    T &operator*() const { return *ptr_; }
    operator T *() const { return ptr_; }

private:
    void Acquire()
    {
        if (ptr_ != nullptr) {
            ptr_->IncStrongRef(ptr_);
        }
    }
    void Release()
    {
        if (ptr_ != nullptr) {
            ptr_->DecStrongRef(ptr_);
        }
    }

    T *ptr_ = nullptr;
};

}  // namespace OHOS

#endif  // GNSENSORS_OHOS_STAND_IN_REFBASE_H
