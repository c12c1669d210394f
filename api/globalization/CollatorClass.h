#pragma once
// The class object of Collator: the locales whose collation resolves to themselves.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class CollatorClass : public ClassClosure {
public:
    explicit CollatorClass(VTable* classVTable);

    // ----- natives
    ScriptObject* getAvailableLocaleIDNames();
};

}  // namespace Quenvar
