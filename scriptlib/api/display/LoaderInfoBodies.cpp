// The compiled bodies of LoaderInfo: its dispatcher of uncaught errors is made on the
// first read and kept by the native half, so every read answers the same object; its
// parameters are a new shallow copy on every read, so a change to one never reaches the
// loaded content or another read. Script may not dispatch on it (IllegalOperationError
// 2118): only the natives send a LoaderInfo's events.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/api/display/UncaughtErrorEventsOnFirstUse.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace LoaderInfo = vantor_display_LoaderInfo;

ScriptObject* vantor_display_LoaderInfo_instance_get_uncaughtErrorEvents(LoaderInfoObject* self,
                                                                         MethodEnv* env) {
    return uncaughtErrorEventsOnFirstUse(self, env,
                                         &LoaderInfo::instance::call_private_getUncaughtErrorEvents_,
                                         &LoaderInfo::instance::call_private_setUncaughtErrorEvents_);
}

Atom vantor_display_LoaderInfo_instance_get_parameters(LoaderInfoObject* self, MethodEnv* env) {
    const Atom args = LoaderInfo::instance::call_private_getArgs_(self);
    ScriptObject* copy = bodies::newPlainObject(env->toplevel());
    if (!isObjectAtom(args) || isNullOrUndefinedAtom(args)) return copy->toAtom();
    ScriptObject* source = atomObject(args);
    AvmCore* core = env->core();
    for (int index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
        const Atom name = stringToAtom(core->internString(core->convertToString(source->nextName(index))));
        copy->setAtomProperty(name, source->nextValue(index));
    }
    return copy->toAtom();
}

bool vantor_display_LoaderInfo_instance_dispatchEvent(LoaderInfoObject*, ScriptObject*, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::LoaderInfoMethodNotImplemented);
}

}  // namespace abcblock::Api::code
