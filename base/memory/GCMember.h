#pragma once
// Fields of collected objects that hold collected pointers. Every store goes through
// the collector's write barrier, so an incremental mark never misses a pointer stored
// into an object it has already traced; the reference-counted form also keeps the
// counts. The barrier finds the containing object from the field's own address; a field
// outside the heap (in a root or on a stack) has none and needs none.

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/RCObject.h"

namespace Zunder {

template <class T>
class GCMember {
public:
    GCMember() = default;
    GCMember(T* value) { set(value); }
    GCMember(const GCMember& other) { set(other.get()); }
    GCMember& operator=(T* value) {
        set(value);
        return *this;
    }
    GCMember& operator=(const GCMember& other) {
        set(other.get());
        return *this;
    }

    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    T& operator*() const { return *m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    operator T*() const { return m_pointer; }

private:
    void set(T* value) { GC::writeBarrierSlot(&m_pointer, value); }
    T* m_pointer = nullptr;
};

template <class T>
class RCMember {
public:
    RCMember() = default;
    RCMember(T* value) { set(value); }
    RCMember(const RCMember& other) { set(other.get()); }
    ~RCMember() { GC::clearRCSlot(&m_pointer); }
    RCMember& operator=(T* value) {
        set(value);
        return *this;
    }
    RCMember& operator=(const RCMember& other) {
        set(other.get());
        return *this;
    }

    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    T& operator*() const { return *m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    operator T*() const { return m_pointer; }

private:
    void set(T* value) { GC::writeBarrierRCSlot(&m_pointer, value); }
    T* m_pointer = nullptr;
};

// Holds an object's weak reference: reads answer null once the object died.
template <class T>
class WeakMember {
public:
    WeakMember() = default;
    WeakMember(T* value) { set(value); }
    WeakMember& operator=(T* value) {
        set(value);
        return *this;
    }

    T* get() const { return m_ref ? static_cast<T*>(m_ref->get()) : nullptr; }
    // The referent as it stands, without keeping it alive: what a collector's
    // before-sweep callback compares (a `get` there would keep a dying referent).
    T* peek() const { return m_ref ? static_cast<T*>(m_ref->peek()) : nullptr; }

private:
    friend class GC;
    void set(T* value) { m_ref = value ? GC::gcOf(value)->getWeakRef(value) : nullptr; }
    GCMember<GCWeakRef> m_ref;
};

}  // namespace Zunder
