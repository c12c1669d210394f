// StageWebView as scripts use it, over the iOS web view and the WebKit stand-in: the
// events of a scripted session, the view port's rounding and errors, the argument
// checks, the stage it is placed on, dispose and what it defers, and a snapshot of the
// page drawn into a BitmapData.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "api/media/StageWebViewObject.h"
#include "display/list/DisplayList.h"
#include "host/webkit/WKWebView.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/CTStageWebViewController.h"
#include "ios/views/PlatformWebViewIOS.h"
#include "player/view/View.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// A player whose StageWebViews get the iOS web view.
class WebViewPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // The bool argument is ignored, so whichever kind of view is asked for, the iOS one is made.
    // That keeps the downcast in platformOf valid. The client is passed straight on to the new
    // view.
    coreplayer::PlatformWebView* createWebView(coreplayer::CoreWebViewClient* client, bool) override {
        return ios::PlatformWebViewIOS::createPlatformWebView(avmCore(), client);
    }
};

// Scripts act on the StageWebView object, while the tests play the part of the page and the device
// through the native objects behind it. Both ends share one listener log, which heard() empties as
// it reads.
class StageWebViewScript : public PlayerStageWorld<WebViewPlayer> {
protected:
    // Stores one view both in the fixture and in the display list, so that code going through the
    // display list and code going through the fixture meet the same object.
    void beforeStage() override {
        view = coreplayer::View::create(player.get(), &player->displayList);
        player->displayList.view = view;
    }
    Atom text(const char* value) { return PlayerStageWorld::text(value); }
    Atom newWebView() { return keep(construct(definition("StageWebView", "vantor.media"))); }
    // Neither cast is checked: the atom must be a StageWebView, and its platform view must come
    // from WebViewPlayer. The result becomes null once a disposed view has been ended by the timer
    // service.
    static ios::PlatformWebViewIOS* platformOf(Atom webView) {
        auto* object = static_cast<StageWebViewObject*>(atomObject(webView));
        return static_cast<ios::PlatformWebViewIOS*>(object->platformWebView());
    }
    // Dereferences the platform view without a test, so it may only be called while that view
    // still exists.
    static host::WKWebView& pageOf(Atom webView) { return platformOf(webView)->webView(); }
    // One listener name serves six event types, so the log holds a single sequence and a test can
    // compare the order across types.
    void listenToAll(Atom dispatcher) {
        for (const char* type :
             {"locationChanging", "locationChange", "complete", "error", "focusIn", "focusOut"})
            call(dispatcher, "addEventListener", {text(type), listeners->listener("a")});
    }
    // Copies the event types and then empties the log, so each call returns just what was heard
    // since the call before. Calls and types are cleared together because they are matched by
    // index.
    static std::vector<std::string> heard() {
        std::vector<std::string> lines;
        const ListenerLog& log = ListenerLog::ofThisThread();
        for (size_t i = 0; i < log.types.size(); ++i) lines.push_back(log.types[i]);
        Listeners::calls().clear();
        Listeners::types().clear();
        return lines;
    }

    coreplayer::View* view = nullptr;
};

TEST_F(StageWebViewScript, AScriptedSessionSendsTheNavigationEventsInOrder) {
    const Atom webView = newWebView();
    listenToAll(webView);
    call(webView, "loadURL", {text("http://example.test/")});
    host::WKWebView& page = pageOf(webView);
    // The test moves the page itself: loadURL only makes the request, and the navigation is then
    // reported by this call.
    page.navigate("http://example.test/", host::WKNavigationTypeOther, "Example");
    // A navigation of type Other sends no locationChanging. The followed link further down does
    // send it, ahead of the other two events.
    EXPECT_EQ(heard(), (std::vector<std::string>{"locationChange", "complete"}));
    EXPECT_EQ(read(webView, "location"), "http://example.test/");
    EXPECT_EQ(read(webView, "title"), "Example");

    page.navigate("http://example.test/next", host::WKNavigationTypeLinkActivated, "Next");
    EXPECT_EQ(heard(), (std::vector<std::string>{"locationChanging", "locationChange", "complete"}));

    // No page navigation is played for this address, yet an error event arrives. The location read
    // afterwards is still that of the last page reached.
    call(webView, "loadURL", {text("tel:5551234")});
    EXPECT_EQ(heard(), std::vector<std::string>{"error"});
    EXPECT_EQ(read(webView, "location"), "http://example.test/next");
}

TEST_F(StageWebViewScript, TheViewPortIsRoundedAndChecked) {
    const Atom webView = newWebView();
    EXPECT_EQ(read(webView, "viewPort"), "null");
    set(webView, "viewPort", rectangle(0, 0, 10, 0));
    // A height of zero is accepted; only negative, non-finite or too large sizes are refused in
    // the table below.
    EXPECT_EQ(read(get(webView, "viewPort"), "width"), "10");
    set(webView, "viewPort", kNullObjectAtom);
    EXPECT_EQ(read(webView, "viewPort"), "null");
    struct Case {
        double x, y, width, height;
        int errorId;  // 0: accepted
        // Left null in the refused rows, where no width is read back.
        const char* width_read;
    };
    // The position is limited by its rounded value: 8191.4 becomes 8191 and passes, 8191.6 becomes
    // 8192 and is out of bounds. The width is limited by the value given: 8191.9 passes and reads
    // back as 8192, while 8192 itself is refused. The lower side reaches further, as a y of -8192
    // is accepted.
    const Case cases[] = {
        {8191.4, 0, 10, 10, 0, "10"},
        {8191.6, 0, 10, 10, ErrorId::IndexOutOfBounds, nullptr},
        {0, -8192, 8191.9, 1, 0, "8192"},
        {0, 0, 8192, 1, ErrorId::IndexOutOfBounds, nullptr},
        {NAN, 0, 1, 1, ErrorId::InvalidParam, nullptr},
        {0, 0, INFINITY, 1, ErrorId::InvalidParam, nullptr},
        {0, 0, -3, 1, ErrorId::InvalidParam, nullptr},
        {0.5, 1.5, 2.5, 3.5, 0, "2"},  // ties to even, each term alone
    };
    // Order matters here: the last row must be an accepted one, because its port stays set and is
    // read again after the loop.
    for (const Case& c : cases) {
        const Atom port = rectangle(c.x, c.y, c.width, c.height);
        if (c.errorId) {
            EXPECT_EQ(raised([&] { set(webView, "viewPort", port); }).errorId, c.errorId)
                << c.x << " " << c.width;
        } else {
            set(webView, "viewPort", port);
            EXPECT_EQ(read(get(webView, "viewPort"), "width"), c.width_read) << c.x << " " << c.width;
        }
    }
    // From the last row, x 0.5 goes to 0 and y 1.5 goes to 2. Its width of 2.5 reads as 2;
    // rounding the right edge instead, 0.5 + 2.5 = 3, would have given 3.
    EXPECT_EQ(read(get(webView, "viewPort"), "x"), "0");
    EXPECT_EQ(read(get(webView, "viewPort"), "y"), "2");
}

TEST_F(StageWebViewScript, NullArgumentsAndUnknownDirectionsAreRefused) {
    const Atom webView = newWebView();
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    // The bodies are only stored here and run later inside raised(), so webView, captured by
    // reference, has to outlive the table.
    const Case cases[] = {
        {"url", [&] { call(webView, "loadURL", {kNullObjectAtom}); }},
        {"text", [&] { call(webView, "loadString", {kNullObjectAtom}); }},
        {"mimeType",
         [&] {
             // The first argument is valid, so the null MIME type alone can cause the error.
             call(webView, "loadString", {text("<p/>"), kNullObjectAtom});
         }},
        {"bitmap", [&] { call(webView, "drawViewPortToBitmapData", {kNullObjectAtom}); }},
        {"direction", [&] { call(webView, "assignFocus", {kNullObjectAtom}); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised(c.body).errorId, ErrorId::NullPointer) << c.name;
    }
    // Off stage an unknown direction is ignored; on stage with a visible view port it is refused.
    call(webView, "assignFocus", {text("sideways")});
    set(webView, "stage", stage);
    set(webView, "viewPort", rectangle(0, 0, 20, 20));
    EXPECT_EQ(raised([&] { call(webView, "assignFocus", {text("sideways")}); }).errorId,
              ErrorId::InvalidParam);
    // A known direction under the same stage and view port shows that the refusal above was due to
    // the word itself.
    call(webView, "assignFocus", {text("top")});
}

TEST_F(StageWebViewScript, TheHiddenObjectJoinsTheStageAndTheNativeViewTheStageView) {
    const Atom webView = newWebView();
    // Counted beforehand, so that the checks are relative and do not depend on what the stage
    // already holds.
    const int32_t children = core->toInt32(get(stage, "numChildren"));
    set(webView, "stage", stage);
    EXPECT_EQ(get(webView, "stage"), stage);
    // The hidden object is counted by numChildren, so a script can notice it there.
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), children + 1);
    set(webView, "stage", kNullObjectAtom);
    EXPECT_EQ(read(webView, "stage"), "null");
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), children);
}

TEST_F(StageWebViewScript, TheNativeViewFollowsTheViewPortAndTouchesMoveTheFocus) {
    const Atom webView = newWebView();
    listenToAll(webView);
    set(webView, "viewPort", rectangle(10, 20, 100, 50));
    EXPECT_EQ(pageOf(webView).frame(), host::CGRectZero);  // off stage it is not placed
    set(webView, "stage", stage);
    // Two device pixels per stage pixel, then the render pass places the view again.
    coreplayer::DisplayList& list = *static_cast<StageObject*>(atomObject(stage))->displayList();
    // The antialias scale is multiplied into the matrix but is absent from the expected frame, so
    // the placement has to divide it out again.
    const float aa = float(list.getAntialiasScale());
    list.stageMatrix.setFloatScale(2.0f * aa / 20, 2.0f * aa / 20);
    list.updateNativeOverlays();
    const double scale = ios::CTUtilities::scale();
    // The port 10, 20, 100, 50 doubles to 20, 40, 200, 100 device pixels, which are then divided
    // by the screen scale. With a scale of 2 the frame would be 10, 20, 100, 50 again.
    EXPECT_EQ(pageOf(webView).frame(), (host::CGRect{{20 / scale, 40 / scale}, {200 / scale, 100 / scale}}));
    ios::CTStageWebViewController& controller = platformOf(webView)->controller();
    // The second touch inside repeats the state already reported and sends nothing, so three
    // touches give two events.
    for (bool inside : {true, true, false}) controller.pointInsideWebView(inside);
    EXPECT_EQ(heard(), (std::vector<std::string>{"focusIn", "focusOut"}));
}

TEST_F(StageWebViewScript, DisposeDropsLaterReportsAndEndsTheViewOnTheNextTimerService) {
    const Atom webView = newWebView();
    listenToAll(webView);
    set(webView, "stage", stage);
    call(webView, "loadURL", {text("http://example.test/")});
    // Fetched before dispose and used after it. The pointer is good only until the timers are
    // served below, so the late report has to come first.
    ios::PlatformWebViewIOS* platform = platformOf(webView);
    call(webView, "dispose");
    EXPECT_EQ(raised([&] { call(webView, "dispose"); }).errorId, ErrorId::InvalidParam);
    // This attempt to leave the stage fails, so the empty stage at the end of the test is the work
    // of dispose and not of the script.
    EXPECT_EQ(raised([&] { set(webView, "stage", kNullObjectAtom); }).errorId, ErrorId::InvalidParam);
    platform->notifyComplete();
    EXPECT_TRUE(heard().empty());
    // The native view outlives the dispose call itself; it is gone only after the timers have
    // fired.
    ASSERT_NE(platformOf(webView), nullptr);
    player->intervalManager.fireDueTimers();
    EXPECT_EQ(platformOf(webView), nullptr);
    EXPECT_EQ(read(stage, "numChildren"), "0");
}

TEST_F(StageWebViewScript, ASnapshotDrawsThePageIntoABitmapOfTheViewPortsSize) {
    const Atom webView = newWebView();
    set(webView, "stage", stage);
    const double scale = ios::CTUtilities::scale();
    // The view port is in device pixels, so multiplying by the screen scale makes the page 32 by 4
    // points on any screen.
    const double width = 32 * scale, height = 4 * scale;
    set(webView, "viewPort", rectangle(0, 0, width, height));
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {number(width), number(height), kFalseAtom, number(0)}));
    call(webView, "drawViewPortToBitmapData", {bitmap});
    // Samples row 1. The pattern colours are masked to 24 bits for the comparison because getPixel
    // returns no alpha.
    const auto pixel = [&](double x) {
        return uint32_t(core->toInt32(call(bitmap, "getPixel", {number(x), number(1)})));
    };
    EXPECT_EQ(pixel(0), host::WKWebView::kPatternColourA & 0xFFFFFF);
    // The sample points scale with the screen too: with a scale of 2 they are x = 0, 16 and 32 of
    // a bitmap 64 wide, and the colours must alternate A, B, A.
    EXPECT_EQ(pixel(8 * scale), host::WKWebView::kPatternColourB & 0xFFFFFF);
    EXPECT_EQ(pixel(16 * scale), host::WKWebView::kPatternColourA & 0xFFFFFF);

    // A bitmap of 4 by 4 differs from the view port, and the draw is refused rather than cropped
    // or scaled.
    const Atom small = keep(construct(definition("BitmapData", "vantor.display"), {number(4), number(4)}));
    EXPECT_EQ(raised([&] { call(webView, "drawViewPortToBitmapData", {small}); }).errorId,
              ErrorId::InvalidParam);
}

}  // namespace
}  // namespace Quenvar
