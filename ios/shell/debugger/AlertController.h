#pragma once
// The debugger's host prompt: an alert with one text field for the host of the debugger
// the player is to connect to. `getIPAddress` waits modally on the current run loop,
// in steps of half a second, until the user presses a button, so the application keeps
// drawing and taking touches meanwhile. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "host/uikit/UIAlertView.h"

namespace ios {

class AlertController final : public host::UIAlertViewDelegate {
public:
    enum ButtonState : int { kWaiting = 0, kOK = 1, kCancel = 2 };

    // The entered text, or none after Cancel.
    std::optional<std::string> getIPAddress();

    void alertView_didDismissWithButtonIndex(host::UIAlertView& alert, int64_t index) override;
    int buttonState() const { return m_buttonState; }
    void setButtonState(int state) { m_buttonState = state; }

private:
    int m_buttonState = kWaiting;
};

}  // namespace ios
