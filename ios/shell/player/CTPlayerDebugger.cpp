// The platform player's debugger dialogs: the host prompt and the wait for a debugger
// that connects to the player.

#include <optional>
#include <string>

#include "ios/shell/debugger/AlertController.h"
#include "ios/shell/debugger/RemoteDebuggingAlert.h"
#include "ios/shell/player/CTPlayer.h"
#include "storage/settings/SettingsManager.h"

namespace ios {

std::optional<std::string> CTPlayer::askDebuggerHost() {
    AlertController prompt;
    std::optional<std::string> host = prompt.getIPAddress();
    if (!host || host->empty()) return std::nullopt;
    settings().setSetting("debuggerMachine", *host);
    return host;
}

int CTPlayer::listenForDebugger(const std::string& host, uint32_t port) {
    RemoteDebuggingAlert alert;
    alert.setHost_andPort(host, int64_t(port));
    waitingForDebugger = true;
    const int accepted = alert.acceptConnectionOrTimeOut();
    waitingForDebugger = false;
    return accepted;
}

}  // namespace ios
