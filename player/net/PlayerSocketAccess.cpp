/*
 * Builds the function that settles a content socket's access check for one player, and separately
 * tests a host against the process settings that restrict sockets. The lambda holds the player by
 * reference, so the player must outlive every copy of it.
 */
#include "player/net/PlayerSocketAccess.h"

#include <strings.h>

#include <algorithm>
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

bool socketsReach(const CoreGlobals& process, const std::string& host) {
    if (!process.disableSockets) return true;
    return std::any_of(process.enableSocketsTo.begin(), process.enableSocketsTo.end(),
                       [&](const std::string& allowed) {
                           // The equal-size test matters because strncasecmp stops after
                           // host.size() characters: without it, host "example.com" would match a
                           // listed "example.com.au".
                           return allowed.size() == host.size() &&
                                  strncasecmp(allowed.c_str(), host.c_str(), host.size()) == 0;
                       });
}

}  // namespace coreplayer
