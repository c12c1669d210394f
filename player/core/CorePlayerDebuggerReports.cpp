// What the player and its legacy runtime tell a connected debugger: warnings of the
// localized message table, sandbox violations, the runtime's faults and its trace text.

#include <string>
#include <vector>

#include "devtools/debugger/PlayerDebugger.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"

namespace coreplayer {

namespace {

// The messages of the localized console table a sandbox violation begins with.
constexpr int32_t kSandboxViolationMessage = 2;
constexpr int32_t kSandboxViolationUrlsMessage = 3;

}  // namespace

PlayerDebugger* CorePlayer::connectedDebugger() {
    CorePlayerDebugger* front = existingDebugger();
    return front && front->debugger().isDebugging() && front->debugger().isConnected() ? &front->debugger()
                                                                                       : nullptr;
}

void CorePlayer::reportWarning(int32_t code, const std::vector<std::string>& texts) {
    PlayerDebugger* debugger = connectedDebugger();
    if (!debugger) return;
    const std::string text = formatLocalizedMessage(code, texts);
    if (!text.empty()) debugger->trace(text);
}

void CorePlayer::reportSandboxViolation(const std::string& targetUrl, const std::string& requesterUrl,
                                        int32_t detail) {
    PlayerDebugger* debugger = connectedDebugger();
    if (!debugger) return;
    for (const std::string& text :
         {formatLocalizedMessage(kSandboxViolationMessage, {}),
          formatLocalizedMessage(kSandboxViolationUrlsMessage, {targetUrl, requesterUrl}),
          detail ? formatLocalizedMessage(detail, {}) : std::string()})
        if (!text.empty()) debugger->trace(text);
}

void CorePlayer::debuggerWarning(int32_t kind) {
    if (PlayerDebugger* debugger = connectedDebugger())
        debugger->reportActionWarning(PlayerDebugger::ActionWarning(kind));
}

void CorePlayer::debuggerTrace(const char* text) {
    if (PlayerDebugger* debugger = connectedDebugger(); debugger && text) debugger->trace(text);
}

}  // namespace coreplayer
