#include "vm/exec/CompiledMethodEntry.h"

#include <cstring>

#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/exec/ArgumentSpace.h"
#include "vm/exec/Invocation.h"
#include "vm/exec/NativeArgs.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The counted copy of an Array's elements that a call passes to its method: it holds
// each element for the call, whatever becomes of the Array, and lets go of them when
// the call ends or unwinds. The block itself is left to the collector.
class ElementCopy {
public:
    ElementCopy() = default;
    ~ElementCopy() {
        if (m_atoms) AvmCore::releaseAtomRegion(m_atoms, m_count);
    }
    ElementCopy(const ElementCopy&) = delete;
    ElementCopy& operator=(const ElementCopy&) = delete;

    const Atom* take(ArrayObject* array) {
        m_atoms = array->copyDenseAtoms(m_count);
        return m_atoms;
    }

private:
    Atom* m_atoms = nullptr;
    uint32_t m_count = 0;
};

// A native value of declared type `type` (null: a value without a declared type) as
// the atom that goes into an `arguments` or rest Array.
Atom boxByType(AvmCore* core, uint64_t word, Traits* type) {
    if (!type) return Atom(word);
    switch (type->builtinType()) {
        case kBuiltinTypeNone:
            return Atom(word);
        case kBuiltinTypeBoolean:
            return int32_t(word) != 0 ? kTrueAtom : kFalseAtom;
        case kBuiltinTypeInt:
            return intToAtom(int32_t(word));
        case kBuiltinTypeUint:
            return uintToAtom(uint32_t(word));
        case kBuiltinTypeNumber: {
            double value;
            std::memcpy(&value, &word, sizeof value);
            return core->doubleToAtom(value);
        }
        case kBuiltinTypeNamespace:
            return word ? Atom(word) | kAtomTagNamespace : kNullNamespaceAtom;
        case kBuiltinTypeObject:
            return atomKind(word) != kAtomTagNone ? Atom(word) : Atom(word) | kAtomTagObject;
        case kBuiltinTypeString:
            return Atom(word) | kAtomTagString;
        case kBuiltinTypeVoid:
            return kUndefinedAtom;
        default:
            return Atom(word) | kAtomTagObject;
    }
}

// An atom as the native value of a parameter of `type`, for defaults.
uint64_t unboxToType(MethodEnv* env, Atom value, Traits* type) {
    AvmCore* core = env->core();
    switch (builtinKindOf(type)) {
        case kBuiltinTypeNone:
            return value;
        case kBuiltinTypeObject:
            return isNullOrUndefinedAtom(value) ? kNullObjectAtom : value;
        case kBuiltinTypeBoolean:
            return AvmCore::toBoolean(value) ? 1 : 0;
        case kBuiltinTypeInt:
            return uint64_t(int64_t(core->toInt32(value)));
        case kBuiltinTypeUint:
            return uint32_t(core->toInt32(value));
        case kBuiltinTypeNumber: {
            const double number = core->toNumber(value);
            uint64_t word;
            std::memcpy(&word, &number, sizeof word);
            return word;
        }
        case kBuiltinTypeString:
            return reinterpret_cast<uint64_t>(core->coerceToString(value));
        // Anything but a namespace gives the null namespace.
        case kBuiltinTypeNamespace:
            return isNamespaceAtom(value) ? value & ~kAtomTagMask : 0;
        default:
            break;
    }
    const uint32_t kind = type->builtinType();
    if (kind < 32 && (atomTypeBits[atomTag(value)] & (uint32_t(1) << kind))) return value & ~kAtomTagMask;
    return env->toplevel()->coerce(value, type) & ~kAtomTagMask;
}

// A passed value of declared type `type` as its parameter receives it: 32-bit values
// read as 32 bits and widened by their sign; an Object value boxed and then unboxed,
// so that every null form and undefined become the null object atom.
uint64_t marshalPassed(uint64_t word, Traits* type) {
    switch (builtinKindOf(type)) {
        case kBuiltinTypeBoolean:
        case kBuiltinTypeInt:
        case kBuiltinTypeUint:
            return uint64_t(int64_t(int32_t(word)));
        case kBuiltinTypeObject: {
            const Atom boxed = atomKind(word) != kAtomTagNone ? Atom(word) : Atom(word) | kAtomTagObject;
            return isNullOrUndefinedAtom(boxed) ? kNullObjectAtom : boxed;
        }
        default:
            return word;
    }
}

// The call of one compiled method as its invoker takes it: every declared parameter in
// its native form, left-out optional ones from their defaults, and the elements of the
// `arguments` Array (the receiver first) or of the rest Array when the method needs one.
// Argument-count errors are raised before anything is built.
class CompiledCall {
public:
    CompiledCall(MethodEnv* env, int32_t argc, const uint64_t* args)
        : m_method(env->method()),
          m_signature(resolvedSignature(env)),
          m_space(env->core()->gc, spaceWords(m_method, m_signature, argc) * 8, m_stackBuffer) {
        checkCount(env, argc);
        const uint32_t paramCount = m_signature->paramCount();
        const uint32_t passed = uint32_t(argc) < paramCount ? uint32_t(argc) : paramCount;
        m_block = m_space.words();
        for (uint32_t i = 0; i <= passed; ++i)
            m_block[i] = marshalPassed(args[i], m_signature->paramTraits(i));
        const uint32_t required = m_signature->requiredParamCount();
        for (uint32_t i = passed + 1; i <= paramCount; ++i)
            m_block[i] =
                unboxToType(env, m_signature->getDefaultValue(i - required - 1), m_signature->paramTraits(i));
        if (needsArguments(m_method))
            makeArguments(env, argc, args);
        else if (m_method->hasFlag(MethodInfo::kNeedRest))
            makeRest(env, argc, args);
    }

    const uint64_t* block() const { return m_block; }
    // The block is complete, so the invoker reads every parameter from it.
    int32_t blockCount() const { return int32_t(m_signature->paramCount()); }
    const Atom* elements() const { return m_elements; }
    uint32_t elementCount() const { return m_elementCount; }

private:
    static bool needsArguments(MethodInfo* method) { return method->hasFlag(MethodInfo::kNeedArguments); }
    static bool needsArray(MethodInfo* method) {
        return needsArguments(method) || method->hasFlag(MethodInfo::kNeedRest);
    }

    static MethodSignature* resolvedSignature(MethodEnv* env) {
        MethodInfo* method = env->method();
        if (!method->isResolved()) method->resolveSignature(env->toplevel());
        return method->getMethodSignature();
    }

    // The block's slots, then room for the Array's values.
    static uint64_t spaceWords(MethodInfo* method, MethodSignature* signature, int32_t argc) {
        const uint64_t blockWords = uint64_t(signature->paramCount()) + 1;
        if (argc < 0 || !needsArray(method)) return blockWords;
        if (needsArguments(method)) return blockWords + uint64_t(argc) + 1;
        return blockWords +
               (uint32_t(argc) > signature->paramCount() ? uint32_t(argc) - signature->paramCount() : 0);
    }

    void checkCount(MethodEnv* env, int32_t argc) {
        const uint64_t extraAllowed =
            MethodInfo::kNeedArguments | MethodInfo::kNeedRest | MethodInfo::kIgnoreRest;
        if (argc < 0) env->argcError(argc);
        if (uint32_t(argc) > m_signature->paramCount() && !(m_method->flags() & extraAllowed))
            env->argcError(argc);
        if (uint32_t(argc) < m_signature->requiredParamCount()) env->argcError(argc);
    }

    // Declared positions box by their types, the surplus stays as the atoms it is.
    Traits* sourceType(uint32_t position) const {
        return position <= m_signature->paramCount() ? m_signature->paramTraits(position) : nullptr;
    }

    void makeArguments(MethodEnv* env, int32_t argc, const uint64_t* args) {
        AvmCore* core = env->core();
        Atom* values = reinterpret_cast<Atom*>(m_block + m_signature->paramCount() + 1);
        for (uint32_t i = 0; i <= uint32_t(argc); ++i) values[i] = boxByType(core, args[i], sourceType(i));
        finishArray(env, values, uint32_t(argc) + 1);
        // The receiver is element 0 and not counted.
        m_elementCount -= 1;
    }

    void makeRest(MethodEnv* env, int32_t argc, const uint64_t* args) {
        const uint32_t paramCount = m_signature->paramCount();
        const uint32_t surplus = uint32_t(argc) > paramCount ? uint32_t(argc) - paramCount : 0;
        Atom* values = reinterpret_cast<Atom*>(m_block + paramCount + 1);
        for (uint32_t i = 0; i < surplus; ++i) values[i] = Atom(args[paramCount + 1 + i]);
        finishArray(env, values, surplus);
    }

    void finishArray(MethodEnv* env, const Atom* values, uint32_t count) {
        ArrayClass* arrays = ArrayClass::of(env->toplevel());
        // A toplevel whose Array class is not made yet (while the builtins load) passes
        // the same values straight from the call's space.
        if (!arrays) {
            m_elements = values;
            m_elementCount = count;
            return;
        }
        ArrayObject* array = arrays->newArrayFromValues(values, count);
        m_elements = m_copy.take(array);
        m_elementCount = array->getLength();
    }

    MethodInfo* m_method;
    MethodSignature* m_signature;
    uint64_t m_stackBuffer[ArgumentSpace::kStackSpaceBytes / 8];
    ArgumentSpace m_space;
    ElementCopy m_copy;
    uint64_t* m_block = nullptr;
    const Atom* m_elements = nullptr;
    uint32_t m_elementCount = 0;
};

// The record's invoker for the method of `env`, kept in the method after the first
// call; Error 1001 when the record has none.
const void* invokerOf(MethodEnv* env) {
    MethodInfo* method = env->method();
    if (const void* known = method->compiledInvoker()) return known;
    const CompiledBlockRecord* record = method->pool() ? method->pool()->compiledRecord : nullptr;
    const int32_t index = method->methodId();
    if (!record || !record->invokers || index < 0 || uint64_t(index) >= record->methodCount ||
        !record->invokers[index])
        throwMethodNotImplemented(env);
    method->setCompiledInvoker(record->invokers[index]);
    return record->invokers[index];
}

// Whether a call passing exactly the declared parameters may hand the caller's block to
// the invoker as it stands: the method makes no Array, and the call would rewrite no
// slot the invoker reads. Only an Object value is rewritten for a parameter (its null
// forms and an untagged pointer); a 32-bit parameter is read as 32 bits by the invoker
// whatever its upper half holds, but the receiver is read whole, so there every 32-bit
// type needs its widening too.
bool passesBlockAsItStands(MethodInfo* method, MethodSignature* signature) {
    if (method->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest)) return false;
    switch (builtinKindOf(signature->paramTraits(0))) {
        case kBuiltinTypeBoolean:
        case kBuiltinTypeInt:
        case kBuiltinTypeUint:
        case kBuiltinTypeObject:
            return false;
        default:
            break;
    }
    for (uint32_t i = 1; i <= signature->paramCount(); ++i)
        if (builtinKindOf(signature->paramTraits(i)) == kBuiltinTypeObject) return false;
    return true;
}

// The first calls of a method, and every call that leaves out parameters, passes
// extra ones or makes an Array, build the complete call. Once a complete call has
// reached the invoker, a method whose calls need no rewriting learns the count with
// which later calls skip it; any other method learns that none does, so the test runs
// once per method.
// Kept out of line: its call space is large, and the direct path must not carry it.
template <class Invoker>
__attribute__((noinline)) auto invokeThroughCompleteCall(MethodEnv* env, int32_t argc, const uint64_t* args) {
    const CompiledCall call(env, argc, args);
    const auto invoker = reinterpret_cast<Invoker>(const_cast<void*>(invokerOf(env)));
    MethodInfo* method = env->method();
    if (method->passThroughArgCount() == MethodInfo::kPassThroughNotLearned)
        method->setPassThroughArgCount(passesBlockAsItStands(method, method->getMethodSignature())
                                           ? method->getMethodSignature()->paramCount()
                                           : MethodInfo::kNeverPassThrough);
    return invoker(env, call.blockCount(), call.block(), call.elements(), call.elementCount());
}

// A call with exactly the declared parameters of a method that needs nothing built
// goes straight to its invoker with the caller's block; the count check it skips holds
// for that count. A negative count never matches, whatever the method learned.
template <class Invoker>
auto invokeCompiled(MethodEnv* env, int32_t argc, const uint64_t* args) {
    MethodInfo* method = env->method();
    if (argc >= 0 && uint32_t(argc) == method->passThroughArgCount())
        return reinterpret_cast<Invoker>(const_cast<void*>(method->compiledInvoker()))(env, argc, args,
                                                                                       nullptr, 0);
    return invokeThroughCompleteCall<Invoker>(env, argc, args);
}

}  // namespace

uint64_t invokeCompiledMethod(MethodEnv* env, int32_t argc, const uint64_t* args) {
    return invokeCompiled<CompiledInvoker>(env, argc, args);
}

double invokeCompiledMethodForDouble(MethodEnv* env, int32_t argc, const uint64_t* args) {
    return invokeCompiled<CompiledDoubleInvoker>(env, argc, args);
}

}  // namespace Quenvar
