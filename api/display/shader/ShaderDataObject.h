#pragma once
// The native half of a ShaderData: it keeps nothing of its own. The byte code it is made
// from must not be null; a program's inputs and parameters would be its dynamic
// properties, but this platform reads none from the byte code.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ShaderDataObject : public ScriptObject {
public:
    ShaderDataObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ----- natives
    // TypeError 2007 naming "byteCode" for null.
    void _setByteCode(ScriptObject* byteCode);
};

}  // namespace Quenvar
