// The bodies of myData, the game's shared data: its class initializer reads the
// operating system and the screen's larger side from Capabilities; its constructor
// tells the device model from the operating-system string, marks a 2436-pixel screen
// and builds the collectables table (levels 1 to 9 of 21 records each) and the 21
// per-hole counters. Its loop counters are the static fields a and b, so both end at 21.

#include <cmath>

#include "game/symbols/SymbolBodySupport.h"
#include "myDataCalls.h"
#include "myDataCode.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::myData::code {

using namespace ::Quenvar;
using gamesymbols::nonNull;

namespace Shared = myData::statics;

namespace {

// Math.max of two numbers: NaN when either is.
double larger(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::nan("");
    return x > y ? x : y;
}

}  // namespace

Atom myData_cinit(ClassClosure* self, MethodEnv* env) {
    AvmCore* core = env->core();
    Shared::storeSlotDefaults(self, env);
    Shared::set_colcount(self, 0);
    Shared::set_hoverSnd(self, 0);
    Shared::set_mb(self, 0);
    Shared::set_lsel(self, 0);
    Shared::set_colArray(self, ArrayClass::of(env->toplevel())->newArray(0));
    Shared::set_ctotsArray(self, ArrayClass::of(env->toplevel())->newArray(0));
    Shared::set_iphoneX(self, false);
    const Atom os = gamesymbols::capability(env, strings::os);
    Shared::set_myOS(self, isNullOrUndefinedAtom(os) ? nullptr : core->coerceToString(os));
    // A device without an operating-system string stops here, before the class is published.
    Shared::set_myOSLowerCase(self, nonNull(env, Shared::get_myOS(self))->toLowerCase());
    const double width = core->toNumber(gamesymbols::capability(env, strings::screenResolutionX));
    const double height = core->toNumber(gamesymbols::capability(env, strings::screenResolutionY));
    Shared::set_screenwidth(self, core->toInt32(core->doubleToAtom(larger(width, height))));
    return kUndefinedAtom;
}

// The class object is the script global's binding of the class.
Atom myData_iinit(ScriptObject* self, MethodEnv* env) {
    myData::constructBase(self, env);
    ScriptObject* shared = script0::global::get_myData(atomObject(env->scope()->getScope(0)));
    if (!shared) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    Shared::set_private_instance(shared, self);
    String* os = nonNull(env, Shared::get_myOSLowerCase(shared));
    Shared::set_retina(shared, gamesymbols::highResolutionDevice(
                                   env, os, {strings::ipad2, strings::ipad3, strings::notDetected}));
    if (Shared::get_screenwidth(shared) == 2436) Shared::set_iphoneX(shared, true);
    Toplevel* toplevel = env->toplevel();
    auto* levels = static_cast<ArrayObject*>(nonNull(env, Shared::get_colArray(shared)));
    for (Shared::set_private_a(shared, 1); Shared::get_private_a(shared) <= 9;
         Shared::set_private_a(shared, Shared::get_private_a(shared) + 1)) {
        ArrayObject* level = ArrayClass::of(toplevel)->newArray(0);
        levels->setUintProperty(uint32_t(Shared::get_private_a(shared)), level->toAtom());
        for (Shared::set_private_b(shared, 0); Shared::get_private_b(shared) <= 20;
             Shared::set_private_b(shared, Shared::get_private_b(shared) + 1)) {
            ArrayObject* record = ArrayClass::of(toplevel)->newArray(4);
            record->setLength(4);
            level->setUintProperty(uint32_t(Shared::get_private_b(shared)), record->toAtom());
            record->setUintProperty(0, intToAtom(0));
        }
    }
    auto* counts = static_cast<ArrayObject*>(nonNull(env, Shared::get_ctotsArray(shared)));
    for (Shared::set_private_a(shared, 0); Shared::get_private_a(shared) <= 20;
         Shared::set_private_a(shared, Shared::get_private_a(shared) + 1))
        counts->setUintProperty(uint32_t(Shared::get_private_a(shared)), intToAtom(0));
    return kUndefinedAtom;
}

}  // namespace abcblock::myData::code
