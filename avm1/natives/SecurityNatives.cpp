// The native handler of the legacy security functions (12), by method index:
// System.security.allowDomain (0), allowInsecureDomain (1) and loadPolicyFile (2), for
// the content that calls them. Each argument of a grant is made text: "*" admits every
// domain, any other text names a host. loadPolicyFile registers a non-empty URL with the
// player's policy files. Nothing is answered.

#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "net/security/AccessDecisions.h"
#include "net/security/PolicyFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/net/PlayerNetAccess.h"

namespace avm1 {

namespace {

enum SecurityMethod : uint32_t { kAllowDomain = 0, kAllowInsecureDomain = 1, kLoadPolicyFile = 2 };

std::string argumentText(coreplayer::CorePlayer& player, ScriptAtom& slot) {
    if (objectOf(slot)) player.convertObjectToStringRep(slot);
    return textOfAtom(&player, slot.unboxed());
}

}  // namespace

void securityNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    coreplayer::SecurityContext* caller = callerSecurityContext(player, call);
    switch (call.nativeData) {
        case kAllowDomain:
        case kAllowInsecureDomain: {
            std::vector<std::string> domains;
            for (uint32_t i = 0; i < call.argc; ++i) domains.push_back(argumentText(*player, call.args[i]));
            net::addDomainGrants(caller, domains, call.nativeData == kAllowInsecureDomain);
            return;
        }
        case kLoadPolicyFile: {
            if (call.argc < 1) return;
            const std::string url = argumentText(*player, call.args[0]);
            net::PolicyFileManager* policyFiles = player->policyFileManager();
            if (url.empty() || !policyFiles) return;
            policyFiles->loadPolicyFile(url, caller, coreplayer::urlAccessEnvironmentOf(*player));
            return;
        }
        default:
            return;
    }
}

}  // namespace avm1
