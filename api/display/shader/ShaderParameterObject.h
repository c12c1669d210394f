#pragma once
// The native half of a ShaderParameter: the parameter's type name (one of the
// ShaderParameterType values; null when no program described it), its value (an Array,
// stored as given) and its index in the program.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class ShaderParameterObject : public ScriptObject {
public:
    ShaderParameterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ScriptObject* get_value() { return m_value; }
    void set_value(ScriptObject* value) { m_value = value; }
    String* get_type() { return m_type; }
    int32_t get_index() { return m_index; }

private:
    Zunder::RCMember<String> m_type;
    Zunder::RCMember<ScriptObject> m_value;
    int32_t m_index = 0;
    // gcTrace names m_type and m_value.
};

}  // namespace Quenvar
