#include "player/net/PlayerSocketAccess.h"

#include <utility>

#include "net/security/VantorSecurity.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

net::SocketCheckDecider socketCheckDecider(CorePlayer& player) {
    return [&player](std::unique_ptr<net::UrlPolicyCheck> check) {
        net::PolicyFileManager* manager = player.policyFileManager();
        if (!manager) {
            auto callback = std::move(check->callback);
            if (callback) callback(false);
            return;
        }
        net::VantorSecurity::checkRequest(std::move(check), *manager);
    };
}

}  // namespace coreplayer
