// The compiled bodies of String.

#include "BuiltinCalls.h"

namespace abcblock::Builtin::code {

// the class initializer of String
::Quenvar::Atom String_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    String::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
