#pragma once
// Tells the user that no debugger connected.

#include "ios/shell/debugger/ContinueAlert.h"

namespace ios {

class NotConnectedErrorAlert final : public ContinueAlert {
public:
    // Returns when "Continue" was pressed.
    void showNotConnectedAlert();
};

}  // namespace ios
