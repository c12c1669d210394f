/*
 * Sets up the class object and supplies the procedure through which its instances are made. That
 * procedure builds the native object, copies the class's current default encoding into it and then
 * hands it to the toplevel.
 */
#include "vm/builtins/bytes/ByteArrayClass.h"

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ByteArrayClass::ByteArrayClass(VTable* classVTable) : ClassClosure(classVTable, &createByteArrayObjectProc) {
    createVanillaPrototype();
    m_slots._defaultObjectEncoding = DataIOBase::kAmf3;
}

ByteArrayClass* ByteArrayClass::of(Toplevel* toplevel) {
    // The cast is unchecked and relies on the toplevel holding this class under kClassId.
    return static_cast<ByteArrayClass*>(toplevel->builtinClass(kClassId));
}

uint32_t ByteArrayClass::get_defaultObjectEncoding() {
    return m_slots._defaultObjectEncoding;
}

void ByteArrayClass::set_defaultObjectEncoding(uint32_t version) {
    m_slots._defaultObjectEncoding = version;
}

ScriptObject* ByteArrayClass::createByteArrayObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<ByteArrayClass*>(classObject);
    auto* object = static_cast<ByteArrayObject*>(createNativeInstance<ByteArrayObject>(self));
    // The value is copied, so a later change of the default affects new arrays only.
    object->byteArray().objectEncoding = self->m_slots._defaultObjectEncoding;
    self->toplevel()->initBinaryData(object);
    return object;
}

}  // namespace Quenvar
