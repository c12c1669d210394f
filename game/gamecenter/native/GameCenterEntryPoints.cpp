/*
 * Defines the entry-point table for the Game Center bridge alone. The symbol is that of the game's
 * full table, so one program links one of the two.
 */
#include "game/gamecenter/native/GameCenterExtension.h"

namespace game {

const coreplayer::ExtensionEntryPoint kLinkedExtensionEntryPoints[] = {
    {"gameCenterExtInitializer", reinterpret_cast<void*>(&gameCenterExtInitializer)},
    {"gameCenterExtFinalizer", reinterpret_cast<void*>(&gameCenterExtFinalizer)},
    {nullptr, nullptr},
};

}  // namespace game
