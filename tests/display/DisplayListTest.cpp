#include <gtest/gtest.h>

#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/list/StageScaleFactors.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/Canvas.h"

using namespace coreplayer;
using Zunder::SRECT;

namespace {

class PixellessCanvas : public render::Canvas {
public:
    PixellessCanvas(int32_t width, int32_t height) : Canvas(nullptr, width, height, kAlpha32, 0) {}
    bool hasPixels() override { return false; }
};

// A stage surface of 1000 x 1000 pixels at AA 1, so dirty rectangles are in pixels.
struct Stage {
    CorePlayer player;
    PixellessCanvas canvas{1000, 1000};
    RasterTarget& surface = *player.displayList.stageSurface;
    Stage() {
        surface.antialiasScale = 1;
        surface.setCanvas(&canvas);
        surface.dirtyCount = 0;
        surface.dirtyUnion.setEmpty();
    }
};

bool sameRect(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

}  // namespace

TEST(DirtyRects, EveryFourthRectangleMergesTheCheapestPair) {
    Stage stage;
    // Squares of 10 at x = 0, 100, 300, 600, then one at 640. The fourth add forces a
    // merge: 0/100 adds 900, less than any other pair. The fifth makes four again and
    // 600/640 adds 300, the least.
    for (int32_t x : {0, 100, 300, 600, 640}) stage.surface.addDirtyRect({x, x + 10, 0, 10}, false);
    ASSERT_EQ(stage.surface.dirtyCount, 3);
    EXPECT_TRUE(sameRect(stage.surface.dirtyRects[0], {0, 110, 0, 10}));
    EXPECT_TRUE(sameRect(stage.surface.dirtyRects[1], {300, 310, 0, 10}));
    EXPECT_TRUE(sameRect(stage.surface.dirtyRects[2], {600, 650, 0, 10}));
    EXPECT_TRUE(sameRect(stage.surface.dirtyUnion, {0, 650, 0, 10}));
}

TEST(DirtyRects, OverlappingRectanglesMergeAtOnceAndDisjointOnesDoNot) {
    Stage stage;
    stage.surface.addDirtyRect({0, 100, 0, 100}, false);
    stage.surface.addDirtyRect({50, 150, 0, 100}, false);
    ASSERT_EQ(stage.surface.dirtyCount, 1);
    EXPECT_TRUE(sameRect(stage.surface.dirtyRects[0], {0, 150, 0, 100}));
    EXPECT_EQ(stage.surface.dirtyAreas[0], 15000u);
    stage.surface.addDirtyRect({500, 510, 500, 510}, false);
    EXPECT_EQ(stage.surface.dirtyCount, 2);
}

TEST(DirtyRects, GrownRectanglesAreClippedAndEdgeContactCounts) {
    Stage stage;
    stage.surface.addDirtyRect({990, 999, 990, 999}, true);  // grown by 2: 988..1001, clipped
    ASSERT_EQ(stage.surface.dirtyCount, 1);
    EXPECT_TRUE(sameRect(stage.surface.dirtyRects[0], {988, 1000, 988, 1000}));
    stage.surface.dirtyCount = 0;
    stage.surface.addDirtyRect({1000, 1200, 0, 10}, false);  // touches the right edge only
    EXPECT_EQ(stage.surface.dirtyCount, 1);
    stage.surface.dirtyCount = 0;
    stage.surface.addDirtyRect({1001, 1200, 0, 10}, false);
    stage.surface.addDirtyRect(SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty}, true);
    stage.surface.addDirtyRect({0x7FFFFFF0, 0x7FFFFFFF, 0, 10}, true);  // the grow would overflow
    EXPECT_EQ(stage.surface.dirtyCount, 0);
}

TEST(DirtyRects, InvalidateAllLeavesExactlyTheBounds) {
    Stage stage;
    stage.surface.addDirtyRect({0, 10, 0, 10}, false);
    stage.surface.addDirtyRect({500, 510, 0, 10}, false);
    stage.player.displayList.invalidateAll();
    ASSERT_EQ(stage.surface.dirtyCount, 1);
    EXPECT_TRUE(sameRect(stage.surface.dirtyRects[0], stage.surface.bounds));
}

TEST(DirtyRects, NothingIsRecordedBeforeACanvasOrWhileTrackingIsOff) {
    CorePlayer player;
    player.displayList.stageSurface->addDirtyRect({0, 10, 0, 10}, false);
    EXPECT_EQ(player.displayList.stageSurface->dirtyCount, 0);
    EXPECT_TRUE(sameRect(player.displayList.stageSurface->bounds, {0, 4000, 0, 4000}));
    Stage stage;
    stage.surface.trackingOff = 1;
    stage.surface.addDirtyRect({0, 10, 0, 10}, false);
    EXPECT_EQ(stage.surface.dirtyCount, 0);
}

TEST(DirtyRects, OptimisingCutsAnOverlapIntoBands) {
    // Two overlapping rectangles that the unforced merge keeps apart cannot exist, so the
    // band cut is shown on arrays handed in directly: an L of a wide top and a tall
    // narrow rectangle below its left end.
    SRECT rects[4] = {{0, 100, 0, 20}, {0, 20, 10, 100}};
    uint32_t areas[4] = {0, 0};  // cached areas of 0 keep the unforced merge away
    int32_t count = 2;
    RasterTarget::optimizeDirtyRects(count, rects, areas);
    ASSERT_EQ(count, 2);
    // Top 0..10 over x 0..100, middle 10..20 over 0..100, bottom 20..100 over 0..20:
    // joining the top and middle wastes nothing.
    EXPECT_TRUE(sameRect(rects[0], {0, 100, 0, 20}));
    EXPECT_TRUE(sameRect(rects[1], {0, 20, 20, 100}));
}

TEST(StageScaleFactors, OnlyPositiveFirstTwoFactorsCanBeSet) {
    StageScaleFactors factors;
    EXPECT_FALSE(factors.set(2, 4.0f));
    EXPECT_FALSE(factors.set(0, -1.0f));
    EXPECT_FALSE(factors.set(0, 0.0f));
    EXPECT_EQ(factors.get(2), 1.0f);
    EXPECT_TRUE(factors.set(0, 2.0f));
    EXPECT_TRUE(factors.set(1, 1.5f));
    EXPECT_EQ(factors.get(2), 3.0f);
    EXPECT_EQ(factors.get(3), 0.0f);
    EXPECT_EQ(factors.toDeviceUnits(7), 21);
    EXPECT_EQ(factors.toStageUnits(7), 2);
}

TEST(StageMatrix, ShowAllTakesTheSmallerScaleAndCentres) {
    CorePlayer player;  // no movie: the newest content, so float matrices
    DisplayList& list = player.displayList;
    list.updateStageMatrix({0, 11000, 0, 8000}, {0, 800, 0, 600}, 1, DisplayList::kShowAll);
    // Device 1600 x 1200 AA units; x scale 1600/11000, y scale 1200/8000 = 0.15.
    const float scale = 1600.0f / 11000.0f;
    EXPECT_FLOAT_EQ(list.stageMatrix._fp.a, scale);
    EXPECT_FLOAT_EQ(list.stageMatrix._fp.d, scale);
    EXPECT_EQ(list.stageMatrix.tx, 0);
    // Centres: 600 - int(4000 * scale) = 600 - 581 = 19, rounded down to the AA grid.
    EXPECT_EQ(list.stageMatrix.ty, 18);
    EXPECT_EQ(list.getAntialiasScale(), 2);
}

TEST(StageMatrix, MatchingAspectRatiosKeepBothScalesAndZeroWidthUsesTheMovieSize) {
    CorePlayer player;
    DisplayList& list = player.displayList;
    // 550 x 400 pixels shown on 551 x 400: one pixel off, so the stage fills exactly.
    list.updateStageMatrix({0, 11000, 0, 8000}, {0, 551, 0, 400}, 0, DisplayList::kShowAll);
    EXPECT_FLOAT_EQ(list.stageMatrix._fp.a, 551.0f / 11000.0f);
    EXPECT_FLOAT_EQ(list.stageMatrix._fp.d, 400.0f / 8000.0f);
    list.updateStageMatrix({0, 11000, 0, 8000}, {0, 0, 0, 300}, 0, DisplayList::kExactFit);
    EXPECT_FLOAT_EQ(list.stageMatrix._fp.a, 0.05f);
    EXPECT_FLOAT_EQ(list.stageMatrix._fp.d, 0.05f);
}

TEST(BackgroundColor, ALowerPriorityLeavesTheColourAlone) {
    CorePlayer player;
    player.displayList.setBackgroundColor(0xFF112233, 2);
    player.displayList.setBackgroundColor(0xFF445566, 1);
    EXPECT_EQ(player.displayList.backgroundColor, 0xFF112233u);
    player.displayList.setBackgroundColor(0xFF445566, -1);
    EXPECT_EQ(player.displayList.backgroundColor, 0xFF445566u);
}

TEST(DisplayListManager, AChangeStopsRegisteredWalkersOnly) {
    CorePlayer player;
    DisplayList* second = DisplayList::create(&player);
    DisplayList* third = DisplayList::create(&player);
    DisplayListManager& manager = player.displayListManager;
    manager.add(second);
    manager.add(third);  // newest first: third, second
    DisplayListIterator registered(manager, true);
    DisplayListIterator plain(manager, false);
    EXPECT_EQ(registered.next(), third);
    EXPECT_EQ(plain.next(), third);
    manager.remove(third);
    delete third;
    EXPECT_EQ(registered.next(), nullptr);
    EXPECT_EQ(plain.next(), second);
    registered.reset();
    EXPECT_EQ(registered.next(), second);
}
