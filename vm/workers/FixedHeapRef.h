#pragma once
// One counted reference to a shared object, or none. Storing a new object counts it
// before the old one is released, so assigning a holder an object it already holds
// (or one kept alive only through the old object) never drops the count to 0 on the
// way. Lookups that hand out shared objects from tables return a holder, which keeps
// the object alive while the caller uses it.

#include <utility>

namespace Quenvar {

template <typename T>
class FixedHeapRef {
public:
    FixedHeapRef() = default;
    explicit FixedHeapRef(T* object) { assign(object); }
    FixedHeapRef(const FixedHeapRef& other) { assign(other.m_object); }
    FixedHeapRef(FixedHeapRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~FixedHeapRef() { reset(); }

    FixedHeapRef& operator=(const FixedHeapRef& other) {
        assign(other.m_object);
        return *this;
    }
    FixedHeapRef& operator=(FixedHeapRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            if (old) old->decrementRef();
        }
        return *this;
    }
    FixedHeapRef& operator=(T* object) {
        assign(object);
        return *this;
    }

    void assign(T* object) {
        if (object) object->incrementRef();
        T* old = std::exchange(m_object, object);
        if (old) old->decrementRef();
    }
    void reset() {
        if (T* old = std::exchange(m_object, nullptr)) old->decrementRef();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace Quenvar
