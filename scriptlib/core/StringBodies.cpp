// The compiled bodies of String.

#include "BuiltinCalls.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// the class initializer of String
::Quenvar::Atom String_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    String::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

// closure fromCharCode
::Quenvar::Atom String_closure_cinit_fromCharCode(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure indexOf
::Quenvar::Atom String_closure_cinit_indexOf(::Quenvar::Atom self, ::Quenvar::Atom p_s, ::Quenvar::Atom p_i, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure lastIndexOf
::Quenvar::Atom String_closure_cinit_lastIndexOf(::Quenvar::Atom self, ::Quenvar::Atom p_s, ::Quenvar::Atom p_i, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure charAt
::Quenvar::Atom String_closure_cinit_charAt(::Quenvar::Atom self, ::Quenvar::Atom p_i, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure charCodeAt
::Quenvar::Atom String_closure_cinit_charCodeAt(::Quenvar::Atom self, ::Quenvar::Atom p_i, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure concat
::Quenvar::Atom String_closure_cinit_concat(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure localeCompare
::Quenvar::Atom String_closure_cinit_localeCompare(::Quenvar::Atom self, ::Quenvar::Atom p_other, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure match
::Quenvar::Atom String_closure_cinit_match(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure replace
::Quenvar::Atom String_closure_cinit_replace(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure search
::Quenvar::Atom String_closure_cinit_search(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure slice
::Quenvar::Atom String_closure_cinit_slice(::Quenvar::Atom self, ::Quenvar::Atom p_start, ::Quenvar::Atom p_end, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure split
::Quenvar::Atom String_closure_cinit_split(::Quenvar::Atom self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure substring
::Quenvar::Atom String_closure_cinit_substring(::Quenvar::Atom self, ::Quenvar::Atom p_start, ::Quenvar::Atom p_end, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure substr
::Quenvar::Atom String_closure_cinit_substr(::Quenvar::Atom self, ::Quenvar::Atom p_start, ::Quenvar::Atom p_count, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toLowerCase
::Quenvar::Atom String_closure_cinit_toLowerCase(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toUpperCase
::Quenvar::Atom String_closure_cinit_toUpperCase(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::Atom String_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure valueOf
::Quenvar::Atom String_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String valueOf
::Quenvar::String* String_instance_AS3_valueOf(::Quenvar::String* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String toString
::Quenvar::String* String_instance_AS3_toString(::Quenvar::String* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String toLocaleLowerCase
::Quenvar::String* String_instance_AS3_toLocaleLowerCase(::Quenvar::String* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String toLocaleUpperCase
::Quenvar::String* String_instance_AS3_toLocaleUpperCase(::Quenvar::String* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String match
::Quenvar::ScriptObject* String_instance_AS3_match(::Quenvar::String* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String replace
::Quenvar::String* String_instance_AS3_replace(::Quenvar::String* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String search
int32_t String_instance_AS3_search(::Quenvar::String* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String split
::Quenvar::ScriptObject* String_instance_AS3_split(::Quenvar::String* self, ::Quenvar::Atom p_p0, ::Quenvar::Atom p_p1, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// String concat
::Quenvar::String* String_instance_AS3_concat(::Quenvar::String* self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of String
::Quenvar::Atom String_iinit(::Quenvar::String* self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
