// The compiled bodies of Object, Class, Function, MethodClosure, Namespace and Boolean.
//
// Class initializers set the static `length`, install their prototype functions and
// hide them from for-in (scripts may still replace or delete them). Prototype functions
// take any receiver: they reach the AS3 methods through the receiver's own type, so
// they work on primitives too, and test the receiver where the class asks for one kind.

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/numbers/BooleanClass.h"
#include "vm/builtins/objects/FunctionClass.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/objects/NamespaceClass.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/Invocation.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClass.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace {

ObjectClass* objectClassOf(MethodEnv* env) {
    return static_cast<ObjectClass*>(env->toplevel()->objectClass());
}

// The instance method at `dispatchIndex` of the receiver's own type, called with one
// argument; null and undefined receivers raise 1009 and 1010.
Atom callOwnTypeMethod(MethodEnv* env, uint32_t dispatchIndex, Atom receiver, Atom argument) {
    // This test has to come before toVTable, since null and undefined have no type of their own in
    // which to look up a method.
    if (isNullOrUndefinedAtom(receiver)) env->throwNullOrUndefinedError(receiver);
    Toplevel* toplevel = env->toplevel();
    VTable* vtable = toplevel->toVTable(receiver);
    // A receiver without a vtable has no method to call, so this ends in an error before the table
    // is used.
    if (!vtable) toplevel->throwNotAFunction();
    // The receiver goes in slot 0 and the argument in slot 1, while the count passed below is 1,
    // because it leaves out the receiver.
    Atom argv[2] = {receiver, argument};
    // `dispatchIndex` comes from Object's dispatch table but is applied to the receiver's vtable.
    // That works because a derived type keeps inherited methods at the same index, and it means
    // that an override in the receiver's type is the one called.
    return invokeMethodEnv(toplevel, vtable->methodEnv(dispatchIndex), 1, argv);
}

// A name argument of the Object statics: the value coerced to String, where null and
// undefined become null.
::Quenvar::String* propertyName(MethodEnv* env, Atom value) {
    return env->core()->coerceToString(value);
}

// The receiver of a Function prototype function as a function: TypeError 1034 for any
// other value.
FunctionObject* receiverAsFunction(MethodEnv* env, Atom receiver) {
    // The builtin type codes start at 1 while the array starts at 0, hence the subtraction.
    Traits* functionType = env->core()->builtinTraits[kBuiltinTypeFunction - 1];
    // isObjectAtom is tested first because the return below unpacks the atom as an object, and
    // istype is reached only with traits to compare against. null and undefined have no separate
    // branch here, unlike in receiverAsNamespace.
    if (!isObjectAtom(receiver) || !functionType || !env->core()->istype(receiver, functionType))
        throwCoerceError(env, receiver, functionType);
    return static_cast<FunctionObject*>(atomObject(receiver));
}

// The receiver of a Namespace prototype function as a namespace: 1009 or 1010 for null
// or undefined, TypeError 1034 for any other value that is not a namespace.
::Quenvar::Namespace* receiverAsNamespace(MethodEnv* env, Atom receiver) {
    // Tested apart from the kind check so that null and undefined get their own errors and not the
    // coercion error below.
    if (isNullOrUndefinedAtom(receiver)) env->throwNullOrUndefinedError(receiver);
    if (!isNamespaceAtom(receiver))
        throwCoerceError(env, receiver, env->core()->builtinTraits[kBuiltinTypeNamespace - 1]);
    return atomNamespace(receiver);
}

// TypeError 1004 naming the prototype function unless the receiver is a Boolean.
void checkBooleanReceiver(MethodEnv* env, Atom receiver, uint32_t functionName) {
    // A strict test of the atom's kind: 0, "" and objects are refused although they could be
    // converted to a Boolean. Callers must let Boolean's prototype through before this.
    if (!isBooleanAtom(receiver))
        env->raise(Toplevel::kTypeErrorClass, ErrorId::IncompatibleObject,
                   bodies::poolString(env, functionName));
}

::Quenvar::String* booleanText(MethodEnv* env, bool value) {
    AvmCore* core = env->core();
    // Hands out the two strings the core already holds, so no text is built.
    return value ? core->trueString : core->falseString;
}

}  // namespace

// ----- Object

Atom Object_cinit(ObjectClass* self, MethodEnv* env) {
    // Sets the slots only. Object's prototype functions are installed separately, by
    // Object_statics_internal_init_.
    Object::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

Atom Object_statics_init(ObjectClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom Object_statics_internal_init_(ObjectClass* self, MethodEnv* env) {
    // toLocaleString and toString share one closure body. The indexes name the closures defined
    // below, so a new prototype function needs both a body and an entry here.
    bodies::installPrototypeFunctions(
        env, self,
        {{strings::hasOwnProperty, Object::closure::internal_init_hasOwnProperty},
         {strings::propertyIsEnumerable, Object::closure::internal_init_propertyIsEnumerable},
         {strings::setPropertyIsEnumerable, Object::closure::internal_init_setPropertyIsEnumerable},
         {strings::isPrototypeOf, Object::closure::internal_init_isPrototypeOf},
         {strings::toLocaleString, Object::closure::internal_init_toString},
         {strings::toString, Object::closure::internal_init_toString},
         {strings::valueOf, Object::closure::internal_init_valueOf}});
    return kUndefinedAtom;
}

bool Object_closure_internal_init_hasOwnProperty(Atom self, Atom p_V, MethodEnv* env) {
    // The full path is: this closure, callOwnTypeMethod, the method found in the receiver's
    // vtable, and, unless it is overridden, Object_instance_AS3_hasOwnProperty with the native
    // behind it. The call yields an Atom, which is reduced to bool here.
    return AvmCore::toBoolean(
        callOwnTypeMethod(env, Object::instance::dispatch::AS3_hasOwnProperty, self, p_V));
}

Atom Object_closure_internal_init_propertyIsEnumerable(Atom self, Atom p_V, MethodEnv* env) {
    const Atom result =
        callOwnTypeMethod(env, Object::instance::dispatch::AS3_propertyIsEnumerable, self, p_V);
    // This closure is declared to return an Atom, so the result is reduced to bool and boxed
    // again; the caller gets a true Boolean whatever the method returned.
    return boolToAtom(AvmCore::toBoolean(result));
}

Atom Object_closure_internal_init_setPropertyIsEnumerable(Atom self, ::Quenvar::String* p_name,
                                                          bool p_enumerable, MethodEnv* env) {
    // Goes directly to the native, not through the receiver's vtable. The name and the flag arrive
    // already typed, so propertyName is not needed.
    objectClassOf(env)->_setPropertyIsEnumerable(self, p_name, p_enumerable);
    return kUndefinedAtom;
}

bool Object_closure_internal_init_isPrototypeOf(Atom self, Atom p_V, MethodEnv* env) {
    return AvmCore::toBoolean(
        callOwnTypeMethod(env, Object::instance::dispatch::AS3_isPrototypeOf, self, p_V));
}

::Quenvar::String* Object_closure_internal_init_toString(Atom self, MethodEnv* env) {
    return objectClassOf(env)->_toString(self);
}

Atom Object_closure_internal_init_valueOf(Atom self, MethodEnv* /*env*/) {
    // No test of the receiver: whatever comes in goes out unchanged.
    return self;
}

Atom Object_statics_internal_dontEnumPrototype_(ObjectClass* /*self*/, Atom p_o, MethodEnv* /*env*/) {
    // A for-in loop over null yields nothing.
    if (isObjectAtom(p_o)) bodies::dontEnumPrototype(atomObject(p_o));
    return kUndefinedAtom;
}

bool Object_instance_AS3_isPrototypeOf(Atom self, Atom p_V, MethodEnv* env) {
    // p_V is passed as a value and not run through propertyName, because it is the object whose
    // prototype chain is in question, not a name.
    return objectClassOf(env)->_isPrototypeOf(self, p_V);
}

bool Object_instance_AS3_hasOwnProperty(Atom self, Atom p_V, MethodEnv* env) {
    // The name is turned into a string first, so the number 5 and the string "5" ask for the same
    // property.
    return objectClassOf(env)->_hasOwnProperty(self, propertyName(env, p_V));
}

bool Object_instance_AS3_propertyIsEnumerable(Atom self, Atom p_V, MethodEnv* env) {
    return objectClassOf(env)->_propertyIsEnumerable(self, propertyName(env, p_V));
}

Atom Object_iinit(Atom /*self*/, MethodEnv* /*env*/) {
    // The constructors of Class, Function, Namespace and Boolean all end here, and MethodClosure's
    // does so through Function_iinit. Work added here would run for each of them.
    return kUndefinedAtom;
}

// ----- Class

Atom Class_cinit(ClassClass* self, MethodEnv* env) {
    Class::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

Atom Class_iinit(ClassClosure* self, MethodEnv* env) {
    return Object_iinit(self->toAtom(), env);
}

// ----- Function

Atom Function_cinit(FunctionClass* self, MethodEnv* env) {
    Function::statics::storeSlotDefaults(self, env);
    // The closures for call and apply are the ones that test their receiver; the one for toString
    // does not.
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::toString, Function::closure::cinit_toString},
                                       {strings::toLocaleString, Function::closure::cinit_toString},
                                       {strings::call, Function::closure::cinit_call},
                                       {strings::apply, Function::closure::cinit_apply}});
    return kUndefinedAtom;
}

::Quenvar::String* Function_closure_cinit_toString(Atom /*self*/, MethodEnv* env) {
    // The receiver is ignored, so the text is the same for each function and no receiver is
    // refused.
    return bodies::poolString(env, strings::emptyFunctionText);
}

Atom Function_closure_cinit_call(Atom self, Atom p_thisArg, const Atom* rest, uint32_t restCount,
                                 MethodEnv* env) {
    // The receiver is checked before the array is made, so a wrong receiver raises its error
    // without allocating anything.
    FunctionObject* function = receiverAsFunction(env, self);
    // Example: f.call(o, 1, 2) arrives with a rest of 1 and 2 and a count of 2; they become the
    // array [1, 2], and the function is applied to o with it. With no extra arguments the array is
    // empty, but it is still passed.
    const Atom arguments = aotNewArrayWithEnv(env, rest, int32_t(restCount));
    return function->apply(p_thisArg, arguments);
}

Atom Function_closure_cinit_apply(Atom self, Atom p_thisArg, Atom p_argArray, MethodEnv* env) {
    // The argument array is handed over as it came, so FunctionObject::apply is what interprets
    // it.
    return receiverAsFunction(env, self)->apply(p_thisArg, p_argArray);
}

FunctionObject* Function_statics_createEmptyFunction(FunctionClass* /*self*/, MethodEnv* env) {
    ScriptObject* activation = aotNewActivation(env);
    // The new closure gets a fresh activation on each call and runs the body below, which returns
    // undefined.
    const Atom function =
        bodies::newClosure(env, Function::closure::createEmptyFunction_emptyFunction, activation->toAtom());
    return static_cast<FunctionObject*>(atomObject(function));
}

Atom Function_closure_createEmptyFunction_emptyFunction(Atom /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom Function_iinit(FunctionObject* self, MethodEnv* env) {
    return Object_iinit(self->toAtom(), env);
}

// ----- MethodClosure

Atom MethodClosure_cinit(MethodClosureClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom MethodClosure_instance_get_prototype(::Quenvar::MethodClosure* /*self*/, MethodEnv* /*env*/) {
    // The getter answers null for each method closure, and the setter below stores nothing, so the
    // property has no state behind it.
    return kNullObjectAtom;
}

Atom MethodClosure_instance_set_prototype(::Quenvar::MethodClosure* /*self*/, Atom /*p_p*/, MethodEnv* env) {
    // There is no return statement after this, so the function depends on raise never coming back.
    env->raise(Toplevel::kReferenceErrorClass, ErrorId::WriteToReadOnlyProperty,
               bodies::poolString(env, strings::prototype), bodies::poolString(env, strings::MethodClosure));
}

Atom MethodClosure_iinit(::Quenvar::MethodClosure* self, MethodEnv* env) {
    // Runs the base class's constructor, which passes on to Object's.
    return Function_iinit(self, env);
}

// ----- Namespace

Atom Namespace_cinit(NamespaceClass* self, MethodEnv* env) {
    Namespace::statics::storeSlotDefaults(self, env);
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::valueOf, Namespace::closure::cinit_valueOf},
                                       {strings::toString, Namespace::closure::cinit_toString}});
    return kUndefinedAtom;
}

Atom Namespace_closure_cinit_valueOf(Atom self, MethodEnv* env) {
    // The prototype is tested first because it is not a namespace atom, and receiverAsNamespace
    // would raise 1034 for it.
    if (bodies::isPrototypeOf(env, Toplevel::kNamespaceClass, self))
        return stringToAtom(env->core()->emptyString);
    // valueOf yields the URI as a string, not the namespace itself, so it gives the same result as
    // toString.
    return stringToAtom(receiverAsNamespace(env, self)->get_uri());
}

Atom Namespace_closure_cinit_toString(Atom self, MethodEnv* env) {
    if (bodies::isPrototypeOf(env, Toplevel::kNamespaceClass, self))
        return stringToAtom(env->core()->emptyString);
    // The receiver is checked before the call, since the instance method reads its `self` without
    // a test.
    return stringToAtom(Namespace_instance_AS3_toString(receiverAsNamespace(env, self), env));
}

::Quenvar::String* Namespace_instance_AS3_valueOf(::Quenvar::Namespace* self, MethodEnv* /*env*/) {
    return self->get_uri();
}

::Quenvar::String* Namespace_instance_AS3_toString(::Quenvar::Namespace* self, MethodEnv* /*env*/) {
    return self->get_uri();
}

Atom Namespace_iinit(::Quenvar::Namespace* self, Atom /*p_prefixOrUri*/, Atom /*p_uri*/, MethodEnv* env) {
    // Prefix and URI are ignored here because `self` is already a finished namespace; it is boxed
    // only to pass it up to Object's constructor.
    return Object_iinit(namespaceToAtom(self), env);
}

// ----- Boolean

Atom Boolean_cinit(BooleanClass* self, MethodEnv* env) {
    Boolean::statics::storeSlotDefaults(self, env);
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::toString, Boolean::closure::cinit_toString},
                                       {strings::valueOf, Boolean::closure::cinit_valueOf}});
    return kUndefinedAtom;
}

Atom Boolean_closure_cinit_toString(Atom self, MethodEnv* env) {
    // Boolean's prototype counts as false. It must be caught here, because checkBooleanReceiver
    // would refuse it.
    if (bodies::isPrototypeOf(env, Toplevel::kBooleanClass, self))
        return stringToAtom(booleanText(env, false));
    checkBooleanReceiver(env, self, strings::Boolean_prototype_toString);
    // After the check the atom can only be true or false, so toBoolean just unboxes it.
    return stringToAtom(booleanText(env, AvmCore::toBoolean(self)));
}

Atom Boolean_closure_cinit_valueOf(Atom self, MethodEnv* env) {
    // Returns the false atom and not `self`, which would be the prototype object.
    if (bodies::isPrototypeOf(env, Toplevel::kBooleanClass, self)) return kFalseAtom;
    checkBooleanReceiver(env, self, strings::Boolean_prototype_valueOf);
    return self;
}

::Quenvar::String* Boolean_instance_AS3_toString(bool self, MethodEnv* env) {
    return booleanText(env, self);
}

bool Boolean_instance_AS3_valueOf(bool self, MethodEnv* /*env*/) {
    return self;
}

Atom Boolean_iinit(bool self, Atom /*p_value*/, MethodEnv* env) {
    // The argument is not read, because `self` already holds the Boolean value.
    return Object_iinit(boolToAtom(self), env);
}

}  // namespace abcblock::Builtin::code
