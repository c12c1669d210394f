/*
 * The instance creator given to the base constructor finds the player core by a dynamic cast, so a
 * core of another kind refuses creation just as the absence of a wrapped node does.
 */
#include "api/display/MorphShapeClass.h"

#include "api/display/MorphShapeObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

MorphShapeClass::MorphShapeClass(VTable* classVTable) : ClassClosure(classVTable, &createWhileWrapping) {
    createVanillaPrototype();
}

ScriptObject* MorphShapeClass::createWhileWrapping(ScriptObject* classObject) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(classObject->core());
    if (!playerCore || !playerCore->nodeBeingWrapped()) return cantInstantiateCreateInstanceProc(classObject);
    return createNativeInstance<MorphShapeObject>(classObject);
}

}  // namespace Quenvar
