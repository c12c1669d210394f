// The compiled half of RemoteNotifierSubscribeOptions: a new object asks for no styles,
// an empty Vector rather than none.

#include "ApiCallsPackage.vantor.notifications.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/notifications/RemoteNotifierSubscribeOptionsObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_notifications_RemoteNotifierSubscribeOptions_iinit(RemoteNotifierSubscribeOptionsObject* self,
                                                               MethodEnv* env) {
    vantor_notifications_RemoteNotifierSubscribeOptions::constructBase(self, env);
    self->set_notificationStyles(nullptr);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
