/*
 * Forwards the game's one registration call to the block records' own registration.
 */
#include "game/GameBlocks.h"

#include "GameBlocksRecords.h"

namespace game {

void registerGameBlocks() {
    abcblocks::GameBlocks::registerRecords();
}

}  // namespace game
