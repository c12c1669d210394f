// The benchmark's game-like movie played through the display list, its frames compared
// byte for byte with checksums recorded from the rasterizer before its scan was made
// faster: the first frame is a full redraw, the later ones redraw the rectangles the
// moving sprites dirtied. A mismatch prints every frame's checksum, so a deliberate
// change of the pixels can record the new ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/display/GameMovie.h"
#include "tests/render/FrameChecksums.h"

namespace {

constexpr int kFramesPlayed = 6;

// Recorded from the rasterizer before its scan was made faster.
const render::testing::RecordedChecksum kRecorded[] = {
    {"Shift0Frame0", 0x6ea25667eb1bcda1ull}, {"Shift0Frame1", 0x6d327f7ad8d5f0edull},
    {"Shift0Frame2", 0x91e7d2a50fa5df21ull}, {"Shift0Frame3", 0x7070ffe335f2fd67ull},
    {"Shift0Frame4", 0x635bfb6347fd343full}, {"Shift0Frame5", 0x40c2299914924fe6ull},
    {"Shift1Frame0", 0x294b0d0d479ab334ull}, {"Shift1Frame1", 0x2bd65ff06c017b05ull},
    {"Shift1Frame2", 0xdae02f54d2f1d4dfull}, {"Shift1Frame3", 0x763f3411e0f843f6ull},
    {"Shift1Frame4", 0x911b4417949b42faull}, {"Shift1Frame5", 0x89761bced8070b15ull},
    {"Shift2Frame0", 0xcd6c569a38b8cf28ull}, {"Shift2Frame1", 0x113eb6a6a1459986ull},
    {"Shift2Frame2", 0xd74491e2e38ba454ull}, {"Shift2Frame3", 0xb2e9954d72027540ull},
    {"Shift2Frame4", 0x2f6a195ecad2764dull}, {"Shift2Frame5", 0x5ff0788b61eb339bull},
};

TEST(MovieFrameChecksum, EveryFrameOfTheGameMoviePaintsTheBytesRecordedBeforeTheScanWasMadeFaster) {
    std::vector<std::pair<std::string, uint64_t>> actual;
    for (int32_t shift : {0, 1, 2}) {
        gamemovie::GameMoviePlayer game(shift);
        ASSERT_EQ(game.sprites.size(), 4u);
        for (int frame = 0; frame < kFramesPlayed; ++frame) {
            game.render(frame * 7);
            const std::string name = "Shift" + std::to_string(shift) + "Frame" + std::to_string(frame);
            actual.emplace_back(name, render::testing::frameChecksum(game.compositor.canvas.memory));
        }
    }
    render::testing::expectRecordedChecksums(actual, kRecorded);
}

}  // namespace
