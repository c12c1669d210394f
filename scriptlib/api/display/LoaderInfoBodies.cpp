// The compiled bodies of LoaderInfo: its dispatcher of uncaught errors is made on the
// first read and kept by the native half, so every read answers the same object.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace LoaderInfo = vantor_display_LoaderInfo;

ScriptObject* vantor_display_LoaderInfo_instance_get_uncaughtErrorEvents(LoaderInfoObject* self,
                                                                         MethodEnv* env) {
    ScriptObject* events = LoaderInfo::instance::call_private_getUncaughtErrorEvents_(self);
    if (events) return events;
    events = constructBlockClass(env->toplevel(), ClassBlock::Api,
                                 vantor_events_UncaughtErrorEvents::classIndex, {});
    LoaderInfo::instance::call_private_setUncaughtErrorEvents_(self, events);
    return events;
}

}  // namespace abcblock::Api::code
