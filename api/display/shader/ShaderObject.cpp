/*
 * Holds a shader's data and precision hint for ShaderJobObject, which reads both when it starts
 * and hands them to the program factory.
 */
#include "api/display/shader/ShaderObject.h"

#include "api/display/shader/ShaderDataObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

bool ShaderObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_data);
    return ScriptObject::gcTrace(gc, cursor);
}

void ShaderObject::set_data(ShaderDataObject* value) {
    m_data = value;
}

String* ShaderObject::get_precisionHint() {
    return core()->internConstantStringLatin1(m_precisionHint == kFast ? "fast" : "full");
}

// Null matches neither name and is refused like an unknown string; a refused value leaves the
// earlier hint in place.
void ShaderObject::set_precisionHint(String* value) {
    if (value && value->equalsLatin1("full"))
        m_precisionHint = kFull;
    else if (value && value->equalsLatin1("fast"))
        m_precisionHint = kFast;
    else
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

}  // namespace Quenvar
