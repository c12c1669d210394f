#include "vm/builtins/amf/ObjectInputObject.h"

#include "vm/builtins/amf/Amf3Reader.h"
#include "vm/builtins/amf/CoderWrapperClasses.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ObjectInputObject::ObjectInputObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

ObjectInputObject* ObjectInputObject::create(Toplevel* toplevel) {
    return ObjectInputClass::newWrapper(toplevel);
}

Amf3Reader& ObjectInputObject::in() {
    if (!m_in) toplevel()->throwNullArgumentError("[INTERNAL ERROR m_in]");
    return *m_in;
}

void ObjectInputObject::readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    Amf3Reader& reader = in();
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    // The declared parameter type has made it a ByteArray.
    auto* array = static_cast<ByteArrayObject*>(bytes);
    reader.readBytes(array->byteArray(), offset, length ? length : reader.available());
}

bool ObjectInputObject::readBoolean() {
    return in().readBoolean();
}
int32_t ObjectInputObject::readByte() {
    return int8_t(in().readU8());
}
uint32_t ObjectInputObject::readUnsignedByte() {
    return in().readU8();
}
int32_t ObjectInputObject::readShort() {
    return int16_t(in().readU16());
}
uint32_t ObjectInputObject::readUnsignedShort() {
    return in().readU16();
}
int32_t ObjectInputObject::readInt() {
    return int32_t(in().readU32());
}
uint32_t ObjectInputObject::readUnsignedInt() {
    return in().readU32();
}
double ObjectInputObject::readFloat() {
    return in().readFloat();
}
double ObjectInputObject::readDouble() {
    return in().readDouble();
}

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet) {
    Amf3Reader& reader = in();
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    return reader.readMultiByte(length, charSet);
}

String* ObjectInputObject::readUTF() {
    return in().readUTF();
}
String* ObjectInputObject::readUTFBytes(uint32_t length) {
    return in().readUTFBytes(length);
}
uint32_t ObjectInputObject::get_bytesAvailable() {
    return in().available();
}
Atom ObjectInputObject::readObject() {
    return in().readValue();
}
uint32_t ObjectInputObject::get_objectEncoding() {
    return in().objectEncoding;
}
void ObjectInputObject::set_objectEncoding(uint32_t version) {
    in().setObjectEncodingByScript(version);
}
String* ObjectInputObject::get_endian() {
    return in().endianName();
}
void ObjectInputObject::set_endian(String* type) {
    in().setEndianByName(type);
}

}  // namespace Quenvar
