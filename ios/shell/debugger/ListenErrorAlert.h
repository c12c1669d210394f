#pragma once
// Tells the user that the player could not listen on the debugger's port.

#include <cstdint>

#include "ios/shell/debugger/ContinueAlert.h"

namespace ios {

class ListenErrorAlert final : public ContinueAlert {
public:
    // Returns when "Continue" was pressed.
    void showListenErrorAlert(int64_t port);
};

}  // namespace ios
