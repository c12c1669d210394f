#pragma once
// An in-process stand-in for the IP multicast sockets of group managers: what a manager
// sends to a group address reaches every socket opened for that address (the sender's
// own too, as multicast loopback does), from the sender's unicast address, when the
// hub is pumped. A socket opened with a source hears only that source. Every send and
// close is recorded; nothing reaches a real interface.

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "net/p2p/groups/GroupDatagram.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/MulticastSocketHost.h"
#include "net/p2p/support/PeerAddress.h"

namespace net::p2p {

// A datagram of `context`'s group holding the option list `plain`.
inline std::vector<uint8_t> sealedFor(GroupContext& context, const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> work(groupdatagram::kMaxLength);
    std::copy(plain.begin(), plain.end(), work.begin());
    work.resize(
        groupdatagram::seal(work.data(), uint32_t(plain.size()), context.encryptCipher(), context.mac()));
    return work;
}

class MulticastHub final : public MulticastSocketHost {
public:
    struct Sent {
        GroupManager* from;
        uint32_t at;
        std::vector<uint8_t> bytes;
        std::string destination;
    };

    static std::string text(const PeerAddress& address) {
        char out[PeerAddress::kTextCapacity];
        address.toText(out);
        return out;
    }

    // The unicast address `manager`'s datagrams come from.
    void attach(GroupManager* manager, const PeerAddress* from) { m_senders[manager] = from; }

    int32_t open(GroupManager* manager, GroupContext*, const PeerAddress& group, const PeerAddress* source,
                 int32_t recordHandle) override {
        if (failOpen) return kNoInterface;
        Socket socket{manager, m_nextId++, recordHandle, text(group), {}};
        if (source)
            socket.source.assign(source->addressBytes(), source->addressBytes() + source->addressLength());
        m_sockets.push_back(socket);
        return socket.id;
    }
    void close(GroupManager*, GroupContext*, int32_t interfaceId) override {
        closed.push_back(interfaceId);
        for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it)
            if (it->id == interfaceId) {
                m_sockets.erase(it);
                return;
            }
    }
    void send(GroupManager* manager, const uint8_t* bytes, uint32_t length,
              const PeerAddress& destination) override {
        sent.push_back({manager, manager->instance().now(), std::vector<uint8_t>(bytes, bytes + length),
                        text(destination)});
        queue(m_senders[manager], sent.back().bytes, sent.back().destination);
    }

    // A datagram as if `from` had sent it to `destination` ("address:port").
    void queue(const PeerAddress* from, std::vector<uint8_t> bytes, const std::string& destination) {
        m_queue.push_back({from, std::move(bytes), destination});
    }
    // Delivers what is queued; true when anything was.
    bool pump() {
        bool moved = false;
        while (!m_queue.empty()) {
            Queued next = std::move(m_queue.front());
            m_queue.pop_front();
            moved = true;
            const std::vector<Socket> sockets = m_sockets;
            for (const Socket& socket : sockets) {
                if (socket.group != next.destination || !next.from) continue;
                if (!socket.source.empty() &&
                    (socket.source.size() != next.from->addressLength() ||
                     std::memcmp(socket.source.data(), next.from->addressBytes(), socket.source.size())))
                    continue;
                socket.manager->onMulticastDatagram(next.bytes.data(), uint32_t(next.bytes.size()),
                                                    *next.from, socket.record);
            }
        }
        return moved;
    }
    size_t openSockets() const { return m_sockets.size(); }
    size_t sentBy(const GroupManager* manager) const {
        size_t count = 0;
        for (const Sent& each : sent) count += each.from == manager;
        return count;
    }

    bool failOpen = false;
    std::vector<Sent> sent;
    std::vector<int32_t> closed;

private:
    struct Socket {
        GroupManager* manager;
        int32_t id;
        int32_t record;
        std::string group;
        std::vector<uint8_t> source;
    };
    struct Queued {
        const PeerAddress* from;
        std::vector<uint8_t> bytes;
        std::string destination;
    };
    std::map<GroupManager*, const PeerAddress*> m_senders;
    std::vector<Socket> m_sockets;
    std::deque<Queued> m_queue;
    int32_t m_nextId = 4;
};

}  // namespace net::p2p
