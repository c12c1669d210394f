/*
 * Puts the script-facing surface on an embedded ByteArray: names that parse as an index go to its
 * bytes, and other names to the ordinary object. Typed reads first test that enough bytes remain
 * and then let the array read and advance the position they share with the writes. Writes need no
 * such test, since the array grows. Null arguments are turned into script errors here, before the
 * array is touched.
 */
#include "vm/builtins/bytes/ByteArrayObject.h"

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/bytes/ByteArrayClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {
// With this switch set, `name in bytes` is the ordinary test alone; content made before it
// also sees a name as present whenever reading it gives a value.
constexpr uint32_t kOrdinaryPropertyTest = 0x800;
}  // namespace

ByteArrayObject::ByteArrayObject(VTable* vtable, ScriptObject* delegate)
    : DomainMemoryByteArray(vtable, delegate), m_byteArray(vtable->toplevel()) {}

ByteArrayObject* ByteArrayObject::create(Toplevel* toplevel) {
    ScriptObject* made = ByteArrayClass::of(toplevel)->newInstance();
    return static_cast<ByteArrayObject*>(made);
}

// The embedded array is part of this object, so its collected pointers, such as the copy-on-write
// owner, are reached only through this call.
bool ByteArrayObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    m_byteArray.gcTrace(gc);
    return false;
}

// Borrowed copy-on-write bytes count as 0 here, since ownedCapacity covers just what the array
// allocated.
size_t ByteArrayObject::bytesUsed() const {
    return ScriptObject::bytesUsed() + m_byteArray.ownedCapacity();
}

// ----- index access

bool ByteArrayObject::indexOf(Atom name, uint32_t& index) const {
    if (isIntegerAtom(name)) {
        // The 64-bit value lets the whole range 0 to 4294967295 be tested before narrowing; -1 is
        // no index and is looked up as an ordinary property.
        const int64_t value = atomInteger(name);
        if (value < 0 || value > int64_t(UINT32_MAX)) return false;
        index = uint32_t(value);
        return true;
    }
    return isStringAtom(name) && atomString(name)->parseIndex(index);
}

// Only a public simple name can be an index; a name in another namespace stays an ordinary
// property even if its text is a number.
bool ByteArrayObject::indexOf(const Multiname* name, uint32_t& index) const {
    return isPublicSimpleName(name) && name->getName() && name->getName()->parseIndex(index);
}

Atom ByteArrayObject::getUintProperty(uint32_t index) {
    // Reading past the end gives undefined, not an error. The test also keeps an empty array's
    // null storage from being dereferenced.
    if (index >= m_byteArray.length()) return kUndefinedAtom;
    return intToAtom(m_byteArray.readableArray()[index]);
}

void ByteArrayObject::setUintProperty(uint32_t index, Atom value) {
    // The value is converted before the byte pointer is taken, because converting an object may
    // run script that moves the storage. Only the low 8 bits are kept, so 300 stores 44 and -1
    // stores 255; storing at index 9 of a 4-byte array makes its length 10.
    const int32_t byte = core()->toInt32(value);
    *m_byteArray.bytePointerForWrite(index) = uint8_t(byte);
}

bool ByteArrayObject::hasUintProperty(uint32_t index) {
    return index < m_byteArray.length();
}

Atom ByteArrayObject::getAtomProperty(Atom name) {
    uint32_t index;
    return indexOf(name, index) ? getUintProperty(index) : ScriptObject::getAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value) {
    uint32_t index;
    if (indexOf(name, index)) return setUintProperty(index, value);
    ScriptObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name) {
    uint32_t index;
    // For an index the length alone decides, and neither the prototype chain nor the compatibility
    // switch is consulted.
    if (indexOf(name, index)) return hasUintProperty(index);
    if (ScriptObject::hasAtomProperty(name)) return true;
    const CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    if (flags && flags->has(kOrdinaryPropertyTest)) return false;
    // What a read would find, without the read's error for a name a sealed object lacks.
    Atom value = kUndefinedAtom;
    // The ordinary test has already failed, so a sealed object's search starts at its delegate. A
    // property found with the value undefined still counts as absent.
    findInChain(traits()->isDynamic() ? this : getDelegate(), normalizeName(name), value);
    return value != kUndefinedAtom;
}

Atom ByteArrayObject::getMultinameProperty(const Multiname* name) {
    uint32_t index;
    return indexOf(name, index) ? getUintProperty(index) : ScriptObject::getMultinameProperty(name);
}

void ByteArrayObject::setMultinameProperty(const Multiname* name, Atom value) {
    uint32_t index;
    if (indexOf(name, index)) return setUintProperty(index, value);
    ScriptObject::setMultinameProperty(name, value);
}

bool ByteArrayObject::hasMultinameProperty(const Multiname* name) {
    uint32_t index;
    return indexOf(name, index) ? hasUintProperty(index) : ScriptObject::hasMultinameProperty(name);
}

// ----- reads

void ByteArrayObject::checkReadable(uint32_t count) {
    const uint32_t position = m_byteArray.position();
    const uint32_t length = m_byteArray.length();
    // The position may lie beyond the end, so it is compared first; with position 10 and length 8
    // the subtraction would wrap to 4294967294 and pass. With position 6 and length 8, a 4-byte
    // read finds 2 bytes and throws.
    if (position >= length || length - position < count)
        toplevel()->throwEOFError(ErrorId::EndOfFileEncountered);
}

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    // A length of 0 stands for everything from the position to the end.
    m_byteArray.readBytes(bytes->m_byteArray, offset, length ? length : get_bytesAvailable());
}

bool ByteArrayObject::readBoolean() {
    checkReadable(1);
    return m_byteArray.readBoolean();
}

int32_t ByteArrayObject::readByte() {
    checkReadable(1);
    // The narrowing cast restores the sign: byte 0xFF reads as -1 here and as 255 through
    // readUnsignedByte.
    return int8_t(m_byteArray.readU8());
}

uint32_t ByteArrayObject::readUnsignedByte() {
    checkReadable(1);
    return m_byteArray.readU8();
}

int32_t ByteArrayObject::readShort() {
    checkReadable(2);
    return int16_t(m_byteArray.readU16());
}

uint32_t ByteArrayObject::readUnsignedShort() {
    checkReadable(2);
    return m_byteArray.readU16();
}

int32_t ByteArrayObject::readInt() {
    checkReadable(4);
    return int32_t(m_byteArray.readU32());
}

uint32_t ByteArrayObject::readUnsignedInt() {
    checkReadable(4);
    return m_byteArray.readU32();
}

double ByteArrayObject::readFloat() {
    checkReadable(4);
    return m_byteArray.readFloat();
}

double ByteArrayObject::readDouble() {
    checkReadable(8);
    return m_byteArray.readDouble();
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    return m_byteArray.readMultiByte(length, charSet);
}

String* ByteArrayObject::readUTF() {
    // The unsigned 16-bit prefix counts bytes, not characters: in big-endian order 00 03 61 62 63
    // gives "abc". If the text is cut short, the error comes after the prefix has been consumed.
    return readUTFBytes(readUnsignedShort());
}

String* ByteArrayObject::readUTFBytes(uint32_t length) {
    // checkReadable would refuse any read at the end of the array; this comparison lets an empty
    // string be read there.
    if (get_bytesAvailable() < length) toplevel()->throwEOFError(ErrorId::EndOfFileEncountered);
    return m_byteArray.readUTFBytes(length);
}

uint32_t ByteArrayObject::get_bytesAvailable() {
    const uint32_t position = m_byteArray.position();
    const uint32_t length = m_byteArray.length();
    return position >= length ? 0 : length - position;
}

// A value that cannot be read whole leaves the position where the value started.
Atom ByteArrayObject::readObject() {
    const uint32_t start = m_byteArray.position();
    try {
        return m_byteArray.readObject();
    } catch (...) {
        m_byteArray.setPosition(start);
        throw;
    }
}

// ----- writes

void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    // A length of 0 means the rest of the source, so offset 2 in a 10-byte source writes 8 bytes.
    m_byteArray.writeBytes(bytes->m_byteArray, offset, length ? length : bytes->get_length() - offset);
}

void ByteArrayObject::writeBoolean(bool value) {
    m_byteArray.writeBoolean(value);
}
void ByteArrayObject::writeByte(int32_t value) {
    m_byteArray.writeU8(uint8_t(value));
}
void ByteArrayObject::writeShort(int32_t value) {
    // Higher bits are dropped without an error: 0x12345 is written as 0x2345.
    m_byteArray.writeU16(uint16_t(value));
}
void ByteArrayObject::writeInt(int32_t value) {
    m_byteArray.writeU32(uint32_t(value));
}
void ByteArrayObject::writeUnsignedInt(uint32_t value) {
    m_byteArray.writeU32(value);
}
void ByteArrayObject::writeFloat(double value) {
    m_byteArray.writeFloat(value);
}
void ByteArrayObject::writeDouble(double value) {
    m_byteArray.writeDouble(value);
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet) {
    if (!value) toplevel()->throwNullArgumentError("value");
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    m_byteArray.writeMultiByte(value, charSet);
}

void ByteArrayObject::writeUTF(String* value) {
    if (!value) toplevel()->throwNullArgumentError("value");
    m_byteArray.writeUTF(value);
}

void ByteArrayObject::writeUTFBytes(String* value) {
    if (!value) toplevel()->throwNullArgumentError("value");
    m_byteArray.writeUTFBytes(value);
}

void ByteArrayObject::writeObject(Atom value) {
    m_byteArray.writeObject(value);
}

// ----- settings

void ByteArrayObject::set_objectEncoding(uint32_t version) {
    m_byteArray.setObjectEncodingByScript(version);
}

String* ByteArrayObject::get_endian() {
    return m_byteArray.endianName();
}

void ByteArrayObject::set_endian(String* type) {
    m_byteArray.setEndianByName(type);
}

void ByteArrayObject::clear() {
    m_byteArray.clear();
    // The array's own clear keeps the position; without this reset the next write would start at
    // the old place and grow the length up to it.
    m_byteArray.setPosition(0);
}

// ----- compression and text

ByteArray::CompressionAlgorithm ByteArrayObject::algorithmNamed(String* algorithm) {
    if (!algorithm) toplevel()->throwNullArgumentError("algorithm");
    AvmCore* c = core();
    // Interning makes equal text the same String object, so pointer comparison is enough. The
    // match is exact, and "ZLIB" is refused.
    String* name = c->internString(algorithm);
    if (name == c->internStringLatin1("zlib")) return ByteArray::CompressionAlgorithm::Zlib;
    if (name == c->internStringLatin1("deflate")) return ByteArray::CompressionAlgorithm::Deflate;
    if (name == c->internStringLatin1("lzma")) return ByteArray::CompressionAlgorithm::Lzma;
    toplevel()->throwIOError(ErrorId::DecompressionFailed);
}

void ByteArrayObject::_compress(String* algorithm) {
    // The name is resolved first, so a null or unknown algorithm throws while the bytes are still
    // untouched.
    m_byteArray.compress(algorithmNamed(algorithm));
}

void ByteArrayObject::_uncompress(String* algorithm) {
    m_byteArray.uncompress(algorithmNamed(algorithm));
}

// A byte-order mark chooses UTF-16 in either order or UTF-8; without one the toplevel
// may decode the text in the system code page, else it is UTF-8.
String* ByteArrayObject::_toString() {
    const uint32_t length = m_byteArray.length();
    const uint8_t* bytes = m_byteArray.readableArray();
    AvmCore* c = core();
    if (length == 0 || !bytes) return c->emptyString;
    if (length >= 3 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool bigEndian = bytes[0] == 0xFE;
        // The count is in 16-bit units after the 2-byte mark: 7 bytes give (7 - 2) / 2 = 2 units,
        // and the odd last byte is ignored.
        return c->newStringUTF16Swapped(reinterpret_cast<const char16_t*>(bytes + 2),
                                        int32_t((length - 2) / 2), bigEndian);
    }
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return c->newStringUTF8(bytes + 3, int32_t(length - 3));
    String* decoded = nullptr;
    // The decoder receives no length and needs a terminating zero. Bytes that already end in one
    // are passed directly; others are copied into a string that adds it.
    if (bytes[length - 1] == 0) {
        decoded = toplevel()->decodeSystemCodePage(reinterpret_cast<const char*>(bytes));
    } else {
        std::string terminated(reinterpret_cast<const char*>(bytes), length);
        decoded = toplevel()->decodeSystemCodePage(terminated.c_str());
    }
    // A null result means the toplevel did not decode the text, and then all the bytes are taken
    // as UTF-8. The position plays no part and does not move.
    return decoded ? decoded : c->newStringUTF8(bytes, int32_t(length));
}

}  // namespace Quenvar
