#pragma once
// The kinds of collected objects and how they are allocated.
//
// Every collected object lives in a page of its collector. Its mark state is not in
// the object but in a byte per object held by its page (GCBlock for small objects,
// GCLargeBlock for large ones), so that any address can be turned into an object and
// its state without trusting the object's contents.
//
// Objects that need their destructor run derive from GCFinalizedObject; objects that
// report their pointers to the collector derive from GCTraceableObject and override
// gcTrace, naming every collected pointer field they hold. The base class is always
// the first subobject, so the collector reaches these virtual functions from the
// object's address.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class GC;

// Flags of GC::alloc.
enum GCAllocFlags : uint32_t {
    kGCZero = 1,
    kGCContainsPointers = 2,
    kGCFinalize = 4,
    kGCReferenceCounted = 8,
    kGCExactlyTraced = 16,
    kGCCanFail = 32,
};

// The flags of an exactly traced object with a finalizer, zeroed when allocated.
inline constexpr uint32_t kGCTracedFinalized = kGCZero | kGCContainsPointers | kGCFinalize | kGCExactlyTraced;

// Bits of an object's state byte. The two low bits are the object's colour (see GC.h):
// neither is white, kGCMark black, kGCQueued grey, and both mark a free item.
enum GCStateBits : uint8_t {
    kGCMark = 1,
    kGCQueued = 2,
    kGCFreeItem = 3,  // both low bits: never a live object
    kGCFinalizable = 4,
    kGCHasWeakRef = 8,
    kGCExact = 16,
    kGCFreedExplicitly = 32,
    // Set only while the marking verifier runs, on what its walk from the roots reached.
    kGCReachedByVerifier = 64,
};

// The colours of a state byte.
constexpr uint8_t colourOf(uint8_t state) {
    return state & kGCFreeItem;
}
constexpr bool isWhite(uint8_t state) {
    return colourOf(state) == 0;
}
constexpr bool isGrey(uint8_t state) {
    return colourOf(state) == kGCQueued;
}
constexpr bool isBlack(uint8_t state) {
    return colourOf(state) == kGCMark;
}
constexpr bool isFreeItem(uint8_t state) {
    return colourOf(state) == kGCFreeItem;
}
// The state with its colour replaced and every other bit kept.
constexpr uint8_t withColour(uint8_t state, uint8_t colour) {
    return uint8_t((state & ~kGCFreeItem) | colour);
}

// The state a new object starts with: its finalizer and exact-tracing bits.
constexpr uint8_t kGCNewObjectStateMask = kGCFinalizable | kGCExact;

// A collected object without a destructor or exact tracing. Scanned conservatively
// when allocated with kGCContainsPointers.
class GCObject {
public:
    static void* operator new(size_t size, GC* gc, uint32_t flags = kGCContainsPointers | kGCZero);
    static void operator delete(void* object);
    // Matches the placement form when a constructor throws.
    static void operator delete(void* object, GC* gc, uint32_t flags);
};

// A collected object whose destructor runs when it dies (or when it is deleted).
class GCFinalizedObject {
public:
    virtual ~GCFinalizedObject() = default;

    static void* operator new(size_t size, GC* gc, uint32_t flags = kGCContainsPointers | kGCZero);
    static void operator delete(void* object);
    static void operator delete(void* object, GC* gc, uint32_t flags);
};

// A collected object that names its collected pointers in gcTrace instead of being
// scanned word by word. A large object may trace in parts: gcTrace is called with
// cursor 0, 1, 2, ... for as long as it answers true.
class GCTraceableObject : public GCFinalizedObject {
public:
    virtual bool gcTrace(GC* gc, size_t cursor) = 0;
    // Traces the pointers held in bytes [begin, end) of the object (offsets from its
    // start; every pointer whose slot starts in the range) and returns true. An object
    // that cannot trace a part of itself by bytes returns false and is traced whole.
    // Large objects stored into while marking are traced again this way, on the parts
    // stored into.
    virtual bool gcTraceBytes(GC* /*gc*/, size_t /*begin*/, size_t /*end*/) { return false; }

    static void* operator new(size_t size, GC* gc, uint32_t flags = kGCContainsPointers | kGCZero);
    static void operator delete(void* object);
    static void operator delete(void* object, GC* gc, uint32_t flags);
};

}  // namespace Zunder

// The allocation operators above are defined inline after the collector, so that an
// allocation of a known type and size is the collector's fast path in place.
#include "base/memory/GC.h"
