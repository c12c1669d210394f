#pragma once
// How the player decides a content socket's access check: by the security rules at once,
// or later by its policy files (`VantorSecurity::checkRequest` over the player's policy
// file manager), the verdict on the player's thread. A player without the registry of
// asynchronous operations has no policy files: its checks are refused.

#include "net/sockets/SocketPolicyConnect.h"

namespace coreplayer {

class CorePlayer;

net::SocketCheckDecider socketCheckDecider(CorePlayer& player);

}  // namespace coreplayer
