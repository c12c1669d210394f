/*
 * Builds the class object so that creation from script is refused.
 */
#include "api/media/StageVideoClass.h"

namespace Quenvar {

StageVideoClass::StageVideoClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

}  // namespace Quenvar
