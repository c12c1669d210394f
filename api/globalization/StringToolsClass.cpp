/*
 * Builds the class object that creates StringToolsObject instances, and answers the locale list
 * through the shared globalization helper, asking for the "collation" kind under the native's full
 * script name.
 */
#include "api/globalization/StringToolsClass.h"

#include "api/globalization/GlobalizationNatives.h"
#include "api/globalization/StringToolsObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StringToolsClass::StringToolsClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<StringToolsObject>) {
    createVanillaPrototype();
}

ScriptObject* StringToolsClass::getAvailableLocaleIDNames() {
    return coreplayer::globalization::availableLocaleIDNames(toplevel(), "collation",
                                                             "StringTools.getAvailableLocaleIDNames");
}

}  // namespace Quenvar
