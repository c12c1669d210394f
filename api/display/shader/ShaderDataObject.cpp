/*
 * Refuses null byte code with an error and otherwise leaves the object unchanged.
 */
#include "api/display/shader/ShaderDataObject.h"

#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void ShaderDataObject::_setByteCode(ScriptObject* byteCode) {
    if (!byteCode) toplevel()->throwNullArgumentError("byteCode");
}

}  // namespace Quenvar
