/*
 * Makes the two native text views on demand and turns keyboard notifications into player events
 * and stage panning. A show records the keyboard's size and the active flag first, since the
 * activate rectangle, the touch test and the pan read them; a hide clears the flag and the height
 * before the stage is panned back. Will-hide has to run before did-hide, because it notes whether
 * a field was attached. Two rotation flags carry over from a hide to the next show and decide
 * which events go out.
 */
#include "ios/views/TextEditController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "host/uikit/UIDevice.h"
#include "host/uikit/UIKeyboard.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/KeyboardObservers.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCompatibilityFlags.h"
#include "player/view/View.h"

namespace ios {

namespace {

// Player switch 36: every keyboard hide is reported, attached field or not.
constexpr uint64_t kReportsEveryKeyboardHide = uint64_t(1) << 36;

constexpr int64_t kReturnKeyTypeDone = 9;
constexpr double kInitialFontSize = 17;

bool isBelowIOS8() {
    // The version is compared as a number, not as text: "10.3" gives 10.3 and is not below 8, and
    // "7.1.2" is read up to its second dot as 7.1.
    return std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr) < 8.0;
}

}  // namespace

TextEditController::TextEditController(CTStageView* stageView, coreplayer::View* view)
    : m_stageView(stageView), m_view(view) {
    observeKeyboard(this, m_observers);
    // Read once, at construction; every value other than "none" leaves panning on.
    m_softKeyboardPanningEnabled = CTAppDescriptor::activeDescriptor().softKeyboardBehavior() != "none";
}

TextEditController::~TextEditController() {
    removeObservers(m_observers);
    // The token stays 0 until the single-line view is made. Its block captures this controller, so
    // it must not outlive it.
    if (m_textChangeObserver)
        host::NSNotificationCenter::defaultCenter().removeObserver(m_textChangeObserver);
    // The stage view shares ownership of both views, so they can outlive the controller and must
    // drop their pointer to it.
    if (m_textInputField) m_textInputField->setDelegate(nullptr);
    if (m_textInputView) m_textInputView->setDelegate(nullptr);
}

// Both native views start hidden and empty in the stage view, in black system text of
// 17 points on a clear background, without capitals; the single-line one has a clear
// button and a Done key, and reports each change through its text-change notice.
host::UITextField& TextEditController::textInputField() {
    if (m_textInputField) return *m_textInputField;
    auto field = std::make_shared<host::UITextField>(host::CGRectZero);
    field->setClearButtonMode(host::UITextFieldViewModeAlways);
    field->setReturnKeyType(kReturnKeyTypeDone);
    field->setKeyboardType(0);
    field->setAutocapitalizationType(0);
    field->setTextColor(host::UIColor::blackColor());
    field->setFont(host::UIFont::systemFontOfSize(kInitialFontSize));
    field->setBackgroundColor(host::UIColor::clearColor());
    field->setHidden(true);
    field->setDelegate(this);
    // Passing the field as the object limits the block to this field's own notices. The multiline
    // view needs no such observer, as its delegate method reports changes.
    m_textChangeObserver = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        host::UITextField::kTextDidChangeNotification, field.get(),
        [this](const host::NSNotification&) { textFieldDidChange(); });
    if (m_stageView) m_stageView->addSubview(field);
    m_textInputField = std::move(field);
    return *m_textInputField;
}

UITextViewZeroBottomInset& TextEditController::textInputView() {
    if (m_textInputView) return *m_textInputView;
    auto view = std::make_shared<UITextViewZeroBottomInset>();
    view->setReturnKeyType(0);
    view->setAutocorrectionType(host::UITextAutocorrectionTypeNo);
    view->setKeyboardType(0);
    view->setAutocapitalizationType(0);
    view->setTextColor(host::UIColor::blackColor());
    view->setFont(host::UIFont::systemFontOfSize(kInitialFontSize));
    view->setBackgroundColor(host::UIColor::clearColor());
    view->setHidden(true);
    view->setScrollEnabled(false);
    view->setDelegate(this);
    if (m_stageView) m_stageView->addSubview(view);
    m_textInputView = std::move(view);
    return *m_textInputView;
}

// The size is kept in stage view points; a notification without an end frame keeps the
// last size. The activate rectangle lies along the bottom of the stage, in pixels.
void TextEditController::keyboardDidShow(const host::NSNotification& notification) {
    // The size must be stored before the activate event and the pan below, which use it.
    if (std::optional<host::CGRect> end = host::UIKeyboard::frameEnd(notification)) {
        const host::CGRect frame = m_stageView ? m_stageView->convertRectFromWindow(*end) : *end;
        m_cachedKeyboardHeight = frame.size.height;
        m_cachedKeyboardWidth = frame.size.width;
    }
    m_isKeyboardActive = true;
    // Without an attached field the size and the active flag are still kept for touch tests, but
    // no event goes out and nothing is panned.
    if (!m_focusedRichEdit) return;
    // Copied before the flag is cleared below, so the activate test still knows that this show
    // follows a rotation.
    m_isOrientationChanged = m_keyboardHideOnOrientationChange;
    if (m_keyboardHideOnOrientationChange) {
        // The answer is ignored here: a listener that prevents the event does not stop the rest of
        // the show.
        dispatchActivating();
        m_keyboardHideOnOrientationChange = false;
    }
    if (isBelowIOS8() || !m_isOrientationChanged)
        dispatchActivate(activateRectInPixels(CTUtilities::scale(),
                                              m_stageView ? m_stageView->bounds().size.height : 0,
                                              {m_cachedKeyboardWidth, m_cachedKeyboardHeight}));
    if (m_softKeyboardPanningEnabled) scrollEditTextIntoView();
}

void TextEditController::keyboardWillHide(const host::NSNotification&) {
    // Remembered now because ending the session forgets the focused field, which can happen before
    // did-hide arrives.
    m_controllerShouldPan = m_focusedRichEdit != nullptr;
}

void TextEditController::keyboardDidHide(const host::NSNotification&) {
    if (alwaysReportsKeyboardHide()) m_controllerShouldPan = true;
    m_isKeyboardActive = false;
    m_cachedKeyboardHeight = 0;
    // Leaving here keeps both rotation flags as they were.
    if (!m_controllerShouldPan) return;
    if (isBelowIOS8() || !m_isOrientationChanged) {
        dispatchDeactivate(m_triggerType);
        m_isOrientationChanged = false;
    }
    // The keyboard is already marked inactive, so the request is for the whole stage and the pan
    // goes back.
    if (m_softKeyboardPanningEnabled && m_softKeyboardHidingPanningEnabled) scrollEditTextIntoView();
    const bool reorienting = m_stageView && m_stageView->isReorienting();
    m_keyboardHideOnOrientationChange = reorienting;
    m_isOrientationChanged = reorienting;
}

host::CGRect TextEditController::activateRectInPixels(double scale, double viewHeight,
                                                      host::CGSize keyboard) {
    // For example, scale 2, a view 568 high and a keyboard of 320 by 216.4: the top edge 351.6 is
    // cut to 351 and becomes 702, the size becomes 640 by 432.
    return {{0, std::trunc(scale * std::trunc(viewHeight - keyboard.height))},
            {std::trunc(scale * keyboard.width), std::trunc(scale * keyboard.height)}};
}

bool TextEditController::isTouchPointInsideSoftKeyboardViewArea(host::CGPoint point) const {
    if (!m_isKeyboardActive || !m_stageView) return false;
    // The keyboard's top edge counts as inside: with a view 568 high and a keyboard of 216, y from
    // 352 on is a hit.
    return point.y >= m_stageView->bounds().size.height - m_cachedKeyboardHeight;
}

TextEditController::PanRequest TextEditController::panRequest() const {
    const host::CGRect bounds = m_stageView ? m_stageView->bounds() : host::CGRect{};
    if (!m_isKeyboardActive || !m_focusedRichEdit) return {bounds, bounds};
    const host::CGRect visible{bounds.origin,
                               {bounds.size.width, bounds.size.height - m_cachedKeyboardHeight}};
    host::CGRect target = m_cachedEditFieldBounds;
    // Cut on a copy, so the cached bounds keep their full height. A field 400 high over a visible
    // part of 352 asks for its top 352 points.
    target.size.height = std::min(target.size.height, visible.size.height);
    return {target, visible};
}

void TextEditController::scrollEditTextIntoView() {
    CTStageViewController* controller = m_stageView ? m_stageView->controller() : nullptr;
    if (!controller) return;
    const PanRequest request = panRequest();
    controller->scrollRectIntoView_viewRect(request.target, request.visible);
}

bool TextEditController::dispatchActivating() {
    // The view answers false when a listener prevented the event, hence the negation; without a
    // view nothing counts as prevented.
    return m_view &&
           !m_view->dispatchSoftKeyboardEvent(coreplayer::View::kKeyboardShowing, 0, 0, 0, 0, false);
}

void TextEditController::dispatchActivate(host::CGRect pixels) {
    if (m_view)
        m_view->dispatchSoftKeyboardEvent(coreplayer::View::kKeyboardShown, pixels.origin.x, pixels.origin.y,
                                          pixels.size.width, pixels.size.height, false);
}

// The object that raised the keyboard hears the hide when it still asks for a keyboard
// (and is forgotten); otherwise the focus object hears it as the user's.
void TextEditController::dispatchDeactivate(TriggerType trigger) {
    if (!m_view) return;
    if (m_view->keyboardOwnerNeedsSoftKeyboard())
        m_view->dispatchSoftKeyboardEvent(coreplayer::View::kKeyboardHidden, 0, 0, 0, 0,
                                          trigger == kUserTriggered);
    else
        m_view->dispatchSoftKeyboardDeactivate();
}

bool TextEditController::alwaysReportsKeyboardHide() const {
    HeskRuntime* runtime = HeskRuntime::existingInstance();
    coreplayer::PlayerAvmCore* core = runtime ? runtime->getCore() : nullptr;
    // Without a runtime, a core or flags the answer is false, and the note taken at will-hide
    // alone decides.
    if (!core) return false;
    const auto* flags = coreplayer::PlayerCompatibilityFlags::of(core->currentCompatibilityFlags());
    return flags && flags->hasPlayerBits(kReportsEveryKeyboardHide);
}

}  // namespace ios
