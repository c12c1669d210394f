/*
 * Creates the stage text object for a client, passing on the player's script core and the
 * multiline choice; before a core exists the result is null, which callers must handle.
 */
#include "ios/shell/player/CTPlayer.h"
#include "ios/views/CTStageText.h"
#include "player/script/PlayerAvmCore.h"

namespace ios {

coreplayer::StageTextPlatform* CTPlayer::createStageText(coreplayer::StageTextCallback* client,
                                                         coreplayer::PlayerToplevel* toplevel,
                                                         bool multiline) {
    coreplayer::PlayerAvmCore* core = avmCore();
    if (!core) return nullptr;
    const StageTextInitOptions options{multiline};
    return CTStageText::create(client, core, toplevel, &options);
}

}  // namespace ios
