/*
 * Turns script values into AMF0 bytes and back, and supplies the in-memory streams and record tags
 * around them. In each direction one function picks a form by the kind of value and recurses for
 * members, under a depth guard. Writer and reader both number objects in the order they meet them,
 * and a reference is just that number, so the two sides must enter the same objects at the same
 * moments. The tables last as long as the coder, so references can reach back across all values
 * passed through one writer or reader.
 */
#include "net/rtmp/Amf0Codec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/memory/GC.h"
#include "vm/builtins/amf/Amf3NestingGuard.h"
#include "vm/builtins/amf/Amf3StreamReader.h"
#include "vm/builtins/amf/Amf3TraitsInfo.h"
#include "vm/builtins/amf/Amf3Writer.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/date/DateMath.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/Toplevel.h"

namespace net {

using namespace Quenvar;

namespace {

constexpr uint32_t kLargestShortString = 0xFFFF;
constexpr uint32_t kLargestReference = 0xFFFF;
constexpr double kLargestTimeValue = 8.64e15;
// All six low bits are set, so this is both the value that announces the long form and the mask
// that takes the length out of the word.
constexpr uint16_t kLongLengthForm = 63;
constexpr Atom kTypeTag = 7;

// The tag replaces the low three bits of the pointer, so keys stay distinct only while those bits
// are zero in every Traits address.
Atom typeKey(const Traits* type) {
    return reinterpret_cast<Atom>(type) | kTypeTag;
}

// (UTC - local time) at the instant, in whole minutes toward zero: -120 two hours east.
int16_t zoneOffsetMinutes(double time) {
    // Converting NaN or an infinity to an integer is undefined, so a Date without a valid time
    // gets offset 0.
    if (!std::isfinite(time)) return 0;
    return int16_t(std::trunc(DateMath::timezoneOffsetMinutes(time)));
}

// Looser than isIndexName: leading zeros and any number of digits pass, since only the presence of
// a non-digit matters to the strict array test.
bool isIndexText(String* name) {
    for (int32_t i = 0; i < name->length(); ++i)
        if (name->charAt(i) < '0' || name->charAt(i) > '9') return false;
    return true;
}

// An index name ("0", "17"; no sign, no leading zero) as its value.
bool isIndexName(String* name, uint32_t& index) {
    const int32_t length = name->length();
    // Ten digits are enough for any 32-bit value and keep the 64-bit sum below from overflowing.
    // "0" passes, while "07" is an ordinary name.
    if (length == 0 || length > 10 || (length > 1 && name->charAt(0) == '0')) return false;
    uint64_t value = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = name->charAt(i);
        if (unit < '0' || unit > '9') return false;
        value = value * 10 + uint64_t(unit - '0');
    }
    // 4294967295 is the largest array length, not an index; the last index is 4294967294.
    if (value >= 0xFFFFFFFFu) return false;
    index = uint32_t(value);
    return true;
}

}  // namespace

void ByteVectorOutput::write(const void* buffer, uint32_t count) {
    const auto* begin = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), begin, begin + count);
}

// The body's length is unknown until it has been written, so the header is reserved as zeros and
// patched later. The result is an offset, not a pointer, because appending the body may move the
// vector's storage.
size_t ByteVectorOutput::beginTag() {
    const size_t start = bytes.size();
    bytes.resize(start + 6, 0);
    return start;
}

void ByteVectorOutput::endTag(size_t start, uint16_t code) {
    // Code 1 gives 1 << 6 | 63 = 127, stored as 00 7F. If the vector has grown by 16 bytes since
    // beginTag, the length is 10, as the six header bytes do not count.
    patchU16(start, uint16_t(code << 6 | kLongLengthForm));
    patchU32(start + 2, uint32_t(bytes.size() - start - 6));
}

void ByteVectorOutput::patchU16(size_t offset, uint16_t value) {
    bytes[offset] = uint8_t(value >> 8);
    bytes[offset + 1] = uint8_t(value);
}

void ByteVectorOutput::patchU32(size_t offset, uint32_t value) {
    patchU16(offset, uint16_t(value >> 16));
    patchU16(offset + 2, uint16_t(value));
}

uint32_t ByteSpanInput::available() {
    return uint32_t(m_length - m_position);
}

void ByteSpanInput::read(void* buffer, uint32_t count) {
    // The check comes before the copy, so a read that is too long leaves both the buffer and the
    // position as they were.
    if (count > m_length - m_position) m_toplevel->throwEOFError(ErrorId::EndOfFileEncountered);
    std::memcpy(buffer, m_bytes + m_position, count);
    m_position += count;
}

uint16_t ByteSpanInput::readTagHeader(uint32_t& length) {
    // The word 0x0045 splits into code 1 and length 5. A body of exactly 63 bytes needs the long
    // form, because 63 in the short field announces it.
    const uint16_t word = readU16();
    length = word & kLongLengthForm;
    if (length == kLongLengthForm) length = readU32();
    return uint16_t(word >> 6);
}

// ----- writing

Amf0Writer::Amf0Writer(Toplevel* toplevel, DataOutput& output, bool strictArrays)
    : m_toplevel(toplevel),
      m_output(output),
      m_strictArrays(strictArrays),
      m_objectTable(new (toplevel->core()->gc) HeapAtomHashtable(toplevel->core()->gc, 2)),
      m_typeTable(new (toplevel->core()->gc) HeapAtomHashtable(toplevel->core()->gc, 2)),
      m_typeInfos(toplevel->core()->gc, 8) {}

// Describes each class once per writer, however many instances are written. The table maps the
// type's key to a position in m_typeInfos.
Amf3TraitsInfo* Amf0Writer::typeInfo(ScriptObject* object) {
    Traits* type = object->traits();
    const Atom key = typeKey(type);
    if (m_typeTable->contains(key)) return m_typeInfos.get(uint32_t(atomInteger(m_typeTable->get(key))));
    Amf3TraitsInfo* info = Amf3Writer::describeType(m_toplevel, type);
    // The list's length is taken before the add below, so it is the position the new description
    // is about to get.
    m_typeTable->add(key, uintToAtom(m_typeInfos.length()), m_toplevel);
    m_typeInfos.add(info);
    return info;
}

// Unlike writeProperties, this does not skip functions: a sealed property holding one keeps its
// name and is written as undefined. It writes no end mark, which is left to the caller.
void Amf0Writer::writeSealedProperties(ScriptObject* object, Amf3TraitsInfo* info) {
    for (uint32_t i = 0; i < info->propertyCount(); ++i) {
        String* name = info->propertyName(i);
        writeName(name);
        writeValue(m_toplevel->getPublicProperty(object->toAtom(), name));
    }
}

// No enumerable property other than a function has a name with a non-digit, and no index
// below the length is a hole: a sparse array would write a marker for every missing
// element (four gigabytes for a length near 2^32), so it keeps the ECMA form, which
// writes only its members.
bool Amf0Writer::writesAsStrictArray(ArrayObject* array) {
    if (!m_strictArrays) return false;
    AvmCore* core = m_toplevel->core();
    uint64_t elements = 0;
    for (int index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
        // Functions count before they are skipped, as they still fill an index: [1, f, 3] has
        // three elements for length 3 and can be strict, with f written as undefined. An array of
        // length 5 with only three members fails the comparison at the end.
        ++elements;
        if (isFunction(array->nextValue(index))) continue;
        if (!isIndexText(core->convertToString(array->nextName(index)))) return false;
    }
    return elements == array->getLength();
}

bool Amf0Writer::isFunction(Atom value) {
    return isObjectAtom(value) && dynamic_cast<FunctionObject*>(atomObject(value)) != nullptr;
}

void Amf0Writer::writeName(String* name) {
    Utf8StringHolder utf8(name);
    // The limit applies to UTF-8 bytes, not characters: 30000 characters of three bytes each make
    // 90000 and throw. Nothing of the name has been written by then.
    if (uint32_t(utf8.length) > kLargestShortString) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    m_output.writeU16(uint16_t(utf8.length));
    m_output.write(utf8.data, uint32_t(utf8.length));
}

void Amf0Writer::writeNamedValue(String* name, Atom value) {
    writeName(name);
    writeValue(value);
}

// True means a reference has been written and the caller is done. False means the object has just
// taken the next index, starting from 0, and the caller must write it in full.
bool Amf0Writer::writeReference(Atom object) {
    if (m_objectTable->contains(object)) {
        m_output.writeU8(amf0::kReference);
        m_output.writeU16(uint16_t(atomInteger(m_objectTable->get(object))));
        return true;
    }
    // Past the 16-bit reference range an object can only be written again in full.
    if (m_objectCount <= kLargestReference) m_objectTable->add(object, uintToAtom(m_objectCount), m_toplevel);
    // Counts each object written in full, even one too late for the table, because the reader
    // enters each of those too.
    ++m_objectCount;
    return false;
}

// The enumerable dynamic properties that are not functions, then the end.
void Amf0Writer::writeProperties(ScriptObject* object) {
    AvmCore* core = m_toplevel->core();
    for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        const Atom value = object->nextValue(index);
        if (isFunction(value)) continue;
        String* name = core->convertToString(object->nextName(index));
        // An empty name opens the end mark written below, so a member with that name is left out.
        if (name->length() == 0) continue;
        writeNamedValue(name, value);
    }
    m_output.writeU16(0);
    m_output.writeU8(amf0::kObjectEnd);
}

void Amf0Writer::writeValue(Atom value) {
    // Functions are objects as well, so they are picked out before the object path and take no
    // reference index.
    if (value == kUndefinedAtom || isFunction(value)) return m_output.writeU8(amf0::kUndefined);
    if (isNullAtom(value)) return m_output.writeU8(amf0::kNull);
    if (isDoubleAtom(value) || isIntegerAtom(value)) {
        m_output.writeU8(amf0::kNumber);
        // Integers and doubles share one form, so the integer 5 goes out as the double 5.0.
        return m_output.writeDouble(m_toplevel->core()->toNumber(value));
    }
    if (isBooleanAtom(value)) {
        m_output.writeU8(amf0::kBoolean);
        return m_output.writeU8(atomBoolean(value) ? 1 : 0);
    }
    if (isStringAtom(value)) {
        Utf8StringHolder utf8(atomString(value));
        const auto length = uint32_t(utf8.length);
        if (length > kLargestShortString) {
            m_output.writeU8(amf0::kLongString);
            m_output.writeU32(length);
        } else {
            m_output.writeU8(amf0::kString);
            m_output.writeU16(uint16_t(length));
        }
        return m_output.write(utf8.data, length);
    }
    if (!isObjectAtom(value)) return m_output.writeU8(amf0::kUnsupported);
    // Only objects get this far, so primitive members do not add to the depth.
    Amf3NestingGuard nesting(m_depth, m_toplevel);
    ScriptObject* object = atomObject(value);
    // This must precede the writing of any member, or a cycle would recurse until the depth limit.
    // An object whose only member is itself is written once, with that member as reference 0.
    if (writeReference(value)) return;
    if (auto* date = dynamic_cast<DateObject*>(object)) {
        const double time = date->value().time();
        m_output.writeU8(amf0::kDate);
        m_output.writeDouble(time);
        // The cast keeps the two's-complement bits: an offset of -120 goes out as 0xFF88.
        return m_output.writeU16(uint16_t(zoneOffsetMinutes(time)));
    }
    if (ArrayObject* array = object->asArray()) {
        const uint32_t length = array->getLength();
        if (writesAsStrictArray(array)) {
            m_output.writeU8(amf0::kStrictArray);
            m_output.writeU32(length);
            for (uint32_t i = 0; i < length; ++i) writeValue(array->getUintProperty(i));
            return;
        }
        m_output.writeU8(amf0::kEcmaArray);
        m_output.writeU32(length);
        return writeProperties(object);
    }
    Amf3TraitsInfo* info = typeInfo(object);
    if (info->aliasName()->length() != 0) {
        m_output.writeU8(amf0::kTypedObject);
        writeName(info->aliasName());
    } else {
        m_output.writeU8(amf0::kObject);
    }
    writeSealedProperties(object, info);
    if (info->isDynamic()) return writeProperties(object);
    // A class without dynamic properties still needs the end mark, since the reader takes members
    // until it finds one.
    m_output.writeU16(0);
    m_output.writeU8(amf0::kObjectEnd);
}

// ----- reading

Amf0Reader::Amf0Reader(Toplevel* toplevel, DataInput& input)
    : m_toplevel(toplevel), m_input(input), m_objects(toplevel->core()->gc, 16) {}

// With 20 bytes left, a count of 1000000 fails here, before an array of that length is made.
void Amf0Reader::checkCount(uint32_t count) {
    if (count > m_input.available()) m_toplevel->throwEOFError(ErrorId::EndOfFileEncountered);
}

void Amf0Reader::remember(Atom object) {
    // An object's position in the list is its reference index, so the list can only grow at the
    // end and nothing may be dropped from it. A full list therefore ends the decode.
    if (m_objects.length() >= Zunder::kListLengthLimit - 1)
        m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
    m_objects.add(object);
}

String* Amf0Reader::readUtf8(uint32_t length) {
    AvmCore* core = m_toplevel->core();
    // Handled apart because malloc(0) may return null, which would look like running out of memory
    // below.
    if (length == 0) return core->emptyString;
    // Checked before the allocation, so a length beyond the input costs no memory.
    m_input.checkEOF(length);
    auto* bytes = static_cast<uint8_t*>(std::malloc(length));
    if (!bytes) m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
    // Script errors travel as C++ exceptions, so the buffer is released by a destructor, which
    // also runs when the read or the string creation throws.
    struct Freed {
        uint8_t* bytes;
        ~Freed() { std::free(bytes); }
    } freed{bytes};
    m_input.read(bytes, length);
    return core->newStringUTF8(bytes, int32_t(length));
}

String* Amf0Reader::readName() {
    return readUtf8(m_input.readU16());
}

Atom Amf0Reader::readValue() {
    return readValueOf(m_input.readU8());
}

// Members up to the empty name and object-end marker, set on `object` (indices of an
// Array as its elements).
Atom Amf0Reader::readProperties(Atom object) {
    AvmCore* core = m_toplevel->core();
    ArrayObject* array = atomObject(object)->asArray();
    for (;;) {
        String* name = readName();
        // The marker is read here and not through readValue because object-end is accepted only in
        // this place; readValueOf treats it as an error.
        const uint8_t marker = m_input.readU8();
        if (marker == amf0::kObjectEnd) {
            // Object-end has to follow an empty name. An empty name before any other marker is an
            // ordinary member and is set like the rest.
            if (name->length() != 0) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
            return object;
        }
        // Read outside the try block below, so malformed data ends the whole decode, while a
        // refused property costs only itself.
        const Atom value = readValueOf(marker);
        uint32_t index;
        // In an array, "3" sets element 3, while "03" or "x" becomes a named property.
        if (array && isIndexName(name, index)) {
            array->setUintProperty(index, value);
            continue;
        }
        // A class may refuse a name (sealed, read-only): the refusal goes to the console
        // and the reading goes on.
        ExceptionFrame frame(core);
        try {
            m_toplevel->setPublicProperty(object, core->internString(name), value);
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            core->console.writeString(core->convertToString(core->currentException->atom)).writeChar('\n');
        }
    }
}

Atom Amf0Reader::readValueOf(uint8_t marker) {
    AvmCore* core = m_toplevel->core();
    // This first switch covers the values that take no reference index and hold no others.
    // Whatever falls through goes on to the depth guard and the second switch.
    switch (marker) {
        case amf0::kNumber:
            return core->doubleToAtom(m_input.readDouble());
        case amf0::kBoolean:
            return m_input.readU8() ? kTrueAtom : kFalseAtom;
        case amf0::kString:
            return stringToAtom(readUtf8(m_input.readU16()));
        case amf0::kLongString:
            return stringToAtom(readUtf8(m_input.readU32()));
        case amf0::kNull:
            return kNullObjectAtom;
        case amf0::kUndefined:
        case amf0::kUnsupported:
        case amf0::kRecordset:
            return kUndefinedAtom;
        case amf0::kMovieClip:
            readName();  // a clip's path, which names nothing here
            return kUndefinedAtom;
        case amf0::kReference: {
            const uint16_t index = m_input.readU16();
            // With two objects entered, only 0 and 1 are valid. The object found may be an
            // enclosing one whose later members have not been read yet.
            if (index >= m_objects.length()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
            return m_objects.get(index);
        }
        default:
            break;
    }
    Amf3NestingGuard nesting(m_depth, m_toplevel);
    switch (marker) {
        case amf0::kDate: {
            double time = m_input.readDouble();
            // The zone offset does not alter the time, but its two bytes must be consumed or the
            // next value would start inside this one.
            m_input.readU16();
            // NaN fails the comparison and so stays NaN. Adding 0.0 turns a negative zero into a
            // positive one: -0.5 truncates to -0 and ends as 0.
            time = std::abs(time) <= kLargestTimeValue ? std::trunc(time) + 0.0
                                                       : std::numeric_limits<double>::quiet_NaN();
            ClassClosure* dates = m_toplevel->builtinClass(DateClass::kClassId)->asClassClosure();
            const Atom date = DateObject::create(dates->ivtable(), dates->prototypePtr(), time)->toAtom();
            // A Date has no members to refer back to it, but the writer gives it an index, so
            // leaving it out here would shift every later reference.
            remember(date);
            return date;
        }
        case amf0::kTypedObject: {
            String* alias = core->internString(readName());
            ClassClosure* classObject = m_toplevel->getClassFromAlias(alias)->asClassClosure();
            // The instance is made before any member has been read, so it is constructed without
            // arguments and can be entered in the table before a member refers to it.
            const Atom object = classObject->newInstance()->toAtom();
            remember(object);
            return readProperties(object);
        }
        case amf0::kObject: {
            const Atom object = static_cast<ObjectClass*>(m_toplevel->objectClass())->construct()->toAtom();
            remember(object);
            return readProperties(object);
        }
        case amf0::kEcmaArray: {
            // The array's length; the members, which end at object-end, need not fill it
            // (a sparse array), and nothing is made for the ones they leave out.
            const uint32_t count = m_input.readU32();
            auto* arrays = static_cast<ArrayClass*>(m_toplevel->builtinClass(ArrayClass::kClassId));
            ArrayObject* array = arrays->newArray();
            array->setLength(count);
            remember(array->toAtom());
            return readProperties(array->toAtom());
        }
        case amf0::kStrictArray: {
            const uint32_t count = m_input.readU32();
            // Every element takes at least its marker byte.
            checkCount(count);
            auto* arrays = static_cast<ArrayClass*>(m_toplevel->builtinClass(ArrayClass::kClassId));
            ArrayObject* array = arrays->newArray();
            array->setLength(count);
            remember(array->toAtom());
            for (uint32_t i = 0; i < count; ++i) array->setUintProperty(i, readValue());
            return array->toAtom();
        }
        case amf0::kSwitchToAmf3: {
            // Nothing read this way is entered in m_objects, so AMF0 references that follow do not
            // count these objects.
            Amf3StreamReader reader(m_toplevel, m_input);
            return reader.readValue();
        }
        default:
            // Object-end outside a member list and kXmlDocument end here, along with unknown
            // markers.
            m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    }
}

}  // namespace net
