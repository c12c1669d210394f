/*
 * Keeps a parameter's type and value reachable for the garbage collector, then traces the base.
 */
#include "api/display/shader/ShaderParameterObject.h"

#include "vm/core/String.h"

namespace Quenvar {

bool ShaderParameterObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_type);
    gc->traceObjectPointer(m_value);
    return ScriptObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
