/*
 * Hands the redraw-region settings on to the player behind the script's core, and does nothing
 * where there is none.
 */
#include "api/utils/VantorProfilerScript.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

void VantorProfilerScript::profile(ScriptObject* /*global*/, bool /*on*/) {}

void VantorProfilerScript::showRedrawRegions(ScriptObject* global, bool on, uint32_t colour) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(global->core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    // The top byte becomes FF whatever was passed: 0x0000FF00 gives 0xFF00FF00. The colour is set
    // before the switch.
    player->setRedrawRegionColor(colour | 0xFF000000u);
    player->setShowRedrawRegions(on);
}

}  // namespace Quenvar
