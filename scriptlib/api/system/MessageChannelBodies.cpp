// The compiled bodies of MessageChannel: its listener registration goes through the
// channel's own natives, which keep the channel's event flags, instead of the
// dispatcher's.

#include "ApiCallsPackage.vantor.system.h"
#include "ApiScripts.h"
#include "api/system/MessageChannelClass.h"
#include "api/system/MessageChannelObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace MessageChannel = vantor_system_MessageChannel;

Atom vantor_system_MessageChannel_cinit(MessageChannelClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_MessageChannel_iinit(MessageChannelObject* self, MethodEnv* env) {
    MessageChannel::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

Atom vantor_system_MessageChannel_instance_addEventListener(MessageChannelObject* self,
                                                            ::Quenvar::String* p_type,
                                                            ScriptObject* p_listener, bool p_useCapture,
                                                            int32_t p_priority, bool p_useWeakReference,
                                                            MethodEnv* /*env*/) {
    MessageChannel::instance::call_private_internalAddEventListener(self, p_type, p_listener, p_useCapture,
                                                                    p_priority, p_useWeakReference);
    return kUndefinedAtom;
}

Atom vantor_system_MessageChannel_instance_removeEventListener(MessageChannelObject* self,
                                                               ::Quenvar::String* p_type,
                                                               ScriptObject* p_listener, bool p_useCapture,
                                                               MethodEnv* /*env*/) {
    MessageChannel::instance::call_private_internalRemoveEventListener(self, p_type, p_listener,
                                                                       p_useCapture);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_system_MessageChannel_instance_toString(MessageChannelObject* /*self*/,
                                                                  MethodEnv* env) {
    return bodies::poolString(env, strings::objectText);
}

}  // namespace abcblock::Api::code
