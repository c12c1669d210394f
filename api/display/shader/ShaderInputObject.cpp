/*
 * Checks an image's kind before keeping it, and reports the kept image to the collector.
 */
#include "api/display/shader/ShaderInputObject.h"

#include "api/display/shader/ShaderTargets.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

bool ShaderInputObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_input);
    return ScriptObject::gcTrace(gc, cursor);
}

void ShaderInputObject::set_input(Atom value) {
    if (shaderImageKindOf(value) == ShaderImageKind::kNone)
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    // Reached only for a recognised image kind, so a rejected value leaves the earlier image set.
    m_input = atomObject(value);
}

}  // namespace Quenvar
