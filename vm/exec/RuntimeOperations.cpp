/*
 * Carries out the calls, constructions, definition lookups and type checks of script code that
 * depend on run-time values. callproperty and constructprop branch on the kind of a binding:
 * methods and getters are found in the VTable's method table, slots are read from the base object,
 * and an unbound name is looked up on the object or on a primitive's prototype. The definition
 * lookups share the cache of the block's AbcEnv, which fillDefinitionSlot fills after a miss.
 * Raising calls must not return, because the lines after them use the value just tested.
 */
#include "vm/exec/RuntimeOperations.h"

#include <cstdio>
#include <cstdlib>

#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The compatibility bit under which constructing a slot that holds something other than
// a class or function goes to the value's own construct operation.
constexpr uint32_t kConstructAnySlotValue = 2;

Traits* builtinTraitsOf(AvmCore* core, BuiltinTypeCode code) {
    // Type codes count from 1 and the table from 0, so code 1 reads entry 0; a code of 0 must not
    // be passed. The entry can be null, which isConstructorType allows for.
    return core->builtinTraits[code - 1];
}

// The environment at a method index of the table; a binding whose index the table does
// not hold, or a slot that holds no environment, cannot run.
MethodEnv* methodEnvAt(Toplevel* toplevel, VTable* vtable, uint32_t index, const Multiname* name) {
    // A null VTable, an index past the table and an empty table entry all end as a null
    // environment, so one test below covers the three.
    MethodEnv* env = vtable && index < vtable->methodCount() ? vtable->methodEnv(index) : nullptr;
    if (!env)
        toplevel->throwError(ErrorId::MethodNotImplemented, toplevel->core()->multinameToErrorString(name));
    return env;
}

// A primitive has no slots, so its slot value is no object.
ScriptObject* slotObjectOf(Atom base, uint32_t slot) {
    return isObjectAtom(base) ? atomObject(base)->getSlotObject(slot) : nullptr;
}

Atom callGetter(Toplevel* toplevel, Atom base, const Multiname* name, VTable* vtable, Binding binding) {
    MethodEnv* getter = methodEnvAt(toplevel, vtable, bindingIndex(binding), name);
    // The getter gets a receiver array of its own, so the caller's argv keeps its receiver and
    // arguments for the call or construction that follows on the getter's result.
    Atom receiver[1] = {base};
    return invokeMethodEnv(toplevel, getter, 0, receiver);
}

bool isConstructorType(AvmCore* core, Traits* type) {
    Traits* classType = builtinTraitsOf(core, kBuiltinTypeClass);
    Traits* functionType = builtinTraitsOf(core, kBuiltinTypeFunction);
    // A builtin type that is still null is skipped, so a value can match the other one; with both
    // null nothing counts as a constructor.
    return (classType && type->subtypeOf(classType)) || (functionType && type->subtypeOf(functionType));
}

// Ends the process instead of raising a script exception, so script code cannot catch it. The
// bounds and null checks of the cache functions below all end here, with the same message.
[[noreturn]] void fatalDefinitionSlot() {
    std::fprintf(stderr, "aotFinddef: the slot is no entry of the running block's definition cache\n");
    std::abort();
}

}  // namespace

// Two integers keep their sum as an integer atom while it fits the payload and box it
// as a double otherwise, without the core's check for an integral double; every other
// pair adds as the core's add operator does.
Atom interpAdd(AvmCore* core, Atom a, Atom b) {
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        const int64_t sum = atomInteger(a) + atomInteger(b);
        // The range test has to come before the shift, which would push the upper bits of a larger
        // sum out of the atom. A sum of exactly kIntegerAtomMax stays an integer; one more goes to
        // the double box.
        if (sum >= kIntegerAtomMin && sum <= kIntegerAtomMax)
            return (Atom(sum) << kAtomTagBits) | kAtomTagInteger;
        auto* box = static_cast<double*>(core->gc->alloc(sizeof(double), 0));
        *box = double(atomInteger(a)) + double(atomInteger(b));
        // The tag is ORed into the box's address, which relies on the allocation leaving the tag
        // bits clear.
        return reinterpret_cast<Atom>(box) | kAtomTagDouble;
    }
    return core->add(a, b);
}

// ----- calls and construction through bindings

Atom callproperty(Toplevel* toplevel, Atom base, const Multiname* name, int argc, Atom* argv, VTable* vtable,
                  Binding binding) {
    // The ambiguous binding is a value of its own, compared whole before the switch takes the
    // binding apart into kind and index.
    if (binding == kAmbiguousBinding)
        toplevel->throwTypeError(ErrorId::AmbiguousBinding, toplevel->core()->multinameToErrorString(name));
    switch (bindingKind(binding)) {
        case kBindMethod: {
            MethodEnv* env = methodEnvAt(toplevel, vtable, bindingIndex(binding), name);
            // Only this case writes argv[0], and only once the environment is found. The slot and
            // getter cases pass on whatever receiver the caller put there.
            argv[0] = base;
            return invokeMethodEnv(toplevel, env, argc, argv);
        }
        case kBindVar:
        case kBindConst: {
            // Null stands both for a primitive base and for a slot that holds no object, so both
            // raise the same error.
            ScriptObject* callee = slotObjectOf(base, bindingIndex(binding));
            if (!callee) toplevel->throwNotAFunction();
            return callee->call(argc, argv);
        }
        case kBindGetter:
        case kBindGetterSetter: {
            const Atom callee = callGetter(toplevel, base, name, vtable, binding);
            if (!isObjectAtom(callee)) toplevel->throwNotAFunction();
            return atomObject(callee)->call(argc, argv);
        }
        case kBindSetter:
            toplevel->throwReferenceError(ErrorId::ReadOfWriteOnlyProperty, name,
                                          vtable ? vtable->traits() : nullptr);
        default:
            break;
    }
    // Reached when the binding has none of the kinds above. An object resolves the name itself;
    // for a primitive, a missing prototype is turned into undefined so that the object test below
    // rejects it like any other uncallable value.
    if (isObjectAtom(base)) return atomObject(base)->callProperty(name, argc, argv);
    ScriptObject* prototype = toplevel->toPrototype(base);
    const Atom callee = prototype ? prototype->getMultinameProperty(name) : kUndefinedAtom;
    if (!isObjectAtom(callee)) toplevel->throwNotAFunction();
    return atomObject(callee)->call(argc, argv);
}

Atom constructprop(Toplevel* toplevel, const Multiname* name, int argc, Atom* argv, VTable* vtable) {
    AvmCore* core = toplevel->core();
    // Unlike callproperty, the binding is looked up here. A null VTable gives a null type and so
    // no binding, which leads to the lookup by name after the switch.
    const Binding binding = toplevel->getBindingInTraits(vtable ? vtable->traits() : nullptr, name);
    const Atom base = argv[0];
    switch (bindingKind(binding)) {
        case kBindMethod: {
            const uint32_t index = bindingIndex(binding);
            // The environment only serves to name the method in the error, so a missing one is no
            // error of its own: the message falls back to the multiname.
            MethodEnv* env = vtable && index < vtable->methodCount() ? vtable->methodEnv(index) : nullptr;
            String* methodName = env ? core->methodNameOf(env->method()) : nullptr;
            toplevel->throwTypeError(ErrorId::MethodCalledAsConstructor,
                                     methodName ? methodName : core->multinameToErrorString(name));
        }
        case kBindVar:
        case kBindConst: {
            ScriptObject* value = slotObjectOf(base, bindingIndex(binding));
            if (value && isConstructorType(core, value->traits())) return value->construct(argc, argv);
            // The flag test precedes the null test, so code without the bit gets NotAConstructor
            // even for an empty slot. Having no flags at all counts as the bit being unset.
            CompatibilityFlags* flags = core->currentCompatibilityFlags();
            if (!flags || !flags->has(kConstructAnySlotValue))
                toplevel->throwTypeError(ErrorId::NotAConstructor, core->multinameToErrorString(name));
            if (!value) toplevel->throwTypeError(ErrorId::InstantiationOfNonConstructor);
            return value->construct(argc, argv);
        }
        case kBindGetter:
        case kBindGetterSetter: {
            const Atom constructor = callGetter(toplevel, base, name, vtable, binding);
            if (!isObjectAtom(constructor)) toplevel->throwTypeError(ErrorId::InstantiationOfNonConstructor);
            return atomObject(constructor)->construct(argc, argv);
        }
        case kBindSetter:
            toplevel->throwReferenceError(ErrorId::ReadOfWriteOnlyProperty, name,
                                          vtable ? vtable->traits() : nullptr);
        default:
            break;
    }
    ScriptObject* object = isObjectAtom(base) ? atomObject(base) : toplevel->toPrototype(base);
    if (!object) toplevel->throwTypeError(ErrorId::InstantiationOfNonConstructor);
    // For a primitive base this puts the prototype in the receiver slot, so the constructor never
    // sees the primitive; for an object base the slot keeps the same object. It is written before
    // the property is read, so it stays changed even when the value turns out not to be
    // constructible.
    argv[0] = object->toAtom();
    const Atom constructor = object->getMultinameProperty(name);
    if (!isObjectAtom(constructor)) toplevel->throwTypeError(ErrorId::InstantiationOfNonConstructor);
    return atomObject(constructor)->construct(argc, argv);
}

Binding getBinding(Toplevel* toplevel, Traits* type, const Multiname* name) {
    return toplevel->getBindingInTraits(type, name);
}

// ----- types

VTable* toVTable(Toplevel* toplevel, Atom value) {
    // Both tests must precede the lookup, because Toplevel::toVTable does not raise these two
    // errors itself.
    if (isUndefinedAtom(value)) toplevel->throwTypeError(ErrorId::UndefinedTerm);
    if (isNullAtom(value)) toplevel->throwTypeError(ErrorId::NullObjectReference);
    return toplevel->toVTable(value);
}

VTable* toVTable(MethodEnv* env, Atom value) {
    // Raising through the environment needs no toplevel, so undefined and null are reported even
    // for a method that has none. Any other value then gives a null VTable, which callers have to
    // expect.
    if (isUndefinedAtom(value)) env->raise(Toplevel::kTypeErrorClass, ErrorId::UndefinedTerm);
    if (isNullAtom(value)) env->raise(Toplevel::kTypeErrorClass, ErrorId::NullObjectReference);
    Toplevel* toplevel = env->toplevel();
    return toplevel ? toplevel->toVTable(value) : nullptr;
}

Atom applytype(Toplevel* toplevel, Atom factory, int argc, Atom* argv) {
    if (!isObjectAtom(factory)) toplevel->throwTypeError(ErrorId::NotAParameterizedType);
    return atomObject(factory)->applyTypeArgs(argc, argv);
}

Atom applytype(MethodEnv* env, Atom factory, int argc, Atom* argv) {
    if (!isObjectAtom(factory)) env->raise(Toplevel::kTypeErrorClass, ErrorId::NotAParameterizedType);
    return atomObject(factory)->applyTypeArgs(argc, argv);
}

void throwNotAFunction(MethodEnv* env) {
    env->raise(Toplevel::kTypeErrorClass, ErrorId::NotAFunction, env->core()->valueString);
}

// ----- definitions by name

// Finds the definition of multiname `index` of the block running in `env` and stores
// its global object into the block's cache entry `index`, which must exist.
static ScriptObject* fillDefinitionSlot(MethodEnv* env, uint32_t index) {
    ResolvedNameTable* names = env->method()->pool()->resolvedNames();
    // Only the name table's size is checked here; both callers have already checked the index
    // against the cache.
    if (!names || index >= names->count()) fatalDefinitionSlot();
    // The lookup can run a script initializer or raise. The entry is set only after it returns, so
    // a failed lookup leaves it empty and the next one searches again.
    ScriptObject* global = env->finddef(&names->at(index));
    env->abcEnv()->definitionCache()->set(index, global);
    return global;
}

DefinitionCacheSlot* definitionCacheSlot(AbcEnv* abcEnv, uint32_t index) {
    AbcEnv::DefinitionCache* cache = abcEnv->definitionCache();
    if (index >= cache->count()) fatalDefinitionSlot();
    // The entries follow the cache object.
    return reinterpret_cast<DefinitionCacheSlot*>(cache + 1) + index;
}

ScriptObject* aotFinddef(DefinitionCacheSlot* slot, MethodFrame* frame) {
    MethodEnv* env = frame->env();
    AbcEnv* abcEnv = env ? env->abcEnv() : nullptr;
    AbcEnv::DefinitionCache* cache = abcEnv ? abcEnv->definitionCache() : nullptr;
    if (!cache || cache->count() == 0) fatalDefinitionSlot();
    const uintptr_t first = reinterpret_cast<uintptr_t>(definitionCacheSlot(abcEnv, 0));
    const uintptr_t at = reinterpret_cast<uintptr_t>(slot);
    // The order matters: the subtraction is unsigned and would wrap for an address below the first
    // entry. If an entry took 8 bytes, a slot 24 bytes past the first would be index 3, and one 20
    // bytes past would abort.
    if (at < first || (at - first) % sizeof(DefinitionCacheSlot) != 0) fatalDefinitionSlot();
    const uintptr_t index = (at - first) / sizeof(DefinitionCacheSlot);
    if (index >= cache->count()) fatalDefinitionSlot();
    return fillDefinitionSlot(env, uint32_t(index));
}

ScriptObject* finddefCached(MethodEnv* env, uint32_t multinameIndex) {
    AbcEnv* abcEnv = env->abcEnv();
    if (!abcEnv || !abcEnv->definitionCache()) fatalDefinitionSlot();
    // definitionCacheSlot aborts on an index outside the cache, so the fill below gets an index
    // that is already in range.
    if (ScriptObject* global = definitionCacheSlot(abcEnv, multinameIndex)->get()) return global;
    return fillDefinitionSlot(env, multinameIndex);
}

// ----- coercion

void aotCoerceObject(MethodEnv* env, Atom value, Traits* type) {
    if (isNullOrUndefinedAtom(value)) return;
    // The tag test has to come first, since atomObject may only be applied to an object atom;
    // primitives therefore fail without their type being looked at.
    if (!isObjectAtom(value) || !atomObject(value)->traits()->subtypeOf(type))
        throwCoerceError(env, value, type);
}

void aotCoerceNamespace(MethodEnv* env, Atom value) {
    if (isNullOrUndefinedAtom(value) || isNamespaceAtom(value)) return;
    throwCoerceError(env, value, builtinTraitsOf(env->core(), kBuiltinTypeNamespace));
}

void throwCoerceError(MethodEnv* env, Atom value, Traits* type) {
    AvmCore* core = env->core();
    // The value fills %1 of the message and the type %2, so the order of these arguments matters.
    env->raise(Toplevel::kTypeErrorClass, ErrorId::TypeCoercionFailed, core->atomToErrorString(value),
               core->traitsToErrorString(type));
}

}  // namespace Quenvar
