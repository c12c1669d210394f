// A stage is laid out on its view: the scale mode, the alignment, the content scale and
// the API version decide the stage matrix, the stage size scripts read and whether they
// hear of a resize; a resize is heard once, an empty view shows the movie at one pixel
// per 20 twips, a full-screen source rectangle is shown at the authored size while the
// view is full screen, and the zoom commands return to the authored size.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/player/GeometryComparisons.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/TestViewClient.h"

using namespace movietest;
using playertest::TestViewClient;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

constexpr SRECT kContent = {0, 1100, 0, 600};  // the movie is 550 x 400 pixels

class ViewLayout : public ::testing::Test {
protected:
    void load(const MovieOptions& options = {}) {
        const Bytes file = movieFile(concat({showFrame(), endTag()}), options);
        ScriptPlayer* movie = player.getOrCreateLevel(player.displayList, 0, false, false);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
    }
    SPOINT inView(SPOINT twips) const { return playertest::pointInView(list, twips); }
    double scaleX() const {
        double x, y;
        list.getStageScale(x, y);
        return x;
    }
    double scaleY() const {
        double x, y;
        list.getStageScale(x, y);
        return y;
    }

    Zunder::VirtualClock clock;
    playertest::TestPlayer player{clock};
    DisplayList& list = player.displayList;
};

constexpr uint32_t kLayoutTopLeft = DisplayList::kAlignTop | DisplayList::kAlignLeft;
constexpr uint32_t kBottomRight = DisplayList::kAlignBottom | DisplayList::kAlignRight;

TEST_F(ViewLayout, ScaleModeAlignContentScaleAndApiVersionDecideTheMatrixTheStageSizeAndTheResize) {
    struct Case {
        int32_t apiVersion;
        uint32_t flags;
        float contentScale;
        double scaleX, scaleY;  // view pixels per movie pixel
        SPOINT origin;          // where the movie's top left lands, in view pixels
        int32_t stageWidth, stageHeight;
        int resizes;
    };
    const Case cases[] = {
        // From API version 9 the stage keeps its authored size unless it does not scale.
        {68, DisplayList::kShowAll, 1, 1.5, 1.5, {137, 0}, 550, 400, 0},
        {68, DisplayList::kShowAll | kLayoutTopLeft, 1, 1.5, 1.5, {0, 0}, 550, 400, 0},
        {68, DisplayList::kExactFit, 1, 2, 1.5, {0, 0}, 550, 400, 0},
        {68, DisplayList::kNoBorder, 1, 2, 2, {0, -100}, 550, 400, 0},
        {68, DisplayList::kShowAll, 2, 1.5, 1.5, {137, 0}, 550, 400, 0},
        {9, DisplayList::kExactFit, 2, 2, 1.5, {0, 0}, 550, 400, 0},
        // Without scaling the stage is the view, in stage units.
        {68, DisplayList::kNoScale, 1, 1, 1, {275, 100}, 1100, 600, 1},
        {68, DisplayList::kNoScale | kLayoutTopLeft, 1, 1, 1, {0, 0}, 1100, 600, 1},
        {68, DisplayList::kNoScale | kBottomRight, 1, 1, 1, {550, 200}, 1100, 600, 1},
        {68, DisplayList::kNoScale, 2, 2, 2, {0, -100}, 550, 300, 1},
        // Below API version 9 the stage follows the view whatever the scale mode.
        {8, DisplayList::kShowAll, 1, 1.5, 1.5, {137, 0}, 1100, 600, 1},
        {8, DisplayList::kShowAll, 2, 1.5, 1.5, {137, 0}, 550, 300, 1},
        {8, DisplayList::kNoScale | kLayoutTopLeft, 2, 2, 2, {0, 0}, 550, 300, 1},
    };
    load();
    attachTestView(player, list, kContent);
    for (const Case& c : cases) {
        player.apiVersion = c.apiVersion;
        list.layoutFlags = c.flags;
        list.scaleFactors.set(0, c.contentScale);
        list.stageWidth = list.stageHeight = 0;
        list.stageSizeKnown = false;
        player.stageResizes = 0;
        list.recalculateViewLayout();
        const auto where = ::testing::Message()
                           << "api " << c.apiVersion << " flags " << c.flags << " scale " << c.contentScale;
        EXPECT_NEAR(scaleX(), c.scaleX, 1e-4) << where;
        EXPECT_NEAR(scaleY(), c.scaleY, 1e-4) << where;
        const SPOINT origin = inView({0, 0});
        EXPECT_EQ(origin.x, c.origin.x) << where;
        EXPECT_EQ(origin.y, c.origin.y) << where;
        EXPECT_EQ(list.stageWidth, c.stageWidth) << where;
        EXPECT_EQ(list.stageHeight, c.stageHeight) << where;
        EXPECT_EQ(player.stageResizes, c.resizes) << where;
    }
}

TEST_F(ViewLayout, TheSameSizeReportedTwiceIsOneResize) {
    load();
    TestViewClient& client = attachTestView(player, list, kContent);
    list.layoutFlags = DisplayList::kNoScale;
    list.recalculateViewLayout();
    list.recalculateViewLayout();
    list.updateStageSize();
    EXPECT_EQ(player.stageResizes, 1);
    client.content = {0, 800, 0, 600};
    list.recalculateViewLayout();
    list.recalculateViewLayout();
    EXPECT_EQ(player.stageResizes, 2);
    EXPECT_EQ(list.stageWidth, 800);
    // A view of no size is a size too: heard once.
    client.content = {0, 0, 0, 0};
    list.recalculateViewLayout();
    list.recalculateViewLayout();
    EXPECT_EQ(player.stageResizes, 3);
    EXPECT_EQ(list.stageWidth, 0);
    // A player that clears keeps the new size to itself.
    client.content = kContent;
    player.clearing = true;
    list.recalculateViewLayout();
    player.clearing = false;
    EXPECT_EQ(player.stageResizes, 3);
    EXPECT_EQ(list.stageWidth, 1100);
}

// The matrix maps the movie at 20 twips a pixel onto an empty view, and zooming such a
// view finds no area to zoom into.
TEST_F(ViewLayout, AnEmptyViewShowsTheMovieAtOnePixelPer20TwipsAndZoomsNowhere) {
    load();
    attachTestView(player, list, SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
    for (uint32_t flags :
         {uint32_t(DisplayList::kShowAll), uint32_t(DisplayList::kNoBorder), uint32_t(DisplayList::kExactFit),
          uint32_t(DisplayList::kNoScale) | kBottomRight}) {
        list.layoutFlags = flags;
        list.recalculateViewLayout();
        EXPECT_EQ(inView({0, 0}), (SPOINT{0, 0})) << flags;
        EXPECT_EQ(inView({11000, 8000}), (SPOINT{550, 400})) << flags;
    }
    list.layoutFlags = DisplayList::kShowAll;
    for (const char* command : {"ZOOMIN", "ZOOMOUT", "ZOOMIN", "ZOOM100"}) {
        EXPECT_TRUE(list.runZoomCommand(command));
        EXPECT_TRUE(list.zoomRect.isEmpty()) << command;
        EXPECT_EQ(inView({11000, 8000}), (SPOINT{550, 400})) << command;
    }
}

TEST_F(ViewLayout, ZoomingInTwiceByCommandThenZoom100ShowsTheAuthoredSizeUnscaled) {
    load();
    attachTestView(player, list, {0, 550, 0, 400});
    list.layoutFlags = DisplayList::kShowAll;
    list.recalculateViewLayout();
    EXPECT_TRUE(list.runZoomCommand("ZOOMIN"));
    EXPECT_TRUE(list.runZoomCommand("ZOOMIN"));
    EXPECT_EQ(list.zoomRect, (SRECT{4125, 6875, 3000, 5000}));
    EXPECT_EQ(player.stageResizes, 0);
    EXPECT_TRUE(list.runZoomCommand("ZOOM100"));
    EXPECT_TRUE(list.zoomRect.isEmpty());
    EXPECT_EQ(list.layoutFlags & DisplayList::kScaleModeBits, uint32_t(DisplayList::kNoScale));
    EXPECT_NEAR(scaleX(), 1.0, 1e-4);
    EXPECT_EQ(inView({0, 0}), (SPOINT{0, 0}));
    // Without scaling the stage follows the view, and scripts hear of it.
    EXPECT_EQ(list.stageWidth, 550);
    EXPECT_EQ(player.stageResizes, 1);
    EXPECT_FALSE(list.runZoomCommand("ZOOM"));
    EXPECT_FALSE(list.runZoomCommand(nullptr));
}

TEST_F(ViewLayout, TheFullScreenSourceRectangleIsKeptAtMost2880PixelsASide) {
    struct Case {
        SRECT given, kept;
    };
    const Case cases[] = {
        {{0, 4000, 0, 300}, {0, 2880, 0, 300}},
        {{-50, 2830, 10, 2890}, {-50, 2830, 10, 2890}},  // exactly 2880 stays
        {{100, 2000, 0, 5000}, {100, 2000, 0, 2880}},
    };
    for (const Case& c : cases) {
        player.setFullScreenSourceRect(c.given);
        EXPECT_EQ(player.fullScreenSourceRect, c.kept) << c.given.xmax;
    }
}

TEST_F(ViewLayout, AFullScreenSourceRectangleIsShownUnscaledFromItsOriginOnlyWhileFullScreen) {
    load();
    TestViewClient& client = attachTestView(player, list, kContent);
    list.recalculateViewLayout();
    const int readsBefore = client.contentRectReads;
    player.setFullScreenSourceRect({100, 650, 50, 450});
    EXPECT_EQ(client.contentRectReads, readsBefore) << "not full screen: no new layout";
    list.recalculateViewLayout();
    EXPECT_NEAR(scaleX(), 1.5, 1e-4) << "the ordinary layout";

    client.fullScreen = true;
    player.setFullScreenSourceRect({200, 750, 100, 500});
    EXPECT_NEAR(scaleX(), 1.0, 1e-4);
    EXPECT_EQ(inView({0, 0}), (SPOINT{-200, -100}));
    const int readsAfter = client.contentRectReads;
    player.setFullScreenSourceRect({200, 750, 100, 500});
    EXPECT_EQ(client.contentRectReads, readsAfter) << "the same rectangle: no new layout";
}

TEST_F(ViewLayout, SmoothingFollowsTheFrameCountAndQualityBelowVersion8AndTheAntialiasingFrom8) {
    struct Case {
        int version;
        uint16_t frames;
        bool best;
        bool smoothing;
        bool secondMode;
    };
    const Case cases[] = {
        {7, 1, false, true, false}, {7, 2, false, false, false}, {7, 2, true, true, false},
        {8, 2, false, true, false}, {10, 1, true, true, true},
    };
    for (const Case& c : cases) {
        playertest::TestPlayer fresh{clock};
        const Bytes file =
            movieFile(concat({showFrame(), endTag()}), {.version = c.version, .frameCount = c.frames});
        ScriptPlayer* movie = fresh.getOrCreateLevel(fresh.displayList, 0, false, false);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        attachTestView(fresh, fresh.displayList, kContent);
        fresh.bestQuality = c.best;
        fresh.displayList.recalculateViewLayout();
        const uint32_t mode = fresh.displayList.rasterModeWord;
        EXPECT_EQ((mode & DisplayList::kSmoothingMode) != 0, c.smoothing) << c.version << " " << c.frames;
        EXPECT_EQ((mode & DisplayList::kSecondMode) != 0, c.secondMode) << c.version << " " << c.frames;
    }
}

}  // namespace
