// The platform's screen service: records in pixels with the vertical axis measured up from
// the key window's bottom, the one main screen, and which rectangles meet the key window.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "host/uikit/UIWindow.h"
#include "ios/shell/runtime/CTScreen.h"
#include "ios/shell/view/CTUtilities.h"
#include "tests/ios/ShellDeviceFixture.h"

namespace ios {
namespace {

using Edges = Zunder::SRECT;

// Initializers of Edges below list their numbers in this same order, xmin, xmax, ymin, ymax, so
// {0, 640, 0, 960} is 640 wide and 960 high.
bool sameEdges(const Edges& a, const Edges& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

std::string edgesText(const Edges& e) {
    return std::to_string(e.xmin) + "," + std::to_string(e.xmax) + "," + std::to_string(e.ymin) + "," +
           std::to_string(e.ymax);
}

TEST(CTScreenRecords, BoundsAreInPixelsMeasuredUpFromTheKeyWindowsBottom) {
    struct Case {
        const char* what;
        host::CGRect bounds, applicationFrame, window;
        double scale;
        Edges bounds_, visible;
    };
    // Every y is the window's bottom minus the point's y, times the scale. In the first case the
    // frame's top at 20 gives (480 - 20) * 2 = 920 and its bottom at 480 gives 0. In the third the
    // window ends at 150, so the screen runs from (150 - 200) * 2 = -100 up to 300. In the last,
    // 0.25 becomes 0 and the right edge 0.25 + 10.5 = 10.75 becomes 10.
    const Case cases[] = {
        {"a 320 by 480 point screen at scale 2",
         {{0, 0}, {320, 480}},
         {{0, 20}, {320, 460}},
         {{0, 0}, {320, 480}},
         2.0,
         {0, 640, 0, 960},
         {0, 640, 0, 920}},
        {"at scale 1 the status bar is cut from the top, so from ymax",
         {{0, 0}, {375, 812}},
         {{0, 44}, {375, 768}},
         {{0, 0}, {375, 812}},
         1.0,
         {0, 375, 0, 812},
         {0, 375, 0, 768}},
        {"a key window shorter than the screen puts the screen's top above it",
         {{0, 0}, {100, 200}},
         {{0, 0}, {100, 200}},
         {{0, 0}, {100, 150}},
         2.0,
         {0, 200, -100, 300},
         {0, 200, -100, 300}},
        {"without a key window its bottom is 0",
         {{0, 0}, {100, 200}},
         {{0, 0}, {100, 200}},
         host::CGRectZero,
         3.0,
         {0, 300, -600, 0},
         {0, 300, -600, 0}},
        {"fractional pixels are cut toward zero",
         {{0.25, 0}, {10.5, 10}},
         {{0, 0}, {10, 10}},
         {{0, 0}, {10, 10}},
         1.0,
         {0, 10, 0, 10},
         {0, 10, 0, 10}},
    };
    for (const Case& c : cases) {
        const coreplayer::ScreenRecord record =
            CTScreen::recordFor(c.bounds, c.applicationFrame, c.window, c.scale);
        EXPECT_TRUE(sameEdges(record.bounds, c.bounds_)) << c.what << ": " << edgesText(record.bounds);
        EXPECT_TRUE(sameEdges(record.visibleBounds, c.visible))
            << c.what << ": " << edgesText(record.visibleBounds);
        // The depth is the same in each case, whatever the geometry or scale.
        EXPECT_EQ(record.colorDepth, 32) << c.what;
    }
}

TEST(CTScreenRecords, HugeAndNaNSizesStayInsideAnIntegersRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting a double that an int32_t cannot hold is undefined in C++, so the values must be
    // limited before the cast. The width 1e300 ends at the largest integer and the origin -1e300
    // at the smallest. The NaN height reaches ymin, because the bottom edge is derived from it.
    const coreplayer::ScreenRecord record =
        CTScreen::recordFor({{0, 0}, {1e300, nan}}, {{-1e300, 0}, {1, 1}}, {{0, 0}, {10, 10}}, 1.0);
    EXPECT_EQ(record.bounds.xmax, INT32_MAX);
    EXPECT_EQ(record.bounds.ymin, 0) << "NaN reads as 0";
    EXPECT_EQ(record.visibleBounds.xmin, INT32_MIN);
}

// The rectangle is turned back with y measured down from the window's bottom (here 100).
TEST(CTScreenRecords, ARectangleMeetsTheKeyWindowOnlyWhenTheyOverlap) {
    const host::CGRect window{{0, 0}, {100, 100}};
    struct Case {
        const char* what;
        Edges rect;
        bool meets;
    };
    // An overlap needs some area. {-50, 1, -50, 1} shares just one unit each way with the window's
    // lower left corner and counts, while {100, 150, 0, 100} touches the edge at x = 100 and does
    // not. For ymin 120 and ymax 180 the turned rectangle spans y from 100 - 180 = -80 to -20,
    // above the window. Swapped edges are put in order first, so {20, 10, 20, 10} acts like the
    // first case.
    const Case cases[] = {
        {"inside", {10, 20, 10, 20}, true},
        {"the whole window", {0, 100, 0, 100}, true},
        {"overlapping a corner from outside", {-50, 1, -50, 1}, true},
        {"entirely right of it", {150, 200, 0, 100}, false},
        {"entirely above its top (ymin past 100 is above)", {0, 100, 120, 180}, false},
        {"entirely below its bottom", {0, 100, -80, -10}, false},
        {"sharing only its right edge", {100, 150, 0, 100}, false},
        {"of no width", {50, 50, 0, 100}, false},
        {"given with its edges swapped", {20, 10, 20, 10}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(CTScreen::meetsWindow(c.rect, window), c.meets) << c.what;
    // The same rectangle met the 100 by 100 window above; a window of no area meets nothing.
    EXPECT_FALSE(CTScreen::meetsWindow({10, 20, 10, 20}, host::CGRectZero)) << "no key window";
}

class CTScreenTest : public testing::ShellDeviceFixture {
protected:
    // The test's hold on the window is given up before the base fixture takes down its own state.
    void TearDown() override {
        if (m_window) m_window.reset();
        ShellDeviceFixture::TearDown();
    }
    // The member keeps the window owned after this call returns; a local pointer would drop it
    // while the test still needs a key window.
    void showKeyWindow(host::CGRect frame) {
        m_window = std::make_shared<host::UIWindow>(frame);
        m_window->makeKeyAndVisible();
    }

private:
    std::shared_ptr<host::UIWindow> m_window;
};

TEST_F(CTScreenTest, TheServiceAnswersTheStandInMainScreenAsTheOnlyScreen) {
    setScreen(320, 480, 2.0);
    showKeyWindow({{0, 0}, {320, 480}});
    CTScreen service;
    const double s = CTUtilities::scale();  // fixed at its first use
    const std::optional<coreplayer::ScreenRecord> main = service.mainScreen();
    ASSERT_TRUE(main.has_value());
    // The expectation is computed from s rather than from the 2.0 set above, since the scale may
    // already have been fixed earlier in the process.
    const coreplayer::ScreenRecord expected =
        CTScreen::recordFor(host::UIScreen::mainScreen().bounds(),
                            host::UIScreen::mainScreen().applicationFrame(), {{0, 0}, {320, 480}}, s);
    EXPECT_TRUE(sameEdges(main->bounds, expected.bounds)) << edgesText(main->bounds);
    EXPECT_EQ(main->bounds.xmax, int32_t(320 * s));

    // ASSERT rather than EXPECT guards each optional here, because reading an empty one is
    // undefined behaviour.
    const auto all = service.screens();
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1u);
    EXPECT_TRUE(sameEdges((*all)[0].bounds, main->bounds));

    const auto inside = service.screensInRect({10, 20, 10, 20});
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->size(), 1u);
    // The window is 320 points wide, 640 pixels at scale 2 and 960 at scale 3, so a rectangle that
    // starts at x = 1000 lies to the right of it at either scale.
    const auto outside = service.screensInRect({1000, 1100, 0, 10});
    ASSERT_TRUE(outside.has_value()) << "an empty list, not none";
    EXPECT_TRUE(outside->empty());
}

}  // namespace
}  // namespace ios
