#pragma once
// One dispatcher's listeners: for each phase (capture or not) a list of listener lists,
// one per (type, priority), kept in ascending priority with the lists of one priority
// in the order they were made. The priorities in use, lowest first, are the phase's
// buckets: a bucket's place changes only when a new priority is added below it, never
// when a list of another type joins a priority already in use. A dispatch walks the
// buckets by place from the last, highest priority, to the first, so listeners run in
// descending priority and, within one priority, in the order they were added. A
// listener is registered once per type and phase (`ListenerEntry::matches`): adding it
// again, at any priority, changes nothing. Every lookup of a type's list purges it of
// the entries that died in a collection since its last lookup.

#include <functional>

#include <cstdint>

#include "api/events/ListenerList.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {

class ScriptObject;
class String;

class ListenerTable final : public Zunder::GCTraceableObject {
public:
    static ListenerTable* create(Zunder::GC* gc) { return new (gc) ListenerTable(gc); }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // `type` is interned. True when the function was added.
    bool add(String* type, ScriptObject* function, bool useCapture, int32_t priority, bool useWeakReference);
    // True when the function was registered for the type and phase, at any priority.
    bool remove(String* type, ScriptObject* function, bool useCapture);
    // Removes, in both phases, every registration whose live function `doomed` names.
    void removeWhere(const std::function<bool(ScriptObject* function)>& doomed);
    // Whether a list of the phase holds a live listener for the type.
    bool hasListeners(String* type, bool useCapture);

    // The number of priorities in use in the phase.
    uint32_t bucketCount(bool useCapture) const;
    // The type's list at the priority in the bucket's place (0 is the lowest), purged,
    // or null.
    ListenerList* listInBucket(uint32_t bucket, String* type, bool useCapture);

private:
    const Zunder::GCList<ListenerList>& lists(bool useCapture) const {
        return useCapture ? m_capture : m_bubble;
    }
    explicit ListenerTable(Zunder::GC* gc) : m_capture(gc, 0), m_bubble(gc, 0) {}
    Zunder::GCList<ListenerList>& listsOf(bool useCapture) { return useCapture ? m_capture : m_bubble; }
    ListenerList* listFor(String* type, bool useCapture, int32_t priority);

    Zunder::CollectedOwnerList<Zunder::GCList<ListenerList>> m_capture;
    Zunder::CollectedOwnerList<Zunder::GCList<ListenerList>> m_bubble;
    // gcTrace names m_capture and m_bubble.
};

}  // namespace Quenvar
