// The compiled bodies of Mutex and Condition: the class initializers do nothing, and
// each constructor runs the base constructor and then the native `ctor`, which makes
// the shared object and does every check.

#include "BuiltinCalls.h"
#include "vm/builtins/concurrent/ConditionClass.h"
#include "vm/builtins/concurrent/ConditionObject.h"
#include "vm/builtins/concurrent/MutexClass.h"
#include "vm/builtins/concurrent/MutexObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace Mutex = vantor_concurrent_Mutex;
namespace Condition = vantor_concurrent_Condition;

Atom vantor_concurrent_Mutex_cinit(MutexClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_concurrent_Mutex_iinit(MutexObject* self, MethodEnv* env) {
    Mutex::constructBase(self, env);
    Mutex::instance::call_private_ctor(self);
    return kUndefinedAtom;
}

Atom vantor_concurrent_Condition_cinit(ConditionClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_concurrent_Condition_iinit(ConditionObject* self, MutexObject* p_mutex, MethodEnv* env) {
    Condition::constructBase(self, env);
    Condition::instance::call_private_ctor(self, p_mutex);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
