#pragma once
// The native editor over one classic text field of a writer-free movie: the field is a
// `RichEdit` of a version-10 movie, and the controller's calls into the player (the
// focus lookup, the VM entry, the field's weak reference, "change", the field's global
// bounds, the screen scale, resignation, Return's keys and the redraw) answer as the
// test sets them and are recorded as text, next to the SoftKeyboardEvents and pans.
// The stage view is 320 by 480 points in a key window of the same size.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UITextControl.h"
#include "ios/views/TextEditController.h"
#include "player/core/CorePlayer.h"
#include "tests/ios/CTStageViewWorld.h"
#include "text/classic/RichEdit.h"

namespace ios::testing {

class FieldWorldController final : public TextEditController {
public:
    using TextEditController::TextEditController;

    // What the player around the field answers.
    textclassic::RichEdit* focused = nullptr;
    bool entryRefused = false;
    bool fieldAlive = true;
    bool resigning = false;
    bool selectAllSwitch = false;
    bool nonInteractiveFullScreen = false;
    bool preventActivating = false;
    int32_t swfVersion = 10;
    double scale = 1;
    Zunder::SRECT globalBounds{200, 2200, 400, 1000};
    std::vector<std::string> log;

    std::vector<std::string> takeLog() { return std::exchange(log, {}); }
    using TextEditController::editFieldBounds;

protected:
    textclassic::RichEdit* focusedEditText() override { return focused; }
    bool enterVM(const std::function<void()>& work) override {
        if (entryRefused) return false;
        work();
        return true;
    }
    Zunder::GCWeakRef* weakRefOf(textclassic::RichEdit& edit) override {
        return reinterpret_cast<Zunder::GCWeakRef*>(&edit);
    }
    Zunder::GC* fieldCollector() const override { return nullptr; }
    bool weakRefAlive(Zunder::GCWeakRef*) const override { return fieldAlive; }
    void markFieldDirty(textclassic::RichEdit&) override {}
    void dispatchTextFieldChange(textclassic::RichEdit& edit) override {
        log.push_back("change " + edit.getTextRange(0, edit.textLength, "\n"));
    }
    Zunder::SRECT globalBoundsOf(textclassic::RichEdit&) override { return globalBounds; }
    int32_t playerSwfVersion() const override { return swfVersion; }
    double screenScale() const override { return scale; }
    bool isEnvironmentPreventingChange() const override { return resigning; }
    bool selectsAllOnFocus() const override { return selectAllSwitch; }
    bool isNonInteractiveFullScreen() const override { return nonInteractiveFullScreen; }
    void sendReturnKeyAndBlur() override {
        log.push_back("key down 13");
        log.push_back("key up 13");
        log.push_back("focus removed");
        focused = nullptr;
    }
    void renderNow() override { log.push_back("render"); }
    bool dispatchActivating() override {
        log.push_back("activating");
        return preventActivating;
    }
    void dispatchActivate(host::CGRect pixels) override {
        log.push_back("activate " + std::to_string(int(pixels.size.height)));
    }
    void dispatchDeactivate(TriggerType trigger) override {
        log.push_back(trigger == kUserTriggered ? "deactivate user" : "deactivate content");
    }
    bool alwaysReportsKeyboardHide() const override { return false; }
    void scrollEditTextIntoView() override {
        const host::CGRect target = panRequest().target;
        log.push_back("pan " + std::to_string(int(target.origin.y)) + " " +
                      std::to_string(int(target.size.height)));
    }
};

// A field of a version-10 movie with the given edit flags and text.
struct EditorField {
    explicit EditorField(uint32_t flags, const char* text = "") {
        movie.swfVersion = 10;
        textclassic::EditTextRecord record;
        record.flags = uint16_t(flags);
        edit = std::make_unique<textclassic::RichEdit>(&movie, record);
        edit->setText(text, false);
        // Shown at one pixel per 20 twips: the default 12-point format is 12 pixels.
        edit->textMatrix.setFloatScale(0.05f, 0.05f);
    }
    std::string text() const { return edit->getTextRange(0, edit->textLength, "\n"); }

    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    std::unique_ptr<textclassic::RichEdit> edit;
};

class TextEditFieldWorld : public KeyWindowStageViewWorld {
protected:
    void SetUp() override {
        KeyWindowStageViewWorld::SetUp();
        host::UIDevice::currentDevice().setSystemVersion("9.0");
        stage = std::make_shared<CTStageView>(host::CGRect{{0, 0}, {320, 480}}, nullptr);
        stage->setContentSize({320, 480});
        window->addSubview(stage);
        controller = std::make_unique<FieldWorldController>(stage.get(), nullptr);
    }
    void TearDown() override {
        // The test's fields are gone by now; an open session ends without them.
        controller->fieldAlive = false;
        if (host::UITextControl* first = host::UITextControl::currentFirstResponder())
            first->resignFirstResponder();
        controller.reset();
        stage->removeFromSuperview();
        stage.reset();
        KeyWindowStageViewWorld::TearDown();
    }
    // Gives `field` the focus and opens the editor over it.
    bool focus(EditorField& field) {
        controller->focused = field.edit.get();
        return controller->showSoftKeyboard(true);
    }

    std::shared_ptr<CTStageView> stage;
    std::unique_ptr<FieldWorldController> controller;
};

}  // namespace ios::testing
