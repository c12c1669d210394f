#pragma once
// The record a parser fills with one token: its type, whether an element tag closed
// itself, its text and its attributes (a plain Object of name -> value, or null; undefined
// until a token with a tag arrives). Scripts may write every field; only `getNext` fills
// them.

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotStorage.h"

namespace Quenvar {

class XMLTagObject : public ScriptObject {
public:
    XMLTagObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    uint32_t get_type() { return m_type; }
    void set_type(uint32_t value) { m_type = value; }
    bool get_empty() { return m_empty; }
    void set_empty(bool value) { m_empty = value; }
    String* get_value() { return m_value; }
    void set_value(String* value) { m_value = value; }
    Atom get_attrs() { return m_attrs.get(); }
    void set_attrs(Atom value);

private:
    uint32_t m_type = 0;
    bool m_empty = false;
    Zunder::RCMember<String> m_value;
    AtomMember m_attrs;
    // gcTrace names m_value and m_attrs.
};

}  // namespace Quenvar
