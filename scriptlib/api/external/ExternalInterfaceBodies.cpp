// The compiled bodies of ExternalInterface: a callback for the host, or a call to it,
// needs a host, and this platform has none, so both raise Error 2067 first.

#include "ApiCallsPackage.vantor.external.h"
#include "api/external/ExternalInterfaceClass.h"
#include "player/script/PlayerErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

void requireHost(ExternalInterfaceClass* self, MethodEnv* env) {
    if (!self->get_available())
        env->toplevel()->throwError(coreplayer::PlayerErrorId::ExternalInterfaceUnavailable);
}

}  // namespace

Atom vantor_external_ExternalInterface_statics_addCallback(ExternalInterfaceClass* self,
                                                           String* p_functionName, ScriptObject* p_closure,
                                                           MethodEnv* env) {
    requireHost(self, env);
    self->_addCallback(p_functionName, p_closure, false);
    return kUndefinedAtom;
}

Atom vantor_external_ExternalInterface_statics_call(ExternalInterfaceClass* self, String* p_functionName,
                                                    const Atom* /*rest*/, uint32_t /*restCount*/,
                                                    MethodEnv* env) {
    requireHost(self, env);
    if (!p_functionName) env->toplevel()->throwNullArgumentError("functionName");
    return kNullObjectAtom;
}

}  // namespace abcblock::Api::code
