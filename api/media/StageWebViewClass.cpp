/*
 * Guards the making of StageWebViews with one test, which also answers get_isSupported, so support
 * and construction cannot disagree.
 */
#include "api/media/StageWebViewClass.h"

#include "api/media/StageWebViewObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// False too when the core is not a player's or has no player.
bool isRootPlayerCore(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player && player->rootPlayer == player;
}

}  // namespace

StageWebViewClass::StageWebViewClass(VTable* classVTable)
    : ClassClosure(classVTable, &createStageWebViewInstance) {
    createVanillaPrototype();
}

bool StageWebViewClass::get_isSupported() {
    return isRootPlayerCore(core());
}

ScriptObject* StageWebViewClass::createStageWebViewInstance(ScriptObject* classObject) {
    // Tested before the instance is made, so a refused construction creates no object and asks no
    // platform for a web view.
    if (!isRootPlayerCore(classObject->core()))
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    return createNativeInstance<StageWebViewObject>(classObject);
}

}  // namespace Quenvar
