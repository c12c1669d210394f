#pragma once
// The modal wait of the debugger's dialogs: the alert is shown and the current run loop
// runs in steps of `stepSeconds` until `answered` says the user has pressed a button, so
// the application keeps drawing and taking touches meanwhile.

#include <functional>
#include <memory>

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIAlertView.h"

namespace ios {

inline void showAndWait(const std::shared_ptr<host::UIAlertView>& alert, double stepSeconds,
                        const std::function<bool()>& answered) {
    alert->show();
    while (!answered()) host::RunLoop::current()->runUntil(host::RunLoop::now() + stepSeconds);
}

}  // namespace ios
