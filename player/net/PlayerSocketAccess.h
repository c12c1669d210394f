#pragma once
// How the player decides a content socket's access check: by the security rules at once,
// or later by its policy files (`VantorSecurity::checkRequest` over the player's policy
// file manager), the verdict on the player's thread. A player without the registry of
// asynchronous operations has no policy files: its checks are refused.
//
// With sockets disabled in the player's settings, content sockets reach only the hosts
// the settings name (ASCII case ignored).

#include <string>

#include "net/sockets/SocketPolicyConnect.h"

namespace coreplayer {

class CorePlayer;
class CoreGlobals;

net::SocketCheckDecider socketCheckDecider(CorePlayer& player);
bool socketsReach(const CoreGlobals& process, const std::string& host);

}  // namespace coreplayer
