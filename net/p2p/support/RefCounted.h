#pragma once
// The object model of the peer-to-peer transport: objects counted by hand on the one
// network thread that owns them. Whoever creates an object holds its one reference;
// every container or field that keeps an object retains it and releases it when it
// lets go; a function that makes an object only to hand it to a container releases its
// own reference right after the insertion. Counts are plain integers: nothing here is
// shared between threads.

#include <cstdint>

namespace net::p2p {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    int32_t referenceCount() const { return m_references; }
    void addReference() { ++m_references; }
    // True when that was the last reference.
    bool dropReference() { return --m_references == 0; }

private:
    int32_t m_references = 1;
};

// Adds a reference and gives the object back; null is ignored.
template <class T>
T* retain(T* object) {
    if (object) object->addReference();
    return object;
}

// Drops a reference: the last one destroys the object and gives null, any other gives
// the object back; null is ignored.
template <class T>
T* release(T* object) {
    if (!object) return nullptr;
    if (object->dropReference()) {
        delete object;
        return nullptr;
    }
    return object;
}

// Releases the held reference when the scope ends.
template <class T>
class Adopted {
public:
    explicit Adopted(T* object) : m_object(object) {}
    ~Adopted() { release(m_object); }
    Adopted(const Adopted&) = delete;
    Adopted& operator=(const Adopted&) = delete;
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object;
};

}  // namespace net::p2p
