#include "vm/builtins/amf/Amf3Writer.h"

#include <cstring>

#include "base/memory/GC.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/TraitsMetadata.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/amf/Amf3Format.h"
#include "vm/builtins/amf/Amf3NestingGuard.h"
#include "vm/builtins/amf/Amf3TraitsInfo.h"
#include "vm/builtins/amf/DynamicPropertyOutputObject.h"
#include "vm/builtins/amf/ObjectEncodingClass.h"
#include "vm/builtins/amf/ObjectOutputObject.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/dictionary/DictionaryObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr Atom kTypeTag = 7;

Atom typeKey(const Traits* type) {
    return reinterpret_cast<Atom>(type) | kTypeTag;
}

}  // namespace

Amf3Writer::Amf3Writer(Toplevel* toplevel) : m_toplevel(toplevel), m_traitsInfos(toplevel->core()->gc, 64) {
    Zunder::GC* gc = toplevel->core()->gc;
    m_stringTable = new (gc) HeapAtomHashtable(gc, 2);
    m_traitsTable = new (gc) HeapAtomHashtable(gc, 2);
    m_objectTable = new (gc) HeapAtomHashtable(gc, 2);
}

Amf3Writer::~Amf3Writer() = default;

void Amf3Writer::writeU29(uint32_t value) {
    if (value >= amf3::kU29Limit) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    uint8_t bytes[4];
    uint32_t count;
    if (value < 0x80) {
        bytes[0] = uint8_t(value);
        count = 1;
    } else if (value < 0x4000) {
        bytes[0] = uint8_t(0x80 | (value >> 7));
        bytes[1] = uint8_t(value & 0x7F);
        count = 2;
    } else if (value < 0x200000) {
        bytes[0] = uint8_t(0x80 | (value >> 14));
        bytes[1] = uint8_t(0x80 | ((value >> 7) & 0x7F));
        bytes[2] = uint8_t(value & 0x7F);
        count = 3;
    } else {
        bytes[0] = uint8_t(0x80 | (value >> 22));
        bytes[1] = uint8_t(0x80 | ((value >> 15) & 0x7F));
        bytes[2] = uint8_t(0x80 | ((value >> 8) & 0x7F));
        bytes[3] = uint8_t(value & 0xFF);
        count = 4;
    }
    write(bytes, count);
}

// A key met before goes out as its reference and answers true; a new key is added with
// the next index and answers false, leaving its inline form to the caller.
bool Amf3Writer::writeReference(HeapAtomHashtable* table, uint32_t& count, Atom key) {
    if (table->contains(key)) {
        writeU29(uint32_t(atomInteger(table->get(key))) << 1);
        return true;
    }
    table->add(key, uintToAtom(count), m_toplevel);
    ++count;
    return false;
}

void Amf3Writer::writeString(String* value) {
    if (!value || value->length() == 0) {
        writeU29(1);
        return;
    }
    String* interned = m_toplevel->core()->internString(value);
    if (writeReference(m_stringTable, m_stringCount, stringToAtom(interned))) return;
    writeUtf8(interned);
}

// The UTF-8 form of `text` after its length in an inline header.
void Amf3Writer::writeUtf8(String* text) {
    Utf8StringHolder utf8(text);
    writeU29((uint32_t(utf8.length) << 1) | 1);
    write(utf8.data, uint32_t(utf8.length));
}

void Amf3Writer::writeDynamicProperty(String* name, Atom value) {
    if (!name) m_toplevel->throwNullArgumentError("name");
    writeString(name);
    writeValue(value);
}

bool Amf3Writer::isFunction(Atom value) const {
    return isObjectAtom(value) && dynamic_cast<FunctionObject*>(atomObject(value)) != nullptr;
}

// The value's marker and payload, by the first of these that it is: undefined, null,
// a double, an integer, a boolean, a string, a function (written as undefined), an
// object of a kind with its own form, any other object.
void Amf3Writer::writeValue(Atom value) {
    if (writeCustom(value)) return;
    if (value == kUndefinedAtom) return writeU8(amf3::kUndefined);
    if (isNullAtom(value)) return writeU8(amf3::kNull);
    if (isDoubleAtom(value)) {
        writeU8(amf3::kDouble);
        return writeDouble(atomDouble(value));
    }
    if (isIntegerAtom(value)) {
        const int64_t integer = atomInteger(value);
        if (integer < amf3::kSmallestInteger || integer > amf3::kLargestInteger) {
            writeU8(amf3::kDouble);
            return writeDouble(double(integer));
        }
        writeU8(amf3::kInteger);
        return writeU29(uint32_t(integer) & (amf3::kU29Limit - 1));
    }
    if (isBooleanAtom(value)) return writeU8(atomBoolean(value) ? amf3::kTrue : amf3::kFalse);
    if (isStringAtom(value)) {
        writeU8(amf3::kString);
        return writeString(atomString(value));
    }
    if (isFunction(value)) return writeU8(amf3::kUndefined);
    if (!isObjectAtom(value)) m_toplevel->throwArgumentError(ErrorId::InvalidParam);
    Amf3NestingGuard nesting(m_depth, m_toplevel);
    writeObjectValue(atomObject(value));
}

void Amf3Writer::writeObjectValue(ScriptObject* object) {
    const Atom key = object->toAtom();
    if (ScriptObject* xml = m_toplevel->core()->asXML(key)) {
        writeU8(amf3::kXml);
        if (writeReference(m_objectTable, m_objectCount, key)) return;
        writeUtf8(atomString(static_cast<XMLObject*>(xml)->toXMLString()));
        return;
    }
    if (auto* date = dynamic_cast<DateObject*>(object)) {
        writeU8(amf3::kDate);
        if (writeReference(m_objectTable, m_objectCount, key)) return;
        writeU29(1);
        return writeDouble(date->value().time());
    }
    if (ArrayObject* array = object->asArray()) {
        writeU8(amf3::kArray);
        return writeArray(array);
    }
    if (auto* bytes = dynamic_cast<ByteArrayObject*>(object)) {
        writeU8(amf3::kByteArray);
        if (writeReference(m_objectTable, m_objectCount, key)) return;
        ByteArray& array = bytes->byteArray();
        const uint32_t length = array.length();
        writeU29((length << 1) | 1);
        if (length) write(array.readableArray(), length);
        return;
    }
    if (auto* dictionary = dynamic_cast<DictionaryObject*>(object)) return writeDictionary(dictionary);
    if (auto* ints = dynamic_cast<IntVectorObject*>(object))
        return writeNumericVector(amf3::kIntVector, ints);
    if (auto* uints = dynamic_cast<UIntVectorObject*>(object))
        return writeNumericVector(amf3::kUIntVector, uints);
    if (auto* doubles = dynamic_cast<DoubleVectorObject*>(object))
        return writeNumericVector(amf3::kDoubleVector, doubles);
    if (dynamic_cast<ObjectVectorObject*>(object)) return writeObjectVector(object);
    writeU8(amf3::kObject);
    writeObject(object);
}

// The dense count d ends at the first missing index or the first function value below
// the length; every other enumerable property with a non-empty name and a value that
// is not a function goes out as a named entry, then the d elements.
void Amf3Writer::writeArray(ArrayObject* array) {
    if (writeReference(m_objectTable, m_objectCount, array->toAtom())) return;
    const uint32_t length = array->getLength();
    uint32_t dense = 0;
    while (dense < length && array->hasUintProperty(dense) && !isFunction(array->getUintProperty(dense)))
        ++dense;
    if (dense >= amf3::kU29Limit >> 1) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    writeU29((dense << 1) | 1);
    AvmCore* core = m_toplevel->core();
    for (int index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
        const Atom name = array->nextName(index);
        if (isIntegerAtom(name) && atomInteger(name) >= 0 && atomInteger(name) < int64_t(dense)) continue;
        const Atom value = array->nextValue(index);
        if (isFunction(value)) continue;
        String* text = core->convertToString(name);
        if (text->length() == 0) continue;
        writeString(text);
        writeValue(value);
    }
    writeU29(1);
    for (uint32_t i = 0; i < dense; ++i) writeValue(array->getUintProperty(i));
}

// Live entries only: a weak key whose object was collected enumerates as undefined.
// The live pairs are taken in one pass before anything is written, into a list the
// stack scan finds, which holds their keys: writing allocates, and a collection
// meanwhile would otherwise clear keys after the count is out. A table's 2^27 atoms
// always fit the list.
void Amf3Writer::writeDictionary(DictionaryObject* dictionary) {
    writeU8(amf3::kDictionary);
    if (writeReference(m_objectTable, m_objectCount, dictionary->toAtom())) return;
    AvmCore* core = m_toplevel->core();
    Zunder::AtomList livePairs(core->gc);
    for (int index = dictionary->nextNameIndex(0); index > 0; index = dictionary->nextNameIndex(index)) {
        Atom key = dictionary->nextName(index);
        if (key == kUndefinedAtom) continue;
        if (isIntegerAtom(key)) key = stringToAtom(core->internAtom(key));
        livePairs.add(key);
        livePairs.add(dictionary->nextValue(index));
    }
    const uint32_t count = livePairs.length() / 2;
    if (count >= amf3::kU29Limit >> 1) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    writeU29((count << 1) | 1);
    writeBoolean(dictionary->heapTable()->weakKeys());
    for (uint32_t i = 0; i < livePairs.length(); ++i) writeValue(livePairs.get(i));
}

template <class Vector>
void Amf3Writer::writeNumericVector(uint8_t marker, Vector* vector) {
    writeU8(marker);
    if (writeReference(m_objectTable, m_objectCount, vector->toAtom())) return;
    const uint32_t length = vector->getLength();
    writeU29((length << 1) | 1);
    writeBoolean(vector->isFixed());
    for (uint32_t i = 0; i < length; ++i) {
        const auto element = vector->getNativeUintProperty(i);
        if constexpr (std::is_same_v<decltype(element), const double>)
            writeDouble(element);
        else
            writeU32(uint32_t(element));
    }
}

// The element type goes out as the alias of its class: "*" for Vector.<*>, empty when
// the class has no alias.
void Amf3Writer::writeObjectVector(ScriptObject* object) {
    auto* vector = static_cast<ObjectVectorObject*>(object);
    writeU8(amf3::kObjectVector);
    if (writeReference(m_objectTable, m_objectCount, vector->toAtom())) return;
    const uint32_t length = vector->getLength();
    writeU29((length << 1) | 1);
    writeBoolean(vector->isFixed());
    Traits* elementType = vector->traits()->paramTraits();
    AvmCore* core = m_toplevel->core();
    writeString(elementType ? m_toplevel->getAliasFromClass(elementType) : core->internStringLatin1("*"));
    for (uint32_t i = 0; i < length; ++i) writeValue(vector->getUintProperty(i));
}

void Amf3Writer::writeObject(ScriptObject* object) {
    if (writeReference(m_objectTable, m_objectCount, object->toAtom())) return;
    bool isNew = false;
    Amf3TraitsInfo* info = traitsFor(object, isNew);
    if (isNew) writeTraits(info);
    if (info->isExternalizable()) return writeExternal(object);
    const Atom receiver = object->toAtom();
    for (uint32_t i = 0; i < info->propertyCount(); ++i)
        writeValue(m_toplevel->getPublicProperty(receiver, info->propertyName(i)));
    if (info->isDynamic()) writeDynamicProperties(object);
}

// The type's traits info, built and entered on first sight; a type met before goes out
// as its traits reference here.
Amf3TraitsInfo* Amf3Writer::traitsFor(ScriptObject* object, bool& isNew) {
    Traits* type = object->traits();
    const Atom key = typeKey(type);
    if (m_traitsTable->contains(key)) {
        const uint32_t index = uint32_t(atomInteger(m_traitsTable->get(key)));
        writeU29((index << 2) | 1);
        isNew = false;
        return m_traitsInfos.get(index);
    }
    Amf3TraitsInfo* info = describeType(m_toplevel, type);
    m_traitsTable->add(key, uintToAtom(m_traitsInfos.length()), m_toplevel);
    m_traitsInfos.add(info);
    isNew = true;
    return info;
}

namespace {

// Whether the metadata at a slot or method index carries [Transient].
bool isTransient(TraitsMetadata* metadata, bool isSlot, uint32_t index, String* transient) {
    if (!metadata) return false;
    PoolObject* pool = nullptr;
    const TraitsMetadata::Position position =
        isSlot ? metadata->getSlotMetadataPos(index, pool) : metadata->getMethodMetadataPos(index, pool);
    return position && pool && pool->hasMetadataNamed(position, transient);
}

}  // namespace

// The sealed names: the type's own bindings first, then each base's, each in its
// table's order; public names visible to the running code's API version that are
// variables, or getter-and-setter pairs, without [Transient]. A name seen in a nearer
// type is not taken again.
Amf3TraitsInfo* Amf3Writer::describeType(Toplevel* toplevel, Traits* type) {
    AvmCore* core = toplevel->core();
    Zunder::GC* gc = core->gc;
    String* alias = toplevel->getAliasFromClass(type);
    ScriptObject* externalizable = toplevel->builtinClass(amf3::kIExternalizableClassId);
    const bool isExternal =
        externalizable && type->subtypeOf(externalizable->asClassClosure()->ivtable()->traits());
    if (isExternal && alias->length() == 0) toplevel->throwArgumentError(ErrorId::InvalidParam);
    auto* info = new (gc) Amf3TraitsInfo(gc, alias, type->isDynamic(), isExternal);
    if (isExternal) return info;

    String* transient = core->internStringLatin1("Transient");
    const ApiVersionRank visible = core->rankOf(toplevel->apiVersion());
    HeapAtomHashtable* seen = new (gc) HeapAtomHashtable(gc, 8);
    for (Traits* level = type; level; level = level->base()) {
        TraitsBindings* bindings = level->getTraitsBindings();
        NameBindingTable* names = bindings ? bindings->names() : nullptr;
        if (!names) continue;
        TraitsMetadata* metadata = level->getTraitsMetadata();
        for (uint32_t entry = names->nextIndex(0); entry != 0; entry = names->nextIndex(entry)) {
            Namespace* ns = names->namespaceAt(entry);
            if (!ns || !ns->isPublic() || names->apiVersionRankAt(entry) > visible) continue;
            const Binding binding = names->valueAt(entry);
            const BindingKind kind = bindingKind(binding);
            if (kind == kBindVar) {
                if (isTransient(metadata, true, bindingIndex(binding), transient)) continue;
            } else if (kind == kBindGetterSetter) {
                if (isTransient(metadata, false, bindingIndex(binding), transient) ||
                    isTransient(metadata, false, bindingIndex(binding) + 1, transient))
                    continue;
            } else {
                continue;
            }
            String* name = names->nameAt(entry);
            if (seen->contains(stringToAtom(name))) continue;
            seen->add(stringToAtom(name), kTrueAtom, toplevel);
            info->addPropertyName(name);
        }
    }
    return info;
}

void Amf3Writer::writeTraits(Amf3TraitsInfo* info) {
    const uint32_t count = info->propertyCount();
    if (count >= amf3::kU29Limit >> amf3::kTraitsCountShift)
        m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    uint32_t header = (count << amf3::kTraitsCountShift) | amf3::kInlineTraitsBits;
    if (info->isDynamic()) header |= amf3::kDynamicBit;
    if (info->isExternalizable()) header |= amf3::kExternalizableBit;
    writeU29(header);
    writeString(info->aliasName());
    for (uint32_t i = 0; i < count; ++i) writeString(info->propertyName(i));
}

// The object writes itself through an ObjectOutput bound to this writer for the length
// of the call; the binding ends also when an exception passes on to the caller.
void Amf3Writer::writeExternal(ScriptObject* object) {
    ObjectOutputObject* output = ObjectOutputObject::create(m_toplevel);
    ObjectOutputObject::Binding bound(output, this);
    AvmCore* core = m_toplevel->core();
    const Multiname name(core->publicNamespace, core->internStringLatin1("writeExternal"));
    Atom argv[2] = {object->toAtom(), output->toAtom()};
    m_toplevel->callproperty(argv[0], &name, 1, argv, object->vtable());
}

// A dynamic-property writer set on ObjectEncoding decides what goes out; without one,
// every enumerable dynamic property with a non-empty name whose value is not a
// function. The empty string ends the list either way.
void Amf3Writer::writeDynamicProperties(ScriptObject* object) {
    AvmCore* core = m_toplevel->core();
    Atom writer = ObjectEncodingClass::dynamicPropertyWriterOf(m_toplevel);
    Atom callback = kUndefinedAtom;
    if (isObjectAtom(writer))
        callback = m_toplevel->getPublicProperty(writer, core->internStringLatin1("writeDynamicProperties"));
    if (isObjectAtom(callback)) {
        DynamicPropertyOutputObject* output = DynamicPropertyOutputObject::create(m_toplevel);
        DynamicPropertyOutputObject::Binding bound(output, this);
        Atom argv[3] = {writer, object->toAtom(), output->toAtom()};
        atomObject(callback)->call(2, argv);
    } else {
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const Atom value = object->nextValue(index);
            if (isFunction(value)) continue;
            String* name = core->convertToString(object->nextName(index));
            if (name->length() == 0) continue;
            writeString(name);
            writeValue(value);
        }
    }
    writeU29(1);
}

}  // namespace Quenvar
