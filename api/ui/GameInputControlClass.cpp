#include "api/ui/GameInputControlClass.h"

namespace Quenvar {

GameInputControlClass::GameInputControlClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

}  // namespace Quenvar
