#pragma once
// The player's package functions of vantor.utils and the top level. Each takes the
// global object of the calling script; its toplevel is the player's toplevel of the
// caller's security domain, whose core is the player's core.
//
// Output: `trace` writes one line to the core's console, which a player's core hands to
// the player's trace output; a core that is no player's keeps its own console.
//
// Time: `getTimer` counts milliseconds from the toplevel's start on the engine's clock
// source, in 32-bit arithmetic that wraps; a toplevel that is no player's counts from 0.
//
// Escapes: no code-page switch exists on this platform, so both escape functions work
// on UTF-8 bytes alone. `escapeMultiByte` keeps ASCII letters and digits and writes
// every other byte as "%" and two upper-case hexadecimal digits. `unescapeMultiByte`
// decodes runs of "%XX" escapes; an escape with an invalid digit drops the "%" and the
// bytes up to and including that digit, and an escape cut short by the end of the text
// ends the decoding.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class ScriptObject;
class String;

class VantorUtilScript {
public:
    // The argument `watson` answers true for, in content of compatibility level 7 on.
    static constexpr int32_t kWatsonQuery = 3109405;

    // ----- natives; `global` is the global object of the running script
    static void trace(ScriptObject* global, const Atom* arguments, uint32_t count);
    static int32_t getTimer(ScriptObject* global);
    static String* escapeMultiByte(ScriptObject* global, String* text);
    static String* unescapeMultiByte(ScriptObject* global, String* text);
    // Null when no code runs; ArgumentError 1507 for a null name, ReferenceError 1065
    // or 1008 for an undefined or ambiguous one.
    static Atom getDefinitionByName(ScriptObject* global, String* name);
    // The alias registered for the value's class, for an instance or the class itself;
    // null for null and for a class without one. TypeError 1010 for undefined.
    static String* getAliasName(ScriptObject* global, Atom value);
    static bool watson(ScriptObject* global, int32_t query);

    // Whether the running code's content is of compatibility level 7 or above: SWF
    // version 16 or later. False for code of no movie.
    static bool runningContentIsLevel7OrLater(ScriptObject* global);
};

}  // namespace Quenvar
