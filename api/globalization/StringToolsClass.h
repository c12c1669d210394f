#pragma once
// The class object of StringTools: the locales whose case rules resolve to themselves.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StringToolsClass : public ClassClosure {
public:
    explicit StringToolsClass(VTable* classVTable);

    // ----- natives
    ScriptObject* getAvailableLocaleIDNames();
};

}  // namespace Quenvar
