/*
 * Sets up the Collator class object and lists its locales.
 */
#include "api/globalization/CollatorClass.h"

#include "api/globalization/CollatorObject.h"
#include "api/globalization/GlobalizationNatives.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

CollatorClass::CollatorClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<CollatorObject>) {
    createVanillaPrototype();
}

// The service name "collation" is the one `createCollator` resolves locales under, so the list and
// the constructor speak of the same service.
ScriptObject* CollatorClass::getAvailableLocaleIDNames() {
    return coreplayer::globalization::availableLocaleIDNames(toplevel(), "collation",
                                                             "Collator.getAvailableLocaleIDNames");
}

}  // namespace Quenvar
