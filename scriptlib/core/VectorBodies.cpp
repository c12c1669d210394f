// The compiled bodies of the Vector classes.

#include "BuiltinCode.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// the class initializer of __AS3__.vec::Vector
::Quenvar::Atom AS3_vec_Vector_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// the constructor of __AS3__.vec::Vector
::Quenvar::Atom AS3_vec_Vector_iinit(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of __AS3__.vec::Vector$object
::Quenvar::Atom AS3_vec_Vector_object_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// closure push
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_push(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toLocaleString
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_toLocaleString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure join
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_join(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure concat
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_concat(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure every
bool AS3_vec_Vector_object_closure_cinit_every(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure filter
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_filter(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure forEach
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_forEach(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure indexOf
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_indexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure lastIndexOf
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_lastIndexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure map
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_map(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure pop
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_pop(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure reverse
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_reverse(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure shift
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_shift(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure slice
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_slice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure some
bool AS3_vec_Vector_object_closure_cinit_some(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure sort
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_sort(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure splice
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_splice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure unshift
::Quenvar::Atom AS3_vec_Vector_object_closure_cinit_unshift(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object toString
::Quenvar::String* AS3_vec_Vector_object_instance_AS3_toString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object toLocaleString
::Quenvar::String* AS3_vec_Vector_object_instance_AS3_toLocaleString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object join
::Quenvar::String* AS3_vec_Vector_object_instance_AS3_join(::Quenvar::ScriptObject* self, ::Quenvar::String* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object _concat
::Quenvar::Atom AS3_vec_Vector_object_instance_private__concat(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object every
bool AS3_vec_Vector_object_instance_AS3_every(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object forEach
::Quenvar::Atom AS3_vec_Vector_object_instance_AS3_forEach(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object map
::Quenvar::Atom AS3_vec_Vector_object_instance_AS3_map(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object some
bool AS3_vec_Vector_object_instance_AS3_some(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object _slice
::Quenvar::Atom AS3_vec_Vector_object_instance_private__slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object _splice
::Quenvar::Atom AS3_vec_Vector_object_instance_private__splice(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::ScriptObject* p_p2, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object clamp
uint32_t AS3_vec_Vector_object_instance_private_clamp(::Quenvar::ScriptObject* self, double p_p0, uint32_t p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object concat
::Quenvar::ScriptObject* AS3_vec_Vector_object_instance_AS3_concat(::Quenvar::ScriptObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object filter
::Quenvar::ScriptObject* AS3_vec_Vector_object_instance_AS3_filter(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object reverse
::Quenvar::ScriptObject* AS3_vec_Vector_object_instance_AS3_reverse(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object slice
::Quenvar::ScriptObject* AS3_vec_Vector_object_instance_AS3_slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object sort
::Quenvar::ScriptObject* AS3_vec_Vector_object_instance_AS3_sort(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object splice
::Quenvar::ScriptObject* AS3_vec_Vector_object_instance_AS3_splice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object indexOf
double AS3_vec_Vector_object_instance_AS3_indexOf(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object lastIndexOf
double AS3_vec_Vector_object_instance_AS3_lastIndexOf(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$object static castToThisType
::Quenvar::ScriptObject* AS3_vec_Vector_object_statics_private_castToThisType(::Quenvar::ClassClosure* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of __AS3__.vec::Vector$object
::Quenvar::Atom AS3_vec_Vector_object_iinit(::Quenvar::ScriptObject* self, uint32_t p_p0, bool p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of __AS3__.vec::Vector$int
::Quenvar::Atom AS3_vec_Vector_int_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// closure push
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_push(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toLocaleString
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_toLocaleString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure join
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_join(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure concat
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_concat(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure every
bool AS3_vec_Vector_int_closure_cinit_every(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure filter
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_filter(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure forEach
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_forEach(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure indexOf
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_indexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure lastIndexOf
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_lastIndexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure map
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_map(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure pop
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_pop(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure reverse
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_reverse(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure shift
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_shift(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure slice
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_slice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure some
bool AS3_vec_Vector_int_closure_cinit_some(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure sort
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_sort(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure splice
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_splice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure unshift
::Quenvar::Atom AS3_vec_Vector_int_closure_cinit_unshift(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int toString
::Quenvar::String* AS3_vec_Vector_int_instance_AS3_toString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int toLocaleString
::Quenvar::String* AS3_vec_Vector_int_instance_AS3_toLocaleString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int join
::Quenvar::String* AS3_vec_Vector_int_instance_AS3_join(::Quenvar::ScriptObject* self, ::Quenvar::String* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int _concat
::Quenvar::Atom AS3_vec_Vector_int_instance_private__concat(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int every
bool AS3_vec_Vector_int_instance_AS3_every(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int forEach
::Quenvar::Atom AS3_vec_Vector_int_instance_AS3_forEach(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int map
::Quenvar::Atom AS3_vec_Vector_int_instance_AS3_map(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int some
bool AS3_vec_Vector_int_instance_AS3_some(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int _slice
::Quenvar::Atom AS3_vec_Vector_int_instance_private__slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int _splice
::Quenvar::Atom AS3_vec_Vector_int_instance_private__splice(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::ScriptObject* p_p2, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int clamp
uint32_t AS3_vec_Vector_int_instance_private_clamp(::Quenvar::ScriptObject* self, double p_p0, uint32_t p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int concat
::Quenvar::ScriptObject* AS3_vec_Vector_int_instance_AS3_concat(::Quenvar::ScriptObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int filter
::Quenvar::ScriptObject* AS3_vec_Vector_int_instance_AS3_filter(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int reverse
::Quenvar::ScriptObject* AS3_vec_Vector_int_instance_AS3_reverse(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int slice
::Quenvar::ScriptObject* AS3_vec_Vector_int_instance_AS3_slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int sort
::Quenvar::ScriptObject* AS3_vec_Vector_int_instance_AS3_sort(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int splice
::Quenvar::ScriptObject* AS3_vec_Vector_int_instance_AS3_splice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int indexOf
double AS3_vec_Vector_int_instance_AS3_indexOf(::Quenvar::ScriptObject* self, int32_t p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int lastIndexOf
double AS3_vec_Vector_int_instance_AS3_lastIndexOf(::Quenvar::ScriptObject* self, int32_t p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$int static castToThisType
::Quenvar::ScriptObject* AS3_vec_Vector_int_statics_private_castToThisType(::Quenvar::ClassClosure* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of __AS3__.vec::Vector$int
::Quenvar::Atom AS3_vec_Vector_int_iinit(::Quenvar::ScriptObject* self, uint32_t p_p0, bool p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of __AS3__.vec::Vector$uint
::Quenvar::Atom AS3_vec_Vector_uint_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// closure push
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_push(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toLocaleString
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_toLocaleString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure join
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_join(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure concat
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_concat(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure every
bool AS3_vec_Vector_uint_closure_cinit_every(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure filter
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_filter(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure forEach
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_forEach(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure indexOf
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_indexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure lastIndexOf
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_lastIndexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure map
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_map(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure pop
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_pop(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure reverse
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_reverse(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure shift
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_shift(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure slice
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_slice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure some
bool AS3_vec_Vector_uint_closure_cinit_some(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure sort
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_sort(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure splice
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_splice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure unshift
::Quenvar::Atom AS3_vec_Vector_uint_closure_cinit_unshift(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint toString
::Quenvar::String* AS3_vec_Vector_uint_instance_AS3_toString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint toLocaleString
::Quenvar::String* AS3_vec_Vector_uint_instance_AS3_toLocaleString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint join
::Quenvar::String* AS3_vec_Vector_uint_instance_AS3_join(::Quenvar::ScriptObject* self, ::Quenvar::String* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint _concat
::Quenvar::Atom AS3_vec_Vector_uint_instance_private__concat(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint every
bool AS3_vec_Vector_uint_instance_AS3_every(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint forEach
::Quenvar::Atom AS3_vec_Vector_uint_instance_AS3_forEach(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint map
::Quenvar::Atom AS3_vec_Vector_uint_instance_AS3_map(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint some
bool AS3_vec_Vector_uint_instance_AS3_some(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint _slice
::Quenvar::Atom AS3_vec_Vector_uint_instance_private__slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint _splice
::Quenvar::Atom AS3_vec_Vector_uint_instance_private__splice(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::ScriptObject* p_p2, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint clamp
uint32_t AS3_vec_Vector_uint_instance_private_clamp(::Quenvar::ScriptObject* self, double p_p0, uint32_t p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint concat
::Quenvar::ScriptObject* AS3_vec_Vector_uint_instance_AS3_concat(::Quenvar::ScriptObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint filter
::Quenvar::ScriptObject* AS3_vec_Vector_uint_instance_AS3_filter(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint reverse
::Quenvar::ScriptObject* AS3_vec_Vector_uint_instance_AS3_reverse(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint slice
::Quenvar::ScriptObject* AS3_vec_Vector_uint_instance_AS3_slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint sort
::Quenvar::ScriptObject* AS3_vec_Vector_uint_instance_AS3_sort(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint splice
::Quenvar::ScriptObject* AS3_vec_Vector_uint_instance_AS3_splice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint indexOf
double AS3_vec_Vector_uint_instance_AS3_indexOf(::Quenvar::ScriptObject* self, uint32_t p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint lastIndexOf
double AS3_vec_Vector_uint_instance_AS3_lastIndexOf(::Quenvar::ScriptObject* self, uint32_t p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$uint static castToThisType
::Quenvar::ScriptObject* AS3_vec_Vector_uint_statics_private_castToThisType(::Quenvar::ClassClosure* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of __AS3__.vec::Vector$uint
::Quenvar::Atom AS3_vec_Vector_uint_iinit(::Quenvar::ScriptObject* self, uint32_t p_p0, bool p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of __AS3__.vec::Vector$double
::Quenvar::Atom AS3_vec_Vector_double_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// closure push
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_push(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toLocaleString
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_toLocaleString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure join
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_join(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure concat
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_concat(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure every
bool AS3_vec_Vector_double_closure_cinit_every(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure filter
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_filter(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure forEach
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_forEach(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure indexOf
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_indexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure lastIndexOf
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_lastIndexOf(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure map
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_map(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure pop
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_pop(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure reverse
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_reverse(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure shift
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_shift(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure slice
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_slice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure some
bool AS3_vec_Vector_double_closure_cinit_some(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure sort
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_sort(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure splice
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_splice(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure unshift
::Quenvar::Atom AS3_vec_Vector_double_closure_cinit_unshift(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double toString
::Quenvar::String* AS3_vec_Vector_double_instance_AS3_toString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double toLocaleString
::Quenvar::String* AS3_vec_Vector_double_instance_AS3_toLocaleString(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double join
::Quenvar::String* AS3_vec_Vector_double_instance_AS3_join(::Quenvar::ScriptObject* self, ::Quenvar::String* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double _concat
::Quenvar::Atom AS3_vec_Vector_double_instance_private__concat(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double every
bool AS3_vec_Vector_double_instance_AS3_every(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double forEach
::Quenvar::Atom AS3_vec_Vector_double_instance_AS3_forEach(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double map
::Quenvar::Atom AS3_vec_Vector_double_instance_AS3_map(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double some
bool AS3_vec_Vector_double_instance_AS3_some(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double _slice
::Quenvar::Atom AS3_vec_Vector_double_instance_private__slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double _splice
::Quenvar::Atom AS3_vec_Vector_double_instance_private__splice(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::ScriptObject* p_p2, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double clamp
uint32_t AS3_vec_Vector_double_instance_private_clamp(::Quenvar::ScriptObject* self, double p_p0, uint32_t p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double concat
::Quenvar::ScriptObject* AS3_vec_Vector_double_instance_AS3_concat(::Quenvar::ScriptObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double filter
::Quenvar::ScriptObject* AS3_vec_Vector_double_instance_AS3_filter(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double reverse
::Quenvar::ScriptObject* AS3_vec_Vector_double_instance_AS3_reverse(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double slice
::Quenvar::ScriptObject* AS3_vec_Vector_double_instance_AS3_slice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double sort
::Quenvar::ScriptObject* AS3_vec_Vector_double_instance_AS3_sort(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double splice
::Quenvar::ScriptObject* AS3_vec_Vector_double_instance_AS3_splice(::Quenvar::ScriptObject* self, double p_p0, double p_p1, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double indexOf
double AS3_vec_Vector_double_instance_AS3_indexOf(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double lastIndexOf
double AS3_vec_Vector_double_instance_AS3_lastIndexOf(::Quenvar::ScriptObject* self, double p_p0, double p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// __AS3__.vec::Vector$double static castToThisType
::Quenvar::ScriptObject* AS3_vec_Vector_double_statics_private_castToThisType(::Quenvar::ClassClosure* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of __AS3__.vec::Vector$double
::Quenvar::Atom AS3_vec_Vector_double_iinit(::Quenvar::ScriptObject* self, uint32_t p_p0, bool p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
