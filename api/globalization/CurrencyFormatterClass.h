#pragma once
// The class object of CurrencyFormatter: the locales whose number formats resolve to themselves.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class CurrencyFormatterClass : public ClassClosure {
public:
    explicit CurrencyFormatterClass(VTable* classVTable);

    // ----- natives
    ScriptObject* getAvailableLocaleIDNames();
};

}  // namespace Quenvar
