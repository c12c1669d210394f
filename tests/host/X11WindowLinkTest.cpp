#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/eagl/PresentedFrame.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIWindow.h"
#include "host/uikit/X11WindowLink.h"
#include "tests/host/VirtualDisplay.h"

#if HOST_TESTS_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/host/DesktopClose.h"
#endif

namespace host {
namespace {

using testing::VirtualDisplay;

// Sets an environment variable for a scope, or removes it with no value.
struct ScopedEnvironment {
    std::string name;
    std::optional<std::string> saved;
    ScopedEnvironment(std::string variable, const char* value) : name(std::move(variable)) {
        if (const char* old = std::getenv(name.c_str())) saved = old;
        value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    }
    ~ScopedEnvironment() { saved ? setenv(name.c_str(), saved->c_str(), 1) : unsetenv(name.c_str()); }
};

// The window's tests run on a screen of one pixel a point unless they say otherwise; the
// screen's scale is the process's, so each puts it back.
class UIWindowDisplay : public ::testing::Test {
protected:
    void SetUp() override { UIScreen::mainScreen().setScale(1); }
    void TearDown() override { UIScreen::mainScreen().setScale(m_scale); }

private:
    double m_scale = UIScreen::mainScreen().scale();
};

TEST_F(UIWindowDisplay, WithoutADisplayTheWindowSaysWhy) {
    struct Case {
        const char* display;  // DISPLAY's value, null: unset
        const char* reason;
    };
    for (auto [display, reason] : {Case{nullptr, "no display: DISPLAY is not set"},
                                   Case{":65000", "no display: cannot open display :65000"}}) {
        ScopedEnvironment environment("DISPLAY", display);
        auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {64, 48}});
        const DisplayWindowStatus status = window->openDisplayWindow();
        EXPECT_FALSE(status.isOpen);
        EXPECT_EQ(status.reason, reason);
        EXPECT_FALSE(window->hasDisplayWindow());
        window->showPresentedFrame(PresentedFrame{1, 1, {1, 2, 3, 255}});
        EXPECT_EQ(window->processDisplayEvents(), 0);
    }
}

#if HOST_TESTS_HAVE_XTEST

class TouchRecordingView : public UIView {
public:
    using UIView::UIView;
    std::vector<std::pair<std::shared_ptr<UITouch>, CGPoint>> began, moved, ended;
    void touchesBegan_withEvent(const UITouchSet& touches, const UIEvent*) override { note(began, touches); }
    void touchesMoved_withEvent(const UITouchSet& touches, const UIEvent*) override { note(moved, touches); }
    void touchesEnded_withEvent(const UITouchSet& touches, const UIEvent*) override { note(ended, touches); }
    void touchesCancelled_withEvent(const UITouchSet& touches, const UIEvent*) override {
        note(cancelled, touches);
    }
    std::vector<std::pair<std::shared_ptr<UITouch>, CGPoint>> cancelled;

private:
    void note(auto& into, const UITouchSet& touches) {
        for (const auto& touch : touches) into.emplace_back(touch, touch->locationInView(this));
    }
};

PresentedFrame patternFrame(int32_t width, int32_t height) {
    PresentedFrame frame{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.rgba.insert(frame.rgba.end(), {uint8_t(x * 4), uint8_t(y * 5), uint8_t((x + y) * 2), 255});
    return frame;
}

TEST_F(UIWindowDisplay, AWindowShowsItsFramesAndTurnsButtonOneIntoOneTouch) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {64, 48}});
    auto stage = std::make_shared<TouchRecordingView>(CGRect{{0, 8}, {64, 40}});
    window->addSubview(stage);
    window->makeKeyAndVisible();
    const DisplayWindowStatus status = window->openDisplayWindow(display.name());
    ASSERT_TRUE(status.isOpen) << status.reason;

    const PresentedFrame shown = patternFrame(64, 48);
    window->showPresentedFrame(shown);
    const PresentedFrame readBack = window->displayWindow()->readBack();
    EXPECT_EQ(readBack.width, 64);
    EXPECT_EQ(readBack.height, 48);
    EXPECT_EQ(readBack.rgba, shown.rgba) << "the window holds the shown pixels";

    // The same picture with red and blue stored the other way round.
    std::vector<uint8_t> bgra = shown.rgba;
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    window->showPresentedFrame(PresentedFrame{});
    window->displayWindow()->show(bgra.data(), 64, 48, 64 * 4, X11WindowLink::PixelOrder::BGRA);
    EXPECT_EQ(window->displayWindow()->readBack().rgba, shown.rgba);

    Display* input = XOpenDisplay(display.name().c_str());
    ASSERT_NE(input, nullptr);
    const int screen = DefaultScreen(input);
    XTestFakeMotionEvent(input, screen, 10, 20, CurrentTime);
    XTestFakeButtonEvent(input, 1, True, CurrentTime);
    XTestFakeMotionEvent(input, screen, 30, 25, CurrentTime);
    XTestFakeButtonEvent(input, 1, False, CurrentTime);
    XTestFakeMotionEvent(input, screen, 40, 30, CurrentTime);  // button up: no touch
    XSync(input, False);
    XCloseDisplay(input);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stage->ended.empty() && std::chrono::steady_clock::now() < deadline) {
        window->processDisplayEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    window->processDisplayEvents();
    ASSERT_EQ(stage->began.size(), 1u);
    ASSERT_EQ(stage->moved.size(), 1u);
    ASSERT_EQ(stage->ended.size(), 1u);
    EXPECT_EQ(stage->began[0].second, (CGPoint{10, 12})) << "in the stage view, 8 points below the top";
    EXPECT_EQ(stage->moved[0].second, (CGPoint{30, 17}));
    EXPECT_EQ(stage->ended[0].second, (CGPoint{30, 17}));
    EXPECT_EQ(stage->moved[0].first, stage->began[0].first) << "one touch object for the press";
    EXPECT_EQ(stage->ended[0].first, stage->began[0].first);
    EXPECT_EQ(stage->ended[0].first->phase(), UITouchPhaseEnded);
}

// Has the window read the display's events until `done` holds, for up to ten seconds;
// `handled`, when given, is what the last reading handed on.
template <typename Done>
bool processUntil(UIWindow& window, Done done, int* handled = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        const int32_t count = window.processDisplayEvents();
        if (handled) *handled = count;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A view whose first touch makes the pointer press and release again through another
// client, as a person tapping on while the application is busy with the first.
class TappingOnView final : public TouchRecordingView {
public:
    TappingOnView(CGRect frame, Display* input) : TouchRecordingView(frame), m_input(input) {}
    void touchesBegan_withEvent(const UITouchSet& touches, const UIEvent* event) override {
        TouchRecordingView::touchesBegan_withEvent(touches, event);
        if (began.size() != 1) return;
        XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
        XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
        XSync(m_input, False);
        // The server has sent them on by now; the pause leaves it time to.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

private:
    Display* m_input;
};

// Events that come while the window hands one on wait for its next reading: a pointer
// that sends events faster than the application handles them would otherwise keep the
// run loop's pass in the reading, and no frame would be drawn while it goes on.
TEST_F(UIWindowDisplay, EventsThatComeWhileOneIsHandledWaitForTheNextReading) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
    Display* input = XOpenDisplay(display.name().c_str());
    ASSERT_NE(input, nullptr);
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {64, 48}});
    auto stage = std::make_shared<TappingOnView>(CGRect{{0, 0}, {64, 48}}, input);
    window->addSubview(stage);
    window->makeKeyAndVisible();
    ASSERT_TRUE(window->openDisplayWindow(display.name()).isOpen);
    XTestFakeMotionEvent(input, DefaultScreen(input), 10, 20, CurrentTime);
    XTestFakeButtonEvent(input, 1, True, CurrentTime);
    XSync(input, False);
    int handled = 0;
    ASSERT_TRUE(processUntil(
        *window, [&] { return handled > 0; }, &handled));
    EXPECT_EQ(handled, 1) << "the reading went on to the events that came while it ran";
    EXPECT_TRUE(stage->ended.empty());
    EXPECT_TRUE(processUntil(*window, [&] { return stage->ended.size() == 2; }));
    EXPECT_EQ(stage->began.size(), 2u);
    XCloseDisplay(input);
}

// The mean of each `n` by `n` block of a frame, rounded: the frame as a window reduced
// that many times shows it.
PresentedFrame reducedFrame(const PresentedFrame& frame, int32_t n) {
    PresentedFrame reduced{frame.width / n, frame.height / n, {}};
    for (int32_t y = 0; y < reduced.height; ++y)
        for (int32_t x = 0; x < reduced.width; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                int sum = 0;
                for (int32_t dy = 0; dy < n; ++dy)
                    for (int32_t dx = 0; dx < n; ++dx)
                        sum +=
                            frame.rgba[(size_t(y * n + dy) * size_t(frame.width) + size_t(x * n + dx)) * 4 +
                                       size_t(channel)];
                reduced.rgba.push_back(uint8_t((sum + n * n / 2) / (n * n)));
            }
    return reduced;
}

// On a screen of more pixels than points the window takes the frames at the screen's
// pixels: whole where the display has room, and reduced until they fit where it has not;
// the pointer's place is the point the frame shows there either way.
TEST_F(UIWindowDisplay, AFrameAtTheScreensPixelsIsShownWholeOrReducedToFitTheDisplay) {
    struct Case {
        const char* display;
        double scale;            // the screen's pixels per point
        int32_t reduction;       // of the window
        int32_t pressX, pressY;  // in the window's pixels
    };
    const Case cases[] = {{"320x240x24", 2, 1, 10, 20}, {"160x120x24", 4, 2, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        VirtualDisplay display(c.display);
        if (display.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
        UIScreen::mainScreen().setScale(c.scale);
        auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {64, 48}});
        auto stage = std::make_shared<TouchRecordingView>(CGRect{{0, 0}, {64, 48}});
        window->addSubview(stage);
        window->makeKeyAndVisible();
        const DisplayWindowStatus status = window->openDisplayWindow(display.name());
        ASSERT_TRUE(status.isOpen) << status.reason;
        X11WindowLink& link = *window->displayWindow();
        EXPECT_EQ(link.reduction(), c.reduction);
        const auto pixels = int32_t(c.scale);
        const PresentedFrame frame = patternFrame(64 * pixels, 48 * pixels);
        window->showPresentedFrame(frame);
        const PresentedFrame shown = link.readBack();
        EXPECT_EQ(shown.width, 64 * pixels / c.reduction);
        EXPECT_EQ(shown.height, 48 * pixels / c.reduction);
        EXPECT_EQ(shown.rgba, reducedFrame(frame, c.reduction).rgba);

        Display* input = XOpenDisplay(display.name().c_str());
        ASSERT_NE(input, nullptr);
        XTestFakeMotionEvent(input, DefaultScreen(input), c.pressX, c.pressY, CurrentTime);
        XTestFakeButtonEvent(input, 1, True, CurrentTime);
        XTestFakeButtonEvent(input, 1, False, CurrentTime);
        XSync(input, False);
        XCloseDisplay(input);
        ASSERT_TRUE(processUntil(*window, [&] { return !stage->ended.empty(); }));
        const double perPoint = c.scale / c.reduction;
        EXPECT_EQ(stage->began[0].second, (CGPoint{c.pressX / perPoint, c.pressY / perPoint}));
    }
}

// The rows `height` high at the top of `picture`, `width` pixels of each.
std::vector<uint8_t> topLeft(const PresentedFrame& picture, int32_t width, int32_t height) {
    std::vector<uint8_t> part;
    for (int32_t y = 0; y < height && y < picture.height; ++y) {
        const auto row = picture.rgba.begin() + ptrdiff_t(y) * picture.width * 4;
        part.insert(part.end(), row, row + ptrdiff_t(std::min(width, picture.width)) * 4);
    }
    return part;
}

// What the server lost of the window (while it was off screen, under another window, or
// beyond its old size) is painted again from the last frame shown; a frame shown while
// the window was off screen is the one painted once it is back.
TEST_F(UIWindowDisplay, AWindowPaintsItsLastFrameAgainOnceItIsBackUncoveredOrResized) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
    Display* other = XOpenDisplay(display.name().c_str());
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        std::function<void(Window)> hide;  // by the other client, before the frame is shown
        std::function<void(Window)> bringBack;
        int32_t width, height;  // the window's afterwards
    };
    Window cover = 0;
    const Case cases[] = {
        {"unmapped and mapped again", [&](Window id) { XUnmapWindow(other, id); },
         [&](Window id) { XMapWindow(other, id); }, 64, 48},
        {"covered and uncovered",
         [&](Window) {
             cover = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 64, 48, 0, 0,
                                         WhitePixel(other, DefaultScreen(other)));
             XMapWindow(other, cover);
         },
         [&](Window) { XDestroyWindow(other, cover); }, 64, 48},
        {"resized", [](Window) {}, [&](Window id) { XResizeWindow(other, id, 96, 64); }, 96, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {64, 48}});
        ASSERT_TRUE(window->openDisplayWindow(display.name()).isOpen);
        X11WindowLink& link = *window->displayWindow();
        window->showPresentedFrame(PresentedFrame{64, 48, std::vector<uint8_t>(64 * 48 * 4, 255)});
        c.hide(Window(link.windowId()));
        XSync(other, False);
        const PresentedFrame shown = patternFrame(64, 48);
        window->showPresentedFrame(shown);
        c.bringBack(Window(link.windowId()));
        XSync(other, False);
        EXPECT_TRUE(processUntil(*window, [&] {
            const PresentedFrame now = link.readBack();
            return now.width == c.width && now.height == c.height && topLeft(now, 64, 48) == shown.rgba;
        })) << "the window does not show the last frame";
        EXPECT_EQ(link.width(), c.width);
        EXPECT_EQ(link.height(), c.height);
    }
    XCloseDisplay(other);
}

// A delegate that counts the terminations it is told of.
class TerminationCounter final : public UIApplicationDelegate {
public:
    void applicationWillTerminate(UIApplication&) override { ++terminations; }
    int terminations = 0;
};

// The desktop's close (a window manager's message) or the window's destruction quits the
// application: a touch still held is cancelled and the application terminates, once.
TEST_F(UIWindowDisplay, ClosingTheDesktopWindowCancelsTheHeldTouchAndTerminatesTheApplication) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
    Display* other = XOpenDisplay(display.name().c_str());
    ASSERT_NE(other, nullptr);
    const std::pair<const char*, std::function<void(Window)>> closings[] = {
        {"the desktop's close", [&](Window id) { testing::askToClose(other, id); }},
        {"destroyed", [&](Window id) { XDestroyWindow(other, id); }}};
    for (const auto& [what, close] : closings) {
        SCOPED_TRACE(what);
        auto application = std::make_shared<UIApplication>();
        auto delegate = std::make_shared<TerminationCounter>();
        application->setDelegate(delegate);
        UIApplication::setSharedApplication(application);
        auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {64, 48}});
        auto stage = std::make_shared<TouchRecordingView>(CGRect{{0, 0}, {64, 48}});
        window->addSubview(stage);
        window->makeKeyAndVisible();
        ASSERT_TRUE(window->openDisplayWindow(display.name()).isOpen);
        XTestFakeMotionEvent(other, DefaultScreen(other), 10, 20, CurrentTime);
        XTestFakeButtonEvent(other, 1, True, CurrentTime);
        XSync(other, False);
        ASSERT_TRUE(processUntil(*window, [&] { return !stage->began.empty(); }));

        close(Window(window->displayWindow()->windowId()));
        XSync(other, False);
        EXPECT_TRUE(processUntil(*window, [&] { return window->displayWindow()->isClosed(); }));
        EXPECT_EQ(delegate->terminations, 1);
        ASSERT_EQ(stage->cancelled.size(), 1u);
        EXPECT_EQ(stage->cancelled[0].first, stage->began[0].first);
        // Closed, the window reads nothing more and shows nothing.
        XTestFakeButtonEvent(other, 1, False, CurrentTime);
        XSync(other, False);
        EXPECT_EQ(window->processDisplayEvents(), 0);
        window->showPresentedFrame(patternFrame(64, 48));
        EXPECT_EQ(delegate->terminations, 1);
        EXPECT_TRUE(stage->ended.empty());
        UIApplication::setSharedApplication(nullptr);
    }
    XCloseDisplay(other);
}

#endif

}  // namespace
}  // namespace host
