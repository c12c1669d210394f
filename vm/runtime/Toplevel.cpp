#include "runtime/Toplevel.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "abc/Traits.h"
#include "core/AvmCore.h"
#include "core/Multiname.h"
#include "core/Namespace.h"
#include "core/String.h"
#include "core/StringBuffer.h"
#include "memory/GC.h"
#include "runtime/ScriptObject.h"

namespace Quenvar {

namespace {

constexpr int kConvertNullToObjectError = 1009;
constexpr int kConvertUndefinedToObjectError = 1010;
constexpr int kCheckTypeFailedError = 1034;

}  // namespace

Toplevel::Toplevel(AvmCore* core) : m_core(core) {}

Toplevel::~Toplevel() = default;

bool Toplevel::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (const auto& classObject : m_builtinClasses) gc->traceObjectPointer(classObject);
    return false;
}

ScriptObject* Toplevel::builtinClass(int classId) const {
    assert(classId >= 0 && classId < kBuiltinClassCount);
    return m_builtinClasses[classId];
}

void Toplevel::setBuiltinClass(int classId, ScriptObject* classObject) {
    assert(classId >= 0 && classId < kBuiltinClassCount);
    m_builtinClasses[classId] = classObject;
}

// ----- properties

namespace {

// Primitive receivers are looked up through the builtin prototypes, which do not exist
// yet; null and undefined have no properties at all.
[[noreturn]] void primitiveReceiver(Toplevel* toplevel, Atom value, const char* operation) {
    if (isNullAtom(value)) toplevel->throwTypeError(kConvertNullToObjectError);
    if (isUndefinedAtom(value)) toplevel->throwTypeError(kConvertUndefinedToObjectError);
    std::fprintf(stderr,
                 "Toplevel::%s: a primitive receiver needs the builtin prototypes, which are not loaded\n",
                 operation);
    std::abort();
}

}  // namespace

Atom Toplevel::getproperty(Atom object, const Multiname* name, VTable* /*vtable*/) {
    if (!isObjectAtom(object)) primitiveReceiver(this, object, "getproperty");
    return atomObject(object)->getMultinameProperty(name);
}

void Toplevel::setproperty(Atom object, const Multiname* name, Atom value, VTable* /*vtable*/) {
    if (!isObjectAtom(object)) primitiveReceiver(this, object, "setproperty");
    atomObject(object)->setMultinameProperty(name, value);
}

Atom Toplevel::callproperty(Atom base, const Multiname* name, int argc, Atom* argv, VTable* /*vtable*/) {
    if (!isObjectAtom(base)) primitiveReceiver(this, base, "callproperty");
    return atomObject(base)->callProperty(name, argc, argv);
}

// ----- coercion

Atom Toplevel::coerce(Atom value, Traits* type) {
    AvmCore* core = m_core;
    switch (type->builtinType()) {
    case kBuiltinTypeInt:
        return intToAtom(core->toInt32(value));
    case kBuiltinTypeUint:
        return uintToAtom(uint32_t(core->toInt32(value)));
    case kBuiltinTypeNumber:
        return core->numberAtom(value);
    case kBuiltinTypeBoolean:
        return boolToAtom(AvmCore::toBoolean(value));
    case kBuiltinTypeObject:
        return isUndefinedAtom(value) ? kNullObjectAtom : value;
    case kBuiltinTypeString:
        return isNullOrUndefinedAtom(value) ? kNullStringAtom : stringToAtom(core->convertToString(value));
    default:
        break;
    }
    if (isNullOrUndefinedAtom(value))
        return type->builtinType() == kBuiltinTypeVoid ? kUndefinedAtom : kNullObjectAtom;
    Traits* own = nullptr;
    switch (atomKind(value)) {
    case kAtomTagObject:
        own = atomObject(value)->traits();
        break;
    case kAtomTagString:
        own = core->builtinTraits[kBuiltinTypeString - 1];
        break;
    case kAtomTagNamespace:
        own = core->builtinTraits[kBuiltinTypeNamespace - 1];
        break;
    case kAtomTagBoolean:
        own = core->builtinTraits[kBuiltinTypeBoolean - 1];
        break;
    case kAtomTagInteger:
        own = core->builtinTraits[kBuiltinTypeInt - 1];
        break;
    default:
        own = core->builtinTraits[kBuiltinTypeNumber - 1];
        break;
    }
    if (own && own->subtypeOf(type)) return value;
    throwTypeError(kCheckTypeFailedError, core->atomToErrorString(value), core->traitsToErrorString(type));
}

// ----- raising

void Toplevel::throwBuiltinError(int classId, int errorId, String* a1, String* a2, String* a3) {
    ScriptObject* errorClass = builtinClass(classId);
    if (!errorClass) {
        std::fprintf(stderr, "Toplevel: no class object for builtin class %d to raise error %d\n", classId,
                     errorId);
        std::abort();
    }
    m_core->throwErrorV(errorClass, errorId, a1, a2, a3);
}

void Toplevel::throwError(int errorId) {
    throwBuiltinError(kErrorClass, errorId, nullptr, nullptr, nullptr);
}

void Toplevel::throwError(int errorId, String* a1) {
    throwBuiltinError(kErrorClass, errorId, a1, nullptr, nullptr);
}

void Toplevel::throwNotAFunction() { throwTypeError(1006, m_core->valueString); }

void Toplevel::throwTypeError(int errorId, String* a1, String* a2) {
    throwBuiltinError(kTypeErrorClass, errorId, a1, a2, nullptr);
}

void Toplevel::throwReferenceError(int errorId, const Multiname* name, const Traits* type) {
    throwBuiltinError(kReferenceErrorClass, errorId, m_core->multinameToErrorString(name), m_core->traitsToErrorString(type),
                      nullptr);
}

void Toplevel::throwReferenceError(int errorId, String* name, const Traits* type) {
    const Multiname publicName(m_core->publicNamespace, name);
    String* typeText = type ? m_core->traitsToErrorString(type) : nullptr;
    throwBuiltinError(kReferenceErrorClass, errorId, m_core->multinameToErrorString(&publicName), typeText, nullptr);
}

void Toplevel::throwRangeError(int errorId, String* a1, String* a2, String* a3) {
    throwBuiltinError(kRangeErrorClass, errorId, a1, a2, a3);
}

void Toplevel::throwArgumentError(int errorId, String* a1, String* a2) {
    throwBuiltinError(kArgumentErrorClass, errorId, a1, a2, nullptr);
}

void Toplevel::throwArgumentError(int errorId, const char* utf8Text) {
    throwBuiltinError(kArgumentErrorClass, errorId, m_core->newStringUTF8FromCString(utf8Text), nullptr,
                      nullptr);
}

void Toplevel::throwVerifyError(int errorId, String* a1, String* a2, String* a3) {
    throwBuiltinError(kVerifyErrorClass, errorId, a1, a2, a3);
}

}  // namespace Quenvar
