// The compiled bodies of the core script: its initializer and the describe-type functions.

#include "BuiltinCode.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// quenvar describeType
::Quenvar::ScriptObject* script21_quenvar_describeType(::Quenvar::ScriptObject* self, ::Quenvar::Atom p_value, uint32_t p_flags, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// quenvar describeTraits
::Quenvar::Atom script21_quenvar_describeTraits(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_x, ::Quenvar::Atom p_o, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// quenvar finish
::Quenvar::Atom script21_quenvar_finish(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_x, ::Quenvar::Atom p_o, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// quenvar describeMetadata
::Quenvar::Atom script21_quenvar_describeMetadata(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_x, ::Quenvar::ScriptObject* p_a, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// quenvar describeParams
::Quenvar::Atom script21_quenvar_describeParams(::Quenvar::ScriptObject* self, ::Quenvar::ScriptObject* p_x, ::Quenvar::Atom p_o, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the initializer of script 21
::Quenvar::Atom script21_init(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
