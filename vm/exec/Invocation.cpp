#include "vm/exec/Invocation.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/TraitEncoding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/NamespaceSet.h"
#include "vm/exec/ArgumentSpace.h"
#include "vm/exec/CompiledMethodEntry.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/exec/InterpretedCallChecks.h"
#include "vm/exec/NativeArgs.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/interp/Interpreter.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

uint64_t doubleBits(double value) {
    uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

double bitsDouble(uint64_t word) {
    double value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

double numberOfAtom(Atom value) {
    return isIntegerAtom(value) ? double(atomInteger(value)) : isDoubleAtom(value) ? atomDouble(value) : 0;
}

[[noreturn]] void raiseCoercionFailure(MethodEnv* env, Atom value, Traits* type) {
    AvmCore* core = env->core();
    env->raise(Toplevel::kTypeErrorClass, ErrorId::TypeCoercionFailed, core->atomToErrorString(value),
               core->traitsToErrorString(type));
}

// A pointer of an object of `type`: null and undefined give 0; `exact` asks for the
// type itself, otherwise a subtype does.
uint64_t objectPointerOf(MethodEnv* env, Atom value, Traits* type, bool exact) {
    if (isNullOrUndefinedAtom(value)) return 0;
    if (isObjectAtom(value)) {
        Traits* own = atomObject(value)->traits();
        if (exact ? own == type : own->subtypeOf(type)) return uint64_t(value & ~kAtomTagMask);
    }
    raiseCoercionFailure(env, value, type);
}

void initSlotDefaultsOfReceiver(MethodEnv* env, Atom receiver) {
    if (isObjectAtom(receiver)) initSlotDefaults(env, atomObject(receiver));
}

// The atoms of an unboxed block, into argv[0..argc]: the receiver and the declared
// parameters boxed by their types, extra arguments as they are.
void boxBlock(AvmCore* core, MethodSignature* signature, int32_t argc, const uint64_t* args, Atom* argv) {
    argv[0] = boxNativeResult(core, args[0], signature->paramTraits(0));
    const uint32_t declared = std::min(uint32_t(argc), signature->paramCount());
    for (uint32_t i = 1; i <= declared; ++i) {
        Traits* type = signature->paramTraits(i);
        const uint32_t kind = builtinKindOf(type);
        // A parameter typed Object holds its atom; boxing it by the object tag would
        // retag strings and numbers.
        argv[i] = kind == kBuiltinTypeObject ? Atom(args[i]) : boxNativeResult(core, args[i], type);
    }
    for (uint32_t i = declared + 1; i <= uint32_t(argc); ++i) argv[i] = Atom(args[i]);
}

// An atom result in the native form of the return type.
uint64_t unboxResult(MethodEnv* env, Atom value, Traits* type) {
    uint64_t word = 0;
    if (!type) return value;
    switch (type->builtinType()) {
        case kBuiltinTypeVoid:
            return kUndefinedAtom;
        case kBuiltinTypeObject:
            return isUndefinedAtom(value) ? kNullObjectAtom : value;
        default:
            unboxArgument(env, value, type, &word);
            return word;
    }
}

Atom callThroughAtomEntry(MethodEnv* env, int32_t argc, const uint64_t* args) {
    MethodInfo* method = env->method();
    if (!method->atomEntry) throwMethodNotImplemented(env);
    MethodSignature* signature = method->getMethodSignature();
    if (argc < 0) env->argcError(argc);
    uint64_t stackBuffer[ArgumentSpace::kStackSpaceBytes / 8];
    ArgumentSpace space(env->core()->gc, (uint64_t(uint32_t(argc)) + 1) * 8, stackBuffer);
    Atom* argv = reinterpret_cast<Atom*>(space.words());
    boxBlock(env->core(), signature, argc, args, argv);
    return method->atomEntry(env, argc, argv);
}

}  // namespace

[[noreturn]] void throwMethodNotImplemented(MethodEnv* env) {
    env->raise(Toplevel::kErrorClass, ErrorId::MethodNotImplemented,
               env->core()->methodNameOf(env->method()));
}

// ----- checks and conversions

void coerceArgumentsFrom(MethodEnv* env, const MethodSignature* signature, uint32_t first, uint32_t count,
                         Atom* argv) {
    for (uint32_t i = first; i <= count; ++i) {
        Traits* type = signature->paramTraits(i);
        if (!takesArgumentAsItIs(type, argv[i]))
            argv[i] = coerceArgumentAtom(env->core(), argv[i], type, env->toplevel());
    }
}

void checkArgumentCount(MethodEnv* env, int32_t argc) {
    checkArgumentCountAgainst(env, resolvedSignatureOf(env), argc);
}

Atom coerceArgumentAtom(AvmCore* core, Atom value, Traits* type, Toplevel* toplevel) {
    if (!type) return value;
    const uint32_t kind = type->builtinType();
    switch (kind) {
        case kBuiltinTypeNone:
            return value;
        case kBuiltinTypeInt:
            // Integer atoms carry 53 bits: only those within int32 are already ints.
            if (isIntegerAtom(value) && atomInteger(value) >= INT32_MIN && atomInteger(value) <= INT32_MAX)
                return value;
            return intToAtom(core->toInt32(value));
        case kBuiltinTypeUint:
            if (isIntegerAtom(value) && atomInteger(value) >= 0 && atomInteger(value) <= int64_t(UINT32_MAX))
                return value;
            return uintToAtom(uint32_t(core->toInt32(value)));
        case kBuiltinTypeNumber:
            return isDoubleAtom(value) ? value : core->numberAtom(value);
        case kBuiltinTypeBoolean:
            return isBooleanAtom(value) ? value : boolToAtom(AvmCore::toBoolean(value));
        case kBuiltinTypeObject:
            return isUndefinedAtom(value) ? kNullObjectAtom : value;
        default:
            break;
    }
    if (kind < 32 && (atomTypeBits[atomTag(value)] & (uint32_t(1) << kind))) return value;
    // Without a toplevel there is no error class to raise with: the message goes alone.
    if (!toplevel)
        core->throwAtom(stringToAtom(core->formatErrorMessageV(
            ErrorId::TypeCoercionFailed, core->atomToErrorString(value), core->traitsToErrorString(type))));
    return toplevel->coerce(value, type);
}

void unboxReceiver(Atom value, Traits* type, uint64_t* slot) {
    switch (builtinKindOf(type)) {
        case kBuiltinTypeNone:
        case kBuiltinTypeObject:
        case kBuiltinTypeVoid:
            *slot = value;
            return;
        case kBuiltinTypeBoolean:
            *slot = value == kTrueAtom ? 1 : 0;
            return;
        case kBuiltinTypeInt:
            *slot = uint64_t(int64_t(saturatingInt32(numberOfAtom(value))));
            return;
        case kBuiltinTypeUint:
            *slot = saturatingUint32(numberOfAtom(value));
            return;
        case kBuiltinTypeNumber:
            *slot = doubleBits(numberOfAtom(value));
            return;
        default:
            *slot = value & ~kAtomTagMask;
            return;
    }
}

void unboxArgument(MethodEnv* env, Atom value, Traits* type, uint64_t* slot) {
    AvmCore* core = env->core();
    switch (builtinKindOf(type)) {
        case kBuiltinTypeNone:
            *slot = value;
            return;
        case kBuiltinTypeBoolean:
            *slot = AvmCore::toBoolean(value) ? 1 : 0;
            return;
        case kBuiltinTypeInt:
            *slot = uint64_t(int64_t(core->toInt32(value)));
            return;
        case kBuiltinTypeUint:
            *slot = uint32_t(core->toInt32(value));
            return;
        case kBuiltinTypeNumber:
            *slot = doubleBits(core->toNumber(value));
            return;
        case kBuiltinTypeObject:
            *slot = isUndefinedAtom(value) ? kNullObjectAtom : value;
            return;
        case kBuiltinTypeString:
            *slot =
                isNullOrUndefinedAtom(value) ? 0 : reinterpret_cast<uint64_t>(core->convertToString(value));
            return;
        case kBuiltinTypeNamespace:
            if (isNullOrUndefinedAtom(value)) {
                *slot = 0;
            } else if (isNamespaceAtom(value)) {
                *slot = value & ~kAtomTagMask;
            } else {
                raiseCoercionFailure(env, value, type);
            }
            return;
        case kBuiltinTypeVoid:
        case kBuiltinTypeNull:
            *slot = 0;
            return;
        case kBuiltinTypeMath:
        case kBuiltinTypeMethodClosure:
        case kBuiltinTypeQName:
        case kBuiltinTypeVector:
        case kBuiltinTypeVectorDouble:
        case kBuiltinTypeVectorInt:
        case kBuiltinTypeVectorUint:
        case kBuiltinTypeXMLList:
        case kBuiltinTypeXML:
            *slot = objectPointerOf(env, value, type, true);
            return;
        default:
            *slot = objectPointerOf(env, value, type, false);
            return;
    }
}

Atom boxNativeResult(AvmCore* core, uint64_t word, Traits* type) {
    switch (builtinKindOf(type)) {
        case kBuiltinTypeNone:
        case kBuiltinTypeObject:
        case kBuiltinTypeVoid:
            return Atom(word);
        case kBuiltinTypeNumber:
            return core->doubleToAtom(bitsDouble(word));
        case kBuiltinTypeBoolean:
            return boolToAtom(word != 0);
        case kBuiltinTypeInt:
            return intToAtom(int32_t(uint32_t(word)));
        case kBuiltinTypeUint:
            return uintToAtom(uint32_t(word));
        case kBuiltinTypeString:
            return Atom(word) | kAtomTagString;
        case kBuiltinTypeNamespace:
            return Atom(word) | kAtomTagNamespace;
        default:
            return Atom(word) | kAtomTagObject;
    }
}

Atom callUnboxedAndBox(MethodEnv* env, int32_t argc, const uint64_t* args, MethodSignature* signature) {
    MethodInfo* method = env->method();
    if (!method->unboxedEntry) throwMethodNotImplemented(env);
    Traits* returnType = signature->returnTraits();
    if (builtinKindOf(returnType) == kBuiltinTypeNumber) {
        const auto entry = MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(method->unboxedEntry);
        return env->core()->doubleToAtom(entry(env, argc, args));
    }
    return boxNativeResult(env->core(), method->unboxedEntry(env, argc, args), returnType);
}

Atom invokeNativeWithReceiver(MethodEnv* env, int32_t argc, Atom receiver, const Atom* args) {
    checkArgumentCount(env, argc);
    MethodSignature* signature = env->method()->getMethodSignature();
    const uint32_t paramCount = signature->paramCount();
    const uint64_t extra = uint32_t(argc) > paramCount ? uint64_t(uint32_t(argc) - paramCount) : 0;
    const uint64_t blockSize = uint64_t(signature->restOffset());
    if (extra > (ArgumentSpace::kLargestSpaceBytes - blockSize) / 8) Zunder::GCHeap::signalObjectTooLarge();
    uint64_t stackBuffer[ArgumentSpace::kStackSpaceBytes / 8];
    ArgumentSpace space(env->core()->gc, blockSize + 8 * extra, stackBuffer);
    uint64_t* block = space.words();
    unboxReceiver(receiver, signature->paramTraits(0), &block[0]);
    const uint32_t declared = std::min(uint32_t(argc), paramCount);
    for (uint32_t i = 1; i <= declared; ++i)
        unboxArgument(env, args[i - 1], signature->paramTraits(i), &block[i]);
    for (uint64_t e = 0; e < extra; ++e) block[paramCount + 1 + e] = args[paramCount + e];
    return callUnboxedAndBox(env, argc, block, signature);
}

// ----- entries

Atom invokeNative(MethodEnv* env, int32_t argc, Atom* argv) {
    return invokeNativeWithReceiver(env, argc, argv[0], argv + 1);
}

// The interpreter entries read the signature once and hand it on to the interpreter.
Atom interpreterEntry(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodSignature* signature = resolvedSignatureOf(env);
    checkArgumentCountAgainst(env, signature, argc);
    return interpret(env, argc, argv, signature);
}

Atom interpreterEntryCoerced(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodSignature* signature = resolvedSignatureOf(env);
    checkArgumentCountAgainst(env, signature, argc);
    coerceArguments(env, signature, argc, argv);
    return interpret(env, argc, argv, signature);
}

Atom interpreterCtorEntry(MethodEnv* env, int32_t argc, Atom* argv) {
    initSlotDefaultsOfReceiver(env, argv[0]);
    return interpreterEntry(env, argc, argv);
}

Atom interpreterCtorEntryCoerced(MethodEnv* env, int32_t argc, Atom* argv) {
    initSlotDefaultsOfReceiver(env, argv[0]);
    return interpreterEntryCoerced(env, argc, argv);
}

uint64_t callAtomEntryUnboxed(MethodEnv* env, int32_t argc, const uint64_t* args) {
    const Atom result = callThroughAtomEntry(env, argc, args);
    return unboxResult(env, result, env->method()->getMethodSignature()->returnTraits());
}

double callAtomEntryUnboxedDouble(MethodEnv* env, int32_t argc, const uint64_t* args) {
    return env->core()->toNumber(callThroughAtomEntry(env, argc, args));
}

MethodInfo::UnboxedEntry nativeImplementationOf(MethodInfo* method) {
    if (void* thunk = method->nativeImpl()) return MethodInfo::castEntry<MethodInfo::UnboxedEntry>(thunk);
    const bool number = method->getMethodSignature()->returnsNumber();
    if (method->isCompiledAheadOfTime())
        return number ? MethodInfo::castEntry<MethodInfo::UnboxedEntry>(&invokeCompiledMethodForDouble)
                      : &invokeCompiledMethod;
    // A native without a row (a block parsed only to be verified) cannot run.
    return number ? MethodInfo::castEntry<MethodInfo::UnboxedEntry>(&NativeArgs::notImplementedDouble)
                  : &NativeArgs::notImplemented;
}

uint64_t debugCallNative(MethodEnv* env, int32_t argc, const uint64_t* args) {
    CallStackNode node(env, nullptr, nullptr, nullptr);
    env->debugEnter(nullptr, &node, nullptr);
    const MethodInfo::UnboxedEntry implementation = nativeImplementationOf(env->method());
    const uint64_t result = implementation(env, argc, args);
    env->debugExit(&node);
    return result;
}

double debugCallNativeDouble(MethodEnv* env, int32_t argc, const uint64_t* args) {
    CallStackNode node(env, nullptr, nullptr, nullptr);
    env->debugEnter(nullptr, &node, nullptr);
    const auto implementation =
        MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(nativeImplementationOf(env->method()));
    const double result = implementation(env, argc, args);
    env->debugExit(&node);
    return result;
}

// ----- slot defaults

namespace {

// Writes a default into a slot of the object being initialized.
class SlotDefaultsWriter {
public:
    explicit SlotDefaultsWriter(ScriptObject* receiver) : m_receiver(receiver) {}
    void write(uint32_t slot, Atom value) { m_receiver->setSlotAtom(slot, value); }

private:
    ScriptObject* m_receiver;
};

// Skips a type definition's header up to its trait count; null for roles without
// traits in the block.
const uint8_t* traitsOfDefinition(const Traits* type) {
    constexpr uint8_t kProtectedNamespaceFlag = 0x08;
    const uint8_t* position = type->definitionPosition();
    if (!type->pool() || !position) return nullptr;
    switch (type->role()) {
        case Traits::kInstanceRole:
        case Traits::kInterfaceRole: {
            PoolObject::readU30(position);  // name
            PoolObject::readU30(position);  // base name
            const uint8_t flags = *position++;
            if (flags & kProtectedNamespaceFlag) PoolObject::readU30(position);
            for (uint32_t i = 0, n = PoolObject::readU30(position); i < n; ++i) PoolObject::readU30(position);
            PoolObject::readU30(position);  // instance initializer
            return position;
        }
        case Traits::kClassRole:
        case Traits::kScriptRole:
            PoolObject::readU30(position);
            return position;
        case Traits::kActivationRole:
            return position;
        default:
            return nullptr;
    }
}

// Whether a fresh slot (all zero bits) already holds `value`; atom slots never do.
bool freshSlotHolds(AvmCore* core, SlotStorageKind kind, Atom value) {
    switch (kind) {
        case kSlotAtom:
            return false;
        case kSlotBoolean:
            return value == kFalseAtom;
        case kSlotInt:
        case kSlotUint:
            return core->toNumber(value) == 0;
        case kSlotDouble: {
            const double number = core->toNumber(value);
            return number == 0 && !std::signbit(number);
        }
        default:
            return isNullAtom(value);
    }
}

// The slot-default walk over the traits `type` itself declares: each slot, const and
// class trait's default that a fresh slot does not already hold goes to the writer.
void visitSlotDefaults(Traits* type, TraitsBindings* bindings, Toplevel* toplevel,
                       SlotDefaultsWriter& writer) {
    const uint8_t* position = traitsOfDefinition(type);
    NameBindingTable* names = bindings ? bindings->names() : nullptr;
    if (!position || !names) return;
    PoolObject* pool = type->pool();
    AvmCore* core = type->core();
    for (uint32_t t = 0, count = PoolObject::readU30(position); t < count; ++t) {
        Multiname name;
        pool->qualifiedNameAt(PoolObject::readU30(position), name, toplevel);
        const uint8_t tag = *position++;
        const uint8_t kind = tag & kTraitKindMask;
        uint32_t valueIndex = 0;
        uint8_t valueKind = 0;
        PoolObject::readU30(position);  // slot id or dispatch id
        if (kind == kSlotTrait || kind == kConstTrait) {
            PoolObject::readU30(position);  // type name
            valueIndex = PoolObject::readU30(position);
            if (valueIndex) valueKind = *position++;
        } else {
            PoolObject::readU30(position);  // class or method index
        }
        if (tag & kMetadataAttribute)
            for (uint32_t i = 0, n = PoolObject::readU30(position); i < n; ++i) PoolObject::readU30(position);
        if (kind != kSlotTrait && kind != kConstTrait && kind != kClassTrait) continue;

        NamespaceSet* set = name.getNamespaceSet();
        Namespace* ns =
            set && set->count() >= 2
                ? core->getDefinitionNamespace(set)
                : core->getDefinitionNamespace(NamespaceSet::createSingle(core->gc, name.getNamespace()));
        const Binding binding = names->get(name.getName(), ns);
        if (!isSlotBinding(binding)) continue;
        const uint32_t slot = bindingIndex(binding);
        Traits* slotType = bindings->slotType(slot);
        const Atom value = kind == kClassTrait
                               ? kNullObjectAtom
                               : pool->defaultValueOf(toplevel, valueIndex, valueKind, slotType);
        if (!freshSlotHolds(core, bindings->slot(slot).kind(), value)) writer.write(slot, value);
    }
}

}  // namespace

void initSlotDefaults(MethodEnv* env, ScriptObject* receiver) {
    Traits* type = env->method()->declaringTraits();
    if (!type || !receiver) return;
    SlotDefaultsWriter writer(receiver);
    visitSlotDefaults(type, type->getTraitsBindings(), env->toplevel(), writer);
}

}  // namespace Quenvar
