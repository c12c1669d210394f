// The call helpers of compiled code and the lookups of the method environments that
// compiled code calls directly.

#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/InterfaceDispatch.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The method environment at `index` of the instance VTable of builtin class `classId`.
MethodEnv* builtinInstanceMethodEnv(MethodFrame* frame, int classId, uint32_t index) {
    // Goes from the class object's own VTable to the one its instances use. Taking the first would
    // give the static methods.
    ScriptObject* classObject = aotEnvOf(frame)->toplevel()->builtinClass(classId);
    return classObject->vtable()->ivtable()->methodEnv(index);
}

}  // namespace

Atom aotCallProperty(MethodFrame* frame, const Multiname* name, int32_t argcWithReceiver, Atom* args) {
    Toplevel* toplevel = aotEnvOf(frame)->toplevel();
    // Compiled code counts the receiver in `args[0]`; the runtime does not. A call with two
    // arguments arrives here with a count of 3 and goes on with 2.
    return toplevel->callproperty(args[0], name, argcWithReceiver - 1, args, toplevel->toVTable(args[0]));
}

Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t argcWithReceiver, Atom* args) {
    Toplevel* toplevel = aotEnvOf(frame)->toplevel();
    const Atom base = args[0];
    VTable* vtable = toplevel->toVTable(base);
    // A lexical call looks the property up on the base but hands the callee a null receiver. The
    // base and its VTable have to be read before this slot is overwritten.
    args[0] = kNullObjectAtom;
    return toplevel->callproperty(base, name, argcWithReceiver - 1, args, vtable);
}

Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t argcWithReceiver, Atom* args) {
    return aotEnvOf(frame)->callsuper(name, argcWithReceiver - 1, args);
}

Atom aotCallFunction(MethodFrame* frame, Atom function, int32_t argcWithReceiver, Atom* args) {
    // The throw does not return, so the next line sees only object atoms.
    if (!isObjectAtom(function)) aotEnvOf(frame)->toplevel()->throwNotAFunction();
    return atomObject(function)->call(argcWithReceiver - 1, args);
}

Atom aotConstruct(MethodFrame* frame, Atom constructor, int32_t argcWithReceiver, Atom* args) {
    if (!isObjectAtom(constructor))
        aotEnvOf(frame)->toplevel()->throwTypeError(ErrorId::InstantiationOfNonConstructor);
    return atomObject(constructor)->construct(argcWithReceiver - 1, args);
}

Atom aotApplyType(MethodFrame* frame, int32_t argcWithFactory, Atom* args) {
    if (!isObjectAtom(args[0])) aotEnvOf(frame)->toplevel()->throwTypeError(ErrorId::NotAParameterizedType);
    // The factory itself is not passed on: unlike the call helpers, this hands over the array from
    // its second element, so the pointer and the count both move by one.
    return atomObject(args[0])->applyTypeArgs(argcWithFactory - 1, args + 1);
}

MethodEnv* aotMethodEnvOf(MethodFrame* frame, uint32_t dispatchIndex, Atom receiver) {
    // Null and undefined receivers raise 1009 and 1010; a primitive whose class does not
    // exist yet has no methods to call.
    MethodEnv* env = aotEnvOf(frame);
    VTable* vtable = toVTable(env, receiver);
    if (!vtable)
        env->toplevel()->throwTypeError(ErrorId::NotAFunction, env->core()->newStringLatin1("value"));
    return vtable->methodEnv(dispatchIndex);
}

MethodEnv* aotStringMethodEnv(MethodFrame* frame, uint32_t dispatchIndex) {
    // The receiver is not needed, since the class is fixed. A primitive string therefore needs no
    // VTable lookup of its own, and the same goes for the two helpers below.
    return builtinInstanceMethodEnv(frame, Toplevel::kStringClass, dispatchIndex);
}

MethodEnv* aotNumberMethodEnv(MethodFrame* frame, uint32_t dispatchIndex) {
    return builtinInstanceMethodEnv(frame, Toplevel::kNumberClass, dispatchIndex);
}

MethodEnv* aotNamespaceMethodEnv(MethodFrame* frame, uint32_t dispatchIndex) {
    return builtinInstanceMethodEnv(frame, Toplevel::kNamespaceClass, dispatchIndex);
}

MethodEnv* aotResolveInterfaceMethod(MethodFrame* frame, MethodInfo* method, ScriptObject* receiver) {
    VTable* vtable = receiver->vtable();
    // The receiver must not be null, because its VTable is read without a test. The slot comes
    // from the interface method's identity, and the method is passed along with the slot's content
    // so that the target can be found for this very method.
    const int slot = interfaceSlotOf(interfaceMethodIdentity(aotEnvOf(frame)->core(), method));
    return findInterfaceTarget(vtable->interfaceDispatchSlot(slot), vtable, method);
}

}  // namespace Quenvar
