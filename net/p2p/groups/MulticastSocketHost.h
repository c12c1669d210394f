#pragma once
// Where a group manager's IP multicast datagrams go in and out: the connection opens a
// socket per multicast address a group names, sends to those addresses and hands every
// datagram a socket receives back to the manager with the record handle it was opened
// with (`GroupManager::onMulticastDatagram`). Tests put an in-process hub in its place,
// so no datagram of theirs reaches a real interface. Called on the network thread.

#include <cstdint>

namespace net::p2p {

class GroupContext;
class GroupManager;
class PeerAddress;

class MulticastSocketHost {
public:
    static constexpr int32_t kNoInterface = -1;

    virtual ~MulticastSocketHost() = default;
    // A socket listening to `group` (address and port), to the one sender `source` when
    // it is given; its interface id, or kNoInterface when none could be opened.
    virtual int32_t open(GroupManager* manager, GroupContext* owner, const PeerAddress& group,
                         const PeerAddress* source, int32_t recordHandle) = 0;
    virtual void close(GroupManager* manager, GroupContext* owner, int32_t interfaceId) = 0;
    virtual void send(GroupManager* manager, const uint8_t* bytes, uint32_t length,
                      const PeerAddress& destination) = 0;
};

}  // namespace net::p2p
