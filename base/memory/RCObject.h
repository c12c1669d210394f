#pragma once
// A collected object that also counts the references held in other collected objects
// and in reference-counting root blocks. References from stacks and registers are not
// counted: an object whose count falls to zero goes into the collector's zero-count
// table and dies in the next reap unless a stack word then points into it.
//
// The composite word: bits 0-7 hold the count + 1 (1 = no counted reference; 0 = not
// counted any more, after destruction); bits 8-27 the object's index in the zero-count
// table while bit 31 says it is there; bit 29 pins it for the current or next reap; bit
// 30 makes the count sticky once 254 references were counted.

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/GCObject.h"

namespace Zunder {

class RCObject : public GCTraceableObject {
public:
    static constexpr uint32_t kCountMask = 0xFF;
    static constexpr uint32_t kIndexShift = 8;
    static constexpr uint32_t kIndexMask = 0x0FFFFF00;
    static constexpr uint32_t kPinned = 1u << 29;
    static constexpr uint32_t kSticky = 1u << 30;
    static constexpr uint32_t kInZCT = 1u << 31;

    RCObject();
    ~RCObject() override;

    bool gcTrace(GC* /*gc*/, size_t /*cursor*/) override { return false; }
    // Asks for the memory of its own that destruction reads and frees (a buffer, a table),
    // so that a reap overlaps those misses with the destructors of the entries before it.
    virtual void prefetchForDestruction() const {}

    static void* operator new(size_t size, GC* gc, uint32_t flags = kGCContainsPointers | kGCZero) {
        return gc->alloc(size, flags | kGCFinalize | kGCReferenceCounted | kGCContainsPointers);
    }
    static void operator delete(void* object) { GC::gcOf(object)->free(object); }
    static void operator delete(void* object, GC* gc, uint32_t /*flags*/) { gc->free(object); }

    uint32_t composite() const { return m_composite; }
    uint32_t refCount() const { return (m_composite & kCountMask) - 1; }
    bool isSticky() const { return m_composite & kSticky; }
    bool isInZCT() const { return m_composite & kInZCT; }
    bool isPinned() const { return m_composite & kPinned; }

    void incrementRef() {
        const uint32_t composite = m_composite;
        if (composite == 0 || (composite & kSticky)) return;
        const uint32_t raised = composite + 1;
        if ((raised & kCountMask) == kCountMask) {
            m_composite = raised | kSticky;
            return;
        }
        if (composite & kInZCT) {
            GC::gcOf(this)->zct().remove(this);
            m_composite = raised & (kCountMask | kPinned | kSticky);
            return;
        }
        m_composite = raised;
    }

    void decrementRef() {
        const uint32_t composite = m_composite;
        if (composite == 0 || (composite & kSticky) || (composite & kCountMask) <= 1) return;
        m_composite = composite - 1;
        if ((m_composite & kCountMask) == 1) GC::gcOf(this)->zct().add(this);
    }

    // Gives up a counted reference to an object the finished mark did not reach, which
    // the sweep destroys: the count falls, but the object does not enter the table,
    // where it would only wait for its finalizer to take it out again.
    void decrementRefOfUnmarked() {
        const uint32_t composite = m_composite;
        if (composite == 0 || (composite & kSticky) || (composite & kCountMask) <= 1) return;
        m_composite = composite - 1;
    }

private:
    friend class ZeroCountTable;
    uint32_t m_composite = 1;
};

// Releases one counted reference. Objects that die together are destroyed one after
// another in the sweep, so a dead holder's release may meet a referent destroyed before
// it; a destroyed counted object has lost its finalizable bit and counts nothing any
// more, so it is left alone.
inline void releaseCountedReference(RCObject* object) {
    if (GC::gcOf(object)->isSweeping() && !(GC::stateOf(object) & kGCFinalizable)) return;
    object->decrementRef();
}

// How far ahead a run of releases asks for the objects it will release: each release
// reads and writes its object's composite word, a miss where the referents are spread
// over the heap, and asking early lets the misses overlap.
constexpr uint32_t kReleasePrefetchDistance = 8;

inline void prefetchCountedReferent(const RCObject* object) {
    __builtin_prefetch(object, 1);
}

}  // namespace Zunder
