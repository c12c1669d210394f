#include "vm/builtins/amf/DynamicPropertyOutputObject.h"

#include "vm/builtins/amf/Amf3Writer.h"
#include "vm/builtins/amf/CoderWrapperClasses.h"

namespace Quenvar {

DynamicPropertyOutputObject::DynamicPropertyOutputObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

DynamicPropertyOutputObject* DynamicPropertyOutputObject::create(Toplevel* toplevel) {
    return DynamicPropertyOutputClass::newWrapper(toplevel);
}

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value) {
    if (m_out) m_out->writeDynamicProperty(name, value);
}

}  // namespace Quenvar
