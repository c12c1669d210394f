// The demo movie the build wrote (ios/demo), played with the demo's document class: two
// fingers handed to the view as the platform's touch records between frames move the
// ball to each touch's stage point, and the class's trace of each frame matches
// tests/player/golden/DemoTouches.trace. The ball stays where the touches left it while
// the main timeline loops.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "ios/demo/DemoBlocks.h"
#include "tests/player/GoldenTraces.h"
#include "tests/player/TouchMovies.h"
#include "tests/support/TestTime.h"

namespace {

constexpr int kFrames = 12;

using coreplayer::DisplayList;
using movietest::kTouchBegin;
using movietest::kTouchEnd;
using movietest::kTouchMove;

std::vector<uint8_t> demoMovie() {
    std::ifstream in(DEMO_MOVIE_PATH, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finger 1 lands on the ball and drags it; finger 2 lands on the floor meanwhile, moves
// and lifts; finger 1 lifts last, over the square.
constexpr movietest::TouchStep kSequence[] = {
    {1, kTouchBegin, 1, true, 512, 384},  {2, kTouchMove, 1, true, 600, 420},
    {3, kTouchBegin, 2, false, 100, 700}, {4, kTouchMove, 1, true, 700, 300},
    {4, kTouchMove, 2, false, 150, 650},  {5, kTouchEnd, 2, false, 150, 650},
    {6, kTouchMove, 1, true, 150.5, 140}, {6, kTouchEnd, 1, true, 150.5, 140},
};

// The ball the main timeline placed, under the movie's root.
coreplayer::SObject* ballOf(coreplayer::ScriptPlayer& movie) {
    for (coreplayer::SObject* child = movie.rootObject->firstChild; child; child = child->nextSibling)
        if (child->name == "ball") return child;
    return nullptr;
}

TEST(DemoMovie, TouchesMoveTheBallAndTraceTheGoldenTraceFrameByFrame) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    const std::vector<uint8_t> file = demoMovie();
    ASSERT_FALSE(file.empty()) << DEMO_MOVIE_PATH;
    coreplayer::ScriptPlayer& movie = movietest::playTouchMovie(player, clock, demo::registerDemoBlocks, file,
                                                                Zunder::SRECT{0, 1024, 0, 768});
    DisplayList& list = player.displayList;
    list.layoutFlags = uint32_t{DisplayList::kNoScale} | DisplayList::kAlignTop | DisplayList::kAlignLeft;
    list.recalculateViewLayout();

    int played = 0;
    player.onFrame = [&] { ++played; };
    std::map<int, std::vector<std::string>> traced{{0, player.traces}};
    for (int frame = 1; frame <= kFrames; ++frame) {
        player.traces.clear();
        movietest::handTouches(player, kSequence, frame);
        for (int tick = 0; tick < 20 && played < frame; ++tick) {
            clock.advance(5 * kMillisecond);
            player.doPlay(true);
        }
        ASSERT_EQ(played, frame);
        traced[frame] = player.traces;
    }
    const auto golden = movietest::readGolden(GOLDEN_TRACES_DIR "/DemoTouches.trace");
    ASSERT_EQ(golden.size(), size_t(kFrames + 1));
    for (const auto& [frame, lines] : golden) EXPECT_EQ(traced[frame], lines) << "frame " << frame;

    // The four-frame main timeline has looped since the last touch.
    coreplayer::SObject* ball = ballOf(movie);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->matrix.tx, 3010);
    EXPECT_EQ(ball->matrix.ty, 2800);
}

}  // namespace
