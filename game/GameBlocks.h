#pragma once
// The game's bytecode blocks: the gamecenter.ext classes, the rating kit's classes and
// Main, found by the record identifier of the script-block stub in a movie once
// registered. Call `registerGameBlocks` once, before any core exists.

namespace game {

void registerGameBlocks();

}  // namespace game
