// The body of res_base's constructor, the base of every image clip: after the
// MovieClip constructor it reads myData.retina (myData's class is created first if no
// code has used it; a null class object is TypeError 1009), stops the clip on frame 2
// for a high-resolution screen or frame 1 otherwise, and makes the clip and everything
// inside it transparent to the pointer.

#include "ApiCallsPackage.vantor.display.h"
#include "game/symbols/SymbolBodySupport.h"
#include "res_baseCalls.h"
#include "res_baseCode.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::res_base::code {

using namespace ::Quenvar;

Atom res_base_iinit(MovieClipObject* self, MethodEnv* env) {
    res_base::instance::storeSlotDefaults(self, env);
    res_base::constructBase(self, env);
    const Atom shared = gamesymbols::usableGlobal(env, multinames::myData);
    const Multiname retina = bodies::poolName(env, multinames::retina);
    Toplevel* toplevel = env->toplevel();
    const bool highResolution =
        AvmCore::toBoolean(toplevel->getproperty(shared, &retina, toplevel->toVTable(shared)));
    abcblock::Api::vantor_display_MovieClip::instance::call_gotoAndStop(
        self, intToAtom(highResolution ? 2 : 1), nullptr);
    abcblock::Api::vantor_display_InteractiveObject::instance::call_set_mouseEnabled(self, false);
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_set_mouseChildren(self, false);
    return kUndefinedAtom;
}

}  // namespace abcblock::res_base::code
