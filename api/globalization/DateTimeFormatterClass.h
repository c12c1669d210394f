#pragma once
// The class object of DateTimeFormatter: the locales whose calendars resolve to themselves.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class DateTimeFormatterClass : public ClassClosure {
public:
    explicit DateTimeFormatterClass(VTable* classVTable);

    // ----- natives
    ScriptObject* getAvailableLocaleIDNames();
};

}  // namespace Quenvar
