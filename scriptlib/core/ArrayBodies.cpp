// The compiled bodies of Array.

#include "BuiltinCode.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// the class initializer of Array
::Quenvar::Atom Array_cinit(::Quenvar::ArrayClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure join
::Quenvar::String* Array_closure_cinit_join(::Quenvar::Atom self, ::Quenvar::Atom p_sep, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure pop
::Quenvar::Atom Array_closure_cinit_pop(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::String* Array_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toLocaleString
::Quenvar::String* Array_closure_cinit_toLocaleString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure push
uint32_t Array_closure_cinit_push(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure reverse
::Quenvar::Atom Array_closure_cinit_reverse(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure concat
::Quenvar::ArrayObject* Array_closure_cinit_concat(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure shift
::Quenvar::Atom Array_closure_cinit_shift(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure slice
::Quenvar::ArrayObject* Array_closure_cinit_slice(::Quenvar::Atom self, ::Quenvar::Atom p_A, ::Quenvar::Atom p_B, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure unshift
uint32_t Array_closure_cinit_unshift(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure splice
::Quenvar::Atom Array_closure_cinit_splice(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure sort
::Quenvar::Atom Array_closure_cinit_sort(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure sortOn
::Quenvar::Atom Array_closure_cinit_sortOn(::Quenvar::Atom self, ::Quenvar::Atom p_names, ::Quenvar::Atom p_options, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure indexOf
int32_t Array_closure_cinit_indexOf(::Quenvar::Atom self, ::Quenvar::Atom p_searchElement, ::Quenvar::Atom p_fromIndex, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure lastIndexOf
int32_t Array_closure_cinit_lastIndexOf(::Quenvar::Atom self, ::Quenvar::Atom p_searchElement, ::Quenvar::Atom p_fromIndex, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure every
bool Array_closure_cinit_every(::Quenvar::Atom self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure filter
::Quenvar::ArrayObject* Array_closure_cinit_filter(::Quenvar::Atom self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure forEach
::Quenvar::Atom Array_closure_cinit_forEach(::Quenvar::Atom self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure map
::Quenvar::ArrayObject* Array_closure_cinit_map(::Quenvar::Atom self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure some
bool Array_closure_cinit_some(::Quenvar::Atom self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array set_length
::Quenvar::Atom Array_instance_AS3_set_length(::Quenvar::ArrayObject* self, ::Quenvar::Atom p_value, uint32_t p_length, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array join
::Quenvar::String* Array_instance_AS3_join(::Quenvar::ArrayObject* self, ::Quenvar::Atom p_sep, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array reverse
::Quenvar::ArrayObject* Array_instance_AS3_reverse(::Quenvar::ArrayObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array concat
::Quenvar::ArrayObject* Array_instance_AS3_concat(::Quenvar::ArrayObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array shift
::Quenvar::Atom Array_instance_AS3_shift(::Quenvar::ArrayObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array slice
::Quenvar::ArrayObject* Array_instance_AS3_slice(::Quenvar::ArrayObject* self, ::Quenvar::Atom p_A, ::Quenvar::Atom p_B, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array splice
::Quenvar::Atom Array_instance_AS3_splice(::Quenvar::ArrayObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array sort
::Quenvar::Atom Array_instance_AS3_sort(::Quenvar::ArrayObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array sortOn
::Quenvar::Atom Array_instance_AS3_sortOn(::Quenvar::ArrayObject* self, ::Quenvar::Atom p_names, ::Quenvar::Atom p_options, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array indexOf
int32_t Array_instance_AS3_indexOf(::Quenvar::ArrayObject* self, ::Quenvar::Atom p_searchElement, ::Quenvar::Atom p_fromIndex, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array lastIndexOf
int32_t Array_instance_AS3_lastIndexOf(::Quenvar::ArrayObject* self, ::Quenvar::Atom p_searchElement, ::Quenvar::Atom p_fromIndex, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array every
bool Array_instance_AS3_every(::Quenvar::ArrayObject* self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array filter
::Quenvar::ArrayObject* Array_instance_AS3_filter(::Quenvar::ArrayObject* self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array forEach
::Quenvar::Atom Array_instance_AS3_forEach(::Quenvar::ArrayObject* self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array map
::Quenvar::ArrayObject* Array_instance_AS3_map(::Quenvar::ArrayObject* self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array some
bool Array_instance_AS3_some(::Quenvar::ArrayObject* self, ::Quenvar::ScriptObject* p_callback, ::Quenvar::Atom p_thisObject, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Array static _join
::Quenvar::String* Array_statics_private__join(::Quenvar::ArrayClass* self, ::Quenvar::Atom p_o, ::Quenvar::Atom p_sep, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Array
::Quenvar::Atom Array_iinit(::Quenvar::ArrayObject* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
