#include "vm/builtins/json/JSONSerializer.h"

#include <cstring>

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/describetype/TypeDescriber.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// HIDE_OBJECT, INCLUDE_TRAITS, INCLUDE_METADATA, INCLUDE_ACCESSORS, INCLUDE_VARIABLES
// and INCLUDE_BASES.
constexpr uint32_t kMemberFlags = TypeDescriber::kHideObject | TypeDescriber::kIncludeTraits |
                                  TypeDescriber::kIncludeMetadata | TypeDescriber::kIncludeAccessors |
                                  TypeDescriber::kIncludeVariables | TypeDescriber::kIncludeBases;

bool isVectorType(AvmCore* core, Traits* type) {
    for (BuiltinTypeCode code : {kBuiltinTypeVectorDouble, kBuiltinTypeVectorInt, kBuiltinTypeVectorObject,
                                 kBuiltinTypeVectorUint}) {
        Traits* vector = core->builtinTraits[code - 1];
        if (vector && type->subtypeOf(vector)) return true;
    }
    return false;
}

}  // namespace

JSONSerializer::JSONSerializer(Toplevel* toplevel, Namespace* as3ns, ArrayObject* propertyList,
                               ScriptObject* replacer, String* gap)
    : m_toplevel(toplevel),
      m_core(toplevel->core()),
      m_as3ns(as3ns),
      m_propertyList(propertyList),
      m_replacer(replacer),
      m_gap(gap ? gap : toplevel->core()->emptyString),
      m_indent(toplevel->core()->emptyString),
      m_visiting(new (toplevel->core()->gc) HeapAtomHashtable(toplevel->core()->gc, 2)),
      m_toJSONName(toplevel->core()->internConstantStringLatin1("toJSON")) {}

// The value goes into a holder under the empty name and is read back, as every later
// value is read from its holder.
String* JSONSerializer::serialize(Atom value) {
    ScriptObject* holder = static_cast<ObjectClass*>(m_toplevel->objectClass())->construct();
    const Atom emptyName = stringToAtom(m_core->emptyString);
    holder->setAtomProperty(emptyName, value);
    const Atom stored = holder->getAtomProperty(emptyName);
    switch (serializeProperty(stored, emptyName, holder->toAtom(), m_core->emptyString, false)) {
        case kWritten:
            return m_output.toString(m_core);
        case kNothing:
            return nullptr;
        case kCycle:
            m_toplevel->throwTypeError(ErrorId::JsonCyclicStructure);
        case kPending:
            break;
    }
    m_core->throwException(m_pendingException);
}

bool JSONSerializer::callCaught(Atom function, Atom receiver, Atom* args, int argc, Atom& result) {
    Atom argv[3] = {receiver, argc > 0 ? args[0] : kUndefinedAtom, argc > 1 ? args[1] : kUndefinedAtom};
    ExceptionFrame frame(m_core);
    try {
        result = atomObject(function)->call(argc, argv);
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        m_pendingException = m_core->currentException;
        return false;
    }
}

// `toJSON` in the AS3 namespace, then in the running code's public namespace, on the
// value's type and then its prototype chain; undefined when neither exists.
Atom JSONSerializer::findToJSON(Atom value) {
    VTable* vtable = m_toplevel->toVTable(value);
    const Multiname inAS3(m_as3ns, m_toJSONName);
    if (m_as3ns && m_toplevel->hasproperty(value, &inAS3, vtable))
        return m_toplevel->getproperty(value, &inAS3, vtable);
    const Multiname inPublic(m_core->findPublicNamespace(), m_toJSONName);
    if (m_toplevel->hasproperty(value, &inPublic, vtable))
        return m_toplevel->getproperty(value, &inPublic, vtable);
    return kUndefinedAtom;
}

String* JSONSerializer::keyString(Atom key) {
    return isStringAtom(key) ? atomString(key) : m_core->uintToString(uint32_t(atomInteger(key)));
}

// Writes one value after `prefix` (and its key, when `writeKey`), once toJSON and the
// replacer have had their say.
JSONSerializer::Result JSONSerializer::serializeProperty(Atom value, Atom key, Atom holder, String* prefix,
                                                         bool writeKey) {
    {
        ExceptionFrame frame(m_core);
        try {
            AvmCore::checkStack(m_core, nullptr);
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            m_pendingException = m_core->currentException;
            return kPending;
        }
    }
    if (!isNullOrUndefinedAtom(value)) {
        const Atom toJSON = findToJSON(value);
        if (m_core->istype(toJSON, m_core->objectModel->functionType())) {
            Atom keyArg = stringToAtom(keyString(key));
            if (!callCaught(toJSON, value, &keyArg, 1, value)) return kPending;
        }
    }
    if (m_replacer) {
        Atom args[2] = {stringToAtom(keyString(key)), value};
        if (!callCaught(m_replacer->toAtom(), holder, args, 2, value)) return kPending;
    }

    if (isNullAtom(value)) {
        writePrefixPart(prefix, key, writeKey);
        write("null");
        return kWritten;
    }
    if (isUndefinedAtom(value) || isNamespaceAtom(value)) return kNothing;
    if (isObjectAtom(value)) {
        ScriptObject* object = atomObject(value);
        if (m_core->istype(value, m_core->objectModel->functionType())) return kNothing;
        writePrefixPart(prefix, key, writeKey);
        if (ArrayObject* array = object->asArray()) return serializeArray(array, array->getLengthProperty());
        if (isVectorType(m_core, object->traits()))
            return serializeArray(object, object->getLengthProperty());
        return serializeObject(object);
    }
    writePrefixPart(prefix, key, writeKey);
    if (isStringAtom(value))
        writeQuoted(atomString(value));
    else if (isBooleanAtom(value))
        write(value == kTrueAtom ? "true" : "false");
    else
        writeNumber(m_core->toNumber(value));
    return kWritten;
}

bool JSONSerializer::enter(ScriptObject* object, Prefixes& prefixes, String*& savedIndent) {
    if (m_visiting->contains(object->toAtom())) return false;
    m_visiting->add(object->toAtom(), kTrueAtom);
    savedIndent = m_indent;
    m_indent = m_core->concatStrings(m_indent, m_gap);
    if (m_gap->isEmpty()) {
        prefixes = {m_core->emptyString, m_core->internConstantStringLatin1(","), m_core->emptyString};
    } else {
        prefixes.first = m_core->concatStrings(m_core->internConstantStringLatin1("\n"), m_indent);
        prefixes.later = m_core->concatStrings(m_core->internConstantStringLatin1(",\n"), m_indent);
        prefixes.closing = m_core->concatStrings(m_core->internConstantStringLatin1("\n"), savedIndent);
    }
    return true;
}

void JSONSerializer::leave(ScriptObject* object, String* savedIndent) {
    m_visiting->remove(object->toAtom());
    m_indent = savedIndent;
}

// The members of a property list, or the declared members of the object's type and
// then its enumerable dynamic properties.
JSONSerializer::Result JSONSerializer::serializeObject(ScriptObject* object) {
    Prefixes prefixes;
    String* savedIndent = nullptr;
    if (!enter(object, prefixes, savedIndent)) return kCycle;
    write("{");
    String* prefix = prefixes.first;
    Result result = kWritten;
    if (m_propertyList) {
        const uint32_t count = m_propertyList->getLengthProperty();
        for (uint32_t i = 0; i < count && result <= kNothing; ++i) {
            const Atom item = m_propertyList->getUintProperty(i);
            if (isStringAtom(item)) {
                const Atom value = m_toplevel->getPublicProperty(object->toAtom(), atomString(item));
                result = serializeProperty(value, item, object->toAtom(), prefix, true);
                if (result == kWritten) prefix = prefixes.later;
            } else {
                result = writeDynamicName(object, item, prefix, prefixes);
            }
        }
    } else {
        // A plain Object declares nothing that the description would show.
        if (object->traits() != static_cast<ClassClosure*>(m_toplevel->objectClass())->ivtable()->traits()) {
            TypeDescriber describer(m_toplevel);
            const Atom description = describer.describeTypeJSON(object->toAtom(), kMemberFlags);
            if (isObjectAtom(description)) {
                const Atom traits =
                    atomObject(description)
                        ->getAtomProperty(stringToAtom(m_core->internConstantStringLatin1("traits")));
                if (isObjectAtom(traits)) {
                    ScriptObject* lists = atomObject(traits);
                    result = writeTraitsMembers(
                        lists->getAtomProperty(stringToAtom(m_core->internConstantStringLatin1("variables"))),
                        object, prefix, prefixes);
                    if (result <= kNothing)
                        result = writeTraitsMembers(lists->getAtomProperty(stringToAtom(
                                                        m_core->internConstantStringLatin1("accessors"))),
                                                    object, prefix, prefixes);
                }
            }
        }
        for (int index = object->nextNameIndex(0); index > 0 && result <= kNothing;
             index = object->nextNameIndex(index)) {
            const Atom name = object->nextName(index);
            if (isStringAtom(name) && !object->getAtomPropertyIsEnumerable(name)) continue;
            result = writeDynamicName(object, name, prefix, prefixes);
        }
    }
    if (result > kNothing) return result;
    if (prefix != prefixes.first) write(prefixes.closing);
    write("}");
    leave(object, savedIndent);
    return kWritten;
}

// Only members of the public namespace (a null `uri`) are written: they are the ones a
// read of the member's name in the public namespace reaches.
JSONSerializer::Result JSONSerializer::writeTraitsMembers(Atom list, ScriptObject* object, String*& prefix,
                                                          const Prefixes& prefixes) {
    if (!isObjectAtom(list) || !atomObject(list)->asArray()) return kWritten;
    ArrayObject* members = atomObject(list)->asArray();
    const Atom accessKey = stringToAtom(m_core->internConstantStringLatin1("access"));
    const Atom nameKey = stringToAtom(m_core->internConstantStringLatin1("name"));
    const Atom uriKey = stringToAtom(m_core->internConstantStringLatin1("uri"));
    for (uint32_t i = 0; i < members->getLength(); ++i) {
        const Atom member = members->getUintProperty(i);
        if (!isObjectAtom(member)) continue;
        ScriptObject* described = atomObject(member);
        const Atom access = described->getAtomProperty(accessKey);
        if (!isStringAtom(access) || atomString(access)->length() == 0 ||
            atomString(access)->charAt(0) != 'r')
            continue;
        if (!isNullAtom(described->getAtomProperty(uriKey)) || isTransient(member)) continue;
        const Atom name = described->getAtomProperty(nameKey);
        const Atom value = m_toplevel->getPublicProperty(object->toAtom(), atomString(name));
        const Result result = serializeProperty(value, name, object->toAtom(), prefix, true);
        if (result > kNothing) return result;
        if (result == kWritten) prefix = prefixes.later;
    }
    return kWritten;
}

// A string name or an integer name from 0 to 2^32 - 1 (written as its decimal string);
// any other name is skipped.
JSONSerializer::Result JSONSerializer::writeDynamicName(ScriptObject* object, Atom name, String*& prefix,
                                                        const Prefixes& prefixes) {
    Atom key = name;
    if (isIntegerAtom(name)) {
        const int64_t index = atomInteger(name);
        if (index < 0 || index > int64_t(UINT32_MAX)) return kNothing;
    } else if (!isStringAtom(name)) {
        return kNothing;
    }
    const Atom value = object->getAtomProperty(name);
    const Result result = serializeProperty(value, key, object->toAtom(), prefix, true);
    if (result == kWritten) prefix = prefixes.later;
    return result;
}

bool JSONSerializer::isTransient(Atom member) {
    const Atom metadata =
        atomObject(member)->getAtomProperty(stringToAtom(m_core->internConstantStringLatin1("metadata")));
    if (!isObjectAtom(metadata) || !atomObject(metadata)->asArray()) return false;
    ArrayObject* entries = atomObject(metadata)->asArray();
    String* transient = m_core->internConstantStringLatin1("Transient");
    const Atom nameKey = stringToAtom(m_core->internConstantStringLatin1("name"));
    for (uint32_t i = 0; i < entries->getLength(); ++i) {
        const Atom entry = entries->getUintProperty(i);
        if (isObjectAtom(entry) && atomObject(entry)->getAtomProperty(nameKey) == stringToAtom(transient))
            return true;
    }
    return false;
}

// Elements that write nothing are written as null.
JSONSerializer::Result JSONSerializer::serializeArray(ScriptObject* arrayLike, uint32_t length) {
    Prefixes prefixes;
    String* savedIndent = nullptr;
    if (!enter(arrayLike, prefixes, savedIndent)) return kCycle;
    write("[");
    String* prefix = prefixes.first;
    for (uint32_t i = 0; i < length; ++i) {
        const Atom value = arrayLike->getUintProperty(i);
        const Result result =
            serializeProperty(value, m_core->doubleToAtom(double(i)), arrayLike->toAtom(), prefix, false);
        if (result == kNothing) {
            write(prefix);
            write("null");
        } else if (result != kWritten) {
            return result;
        }
        prefix = prefixes.later;
    }
    if (length > 0) write(prefixes.closing);
    write("]");
    leave(arrayLike, savedIndent);
    return kWritten;
}

void JSONSerializer::writePrefixPart(String* prefix, Atom key, bool writeKey) {
    write(prefix);
    if (!writeKey) return;
    writeQuoted(keyString(key));
    write(m_gap->isEmpty() ? ":" : ": ");
}

void JSONSerializer::write(const char* text) {
    m_output.append(text, std::strlen(text));
}

void JSONSerializer::write(String* text) {
    if (!text || text->isEmpty()) return;
    Utf8StringHolder utf8(text);
    m_output.append(utf8.data, size_t(utf8.length));
}

// Control characters, the quotation mark and the backslash are escaped; every other
// byte, `/` and non-ASCII ones included, is copied.
void JSONSerializer::writeQuoted(String* text) {
    Utf8StringHolder utf8(text);
    const char* bytes = utf8.data;
    const size_t length = size_t(utf8.length);
    m_output.append('"');
    size_t runStart = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = uint8_t(bytes[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        m_output.append(bytes + runStart, i - runStart);
        runStart = i + 1;
        switch (byte) {
            case 0x08:
                write("\\b");
                break;
            case 0x09:
                write("\\t");
                break;
            case 0x0A:
                write("\\n");
                break;
            case 0x0C:
                write("\\f");
                break;
            case 0x0D:
                write("\\r");
                break;
            case '"':
                write("\\\"");
                break;
            case '\\':
                write("\\\\");
                break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
                m_output.append(escape, 6);
            }
        }
    }
    m_output.append(bytes + runStart, length - runStart);
    m_output.append('"');
}

void JSONSerializer::writeNumber(double value) {
    if (MathUtils::isNaN(value) || MathUtils::isInfinite(value)) {
        write("null");
        return;
    }
    NumberChars chars;
    MathUtils::formatDouble(value, MathUtils::DTOSTR_NORMAL, 15, false, chars);
    m_output.append(chars.data(), size_t(chars.length()));
}

}  // namespace Quenvar
