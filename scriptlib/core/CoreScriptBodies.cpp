// The compiled bodies of the core script: its initializer and the describe-type functions.

#include "BuiltinCalls.h"
#include "vm/abc/VTable.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

// the initializer of script 21
::Quenvar::Atom script21_init(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) {
    script21::global::storeSlotDefaults(self, env);
    Toplevel* toplevel = env->toplevel();
    ScriptObject* objectClass = toplevel->objectClass();
    Traits* globalType = self->vtable()->traits();
    Traits* objectClassType = objectClass->vtable()->traits();
    // Each class is made with the global and its base classes on the scope, then
    // stored in its global slot.
    auto define = [&](uint32_t classIndex, uint32_t slot, ScriptObject* base) {
        Atom scopes[3] = {self->toAtom(), objectClass->toAtom(), kNullObjectAtom};
        Traits* types[3] = {globalType, objectClassType, nullptr};
        int32_t count = 2;
        if (!base) {
            count = 1;
        } else if (base != objectClass) {
            scopes[2] = base->toAtom();
            types[2] = base->vtable()->traits();
            count = 3;
        }
        const Atom made =
            aotNewClass(env, classIndex, base ? base->toAtom() : kNullObjectAtom, types, 0, count, scopes);
        self->setSlotAtom(slot, made);
        return atomObject(made);
    };
    namespace slot = script21::global::slot;
    define(Object::classIndex, slot::Object, nullptr);
    define(Class::classIndex, slot::Class, objectClass);
    ScriptObject* functionClass = define(Function::classIndex, slot::Function, objectClass);
    define(MethodClosure::classIndex, slot::MethodClosure, functionClass);
    define(Namespace::classIndex, slot::Namespace, objectClass);
    define(Boolean::classIndex, slot::Boolean, objectClass);
    define(Number::classIndex, slot::Number, objectClass);
    define(int_::classIndex, slot::int_, objectClass);
    define(uint::classIndex, slot::uint, objectClass);
    define(Builtin::String::classIndex, slot::String, objectClass);  // the class, not the VM's String
    define(Array::classIndex, slot::Array, objectClass);
    define(AS3_vec_Vector::classIndex, slot::AS3_vec_Vector, objectClass);
    define(AS3_vec_Vector_object::classIndex, slot::AS3_vec_Vector_object, objectClass);
    define(AS3_vec_Vector_int::classIndex, slot::AS3_vec_Vector_int, objectClass);
    define(AS3_vec_Vector_uint::classIndex, slot::AS3_vec_Vector_uint, objectClass);
    define(AS3_vec_Vector_double::classIndex, slot::AS3_vec_Vector_double, objectClass);

    // Object.prototype's functions, hidden from for-in.
    MethodEnv* objectInit = objectClass->vtable()->methodEnv(Object::statics::dispatch::internal_init_);
    Atom receiver[1] = {objectClass->toAtom()};
    invokeMethodEnv(toplevel, objectInit, 0, receiver);

    // The constants with values were stored before the body ran; the computed one is
    // the OR of the describe-type flags but USE_ITRAITS.
    uint32_t flags = 0;
    for (uint32_t flag = slot::quenvar_HIDE_NSURI_METHODS; flag <= slot::quenvar_HIDE_OBJECT; ++flag)
        if (flag != slot::quenvar_USE_ITRAITS) flags |= uint32_t(atomInteger(self->getSlotAtom(flag)));
    self->setSlotAtom(slot::quenvar_VANTOR10_FLAGS, uintToAtom(flags));
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
