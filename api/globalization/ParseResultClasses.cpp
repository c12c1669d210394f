#include "api/globalization/ParseResultClasses.h"

#include "api/globalization/ParseResultObjects.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NumberParseResultClass::NumberParseResultClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NumberParseResultObject>) {
    createVanillaPrototype();
}

CurrencyParseResultClass::CurrencyParseResultClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<CurrencyParseResultObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
