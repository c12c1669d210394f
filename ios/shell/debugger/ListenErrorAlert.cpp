#include "ios/shell/debugger/ListenErrorAlert.h"

#include <string>

namespace ios {

void ListenErrorAlert::showListenErrorAlert(int64_t port) {
    showAndWait("Quarn Hesk: Listening for Port.", "The Hesk application was unable to listen on the port " +
                                                       std::to_string(port) + ". Please use another port.");
}

}  // namespace ios
