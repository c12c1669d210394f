#include "api/system/ClipboardImpl.h"

#include "api/system/ClipboardObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ScriptObject* ClipboardImpl::formats() {
    return ArrayClass::of(m_owner->toplevel())->newArray();
}

}  // namespace Quenvar
