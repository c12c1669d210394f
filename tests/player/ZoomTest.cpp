// A stage zooms by a factor around a point of its view or its middle, within the movie's
// frame and no closer than one twip per view pixel; zooming out to the whole frame, a
// reset and the return to the authored size leave the zoom, and a paused player
// ignores every request.
#include <gtest/gtest.h>

#include <optional>

#include "tests/player/GeometryComparisons.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/TestViewClient.h"

using namespace movietest;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

constexpr SRECT kView = {0, 550, 0, 400};  // the movie's 11000 x 8000 twips at 20 twips a pixel

class Zoom : public ::testing::Test {
protected:
    void SetUp() override {
        const Bytes file = movieFile(concat({showFrame(), endTag()}));
        ScriptPlayer* movie = player.getOrCreateLevel(player.displayList, 0, false, false);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        playertest::attachTestView(player, list, kView);
        list.layoutFlags = DisplayList::kShowAll;
        list.recalculateViewLayout();
    }
    SPOINT inView(SPOINT twips) const { return playertest::pointInView(list, twips); }
    static SRECT empty() {
        SRECT rect;
        rect.setEmpty();
        return rect;
    }

    Zunder::VirtualClock clock;
    playertest::TestPlayer player{clock};
    DisplayList& list = player.displayList;
};

}  // namespace

TEST_F(Zoom, AFactorScalesTheShownAreaAroundAViewPointInsideTheFrame) {
    struct Case {
        int32_t factor;
        std::optional<SPOINT> centre;  // view pixels; none: the middle of the shown area
        SRECT shown;
    };
    const Case cases[] = {
        {DisplayList::kZoomIn, std::nullopt, {2750, 8250, 2000, 6000}},
        {DisplayList::kZoomIn, SPOINT{0, 0}, {0, 5500, 0, 4000}},  // shifted back inside
        {DisplayList::kZoomIn, SPOINT{550, 400}, {5500, 11000, 4000, 8000}},
        {DisplayList::kZoomIn, SPOINT{100, 300}, {0, 5500, 4000, 8000}},  // 2000 - 2750 < 0
        {DisplayList::kZoomIn, SPOINT{300, 150}, {3250, 8750, 1000, 5000}},
        // (11000 * 0x1000 + 0x8000) >> 16 = 688 and 8000 / 16 = 500 are kept.
        {0x1000, std::nullopt, {5156, 5844, 3750, 4250}},
        // 11000 / 256 rounds to 43, 8000 / 256 to 31: raised to the view's 550 x 400.
        {0x100, std::nullopt, {5225, 5775, 3800, 4200}},
        {DisplayList::kZoomOut, std::nullopt, empty()},  // the whole frame is no zoom
        {0x10000, std::nullopt, empty()},
    };
    for (const Case& c : cases) {
        list.resetZoom();
        list.zoom(c.factor, c.centre ? &*c.centre : nullptr);
        EXPECT_EQ(list.zoomRect, c.shown) << c.factor << " " << (c.centre ? c.centre->x : -1);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(inView({11000, 8000}), (SPOINT{550, 400})) << c.factor;
            continue;
        }
        // The stage matrix shows the zoomed area on the whole view.
        EXPECT_EQ(inView({c.shown.xmin, c.shown.ymin}), (SPOINT{0, 0})) << c.factor;
        EXPECT_EQ(inView({c.shown.xmax, c.shown.ymax}), (SPOINT{550, 400})) << c.factor;
    }
}

TEST_F(Zoom, APlacedRectangleKeepsItsSizeWithItsHalvesRoundedDownAndStopsAtTheFrame) {
    struct Case {
        SPOINT size, centre;
        SRECT shown;
    };
    const Case cases[] = {
        {{601, 401}, {5000, 3000}, {4700, 5301, 2800, 3201}},
        {{1001, 2000}, {-400, 9000}, {0, 1001, 6000, 8000}},
        {{20000, 1000}, {5000, 3000}, {0, 11000, 2500, 3500}},  // wider than the frame: cut to it
        {{100, 100}, {5000, 3000}, {4725, 5275, 2800, 3200}},   // raised to the view's size
        {{11000, 8000}, {5500, 4000}, empty()},
    };
    for (const Case& c : cases) {
        list.resetZoom();
        list.setZoomRect(c.size, c.centre);
        EXPECT_EQ(list.zoomRect, c.shown) << c.size.x << " at " << c.centre.x;
    }
}

TEST_F(Zoom, ZoomingInTwiceThenToActualSizeShowsTheAuthoredSizeWithoutScaling) {
    list.layoutFlags = uint32_t(DisplayList::kNoScale) | DisplayList::kAlignTop;
    list.zoom(DisplayList::kZoomIn, nullptr);  // noScale becomes showAll
    EXPECT_EQ(list.layoutFlags, uint32_t(DisplayList::kShowAll) | DisplayList::kAlignTop);
    list.zoom(DisplayList::kZoomIn, nullptr);
    EXPECT_EQ(list.zoomRect, (SRECT{4125, 6875, 3000, 5000}));
    EXPECT_EQ(inView({4125, 3000}), (SPOINT{0, 0}));

    list.zoomToActualSize();
    EXPECT_TRUE(list.zoomRect.isEmpty());
    EXPECT_EQ(list.layoutFlags, uint32_t(DisplayList::kNoScale) | DisplayList::kAlignTop);
    EXPECT_EQ(inView({2000, 0}), (SPOINT{100, 0}));  // 20 twips a pixel, from the top
}

TEST_F(Zoom, APausedPlayerIgnoresEveryZoomRequest) {
    list.zoom(DisplayList::kZoomIn, nullptr);
    const SRECT zoomed = list.zoomRect;
    player.pause();
    ASSERT_TRUE(player.isPaused());
    list.zoom(DisplayList::kZoomIn, nullptr);
    list.setZoomRect({600, 400}, {0, 0});
    list.resetZoom();
    list.zoomToActualSize();
    EXPECT_EQ(list.zoomRect, zoomed);
    EXPECT_EQ(list.layoutFlags, DisplayList::kShowAll);
    player.resume();
    list.resetZoom();
    EXPECT_TRUE(list.zoomRect.isEmpty());
}
