// The name lookups the hand-written symbol classes make for the classes of other game
// blocks, which their records do not list.

#include "game/symbols/SymbolBodySupport.h"

#include "ApiConstants.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/utils/VantorUtilScript.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace gamesymbols {

using namespace ::Quenvar;

Atom globalValue(MethodEnv* env, uint32_t name) {
    const Multiname multiname = bodies::poolName(env, name);
    Toplevel* toplevel = env->toplevel();
    const Atom global = env->findglobalproperty(env->scope()->getScope(0), &multiname);
    if (isNullOrUndefinedAtom(global))
        toplevel->throwReferenceError(ErrorId::VariableNotDefined, &multiname, nullptr);
    return toplevel->getproperty(global, &multiname, toplevel->toVTable(global));
}

Atom usableGlobal(MethodEnv* env, uint32_t name) {
    return usable(env, globalValue(env, name));
}

Atom capability(MethodEnv* env, uint32_t name) {
    ClassClosure* capabilities =
        nonNull(env, apiClass(env->toplevel(), abcblock::Api::vantor_system_Capabilities::classIndex));
    return env->toplevel()->getPublicProperty(capabilities->toAtom(),
                                              env->core()->internString(bodies::poolString(env, name)));
}

bool highResolutionDevice(MethodEnv* env, String* os, const DeviceStrings& strings) {
    if (os->indexOf(bodies::poolString(env, strings.ipad2)) >= 0) return false;
    if (os->indexOf(bodies::poolString(env, strings.ipad3)) < 0) {
        const Atom line = stringToAtom(bodies::poolString(env, strings.notDetected));
        VantorUtilScript::trace(atomObject(env->scope()->getScope(0)), &line, 1);
    }
    return true;
}

ScriptObject* boundMethod(MethodEnv* env, ScriptObject* self, uint32_t name) {
    return atomObject(eventBodies::getProperty(env, self->toAtom(), name));
}

Atom namedChild(MethodEnv* env, Atom holder, uint32_t name) {
    return usable(env, eventBodies::getProperty(env, holder, name));
}

void playThrottledHover(MethodEnv* env, const HoverNames& names) {
    ScriptObject* global = atomObject(env->scope()->getScope(0));
    const Atom shared = usableGlobal(env, names.myData);
    const int64_t last = env->core()->toInt32(eventBodies::getProperty(env, shared, names.hoverSnd));
    if (int64_t(VantorUtilScript::getTimer(global)) <= last + 100) return;
    auto* effects = nonNull(env, atomObject(usableGlobal(env, names.sfx))->asClassClosure());
    abcblock::SFX::SFX::statics::call_playSound(effects, bodies::poolString(env, names.hover), 0, 0.2, 0, 0,
                                                4);
    eventBodies::setProperty(env, shared, names.hoverSnd, intToAtom(VantorUtilScript::getTimer(global)));
}

}  // namespace gamesymbols
