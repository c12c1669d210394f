/*
 * Decodes AMF3 values from a byte source into script values. readValue takes a marker byte, offers
 * it to readCustom, then returns simple values at once or passes complex ones to a reader of their
 * own, which may call readValue again for the contents. Strings, objects and traits each have a
 * table that later references index, so the order of additions must match the order in the data.
 * Containers are therefore added before their contents are read, which also lets them refer to
 * themselves. Counts are checked against the bytes left before memory is sized by them.
 */
#include "vm/builtins/amf/Amf3Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/amf/Amf3Format.h"
#include "vm/builtins/amf/Amf3NestingGuard.h"
#include "vm/builtins/amf/Amf3TraitsInfo.h"
#include "vm/builtins/amf/ObjectInputObject.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/dictionary/DictionaryObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// An Array made for a dense count starts at most this large and grows with the
// elements that actually arrive.
constexpr uint32_t kLargestInitialCapacity = 4096;
constexpr double kLargestTimeValue = 8.64e15;

}  // namespace

Amf3Reader::Amf3Reader(Toplevel* toplevel)
    : m_toplevel(toplevel),
      m_strings(toplevel->core()->gc, 64),
      m_objects(toplevel->core()->gc, 64),
      m_traitsInfos(toplevel->core()->gc, 64) {}

Amf3Reader::~Amf3Reader() = default;

// Each of the first three bytes gives 7 bits, and its top bit says that another byte follows; a
// fourth gives all 8, making 29. The bytes 81 00 yield 1 * 128 + 0 = 128, and four bytes FF yield
// 2^29 - 1.
uint32_t Amf3Reader::readU29() {
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = readU8();
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return value;
    }
    return (value << 8) | readU8();
}

void Amf3Reader::checkCount(uint64_t count, uint64_t bytesEach) {
    // A count that uses exactly what is left passes: 3 elements of 8 bytes need 24 available.
    if (count * bytesEach > available()) m_toplevel->throwEOFError(ErrorId::EndOfFileEncountered);
}

void Amf3Reader::remember(Atom object) {
    if (m_objects.length() >= Zunder::kListLengthLimit - 1)
        m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
    m_objects.add(object);
}

String* Amf3Reader::readString() {
    const uint32_t header = readU29();
    // A clear bit 0 means a reference: header 4 is table entry 2, while header 7 is an inline
    // string of 3 bytes.
    if (!(header & 1)) {
        const uint32_t index = header >> 1;
        if (index >= m_strings.length()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
        return atomString(m_strings.get(index));
    }
    AvmCore* core = m_toplevel->core();
    const uint32_t length = header >> 1;
    // The empty string is not added to the table, so it takes no index; adding it would shift each
    // later reference.
    if (length == 0) return core->emptyString;
    checkEOF(length);
    if (m_strings.length() >= Zunder::kListLengthLimit - 1)
        m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
    String* string = readUtf8(length);
    m_strings.add(stringToAtom(string));
    return string;
}

// `length` bytes of UTF-8 text, which the caller has checked are there, as a string.
String* Amf3Reader::readUtf8(uint32_t length) {
    // One byte is requested for an empty text because malloc(0) may return null, which would look
    // like a lack of memory.
    auto* bytes = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!bytes) m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
    struct Freed {
        uint8_t* bytes;
        ~Freed() { std::free(bytes); }
    } freed{bytes};
    read(bytes, length);
    return m_toplevel->core()->newStringUTF8(bytes, int32_t(length));
}

// Returns true with `count` set for an inline value, or false with `reference` set; the other
// output is left unset, so callers must test the result first.
bool Amf3Reader::readInlineHeader(uint32_t& count, Atom& reference) {
    const uint32_t header = readU29();
    if (header & 1) {
        count = header >> 1;
        return true;
    }
    const uint32_t index = header >> 1;
    if (index >= m_objects.length()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    reference = m_objects.get(index);
    return false;
}

Atom Amf3Reader::readValue() {
    const uint8_t marker = readU8();
    Atom custom = kUndefinedAtom;
    // readCustom sees each marker first, so a value it takes bypasses both switches and the
    // nesting count below.
    if (readCustom(marker, custom)) return custom;
    switch (marker) {
        case amf3::kUndefined:
            return kUndefinedAtom;
        case amf3::kNull:
            return kNullObjectAtom;
        case amf3::kFalse:
            return kFalseAtom;
        case amf3::kTrue:
            return kTrueAtom;
        case amf3::kInteger:
            // Shifting left by 3 puts bit 28 in the sign position and the shift back spreads it:
            // 0x1FFFFFFF becomes -1 and 0x0FFFFFFF stays 268435455.
            return intToAtom(int32_t(readU29() << 3) >> 3);
        case amf3::kDouble:
            return m_toplevel->core()->doubleToAtom(readDouble());
        case amf3::kString:
            return stringToAtom(readString());
        default:
            break;
    }
    // Only values that get past this point count as a level, references to known objects included;
    // the count drops again on return.
    Amf3NestingGuard nesting(m_depth, m_toplevel);
    switch (marker) {
        case amf3::kDate:
            return readDate();
        case amf3::kArray:
            return readArray();
        case amf3::kObject:
            return readObject();
        case amf3::kByteArray:
            return readByteArray();
        case amf3::kIntVector:
        case amf3::kUIntVector:
        case amf3::kDoubleVector:
        case amf3::kObjectVector:
        case amf3::kReservedVector18:
        case amf3::kReservedVector19:
            return readVector(marker);
        case amf3::kDictionary:
            return readDictionary();
        case amf3::kXmlDocument:
        case amf3::kXml:
            return readXml();
        default:
            // Markers from 20 on are out of bounds.
            m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    }
}

// The text (not added to the string list) is the one argument of a new XML object.
Atom Amf3Reader::readXml() {
    uint32_t length;
    Atom reference;
    if (!readInlineHeader(length, reference)) return reference;
    checkEOF(length);
    // The receiver in argv[0] is filled in after the text is read; the count of 1 passed to
    // construct leaves it out.
    Atom argv[2] = {kNullObjectAtom, readUtf8(length)->toAtom()};
    ScriptObject* xmlClass = m_toplevel->builtinClass(XMLClass::kClassId);
    argv[0] = xmlClass->toAtom();
    const Atom result = xmlClass->construct(1, argv);
    // The object exists only once construct returns, and its text is plain bytes with no nested
    // values, so adding it here keeps the indices in order.
    remember(result);
    return result;
}

// NaN, infinities and times beyond 8.64e15 ms are NaN; others are truncated toward
// zero, -0 becoming +0.
Atom Amf3Reader::readDate() {
    uint32_t count;
    Atom reference;
    if (!readInlineHeader(count, reference)) return reference;
    double time = readDouble();
    // The test is negated because a comparison with NaN is false, which sends NaN down this branch
    // too. A time of -1.5 becomes -1, and -0.5 becomes +0.
    if (!(std::abs(time) <= kLargestTimeValue))
        time = std::numeric_limits<double>::quiet_NaN();
    else
        time = std::trunc(time) + 0.0;
    ClassClosure* dates = m_toplevel->builtinClass(DateClass::kClassId)->asClassClosure();
    DateObject* date = DateObject::create(dates->ivtable(), dates->prototypePtr(), time);
    remember(date->toAtom());
    return date->toAtom();
}

// Each dense element and each named entry takes at least one byte, so a dense count
// larger than what remains cannot be right.
Atom Amf3Reader::readArray() {
    uint32_t dense;
    Atom reference;
    if (!readInlineHeader(dense, reference)) return reference;
    checkCount(dense, 1);
    auto* arrays = static_cast<ArrayClass*>(m_toplevel->builtinClass(ArrayClass::kClassId));
    // A dense count of 100000 starts with room for 4096 elements; the loop below grows the array
    // to the full count.
    ArrayObject* array = arrays->newArray(std::min(dense, kLargestInitialCapacity));
    const Atom result = array->toAtom();
    remember(result);
    AvmCore* core = m_toplevel->core();
    // Named entries come before the dense ones and end with an empty name, so that string is read
    // even when there are none.
    for (String* name = readString(); name->length() != 0; name = readString()) {
        const Atom value = readValue();
        m_toplevel->setPublicProperty(result, core->internString(name), value);
    }
    for (uint32_t i = 0; i < dense; ++i) array->setUintProperty(i, readValue());
    return result;
}

Atom Amf3Reader::readObject() {
    const uint32_t header = readU29();
    if (!(header & 1)) {
        const uint32_t index = header >> 1;
        if (index >= m_objects.length()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
        return m_objects.get(index);
    }
    Amf3TraitsInfo* info;
    // Bit 1 tells inline traits from a reference: header 5 uses traits entry 1, while header 0x2B
    // brings new, dynamic traits with 2 names.
    if (!(header & 2)) {
        const uint32_t index = header >> 2;
        if (index >= m_traitsInfos.length()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
        info = m_traitsInfos.get(index);
    } else {
        info = readTraits(header);
    }
    ScriptObject* object = info->classObject()->newInstance();
    const Atom result = object->toAtom();
    // Added after its traits but before its properties, so a property can refer back to this
    // object.
    remember(result);
    if (info->isExternalizable()) {
        ObjectInputObject* input = ObjectInputObject::create(m_toplevel);
        // The input is bound to this reader for the duration of the call. No properties are read
        // here, as the object's readExternal method takes over the contents.
        ObjectInputObject::Binding bound(input, this);
        AvmCore* core = m_toplevel->core();
        const Multiname name(core->publicNamespace, core->internStringLatin1("readExternal"));
        Atom argv[2] = {result, input->toAtom()};
        m_toplevel->callproperty(result, &name, 1, argv, object->vtable());
        return result;
    }
    for (uint32_t i = 0; i < info->propertyCount(); ++i) {
        String* name = info->propertyName(i);
        m_toplevel->setPublicProperty(result, name, readValue());
    }
    if (info->isDynamic()) {
        AvmCore* core = m_toplevel->core();
        for (String* name = readString(); name->length() != 0; name = readString()) {
            const Atom value = readValue();
            m_toplevel->setPublicProperty(result, core->internString(name), value);
        }
    }
    return result;
}

// An alias aliased to an externalizable class must name one (ArgumentError 2173); an
// alias nobody registered gives Object.
Amf3TraitsInfo* Amf3Reader::readTraits(uint32_t header) {
    const uint32_t count = header >> amf3::kTraitsCountShift;
    const bool isExternal = header & amf3::kExternalizableBit;
    AvmCore* core = m_toplevel->core();
    String* alias = core->internString(readString());
    // Each name takes at least its header byte, so a count larger than the bytes left is refused
    // before the names are read.
    checkCount(count, 1);
    ClassClosure* classObject = m_toplevel->getClassFromAlias(alias)->asClassClosure();
    if (isExternal) {
        ScriptObject* externalizable = m_toplevel->builtinClass(amf3::kIExternalizableClassId);
        Traits* interfaceType =
            externalizable ? externalizable->asClassClosure()->ivtable()->traits() : nullptr;
        if (!interfaceType || !classObject->ivtable()->traits()->subtypeOf(interfaceType))
            m_toplevel->throwArgumentError(ErrorId::ReadOfNonExternalizableAlias, alias);
    }
    Zunder::GC* gc = core->gc;
    auto* info = new (gc) Amf3TraitsInfo(gc, alias, header & amf3::kDynamicBit, isExternal);
    info->setClassObject(classObject);
    for (uint32_t i = 0; i < count; ++i) info->addPropertyName(core->internString(readString()));
    if (m_traitsInfos.length() >= Zunder::kListLengthLimit - 1)
        m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
    m_traitsInfos.add(info);
    return info;
}

Atom Amf3Reader::readByteArray() {
    uint32_t length;
    Atom reference;
    if (!readInlineHeader(length, reference)) return reference;
    checkEOF(length);
    ByteArrayObject* object = ByteArrayObject::create(m_toplevel);
    const Atom result = object->toAtom();
    remember(result);
    ByteArray& bytes = object->byteArray();
    // The length is set first so that the buffer has room for the bytes read straight into it.
    bytes.setLength(length);
    if (length) read(bytes.writableArray(), length);
    return result;
}

namespace {

template <class VectorClassType>
VectorClassType* vectorClass(Toplevel* toplevel, int classId) {
    return static_cast<VectorClassType*>(toplevel->builtinClass(classId)->asClassClosure());
}

// A new vector of `length` elements of the kind, not yet filled.
template <class Kind>
typename Kind::Object* newNumericVector(Toplevel* toplevel, uint32_t length) {
    return vectorClass<typename Kind::Class>(toplevel, Kind::kClassId)->newVector(length);
}

}  // namespace

template <class Kind, class ReadElement>
Atom Amf3Reader::fillNumericVector(uint32_t length, bool fixed, ReadElement&& readElement) {
    // Elements have a fixed size here, so 3 doubles need 24 bytes; the check precedes the
    // allocation of the full length.
    checkCount(length, sizeof(typename Kind::Element));
    auto* vector = newNumericVector<Kind>(m_toplevel, length);
    const Atom result = vector->toAtom();
    remember(result);
    // The vector can be fixed before the loop because it has its full length already and the loop
    // only sets existing elements.
    vector->set_fixed(fixed);
    for (uint32_t i = 0; i < length; ++i) vector->list().set(i, readElement());
    return result;
}

// Numeric elements have their exact size; object elements take at least a marker byte.
// A Vector.<T> of objects grows as its elements arrive and is fixed afterwards.
Atom Amf3Reader::readVector(uint8_t marker) {
    uint32_t length;
    Atom reference;
    if (!readInlineHeader(length, reference)) return reference;
    const bool fixed = readBoolean();
    // References have returned above, so the two reserved markers are accepted in that form and
    // refused only when inline.
    if (marker == amf3::kReservedVector18 || marker == amf3::kReservedVector19)
        m_toplevel->throwArgumentError(ErrorId::InvalidParam);
    switch (marker) {
        case amf3::kIntVector:
            return fillNumericVector<IntVectorKind>(length, fixed, [this] { return int32_t(readU32()); });
        case amf3::kUIntVector:
            return fillNumericVector<UIntVectorKind>(length, fixed, [this] { return readU32(); });
        case amf3::kDoubleVector:
            return fillNumericVector<DoubleVectorKind>(length, fixed, [this] { return readDouble(); });
        default:
            break;
    }
    AvmCore* core = m_toplevel->core();
    String* typeName = core->internString(readString());
    checkCount(length, 1);
    // Both names are interned, so comparing pointers is enough. The name * gives a null element
    // class instead of an alias lookup.
    ScriptObject* elementClass =
        typeName == core->internStringLatin1("*") ? nullptr : m_toplevel->getClassFromAlias(typeName);
    ScriptObject* vector = VectorClass::of(m_toplevel)->newVector(elementClass, 0);
    const Atom result = vector->toAtom();
    remember(result);
    for (uint32_t i = 0; i < length; ++i) vector->setUintProperty(i, readValue());
    static_cast<VectorBaseObject*>(vector)->set_fixed(fixed);
    return result;
}

// String keys are interned and object keys kept; a key of any other kind is
// ArgumentError 2004.
Atom Amf3Reader::readDictionary() {
    uint32_t count;
    Atom reference;
    if (!readInlineHeader(count, reference)) return reference;
    const bool weakKeys = readBoolean();
    // An entry takes at least one byte for the key and one for the value, so 5 entries need 10
    // bytes.
    checkCount(count, 2);
    ScriptObject* dictionaries = m_toplevel->builtinClass(amf3::kDictionaryClassId);
    Atom argv[2] = {dictionaries->toAtom(), weakKeys ? kTrueAtom : kFalseAtom};
    const Atom result = dictionaries->construct(1, argv);
    remember(result);
    ScriptObject* dictionary = atomObject(result);
    AvmCore* core = m_toplevel->core();
    for (uint32_t i = 0; i < count; ++i) {
        Atom key = readValue();
        if (isStringAtom(key))
            key = stringToAtom(core->internString(atomString(key)));
        else if (!isObjectAtom(key))
            m_toplevel->throwArgumentError(ErrorId::InvalidParam);
        // A key of a wrong kind has thrown by now, before its value is read or anything is stored
        // for it.
        const Atom value = readValue();
        dictionary->setAtomProperty(key, value);
    }
    return result;
}

}  // namespace Quenvar
