// The compiled bodies of Object, Class, Function, MethodClosure, Namespace and Boolean.

#include "BuiltinCode.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// the class initializer of Object
::Quenvar::Atom Object_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Object static init
::Quenvar::Atom Object_statics_init(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Object static _init
::Quenvar::Atom Object_statics_internal__init(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure hasOwnProperty
bool Object_closure_internal__init_hasOwnProperty(::Quenvar::Atom self, ::Quenvar::Atom p_V, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure propertyIsEnumerable
::Quenvar::Atom Object_closure_internal__init_propertyIsEnumerable(::Quenvar::Atom self, ::Quenvar::Atom p_V, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure setPropertyIsEnumerable
::Quenvar::Atom Object_closure_internal__init_setPropertyIsEnumerable(::Quenvar::Atom self, ::Quenvar::String* p_name, bool p_enumerable, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure isPrototypeOf
bool Object_closure_internal__init_isPrototypeOf(::Quenvar::Atom self, ::Quenvar::Atom p_V, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::String* Object_closure_internal__init_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom Object_closure_internal__init_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Object static _dontEnumPrototype
::Quenvar::Atom Object_statics_internal__dontEnumPrototype(::Quenvar::ClassClosure* self, ::Quenvar::Atom p_o, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Object isPrototypeOf
bool Object_instance_AS3_isPrototypeOf(::Quenvar::Atom self, ::Quenvar::Atom p_V, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Object hasOwnProperty
bool Object_instance_AS3_hasOwnProperty(::Quenvar::Atom self, ::Quenvar::Atom p_V, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Object propertyIsEnumerable
bool Object_instance_AS3_propertyIsEnumerable(::Quenvar::Atom self, ::Quenvar::Atom p_V, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Object
::Quenvar::Atom Object_iinit(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of Class
::Quenvar::Atom Class_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Class
::Quenvar::Atom Class_iinit(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of Function
::Quenvar::Atom Function_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::String* Function_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure call
::Quenvar::Atom Function_closure_cinit_call(::Quenvar::Atom self, ::Quenvar::Atom p_thisArg, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure apply
::Quenvar::Atom Function_closure_cinit_apply(::Quenvar::Atom self, ::Quenvar::Atom p_thisArg, ::Quenvar::Atom p_argArray, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Function static createEmptyFunction
::Quenvar::ScriptObject* Function_statics_createEmptyFunction(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure emptyFunction
::Quenvar::Atom Function_closure_createEmptyFunction_emptyFunction(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Function
::Quenvar::Atom Function_iinit(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of MethodClosure
::Quenvar::Atom MethodClosure_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// MethodClosure get prototype
::Quenvar::Atom MethodClosure_instance_get_prototype(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// MethodClosure set prototype
::Quenvar::Atom MethodClosure_instance_set_prototype(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of MethodClosure
::Quenvar::Atom MethodClosure_iinit(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of Namespace
::Quenvar::Atom Namespace_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom Namespace_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom Namespace_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Namespace valueOf
::Quenvar::String* Namespace_instance_AS3_valueOf(::Quenvar::Namespace* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Namespace toString
::Quenvar::String* Namespace_instance_AS3_toString(::Quenvar::Namespace* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Namespace
::Quenvar::Atom Namespace_iinit(::Quenvar::Namespace* self, ::Quenvar::Atom p_prefixOrUri, ::Quenvar::Atom p_uri, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of Boolean
::Quenvar::Atom Boolean_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom Boolean_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom Boolean_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Boolean toString
::Quenvar::String* Boolean_instance_AS3_toString(bool self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Boolean valueOf
bool Boolean_instance_AS3_valueOf(bool self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Boolean
::Quenvar::Atom Boolean_iinit(bool self, ::Quenvar::Atom p_value, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
