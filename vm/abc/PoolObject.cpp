#include "vm/abc/PoolObject.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "base/vmpi/RandomBlock.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolStringTable.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsInPoolLookup.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/methods/MethodDebugInfo.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

uint32_t readVersionWord(const uint8_t* firstByte) {
    if (!firstByte) return 0;
    return uint32_t(firstByte[0]) | uint32_t(firstByte[1]) << 8 | uint32_t(firstByte[2]) << 16 |
           uint32_t(firstByte[3]) << 24;
}

// An interned string that a pool hands out is used through plain pointers by code that
// never counts it, so its count must never reach zero: raising the count takes it out
// of the zero-count table, and a count raised to saturation turns sticky.
void makePermanent(String* string) {
    while (string->composite() != 0 && !string->isSticky()) string->incrementRef();
}

Traits* builtinType(AvmCore* core, BuiltinTypeCode kind) {
    return core->builtinTraits[kind - 1];
}

bool isIntegralDouble(double value) {
    return std::isfinite(value) && std::trunc(value) == value;
}

// Whether a default value suits a declared type of builtin kind `kind`.
bool defaultSuitsType(Atom value, uint32_t kind) {
    switch (kind) {
        case kBuiltinTypeNone:
            return true;
        case kBuiltinTypeBoolean:
            return isBooleanAtom(value);
        case kBuiltinTypeInt:
            if (isIntegerAtom(value))
                return atomInteger(value) >= INT32_MIN && atomInteger(value) <= INT32_MAX;
            return isDoubleAtom(value) && isIntegralDouble(atomDouble(value));
        case kBuiltinTypeUint:
            if (isIntegerAtom(value))
                return atomInteger(value) >= 0 && atomInteger(value) <= int64_t(UINT32_MAX);
            return isDoubleAtom(value) && isIntegralDouble(atomDouble(value)) && atomDouble(value) >= 0;
        case kBuiltinTypeNamespace:
            return isNamespaceAtom(value) || isNullAtom(value);
        case kBuiltinTypeNumber:
            return isNumberAtom(value);
        case kBuiltinTypeObject:
            return !isUndefinedAtom(value);
        case kBuiltinTypeString:
            return isStringAtom(value) || isNullAtom(value);
        default:
            return isNullAtom(value);
    }
}

}  // namespace

PoolObject::PoolObject(AvmCore* core, CodeBuffer* code, const uint8_t* firstByte, ApiVersion apiVersion)
    : core(core),
      intConstants(core->gc, 0),
      uintConstants(core->gc, 0),
      doubleConstants(core->gc, 0),
      namespaces(core->gc, 0),
      namespaceSets(core->gc, 0),
      multinameOffsets(core->gc, 0),
      metadataNameOffsets(core->gc, 0),
      namedTraits(NameReferenceTable<Traits>::create(core->gc, kNameTableCapacity)),
      cachedTraits(NameReferenceTable<Traits>::create(core->gc, kNameTableCapacity)),
      namedScripts(NameReferenceTable<MethodInfo>::create(core->gc, kNameTableCapacity)),
      cachedScripts(NameReferenceTable<MethodInfo>::create(core->gc, kNameTableCapacity)),
      code(code),
      firstByte(firstByte),
      version(readVersionWord(firstByte)),
      classTraits(core->gc, 0),
      scriptTraits(core->gc, 0),
      methods(core->gc, 0),
      methodDebugInfos(core->gc, 0),
      methodNameEntries(core->gc, 0),
      apiVersion(apiVersion) {}

PoolObject::~PoolObject() {
    if (Zunder::GC::gcOf(this)->isSweeping()) return;
    doubleConstants.~GCList();
    namespaces.~RCList();
    namespaceSets.~GCList();
    classTraits.~GCList();
    scriptTraits.~GCList();
    methods.~GCList();
    methodDebugInfos.~GCList();
}

bool PoolObject::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    doubleConstants.gcTrace(gc);
    namespaces.gcTrace(gc);
    namespaceSets.gcTrace(gc);
    gc->traceObjectPointer(domain);
    gc->traceObjectPointer(namedTraits);
    gc->traceObjectPointer(cachedTraits);
    gc->traceObjectPointer(namedScripts);
    gc->traceObjectPointer(cachedScripts);
    gc->traceObjectPointer(code);
    classTraits.gcTrace(gc);
    scriptTraits.gcTrace(gc);
    methods.gcTrace(gc);
    methodDebugInfos.gcTrace(gc);
    gc->traceObjectPointer(m_resolvedNames);
    gc->traceObjectPointer(m_strings);
    return false;
}

// An unchecked read of up to five 7-bit groups, for bytes the parser has already
// checked.
uint32_t PoolObject::readU30(const uint8_t*& position) {
    const uint8_t* p = position;
    uint32_t value = p[0];
    if (value & 0x80) {
        value = (value & 0x7F) | uint32_t(p[1]) << 7;
        if (value & 0x4000) {
            value = (value & 0x3FFF) | uint32_t(p[2]) << 14;
            if (value & 0x200000) {
                value = (value & 0x1FFFFF) | uint32_t(p[3]) << 21;
                if (value & 0x10000000) {
                    value = (value & 0x0FFFFFFF) | uint32_t(p[4]) << 28;
                    position = p + 5;
                    return value;
                }
                position = p + 4;
                return value;
            }
            position = p + 3;
            return value;
        }
        position = p + 2;
        return value;
    }
    position = p + 1;
    return value;
}

// ----- filling

void PoolObject::initStrings(uint32_t count, const uint8_t* sectionStart, const uint8_t* sectionEnd) {
    PoolStringTable* table = PoolStringTable::create(core->gc, this, count);
    m_stringSectionStart = sectionStart;
    m_stringSectionEnd = sectionEnd;
    table->setString(0, core->emptyString);
    m_strings = table;
    stringCount = table->count();
}

void PoolObject::setRawString(uint32_t index, const uint8_t* position) {
    assert(position >= m_stringSectionStart && position < m_stringSectionEnd);
    m_strings->setRaw(index, position);
}

void PoolObject::clearStrings() {
    m_stringSectionStart = nullptr;
    m_stringSectionEnd = nullptr;
    if (m_strings) m_strings->clear();
}

void PoolObject::addMultinameOffset(const uint8_t* position) {
    multinameOffsets.add(uint32_t(position - firstByte));
}

const uint8_t* PoolObject::multinamePosition(uint32_t index) const {
    return firstByte + multinameOffsets.get(index);
}

// ----- lookups

// Decodes a string on first use from its place in the block, interned and kept for the
// pool's lifetime.
String* PoolObject::getString(uint32_t index) {
    PoolStringTable* table = m_strings;
    if (!table->isRaw(index)) return table->stringAt(index);
    const uint8_t* position = reinterpret_cast<const uint8_t*>(table->entry(index));
    const uint32_t length = readU30(position);
    String* string = core->internStringUTF8(position, int32_t(length), true);
    makePermanent(string);
    table->setString(index, string);
    return string;
}

// A multiname from its entry, by kind; a type name is its base's name with the
// parameter's index.
void PoolObject::decodeNameAt(const uint8_t* position, Multiname& name) {
    const uint8_t kind = *position++;
    auto nameFrom = [&](uint32_t index) { return index ? getString(index) : nullptr; };
    switch (kind) {
        case kQName:
        case kQNameAttribute: {
            const uint32_t nsIndex = readU30(position);
            const uint32_t nameIndex = readU30(position);
            name.setNamespace(nsIndex ? namespaceAt(nsIndex) : nullptr);
            name.setName(nameFrom(nameIndex));
            name.setFlags(Multiname::kQName | (kind == kQNameAttribute ? Multiname::kAttribute : 0));
            break;
        }
        case kMultiname:
        case kMultinameAttribute: {
            const uint32_t nameIndex = readU30(position);
            const uint32_t setIndex = readU30(position);
            name.setName(nameFrom(nameIndex));
            name.setNamespaceSet(namespaceSetAt(setIndex));
            name.setFlags(Multiname::kNamespaceSet |
                          (kind == kMultinameAttribute ? Multiname::kAttribute : 0));
            break;
        }
        case kRTQName:
        case kRTQNameAttribute: {
            const uint32_t nameIndex = readU30(position);
            name.setName(nameFrom(nameIndex));
            name.setNamespace(nullptr);
            name.setFlags(Multiname::kQName | Multiname::kRuntimeNamespace |
                          (kind == kRTQNameAttribute ? Multiname::kAttribute : 0));
            break;
        }
        case kRTQNameL:
        case kRTQNameLAttribute:
            name.setName(nullptr);
            name.setNamespace(nullptr);
            name.setFlags(Multiname::kQName | Multiname::kRuntimeNamespace | Multiname::kRuntimeName |
                          (kind == kRTQNameLAttribute ? Multiname::kAttribute : 0));
            break;
        case kMultinameL:
        case kMultinameLAttribute: {
            const uint32_t setIndex = readU30(position);
            name.setName(nullptr);
            name.setNamespaceSet(namespaceSetAt(setIndex));
            name.setFlags(Multiname::kRuntimeName | Multiname::kNamespaceSet |
                          (kind == kMultinameLAttribute ? Multiname::kAttribute : 0));
            break;
        }
        case kTypeName: {
            const uint32_t baseIndex = readU30(position);
            readU30(position);  // the parameter count, always 1
            const uint32_t parameterIndex = readU30(position);
            // A base that is itself a type name would decode without end: such blocks are
            // refused when loaded, and the name is left as it was.
            if (baseIndex == 0 || baseIndex >= multinameCount() || *multinamePosition(baseIndex) == kTypeName)
                break;
            decodeNameAt(multinamePosition(baseIndex), name);
            name.setTypeParameter(parameterIndex);
            break;
        }
        default:
            break;
    }
}

// The name of a definition: a compile-time name with both parts, and outside the
// builtin block a qualified one; anything else is a wrong-type entry.
void PoolObject::qualifiedNameAt(uint32_t index, Multiname& name, Toplevel* toplevel) {
    const uint32_t count = multinameCount();
    if (index == 0 || index >= count) cpoolIndexOutOfRange(toplevel, index, count);
    decodeNameAt(multinamePosition(index), name);
    const uint32_t refused = Multiname::kAttribute | Multiname::kRuntimeNamespace | Multiname::kRuntimeName;
    const bool hasBothParts = name.getName() && (name.isNamespaceSet() ? name.getNamespaceSet() != nullptr
                                                                       : name.getNamespace() != nullptr);
    if ((name.getFlags() & refused) || !hasBothParts || (!name.isQName() && !isBuiltin))
        cpoolEntryWrongType(toplevel, index);
}

// The type a name denotes in this pool's domain, a vector type for a type name; index
// 0 is the any type (null). An unknown, ambiguous or (where not allowed) void type is a
// fault, which stops the process when there is no toplevel.
Traits* PoolObject::typeFromName(uint32_t index, Toplevel* toplevel, bool allowVoid) {
    if (index == 0) return nullptr;
    const uint32_t count = multinameCount();
    if (index >= count) cpoolIndexOutOfRange(toplevel, index, count);
    Multiname name;
    decodeNameAt(multinamePosition(index), name);
    bool ambiguous = false;
    Traits* type = findTraitsByMultiname(name, ambiguous);
    if (ambiguous) {
        if (!toplevel) Zunder::immediateStop();
        toplevel->throwReferenceError(ErrorId::AmbiguousBinding, &name, nullptr);
    }
    if (name.isParameterizedType()) {
        Traits* parameter = typeFromName(name.getTypeParameter(), toplevel, false);
        type = vectorTypeOf(toplevel, type, parameter);
    }
    if (!type) {
        if (!toplevel) Zunder::immediateStop();
        toplevel->throwVerifyError(ErrorId::ClassNotFound, core->multinameToErrorString(&name));
    }
    if (!allowVoid && type->builtinType() == kBuiltinTypeVoid) {
        if (!toplevel) Zunder::immediateStop();
        toplevel->throwVerifyError(ErrorId::VoidOnlyAsReturnType);
    }
    return type;
}

// Vector of Number, int, uint and * are builtin types; a vector of any other type is
// made once, named after its parameter, and kept in the parameter's pool.
Traits* PoolObject::vectorTypeOf(Toplevel* toplevel, Traits* base, Traits* parameter) {
    Traits* vectorType = builtinType(core, kBuiltinTypeVector);
    if (!base || base != vectorType) return nullptr;
    if (!parameter) return builtinType(core, kBuiltinTypeVectorObject);
    switch (parameter->builtinType()) {
        case kBuiltinTypeNumber:
            return builtinType(core, kBuiltinTypeVectorDouble);
        case kBuiltinTypeInt:
            return builtinType(core, kBuiltinTypeVectorInt);
        case kBuiltinTypeUint:
            return builtinType(core, kBuiltinTypeVectorUint);
        default:
            break;
    }
    // Types the VM makes itself belong to no pool; their vectors go with this one.
    PoolObject* parameterPool = parameter->pool() ? parameter->pool() : this;
    String* name = parameterPool->vectorParameterName(parameter);
    Namespace* ns = vectorType->ns();
    if (Traits* found = parameterPool->findTraitsByNameAndNS(name, ns)) return found;
    Traits* objectVector = builtinType(core, kBuiltinTypeVectorObject);
    Traits* made = Traits::createVectorType(objectVector, name, ns, objectVector, parameter);
    made->resolve(toplevel);
    parameterPool->addNamedTraits(name, ns, made);
    return made;
}

// "Vector.<T>" with the parameter's qualified name; a private namespace is told apart
// by its pool index, and a class type's trailing "$" is dropped.
String* PoolObject::vectorParameterName(Traits* parameter) {
    StringBuffer text(core);
    text.writeCString("Vector.<");
    const Namespace* ns = parameter->ns();
    if (ns && ns->getKind() == Namespace::kPrivate)
        text.writeCString("_PrivateNS_").writeInt(namespaceIndexOf(ns));
    if (ns && !ns->isPublic()) text.writeString(ns->getURI()).writeCString("::");
    if (String* typeName = parameter->name()) {
        const int32_t length = typeName->length();
        const bool trailingDollar = length > 0 && typeName->charAt(length - 1) == u'$';
        text.writeString(trailingDollar ? typeName->substring(0, length - 1) : typeName);
    }
    text.writeChar('>');
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length()));
}

int32_t PoolObject::namespaceIndexOf(const Namespace* ns) const {
    const uint32_t count = namespaces.length();
    for (uint32_t i = 1; i < count; ++i) {
        const Namespace* entry = namespaces.get(i);
        if (entry && entry->equalTo(ns)) return int32_t(i);
    }
    return -1;
}

// A declared default value: index 0 gives the type's zero (undefined, false, 0, NaN or
// null); any other must be a constant of a kind that suits the type (VerifyError 1102
// otherwise).
Atom PoolObject::defaultValueOf(Toplevel* toplevel, uint32_t index, uint32_t kind, Traits* type) {
    const uint32_t builtinKind = type ? type->builtinType() : uint32_t(kBuiltinTypeNone);
    if (index == 0) {
        switch (builtinKind) {
            case kBuiltinTypeNone:
                return kUndefinedAtom;
            case kBuiltinTypeBoolean:
                return kFalseAtom;
            case kBuiltinTypeInt:
            case kBuiltinTypeUint:
                return kIntegerZeroAtom;
            case kBuiltinTypeNamespace:
                return kNullNamespaceAtom;
            case kBuiltinTypeNumber:
                return core->nanAtom;
            case kBuiltinTypeString:
                return kNullStringAtom;
            default:
                return kNullObjectAtom;
        }
    }
    auto bounded = [&](uint32_t count) {
        if (index >= count) cpoolIndexOutOfRange(toplevel, index, count);
    };
    Atom value;
    switch (kind) {
        case kUtf8Value:
            bounded(stringCount);
            value = getString(index)->toAtom();
            break;
        case kIntValue:
            bounded(intCount);
            value = intToAtom(intConstants.get(index));
            break;
        case kUintValue:
            bounded(uintCount);
            value = uintToAtom(uintConstants.get(index));
            break;
        case kDoubleValue:
            // Read past the pool would be outside the block: the bound holds for doubles too.
            bounded(doubleCount);
            value = reinterpret_cast<Atom>(doubleConstants.get(index)) | kAtomTagDouble;
            break;
        case kPrivateNamespaceValue:
        case kNamespaceValue:
        case kPackageNamespaceValue:
        case kPackageInternalNamespaceValue:
        case kProtectedNamespaceValue:
        case kExplicitNamespaceValue:
        case kStaticProtectedNamespaceValue:
            bounded(namespaceCount);
            value = namespaceAt(index)->toAtom();
            break;
        case kFalseValue:
            value = kFalseAtom;
            break;
        case kTrueValue:
            value = kTrueAtom;
            break;
        case kNullValue:
            value = kNullObjectAtom;
            break;
        default:
            value = 0;
            break;
    }
    const bool legalKind = value != 0;
    if (legalKind && defaultSuitsType(value, builtinKind)) return value;
    if (!toplevel) Zunder::immediateStop();
    if (!type) toplevel->throwVerifyError(ErrorId::CorruptAbc);
    toplevel->throwVerifyError(ErrorId::IllegalDefaultValue, core->traitsToErrorString(type));
}

// Decodes every multiname once, for the method names that refer to one.
void PoolObject::buildResolvedNames() {
    if (m_resolvedNames) return;
    const uint32_t count = multinameCount();
    ResolvedNameTable* table = ResolvedNameTable::create(core->gc, count);
    table->setFinalizer(&ResolvedNameTable::clearEntries);
    m_resolvedNames = table;
    for (uint32_t i = 1; i < count; ++i) {
        Multiname name;
        decodeNameAt(multinamePosition(i), name);
        table->set(i, name);
    }
}

// A method's name as the block gives it: a negative entry is a trait's multiname (with
// its namespace's URI when not public), a positive one a string index.
String* PoolObject::methodNameOf(uint32_t methodIndex) {
    if (!core->methodNames || methodIndex >= methodNameEntries.length()) return nullptr;
    const int32_t entry = methodNameEntries.get(methodIndex);
    if (entry < 0) {
        buildResolvedNames();
        const uint32_t nameIndex = uint32_t(-int64_t(entry));
        if (nameIndex >= m_resolvedNames->count()) return nullptr;
        const Multiname& name = m_resolvedNames->at(nameIndex);
        StringBuffer text(core);
        const Namespace* ns = name.getNamespace();
        if (ns && !ns->isPublic()) text.writeString(ns->getURI()).writeCString("::");
        if (name.getName()) text.writeString(name.getName());
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length()));
    }
    if (entry > 0 && uint32_t(entry) < stringCount) return getString(uint32_t(entry));
    return nullptr;
}

bool PoolObject::hasMetadataNamed(const uint8_t* position, const String* name) {
    const uint32_t count = readU30(position);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = readU30(position);
        if (index >= metadataCount || index >= metadataNameOffsets.length()) return false;
        const uint8_t* entry = firstByte + metadataNameOffsets.get(index);
        const uint32_t nameIndex = readU30(entry);
        if (nameIndex < stringCount && getString(nameIndex) == name) return true;
    }
    return false;
}

// Before the block's bytes go away, every decoded string that still borrows them takes
// its own copy.
void PoolObject::copyBorrowedStrings() {
    if (core->gc->isDestroying() || !m_strings) return;
    PoolStringTable* table = m_strings;
    for (uint32_t i = 1; i < table->count(); ++i) {
        if (table->isRaw(i)) continue;
        String* string = table->stringAt(i);
        if (!string || string->isEmpty() || string->kind() != String::kBorrowed) continue;
        const uint8_t* characters = string->chars8();
        if (characters >= m_stringSectionStart && characters < m_stringSectionEnd) string->makeOwning();
    }
}

// ----- the domain's lookups

// Through the domain's lookup when the pool has one; else in the pool's own named and
// cached types.
Traits* PoolObject::findTraitsByMultiname(const Multiname& name, bool& ambiguous) {
    ambiguous = false;
    if (m_traitsLookup) return m_traitsLookup->findTraitsInPoolByMultiname(this, name, ambiguous);
    for (NameReferenceTable<Traits>* table : {namedTraits.get(), cachedTraits.get()}) {
        Namespace* ns = nullptr;
        const uintptr_t value = table->NameBindingTable::getByMultiname(name, ns);
        if (value == NameBindingTable::kAmbiguousValue) {
            ambiguous = true;
            return nullptr;
        }
        if (value) return reinterpret_cast<Traits*>(value);
    }
    return nullptr;
}

Traits* PoolObject::findTraitsByNameAndNS(String* name, Namespace* ns) {
    if (m_traitsLookup) return m_traitsLookup->findTraitsInPoolByNameAndNS(this, name, ns);
    if (Traits* found = namedTraits->get(name, ns)) return found;
    return cachedTraits->get(name, ns);
}

void PoolObject::addNamedTraits(String* name, Namespace* ns, Traits* type) {
    if (m_traitsLookup) {
        m_traitsLookup->addNamedTraits(this, name, ns, type);
        return;
    }
    namedTraits->add(name, ns, type);
}

void PoolObject::addNamedScript(String* name, Namespace* ns, MethodInfo* script) {
    if (m_traitsLookup) {
        m_traitsLookup->addNamedScript(this, name, ns, script);
        return;
    }
    namedScripts->add(name, ns, script);
}

// ----- errors

void PoolObject::cpoolIndexOutOfRange(Toplevel* toplevel, uint32_t index, uint32_t count) {
    if (!toplevel) Zunder::immediateStop();
    toplevel->throwVerifyError(ErrorId::CpoolIndexOutOfRange, core->uintToString(index),
                               core->uintToString(count));
}

void PoolObject::cpoolEntryWrongType(Toplevel* toplevel, uint32_t index) {
    if (!toplevel) Zunder::immediateStop();
    toplevel->throwVerifyError(ErrorId::CpoolEntryWrongType, core->uintToString(index));
}

}  // namespace Quenvar
