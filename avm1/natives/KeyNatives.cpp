// The Key natives (class id 800): the last key the player handled, as its character
// code and key code, and the platform's key state. Content that may not reach the
// content the last key went to reads 0 and false.

#include <cstdint>

#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

enum KeyIndex : uint64_t {
    kLastKeyAscii = 0,
    kLastKeyCode = 1,
    kIsKeyDown = 2,
    kIsKeyToggled = 3,
    kIsKeyAccessAllowed = 4,
};

bool mayReadKey(coreplayer::CorePlayer& player, const NativeCallInfo& call) {
    const coreplayer::SecurityContext* keyContent = player.keyState.securityContext;
    if (!keyContent) return true;
    const coreplayer::SecurityContext* caller = callerSecurityContext(&player, call);
    return caller && net::canAccess(caller, keyContent);
}

}  // namespace

void keyNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    if (call.argc >= 1) player.convertObjectToNumber(call.args[0]);
    if (index > kIsKeyAccessAllowed) return;
    if (!mayReadKey(player, call)) {
        if (index <= kLastKeyCode)
            call.result.setNumber(player.collector(), 0);
        else
            call.result.setBoolean(0);
        return;
    }
    auto& key = player.keyState;
    switch (index) {
        case kLastKeyAscii:
            call.result.setNumber(player.collector(), key.charCode());
            return;
        case kLastKeyCode:
            call.result.setNumber(player.collector(), key.getKeyCode());
            return;
        case kIsKeyDown:
            // The device keeps no key state to ask.
            call.result.setBoolean(0);
            return;
        case kIsKeyToggled:
            call.result.setBoolean(player.isKeyToggled(call.argc >= 1 ? player.atomToInt(call.args[0]) : 0));
            return;
        default:
            call.result.setBoolean(1);
            return;
    }
}

}  // namespace avm1
