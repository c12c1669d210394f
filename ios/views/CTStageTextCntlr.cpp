#include "ios/views/CTStageTextCntlr.h"

#include <cmath>
#include <cstdlib>

#include "host/uikit/UIDevice.h"
#include "host/uikit/UIKeyboard.h"
#include "host/uikit/UITextView.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/shell/view/CTViewClient.h"
#include "ios/views/KeyboardObservers.h"
#include "player/view/View.h"

namespace ios {

namespace {

constexpr const char* kAppWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
// Without switch 55 only an edit that adds characters is held to the maximum length.
constexpr int kMaxCharsHoldsEveryEdit = 55;
constexpr int kSingleLineSelectAll = 59;
constexpr int kAlwaysReportKeyboardHide = 63;
constexpr int64_t kReturnKeyDone = 9;

double stageTextSystemVersion() {
    return std::atof(host::UIDevice::currentDevice().systemVersion().c_str());
}

coreplayer::View* viewOfPlayer(CTPlayer* player) {
    return player ? player->displayList.view.get() : nullptr;
}

}  // namespace

host::CGRect CTUITextField::clearButtonRectForBounds(host::CGRect bounds) const {
    host::CGRect rect = UITextField::clearButtonRectForBounds(bounds);
    const double lineHeight = font() ? font()->lineHeight() : 0;
    rect.origin.y = (lineHeight - rect.size.height) / 2;
    return rect;
}

bool containsAnyStringInArray(const std::string& text, const std::vector<std::string>& strings) {
    for (const std::string& candidate : strings)
        if (text.find(candidate) != std::string::npos) return true;
    return false;
}

int64_t CTStageTextCntlr::convertToViewModeEnum(const std::string& mode) {
    if (mode == "never") return host::UITextFieldViewModeNever;
    if (mode == "unlessEditing") return host::UITextFieldViewModeUnlessEditing;
    if (mode == "always") return host::UITextFieldViewModeAlways;
    return host::UITextFieldViewModeWhileEditing;
}

CTStageTextCntlr::CTStageTextCntlr(CTStageTextOwner* owner, const StageTextInitOptions& options)
    : m_stageText(owner), m_multiline(options.multiline) {
    observeKeyboard(this, m_observers);
    m_observers.push_back(host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kAppWillResignActiveNotification, nullptr,
        [this](const host::NSNotification& notification) { appWillResignActive(notification); }));
    m_softKeyboardPanningEnabled = CTAppDescriptor::activeDescriptor().softKeyboardBehavior() != "none";
}

CTStageTextCntlr::~CTStageTextCntlr() {
    teardown();
    removeObservers(m_observers);
    if (m_textView) {
        if (m_multiline)
            static_cast<host::UITextView&>(*m_textView).setDelegate(nullptr);
        else
            static_cast<host::UITextField&>(*m_textView).setDelegate(nullptr);
        if (m_textView->isFirstResponder()) m_textView->resignFirstResponder();
        m_textView->removeFromSuperview();
    }
    if (m_clippingView) m_clippingView->removeFromSuperview();
    m_restrictMap.reset();
}

host::UITextControl& CTStageTextCntlr::textView() {
    if (m_textView) return *m_textView;
    if (m_multiline) {
        auto view = std::make_shared<CTUITextView>();
        view->setDelegate(this);
        view->setBackgroundColor(host::UIColor::clearColor());
        view->setContentInset({-4, stageTextSystemVersion() >= 7.0 ? -4.0 : -8.0, 0, 0});
        m_textView = view;
    } else {
        auto field = std::make_shared<CTUITextField>();
        field->setContentVerticalAlignment(1);
        field->setClearButtonMode(host::UITextFieldViewModeWhileEditing);
        field->setReturnKeyType(kReturnKeyDone);
        field->setDelegate(this);
        field->setBackgroundColor(host::UIColor::clearColor());
        m_textView = field;
    }
    m_textView->setAutocapitalizationType(0);
    m_textView->setAutocorrectionType(host::UITextAutocorrectionTypeNo);
    m_textView->setReturnKeyType(0);
    m_textView->setTextColor(host::UIColor::blackColor());
    m_textView->setFont(host::UIFont::systemFontOfSize(12));
    if (!m_multiline)
        m_textChangeObserver =
            host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
                host::UITextField::kTextDidChangeNotification, m_textView.get(),
                [this](const host::NSNotification& notification) { textFieldDidChange(notification); });
    return *m_textView;
}

void CTStageTextCntlr::teardown() {
    if (m_textView && !m_multiline && m_textChangeObserver) {
        host::NSNotificationCenter::defaultCenter().removeObserver(m_textChangeObserver);
        m_textChangeObserver = 0;
    }
}

host::UIView& CTStageTextCntlr::placedView() const {
    return m_clippingView ? *m_clippingView : static_cast<host::UIView&>(*m_textView);
}

CTStageView* CTStageTextCntlr::stageView() const {
    if (!m_textView) return nullptr;
    return dynamic_cast<CTStageView*>(placedView().superview());
}

bool CTStageTextCntlr::stagePlayerIsFullScreenWithoutInteraction() const {
    CTStageView* view = stageView();
    coreplayer::View* playerView = viewOfPlayer(view ? view->player() : nullptr);
    return playerView && playerView->getClient() && playerView->isFullScreen() &&
           !playerView->isFullScreenInteractive();
}

void CTStageTextCntlr::beginEditing() {
    textView().becomeFirstResponder();
}

void CTStageTextCntlr::renderInContext(host::CGContextRef context) {
    host::UITextControl& field = textView();
    const bool hidden = field.isHidden();
    field.setHidden(false);
    const auto* view = m_multiline ? dynamic_cast<host::UITextView*>(&field) : nullptr;
    const host::CGPoint offset = view ? view->contentOffset() : host::CGPoint{};
    host::CGContextTranslateCTM(context, -offset.x, -offset.y);
    field.renderInContext(context);
    host::CGContextTranslateCTM(context, offset.x, offset.y);
    field.setHidden(hidden);
}

void CTStageTextCntlr::endEditing() {
    textView().endEditing(true);
}

void CTStageTextCntlr::setDisableInteraction(bool disable) {
    m_disableInteraction = disable;
    if (disable) endEditing();
}

bool CTStageTextCntlr::editable() {
    if (stageView()) {
        if (m_disableInteraction) return false;
        if (stagePlayerIsFullScreenWithoutInteraction()) return false;
    }
    return m_editable;
}

void CTStageTextCntlr::setEditable(bool editable) {
    host::UITextControl& field = textView();
    if (m_multiline) static_cast<host::UITextView&>(field).setEditable(editable && !m_disableInteraction);
    m_editable = editable;
    // Becoming editable again does not bring the earlier clear-button mode back.
    if (!m_multiline && !editable)
        static_cast<host::UITextField&>(field).setClearButtonMode(host::UITextFieldViewModeNever);
    if (!editable) endEditing();
}

void CTStageTextCntlr::setBorder(bool border) {
    m_border = border;
    const std::shared_ptr<host::CALayer>& layer = textView().layer();
    if (border) {
        layer->setBorderWidth(1.0);
        layer->setBorderColor(
            {m_borderColor.red, m_borderColor.green, m_borderColor.blue, m_borderColor.alpha});
    } else {
        layer->setBorderWidth(0);
    }
}

void CTStageTextCntlr::setBorderColor(host::UIColor color) {
    m_borderColor = color;
    textView().layer()->setBorderColor({color.red, color.green, color.blue, color.alpha});
}

void CTStageTextCntlr::setStage(host::UIView* view) {
    textView();
    std::shared_ptr<host::UIView> placed =
        m_clippingView ? m_clippingView : std::static_pointer_cast<host::UIView>(m_textView);
    if (!view)
        placed->removeFromSuperview();
    else
        view->addSubview(placed);
}

int64_t CTStageTextCntlr::selectionStartIndex() {
    if (!m_multiline) return -1;
    return int64_t(textView().selectedRange().location);
}

int64_t CTStageTextCntlr::selectionEndIndex() {
    if (!m_multiline) return -1;
    const host::NSRange range = textView().selectedRange();
    if (range.location == host::NSNotFound) return -1;
    return int64_t(range.location + range.length);
}

// An index is compared with the length as an unsigned value after sign extension, so a
// negative index and one past the end both become the length.
void CTStageTextCntlr::setSelectionFrom_to(int32_t from, int32_t to) {
    host::UITextControl& field = textView();
    const uint64_t length = field.text().size();
    const uint64_t a = std::min(uint64_t(int64_t(from)), length);
    const uint64_t b = std::min(uint64_t(int64_t(to)), length);
    const uint64_t start = std::min(a, b), end = std::max(a, b);
    if (m_multiline) {
        if (field.isFirstResponder()) field.select(this);
        field.setSelectedRange({start, end - start});
        return;
    }
    if (start == 0 && end == length && length > 0 &&
        m_stageText->hasCompatibilitySwitch(kSingleLineSelectAll))
        field.selectAll(this);
}

std::u16string CTStageTextCntlr::text() {
    return textView().text();
}

void CTStageTextCntlr::setText(std::u16string text) {
    if (!m_multiline)
        for (char16_t& unit : text)
            if (unit == u'\t') unit = u' ';
    textView().setText(std::move(text));
}

bool CTStageTextCntlr::displayAsPassword() {
    return textView().isSecureTextEntry();
}

void CTStageTextCntlr::setDisplayAsPassword(bool password) {
    textView().setSecureTextEntry(password);
}

void CTStageTextCntlr::setClearButton(const std::string& mode) {
    if (m_multiline) return;
    static_cast<host::UITextField&>(textView())
        .setClearButtonMode(m_editable ? convertToViewModeEnum(mode) : host::UITextFieldViewModeNever);
}

void CTStageTextCntlr::setKeyboardType(int64_t type) {
    textView().setKeyboardType(type);
}
void CTStageTextCntlr::setReturnKeyType(int64_t type) {
    textView().setReturnKeyType(type);
}
void CTStageTextCntlr::setAutocapitalizationType(int64_t type) {
    textView().setAutocapitalizationType(type);
}
void CTStageTextCntlr::setTextColor(host::UIColor color) {
    textView().setTextColor(color);
}
void CTStageTextCntlr::setBackgroundColor(host::UIColor color) {
    textView().setBackgroundColor(color);
}
void CTStageTextCntlr::setFont(std::shared_ptr<host::UIFont> font) {
    textView().setFont(std::move(font));
}

void CTStageTextCntlr::setTextAlignment(int64_t alignment) {
    textView().setTextAlignment(alignment);
    if (stageTextSystemVersion() >= 11.0) textView().setNeedsLayout();
}

void CTStageTextCntlr::setAutoCorrect(bool autoCorrect) {
    textView().setAutocorrectionType(autoCorrect ? host::UITextAutocorrectionTypeYes
                                                 : host::UITextAutocorrectionTypeNo);
}

void CTStageTextCntlr::setVisible(bool visible) {
    textView().setHidden(!visible);
}

void CTStageTextCntlr::updateViewPort(host::CGRect frame) {
    textView().setFrame(convertRectFromGlobal(frame));
}

host::CGRect CTStageTextCntlr::convertRectFromGlobal(host::CGRect rect) const {
    if (!m_clippingView) return rect;
    const host::CGRect clip = m_clippingView->frame();
    return {{rect.origin.x - clip.origin.x, rect.origin.y - clip.origin.y}, rect.size};
}

host::CGRect CTStageTextCntlr::convertRectToGlobal(host::CGRect rect) const {
    if (!m_clippingView) return rect;
    const host::CGRect clip = m_clippingView->frame();
    return {{rect.origin.x + clip.origin.x, rect.origin.y + clip.origin.y}, rect.size};
}

void CTStageTextCntlr::clipToRect(host::CGRect rect) {
    host::UITextControl& field = textView();
    const host::CGRect global = convertRectToGlobal(field.frame());
    if (m_clippingView) {
        m_clippingView->setFrame(rect);
        m_clippingView->setBounds({{0, 0}, rect.size});
    } else {
        auto clip = std::make_shared<host::UIView>(rect);
        if (host::UIView* stage = field.superview()) stage->addSubview(clip);
        clip->addSubview(m_textView);
        m_clippingView = clip;
    }
    field.setFrame(convertRectFromGlobal(global));
}

void CTStageTextCntlr::removeClip() {
    host::UITextControl& field = textView();
    const host::CGRect global = convertRectToGlobal(field.frame());
    if (m_clippingView) {
        host::UIView* stage = m_clippingView->superview();
        std::shared_ptr<host::UIView> clip = std::move(m_clippingView);
        m_clippingView.reset();
        if (stage)
            stage->addSubview(m_textView);
        else
            m_textView->removeFromSuperview();
        clip->removeFromSuperview();
    }
    field.setFrame(convertRectFromGlobal(global));
}

void CTStageTextCntlr::textFieldDidEndEditing(host::UITextField&) {
    m_stageText->notifyEditingEnded();
}
void CTStageTextCntlr::textViewDidEndEditing(host::UITextView&) {
    m_stageText->notifyEditingEnded();
}
void CTStageTextCntlr::textViewDidChange(host::UITextView&) {
    m_stageText->notifyTextChanged();
}
void CTStageTextCntlr::textFieldDidChange(const host::NSNotification&) {
    m_stageText->notifyTextChanged();
}

bool CTStageTextCntlr::shouldBeginEditing() {
    if (stagePlayerIsFullScreenWithoutInteraction()) return false;
    if (!m_editable) return false;
    CTStageView* view = stageView();
    if (view && !view->player()) return true;
    // Moving between fields does not announce the keyboard again.
    coreplayer::View* playerView = viewOfPlayer(view ? view->player() : nullptr);
    auto* client = playerView ? dynamic_cast<CTViewClient*>(playerView->getClient()) : nullptr;
    if (client && client->isSoftKeyboardActive()) return true;
    return !m_stageText->shouldActivateSoftKeyboard();
}

void CTStageTextCntlr::didBeginEditing() {
    m_stageText->notifyEditingBegan();
}

// A refused edit changes nothing: the whole replacement is dropped, a paste too.
bool CTStageTextCntlr::shouldChangeTextInRange_replacementText(host::NSRange range,
                                                               const std::u16string& replacement) {
    const uint32_t maxChars = m_stageText->getMaxChars();
    const uint32_t current = uint32_t(textView().text().size());
    const uint32_t replacing = uint32_t(replacement.size());
    if (maxChars != 0) {
        const uint32_t newLength = current - uint32_t(range.length) + replacing;
        if (m_stageText->hasCompatibilitySwitch(kMaxCharsHoldsEveryEdit)) {
            if (newLength > maxChars) return false;
        } else if (int64_t(replacing) - int64_t(range.length) >= 1 && newLength > maxChars) {
            return false;
        }
    }
    if (replacing == 0 || !m_restrictMap) return true;
    for (char16_t unit : replacement)
        if (!m_restrictMap->isCharAvailable_ignoreCase(unit, false)) return false;
    return true;
}

bool CTStageTextCntlr::textFieldShouldReturn(host::UITextField& field) {
    if (m_stageText->notifyReturnKey()) return false;
    m_softKeyboardDeactivateTriggerType = 1;
    field.resignFirstResponder();
    return true;
}

void CTStageTextCntlr::keyboardDidShow(const host::NSNotification& notification) {
    CTStageView* view = stageView();
    host::CGRect frame{};
    if (std::optional<host::CGRect> end = host::UIKeyboard::frameEnd(notification))
        frame = view ? view->convertRectFromWindow(*end) : *end;
    Zunder::SRECT rect{int32_t(frame.origin.x), int32_t(frame.origin.x + frame.size.width),
                       int32_t(frame.origin.y), int32_t(frame.origin.y + frame.size.height)};
    if (rect.xmin != Zunder::SRECT::kEmpty) {
        const int32_t scale = int32_t(CTUtilities::scale());
        rect = {rect.xmin * scale, rect.xmax * scale, rect.ymin * scale, rect.ymax * scale};
        if (rect.xmin > rect.xmax || rect.ymin > rect.ymax) rect.setEmpty();
    }
    if (!m_textView || !m_textView->isFirstResponder()) return;
    if (m_softKeyboardOrientationChanging) {
        m_stageText->shouldActivateSoftKeyboard();
        m_softKeyboardOrientationChanging = false;
    }
    panStageForVisibility(frame);
    m_stageText->notifySoftKeyboardShown(rect);
}

void CTStageTextCntlr::panStageForVisibility(host::CGRect keyboard) {
    if (!m_softKeyboardPanningEnabled) return;
    CTStageView* view = stageView();
    if (!view || !view->controller()) return;
    const host::CGRect field = textView().frame();
    const host::CGRect bounds = view->bounds();
    const double visibleHeight = bounds.size.height - keyboard.size.height;
    view->controller()->scrollRectIntoView_viewRect(
        {field.origin, {field.size.width, std::min(field.size.height, visibleHeight)}},
        {bounds.origin, {bounds.size.width, visibleHeight}});
}

void CTStageTextCntlr::keyboardWillHide(const host::NSNotification&) {
    m_dispatchSoftKeyboardDeactivateEvent = m_textView && m_textView->isFirstResponder();
}

void CTStageTextCntlr::keyboardDidHide(const host::NSNotification&) {
    if (m_stageText->hasCompatibilitySwitch(kAlwaysReportKeyboardHide))
        m_dispatchSoftKeyboardDeactivateEvent = true;
    else if (!m_dispatchSoftKeyboardDeactivateEvent)
        return;
    m_stageText->notifySoftKeyboardHidden(m_softKeyboardDeactivateTriggerType);
    m_softKeyboardDeactivateTriggerType = 0;
    CTStageView* view = stageView();
    if (m_softKeyboardPanningEnabled && view && view->controller())
        view->controller()->scrollRectIntoView_viewRect(view->bounds(), view->bounds());
    m_softKeyboardOrientationChanging = view && view->isReorienting();
}

void CTStageTextCntlr::appWillResignActive(const host::NSNotification&) {
    if (m_textView) m_textView->resignFirstResponder();
}

}  // namespace ios
