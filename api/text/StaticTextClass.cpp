#include "api/text/StaticTextClass.h"

#include "api/text/StaticTextObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StaticTextClass::StaticTextClass(VTable* classVTable) : ClassClosure(classVTable, &createForPlacedNode) {
    createVanillaPrototype();
}

ScriptObject* StaticTextClass::createForPlacedNode(ScriptObject* classObject) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(classObject->core());
    if (!playerCore || (!playerCore->nodeBeingWrapped() && !playerCore->nodeUnderConstruction()))
        return cantInstantiateCreateInstanceProc(classObject);
    return createNativeInstance<StaticTextObject>(classObject);
}

}  // namespace Quenvar
