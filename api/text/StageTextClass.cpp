#include "api/text/StageTextClass.h"

#include "api/text/StageTextObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

StageTextClass::StageTextClass(VTable* classVTable) : ClassClosure(classVTable, &createStageTextInstance) {
    createVanillaPrototype();
}

ScriptObject* StageTextClass::createStageTextInstance(ScriptObject* classObject) {
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(classObject->core());
    coreplayer::CorePlayer* player = core ? core->player() : nullptr;
    if (!player || player->rootPlayer != player)
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    return createNativeInstance<StageTextObject>(classObject);
}

}  // namespace Quenvar
