#pragma once
// The class object of NumberFormatter: the locales whose number formats resolve to themselves.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NumberFormatterClass : public ClassClosure {
public:
    explicit NumberFormatterClass(VTable* classVTable);

    // ----- natives
    ScriptObject* getAvailableLocaleIDNames();
};

}  // namespace Quenvar
