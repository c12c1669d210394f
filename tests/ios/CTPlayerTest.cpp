#include "host/uikit/UIDevice.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTDeviceProfile.h"
#include "player/view/DeviceCapabilities.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIAlertView.h"
#include "host/uikit/UIApplication.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/player/CTPlayerTimerGlue.h"
#include "ios/shell/view/CTUtilities.h"
#include "net/sockets/SocketConnection.h"
#include "player/globals/CoreGlobals.h"
#include "player/input/PointerInput.h"
#include "player/input/TouchPointState.h"
#include "player/view/View.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/player/MovieBytes.h"
#include "tests/support/TestTime.h"

namespace ios::testing {
namespace {

using coreplayer::CorePlayer;
using host::kEAGLRenderingAPIOpenGLES1;
using host::kEAGLRenderingAPIOpenGLES2;
using host::kEAGLRenderingAPIOpenGLES3;

const std::set<host::EAGLRenderingAPI> kEveryAPI = {kEAGLRenderingAPIOpenGLES1, kEAGLRenderingAPIOpenGLES2,
                                                    kEAGLRenderingAPIOpenGLES3};

// Counts the socket services of its ticks and the platform timer stops.
class CountingPlayer final : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    // Replaces the inherited service instead of extending it, so a tick of this player polls no
    // socket and the counter is its only effect. The polling itself is tested with a plain
    // CTPlayer.
    void serviceSocketOperations() override { ++socketServices; }
    // Also does not call the base, so a test can count how often teardown asks for the stop.
    void stopTimer() override { ++timerStops; }
    int socketServices = 0;
    int timerStops = 0;
};

// Tells whether touch and gesture records reached the view: it lets the mouse go after each.
class CountingViewClient final : public coreplayer::ViewClient {
public:
    using ViewClient::ViewClient;
    void releaseMouse() override { ++mouseReleases; }
    int mouseReleases = 0;
};

using CTPlayerTest = CTPlayerWorld;

// Each row makes a new player and checks the engine number, the context and the render mode
// together, because a fallback must change all three consistently. With only the first API
// offered, for example, "direct" drops from engine 4 to engine 1 and leaves the render mode as it
// was.
TEST_F(CTPlayerTest, TheMainContextFollowsTheRenderModeTheForcedDevicesAndTheOfferedAPIs) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    struct Case {
        std::optional<std::string> renderMode;
        // A list of devices separated by spaces on which the GPU modes are turned off. An entry
        // matches the whole machine name or the part before its comma: "iPhone10" and "iPhone10,3"
        // both match "iPhone10,3", while "iPhone10,3" does not match "iPhone10,30", so a plain
        // prefix test would be wrong here.
        std::optional<std::string> forcedDevices;
        std::string machine;
        // The APIs for which a context can be made. "direct" wants ES3 and accepts ES2 while
        // keeping engine 4; "gpu" wants ES2 and does not move up to ES3, so a set of ES1 and ES3
        // gives it an ES1 context and engine 1.
        std::set<host::EAGLRenderingAPI> offered;
        int32_t glEngine;
        // No value means that the player must end up without a context, which is the row with an
        // empty set. The engine is still 1 there.
        std::optional<host::EAGLRenderingAPI> contextAPI;
        // The expected mode after creation, with an underscore because renderMode already names
        // the input. It is the GPU mode just for engines 3 and 4; otherwise the player keeps the
        // automatic mode.
        uint32_t renderMode_;
    };
    const uint32_t gpu = CorePlayer::kRenderGpu, untouched = CorePlayer::kRenderAuto;
    const Case cases[] = {
        {"gpu", std::nullopt, "iPhone10,3", kEveryAPI, 3, kEAGLRenderingAPIOpenGLES2, gpu},
        {"direct", std::nullopt, "iPhone10,3", kEveryAPI, 4, kEAGLRenderingAPIOpenGLES3, gpu},
        {"direct",
         std::nullopt,
         "iPhone10,3",
         {kEAGLRenderingAPIOpenGLES1, kEAGLRenderingAPIOpenGLES2},
         4,
         kEAGLRenderingAPIOpenGLES2,
         gpu},
        {"direct",
         std::nullopt,
         "iPhone10,3",
         {kEAGLRenderingAPIOpenGLES1},
         1,
         kEAGLRenderingAPIOpenGLES1,
         untouched},
        {"gpu",
         std::nullopt,
         "iPhone10,3",
         {kEAGLRenderingAPIOpenGLES1, kEAGLRenderingAPIOpenGLES3},
         1,
         kEAGLRenderingAPIOpenGLES1,
         untouched},
        {"gpu", "iPhone10", "iPhone10,3", kEveryAPI, 1, kEAGLRenderingAPIOpenGLES1, untouched},
        {"direct", "iPad6,7 iPhone10,3", "iPhone10,3", kEveryAPI, 1, kEAGLRenderingAPIOpenGLES1, untouched},
        {"gpu", "iPhone9,1 iPad6", "iPhone10,3", kEveryAPI, 3, kEAGLRenderingAPIOpenGLES2, gpu},
        {"gpu", "iPhone10,3", "iPhone10,30", kEveryAPI, 3, kEAGLRenderingAPIOpenGLES2, gpu},
        {"cpu", std::nullopt, "iPhone10,3", kEveryAPI, 1, kEAGLRenderingAPIOpenGLES1, untouched},
        {std::nullopt, std::nullopt, "iPhone10,3", kEveryAPI, 1, kEAGLRenderingAPIOpenGLES1, untouched},
        {"gpu", std::nullopt, "iPhone10,3", {}, 1, std::nullopt, untouched},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.renderMode.value_or("(none)") + " forced " + row.forcedDevices.value_or("(none)") +
                     " on " + row.machine + " with " + std::to_string(row.offered.size()) + " APIs");
        Info info;
        // An absent entry is left out of the bundle instead of being written as empty text, so the
        // row without a mode tests a missing key.
        if (row.renderMode) info.push_back({"renderMode", *row.renderMode});
        if (row.forcedDevices) info.push_back({"CTForceRenderModeCPUDevices", *row.forcedDevices});
        installBundle(info);
        setDevice("iPhone", row.machine);
        // The bundle and the device have to be in place by now: the engine and context are checked
        // straight after this call, with nothing in between that could choose them again.
        CTPlayer* player = makePlayer(row.offered);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->glEngine, row.glEngine);
        if (row.contextAPI) {
            ASSERT_TRUE(player->glContext);
            EXPECT_EQ(player->glContext->API(), *row.contextAPI);
            // Making the player must also leave its context current on this thread, since GL calls
            // go to whichever context is current.
            EXPECT_EQ(host::EAGLContext::currentContext(), player->glContext.get());
        } else {
            EXPECT_FALSE(player->glContext);
        }
        EXPECT_EQ(player->renderMode, row.renderMode_);
        // Ends this row's player before the next row installs another bundle and makes its own
        // context.
        end(player);
    }
}

// Runs for both GPU modes, as they use different APIs, and then for "cpu", where the request must
// be refused and no context kept.
TEST_F(CTPlayerTest, ASharedContextJoinsTheMainGroupAndLeavesNoFramebufferNames) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    for (const char* mode : {"gpu", "direct"}) {
        SCOPED_TRACE(mode);
        installBundle({{"renderMode", std::string(mode)}});
        CTPlayer* player = makePlayer(kEveryAPI);
        ASSERT_TRUE(player->createSharedGLContext());
        ASSERT_TRUE(player->sharedGLContext);
        // Belonging to one sharegroup is what lets objects such as textures made in one context be
        // used in the other.
        EXPECT_EQ(player->sharedGLContext->sharegroup(), player->glContext->sharegroup());
        EXPECT_EQ(host::EAGLContext::currentContext(), player->sharedGLContext.get());
        // A new context's first framebuffer name and its group's first two renderbuffer
        // names are the ones the check made.
        EXPECT_FALSE(glIsFramebuffer(1));
        // Renderbuffer names belong to the whole sharegroup, unlike framebuffer names, which
        // belong to a single context. A leftover here would therefore be visible from the main
        // context too.
        EXPECT_FALSE(glIsRenderbuffer(1));
        EXPECT_FALSE(glIsRenderbuffer(2));
        // The release must leave this thread with no current context at all, neither the shared
        // one nor the main one.
        player->releaseGLContext();
        EXPECT_EQ(host::EAGLContext::currentContext(), nullptr);
        end(player);
    }
    installBundle({{"renderMode", std::string("cpu")}});
    CTPlayer* cpu = makePlayer(kEveryAPI);
    EXPECT_FALSE(cpu->createSharedGLContext());
    EXPECT_FALSE(cpu->sharedGLContext);
}

// The current context is kept per thread, so the worker can make and release its own while the
// main thread's stays current. The test reads the current context on both threads to show that
// neither disturbs the other.
TEST_F(CTPlayerTest, AnUploadWorkerHasItsOwnContextInTheMainGroup) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    installBundle({{"renderMode", std::string("direct")}});
    CTPlayer* player = makePlayer(kEveryAPI);
    host::EAGLContext* mainContext = host::EAGLContext::currentContext();
    host::EAGLContext* workerContext = nullptr;
    // Starts as the main context so that the later check for null can pass only if the worker
    // really wrote the value after its release.
    host::EAGLContext* afterRelease = mainContext;
    bool made = false;
    std::thread worker([&] {
        made = player->createWorkerGLContext();
        workerContext = host::EAGLContext::currentContext();
        if (workerContext) {
            // An EXPECT is used here because a failing ASSERT would return from the lambda and
            // skip the release below.
            EXPECT_EQ(workerContext->sharegroup(), player->glContext->sharegroup());
        }
        // Has to run on the worker itself, since it is this thread's current context that must be
        // cleared.
        player->releaseWorkerGLContext();
        afterRelease = host::EAGLContext::currentContext();
    });
    // The lambda writes the locals above by reference, so they may be read only after the join.
    worker.join();
    EXPECT_TRUE(made);
    EXPECT_NE(workerContext, nullptr);
    EXPECT_NE(workerContext, mainContext);
    EXPECT_EQ(afterRelease, nullptr);
    EXPECT_EQ(host::EAGLContext::currentContext(), mainContext) << "the main thread keeps its context";
    end(player);
    installBundle({{"renderMode", std::string("cpu")}});
    CTPlayer* cpu = makePlayer(kEveryAPI);
    EXPECT_FALSE(cpu->createWorkerGLContext());
    // Release is also called where creation was refused, so it has to cope with having no worker
    // context.
    cpu->releaseWorkerGLContext();
    end(cpu);
}

// Covers the default mode, the accepted range and the number of touch points. The modes 0 to 3 are
// taken here and 4 is refused.
TEST_F(CTPlayerTest, InputModesAreTheTwoSupportedOnesOrNone) {
    CTPlayer* player = makePlayer();
    EXPECT_EQ(player->inputMode, CorePlayer::kInputGesture) << "a new player takes gestures";
    EXPECT_FALSE(player->supportsCursor()) << "a finger shows no cursor";
    EXPECT_EQ(player->getSupportedInputModes(), 3u);
    EXPECT_EQ(player->globals()->supportedInputModes, 3u);
    struct Case {
        uint8_t mode;
        bool taken;
        uint8_t after;
    };
    // The rows share one player, so each starts from the mode the row before left. That is how a
    // refusal is shown to change nothing: 4 keeps 0 after the first row and keeps 1 after the
    // third.
    for (const Case& row : {Case{0, true, 0}, Case{4, false, 0}, Case{1, true, 1}, Case{4, false, 1},
                            Case{2, true, 2}, Case{3, true, 3}}) {
        EXPECT_EQ(player->setInputMode(row.mode), row.taken) << int(row.mode);
        EXPECT_EQ(player->inputMode, row.after) << int(row.mode);
    }
    // The machine name is the same in all rows, so the count must follow the model. It is also
    // read at the call and not kept from creation, as one player answers 11 for the iPad and then
    // 5 for the others.
    for (auto [model, points] : {std::pair{"iPad", 11}, std::pair{"iPhone", 5}, std::pair{"iPod Touch", 5}}) {
        setDevice(model, "x1,1");
        EXPECT_EQ(player->getMaxTouchPoints(), points) << model;
    }
}

// A navigation leaves the application through the shared application's openURL, which
// records the URL and the window and opens nothing: leading white space goes, text that
// does not parse as a URL is opened percent-encoded, and text that is not UTF-8 opens
// nothing.
// The idle timer goes back on first, then off again while the player keeps awake.
TEST_F(CTPlayerTest, TheIdleModeTurnsTheSharedApplicationsIdleTimerOffWhileKeepingAwake) {
    auto application = std::make_shared<host::UIApplication>();
    host::UIApplication::setSharedApplication(application);
    CTPlayer* player = makePlayer();
    EXPECT_FALSE(application->isIdleTimerDisabled());
    struct Case {
        int32_t keepAwake;
        bool disabled;
    };
    // The second row repeats the first: applying the same state twice must leave the idle timer
    // disabled. The last row shows that it can be disabled again after having been enabled.
    for (auto [keepAwake, disabled] : {Case{1, true}, Case{1, true}, Case{0, false}, Case{1, true}}) {
        player->keepAwake = keepAwake;
        // Setting the field alone is not enough; the application is told only by this call.
        player->applySystemIdleMode();
        EXPECT_EQ(application->isIdleTimerDisabled(), disabled) << keepAwake;
    }
    // The shared application outlives the test, so it is cleared to keep a later test from finding
    // this one.
    host::UIApplication::setSharedApplication(nullptr);
}

TEST_F(CTPlayerTest, ANavigationIsOpenedByTheSharedApplication) {
    auto application = std::make_shared<host::UIApplication>();
    host::UIApplication::setSharedApplication(application);
    CTPlayer* player = makePlayer();
    struct Case {
        const char* url;
        const char* target;
        // 1 when the URL was handed to the application and 0 when it was not, as for the last row,
        // whose single byte FF is never valid in UTF-8.
        int32_t answer;
        const char* opened;  // null: nothing
    };
    // The encoding rows show when text is changed. A space becomes %20, and "%zz" is no valid
    // escape, so its percent sign is itself encoded as %25. The bytes C3 A9 are valid UTF-8 and
    // become %C3%A9, while text that already parses is passed on unchanged.
    const Case cases[] = {
        {"mailto:someone@example.com", "_blank", 1, "mailto:someone@example.com"},
        {"https://example.com/a?b=c", "_self", 1, "https://example.com/a?b=c"},
        {" \t\r\nhttps://example.com/lead", "_self", 1, "https://example.com/lead"},
        {"https://example.com/a b", "_blank", 1, "https://example.com/a%20b"},
        {"https://example.com/100%zz", "_blank", 1, "https://example.com/100%25zz"},
        {"https://example.com/\xc3\xa9", "_blank", 1, "https://example.com/%C3%A9"},
        {"https://example.com/\xff", "_blank", 0, nullptr},
    };
    std::vector<host::UIApplication::OpenedURL> opened;
    for (const Case& each : cases) {
        EXPECT_EQ(player->navigateToUrl(each.url, each.target, false), each.answer) << each.url;
        if (each.opened) opened.push_back({each.opened, each.target});
    }
    // Comparing the whole list once at the end checks the order and the window names too, and
    // would reveal a URL opened by the row that should open nothing.
    EXPECT_EQ(application->openedURLs(), opened);
    host::UIApplication::setSharedApplication(nullptr);
}

// Commands of the "FSCommand:" kind: the two that change the display list, and the
// answers of the rest.
TEST_F(CTPlayerTest, FSCommandsSetTheScaleModeAndTheMenuFlagAndAnswerWhetherHandled) {
    CTPlayer* player = makePlayer();
    using coreplayer::DisplayList;
    struct Case {
        const char* command;
        const char* argument;
        bool handled;
        uint32_t scaleMode;
        bool showMenu;
    };
    // One player runs all the rows, so the last two columns hold the state accumulated so far:
    // after "showmenu" with "no", the flag stays false to the end. The command is matched without
    // regard to case or leading spaces. "0", "no" and "false" count as false, "2" and "yes" as
    // true. An unknown command after the prefix counts as handled, but text without the prefix and
    // its colon does not.
    const Case cases[] = {
        {"FSCommand:allowscale", "false", true, DisplayList::kNoScale, true},
        {"  fscommand:ALLOWSCALE", "yes", true, DisplayList::kShowAll, true},
        {"FSCommand:allowscale", "0", true, DisplayList::kNoScale, true},
        {"FSCommand:allowscale", "2", true, DisplayList::kShowAll, true},
        {"FSCommand:showmenu", "false", true, DisplayList::kShowAll, false},
        {"FSCommand:showmenu", "TRUE", true, DisplayList::kShowAll, true},
        {"FSCommand:showmenu", "no", true, DisplayList::kShowAll, false},
        {"FSCommand:quit", nullptr, false, DisplayList::kShowAll, false},
        {"FSCommand:exec", "calculator", false, DisplayList::kShowAll, false},
        {"FSCommand:fullscreen", "toggle", true, DisplayList::kShowAll, false},
        {"FSCommand:trapAllKeys", "true", true, DisplayList::kShowAll, false},
        {"FSCommand:somethingElse", "", true, DisplayList::kShowAll, false},
        {"allowscale", "false", false, DisplayList::kShowAll, false},
        {"FSCommand", "false", false, DisplayList::kShowAll, false},
        {nullptr, nullptr, false, DisplayList::kShowAll, false},
    };
    for (const Case& c : cases) {
        const char* what = c.command ? c.command : "(none)";
        EXPECT_EQ(player->handleFSCommand(c.command, c.argument), c.handled) << what;
        // The layout flags hold more than the scale mode, so the mask picks out the bits to
        // compare.
        EXPECT_EQ(player->displayList.layoutFlags & DisplayList::kScaleModeBits, c.scaleMode) << what;
        EXPECT_EQ(bool(player->displayList.showDefaultContextMenu), c.showMenu) << what;
    }
}

// Console messages are shown by their key names.
TEST_F(CTPlayerTest, LocalizedStringsAreTheConsoleMessagesKeyNames) {
    CTPlayer* player = makePlayer();
    for (auto [id, text] : {std::pair{1, "IDS_CONSOLE_CASE"}, std::pair{2, "IDS_CONSOLE_SANDBOX"},
                            std::pair{0, "IDS_<?>"}, std::pair{102, "IDS_<?>"}})
        EXPECT_EQ(player->getLocalizedString(id), text) << id;
}

TEST_F(CTPlayerTest, TouchesReachTheViewOnlyInTouchPointModeAndGesturesOnlyInGestureMode) {
    CTPlayer* player = makePlayer();
    CountingViewClient* client = nullptr;
    // The view and its client are made inside enterPlayer, which makes this player the current one
    // for the call. The view then owns the client, and the raw pointer is kept just to read the
    // counter.
    coreplayer::enterPlayer(*player, [&] {
        coreplayer::View* view = coreplayer::View::create(player, &player->displayList);
        player->displayList.view = view;
        auto made = std::make_unique<CountingViewClient>(view);
        client = made.get();
        view->setClient(std::move(made));
    });
    // Both kinds of listener are present and the movie counts as loaded for all rows, so the input
    // mode is the only thing that can decide whether a record gets through.
    player->displayList.touchListenerCount = 1;
    player->displayList.gestureListenerCount = 1;
    player->movieLoaded = true;
    coreplayer::TouchEventData touch;
    touch.stage = coreplayer::TouchEventData::kBegin;
    coreplayer::GestureEventData gesture;
    gesture.phase = coreplayer::GestureEventData::kBegin;
    struct Case {
        uint8_t mode;
        int afterTouch, afterGesture;
    };
    // Mode 2 lets only the gesture through, mode 1 only the touch, and mode 0 neither.
    for (const Case& row : {Case{2, 0, 1}, Case{1, 1, 0}, Case{0, 0, 0}}) {
        ASSERT_TRUE(player->setInputMode(row.mode));
        client->mouseReleases = 0;
        player->handleTouch(touch);
        EXPECT_EQ(client->mouseReleases, row.afterTouch) << "touch in mode " << int(row.mode);
        player->handleGesture(gesture);
        // The counter is not reset between the two calls, so the expected value is a sum: in mode
        // 1 it is 1 after the touch and must still be 1 after the gesture.
        EXPECT_EQ(client->mouseReleases, row.afterTouch + row.afterGesture)
            << "gesture in mode " << int(row.mode);
    }
}

// The continuing field tells whether a gesture goes on with the target found earlier. It must be 0
// for the phases kBegin and kAll, and 1 for kUpdate and kEnd.
TEST_F(CTPlayerTest, AGestureFindsItsTargetAgainOnlyWhenItBegins) {
    CTPlayer* player = makePlayer();
    coreplayer::enterPlayer(
        *player, [&] { player->displayList.view = coreplayer::View::create(player, &player->displayList); });
    using G = coreplayer::GestureEventData;
    for (auto [phase, continuing] :
         {std::pair{G::kBegin, 0}, std::pair{G::kUpdate, 1}, std::pair{G::kEnd, 1}, std::pair{G::kAll, 0}}) {
        G gesture;
        gesture.phase = phase;
        // Starts with the opposite of the expected value, so the check passes only if
        // handleGesture wrote the field.
        gesture.continuing = uint8_t(1 - continuing);
        player->handleGesture(gesture);
        EXPECT_EQ(gesture.continuing, continuing) << phase;
    }
}

// Every pointer action of the platform reaches the view's mouse entries, whose native
// listeners see it first, and only while touches map to the mouse.
TEST_F(CTPlayerTest, MouseActionsGoThroughTheViewsMouseEntries) {
    struct Recording final : coreplayer::View::EventListener {
        std::vector<std::string> seen;
        bool onMouseDown(coreplayer::View*, int32_t x, int32_t y) override { return note("down", x, y); }
        bool onMouseMove(coreplayer::View*, int32_t x, int32_t y) override { return note("move", x, y); }
        bool onMouseUp(coreplayer::View*, int32_t x, int32_t y) override { return note("up", x, y); }
        bool note(const char* what, int32_t x, int32_t y) {
            seen.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
            return true;
        }
    } recording;
    CTPlayer* player = makePlayer();
    coreplayer::View* view = nullptr;
    coreplayer::enterPlayer(*player, [&] {
        view = coreplayer::View::create(player, &player->displayList);
        player->displayList.view = view;
        view->setClient(std::make_unique<CountingViewClient>(view));
        // The listener is a local object and the view keeps a pointer to it, hence the removal at
        // the end of the test.
        view->addListener(&recording);
    });
    player->handleMouse(CTPlayer::kMouseDown, 10.9, -3.7);
    player->handleMouse(CTPlayer::kMouseMove, 12, 4);
    player->handleMouse(CTPlayer::kMouseUp, 12, std::nan(""));
    player->mapTouchToMouse = false;
    player->handleMouse(CTPlayer::kMouseDown, 1, 1);
    // Coordinates are cut towards zero, so 10.9 gives 10 and -3.7 gives -3, where rounding down
    // would give -4; NaN becomes 0. A press is preceded by a move to the same point, while a
    // release is not. The press made after mapTouchToMouse was turned off leaves no entry.
    EXPECT_EQ(recording.seen, (std::vector<std::string>{"move 10,-3", "down 10,-3", "move 12,4", "up 12,0"}));
    coreplayer::enterPlayer(*player, [&] { view->removeListener(&recording); });
}

// Builds the smallest useful movie: an uncompressed header, the stage rectangle, 24 frames a
// second, one frame, then a show-frame tag and an end tag. Sizes are in twips, 20 to a pixel, and
// must stay below 16384, because the rectangle's fields are signed and 15 bits wide.
movietest::Bytes movieOfSize(int32_t widthTwips, int32_t heightTwips) {
    using namespace movietest;
    BitWriter rect;  // a RECT with 15-bit fields
    rect.put(15, 5);
    // The order is the format's own: both x limits first, then both y limits. With the 5-bit width
    // in front this makes 65 bits, which fill 9 bytes.
    for (int32_t field : {0, widthTwips, 0, heightTwips}) rect.put(uint32_t(field), 15);
    Bytes body = concat({rect.bytes(), u16(24 << 8), u16(1), bytes({0x40, 0x00, 0x00, 0x00})});
    Bytes file = {'F', 'W', 'S', 10};
    // The length field counts the whole file, including the 8 bytes of signature, version and
    // length. With a body of 17 bytes it holds 25.
    appendU32(file, uint32_t(8 + body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The name is fixed, so a second call for the same folder replaces the first movie. The result is
// a plain path, which callers can also turn into a file URL.
std::string writeMovie(const std::string& folder, const movietest::Bytes& bytes) {
    const std::string path = folder + "/root.swf";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST_F(CTPlayerTest, TheRootMovieSizesTheStageViewInWholePixels) {
    installBundle({});
    // 8001 by 6001 twips is 400.05 by 300.05 pixels. The odd twip shows that the stage view is
    // given whole pixels, 400 by 300.
    const std::string path = writeMovie(container().root(), movieOfSize(8001, 6001));
    CTPlayer* player = makePlayer();
    RecordingStageView stageView;
    player->setStageView(&stageView);
    // A plain path and a file URL have to open the same movie.
    for (const std::string& url : {path, "file://" + path}) {
        ASSERT_TRUE(player->openRootMovie(url));
        ASSERT_FALSE(stageView.contentSizes.empty());
        EXPECT_EQ(stageView.contentSizes.back(), (host::CGSize{400, 300})) << url;
    }
    auto contentRect = [&] {
        Zunder::SRECT rect;
        player->getContentRect(&rect);
        return std::vector<int32_t>{rect.xmin, rect.xmax, rect.ymin, rect.ymax};
    };
    EXPECT_EQ(contentRect(), (std::vector<int32_t>{0, 400, 0, 300}));
    // Both values lie outside what a plain conversion to int32_t can handle, so the player has to
    // treat them explicitly.
    stageView.content = {std::nan(""), 1e300};
    EXPECT_EQ(contentRect(), (std::vector<int32_t>{0, 0, 0, INT32_MAX}))
        << "NaN gives 0, a huge size saturates";
    const double scale = CTUtilities::scale();  // fixed at its first use
    stageView.viewBounds = {{0, 0}, {160.7, 240.3}};
    // The height is in the upper 32 bits and the width in the lower. The scale is applied before
    // the fraction is cut: at a scale of 2 a width of 160.7 gives 321, whereas cutting first would
    // give 320.
    EXPECT_EQ(player->getViewPixelSize(), uint64_t(240.3 * scale) << 32 | uint64_t(160.7 * scale));
}

TEST_F(CTPlayerTest, TeardownRunsOnce) {
    CountingPlayer* player = makePlayer<CountingPlayer>();
    player->setStringProperty("");
    ASSERT_TRUE(player->timerGlue());
    player->close();
    // Teardown may ask for the stop more than once, so the test asks for at least one and keeps
    // the number. The second close must then add none.
    const int stops = player->timerStops;
    EXPECT_GE(stops, 1);
    EXPECT_EQ(player->timerGlue(), nullptr);
    EXPECT_EQ(player->getStringProperty(), nullptr);
    EXPECT_TRUE(player->closing);
    player->close();
    EXPECT_EQ(player->timerStops, stops) << "a second close finds the teardown done";
    // Calls that arrive after the close must simply return. Their results are not checked; the
    // test passes if it gets through them.
    player->openRootMovie("missing.swf");
    player->onDisplayTick();
}

// The play tick's socket service polls each live socket operation of its own player,
// none of another player's, and none once the player is closing.
TEST_F(CTPlayerTest, TheSocketServicePollsThePlayersLiveSocketsUntilItCloses) {
    struct CountingSocket final : net::SocketConnection {
        using SocketConnection::SocketConnection;
        void poll() override { ++polls; }
        void onData(bool, const uint8_t*, uint32_t) override {}
        int polls = 0;
    };
    CTPlayer* player = makePlayer();
    CTPlayer* other = makePlayer();
    Zunder::ASyncManager& registry = *processGlobals().asyncManager;
    // The address of the player's asyncMessageOwner is what ties a socket to that player; the two
    // sockets differ in nothing else.
    auto* mine = new CountingSocket(registry, &player->asyncMessageOwner, 30);
    auto* theirs = new CountingSocket(registry, &other->asyncMessageOwner, 30);
    coreplayer::enterPlayer(*player, [&] { player->serviceSocketOperations(); });
    coreplayer::enterPlayer(*player, [&] { player->serviceSocketOperations(); });
    // Two service calls give exactly two polls, so one call polls a live socket once.
    EXPECT_EQ(mine->polls, 2);
    EXPECT_EQ(theirs->polls, 0);
    player->closing = true;
    player->serviceSocketOperations();
    EXPECT_EQ(mine->polls, 2) << "a closing player polls nothing";
    player->closing = false;  // the players' shutdown stops and deletes both sockets
}

// Script blocks whose first word is not 0 carry code that was not compiled ahead of time;
// they are never run, and a debugger player says so once per process.
TEST_F(CTPlayerTest, UncompiledScriptBlocksShowOneAlertInADebuggerPlayerOnly) {
    using namespace movietest;
    installBundle({});
    // A tag body made of a flags word, a name and the code, whose first word is not 0 and so marks
    // it as uncompiled.
    const Bytes uncompiled = concat({u32(0), str(""), bytes({0x10, 0x00, 0x2e, 0x00, 0x00})});
    const std::string path = writeMovie(
        container().root(),
        movieFile(concat({tag(69, u32(0x08)), tag(82, uncompiled), tag(82, uncompiled), tag(1), tag(0)}),
                  {.version = 30}));
    // Taking the alerts also empties the list, so anything shown earlier is dropped here.
    host::UIAlertView::takeShownAlerts();
    // The ordinary player has to come first. Since the alert appears once per process, its silence
    // would prove nothing after the debugger player had already used the alert up.
    for (bool debugger : {false, true}) {
        CTPlayer* player = makePlayer();
        player->globals()->isDebugger = debugger;
        ASSERT_TRUE(player->openRootMovie(path));
        coreplayer::enterPlayer(*player, [&] { player->doPlay(true); });
        player->globals()->isDebugger = false;
        const std::vector<host::ShownAlert> shown = host::UIAlertView::takeShownAlerts();
        if (!debugger) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        const host::ShownAlert alert = {"Uncompiled ActionScript",
                                        "Your application is attempting to run uncompiled ActionScript, "
                                        "probably due to the use of an embedded SWF. This is unsupported on "
                                        "iOS. See the developer documentation for more info.",
                                        {"Continue"}};
        EXPECT_EQ(shown, std::vector<host::ShownAlert>{alert});
        ASSERT_NE(player->rootMovie, nullptr);
        // Skipping the blocks must not harm the rest of the load: the movie is still there and
        // still counts as ActionScript 3.
        EXPECT_TRUE(player->rootMovie->isAS3);
    }
}

// The test thread's run loop on the virtual clock: each millisecond is one pass.
class VirtualTime {
public:
    VirtualTime() : m_installed(m_clock) {}
    // Moves in single milliseconds so that a repeating timer is served at each due time and not
    // once for one long jump. The stop is queued before the loop runs, which makes run return
    // after its pass instead of waiting.
    void advanceMillis(int milliseconds) {
        host::RunLoop* loop = host::RunLoop::current();
        for (int i = 0; i < milliseconds; ++i) {
            m_clock.advance(kMillisecond);
            loop->perform([loop] { loop->stop(); });
            loop->run();
        }
    }

private:
    // Must be declared before m_installed: members are built in this order and destroyed in
    // reverse, so the clock exists before it is installed and outlives its installation.
    Zunder::VirtualClock m_clock;
    Zunder::ScopedClockSource m_installed;
};

TEST_F(CTPlayerTest, TheNetworkTimerTicksEveryTenMillisecondsOnceHoweverOftenTheRootMovieOpens) {
    // Installed before the player is made, so that the timers the player starts are measured on
    // the virtual clock.
    VirtualTime time;
    installBundle({});
    const std::string path = writeMovie(container().root(), movieOfSize(2000, 2000));
    CountingPlayer* player = makePlayer<CountingPlayer>();
    ASSERT_TRUE(player->openRootMovie(path));
    // Ticks fall due at 10, 20 and so on up to 100, which makes 10. The extra 5 milliseconds keep
    // the end of the span away from a due time.
    time.advanceMillis(105);
    EXPECT_EQ(player->socketServices, 10);
    ASSERT_TRUE(player->openRootMovie(path));
    ASSERT_TRUE(player->openRootMovie(path));
    player->socketServices = 0;
    // The timer now counts from the reopening at 105 and is due from 115 to 205, again 10 times.
    // Timers left over from the earlier opens would add their own ticks and raise the count.
    time.advanceMillis(105);
    EXPECT_EQ(player->socketServices, 10) << "a second open replaces the running timer";
    player->stopTimers();
    time.advanceMillis(50);
    EXPECT_EQ(player->socketServices, 10);
    // Opening the movie starts the timer again after stopTimers, which gives killTimers a running
    // timer to end.
    ASSERT_TRUE(player->openRootMovie(path));
    player->timerGlue()->killTimers();
    time.advanceMillis(50);
    EXPECT_EQ(player->socketServices, 10) << "killed timers tick no more";
    EXPECT_FALSE(player->timerGlue()->hasNetworkTimer());
}

// Past 65536 bytes the file is read on a thread, and its chunks reach the movie through
// the main run loop.
TEST_F(CTPlayerTest, ARootMovieLargerThanOneChunkArrivesWholeThroughTheMainRunLoop) {
    VirtualTime time;
    installBundle({});
    movietest::Bytes movie = movieOfSize(8001, 6001);
    const uint32_t padding = 70000;
    // This goes after the small movie's own end tag, and the load must still carry on to the last
    // byte of the file.
    movie.insert(movie.end(), {0xFF, 0x3F});  // a long tag of code 255, unknown to the player
    movietest::appendU32(movie, padding);
    movie.resize(movie.size() + padding, 0);
    movie.insert(movie.end(), {0, 0});
    const uint32_t length = uint32_t(movie.size());
    // The header still holds the length of the small movie, so bytes 4 to 7 are rewritten, lowest
    // byte first. The file is now 25 + 2 + 4 + 70000 + 2 = 70033 bytes, stored as 91 11 01 00.
    for (int i = 0; i < 4; ++i) movie[4 + size_t(i)] = uint8_t(length >> (8 * i));
    const std::string path = writeMovie(container().root(), movie);
    CTPlayer* player = makePlayer();
    ASSERT_TRUE(player->openRootMovie(path));
    coreplayer::ScriptPlayer* root = player->rootMovie;
    EXPECT_FALSE(root->loadDone) << "the reader thread delivers nothing by itself";
    // The reader runs on the wall clock: a loaded machine may need many turns of the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Two clocks are at work: the run loop advances in virtual time, while the limit of 30 seconds
    // is real time. The limit only keeps a load that never finishes from hanging the test.
    while (!root->loadDone && std::chrono::steady_clock::now() < deadline) {
        time.advanceMillis(1);
        std::this_thread::yield();
    }
    EXPECT_TRUE(root->loadDone);
    EXPECT_TRUE(root->isFileComplete());
    EXPECT_EQ(root->bytesTotal, length);
    // The plain path given to openRootMovie is kept as a file URL.
    EXPECT_EQ(root->url, "file://" + path);
    // The movie keeps its frame in twips; only the stage view is given pixels.
    EXPECT_EQ(root->frameRect.xmax, 8001);
}

TEST_F(CTPlayerTest, ThePlayTickSendsDidLoadOnceAndMeasuresFromItsSecondTick) {
    VirtualTime time;
    CountingPlayer* player = makePlayer<CountingPlayer>();
    // The reference stays valid because the player is not closed in this test; a close would drop
    // the glue.
    CTPlayerTimerGlue& glue = *player->timerGlue();
    player->onDisplayTick();
    EXPECT_EQ(glue.lastDoPlayTimerStamp(), 0) << "a player that does not play takes no tick";
    player->movieLoaded = true;
    time.advanceMillis(5);
    player->onDisplayTick();
    // The flag must stay unset while there is no stage view, or the message would be lost for the
    // view that is attached later.
    EXPECT_FALSE(player->didLoadSent) << "no stage view to tell";
    // The first playing tick only takes the starting time. It has no earlier tick to measure from,
    // so it counts no invocation, although it does service the sockets.
    EXPECT_EQ(glue.doPlayInvocations(), 0);
    EXPECT_EQ(player->socketServices, 1);
    RecordingStageView stageView;
    player->setStageView(&stageView);
    time.advanceMillis(16);
    player->onDisplayTick();
    time.advanceMillis(17);
    player->onDisplayTick();
    // Two ticks have run with the view attached, but only the first of them sends the message.
    EXPECT_EQ(stageView.didLoads, 1);
    EXPECT_EQ(glue.doPlayInvocations(), 2);
    // The two measured intervals are 16 and 17 milliseconds, which add up to 33.
    EXPECT_EQ(glue.doPlayIntervalSum(), 33.0);
    glue.killTimers();
    player->onDisplayTick();
    EXPECT_EQ(glue.doPlayInvocations(), 2) << "a tick after killTimers does nothing";
    // Three ticks serviced the sockets: the unmeasured one and the two measured ones. The tick
    // before loading and the one after killTimers added nothing.
    EXPECT_EQ(player->socketServices, 3);
}

TEST_F(CTPlayerTest, ThePlatformAnswersThePlayerCoresQueries) {
    CTPlayer* player = makePlayer();
    struct Row {
        const char* operation;
        std::function<bool()> holds;
    };
    // Each row pairs a name, printed on failure, with a check that runs only in the loop below.
    // The checks share one player and run in table order, so a row that changes a field, such as
    // isActive, has to suit the rows after it.
    const Row rows[] = {
        {"exitHandsOnRequest", [&] { return !player->exitHandsOnRequest(); }},
        {"hasNativeWindows", [&] { return !player->hasNativeWindows(); }},
        {"autoExitChangeable", [&] { return !player->autoExitChangeable(); }},
        {"supportsDefaultApplication", [&] { return !player->supportsDefaultApplication(); }},
        {"supportsStartAtLogin", [&] { return !player->supportsStartAtLogin(); }},
        {"hostAllowsThirdPartyStorage", [&] { return !player->hostAllowsThirdPartyStorage(nullptr); }},
        {"startTimer", [&] { return player->startTimer(16, 400); }},
        {"isApplicationActive follows isActive",
         [&] {
             player->isActive = false;
             const bool inactive = !player->isApplicationActive();
             player->isActive = true;
             return inactive && player->isApplicationActive();
         }},
        {"runInBackground is executeInBackground",
         [&] {
             const bool initially = !player->getRunInBackground();
             player->setRunInBackground(true);
             return initially && player->executeInBackground && player->getRunInBackground();
         }},
        {"quality", [&] { return player->quality == CTPlayerConfiguration::displayQuality(); }},
        {"isFullScreen without a stage view", [&] { return !player->isFullScreen(); }},
    };
    for (const Row& row : rows) EXPECT_TRUE(row.holds()) << row.operation;
}

// The pingback's platform part: the OS text escaped strictly, the architecture and the
// language code of the first preferred language.
TEST_F(CTPlayerTest, ThePingbackParametersNameTheSystemItsArchitectureAndLanguage) {
    CTPlayer* player = makePlayer();
    host::UIDevice& device = host::UIDevice::currentDevice();
    // The device object is shared by the whole process, so its values are saved here and put back
    // before the comparison, which leaves them restored even when the check fails.
    const std::string machine = device.machine(), version = device.systemVersion();
    device.setMachine("iPhone10,3");
    device.setSystemVersion("14.2");
    // Starts with a parameter already in place, to show that the rest is appended after it with a
    // leading "&".
    std::string query = "v=1";
    player->addPingbackParameters(query);
    device.setMachine(machine);
    device.setSystemVersion(version);
    // Strict escaping turns the comma of the machine name into %2C and the spaces into %20, while
    // the dot stays as it is. The language comes from the host's own preferences, so the test does
    // not depend on how the machine running it is set up.
    EXPECT_EQ(query, "v=1&runtimeType=c&os=i&osVer=iPhone%20OS%2014.2%20iPhone10%2C3&arch=ARM&lang=" +
                         coreplayer::capabilitiesLanguage(ios::deviceProfileOfHost().preferredLanguages));
}

// Needs no fixture, as the functions are static and take the mode as an argument. Only the exact
// words "direct" and "gpu" select a GPU engine; "GPU", "auto" and an empty mode all give 1, just
// as "cpu" does.
TEST(CTPlayerConfiguration, TheRenderingEngineFollowsTheRenderMode) {
    for (auto [mode, engine] : {std::pair{"direct", 4}, std::pair{"gpu", 3}, std::pair{"cpu", 1},
                                std::pair{"auto", 1}, std::pair{"", 1}, std::pair{"GPU", 1}})
        EXPECT_EQ(CTPlayerConfiguration::renderingEngineTypeForRenderMode(mode), engine) << mode;
    EXPECT_EQ(CTPlayerConfiguration::displayQuality(), 1);
    EXPECT_EQ(CTPlayerConfiguration::pixelFormat(), 2);
}

}  // namespace
}  // namespace ios::testing
