// SPDX-License-Identifier: Apache-2.0
// Host substitute for the platform's reference counting: an intrusive strong count in RefBase and the
// strong pointer sptr<T>. Only what the library and its tests use is here: no weak references.
#ifndef GNSENSORS_PLATFORM_HOST_REFBASE_H
#define GNSENSORS_PLATFORM_HOST_REFBASE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace OHOS {

// An object shared through sptr: it deletes itself when the last strong reference goes. Create it on the
// heap with new and hand it to an sptr at once.
class RefBase {
public:
    RefBase() = default;
    RefBase(const RefBase &) = delete;
    RefBase &operator=(const RefBase &) = delete;
    virtual ~RefBase() = default;

    // objectId identifies the holder on the platform; the host ignores it.
    void IncStrongRef(const void *objectId = nullptr);
    // Deletes the object when this was the last strong reference.
    void DecStrongRef(const void *objectId = nullptr);

private:
    std::atomic<int32_t> strongCount_{0};
};

// A strong reference to a RefBase-derived T; converts to T* as the platform's does.
template <typename T>
class sptr {
public:
    sptr() = default;
    sptr(std::nullptr_t) {}
    sptr(T *object) : ptr_(object) { Acquire(); }
    sptr(const sptr &other) : ptr_(other.ptr_) { Acquire(); }
    sptr(sptr &&other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <typename U>
    sptr(const sptr<U> &other) : ptr_(other.GetRefPtr())
    {
        Acquire();
    }
    ~sptr() { Release(); }

    sptr &operator=(const sptr &other)
    {
        sptr(other).Swap(*this);
        return *this;
    }
    sptr &operator=(sptr &&other) noexcept
    {
        sptr(std::move(other)).Swap(*this);
        return *this;
    }
    sptr &operator=(T *object)
    {
        sptr(object).Swap(*this);
        return *this;
    }
    sptr &operator=(std::nullptr_t)
    {
        clear();
        return *this;
    }

    void clear()
    {
        Release();
        ptr_ = nullptr;
    }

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
    void Swap(sptr &other) noexcept { std::swap(ptr_, other.ptr_); }

    T *ptr_ = nullptr;
};

}  // namespace OHOS

#endif  // GNSENSORS_PLATFORM_HOST_REFBASE_H
