// The platform's full-screen and orientation notices as stage events, and the mouse
// lock's rule. Each notice enters the player the standard way; the stage's dispatch
// contains its listeners' script errors.

#include "api/display/PlatformStage.h"
#include "api/events/EventDispatcherObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "vm/core/String.h"

namespace coreplayer {

namespace {

Quenvar::EventDispatcherObject* stageOf(PlayerAvmCore* core) {
    return dynamic_cast<Quenvar::EventDispatcherObject*>(core->stage());
}

// Answers whether a listener prevented the event; none does without a stage.
bool dispatchOrientation(CorePlayer* player, const char* type, bool cancelable,
                         ViewClient::Orientation before, ViewClient::Orientation after) {
    PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    if (!core) return false;
    bool prevented = false;
    enterPlayer(*player, [&] {
        Quenvar::EventDispatcherObject* stage = stageOf(core);
        if (!stage) return;
        prevented = stage->dispatchStageOrientationEvent(
            core->internConstantStringLatin1(type), false, cancelable,
            core->internConstantStringLatin1(Quenvar::PlatformStage::orientationName(before)),
            core->internConstantStringLatin1(Quenvar::PlatformStage::orientationName(after)));
    });
    return prevented;
}

}  // namespace

// The legacy stage listeners' "onFullScreen" is not sent: no legacy broadcast exists.
void View::dispatchFullScreen(bool fullScreen, bool interactive) {
    PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    if (!core) return;
    enterPlayer(*player, [&] { core->broadcastFullScreen(core->stage(), fullScreen, interactive); });
}

bool View::dispatchOrientationChanging(ViewClient::Orientation before, ViewClient::Orientation after) {
    return !dispatchOrientation(player, "orientationChanging", true, before, after);
}

void View::dispatchOrientationChange(ViewClient::Orientation before, ViewClient::Orientation after) {
    dispatchOrientation(player, "orientationChange", false, before, after);
}

// This platform's player always permits the lock, and telling it of a change and
// refreshing its cursor do nothing.
void View::setMouseLock(bool locked) {
    mouseLocked = locked && isFullScreen() && player && player->modalDepth == 0;
}

}  // namespace coreplayer
