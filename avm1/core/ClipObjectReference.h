#pragma once
// The counted reference through which a timeline keeps its clip's script object
// alive. Timelines are plain heap objects, so the reference sits in a root of the
// collector: the root traces the object and its slot counts one reference on it.

#include "legacy/RCScriptAtom.h"
#include "memory/GCRoot.h"

namespace avm1 {

class DisplayScriptObject;

class ClipObjectReference : public Zunder::GCRoot {
public:
    ClipObjectReference(Zunder::GC* gc, DisplayScriptObject* object);
    ~ClipObjectReference() override;

    DisplayScriptObject* object() const { return m_object; }

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        m_slot.trace(gc);
        return false;
    }

private:
    RCScriptAtom m_slot;
    DisplayScriptObject* m_object;  // the object m_slot holds
    // gcTrace names m_slot.
};

}  // namespace avm1
