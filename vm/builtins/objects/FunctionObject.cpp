/*
 * Enters a function's method environment with a receiver settled beforehand. Direct calls rewrite
 * argv[0] in place, while the script natives call and apply first ask whether the function can
 * still run and fetch the environment through the virtual callEnv. Construction skips the receiver
 * rule, because the new object itself is the receiver. The prototype object set here becomes the
 * delegate of instances made afterwards.
 */
#include "vm/builtins/objects/FunctionObject.h"

#include "vm/abc/AbcEnv.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// A weak bound method whose receiver was collected runs nothing, as when called directly.
bool runsNothing(FunctionObject* function) {
    // An ordinary function is no method closure, so this is false for it and the call goes on.
    MethodClosure* closure = function->asMethodClosure();
    return closure && !closure->isReceiverAlive();
}

}  // namespace

FunctionObject::FunctionObject(VTable* vtable, ScriptObject* delegate, MethodEnv* callEnv)
    : ScriptObject(vtable, delegate), m_callEnv(callEnv) {}

// Reports both pointers this class adds to the script object; another collected member would need
// its own line here.
bool FunctionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_callEnv);
    gc->traceObjectPointer(m_prototype);
    return false;
}

Atom FunctionObject::getCoercedReceiver(Atom thisArg) {
    MethodEnv* env = m_callEnv;
    if (!env) return thisArg;
    // The replacement comes before the type check, so the global object is checked against the
    // declared type too. With an empty scope chain, null or undefined goes on to that check
    // unchanged.
    if (isNullOrUndefinedAtom(thisArg)) {
        ScopeChain* scope = env->scope();
        if (scope && scope->getSize() > 0) thisArg = scope->getScope(0);
    }
    // Parameter 0 is the receiver; no traits there means it is untyped and passes as it is.
    Traits* receiverType = env->method()->getMethodSignature()->paramTraits(0);
    if (receiverType && !core()->istype(thisArg, receiverType))
        thisArg = toplevel()->coerce(thisArg, receiverType);
    return thisArg;
}

Atom FunctionObject::call(int argc, Atom* argv) {
    argv[0] = getCoercedReceiver(argv[0]);
    return invokeMethodEnv(toplevel(), m_callEnv, argc, argv);
}

Atom FunctionObject::construct(int argc, Atom* argv) {
    // Instances are plain objects of the table the Function instance table names.
    VTable* instances = vtable()->ivtable();
    if (!instances) toplevel()->throwTypeError(ErrorId::InstantiationOfNonConstructor);
    // Room for the instance beyond the plain script object: if ScriptObject took 48 bytes and the
    // traits asked for 64, extra would be 16.
    const size_t extra = instances->traits()->totalSize() - sizeof(ScriptObject);
    ScriptObject* object = new (Zunder::GC::gcOf(this), extra) ScriptObject(instances, m_prototype);
    argv[0] = object->toAtom();
    const Atom result = invokeMethodEnv(toplevel(), m_callEnv, argc, argv);
    // A primitive result is dropped: a function returning 5 still answers the new object.
    return isObjectAtom(result) ? result : object->toAtom();
}

String* FunctionObject::toObjectString() {
    AvmCore* core = this->core();
    MethodEnv* env = getCallMethodEnv();
    // Method 12 gives "[object Function-12]"; without an environment the id is -1, giving "[object
    // Function--1]".
    String* id = core->intToString(env ? env->method()->methodId() : -1);
    String* text = core->concatStrings(core->newStringLatin1("[object Function-"), id);
    return core->concatStrings(text, core->newStringLatin1("]"));
}

CodeContext* FunctionObject::getCodeContext() {
    AbcEnv* abcEnv = m_callEnv ? m_callEnv->abcEnv() : nullptr;
    return abcEnv ? abcEnv->codeContext() : nullptr;
}

// ----- natives of Function

Atom FunctionObject::get_prototype() {
    ScriptObject* prototype = m_prototype;
    return prototype ? prototype->toAtom() : kUndefinedAtom;
}

void FunctionObject::set_prototype(Atom value) {
    if (isNullOrUndefinedAtom(value)) {
        m_prototype = nullptr;
        return;
    }
    // Throws before the assignment, so a rejected value leaves the earlier prototype in place.
    if (!isObjectAtom(value)) toplevel()->throwTypeError(ErrorId::PrototypeNotVanillaObject);
    m_prototype = atomObject(value);
}

int32_t FunctionObject::get_length() {
    MethodEnv* env = callEnv();
    return env ? int32_t(env->method()->getMethodSignature()->paramCount()) : 0;
}

Atom FunctionObject::call(Atom thisArg, const Atom* rest, uint32_t restCount) {
    // Tested before the receiver is coerced, so a dead bound method answers undefined without
    // raising a coercion error.
    if (runsNothing(this)) return kUndefinedAtom;
    const Atom receiver = getCoercedReceiver(thisArg);
    MethodEnv* env = callEnv();
    if (!env) return kUndefinedAtom;
    // The execution manager copies the arguments behind the receiver; it never writes them.
    return core()->execMgrInterface->call(env, receiver, int32_t(restCount), const_cast<Atom*>(rest));
}

Atom FunctionObject::apply(Atom thisArg, Atom argArray) {
    if (runsNothing(this)) return kUndefinedAtom;
    // Coercion precedes the look at argArray: when both the receiver and argArray are
    // unacceptable, the receiver's error is the one raised.
    const Atom receiver = getCoercedReceiver(thisArg);
    MethodEnv* env = callEnv();
    if (!env) return kUndefinedAtom;
    if (isNullOrUndefinedAtom(argArray)) {
        Atom receiverOnly[1] = {receiver};
        return invokeMethodEnv(toplevel(), env, 0, receiverOnly);
    }
    // An object that is not an Array gives null here, just as a primitive does, and both end in
    // the same TypeError.
    ArrayObject* array = isObjectAtom(argArray) ? atomObject(argArray)->asArray() : nullptr;
    if (!array) toplevel()->throwTypeError(ErrorId::ApplyNeedsArray);
    return core()->execMgrInterface->apply(env, receiver, array);
}

}  // namespace Quenvar
