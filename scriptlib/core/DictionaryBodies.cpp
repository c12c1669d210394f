// The compiled bodies of Dictionary: the class initializer hides the prototype's
// properties behind a toJSON that names the class, and the constructor gives the new
// object its table.

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/dictionary/DictionaryClass.h"
#include "vm/builtins/dictionary/DictionaryObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace Dictionary = vantor_utils_Dictionary;

Atom vantor_utils_Dictionary_cinit(DictionaryClass* self, MethodEnv* env) {
    bodies::installPrototypeFunctions(env, self, {{strings::toJSON, Dictionary::closure::cinit_toJSON}});
    return kUndefinedAtom;
}

Atom vantor_utils_Dictionary_closure_cinit_toJSON(Atom /*self*/, ::Quenvar::String* /*p_k*/, MethodEnv* env) {
    return stringToAtom(bodies::poolString(env, strings::Dictionary));
}

Atom vantor_utils_Dictionary_iinit(DictionaryObject* self, bool p_weakKeys, MethodEnv* env) {
    Dictionary::constructBase(self, env);
    Dictionary::instance::call_private_init(self, p_weakKeys);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
