// The initializers of the class-alias script and of the script without traits.

#include "BuiltinCode.h"

namespace abcblock::Builtin::code {

// the initializer of script 4
::Quenvar::Atom script4_init(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { return kUndefinedAtom; }

// the initializer of script 5
::Quenvar::Atom script5_init(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { return kUndefinedAtom; }

}  // namespace abcblock::Builtin::code
