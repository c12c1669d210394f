#pragma once
// An object that several workers see at once. It lives outside every collector, on the
// fixed heap, for as long as counted references to it exist: the count starts at 0,
// every holder adds one and drops one, and the drop that returns it to 0 destroys the
// object exactly once. A count that has reached 0 is never raised again; a holder that
// still needs the object after giving up a reference copies it into a FixedHeapRef
// first.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/memory/FixedMalloc.h"

namespace Quenvar {

class FixedHeapRCObject {
public:
    FixedHeapRCObject() = default;
    FixedHeapRCObject(const FixedHeapRCObject&) = delete;
    FixedHeapRCObject& operator=(const FixedHeapRCObject&) = delete;

    void incrementRef() { m_refCount.fetch_add(1, std::memory_order_seq_cst); }
    void decrementRef() {
        if (m_refCount.fetch_sub(1, std::memory_order_seq_cst) == 1) destroy();
    }
    // Two or more references mark a byte array's storage as shared.
    int32_t refCount() const { return m_refCount.load(std::memory_order_seq_cst); }

    static void* operator new(size_t size) { return Zunder::fixedMalloc(size); }
    static void operator delete(void* block) { Zunder::fixedFree(block); }

protected:
    virtual ~FixedHeapRCObject() = default;
    // Runs once, when the count returns to 0; the concrete class deletes itself.
    virtual void destroy() = 0;

private:
    std::atomic<int32_t> m_refCount{0};
};

}  // namespace Quenvar
