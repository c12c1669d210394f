// The package function fscommand: the FSCommand class's native does the work.

#include "ApiCallsPackage.vantor.system.h"
#include "api/ApiClassLookup.h"
#include "api/system/FSCommandClass.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom script336_vantor_system_fscommand(ScriptObject* /*self*/, String* p_command, String* p_args,
                                       MethodEnv* env) {
    auto* commands = static_cast<FSCommandClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, vantor_system_FSCommand::classIndex));
    vantor_system_FSCommand::statics::call_fscommand_(commands, p_command, p_args);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
