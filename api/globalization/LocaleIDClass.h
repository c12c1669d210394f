#pragma once
// The class object of LocaleID, whose static orders an application's locales by a
// user's preferences (`orderPreferredLocales`).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class LocaleIDClass : public ClassClosure {
public:
    explicit LocaleIDClass(VTable* classVTable);

    // ----- natives
    // TypeError 2007 naming the parameter for a null one; the entries of `have` that
    // match `want`, best first, as a new Vector.<String> (empty when none does).
    ScriptObject* determinePreferredLocales(ScriptObject* want, ScriptObject* have, String* keyword);
};

}  // namespace Quenvar
