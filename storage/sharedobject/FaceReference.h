#pragma once
// A weak reference to the face of a shared object. `get` is the collector's ordinary weak
// read, which keeps an unmarked face alive when it runs inside a before-sweep callback;
// `isGone` looks without that read, so the release before a sweep sees a face that the
// sweep is about to free as gone (and leaves it to die), while at any other time only a
// cleared reference is gone.

#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/memory/GCWeakRef.h"

namespace storage {

template <class T>
class FaceReference {
public:
    FaceReference() = default;
    explicit FaceReference(T* face) { *this = face; }
    FaceReference& operator=(T* face) {
        m_ref = face ? Zunder::GC::gcOf(face)->getWeakRef(face) : nullptr;
        return *this;
    }
    T* get() const { return m_ref ? static_cast<T*>(m_ref->get()) : nullptr; }
    // The face, without marking it; null once cleared.
    T* peek() const { return m_ref ? static_cast<T*>(m_ref->peek()) : nullptr; }
    bool isGone() const {
        T* face = peek();
        if (!face) return true;
        return Zunder::GC::gcOf(face)->beforeSweepCallbacksRunning() &&
               !Zunder::isBlack(Zunder::GC::stateOf(face));
    }

private:
    Zunder::GCMember<Zunder::GCWeakRef> m_ref;
};

}  // namespace storage
