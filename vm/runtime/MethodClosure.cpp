/*
 * Binds a method environment to a receiver and runs the method through that pair.
 * MethodClosureClass::create looks in the environment's table first and makes a closure on a miss;
 * weaken turns a strong closure into one that reaches both objects through weak references.
 * Calling, comparing, hashing and printing go through the virtual callEnv and receiver accessors,
 * so the same code serves both kinds, and a weak closure must expect either referent to be gone.
 */
#include "vm/runtime/MethodClosure.h"

#include <algorithm>

#include "base/memory/GC.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/FunctionClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The extra bytes past the C++ object that the instance type's slots need.
size_t extraSizeOf(VTable* vtable) {
    // The sizes are unsigned, so the test keeps a small total from wrapping to a huge request. If
    // the object took 64 bytes, a total of 96 would give 32 extra bytes and a total of 48 would
    // give none.
    const size_t total = vtable->traits()->totalSize();
    return total > sizeof(MethodClosure) ? total - sizeof(MethodClosure) : 0;
}

Zunder::GCWeakRef* weakRefOf(const void* object) {
    return object ? Zunder::GC::gcOf(object)->getWeakRef(object) : nullptr;
}

// The table cannot hold these words as keys: they read as an empty or a deleted place.
bool isCacheableReceiver(Atom receiver) {
    return receiver != 0 && receiver != kUndefinedAtom;
}

}  // namespace

// ----- closures

MethodClosure::MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom savedThis)
    : FunctionObject(vtable, delegate, env) {
    AvmCore::atomWriteBarrierInit(Zunder::GC::gcOf(this), this, &m_savedThis, savedThis);
}

MethodClosure::MethodClosure(VTable* vtable, MethodEnv* weakEnv, ScriptObject* weakThis)
    : FunctionObject(vtable, nullptr, nullptr) {
    m_savedThis = kNullObjectAtom;
    m_weakEnv = weakRefOf(weakEnv);
    m_weakThis = weakRefOf(weakThis);
}

MethodClosure::~MethodClosure() {
    // Drops the receiver's reference; the weak references are plain collected words.
    AvmCore::atomWriteBarrierClear(&m_savedThis);
}

bool MethodClosure::gcTrace(Zunder::GC* gc, size_t cursor) {
    FunctionObject::gcTrace(gc, cursor);
    gc->traceAtom(m_savedThis);
    gc->traceObjectPointer(m_weakEnv);
    gc->traceObjectPointer(m_weakThis);
    return false;
}

Atom MethodClosure::getCoercedReceiver(Atom /*callerReceiver*/) {
    return m_savedThis;
}

MethodEnv* MethodClosure::callEnv() {
    // The qualified name matters: the override of getCallMethodEnv in this class calls callEnv, so
    // a plain virtual call would recurse without end.
    return FunctionObject::getCallMethodEnv();
}

CodeContext* MethodClosure::getCodeContext() {
    MethodEnv* env = callEnv();
    AbcEnv* abcEnv = env ? env->abcEnv() : nullptr;
    return abcEnv ? abcEnv->codeContext() : nullptr;
}

Atom MethodClosure::call(int argc, Atom* argv) {
    // A method runs on its receiver's type and would meet null in place of its object.
    if (!isReceiverAlive()) return kUndefinedAtom;
    // This writes into the caller's array, so argv must have a slot 0 and the caller's own
    // receiver is gone from it afterwards.
    argv[0] = getCoercedReceiver(argv[0]);
    MethodEnv* env = callEnv();
    // Tested apart from the receiver, because a weak closure's environment can be collected while
    // its receiver lives on.
    if (!env) return kUndefinedAtom;
    return invokeMethodEnv(toplevel(), env, argc, argv);
}

Atom MethodClosure::construct(int /*argc*/, Atom* /*argv*/) {
    MethodEnv* env = callEnv();
    toplevel()->throwTypeError(ErrorId::MethodCalledAsConstructor,
                               env ? core()->methodNameOf(env->method()) : nullptr);
}

MethodClosure* MethodClosure::weaken() {
    if (!isObjectAtom(m_savedThis)) return this;
    // Both weak references are made before the closure's memory.
    ScriptObject* receiver = atomObject(m_savedThis);
    MethodEnv* env = callEnv();
    weakRefOf(receiver);
    weakRefOf(env);
    VTable* vtable = this->vtable();
    // extraSizeOf measures against MethodClosure, which is right for the weak class too because
    // the two sizes are asserted equal.
    return new (Zunder::GC::gcOf(this), extraSizeOf(vtable)) WeakMethodClosure(vtable, env, receiver);
}

bool MethodClosure::equals(MethodClosure* other) {
    if (!other) return false;
    // A strong and a weak closure of the same method and object are equal here, since the
    // accessors yield the weak referents. After collection a weak closure compares with a null
    // environment and the null object.
    return callEnv() == other->callEnv() && receiverForComparison() == other->receiverForComparison();
}

uintptr_t MethodClosure::hashCode() {
    // The shift drops the receiver atom's low three bits, and the environment address is moved up
    // by eight. Receiver 0x2001 gives 0x400 and environment 0x5000 gives 0x500000, so the hash is
    // 0x500400. A weak closure's hash changes once a referent is collected.
    return (uintptr_t(receiverForComparison()) >> 3) | (reinterpret_cast<uintptr_t>(callEnv()) << 8);
}

void MethodClosure::printDebug(PrintWriter& writer) {
    MethodEnv* env = callEnv();
    writer.writeCString("MC{").writeAtom(receiverForPrinting()).writeChar(' ');
    writer.writeMethod(env ? env->method() : nullptr).writeCString("}@").writeHex(toAtom());
}

Atom WeakMethodClosure::getCoercedReceiver(Atom /*callerReceiver*/) {
    auto* receiver = static_cast<ScriptObject*>(referentOf(m_weakThis));
    return receiver ? receiver->toAtom() : kNullObjectAtom;
}

MethodEnv* WeakMethodClosure::callEnv() {
    return static_cast<MethodEnv*>(referentOf(m_weakEnv));
}

// ----- the class

MethodClosureClass::MethodClosureClass(VTable* classVTable) : ClassClosure(classVTable) {
    Toplevel* toplevel = classVTable->toplevel();
    ScriptObject* functionClass = toplevel ? toplevel->builtinClass(Toplevel::kFunctionClass) : nullptr;
    // When no function comes back the prototype stays unset, and newClosure then passes on
    // whatever prototypePtr answers.
    if (ScriptObject* prototype = FunctionClass::newEmptyFunction(functionClass)) setPrototypePtr(prototype);
}

Atom MethodClosureClass::call(int /*argc*/, Atom* /*argv*/) {
    return kNullObjectAtom;
}

Atom MethodClosureClass::construct(int /*argc*/, Atom* /*argv*/) {
    return kNullObjectAtom;
}

MethodClosureClass* MethodClosureClass::of(Toplevel* toplevel) {
    // The cast also answers null when the builtin slot holds an object of another class.
    return dynamic_cast<MethodClosureClass*>(toplevel->builtinClass(Toplevel::kMethodClosureClass));
}

MethodClosure* MethodClosureClass::create(MethodEnv* env, Atom receiver) {
    if (!isCacheableReceiver(receiver)) return newClosure(env, receiver);
    HeapAtomHashtable* closures = env->getMethodClosureTable();
    const Atom cached = closures->get(receiver);
    // A cached value is a GCWeakRef address carrying the double tag, not a number. The comparison
    // with the mask rejects a word that has a tag but no address, which would otherwise be read as
    // a null reference.
    if (isDoubleAtom(cached) && cached > kAtomTagMask) {
        // Reading through the weak reference keeps a closure that a collection in
        // progress has not marked.
        if (void* closure = static_cast<Zunder::GCWeakRef*>(atomPtr(cached))->get())
            return static_cast<MethodClosure*>(closure);
    }
    // Reached on a miss and also when the cached closure has been collected; either way the new
    // closure is entered under the same receiver.
    MethodClosure* closure = newClosure(env, receiver);
    const Atom weakClosure = reinterpret_cast<Atom>(weakRefOf(closure)) | kAtomTagDouble;
    closures->add(receiver, weakClosure, toplevel());
    return closure;
}

MethodClosure* MethodClosureClass::newClosure(MethodEnv* env, Atom receiver) {
    VTable* instances = ivtable();
    // The instance VTable is needed before allocation, as it decides how many slot bytes follow
    // the object.
    if (!instances) throwCannotInstantiate();
    ScriptObject* prototype = prototypePtr();
    auto* closure = new (Zunder::GC::gcOf(this), extraSizeOf(instances))
        MethodClosure(instances, prototype, env, receiver);
    closure->setPrototypeObject(prototype);
    return closure;
}

}  // namespace Quenvar
