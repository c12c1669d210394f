#include "api/system/AccessibilityClass.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

AccessibilityClass::AccessibilityClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool AccessibilityClass::get_active() {
    return false;
}

void AccessibilityClass::sendEvent(ScriptObject*, uint32_t, uint32_t, bool) {
    toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
}

// Only a worker's player has a parent player; a core that is no player's counts as the
// main player's.
void AccessibilityClass::updateProperties() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (player && player->rootPlayer != player) return;
    toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
}

}  // namespace Quenvar
