// The player's side of its activity and of the memory events (PlayerActivity.h).
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "render/bitmaps/BitmapCache.h"

namespace coreplayer {

void CorePlayer::restartFrameTimer() {
    stopFrameTimer();
    startFrameTimer();
}

void CorePlayer::reportActivity(int32_t level) {
    if (CoreGlobals* processGlobals = globals()) processGlobals->updateActivityHint(level);
}

void CorePlayer::purgeGraphicsCaches() {
    bitmapCache.purgeOlderThan(render::BitmapCache::kEverything);
}

}  // namespace coreplayer
