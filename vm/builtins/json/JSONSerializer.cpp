#include "vm/builtins/json/JSONSerializer.h"

#include <cstring>

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/describetype/TypeDescriber.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AtomHashtable.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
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
      m_visiting(new (toplevel->core()->gc) HeapAtomHashtable(toplevel->core()->gc, 2)),
      m_toJSONName(toplevel->core()->internConstantStringLatin1("toJSON")),
      m_objectTraits(static_cast<ClassClosure*>(toplevel->objectClass())->ivtable()->traits()),
      m_arrayTraits(ArrayClass::of(toplevel)->ivtable()->traits()) {}

// The value goes into a holder under the empty name and is read back, as every later
// value is read from its holder.
String* JSONSerializer::serialize(Atom value) {
    ScriptObject* holder = static_cast<ObjectClass*>(m_toplevel->objectClass())->construct();
    const Atom emptyName = stringToAtom(m_core->emptyString);
    holder->setAtomProperty(emptyName, value);
    const Atom stored = holder->getAtomProperty(emptyName);
    switch (writeTree(stored, emptyName, holder->toAtom())) {
        case kWritten:
            return m_output.toString(m_core);
        case kNothing:
            return nullptr;
        case kCycle:
            m_toplevel->throwTypeError(ErrorId::JsonCyclicStructure);
        case kPending:
        case kOpened:
        case kClosed:
            break;
    }
    m_core->throwException(m_pendingException);
}

bool JSONSerializer::callCaught(Atom function, Atom receiver, Atom* args, int argc, Atom& result) {
    forgetKindsWithoutToJSON();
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
    const uint32_t tagBit = uint32_t(1) << atomKind(value);
    if (m_primitiveTagsWithoutToJSON & tagBit) return kUndefinedAtom;
    VTable* vtable = m_toplevel->toVTable(value);
    uintptr_t kind[2];
    bool known = false;
    const bool hasKind = lookupKind(value, vtable, kind, known);
    if (known) return kUndefinedAtom;
    const Multiname inAS3(m_as3ns, m_toJSONName);
    if (m_as3ns && m_toplevel->hasproperty(value, &inAS3, vtable))
        return m_toplevel->getproperty(value, &inAS3, vtable);
    const Multiname inPublic(m_core->findPublicNamespace(), m_toJSONName);
    if (m_toplevel->hasproperty(value, &inPublic, vtable))
        return m_toplevel->getproperty(value, &inPublic, vtable);
    if (!hasKind) {
        // The lookup may have run script code.
        forgetKindsWithoutToJSON();
        return kUndefinedAtom;
    }
    if (!isObjectAtom(value)) m_primitiveTagsWithoutToJSON |= tagBit;
    if (m_kindsWithoutToJSONCount < kKindsWithoutToJSON) {
        uintptr_t* const known = m_kindsWithoutToJSON[m_kindsWithoutToJSONCount++];
        known[0] = kind[0];
        known[1] = kind[1];
    }
    return kUndefinedAtom;
}

bool JSONSerializer::isPlain(const ScriptObject* object) const {
    const Traits* type = object->traits();
    return type == m_objectTraits || type == m_arrayTraits;
}

bool JSONSerializer::lookupKind(Atom value, VTable* vtable, uintptr_t (&kind)[2], bool& known) {
    ScriptObject* chain;
    if (isObjectAtom(value)) {
        ScriptObject* object = atomObject(value);
        // A plain object's own names are in its table, where the interned name that is no
        // index is its key.
        if (!isPlain(object) || object->getTable()->contains(stringToAtom(m_toJSONName))) return false;
        chain = object->getDelegate();
    } else if (isStringAtom(value) || isBooleanAtom(value) || isIntegerAtom(value) || isDoubleAtom(value)) {
        chain = m_toplevel->toPrototype(value);
    } else {
        return false;
    }
    kind[0] = reinterpret_cast<uintptr_t>(vtable);
    kind[1] = reinterpret_cast<uintptr_t>(chain);
    // A known kind's chain was found plain, and no script code has run since.
    known = knownWithoutToJSON(kind);
    if (known) return true;
    for (const ScriptObject* link = chain; link; link = link->getDelegate())
        if (!isPlain(link)) return false;
    return true;
}

bool JSONSerializer::knownWithoutToJSON(const uintptr_t (&kind)[2]) const {
    for (uint32_t i = 0; i < m_kindsWithoutToJSONCount; ++i)
        if (m_kindsWithoutToJSON[i][0] == kind[0] && m_kindsWithoutToJSON[i][1] == kind[1]) return true;
    return false;
}

String* JSONSerializer::keyString(Atom key) {
    return isStringAtom(key) ? atomString(key) : m_core->uintToString(uint32_t(atomInteger(key)));
}

// Writes one value after its separator (and its key, when `writeKey`), once toJSON and
// the replacer have had their say. An array or object is opened as a new level, whose
// members the caller writes.
JSONSerializer::Result JSONSerializer::writeValue(Atom value, Atom key, Atom holder, Separator separator,
                                                  bool writeKey) {
    if (!checkStackCaught()) return kPending;
    if (!isNullOrUndefinedAtom(value)) {
        const Atom toJSON = findToJSON(value);
        if (!isUndefinedAtom(toJSON) && m_core->istype(toJSON, m_core->objectModel->functionType())) {
            Atom keyArg = stringToAtom(keyString(key));
            if (!callCaught(toJSON, value, &keyArg, 1, value)) return kPending;
        }
    }
    if (m_replacer) {
        Atom args[2] = {stringToAtom(keyString(key)), value};
        if (!callCaught(m_replacer->toAtom(), holder, args, 2, value)) return kPending;
    }

    if (isNullAtom(value)) {
        writePrefixPart(separator, key, writeKey);
        write("null");
        return kWritten;
    }
    if (isUndefinedAtom(value) || isNamespaceAtom(value)) return kNothing;
    if (isObjectAtom(value)) {
        ScriptObject* object = atomObject(value);
        if (!isPlain(object) && m_core->istype(value, m_core->objectModel->functionType())) return kNothing;
        writePrefixPart(separator, key, writeKey);
        if (ArrayObject* array = object->asArray()) return openArray(array, array->getLengthProperty());
        if (isVectorType(m_core, object->traits())) return openArray(object, object->getLengthProperty());
        return openObject(object);
    }
    writePrefixPart(separator, key, writeKey);
    if (isStringAtom(value))
        writeQuoted(atomString(value));
    else if (isBooleanAtom(value))
        write(value == kTrueAtom ? "true" : "false");
    else if (isIntegerAtom(value))
        writeInteger(atomInteger(value));
    else
        writeNumber(m_core->toNumber(value));
    return kWritten;
}

// The limit is compared here first, so the frame is set up only when the check would act.
bool JSONSerializer::checkStackCaught() {
    const char here = 0;
    if (reinterpret_cast<uintptr_t>(&here) >= m_core->stackLimit) [[likely]]
        return true;
    ExceptionFrame frame(m_core);
    try {
        AvmCore::checkStack(m_core, nullptr);
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        m_pendingException = m_core->currentException;
        return false;
    }
}

// Writes the value and then, level by level, the members of every array and object it
// opens; a level is closed once its last member is written.
JSONSerializer::Result JSONSerializer::writeTree(Atom value, Atom key, Atom holder) {
    Result result = writeValue(value, key, holder, Separator::kNone, false);
    while (!m_levels.empty()) {
        if (result == kCycle || result == kPending) return result;
        if (result != kOpened) memberWritten(m_levels.back(), result);
        result = writeNextMember(m_levels.back());
        if (result == kClosed) {
            closeLevel();
            result = kWritten;
        }
    }
    return result;
}

Atom JSONSerializer::levelValue(uint32_t slot) const {
    const Atom value = m_levelValues->denseElement(slot);
    return value ? value : m_levelValues->getUintProperty(slot);
}

bool JSONSerializer::isVisiting(Atom object) const {
    const size_t depth = m_levels.size();
    for (size_t d = 0; d < depth && d < kScannedLevels; ++d)
        if (levelValue(uint32_t(kValuesPerLevel * d)) == object) return true;
    return depth > kScannedLevels && m_visiting->contains(object);
}

bool JSONSerializer::enter(ScriptObject* object, Level::Source source, uint32_t length) {
    const Atom atom = object->toAtom();
    if (isVisiting(atom)) return false;
    if (m_levels.size() >= kScannedLevels) m_visiting->add(atom, kTrueAtom);
    m_levels.push_back(Level{source, false, 0, length});
    if (!m_levelValues) m_levelValues = ArrayClass::of(m_toplevel)->newArray(0);
    m_levelValues->setUintProperty(innermostValuesSlot(), atom);
    return true;
}

void JSONSerializer::closeLevel() {
    const Level& level = m_levels.back();
    const bool isArray = level.source == Level::kElements;
    if (level.wroteMember && !m_gap->isEmpty()) {
        write("\n");
        writeIndent(m_levels.size() - 1);
    }
    write(isArray ? "]" : "}");
    const uint32_t slot = innermostValuesSlot();
    if (m_levels.size() > kScannedLevels) m_visiting->remove(levelValue(slot));
    for (uint32_t i = 0; i < kValuesPerLevel; ++i) m_levelValues->setUintProperty(slot + i, kUndefinedAtom);
    m_levels.pop_back();
}

void JSONSerializer::writeIndent(size_t depth) {
    for (size_t i = 0; i < depth; ++i) write(m_gap);
}

// Elements that write nothing are written as null.
JSONSerializer::Result JSONSerializer::openArray(ScriptObject* arrayLike, uint32_t length) {
    if (!enter(arrayLike, Level::kElements, length)) return kCycle;
    write("[");
    return kOpened;
}

// The members of a property list, or the declared members of the object's type and
// then its enumerable dynamic properties.
JSONSerializer::Result JSONSerializer::openObject(ScriptObject* object) {
    if (m_propertyList) {
        if (!enter(object, Level::kPropertyList, m_propertyList->getLengthProperty())) return kCycle;
        write("{");
        return kOpened;
    }
    if (!enter(object, Level::kDynamic, 0)) return kCycle;
    write("{");
    // A plain Object declares nothing that the description would show.
    if (object->traits() == static_cast<ClassClosure*>(m_toplevel->objectClass())->ivtable()->traits())
        return kOpened;
    TypeDescriber describer(m_toplevel);
    const Atom description = describer.describeTypeJSON(object->toAtom(), kMemberFlags);
    if (!isObjectAtom(description)) return kOpened;
    const Atom traits =
        atomObject(description)->getAtomProperty(stringToAtom(m_core->internConstantStringLatin1("traits")));
    if (!isObjectAtom(traits)) return kOpened;
    ScriptObject* lists = atomObject(traits);
    // The member lists are reachable only from here: the level's values keep them while
    // the members are written.
    const uint32_t slot = innermostValuesSlot();
    m_levelValues->setUintProperty(
        slot + 1, lists->getAtomProperty(stringToAtom(m_core->internConstantStringLatin1("variables"))));
    m_levelValues->setUintProperty(
        slot + 2, lists->getAtomProperty(stringToAtom(m_core->internConstantStringLatin1("accessors"))));
    m_levels.back().source = Level::kVariables;
    return kOpened;
}

void JSONSerializer::memberWritten(Level& level, Result result) {
    if (level.source == Level::kElements) {
        if (result == kNothing) {
            writeSeparator(level.wroteMember ? Separator::kLater : Separator::kFirst);
            write("null");
        }
        level.wroteMember = true;
    } else if (result == kWritten) {
        level.wroteMember = true;
    }
}

// Writes the level's next member that is there to write, or answers kClosed when none
// is left.
JSONSerializer::Result JSONSerializer::writeNextMember(Level& level) {
    const uint32_t slot = innermostValuesSlot();
    const Atom holder = levelValue(slot);
    ScriptObject* object = atomObject(holder);
    const Separator separator = level.wroteMember ? Separator::kLater : Separator::kFirst;
    // Reading a member of an object that is not plain may run a getter or a proxy's code;
    // elements are read natively.
    if (level.source != Level::kElements && !isPlain(object)) forgetKindsWithoutToJSON();
    switch (level.source) {
        case Level::kElements: {
            if (level.next >= level.length) return kClosed;
            const uint32_t i = level.next++;
            // An Array's own dense entry is what reading the element gives.
            Atom element =
                object->traits() == m_arrayTraits ? static_cast<ArrayObject*>(object)->denseElement(i) : 0;
            if (!element) element = object->getUintProperty(i);
            const Atom key = i <= uint32_t(INT32_MAX) ? uintToAtom(i) : m_core->doubleToAtom(double(i));
            return writeValue(element, key, holder, separator, false);
        }
        case Level::kPropertyList: {
            if (level.next >= level.length) return kClosed;
            const Atom item = m_propertyList->getUintProperty(level.next++);
            if (!isStringAtom(item)) return writeDynamicName(object, item, separator);
            return writeValue(m_toplevel->getPublicProperty(holder, atomString(item)), item, holder,
                              separator, true);
        }
        case Level::kVariables:
        case Level::kAccessors: {
            const uint32_t listSlot = slot + (level.source == Level::kAccessors ? 2 : 1);
            const Atom name = nextTraitsMember(m_levelValues->getUintProperty(listSlot), level.next);
            if (name == kUndefinedAtom) {
                level.source = level.source == Level::kVariables ? Level::kAccessors : Level::kDynamic;
                level.next = 0;
                return kNothing;
            }
            return writeValue(m_toplevel->getPublicProperty(holder, atomString(name)), name, holder,
                              separator, true);
        }
        case Level::kDynamic:
            if (object->traits() == m_objectTraits) return writeNextOwnProperty(level, object, separator);
            while (true) {
                const int index = object->nextNameIndex(int(level.next));
                if (index <= 0) return kClosed;
                level.next = uint32_t(index);
                const Atom name = object->nextName(index);
                if (isStringAtom(name) && !object->getAtomPropertyIsEnumerable(name)) continue;
                return writeDynamicName(object, name, separator);
            }
    }
    return kClosed;
}

// A plain Object's table is read directly, in the order of its enumeration: a name it
// hands out is live, an enumerable one when it is a string, and its own value is what
// reading the name gives.
JSONSerializer::Result JSONSerializer::writeNextOwnProperty(Level& level, ScriptObject* object,
                                                            Separator separator) {
    AtomHashtable* table = object->getTable();
    while (true) {
        const uint32_t index = table->nextIndex(level.next);
        if (index == 0) return kClosed;
        level.next = index;
        const Atom name = table->keyAt(index);
        if (isIntegerAtom(name)) {
            const int64_t value = atomInteger(name);
            if (value < 0 || value > int64_t(UINT32_MAX)) continue;
        } else if (!isStringAtom(name)) {
            continue;
        }
        return writeValue(table->valueAt(index), name, object->toAtom(), separator, true);
    }
}

// The name of the next readable, non-transient member of a description list from
// `next` on, which moves past it; undefined when there is none. Only members of the
// public namespace (a null `uri`) count: they are the ones a read of the member's name
// in the public namespace reaches.
Atom JSONSerializer::nextTraitsMember(Atom list, uint32_t& next) {
    if (!isObjectAtom(list) || !atomObject(list)->asArray()) return kUndefinedAtom;
    ArrayObject* members = atomObject(list)->asArray();
    const Atom accessKey = stringToAtom(m_core->internConstantStringLatin1("access"));
    const Atom nameKey = stringToAtom(m_core->internConstantStringLatin1("name"));
    const Atom uriKey = stringToAtom(m_core->internConstantStringLatin1("uri"));
    while (next < members->getLength()) {
        const Atom member = members->getUintProperty(next++);
        if (!isObjectAtom(member)) continue;
        ScriptObject* described = atomObject(member);
        const Atom access = described->getAtomProperty(accessKey);
        if (!isStringAtom(access) || atomString(access)->length() == 0 ||
            atomString(access)->charAt(0) != 'r')
            continue;
        if (!isNullAtom(described->getAtomProperty(uriKey)) || isTransient(member)) continue;
        return described->getAtomProperty(nameKey);
    }
    return kUndefinedAtom;
}

// A string name or an integer name from 0 to 2^32 - 1 (written as its decimal string);
// any other name is skipped.
JSONSerializer::Result JSONSerializer::writeDynamicName(ScriptObject* object, Atom name,
                                                        Separator separator) {
    if (isIntegerAtom(name)) {
        const int64_t index = atomInteger(name);
        if (index < 0 || index > int64_t(UINT32_MAX)) return kNothing;
    } else if (!isStringAtom(name)) {
        return kNothing;
    }
    return writeValue(object->getAtomProperty(name), name, object->toAtom(), separator, true);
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

// Inside a level of depth d the first member follows "\n" and d gaps, a later one ",\n"
// and d gaps; without a gap only later members have a separator, the comma.
void JSONSerializer::writeSeparator(Separator separator) {
    if (separator == Separator::kNone) return;
    if (m_gap->isEmpty()) {
        if (separator == Separator::kLater) write(",");
        return;
    }
    write(separator == Separator::kLater ? ",\n" : "\n");
    writeIndent(m_levels.size());
}

void JSONSerializer::writePrefixPart(Separator separator, Atom key, bool writeKey) {
    writeSeparator(separator);
    if (!writeKey) return;
    writeQuoted(keyString(key));
    write(m_gap->isEmpty() ? ":" : ": ");
}

void JSONSerializer::write(const char* text) {
    m_output.appendAscii(text, std::strlen(text));
}

void JSONSerializer::write(String* text) {
    if (text && !text->isEmpty()) writeUnits(text, false);
}

void JSONSerializer::writeQuoted(String* text) {
    if (writeShortQuoted(text)) return;
    m_output.appendAscii('"');
    if (!text->isEmpty()) writeUnits(text, true);
    m_output.appendAscii('"');
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr double kTwoTo53 = 9007199254740992.0;

// Whether one of eight Latin-1 units is escaped: a control character, the quotation
// mark or the backslash. The subtractions borrow only out of a byte below 0x80 that is
// flagged itself, so a word that answers false has no such unit.
bool wordNeedsEscape(uint64_t word) {
    const uint64_t quote = word ^ (kEveryByte * '"');
    const uint64_t backslash = word ^ (kEveryByte * '\\');
    return ((word - kEveryByte * 0x20) | (quote - kEveryByte) | (backslash - kEveryByte)) & ~word &
           (kEveryByte * 0x80);
}

bool isEscaped(uint32_t unit) {
    return unit < 0x20 || unit == '"' || unit == '\\';
}

uint32_t orOfLatin1(const uint8_t* units, int32_t length) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < length; ++i) bits |= units[i];
    return bits;
}

bool isSurrogateUnit(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The text of an escaped unit, in `escape`; answers its length.
uint32_t escapeOf(uint8_t unit, char (&escape)[6]) {
    static const char kHex[] = "0123456789abcdef";
    char shortForm = 0;
    switch (unit) {
        case 0x08:
            shortForm = 'b';
            break;
        case 0x09:
            shortForm = 't';
            break;
        case 0x0A:
            shortForm = 'n';
            break;
        case 0x0C:
            shortForm = 'f';
            break;
        case 0x0D:
            shortForm = 'r';
            break;
        case '"':
        case '\\':
            shortForm = char(unit);
            break;
        default:
            break;
    }
    escape[0] = '\\';
    if (shortForm) {
        escape[1] = shortForm;
        return 2;
    }
    escape[1] = 'u';
    escape[2] = '0';
    escape[3] = '0';
    escape[4] = kHex[unit >> 4];
    escape[5] = kHex[unit & 15];
    return 6;
}

// The quoted, escaped text written from `units` to `out` as writeUnits writes it, with
// room for six output units per unit and two quotes; answers the units written.
template <typename Out, typename In>
size_t writeQuotedUnits(Out* out, const In* units, int32_t length) {
    Out* at = out;
    *at++ = '"';
    for (int32_t i = 0; i < length; ++i) {
        const In unit = units[i];
        if (isEscaped(unit)) {
            char escape[6];
            const uint32_t count = escapeOf(uint8_t(unit), escape);
            for (uint32_t k = 0; k < count; ++k) at[k] = Out(uint8_t(escape[k]));
            at += count;
        } else if (sizeof(In) > 1 && isSurrogateUnit(unit)) {
            if (unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                *at++ = Out(unit);
                *at++ = Out(units[++i]);
            } else {
                *at++ = Out(0xFFFD);
            }
        } else {
            *at++ = Out(unit);
        }
    }
    *at++ = '"';
    return size_t(at - out);
}

}  // namespace

// The units of the text, with control characters, the quotation mark and the backslash
// escaped when `escape`; every other unit, `/` and non-ASCII ones included, is copied,
// but for a surrogate that is not part of a pair, which is written as U+FFFD. Runs that
// need no work are copied whole.
void JSONSerializer::writeUnits(String* text, bool escape) {
    const int32_t length = text->length();
    if (text->is8Bit()) {
        const uint8_t* units = text->chars8();
        if (!escape) {
            m_output.noteUnitBits(text->isSevenBit() ? 0 : orOfLatin1(units, length));
            m_output.appendLatin1(units, size_t(length));
            return;
        }
        uint64_t unitBits = 0;
        int32_t runStart = 0;
        for (int32_t i = 0; i < length;) {
            uint64_t word;
            if (length - i >= 8 && (std::memcpy(&word, units + i, sizeof word), !wordNeedsEscape(word))) {
                unitBits |= word;
                i += 8;
                continue;
            }
            const uint8_t unit = units[i];
            unitBits |= unit;
            if (!isEscaped(unit)) {
                ++i;
                continue;
            }
            m_output.appendLatin1(units + runStart, size_t(i - runStart));
            writeEscape(unit);
            runStart = ++i;
        }
        m_output.appendLatin1(units + runStart, size_t(length - runStart));
        m_output.noteUnitBits((unitBits & (kEveryByte * 0x80)) ? 0x80 : 0);
        return;
    }
    const char16_t* units = text->chars16();
    int32_t runStart = 0;
    for (int32_t i = 0; i < length;) {
        const char16_t unit = units[i];
        if (!(escape && isEscaped(unit)) && !isSurrogateUnit(unit)) {
            ++i;
            continue;
        }
        if (isSurrogateUnit(unit) && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            i += 2;
            continue;
        }
        m_output.append16(units + runStart, size_t(i - runStart));
        if (isSurrogateUnit(unit)) {
            const char16_t replacement = 0xFFFD;
            m_output.append16(&replacement, 1);
        } else {
            writeEscape(uint8_t(unit));
        }
        runStart = ++i;
    }
    m_output.append16(units + runStart, size_t(length - runStart));
}

// A short text is written in place in one pass when the current block has room for its
// longest escaped form: 8-bit text in either width of the buffer, 16-bit text once the
// buffer is wide. False, with nothing written, otherwise.
bool JSONSerializer::writeShortQuoted(String* text) {
    const int32_t length = text->length();
    if (length > kShortText) return false;
    void* const room = m_output.room(6 * size_t(length) + 2);
    if (!room) return false;
    if (text->is8Bit()) {
        const uint8_t* units = text->chars8();
        if (m_output.isWide()) {
            m_output.commit(writeQuotedUnits(static_cast<char16_t*>(room), units, length));
            return true;
        }
        if (!text->isSevenBit()) m_output.noteUnitBits(orOfLatin1(units, length));
        m_output.commit(writeQuotedUnits(static_cast<uint8_t*>(room), units, length));
        return true;
    }
    if (!m_output.isWide()) return false;
    m_output.commit(writeQuotedUnits(static_cast<char16_t*>(room), text->chars16(), length));
    return true;
}

void JSONSerializer::writeEscape(uint8_t byte) {
    char escape[6];
    m_output.appendAscii(escape, escapeOf(byte, escape));
}

// An integer atom's value is exact as a double and below 2^53, where the number's
// shortest form is its decimal digits.
void JSONSerializer::writeInteger(int64_t value) {
    char digits[24];
    int32_t length = int32_t(sizeof digits);
    const char* first = MathUtils::integerToChars(value, digits + sizeof digits, length, 10, false);
    m_output.appendAscii(first, size_t(length));
}

// An integral value of magnitude below 2^53 is written as an integer atom's is; -0
// writes 0 either way.
void JSONSerializer::writeNumber(double value) {
    if (value > -kTwoTo53 && value < kTwoTo53 && value == double(int64_t(value))) {
        writeInteger(int64_t(value));
        return;
    }
    if (MathUtils::isNaN(value) || MathUtils::isInfinite(value)) {
        write("null");
        return;
    }
    NumberChars chars;
    MathUtils::formatDouble(value, MathUtils::DTOSTR_NORMAL, 15, false, chars);
    m_output.appendAscii(chars.data(), size_t(chars.length()));
}

}  // namespace Quenvar
