// The static initializer that throws on its first run, recording the global object of
// each run.

#include "ListenersCode.h"
#include "tests/api/ListenerLog.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

Atom test_init_FailsOnce_cinit(ClassClosure*, MethodEnv* env) {
    std::vector<uintptr_t>& globals = ListenerLog::ofThisThread().initializerGlobals;
    globals.push_back(uintptr_t(env->scope()->getScope(0)));
    if (globals.size() == 1) env->toplevel()->throwError(ErrorId::InvalidParam);
    return kUndefinedAtom;
}

}  // namespace abcblock::Listeners::code
