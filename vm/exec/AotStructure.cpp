// The structural helpers of compiled code: object creation, exceptions and catch
// regions, function closures and activations, and the lookups of pool strings, types
// and the pools of other compiled blocks.

#include "vm/abc/AbcEnv.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/CompiledMethodEntry.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Shared by both array helpers, which differ only in how they reach the environment. A count below
// zero gives an empty array: converted as it stands, -1 would become 4294967295 values to read.
Atom newArrayOf(MethodEnv* env, const Atom* values, int32_t count) {
    ArrayClass* arrays = ArrayClass::of(env->toplevel());
    if (!arrays) env->raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    return arrays->newArrayFromValues(values, count > 0 ? uint32_t(count) : 0)->toAtom();
}

}  // namespace

// ----- objects and exceptions

Atom aotNewObject(MethodFrame* frame, int32_t operandCount, Atom* operands) {
    // The operation takes the topmost operand, a pair's value above its name.
    Atom* top = operandCount > 0 ? operands + operandCount - 1 : operands;
    // With operands n0, v0, n1, v1 the count is 4, `top` points at v1 and two pairs are taken.
    // With no operands `top` stays at `operands`, so no pointer before the block is formed.
    return aotEnvOf(frame)->newobject(top, operandCount / 2)->toAtom();
}

Atom aotNewArray(MethodFrame* frame, int32_t count, const Atom* values) {
    return newArrayOf(aotEnvOf(frame), values, count);
}

Atom aotNewArrayWithEnv(MethodEnv* env, const Atom* values, int32_t count) {
    return newArrayOf(env, values, count);
}

// `count` leaves the receiver out, unlike the argc + 1 of the call helpers: for two arguments the
// block holds three atoms and `count` is 2.
Atom aotCreateArguments(MethodEnv* env, Atom* block, int32_t count) {
    return env->createArguments(block, count)->toAtom();
}

Atom aotNewCatch(MethodFrame* frame, Traits* type) {
    return aotEnvOf(frame)->newcatch(type)->toAtom();
}

void aotThrow(MethodFrame* frame, Atom value) {
    aotEnvOf(frame)->core()->throwAtom(value);
}

void aotThrowNullReferenceError(MethodEnv* env) {
    env->raise(Toplevel::kTypeErrorClass, ErrorId::NullObjectReference);
}

void aotThrowNullOrUndefinedError(MethodEnv* env, Atom value) {
    env->throwNullOrUndefinedError(value);
}

Atom aotNextName(MethodFrame* frame, Atom object, int32_t index) {
    return aotEnvOf(frame)->nextname(object, index);
}

Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index) {
    return aotEnvOf(frame)->nextvalue(object, index);
}

// ----- lookups

String* aotGetPoolString(PoolObject* pool, uint32_t index) {
    // Index 0 is answered here and is never looked up in the pool.
    return index == 0 ? pool->core->emptyString : pool->getString(index);
}

Traits* aotResolveTypeTraits(MethodEnv* env, AotTypeResolution* resolution) {
    // A null `cached` means not resolved yet, so the caller has to clear the field before the
    // first call; after that the name lookup is skipped.
    if (resolution->cached) return resolution->cached;
    AvmCore* core = env->core();
    // The builtin type codes start at 1 and the table at 0, hence the - 1.
    Traits* type = resolution->multinameIndex == 0 ? core->builtinTraits[kBuiltinTypeObject - 1]
                                                   : env->method()->pool()->typeFromName(
                                                         resolution->multinameIndex, env->toplevel(), false);
    resolution->cached = type;
    return type;
}

PoolObject* aotPoolForBlock(PoolObject* callerPool, const CompiledBlockRecord* record) {
    return callerPool->core->poolForRecord(record);
}

// ----- catch regions

int32_t aotFindExceptionHandler(MethodEnv* env, ExceptionFrame* frame, const ScriptThrow& thrown,
                                int32_t position, int32_t handlerCount, const AotHandlerRecord* handlers,
                                Traits* const* handlerTypes, Atom* caught) {
    // This comes before the search because the type tests, and the rethrow when nothing matches,
    // need the state the frame saved. The frame is entered again only on a match, so the rethrow
    // passes it by and reaches the outer one.
    frame->beginCatch(thrown);
    AvmCore* core = env->core();
    Exception* exception = core->currentException;
    // An uncatchable exception skips the whole table, even handlers that accept every value.
    if (!(exception->flags & Exception::kUncatchable)) {
        for (int32_t i = 0; i < handlerCount; ++i) {
            const AotHandlerRecord& handler = handlers[i];
            // A range of 10 to 20 covers positions 10 and 19 but not 20. Where ranges overlap, the
            // earlier record wins, so the table's order matters.
            if (position < handler.from || position >= handler.to) continue;
            // `handlerTypes` runs parallel to `handlers`, one entry per record; the record's own
            // `typeIndex` is not read here.
            Traits* type = handlerTypes[i];
            if (type && !core->istype(exception->atom, type)) continue;
            // The handler body runs under the same frame, so a throw from it reaches the
            // handlers after it.
            frame->beginTry(core);
            *caught = exception->atom;
            return i;
        }
    }
    core->throwException(exception);
}

// ----- closures and activations

Atom aotNewFunction(MethodEnv* env, uint32_t methodIndex, Traits* const* scopeTypes, int32_t withCount,
                    int32_t scopeCount, Atom* scopeValues) {
    PoolObject* pool = env->method()->pool();
    MethodInfo* method = pool->methods.get(methodIndex);
    // Scope types belong to the method and are fixed the first time a closure is made from it;
    // later calls ignore `scopeTypes` and both counts. The scope values are passed on every call.
    if (!method->declaringScope()) {
        AvmCore* core = env->core();
        Toplevel* toplevel = env->toplevel();
        ScopeTypeChain* outer = env->method()->capturedScope();
        Traits* functionType = core->builtinTraits[kBuiltinTypeFunction - 1];
        // The chain copies the types it is given, so the caller's array is read in place.
        ScopeTypeChain* scope = ScopeTypeChain::createFromTypes(core->gc, functionType, outer, scopeTypes,
                                                                uint32_t(scopeCount), uint32_t(withCount));
        method->makeIntoPrototypeFunction(toplevel, scope);
        Traits* activation = method->activationTraits();
        // The activation's chain is the function's chain with the activation's traits in place of
        // the function type, so `scope` has to exist first.
        if (activation && !activation->declaringScope()) {
            ScopeTypeChain* activationScope = ScopeTypeChain::cloneWithNewTraits(scope, core->gc, activation);
            activation->setDeclaringScope(activationScope);
            method->setActivationScope(activationScope);
        }
    }
    return env->newfunction(method, scopeValues)->toAtom();
}

Atom aotNewClass(MethodEnv* env, uint32_t classIndex, Atom base, Traits* const* scopeTypes, int32_t withCount,
                 int32_t scopeCount, Atom* scopeValues) {
    PoolObject* pool = env->method()->pool();
    Traits* classType = pool->classTraits.get(classIndex);
    Zunder::GC* gc = env->core()->gc;
    if (!classType->declaringScope()) {
        ScopeTypeChain* outer = env->method()->capturedScope();
        // The class initializer pushes its class; the instance methods capture it.
        classType->setDeclaringScope(ScopeTypeChain::createFromTypes(
            gc, classType, outer, scopeTypes, uint32_t(scopeCount), uint32_t(withCount), nullptr, classType));
    }
    // Needs the class's declaring scope from the step above, since the instance chain is built on
    // top of it and adds no scope entries of its own (null types, count 0).
    Traits* instanceType = classType->instanceTraits();
    if (!instanceType->declaringScope())
        instanceType->setDeclaringScope(ScopeTypeChain::create(gc, instanceType, classType->declaringScope(),
                                                               nullptr, 0, classType, instanceType));
    ClassClosure* baseClass = nullptr;
    // Null and undefined mean no base class. An integer atom, or an object that is not a class
    // closure, leaves `baseClass` null and raises the error.
    if (!isNullOrUndefinedAtom(base)) {
        baseClass = isObjectAtom(base) ? atomObject(base)->asClassClosure() : nullptr;
        if (!baseClass) env->raise(Toplevel::kVerifyErrorClass, ErrorId::NewClassWithIncorrectBase);
    }
    return env->newclass(classType, baseClass, env->scope(), scopeValues)->toAtom();
}

ScriptObject* aotNewActivation(MethodEnv* env) {
    ScriptObject* activation = env->newActivation();
    MethodEnv* init = activation->vtable()->init();
    // Without an initializer, or with one that has no compiled body, the activation is returned as
    // it was created.
    if (!init) return activation;
    MethodInfo* initializer = init->method();
    if (initializer->methodId() < 0 || !initializer->isCompiledAheadOfTime()) return activation;
    // Compiled code finds the initializer's environment in its block's table.
    const CompiledBlockRecord* record = env->method()->pool()->compiledRecord;
    AbcEnv* abcEnv = env->abcEnv();
    const int32_t id = env->method()->methodId();
    // The entry is found by the running method's id, not the initializer's. With id 4 and a
    // `methodEnvIndex` of 7, `init` goes into slot 7 if the table has more than 7 slots. A failed
    // check or a negative index skips only the store; the initializer still runs.
    if (record && record->activationEntries && abcEnv && id >= 0 && uint64_t(id) < record->methodCount) {
        const int32_t place = record->activationEntries[id].methodEnvIndex;
        if (place >= 0 && uint32_t(place) < abcEnv->methodCount())
            abcEnv->setMethodEnv(uint32_t(place), init);
    }
    // The initializer takes its receiver as a bare pointer, so the atom's tag bits are masked off.
    // The store above has to come before the call, because the initializer's code looks its
    // environment up in that table.
    const uint64_t receiver = uint64_t(activation->toAtom() & ~kAtomTagMask);
    invokeCompiledMethod(init, 0, &receiver);
    return activation;
}

}  // namespace Quenvar
