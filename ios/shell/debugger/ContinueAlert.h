#pragma once
// An alert that tells the user something and has one button, "Continue": `showAndWait`
// returns once it was pressed, the current run loop running a second at a time
// meanwhile. The debugger's error dialogs are its two kinds. Main thread only.

#include <cstdint>
#include <string>

#include "host/uikit/UIAlertView.h"

namespace ios {

class ContinueAlert : public host::UIAlertViewDelegate {
public:
    void alertView_clickedButtonAtIndex(host::UIAlertView& alert, int64_t index) override;

protected:
    ~ContinueAlert() override = default;
    void showAndWait(std::string title, std::string message);

private:
    bool m_continueClicked = false;
};

}  // namespace ios
