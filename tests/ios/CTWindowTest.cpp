// The platform window and its view client: the options a window opens with, the order
// of a close (deferred to a later run-loop turn, at once while the system ends the
// process, once only), the launch stamp in the startup log, the stage orientation names,
// the aspect-ratio requests, the soft keyboard, the first display request and the
// display context kind by rendering engine.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/GC.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIKeyboard.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "ios/shell/view/CTViewClient.h"
#include "ios/shell/view/CTWindow.h"
#include "player/view/View.h"
#include "render/gpu/context/DisplayContextView.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/ios/FakeApplicationController.h"

namespace {

using ios::CTViewClient;
using ios::CTWindow;
using ios::ViewOrientation;
using ios::testing::FakeApplicationController;

class LoggingPlayer : public ios::CTPlayer {
public:
    using CTPlayer::CTPlayer;
    void writeDiagnosticLog(int index, const std::string& line) override {
        logged.push_back(std::to_string(index) + " " + line);
    }
    std::vector<std::string> logged;
};

// The setters that tests compare push a line with their name into calls, in the order they come;
// the rest store a value or do nothing. A recorded request changes no state: after setOrientation
// or setFullScreen the stage still reports the interfaceOrientation and fullScreen the test gave
// it, so requests and answers are checked apart.
class RecordingStage final : public ios::CTStageViewSeam {
public:
    host::CGSize contentSize() const override { return content; }
    void setContentSize(host::CGSize size) override { content = size; }
    host::CGRect bounds() const override { return host::CGRectZero; }
    bool isFullScreen() const override { return fullScreen; }
    void didLoad() override {}
    host::UIView& uiView() override { return *view; }
    int64_t orientation() override { return interfaceOrientation; }
    void setOrientation(int64_t o) override { calls.push_back("setOrientation " + std::to_string(o)); }
    void updateOrientation(int64_t) override {}
    void setAspectRatio(int32_t a) override { calls.push_back("setAspectRatio " + std::to_string(a)); }
    bool autoOrients() override { return autoOrienting; }
    void setAutoOrients(bool a) override { autoOrienting = a; }
    void setFullScreen(bool f) override {
        calls.push_back(std::string("setFullScreen ") + (f ? "on" : "off"));
    }
    void updateFullScreenRect() override {}
    void setAutoScalesContent(bool) override {}
    void endEditing(bool) override { calls.push_back("endEditing"); }
    void setPlayer(ios::CTPlayer*) override {}
    // Only the fact of the call is recorded, not the pointer, which is enough for tests that
    // expect no call at all.
    void setDisplayContext(render::DisplayContext*) override { calls.push_back("setDisplayContext"); }
    render::DisplayContextView* displayContextView() override { return glView; }
    render::EAGLScreenHost* screenHost() override { return nullptr; }

    // Stays null unless a test points it at a view; the test must keep that view alive as long as
    // the stage is used.
    render::DisplayContextView* glView = nullptr;
    // Held by shared_ptr so that a UIWindow can take it as a subview.
    std::shared_ptr<host::UIView> view = std::make_shared<host::UIView>();
    host::CGSize content{};
    bool fullScreen = false;
    bool autoOrienting = false;
    // Code 1 is the one that orientationOfInterface maps to kDefault.
    int64_t interfaceOrientation = 1;
    std::vector<std::string> calls;
};

// A stage view that has no GL context to give, counting the asks.
class WindowTestGLlessView final : public render::DisplayContextView {
public:
    // Counts before it answers null, so a test can tell an engine that asked and got nothing from
    // one that never asked.
    render::GLContext* createGLContext() override {
        ++asks;
        return nullptr;
    }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return false; }
    void viewPixelSize(int32_t* width, int32_t* height) override { *width = *height = 64; }
    int32_t antialiasScale() override { return 1; }
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return false; }
    void runGpuOutOfMemoryHandler() override {}

    int asks = 0;
};

// Runs the current loop long enough for work queued earlier to be done. A timer due 10 ms from now
// stops the loop; without it nothing here would make run() return.
void runLoopTurn() {
    host::RunLoop* loop = host::RunLoop::current();
    loop->addTimer(std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + 0.01, 0,
                                                        [loop](host::RunLoopTimer&) { loop->stop(); }));
    loop->run();
}

// Lives at file level because the close callback is handed over as a bare function address and has
// no object to count in. SetUp sets it back to 0, so closes of one test do not show in the next.
int g_closes = 0;
void countClose(coreplayer::Window*) {
    ++g_closes;
}

class CTWindowTest : public ios::testing::CTPlayerWorld {
protected:
    // The fixture keeps its own pointer to the delegate, so a test can change exiting or
    // standalone on the same object the application sees.
    void SetUp() override {
        delegate = std::make_shared<FakeApplicationController>();
        host::UIApplication::sharedApplication().setDelegate(delegate);
        g_closes = 0;
    }
    // The application object is shared by the whole process, so the delegate is taken off here or
    // it would stay for the next test. This happens while the player world still stands.
    void TearDown() override {
        host::UIApplication::sharedApplication().setDelegate({});
        CTPlayerWorld::TearDown();
    }
    std::shared_ptr<FakeApplicationController> delegate;
};

// Creating the window is enough to write the line; it is never opened here. The expected text is
// the log index, a space and the line with its own newline, and comparing the whole vector also
// proves that nothing else was logged.
TEST_F(CTWindowTest, TheRootPlayersWindowLogsItsLaunchStamp) {
    auto* player = makePlayer<LoggingPlayer>();
    player->launchStamp = 1234;
    CTWindow::create(player, nullptr);
    EXPECT_EQ(player->logged, std::vector<std::string>{"3 StartupTime1: 1234\n"});
}

TEST_F(CTWindowTest, OpeningTakesTheOptionsGivenAndKeepsTheInitialOnesWithout) {
    auto* player = makePlayer();
    CTWindow* plain = CTWindow::create(player, nullptr);
    // With null options the window keeps what create gave it: the type named "normal" and
    // resizable true.
    plain->open(nullptr);
    EXPECT_STREQ(CTWindow::typeName(plain->type), "normal");
    EXPECT_TRUE(plain->resizable);
    auto* options = new (player->heap()) coreplayer::WindowInitOptions();
    // The codes count separately for each option: 3 reads as "lightweight" for the type but as
    // "none" for the system chrome, and render mode 2 reads as "gpu".
    options->type = 3;
    options->systemChrome = 3;
    options->renderMode = 2;
    options->resizable = false;
    CTWindow* window = CTWindow::create(player, nullptr);
    window->open(options);
    EXPECT_STREQ(CTWindow::typeName(window->type), "lightweight");
    EXPECT_STREQ(CTWindow::systemChromeName(window->systemChrome), "none");
    EXPECT_STREQ(CTWindow::renderModeName(window->renderMode), "gpu");
    EXPECT_FALSE(window->resizable);
}

// Three close calls must give one callback: the second comes while the first is still pending, the
// third after the window has closed.
TEST_F(CTWindowTest, ACloseRunsOnALaterTurnAndOnlyOnce) {
    auto* player = makePlayer();
    CTWindow* window = CTWindow::create(player, nullptr, &countClose);
    player->setWindow(window);
    window->close();
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isClosed());
    window->close();
    // Both requests so far have only marked the window as closing; the callback has to wait for
    // the loop.
    EXPECT_EQ(g_closes, 0);
    runLoopTurn();
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(g_closes, 1);
    window->close();
    // This turn would run a wrongly queued second close, so the count that follows is a real
    // check.
    runLoopTurn();
    EXPECT_EQ(g_closes, 1);
}

// The close callback sees the window closed, and the full collection comes after it.
struct CloseOrder {
    // Static, so that its address fits the close callback parameter. It notes the window's state
    // and the heap's sweep count at the moment of the callback, to be compared once closeNow has
    // returned.
    static void record(coreplayer::Window* window) {
        steps.push_back(window->isClosed() ? "callback after closed" : "callback before closed");
        sweepsAtCallback = window->player->heap()->sweepCount();
    }
    // Shared by the whole process and not reset by the fixture, so a test that uses it has to
    // clear it first.
    static inline std::vector<std::string> steps;
    static inline uint32_t sweepsAtCallback = 0;
};

TEST_F(CTWindowTest, ACloseNowClosesThenCallsBackThenCollects) {
    auto* player = makePlayer();
    CTWindow* window = CTWindow::create(player, nullptr, &CloseOrder::record);
    player->setWindow(window);
    CloseOrder::steps.clear();
    window->closeNow();
    EXPECT_EQ(CloseOrder::steps, std::vector<std::string>{"callback after closed"});
    // A count above the one read inside the callback means a sweep came after it. No run loop
    // turns in this test, so that sweep happened within closeNow itself.
    EXPECT_GT(player->heap()->sweepCount(), CloseOrder::sweepsAtCallback);
}

// The close is still pending when the window is deleted, and the turn comes after that. The
// deferred work must notice that its window is gone; had it gone on to call back, g_closes would
// be 1. The test does not hand this window to the player, unlike the other close tests.
TEST_F(CTWindowTest, ADeferredCloseAfterTheWindowHasGoneDoesNothing) {
    auto* player = makePlayer();
    CTWindow* window = CTWindow::create(player, nullptr, &countClose);
    window->close();
    delete window;
    runLoopTurn();
    EXPECT_EQ(g_closes, 0);
}

// No run-loop turn follows the close, so the closed state and the count of 1 can only come from
// the call itself. The exiting flag has to be set before close is called.
TEST_F(CTWindowTest, ACloseWhileTheSystemEndsTheProcessRunsAtOnce) {
    auto* player = makePlayer();
    delegate->exiting = true;
    CTWindow* window = CTWindow::create(player, nullptr, &countClose);
    player->setWindow(window);
    window->close();
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(g_closes, 1);
}

TEST_F(CTWindowTest, TheBoundsAreTheKeyWindowsAndClosedWindowsDoNotComeForward) {
    auto* player = makePlayer();
    // The sizes are fractional to show that bounds are cut to whole numbers: 320.7 gives 320,
    // where rounding would give 321, and 480.2 gives 480.
    auto key = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320.7, 480.2}});
    key->makeKeyAndVisible();
    auto other = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {10, 10}});
    CTWindow* window = CTWindow::create(player, nullptr);
    Zunder::SRECT bounds;
    window->getBounds(&bounds);
    EXPECT_EQ(bounds.xmin, 0);
    EXPECT_EQ(bounds.xmax, 320);
    EXPECT_EQ(bounds.ymin, 0);
    EXPECT_EQ(bounds.ymax, 480);
    // This UIWindow was never made key, so the CTWindow on it starts out inactive and only
    // bringToFront could change that. Once closed, it must not.
    window->uiWindow = other;
    EXPECT_FALSE(window->isActive());
    window->closeNow();
    window->bringToFront();
    EXPECT_FALSE(window->isActive());
}

TEST_F(CTWindowTest, AttachingTheStageViewGivesThePlayerItsWindowAndTheViewItsClient) {
    auto* player = makePlayer();
    auto shown = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
    RecordingStage stage;
    // The view is put into its UIWindow before the stage is attached, because the CTWindow made on
    // attaching is expected to hold that very window.
    shown->addSubview(stage.view);
    player->attachStageView(stage);
    EXPECT_EQ(player->getStageView(), &stage);
    // The window outlives a collection that reaps the objects nothing counts.
    player->heap()->collect(false);
    auto* window = static_cast<CTWindow*>(player->getWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->uiWindow, shown);
    ASSERT_TRUE(player->displayList.view);
    EXPECT_EQ(window->view.get(), player->displayList.view.get());
    EXPECT_EQ(player->displayList.window.get(), window) << "made and bound by the player's factory";
    auto* client = dynamic_cast<CTViewClient*>(player->displayList.view->getClient());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->stageView, &stage);
}

TEST(CTViewClientNamesTest, StageOrientationNamesOfInterfaceDeviceAndName) {
    // The index is the orientation code. The two tables cross at 3 and 4: interface code 3 is
    // kRotatedRight while device code 3 is kRotatedLeft. Interface code 5, past the four real
    // orientations, reads as kDefault.
    const ViewOrientation interface[] = {ViewOrientation::kUnknown,     ViewOrientation::kDefault,
                                         ViewOrientation::kUpsideDown,  ViewOrientation::kRotatedRight,
                                         ViewOrientation::kRotatedLeft, ViewOrientation::kDefault};
    const ViewOrientation device[] = {ViewOrientation::kUnknown,      ViewOrientation::kDefault,
                                      ViewOrientation::kUpsideDown,   ViewOrientation::kRotatedLeft,
                                      ViewOrientation::kRotatedRight, ViewOrientation::kDefault,
                                      ViewOrientation::kDefault};
    for (int64_t code = 0; code < 6; ++code)
        EXPECT_EQ(CTViewClient::orientationOfInterface(code), interface[code]);
    // Lying flat (5, 6) reads as default.
    for (int64_t code = 0; code < 7; ++code) EXPECT_EQ(CTViewClient::orientationOfDevice(code), device[code]);
    // Only codes 1 to 4 survive the round trip. Code 5 becomes kDefault and would come back as 1,
    // so it is left out.
    for (int64_t code = 1; code <= 4; ++code)
        EXPECT_EQ(CTViewClient::interfaceOrientationOf(CTViewClient::orientationOfInterface(code)), code);
    EXPECT_EQ(CTViewClient::interfaceOrientationOf(ViewOrientation::kUnknown), 0);
}

TEST(CTViewClientNamesTest, DisplayContextKindByRenderingEngine) {
    EXPECT_EQ(CTViewClient::displayContextKindFor(3), CTViewClient::DisplayContextKind::kGPU);
    EXPECT_EQ(CTViewClient::displayContextKindFor(4), CTViewClient::DisplayContextKind::kDirect);
    EXPECT_EQ(CTViewClient::displayContextKindFor(1), CTViewClient::DisplayContextKind::kSoftware);
    EXPECT_EQ(CTViewClient::displayContextKindFor(0), CTViewClient::DisplayContextKind::kSoftware);
}

TEST_F(CTWindowTest, AspectRatioRequestsTurnTheStageByApiVersionAndPendingOrientation) {
    struct Case {
        int32_t api;
        coreplayer::ViewClient::AspectRatio ratio;
        int64_t pending;
        std::vector<std::string> calls;
    };
    using AR = coreplayer::ViewClient::AspectRatio;
    // The aspect ratio always goes to the stage first. Version 20 then turns the stage even when
    // the pending orientation already fits, as in portrait with pending 1. Versions 21 and 30 turn
    // it only when it does not fit: portrait with pending 3 turns to 1, landscape with pending 2
    // turns to 3. kAny with pending 2 turns nothing.
    const Case cases[] = {
        {20, AR::kPortrait, 1, {"setAspectRatio 1", "setOrientation 1"}},
        {21, AR::kPortrait, 1, {"setAspectRatio 1"}},
        {21, AR::kPortrait, 3, {"setAspectRatio 1", "setOrientation 1"}},
        {20, AR::kLandscape, 3, {"setAspectRatio 2", "setOrientation 3"}},
        {30, AR::kLandscape, 3, {"setAspectRatio 2"}},
        {30, AR::kLandscape, 2, {"setAspectRatio 2", "setOrientation 3"}},
        {30, AR::kAny, 2, {"setAspectRatio 3"}},
    };
    auto* player = makePlayer();
    delegate->standalone = std::make_shared<ios::CTStandaloneViewController>();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "api " << c.api << " pending " << c.pending);
        RecordingStage stage;
        CTViewClient client(nullptr, &stage, player);
        stage.calls.clear();
        player->apiVersion = c.api;
        // The client is not given this controller; it has to find the pending orientation through
        // the application's delegate.
        delegate->standalone->setPendingOrientation(c.pending);
        client.setAspectRatio(c.ratio);
        EXPECT_EQ(stage.calls, c.calls);
    }
}

TEST_F(CTWindowTest, TheClientsKeyboardFullScreenAndFirstDisplayAnswers) {
    auto* player = makePlayer();
    RecordingStage stage;
    CTViewClient client(nullptr, &stage, player);
    stage.calls.clear();
    EXPECT_TRUE(client.hasSoftKeyboard());
    // The keyboard is active as its own notifications report it, not as requested.
    client.activateSoftKeyboard(true);
    EXPECT_FALSE(client.isSoftKeyboardActive());
    host::UIKeyboard::shared().show();
    EXPECT_TRUE(client.isSoftKeyboardActive());
    client.deactivateSoftKeyboard();
    host::UIKeyboard::shared().announceHide();
    host::UIKeyboard::shared().finishHide();
    EXPECT_FALSE(client.isSoftKeyboardActive());
    // The stage is not full screen, so the request to switch off is not passed on: the two calls
    // leave one entry, "setFullScreen on", in the list compared below.
    client.setFullScreen(false, true);
    client.setFullScreen(true, false);
    EXPECT_FALSE(client.isFullScreenInteractive());
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"endEditing", "setFullScreen on"}));
    // The answer is true once and then stays false, which the third call confirms.
    EXPECT_TRUE(client.takeFirstFrame());
    EXPECT_FALSE(client.takeFirstFrame());
    EXPECT_FALSE(client.takeFirstFrame());
    // Interface code 4 reads as kRotatedLeft, and kUpsideDown goes out as code 2, in line with the
    // tables of the names test.
    stage.interfaceOrientation = 4;
    EXPECT_EQ(client.getOrientation(), ViewOrientation::kRotatedLeft);
    client.setOrientation(ViewOrientation::kUpsideDown);
    EXPECT_EQ(stage.calls.back(), "setOrientation 2");
}

// This stage has neither a GL view nor a screen host. The result must be null and the stage must
// not hear setDisplayContext.
TEST_F(CTWindowTest, ADisplayContextThatIsNotReadyIsNotGivenToTheStage) {
    auto* player = makePlayer();
    RecordingStage stage;
    CTViewClient client(nullptr, &stage, player);
    stage.calls.clear();
    EXPECT_EQ(client.createDisplayContext(false, 0, Zunder::SRECT{0, 64, 0, 64}, 64, 64), nullptr);
    EXPECT_TRUE(stage.calls.empty());
}

TEST_F(CTWindowTest, TheGPUAndDirectEnginesAskTheViewForAGLContextAndFallBackWithoutOne) {
    struct Case {
        int32_t engine;
        int asks;
    };
    // Engines 3 and 4 want a GL context and ask once: the fallback after the null answer must not
    // ask again. Engine 1 renders in software and never asks.
    const Case cases[] = {{3, 1}, {4, 1}, {1, 0}};
    for (const Case& c : cases) {
        auto* player = makePlayer();
        // The engine is chosen before the client exists, and each case has its own player, view
        // and stage, so asks always counts from 0.
        player->glEngine = c.engine;
        WindowTestGLlessView glView;
        RecordingStage stage;
        stage.glView = &glView;
        CTViewClient client(nullptr, &stage, player);
        stage.calls.clear();
        // Without a GL context nor a screen to present to, no context is ready.
        EXPECT_EQ(client.createDisplayContext(true, 0, Zunder::SRECT{0, 64, 0, 64}, 64, 64), nullptr)
            << c.engine;
        EXPECT_EQ(glView.asks, c.asks) << c.engine;
        EXPECT_TRUE(stage.calls.empty()) << c.engine;
    }
}

}  // namespace
