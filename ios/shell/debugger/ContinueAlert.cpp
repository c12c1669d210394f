#include "ios/shell/debugger/ContinueAlert.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "ios/shell/debugger/ModalAlertWait.h"

namespace ios {

void ContinueAlert::showAndWait(std::string title, std::string message) {
    auto alert = std::make_shared<host::UIAlertView>(std::move(title), std::move(message), this, std::nullopt,
                                                     std::vector<std::string>{"Continue"});
    m_continueClicked = false;
    ios::showAndWait(alert, 1.0, [this] { return m_continueClicked; });
}

void ContinueAlert::alertView_clickedButtonAtIndex(host::UIAlertView&, int64_t) {
    m_continueClicked = true;
    host::RunLoop::current()->stop();
}

}  // namespace ios
