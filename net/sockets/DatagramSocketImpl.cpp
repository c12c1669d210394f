/*
 * Hands the registry to the base operation and keeps the player for `socketPlayer`.
 */
#include "net/sockets/DatagramSocketImpl.h"

namespace net {

DatagramSocketImpl::DatagramSocketImpl(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player)
    : Zunder::NetworkASync(registry, player), m_player(player) {}

}  // namespace net
