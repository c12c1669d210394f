/*
 * Ties the class object to a factory for DateTimeFormatterObject instances, gives it a vanilla
 * prototype, and lists locales by passing the "calendar" keyword to the shared enumerator walk,
 * which throws on failure.
 */
#include "api/globalization/DateTimeFormatterClass.h"

#include "api/globalization/DateTimeFormatterObject.h"
#include "api/globalization/GlobalizationNatives.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

DateTimeFormatterClass::DateTimeFormatterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<DateTimeFormatterObject>) {
    createVanillaPrototype();
}

ScriptObject* DateTimeFormatterClass::getAvailableLocaleIDNames() {
    return coreplayer::globalization::availableLocaleIDNames(toplevel(), "calendar",
                                                             "DateTimeFormatter.getAvailableLocaleIDNames");
}

}  // namespace Quenvar
