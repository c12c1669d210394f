// The main command's desktop window: without a display it says why and ends with
// status 1; on a virtual X server of the test's own it shows, at real time, the frames
// it writes, and button 1 pressed, moved and released over it is one touch that the
// demo's document class traces at its stage points (two stage pixels a window point:
// the demo's 1024 by 768 stage on the command's 512 by 384 screen). The press is over
// the sky and the move away from the ball the press put there; the release is over the
// ball the move put there, where a touch does not reach the stage's listeners yet.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "tests/display/Picture.h"
#include "tests/host/VirtualDisplay.h"
#include "tests/ios/launch/GamePanelColour.h"
#include "tests/ios/launch/MainCommandProcess.h"

#if LAUNCH_TESTS_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "tests/host/DesktopClose.h"
#endif

namespace ios::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kRuns = MAIN_COMMAND_RUNS_DIR;

std::string windowRunText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool holdsFiles(const fs::path& folder) {
    return fs::is_directory(folder) && !fs::is_empty(folder);
}

TEST(MainCommandWindow, WithoutADisplayItSaysWhyWritesNoFrameAndEndsWithStatusOne) {
    struct Case {
        const char* display;  // DISPLAY's value, null: unset
        const char* reason;
    };
    for (auto [display, reason] : {Case{nullptr, "no display: DISPLAY is not set"},
                                   Case{":65000", "no display: cannot open display :65000"}}) {
        SCOPED_TRACE(display ? display : "unset");
        const fs::path folder = kRuns / "no-display";
        MainCommandProcess run(folder, {"--window", "--frames", "10", "--out", (folder / "frames").string()},
                               display);
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.wait(), 1);
        EXPECT_EQ(run.errors(), std::string("glimmerhop: no desktop window: ") + reason + "\n");
        EXPECT_FALSE(holdsFiles(folder / "frames"));
    }
}

#if LAUNCH_TESTS_HAVE_XTEST

using Clock = std::chrono::steady_clock;

// The bound of a wait only guards against a run that hangs, far beyond what a loaded
// machine takes. The game's opening is paced in frames, one a refresh at most, which a
// loaded machine draws slower: under the thread sanitizer each of the white cover's 135
// frames took 0.25 s of the main thread's time, and the cover 90 s on a machine at a load
// of 30 on 15 cores, where a minute is enough without a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kWaitBound = std::chrono::seconds(300);
#else
constexpr auto kWaitBound = std::chrono::seconds(60);
#endif

// Waits for `done`, at most `kWaitBound`.
template <typename Done>
bool waitFor(Done done) {
    const auto deadline = Clock::now() + kWaitBound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The top-level window of that title, or none.
Window windowNamed(Display* display, const char* title) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// An X error (a window found by its title before it is mapped, say) leaves the picture
// empty and the test running, where the default handler would end the test process and
// leave the run and the server behind it.
int keepGoingOnXErrors(Display*, XErrorEvent*) {
    return 0;
}

// What the window shows, alpha 255; empty while the window is not on the screen.
rendertest::Picture windowPixels(Display* display, Window window) {
    XSetErrorHandler(keepGoingOnXErrors);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return {0, 0, {}};
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    rendertest::Picture picture{attributes.width, attributes.height, {}};
    if (!image) return picture;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            auto channel = [pixel](unsigned long mask) {
                return uint32_t((pixel & mask) >> __builtin_ctzl(mask)) & 0xFF;
            };
            picture.pixels.push_back(0xFF000000u | channel(image->red_mask) << 16 |
                                     channel(image->green_mask) << 8 | channel(image->blue_mask));
        }
    XDestroyImage(image);
    return picture;
}

// The picture a window reduced `n` times shows of a frame: the rounded mean of each `n`
// by `n` block.
rendertest::Picture reducedPicture(const rendertest::Picture& frame, int n) {
    rendertest::Picture reduced{frame.width / n, frame.height / n, {}};
    for (int y = 0; y < reduced.height; ++y)
        for (int x = 0; x < reduced.width; ++x) {
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx) sum += frame.at(x * n + dx, y * n + dy) >> shift & 0xFF;
                pixel |= (sum + uint32_t(n * n) / 2) / uint32_t(n * n) << shift;
            }
            reduced.pixels.push_back(pixel | 0xFF000000u);
        }
    return reduced;
}

fs::path framePath(const fs::path& folder, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    return folder / name;
}

int framesWritten(const fs::path& folder) {
    int count = 0;
    while (fs::exists(framePath(folder, count + 1))) ++count;
    return count;
}

TEST(MainCommandWindow, TheWindowShowsTheWrittenFramesAndButtonOneIsATouchOfTheDocumentClass) {
    host::testing::VirtualDisplay server("640x480x24");
    if (server.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
    // Four seconds at the display rate: on a loaded machine the window, the first frame
    // and the traced gesture can take most of that, and the run must still be going.
    constexpr int kFrames = 240;
    const fs::path folder = kRuns / "window";
    const fs::path frames = folder / "frames";
    // The document class's trace is read from standard error as the run goes on.
    MainCommandProcess run(
        folder, {"--window", "--frames", std::to_string(kFrames), "--out", frames.string(), "--trace"},
        server.name().c_str());
    ASSERT_TRUE(run.started());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr) << server.name() << " " << run.errors();
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return (window = windowNamed(display, "glimmerhop")) != 0; })) << run.errors();
    ASSERT_TRUE(waitFor([&] { return framesWritten(frames) > 0; })) << run.errors();

    int originX = 0, originY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
    // The launch screen takes the pointer until the stage has loaded, which the command
    // does not tell: the gesture is made again until the document class traces it.
    const int screen = DefaultScreen(display);
    ASSERT_TRUE(waitFor([&] {
        XTestFakeMotionEvent(display, screen, originX + 200, originY + 40, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeMotionEvent(display, screen, originX + 150, originY + 120, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return run.errors().find("touchMove") != std::string::npos;
    })) << run.errors();

    // Stopped, the command shows the frame it wrote last, or the one before when it was
    // stopped between writing a frame and showing it.
    kill(run.pid(), SIGSTOP);
    const int written = framesWritten(frames);
    const rendertest::Picture shown = windowPixels(display, window);
    kill(run.pid(), SIGCONT);
    XCloseDisplay(display);
    ASSERT_EQ(run.wait(), 0) << run.errors();
    EXPECT_NE(run.output().find("Showing the demo in a desktop window at real time.\n"), std::string::npos);
    EXPECT_NE(run.output().find("Wrote " + std::to_string(kFrames) + " frames to " + frames.string()),
              std::string::npos)
        << run.output();

    EXPECT_EQ(shown.width, 512);
    EXPECT_EQ(shown.height, 384);
    ASSERT_GE(written, 2);
    ASSERT_LT(written, kFrames) << "the run ended before it was stopped";
    const rendertest::Picture last = rendertest::readPng(framePath(frames, written).string());
    const rendertest::Picture before = rendertest::readPng(framePath(frames, written - 1).string());
    EXPECT_TRUE(shown.pixels == last.pixels || shown.pixels == before.pixels)
        << "neither frame " << written << " nor the one before";

    const std::string errors = run.errors();
    std::smatch touch;
    ASSERT_TRUE(std::regex_search(errors, touch,
                                  std::regex("touchBegin (\\d+) \\(400, 80\\)\n"
                                             "touchMove \\1 \\(300, 240\\)\n")))
        << errors;
}

// The share of a picture's pixels that `is` picks.
template <typename Is>
double shareOf(const rendertest::Picture& picture, Is is) {
    if (picture.pixels.empty()) return 0;
    size_t count = 0;
    for (uint32_t pixel : picture.pixels)
        if (is(int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF))) ++count;
    return double(count) / double(picture.pixels.size());
}

// The opening's white cover.
bool white(int r, int g, int b) {
    return r >= 250 && g >= 250 && b >= 250;
}

// The cover is the game's first frame: its time on the wall clock is the launch's and
// the first drawing's. Under a sanitizer these take several times the processor time
// (2 to 4.6 s under the thread sanitizer on a loaded machine), and the cover has ten
// seconds there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kCoverBound = std::chrono::seconds(10);
#else
constexpr auto kCoverBound = std::chrono::seconds(1);
#endif

// The game in its window at real time, as a person plays it: the white cover within a
// second of the window, then the opening's frames, each shown as it is written; once the
// instructions panel is up, a press and release of button 1 over its play button starts
// hole 1 and the panel goes. Closing the window ends the run, with status 0 and the
// game's trace of the hole's start.
TEST(MainCommandWindow, TheGameShowsItsOpeningAtRealTimeAndItsPlayButtonStartsHoleOne) {
    host::testing::VirtualDisplay server("640x480x24");
    if (server.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to run on";
    constexpr int kPlayX = 307, kPlayY = 170;  // the play button, in the halved window: a pixel a point
    const fs::path folder = kRuns / "game-window";
    const fs::path frames = folder / "frames";
    MainCommandProcess run(folder, {"--window", "--frames", "3000", "--out", frames.string()},
                           server.name().c_str(), GAME_EXECUTABLE_PATH);
    ASSERT_TRUE(run.started());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr) << server.name();
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return (window = windowNamed(display, "glimmerhop")) != 0; })) << run.errors();
    const auto appeared = Clock::now();
    ASSERT_TRUE(waitFor([&] { return shareOf(windowPixels(display, window), white) > 0.8; })) << run.errors();
    EXPECT_LT(Clock::now() - appeared, kCoverBound) << "the white cover came late";
    ASSERT_TRUE(waitFor([&] { return shareOf(windowPixels(display, window), white) < 0.5; }))
        << "the cover stays: " << run.errors();

    // Stopped, the run shows the frame it wrote last, or the one before when it was
    // stopped between writing a frame and showing it (or while writing it).
    kill(run.pid(), SIGSTOP);
    const int written = framesWritten(frames);
    const rendertest::Picture shown = windowPixels(display, window);
    kill(run.pid(), SIGCONT);
    ASSERT_GE(written, 2);
    // The phone's 1136 by 640 pixels do not fit the test's display: the window shows them
    // halved.
    const rendertest::Picture last =
        reducedPicture(rendertest::readPng(framePath(frames, written).string()), 2);
    const rendertest::Picture before =
        reducedPicture(rendertest::readPng(framePath(frames, written - 1).string()), 2);
    EXPECT_EQ(shown.width, 568);
    EXPECT_EQ(shown.height, 320);
    EXPECT_TRUE(shown.pixels == last.pixels || shown.pixels == before.pixels)
        << "neither frame " << written << " nor the one before";

    ASSERT_TRUE(waitFor([&] { return shareOf(windowPixels(display, window), isGamePanelNavy) > 0.3; }))
        << "no instructions panel";
    int originX = 0, originY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
    // The button takes a tap once the panel has opened and armed it, which the window
    // does not tell: the tap is made again until the panel goes.
    const int screen = DefaultScreen(display);
    EXPECT_TRUE(waitFor([&] {
        XTestFakeMotionEvent(display, screen, originX + kPlayX, originY + kPlayY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return shareOf(windowPixels(display, window), isGamePanelNavy) < 0.05;
    })) << "the panel stays";
    // The hole's opening plays on a while before the window closes.
    const int tapped = framesWritten(frames);
    EXPECT_TRUE(waitFor([&] { return framesWritten(frames) > tapped + 30; }));
    host::testing::askToClose(display, window);
    XCloseDisplay(display);
    EXPECT_EQ(run.waitUpTo(10), 0) << "the run goes on after its window closed: " << run.errors();
    const std::string trace = windowRunText(frames / "trace.txt");
    EXPECT_NE(trace.find("\nD removed play button listener\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nSTART_ANIM_1_1\n"), std::string::npos) << trace;
}

#endif

}  // namespace
}  // namespace ios::testing
