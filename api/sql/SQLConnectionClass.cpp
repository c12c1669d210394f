/*
 * Ties the SQLConnection class object to SQLConnectionObject, the native type its instances are
 * created as.
 */
#include "api/sql/SQLConnectionClass.h"

#include "api/sql/SQLConnectionObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

SQLConnectionClass::SQLConnectionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SQLConnectionObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
