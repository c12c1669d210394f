// The native editor following the soft keyboard: the size it keeps, the SoftKeyboardEvents
// it announces for an attached field and their rectangle in pixels, the pans, the hide's
// trigger, the rotation bookkeeping below and from iOS 8.0, and the keyboard's touch area.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/NSNotificationCenter.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIKeyboard.h"
#include "ios/views/TextEditController.h"
#include "tests/ios/CTStageViewWorld.h"

namespace ios {
namespace {

// A stage view whose reorientation the test chooses.
class ReorientingStageView final : public testing::CallRecordingStageView {
public:
    using CallRecordingStageView::CallRecordingStageView;
    // The controller asks the stage view this while the notifications run, so a test holds the
    // flag true over a hide to make that hide part of a rotation.
    bool isReorienting() override { return reorienting; }
    bool reorienting = false;
};

// A controller that records what it announces and when it pans, as text.
class RecordingController final : public TextEditController {
public:
    using TextEditController::TextEditController;
    void scrollEditTextIntoView() override { log.push_back("scroll"); }
    // Announcements and pans share one list, so an expected vector checks their order as well as
    // their presence.
    std::vector<std::string> log;
    bool reportsEveryHide = false;

protected:
    // Answering false lets the activation go ahead. The rotation test relies on this, because on
    // 7.1 the announcement follows the question.
    bool dispatchActivating() override {
        log.push_back("activating");
        return false;
    }
    void dispatchActivate(host::CGRect pixels) override { log.push_back(activate(pixels)); }

public:
    // Both the recorded calls and the expected values pass through this text form. The casts cut
    // toward zero, so a height of 649.5 pixels reads as 649 on either side.
    static std::string activate(host::CGRect pixels) {
        return "activate " + std::to_string(int(pixels.origin.x)) + " " +
               std::to_string(int(pixels.origin.y)) + " " + std::to_string(int(pixels.size.width)) + " " +
               std::to_string(int(pixels.size.height));
    }
    bool alwaysReportsKeyboardHide() const override { return reportsEveryHide; }
    void dispatchDeactivate(TriggerType trigger) override {
        log.push_back(trigger == kUserTriggered ? "deactivate user" : "deactivate content");
    }
};

// Drives the controller through the notification centre as the system keyboard would, over a stage
// view that fills the 320 by 480 window. The version set here is 9.0, and a test that needs
// another one must build a new controller after changing it.
class TextEditKeyboard : public testing::KeyWindowStageViewWorld {
protected:
    void SetUp() override {
        KeyWindowStageViewWorld::SetUp();
        host::UIDevice::currentDevice().setSystemVersion("9.0");
        stage = std::make_shared<ReorientingStageView>(host::CGRect{{0, 0}, {320, 480}}, nullptr);
        window->addSubview(stage);
        controller = std::make_unique<RecordingController>(stage.get(), nullptr);
    }
    // The controller was built over a raw pointer to the stage view, so it goes before the view
    // does.
    void TearDown() override {
        controller.reset();
        stage->removeFromSuperview();
        stage.reset();
        KeyWindowStageViewWorld::TearDown();
    }

    // An empty `end` leaves the frame key out of the dictionary altogether, which is a different
    // input from a frame of zero size.
    static void post(const char* name, std::optional<host::CGRect> end) {
        host::PropertyListDictionary info;
        if (end)
            info.set(
                host::UIKeyboard::kFrameEndUserInfoKey,
                host::PropertyListArray{end->origin.x, end->origin.y, end->size.width, end->size.height});
        host::NSNotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, nullptr,
                                                                                         std::move(info));
    }
    // A keyboard of `height` points along the bottom of the 480-point window.
    static void show(double height = 216) {
        // The frame's origin is its top edge: 216 points give y = 480 - 216 = 264, the edge that
        // the pan and touch tests expect.
        post(host::UIKeyboard::kDidShowNotification, host::CGRect{{0, 480 - height}, {320, height}});
    }
    // Both notifications are sent in the system's order. A field must be detached before this call
    // to count as gone at will-hide.
    static void hide() {
        post(host::UIKeyboard::kWillHideNotification, std::nullopt);
        post(host::UIKeyboard::kDidHideNotification, std::nullopt);
    }
    void attach() { controller->setFocusedRichEdit(reinterpret_cast<textclassic::RichEdit*>(&fieldStandIn)); }
    // Taking the log also empties it, so each expectation covers just what happened since the last
    // take.
    std::vector<std::string> takeLog() { return std::exchange(controller->log, {}); }
    // The announcement of a keyboard `height` points high and 320 wide over the 480-point
    // stage view, at the process's screen scale.
    static std::string activated(double height = 216) {
        // The expected text comes from the controller's own conversion, so these tests follow
        // whatever screen scale the process has. The conversion itself is pinned by literal
        // numbers in TextEditKeyboardRect.
        return RecordingController::activate(
            TextEditController::activateRectInPixels(CTUtilities::scale(), 480, {320, height}));
    }

    int fieldStandIn = 0;  // only its address serves, as the attached field's identity
    std::shared_ptr<ReorientingStageView> stage;
    std::unique_ptr<RecordingController> controller;
};

// Top edge and height are worked out separately, so they need not add up to the stage's height. At
// scale 3 with 216.5 points the top is 263 * 3 = 789 and the height 649, which end at 1438 of 1440
// pixels.
TEST(TextEditKeyboardRect, TheKeyboardLiesAlongTheBottomInPixelsWithItsTopCutToWholePoints) {
    struct Case {
        double scale, keyboardHeight;
        std::string rect;
    };
    const Case cases[] = {
        {2, 216, "activate 0 528 640 432"},
        {1, 216, "activate 0 264 320 216"},
        // 263.5 points is cut to 263 before scaling; the height is cut after.
        {2, 216.5, "activate 0 526 640 433"},
        {3, 216.5, "activate 0 789 960 649"},
        {2, 0, "activate 0 960 640 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingController::activate(
                      TextEditController::activateRectInPixels(c.scale, 480, {320, c.keyboardHeight})),
                  c.rect)
            << c.scale << " " << c.keyboardHeight;
}

TEST_F(TextEditKeyboard, AShowForAnAttachedFieldAnnouncesTheKeyboardInPixelsAndPans) {
    attach();
    show();
    EXPECT_TRUE(controller->isKeyboardActive());
    // The cached size stays in points; the scale enters only in the announced rectangle.
    EXPECT_EQ(controller->cachedKeyboardHeight(), 216);
    EXPECT_EQ(controller->cachedKeyboardWidth(), 320);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{activated(), "scroll"}));
    // A second show with no hide between is announced again with its new height, as happens when
    // the keyboard changes size while it is up.
    show(250);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{activated(250), "scroll"}));
}

TEST_F(TextEditKeyboard, AnotherRespondersKeyboardIsTrackedButNotAnnounced) {
    // No field was attached, so the size and the active flag must follow the notifications by
    // themselves, while the log stays empty through both the show and the hide.
    show();
    EXPECT_TRUE(controller->isKeyboardActive());
    EXPECT_EQ(controller->cachedKeyboardHeight(), 216);
    hide();
    EXPECT_FALSE(controller->isKeyboardActive());
    EXPECT_EQ(controller->cachedKeyboardHeight(), 0);
    EXPECT_TRUE(controller->log.empty());
}

TEST_F(TextEditKeyboard, AShowWithoutAnEndFrameKeepsTheLastSizeAndStillMarksTheKeyboardActive) {
    attach();
    show(250);
    hide();
    takeLog();
    // The hide zeroed the height; the width stays from the last frame.
    post(host::UIKeyboard::kDidShowNotification, std::nullopt);
    EXPECT_TRUE(controller->isKeyboardActive());
    EXPECT_EQ(controller->cachedKeyboardHeight(), 0);
    EXPECT_EQ(controller->cachedKeyboardWidth(), 320);
    // The zero height is announced as it stands: an empty rectangle on the stage's bottom edge,
    // followed by the usual pan.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{activated(0), "scroll"}));
}

TEST_F(TextEditKeyboard, AHideIsAnnouncedOnlyForAFieldAttachedAtWillHideWithTheSessionsTrigger) {
    struct Case {
        bool attachedAtWillHide;
        TextEditController::TriggerType trigger;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {true, TextEditController::kContentTriggered, {"deactivate content", "scroll"}},
        {true, TextEditController::kUserTriggered, {"deactivate user", "scroll"}},
        // Return ended the session before the keyboard began to hide.
        {false, TextEditController::kUserTriggered, {}},
    };
    for (const Case& c : cases) {
        // One controller serves all the cases and the last one detaches its field, so each pass
        // attaches again.
        attach();
        show();
        takeLog();
        // The trigger is set between show and hide because it describes how the session ends; the
        // hide reads it when it announces.
        controller->setTriggerType(c.trigger);
        // Detaching while the keyboard is still up leaves it active with nobody to announce to, so
        // the hide that follows neither deactivates nor pans.
        if (!c.attachedAtWillHide) controller->setFocusedRichEdit(nullptr);
        hide();
        EXPECT_EQ(takeLog(), c.log) << c.trigger << c.attachedAtWillHide;
        // The active flag falls even when the hide was silent, so it does not depend on an
        // attached field.
        EXPECT_FALSE(controller->isKeyboardActive());
    }
}

TEST_F(TextEditKeyboard, UnderSwitch36EveryHideIsAnnouncedAndPansBack) {
    controller->reportsEveryHide = true;
    // Another responder's keyboard, and a field whose session ended at Return.
    show();
    hide();
    // The log was not emptied after the show, so this also proves that the switch leaves shows
    // alone: without a field they stay unannounced. The trigger was never set here, and it reads
    // as content.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"deactivate content", "scroll"}));
    attach();
    show();
    takeLog();
    controller->setTriggerType(TextEditController::kUserTriggered);
    // The trigger outlives the field: it is set first, the field is then detached, and the hide
    // still reports the user.
    controller->setFocusedRichEdit(nullptr);
    hide();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"deactivate user", "scroll"}));
}

TEST_F(TextEditKeyboard, HidingWithoutHidingPanningAnnouncesButDoesNotPanBack) {
    attach();
    show();
    takeLog();
    // Set after the show, so just the pan back is held off here; the deactivation must come
    // through all the same.
    controller->setSoftKeyboardHidingPanningEnabled(false);
    hide();
    EXPECT_EQ(takeLog(), std::vector<std::string>{"deactivate content"});
}

// Each version runs hide and show twice, first around a rotation and then without one. The second
// round shows whether the state kept from the rotation has been cleared.
TEST_F(TextEditKeyboard, ARotationThatHidesAndReshowsTheKeyboardIsAnnouncedByVersion) {
    struct Case {
        const char* version;
        std::vector<std::string> rotationHide, rotationShow, laterHide, laterShow;
    };
    const Case cases[] = {
        {"7.1",
         {"deactivate content", "scroll"},
         {"activating", activated(), "scroll"},
         {"deactivate content", "scroll"},
         {activated(), "scroll"}},
        // From 8.0 the re-show only asks, and the next hide outside a rotation is silent
        // but clears the rotation state, so the show after it is announced again.
        {"8.0",
         {"deactivate content", "scroll"},
         {"activating", "scroll"},
         {"scroll"},
         {activated(), "scroll"}},
    };
    for (const Case& c : cases) {
        host::UIDevice::currentDevice().setSystemVersion(c.version);
        // The controller is rebuilt after the version is set, which also drops any rotation state
        // left by the case before.
        controller = std::make_unique<RecordingController>(stage.get(), nullptr);
        attach();
        show();
        takeLog();
        stage->reorienting = true;
        hide();
        EXPECT_EQ(takeLog(), c.rotationHide) << c.version;
        // The rotation is over before the keyboard returns, so the controller has to remember from
        // the hide that this show belongs to it. That memory is what brings up "activating".
        stage->reorienting = false;
        show();
        EXPECT_EQ(takeLog(), c.rotationShow) << c.version;
        // The field is still attached and no rotation is running, yet on 8.0 this hide logs just
        // the pan, while 7.1 announces it as usual.
        hide();
        EXPECT_EQ(takeLog(), c.laterHide) << c.version;
        // Neither version asks "activating" here, since the question goes with the re-show after a
        // rotation.
        show();
        EXPECT_EQ(takeLog(), c.laterShow) << c.version;
    }
}

TEST_F(TextEditKeyboard, APanKeepsTheFieldAboveTheKeyboardAndGoesBackToTheWholeStage) {
    using Rect = host::CGRect;
    const Rect stageBounds{{0, 0}, {320, 480}};
    // Reads the request directly, because the recording controller's override logs "scroll"
    // without working out a pan.
    auto expectPan = [&](Rect target, Rect visible, const char* when) {
        const TextEditController::PanRequest request = controller->panRequest();
        EXPECT_TRUE(request.target == target) << when;
        EXPECT_TRUE(request.visible == visible) << when;
    };
    attach();
    controller->setEditFieldBounds({{10, 300}, {200, 30}});
    expectPan(stageBounds, stageBounds, "before the keyboard");
    show();
    expectPan({{10, 300}, {200, 30}}, {{0, 0}, {320, 264}}, "a short field");
    controller->setEditFieldBounds({{10, 100}, {200, 400}});
    // The field keeps its top at 100, but its height of 400 is cut to the 264 points left above
    // the keyboard, so the pan favours the field's upper part.
    expectPan({{10, 100}, {200, 264}}, {{0, 0}, {320, 264}}, "a field taller than the visible part");
    controller->setFocusedRichEdit(nullptr);
    // The keyboard is still up here; the missing field alone is enough to ask for the whole stage.
    expectPan(stageBounds, stageBounds, "no field");
    // The field is attached again first, so that the hidden keyboard is the only reason left for
    // the whole stage.
    attach();
    hide();
    expectPan(stageBounds, stageBounds, "after the keyboard");
}

TEST_F(TextEditKeyboard, OnlyPointsAtOrBelowTheKeyboardsTopEdgeFallOnIt) {
    struct Case {
        double y;
        bool inside;
    };
    const Case hidden[] = {{0, false}, {264, false}, {479, false}};
    for (const Case& c : hidden)
        EXPECT_EQ(controller->isTouchPointInsideSoftKeyboardViewArea({0, c.y}), c.inside);
    show();
    // The top edge at 264 belongs to the keyboard, and 600 counts although it lies below the
    // stage. The touches use x = -50, outside the keyboard's width, which shows that x plays no
    // part.
    const Case shown[] = {{263.9, false}, {264, true}, {479, true}, {600, true}};
    for (const Case& c : shown)
        EXPECT_EQ(controller->isTouchPointInsideSoftKeyboardViewArea({-50, c.y}), c.inside) << c.y;
    hide();
    // 400 lies below the 264 edge and would have been inside a moment ago, so the hide must have
    // withdrawn the area.
    EXPECT_FALSE(controller->isTouchPointInsideSoftKeyboardViewArea({0, 400}));
}

}  // namespace
}  // namespace ios
