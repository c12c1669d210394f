#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/eagl/PresentedFrame.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIWindow.h"
#include "host/uikit/X11WindowLink.h"
#include "tests/host/VirtualDisplay.h"

#if HOST_TESTS_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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

TEST(UIWindowDisplay, WithoutADisplayTheWindowSaysWhy) {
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

TEST(UIWindowDisplay, AWindowShowsItsFramesAndTurnsButtonOneIntoOneTouch) {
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

#endif

}  // namespace
}  // namespace host
