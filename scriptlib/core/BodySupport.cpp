/*
 * Gives compiled method bodies their common steps, reaching the pool, scope chain and toplevel
 * mostly through the running method's MethodEnv. The closure helpers depend on one another:
 * closureOver lays down the scope order that activationOf and closureReceiver later read back by
 * position. For a class initializer, installPrototypeFunctions drives the work: prototypeOf finds
 * the target, newClosure and poolString supply each function and its name, and dontEnumPrototype
 * runs last. No state is kept here between calls.
 */
#include "scriptlib/core/BodySupport.h"

#include <vector>

#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::bodies {

ScriptObject* activationOf(MethodEnv* env) {
    ScopeChain* scope = env->scope();
    // Relies on closureOver pushing the activation last. In a chain of three entries the
    // activation is at index 2 and the receiver at index 1, so this needs at least one entry and
    // closureReceiver at least two.
    return atomObject(scope->getScope(scope->getSize() - 1));
}

ScriptObject* closureReceiver(MethodEnv* env) {
    ScopeChain* scope = env->scope();
    return atomObject(scope->getScope(scope->getSize() - 2));
}

ScriptObject* closureOver(MethodEnv* env, uint32_t closureIndex, ScriptObject* self,
                          ScriptObject* activation) {
    Traits* types[] = {env->method()->declaringTraits(), activation->vtable()->traits()};
    // Each scope pairs with the type at the same position above, so a new entry must go into both
    // arrays and into the count of 2.
    Atom scopes[] = {self->toAtom(), activation->toAtom()};
    return atomObject(aotNewFunction(env, closureIndex, types, 0, 2, scopes));
}

bool isPrototypeOf(MethodEnv* env, int classId, Atom receiver) {
    ScriptObject* prototype = env->toplevel()->builtinPrototype(classId);
    // Compares identity, not type: an ordinary instance of the class answers false, and so does a
    // class with no prototype.
    return prototype && receiver == prototype->toAtom();
}

ArrayObject* restArray(MethodEnv* env, const Atom* rest, uint32_t count) {
    return ArrayClass::of(env->toplevel())->newArrayFromValues(rest, count);
}

void throwWithMessage(MethodEnv* env, int classId, String* message) {
    // Slot 0 is the receiver's place and is not counted, so construct is told 2 for the message
    // and the id.
    Atom arguments[3] = {kNullObjectAtom, stringToAtom(message), intToAtom(0)};
    env->core()->throwAtom(env->toplevel()->builtinClass(classId)->construct(2, arguments));
}

ScriptObject* newPlainObject(Toplevel* toplevel) {
    return static_cast<ObjectClass*>(toplevel->objectClass())->construct();
}

String* poolString(MethodEnv* env, uint32_t index) {
    return aotGetPoolString(env->method()->pool(), index);
}

Multiname poolName(MethodEnv* env, uint32_t index) {
    PoolObject* pool = env->method()->pool();
    Multiname multiname;
    // The generated header names only entries of the pool, so the index is in range.
    pool->decodeNameAt(pool->multinamePosition(index), multiname);
    return multiname;
}

Multiname poolNameWith(MethodEnv* env, uint32_t index, String* name) {
    Multiname multiname = poolName(env, index);
    multiname.setName(name);
    multiname.setRuntimeName(false);
    return multiname;
}

Atom runBaseConstructor(MethodEnv* env, Atom receiver) {
    VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
    if (MethodEnv* init = base ? base->init() : nullptr) {
        // The receiver sits in argv[0] but the argument count is 0, since the count leaves it out.
        Atom argv[1] = {receiver};
        invokeMethodEnv(env->toplevel(), init, 0, argv);
    }
    return kUndefinedAtom;
}

Atom newClosure(MethodEnv* env, uint32_t methodIndex, Atom scope) {
    Traits* scopeType = env->toplevel()->toTraits(scope);
    return aotNewFunction(env, methodIndex, &scopeType, 0, 1, &scope);
}

ScriptObject* prototypeOf(MethodEnv* env, ClassClosure* classObject) {
    ScriptObject* prototype = classObject->prototypePtr();
    // A class without a prototype reads it as undefined.
    if (!prototype) env->toplevel()->throwTypeError(ErrorId::UndefinedTerm);
    return prototype;
}

void dontEnumPrototype(ScriptObject* object) {
    // The names are collected first: hiding one changes the enumeration under it.
    std::vector<Atom> names;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        names.push_back(object->nextName(index));
    for (Atom name : names) object->setAtomPropertyIsEnumerable(name, false);
}

void installPrototypeFunctions(MethodEnv* env, ClassClosure* classObject,
                               std::initializer_list<PrototypeFunction> functions) {
    Toplevel* toplevel = env->toplevel();
    ScriptObject* prototype = prototypeOf(env, classObject);
    const Atom scope = classObject->toAtom();
    // No method index is expected to equal this start value, so the first entry makes its closure.
    // Sharing works between neighbours only: indexes 5, 5, 7, 5 make three closures, the last
    // distinct from the first.
    uint32_t lastIndex = UINT32_MAX;
    Atom function = kUndefinedAtom;
    for (const PrototypeFunction& entry : functions) {
        if (entry.methodIndex != lastIndex) function = newClosure(env, entry.methodIndex, scope);
        lastIndex = entry.methodIndex;
        toplevel->setPublicProperty(prototype->toAtom(), poolString(env, entry.name), function);
    }
    // Must follow the writes, because a name added afterwards would not be in the list that gets
    // hidden.
    dontEnumPrototype(prototype);
}

}  // namespace Quenvar::bodies
