#pragma once
// One dispatcher's listeners: for each phase (capture or not) a list of listener lists,
// one per (type, priority), kept in ascending priority with the lists of one priority
// in the order they were made. A dispatch walks them from the last, highest priority,
// to the first, so listeners run in descending priority and, within one priority, in
// the order they were added. A function is registered once per type and phase: adding
// it again, at any priority, changes nothing.

#include <cstdint>

#include "api/events/ListenerList.h"
#include "memory/GCObject.h"
#include "vmpi/VMList.h"

namespace Quenvar {

class ScriptObject;
class String;

class ListenerTable final : public Zunder::GCTraceableObject {
public:
    static ListenerTable* create(Zunder::GC* gc) { return new (gc) ListenerTable(gc); }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // `type` is interned. True when the function was added.
    bool add(String* type, ScriptObject* function, bool useCapture, int32_t priority);
    // True when the function was registered for the type and phase, at any priority.
    bool remove(String* type, ScriptObject* function, bool useCapture);
    // Whether a list of the phase holds a listener for the type.
    bool hasListeners(String* type, bool useCapture) const;

    // The phase's lists, lowest priority first; they may change while listeners run.
    const Zunder::GCList<ListenerList>& lists(bool useCapture) const { return useCapture ? m_capture : m_bubble; }

private:
    explicit ListenerTable(Zunder::GC* gc) : m_capture(gc, 0), m_bubble(gc, 0) {}
    Zunder::GCList<ListenerList>& listsOf(bool useCapture) { return useCapture ? m_capture : m_bubble; }
    ListenerList* listFor(String* type, bool useCapture, int32_t priority);

    Zunder::GCList<ListenerList> m_capture;
    Zunder::GCList<ListenerList> m_bubble;
    // gcTrace names m_capture and m_bubble.
};

}  // namespace Quenvar
