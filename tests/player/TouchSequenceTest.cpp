// Two fingers on a document class's sprites, handed to the view as the platform's touch
// records between frames, reach the class's script listeners: the trace of each frame
// matches tests/player/golden/TouchSequence.trace under every layout, the view's points
// scaled with the stage.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PlayerMovieBlocksRecords.h"
#include "TouchSequenceBlockCode.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "tests/player/GoldenTraces.h"
#include "tests/player/TouchMovies.h"
#include "tests/support/TestTime.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace {

namespace sw = swfwriter;
using coreplayer::DisplayList;
using movietest::kTouchBegin;
using movietest::kTouchEnd;
using movietest::kTouchMove;
using Lines = std::vector<std::string>;

constexpr int kTouchFrames = 10;

// A 200 x 100 movie at 20 frames a second: the 50-pixel square as character 1, the
// block and the root's class test.touch.Main.
std::vector<uint8_t> touchMovie() {
    sw::Shape square = sw::solidShape(1, sw::Rgba{255, 0, 0, 255});
    square.path.moveTo(0, 0).lineTo(1000, 0).lineTo(1000, 1000).lineTo(0, 1000).lineTo(0, 0);
    sw::DoAbc block;
    block.withFlagsAndName = false;
    const auto& record = abcblock::TouchSequenceBlock::record;
    std::copy(record.identifier, record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength,
              block.identifier.begin());
    sw::SymbolClass classes;
    classes.symbols = {{0, "test.touch.Main"}};
    sw::MovieDescription movie;
    movie.version = 13;
    movie.fileAttributes = 0x08;
    movie.frameRate = 20 << 8;
    movie.frameSize = sw::Rect{0, 200 * 20, 0, 100 * 20};
    movie.frames.push_back(sw::Frame{std::nullopt, {square, block, classes}});
    return sw::writeMovie(movie);
}

// Finger 7 lands on a, moves inside it, onto b and off both, and ends over the stage;
// finger 9 lands on b meanwhile, moves a little and ends there, a tap.
constexpr movietest::TouchStep kTouchSequence[] = {
    {1, kTouchBegin, 7, true, 20, 20}, {2, kTouchBegin, 9, false, 150, 60}, {3, kTouchMove, 7, true, 30, 25},
    {4, kTouchMove, 7, true, 160, 70}, {5, kTouchMove, 9, false, 155, 65},  {5, kTouchEnd, 9, false, 155, 65},
    {6, kTouchMove, 7, true, 75, 10},  {8, kTouchEnd, 7, true, 75, 10},
};

// Every layout keeps the stage at the view's top left, the view's pixels `viewScale`
// times the stage's.
struct Layout {
    const char* name;
    uint32_t flags;
    float contentScale;
    double viewScale;
};

constexpr uint32_t kTouchTopLeft = DisplayList::kAlignTop | DisplayList::kAlignLeft;

class TouchSequence : public ::testing::TestWithParam<Layout> {};

TEST_P(TouchSequence, TwoFingersTraceTheGoldenTraceFrameByFrame) {
    const Layout& layout = GetParam();
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    movietest::playTouchMovie(player, clock, abcblocks::PlayerMovieBlocks::registerRecords, touchMovie(),
                              Zunder::SRECT{0, 400, 0, 300});
    DisplayList& list = player.displayList;
    list.layoutFlags = layout.flags;
    list.scaleFactors.set(0, layout.contentScale);
    list.recalculateViewLayout();

    const auto entered = [&] {
        for (const std::string& line : player.traces)
            if (line.rfind("frame ", 0) == 0) return true;
        return false;
    };
    std::map<int, Lines> played{{0, player.traces}};
    for (int frame = 1; frame <= kTouchFrames; ++frame) {
        player.traces.clear();
        movietest::handTouches(player, kTouchSequence, frame, layout.viewScale);
        for (int tick = 0; tick < 20 && !entered(); ++tick) {
            clock.advance(10 * kMillisecond);
            player.doPlay(true);
        }
        played[frame] = player.traces;
    }
    const std::map<int, Lines> golden = movietest::readGolden(GOLDEN_TRACES_DIR "/TouchSequence.trace");
    ASSERT_EQ(golden.size(), size_t(kTouchFrames + 1));
    for (const auto& [frame, lines] : golden) EXPECT_EQ(played[frame], lines) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TouchSequence,
                         ::testing::Values(Layout{"noScale", DisplayList::kNoScale | kTouchTopLeft, 1, 1},
                                           Layout{"noScaleAtTwiceTheContentScale",
                                                  DisplayList::kNoScale | kTouchTopLeft, 2, 2},
                                           Layout{"showAll", DisplayList::kShowAll | kTouchTopLeft, 1, 2}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

}  // namespace
