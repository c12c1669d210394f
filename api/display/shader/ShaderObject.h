#pragma once
// The native half of a Shader: the ShaderData made from its byte code (null until it has
// some; a plain stored reference that scripts may replace) and its precision hint, "full"
// (0) or "fast" (1), which the shader program factory is given.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ShaderDataObject;
class String;

class ShaderObject : public ScriptObject {
public:
    enum Precision : uint8_t { kFull = 0, kFast = 1 };

    ShaderObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint8_t precision() const { return m_precisionHint; }

    // ----- natives
    ShaderDataObject* get_data() { return m_data; }
    void set_data(ShaderDataObject* value);
    String* get_precisionHint();
    // "full" or "fast", compared by value; anything else is ArgumentError 2004.
    void set_precisionHint(String* value);

private:
    Zunder::RCMember<ShaderDataObject> m_data;
    uint8_t m_precisionHint = kFull;
    // gcTrace names m_data.
};

}  // namespace Quenvar
