#pragma once
// Every entry into the system from outside (a platform callback, a timer, a thread's
// start) runs inside a heap entry frame. The first frame of a thread binds to the heap
// and becomes the thread's frame; frames nested inside it stay inactive. An
// out-of-memory abort on the thread unwinds the frame's registered objects and then
// throws OutOfMemoryAbort, which the active frame's `run` catches: the work ends and
// `run` answers false.

#include <utility>

#include "base/memory/AbortUnwindObject.h"

namespace Zunder {

class GC;
class GCHeap;

class HeapEntryFrame;

// Thrown by the out-of-memory abort; only the frame it names catches it.
struct OutOfMemoryAbort {
    HeapEntryFrame* frame;
};

class HeapEntryFrame {
public:
    HeapEntryFrame();
    ~HeapEntryFrame();
    HeapEntryFrame(const HeapEntryFrame&) = delete;
    HeapEntryFrame& operator=(const HeapEntryFrame&) = delete;

    // Runs `work` with this frame as the abort's landing place. False when an
    // out-of-memory abort ended it.
    template <class Work>
    bool run(Work&& work) {
        try {
            std::forward<Work>(work)();
            return true;
        } catch (const OutOfMemoryAbort& abort) {
            if (abort.frame != this) throw;
            return false;
        }
    }

    // The calling thread's active frame, or null.
    static HeapEntryFrame* current();

    bool isActive() const { return m_heap != nullptr; }
    GCHeap* heap() const { return m_heap; }
    GC* currentGC() const { return m_currentGC; }
    void setCurrentGC(GC* gc) { m_currentGC = gc; }
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }

    void addAbortUnwindObject(AbortUnwindObject* object);
    void removeAbortUnwindObject(AbortUnwindObject* object);
    // Unwinds every registered object, most recent first.
    void unwindAbortObjects();

private:
    friend class GCHeap;

    GCHeap* m_heap = nullptr;  // non-null while this is the thread's active frame
    GC* m_currentGC = nullptr;
    AbortUnwindObject* m_abortUnwindList = nullptr;
    HeapEntryFrame* m_previous = nullptr;
    bool m_suspended = false;
};

}  // namespace Zunder
