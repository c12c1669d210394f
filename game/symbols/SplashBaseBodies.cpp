// The bodies of splash_base, the splash picture's base. The class initializer reads the
// operating-system string (a null one is TypeError 1009 before the lower-case copy);
// each construction tells the device as myData does, into splash_base's own retina, and
// stops the clip on frame 2 for a high-resolution screen, else frame 1. The pointer
// settings are left as they are.

#include "ApiCallsPackage.vantor.display.h"
#include "api/display/MovieClipObject.h"
#include "game/symbols/SymbolBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "splash_baseCalls.h"
#include "splash_baseCode.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"

namespace abcblock::splash_base::code {

using namespace ::Quenvar;
using gamesymbols::nonNull;

namespace Shared = splash_base::statics;

Atom splash_base_cinit(ClassClosure* self, MethodEnv* env) {
    Shared::storeSlotDefaults(self, env);
    const Atom os = gamesymbols::capability(env, strings::os);
    Shared::set_myOS(self, isNullOrUndefinedAtom(os) ? nullptr : env->core()->coerceToString(os));
    Shared::set_myOSLowerCase(self, nonNull(env, Shared::get_myOS(self))->toLowerCase());
    return kUndefinedAtom;
}

// The class object is the script global's binding of the class.
Atom splash_base_iinit(MovieClipObject* self, MethodEnv* env) {
    splash_base::constructBase(self, env);
    ScriptObject* shared =
        nonNull(env, script0::global::get_splash_base(atomObject(env->scope()->getScope(0))));
    String* os = nonNull(env, Shared::get_myOSLowerCase(shared));
    Shared::set_retina(shared, gamesymbols::highResolutionDevice(
                                   env, os, {strings::ipad2, strings::ipad3, strings::notDetected}));
    abcblock::Api::vantor_display_MovieClip::instance::call_gotoAndStop(
        self, intToAtom(Shared::get_retina(shared) ? 2 : 1), nullptr);
    return kUndefinedAtom;
}

}  // namespace abcblock::splash_base::code
