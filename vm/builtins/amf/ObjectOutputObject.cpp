#include "vm/builtins/amf/ObjectOutputObject.h"

#include "vm/builtins/amf/Amf3Writer.h"
#include "vm/builtins/amf/CoderWrapperClasses.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ObjectOutputObject::ObjectOutputObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

ObjectOutputObject* ObjectOutputObject::create(Toplevel* toplevel) {
    return ObjectOutputClass::newWrapper(toplevel);
}

Amf3Writer& ObjectOutputObject::out() {
    if (!m_out) toplevel()->throwNullArgumentError("[INTERNAL ERROR m_out]");
    return *m_out;
}

void ObjectOutputObject::writeBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    Amf3Writer& writer = out();
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    // The declared parameter type has made it a ByteArray.
    auto* array = static_cast<ByteArrayObject*>(bytes);
    writer.writeBytes(array->byteArray(), offset, length ? length : array->get_length() - offset);
}

void ObjectOutputObject::writeBoolean(bool value) {
    out().writeBoolean(value);
}
void ObjectOutputObject::writeByte(int32_t value) {
    out().writeU8(uint8_t(value));
}
void ObjectOutputObject::writeShort(int32_t value) {
    out().writeU16(uint16_t(value));
}
void ObjectOutputObject::writeInt(int32_t value) {
    out().writeU32(uint32_t(value));
}
void ObjectOutputObject::writeUnsignedInt(uint32_t value) {
    out().writeU32(value);
}
void ObjectOutputObject::writeFloat(double value) {
    out().writeFloat(value);
}
void ObjectOutputObject::writeDouble(double value) {
    out().writeDouble(value);
}

void ObjectOutputObject::writeMultiByte(String* value, String* charSet) {
    Amf3Writer& writer = out();
    if (!value) toplevel()->throwNullArgumentError("value");
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    writer.writeMultiByte(value, charSet);
}

void ObjectOutputObject::writeUTF(String* value) {
    Amf3Writer& writer = out();
    if (!value) toplevel()->throwNullArgumentError("value");
    writer.writeUTF(value);
}

void ObjectOutputObject::writeUTFBytes(String* value) {
    Amf3Writer& writer = out();
    if (!value) toplevel()->throwNullArgumentError("value");
    writer.writeUTFBytes(value);
}

void ObjectOutputObject::writeObject(Atom value) {
    out().writeValue(value);
}
uint32_t ObjectOutputObject::get_objectEncoding() {
    return out().objectEncoding;
}
void ObjectOutputObject::set_objectEncoding(uint32_t version) {
    out().setObjectEncodingByScript(version);
}
String* ObjectOutputObject::get_endian() {
    return out().endianName();
}
void ObjectOutputObject::set_endian(String* type) {
    out().setEndianByName(type);
}

}  // namespace Quenvar
