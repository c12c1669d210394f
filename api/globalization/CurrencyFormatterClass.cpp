/*
 * Ties the class object to a factory for CurrencyFormatterObject instances, gives it a vanilla
 * prototype, and lists locales by passing the "numberformat" keyword to the shared enumerator
 * walk, which throws on failure.
 */
#include "api/globalization/CurrencyFormatterClass.h"

#include "api/globalization/CurrencyFormatterObject.h"
#include "api/globalization/GlobalizationNatives.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

CurrencyFormatterClass::CurrencyFormatterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<CurrencyFormatterObject>) {
    createVanillaPrototype();
}

ScriptObject* CurrencyFormatterClass::getAvailableLocaleIDNames() {
    return coreplayer::globalization::availableLocaleIDNames(toplevel(), "numberformat",
                                                             " CurrencyFormatter.getAvailableLocaleIDNames");
}

}  // namespace Quenvar
