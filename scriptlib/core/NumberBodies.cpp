// The compiled bodies of Number, int, uint and Math, and of Math's script.

#include "BuiltinCode.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// the class initializer of Math
::Quenvar::Atom Math_cinit(::Quenvar::MathClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Math
::Quenvar::Atom Math_iinit(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the initializer of script 0
::Quenvar::Atom script0_init(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of Number
::Quenvar::Atom Number_cinit(::Quenvar::NumberClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom Number_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom Number_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toExponential
::Quenvar::Atom Number_closure_cinit_toExponential(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toPrecision
::Quenvar::Atom Number_closure_cinit_toPrecision(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toFixed
::Quenvar::Atom Number_closure_cinit_toFixed(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Number toString
::Quenvar::String* Number_instance_AS3_toString(double self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Number valueOf
double Number_instance_AS3_valueOf(double self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Number toExponential
::Quenvar::String* Number_instance_AS3_toExponential(double self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Number toPrecision
::Quenvar::String* Number_instance_AS3_toPrecision(double self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Number toFixed
::Quenvar::String* Number_instance_AS3_toFixed(double self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Number
::Quenvar::Atom Number_iinit(double self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of int
::Quenvar::Atom int__cinit(::Quenvar::IntClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom int__closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom int__closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toExponential
::Quenvar::Atom int__closure_cinit_toExponential(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toPrecision
::Quenvar::Atom int__closure_cinit_toPrecision(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toFixed
::Quenvar::Atom int__closure_cinit_toFixed(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// int toString
::Quenvar::String* int__instance_AS3_toString(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// int valueOf
int32_t int__instance_AS3_valueOf(int32_t self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// int toExponential
::Quenvar::String* int__instance_AS3_toExponential(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// int toPrecision
::Quenvar::String* int__instance_AS3_toPrecision(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// int toFixed
::Quenvar::String* int__instance_AS3_toFixed(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of int
::Quenvar::Atom int__iinit(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of uint
::Quenvar::Atom uint_cinit(::Quenvar::UIntClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom uint_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom uint_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toExponential
::Quenvar::Atom uint_closure_cinit_toExponential(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toPrecision
::Quenvar::Atom uint_closure_cinit_toPrecision(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toFixed
::Quenvar::Atom uint_closure_cinit_toFixed(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// uint toString
::Quenvar::String* uint_instance_AS3_toString(uint32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// uint valueOf
uint32_t uint_instance_AS3_valueOf(uint32_t self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// uint toExponential
::Quenvar::String* uint_instance_AS3_toExponential(uint32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// uint toPrecision
::Quenvar::String* uint_instance_AS3_toPrecision(uint32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// uint toFixed
::Quenvar::String* uint_instance_AS3_toFixed(uint32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of uint
::Quenvar::Atom uint_iinit(uint32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
