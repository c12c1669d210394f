#pragma once

namespace Zunder {

class HeapEntryFrame;

// An object that holds a resource across code that may take the out-of-memory abort
// (a lock, an entered collector, a saved call stack). While registered with the
// thread's heap entry frame, an abort calls `unwind` before control returns to the
// frame, most recently registered first.
class AbortUnwindObject {
public:
    virtual ~AbortUnwindObject() = default;
    virtual void unwind() = 0;

private:
    friend class HeapEntryFrame;
    AbortUnwindObject* m_next = nullptr;
    AbortUnwindObject* m_previous = nullptr;
};

}  // namespace Zunder
