/*
 * Asks the user for a debugger address in a modal alert and returns the text, or nothing on
 * Cancel. getIPAddress shows the alert and waits; the dismissal callback records the button in
 * `m_buttonState`, which ends the wait.
 */
#include "ios/shell/debugger/AlertController.h"

#include <memory>
#include <vector>

#include "base/text/TextEncoding.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIColor.h"
#include "host/uikit/UITextField.h"
#include "ios/shell/debugger/ModalAlertWait.h"

namespace ios {

namespace {

constexpr double kWaitStepSeconds = 0.5;
// Numbers and punctuation; the light keyboard.
constexpr int64_t kNumbersAndPunctuationKeyboard = 2;
constexpr int64_t kDarkKeyboardAppearance = 1;
constexpr int64_t kNoAutocapitalization = 0;

std::string utf8Of(const std::u16string& text) {
    // The first call, without a buffer, only measures. The extra byte keeps the vector from being
    // empty when the text is.
    std::vector<char> bytes(size_t(Zunder::utf16ToUtf8(text.data(), int32_t(text.size()), nullptr, 0)) + 1);
    const int32_t written =
        Zunder::utf16ToUtf8(text.data(), int32_t(text.size()), bytes.data(), int32_t(bytes.size()));
    return std::string(bytes.data(), size_t(written));
}

}  // namespace

std::optional<std::string> AlertController::getIPAddress() {
    auto alert = std::make_shared<host::UIAlertView>("Vantor Debugger", "\n\n", this, "Cancel");
    alert->addButtonWithTitle("OK");
    alert->setAlertViewStyle(host::UIAlertView::kPlainTextInput);
    host::UITextField* field = alert->textFieldAtIndex(0);
    field->setBackgroundColor(host::UIColor::whiteColor());
    field->setPlaceholder("IP Address or Hostname");
    field->setKeyboardType(kNumbersAndPunctuationKeyboard);
    field->setKeyboardAppearance(kDarkKeyboardAppearance);
    field->setAutocapitalizationType(kNoAutocapitalization);
    field->setAutocorrectionType(host::UITextAutocorrectionTypeNo);
    // Reset before the alert is shown, or the answer to an earlier one would end the wait at once.
    m_buttonState = kWaiting;
    showAndWait(alert, kWaitStepSeconds, [this] { return m_buttonState != kWaiting; });
    if (m_buttonState == kCancel) return std::nullopt;
    return utf8Of(field->text());
}

void AlertController::alertView_didDismissWithButtonIndex(host::UIAlertView&, int64_t index) {
    // Cancel was given to the constructor and so has index 0; OK was added after it.
    m_buttonState = index == 0 ? kCancel : kOK;
    // Stops the current run loop so that the waiting code can look at the new state.
    host::RunLoop::current()->stop();
}

}  // namespace ios
