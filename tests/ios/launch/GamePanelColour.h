#pragma once
// The navy of the game's panels (the instructions, the score table), told from the board
// around them, for the tests that find a panel in a frame.

namespace ios::testing {

inline bool isGamePanelNavy(int r, int g, int b) {
    return r <= 40 && g <= 50 && b >= 35 && b <= 90 && b > r + 20;
}

}  // namespace ios::testing
