#include "api/globalization/NumberFormatterClass.h"

#include "api/globalization/GlobalizationNatives.h"
#include "api/globalization/NumberFormatterObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NumberFormatterClass::NumberFormatterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NumberFormatterObject>) {
    createVanillaPrototype();
}

ScriptObject* NumberFormatterClass::getAvailableLocaleIDNames() {
    return coreplayer::globalization::availableLocaleIDNames(toplevel(), "numberformat",
                                                             " NumberFormatter.getAvailableLocaleIDNames");
}

}  // namespace Quenvar
