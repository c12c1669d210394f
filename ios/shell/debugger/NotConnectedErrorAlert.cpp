#include "ios/shell/debugger/NotConnectedErrorAlert.h"

namespace ios {

void NotConnectedErrorAlert::showNotConnectedAlert() {
    showAndWait("Quarn Hesk", "Unable to connect to the debugger.");
}

}  // namespace ios
