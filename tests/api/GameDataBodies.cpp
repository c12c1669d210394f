// The bodies of the game's shared data class: its static initializer reads the
// operating system and the screen's larger side from Capabilities; its constructor
// tells the device model from the operating-system string, marks a 2436-pixel screen
// and builds the collectables table (levels 1 to 9 of 21 records each) and the 21
// per-hole counters, its loop counters being static fields as the game's are.

#include <algorithm>

#include "ApiCallsPackage.vantor.system.h"
#include "GameDataCalls.h"
#include "GameDataCode.h"
#include "api/ApiClassLookup.h"
#include "api/utils/VantorUtilScript.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::GameData::code {

using namespace ::Quenvar;

namespace Shared = test_game_SharedData::statics;

namespace {

// Looks the class up by its index in the API block and reads the named static property through the
// ordinary public lookup. A class that cannot be found raises the script's null reference error.
Atom capability(MethodEnv* env, const char* name) {
    ClassClosure* capabilities =
        apiClass(env->toplevel(), abcblock::Api::vantor_system_Capabilities::classIndex);
    if (!capabilities) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    return env->toplevel()->getPublicProperty(capabilities->toAtom(), env->core()->internStringLatin1(name));
}

// Stands in front of each string method call made on a field that may be null, turning that case
// into a script TypeError where the call would otherwise go through a null pointer.
String* nonNull(MethodEnv* env, String* text) {
    if (!text) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    return text;
}

}  // namespace

Atom test_game_SharedData_cinit(ClassClosure* self, MethodEnv* env) {
    AvmCore* core = env->core();
    // The defaults go in first, so that the values assigned below are the ones that remain.
    Shared::storeSlotDefaults(self, env);
    Shared::set_colcount(self, 0);
    Shared::set_hoverSnd(self, 0);
    Shared::set_mb(self, 0);
    Shared::set_lsel(self, 0);
    Shared::set_colArray(self, ArrayClass::of(env->toplevel())->newArray(0));
    Shared::set_ctotsArray(self, ArrayClass::of(env->toplevel())->newArray(0));
    Shared::set_iphoneX(self, false);
    const Atom os = capability(env, "os");
    // Null or undefined is stored as a null String and not turned into text. The next line then
    // raises a TypeError, so the initializer stops before the screen is read.
    Shared::set_myOS(self, isNullOrUndefinedAtom(os) ? nullptr : core->coerceToString(os));
    Shared::set_myOSLowerCase(self, nonNull(env, Shared::get_myOS(self))->toLowerCase());
    const double width = core->toNumber(capability(env, "screenResolutionX"));
    const double height = core->toNumber(capability(env, "screenResolutionY"));
    // Taking the larger side makes the result independent of orientation: 1125 by 2436 and 2436 by
    // 1125 both give 2436.
    Shared::set_screenwidth(self, core->toInt32(core->doubleToAtom(std::max(width, height))));
    return kUndefinedAtom;
}

// The class object is the script global's binding of the class.
Atom test_game_SharedData_iinit(ScriptObject* self, MethodEnv* env) {
    test_game_SharedData::constructBase(self, env);
    ScriptObject* shared = script0::global::get_test_game_SharedData(atomObject(env->scope()->getScope(0)));
    // The field holds the latest instance; constructing again replaces it.
    Shared::set_private_instance(shared, self);
    String* os = nonNull(env, Shared::get_myOSLowerCase(shared));
    // The comma ends the model number, and the patterns are lower case because the string is.
    // "iphone os 7.1 ipad2,1" matches at index 14.
    if (os->indexOf(env->core()->newStringLatin1("ipad2,")) >= 0) {
        Shared::set_retina(shared, false);
    } else {
        // Every model other than "ipad2," is taken as retina. "ipad3," is recognized and stays
        // quiet, while any other model, phones included, also leaves the trace line.
        Shared::set_retina(shared, true);
        if (os->indexOf(env->core()->newStringLatin1("ipad3,")) < 0) {
            const Atom line = stringToAtom(env->core()->newStringLatin1("device not detected"));
            VantorUtilScript::trace(atomObject(env->scope()->getScope(0)), &line, 1);
        }
    }
    // This only ever sets the flag; false comes from the static initializer.
    if (Shared::get_screenwidth(shared) == 2436) Shared::set_iphoneX(shared, true);
    Toplevel* toplevel = env->toplevel();
    // The cast is unchecked and relies on the static initializer having stored an array.
    // Constructing again reuses that array and replaces its levels 1 to 9.
    ArrayObject* levels = static_cast<ArrayObject*>(Shared::get_colArray(shared));
    // The counters are shared static fields, so the nested loops need different ones. They keep
    // their final values afterwards: `a` leaves this loop at 10, and `b` leaves each inner loop at
    // 21.
    for (Shared::set_private_a(shared, 1); Shared::get_private_a(shared) <= 9;
         Shared::set_private_a(shared, Shared::get_private_a(shared) + 1)) {
        ArrayObject* level = ArrayClass::of(toplevel)->newArray(0);
        levels->setUintProperty(uint32_t(Shared::get_private_a(shared)), level->toAtom());
        for (Shared::set_private_b(shared, 0); Shared::get_private_b(shared) <= 20;
             Shared::set_private_b(shared, Shared::get_private_b(shared) + 1)) {
            ArrayObject* record = ArrayClass::of(toplevel)->newArray(4);
            // The length is set explicitly because only element 0 is written; elements 1 to 3
            // count towards the length but read as undefined.
            record->setLength(4);
            level->setUintProperty(uint32_t(Shared::get_private_b(shared)), record->toAtom());
            record->setUintProperty(0, intToAtom(0));
        }
    }
    ArrayObject* counts = static_cast<ArrayObject*>(Shared::get_ctotsArray(shared));
    // Reuses `a` once the level loop is done with it. Writing 0 to indexes 0 to 20 gives length
    // 21, and clears the counters again on a later construction.
    for (Shared::set_private_a(shared, 0); Shared::get_private_a(shared) <= 20;
         Shared::set_private_a(shared, Shared::get_private_a(shared) + 1))
        counts->setUintProperty(uint32_t(Shared::get_private_a(shared)), intToAtom(0));
    return kUndefinedAtom;
}

}  // namespace abcblock::GameData::code
