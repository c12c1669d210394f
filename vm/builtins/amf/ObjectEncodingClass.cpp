#include "vm/builtins/amf/ObjectEncodingClass.h"

#include "base/memory/GC.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ObjectEncodingClass::ObjectEncodingClass(VTable* classVTable)
    : ClassClosure(classVTable, &createScriptObjectProc) {
    createVanillaPrototype();
}

bool ObjectEncodingClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    ClassClosure::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_dynamicPropertyWriter);
    return false;
}

Atom ObjectEncodingClass::dynamicPropertyWriterOf(Toplevel* toplevel) {
    auto* self = static_cast<ObjectEncodingClass*>(toplevel->builtinClass(kClassId));
    ScriptObject* writer = self ? self->get_dynamicPropertyWriter() : nullptr;
    return writer ? writer->toAtom() : kNullObjectAtom;
}

}  // namespace Quenvar
