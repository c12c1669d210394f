/*
 * Ties the script class to its native half: constructing an SQLStatement in script makes an
 * SQLStatementObject.
 */
#include "api/sql/SQLStatementClass.h"

#include "api/sql/SQLStatementObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

SQLStatementClass::SQLStatementClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SQLStatementObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
