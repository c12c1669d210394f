#pragma once
// Two-sided fixtures of the peer transport's instance: a host on virtual time that
// records what the instance asks of it (and sends over a loopback socket when given
// one), an instance with its adapter, and loopback UDP sockets.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Random.h"

namespace net::p2p {

struct Posted {
    uint32_t event;
    RefCounted* object;
};

class TestHost : public RtmfpHost {
public:
    explicit TestHost(uint32_t start = 1000) : time(start) {}
    uint32_t now() override { return time; }
    void timerChanged(uint32_t deadline) override { changedDeadlines.push_back(deadline); }
    void post(uint32_t event, RefCounted* object, uintptr_t) override { posted.push_back({event, object}); }
    void wantWritable(uint32_t number) override { writableAsked.push_back(number); }
    void sendDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* address, socklen_t addressLength,
                      uint32_t number) override {
        sent.emplace_back(bytes, bytes + length);
        sentOn.push_back(number);
        if (drop && drop(sent.back())) return;
        if (socket >= 0) ::sendto(socket, bytes, length, 0, address, addressLength);
    }
    void onClosed() override { ++closedReports; }
    // Hands every queued event back, as the host's job queue would.
    void dispatchAll(RtmfpInstance& instance) {
        while (!posted.empty()) {
            Posted next = posted.front();
            posted.erase(posted.begin());
            instance.dispatchEvent(next.event, next.object);
        }
    }

    uint32_t time;
    int socket = -1;
    std::vector<uint32_t> changedDeadlines, writableAsked, sentOn;
    std::vector<Posted> posted;
    std::vector<std::vector<uint8_t>> sent;
    int closedReports = 0;
    // Datagrams for which this answers true are recorded but never reach the socket.
    std::function<bool(const std::vector<uint8_t>&)> drop;
};

// A startup datagram with one chunk under the default key.
inline std::vector<uint8_t> startupPacket(CryptoAdapter& adapter, uint8_t type,
                                          const std::vector<uint8_t>& body, uint32_t receiver = 0) {
    PacketBuilder builder;
    builder.beginPacket(kControlChunkArea, true);
    builder.setTimestamp(0x1234);
    EXPECT_TRUE(builder.beginChunk(type));
    EXPECT_TRUE(builder.appendToChunk(body.data(), uint32_t(body.size())));
    std::vector<uint8_t> out(kMaxDatagram);
    out.resize(builder.finishPacket(adapter, nullptr, receiver, out.data()));
    EXPECT_FALSE(out.empty());
    return out;
}

// The one chunk of a datagram the host sent, opened under the default key.
inline bool sentChunk(CryptoAdapter& adapter, const std::vector<uint8_t>& datagram, uint8_t& flags,
                      uint8_t& type, std::vector<uint8_t>& body) {
    std::vector<uint8_t> scratch(kMaxDatagram);
    PacketHeader header;
    const uint8_t* chunks;
    uint32_t length;
    if (!openPacket(adapter, nullptr, datagram.data(), uint32_t(datagram.size()), scratch.data(), header,
                    chunks, length))
        return false;
    ChunkReader reader(chunks, length);
    const uint8_t* chunk;
    uint32_t chunkLength;
    if (!reader.next(type, chunk, chunkLength)) return false;
    flags = header.flags;
    body.assign(chunk, chunk + chunkLength);
    return true;
}

inline sockaddr_in loopback4(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A random source a test can turn off: while `working` is false every fill fails.
class SwitchableRandom final : public RandomFill {
public:
    bool fill(void* buffer, size_t length) override { return working && source.fill(buffer, length); }
    bool isValid() const override { return true; }
    bool working = true;
    RandomSource source;
};

struct World {
    explicit World(uint32_t start = 1000)
        : host(start), adapter(new CryptoAdapter(true)), instance(RtmfpInstance::create(&host, adapter)) {}
    ~World() {
        release(instance);
        release(adapter);
    }
    TestHost host;
    CryptoAdapter* adapter;
    RtmfpInstance* instance;
};

// A UDP socket on a loopback address, bound to a free port.
struct LoopbackSocket {
    explicit LoopbackSocket(int family) {
        fd = ::socket(family, SOCK_DGRAM, 0);
        if (fd < 0) return;
        sockaddr_storage address{};
        socklen_t length;
        if (family == AF_INET) {
            *reinterpret_cast<sockaddr_in*>(&address) = loopback4(0);
            length = sizeof(sockaddr_in);
        } else {
            auto* six = reinterpret_cast<sockaddr_in6*>(&address);
            six->sin6_family = AF_INET6;
            six->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~LoopbackSocket() {
        if (fd >= 0) ::close(fd);
    }
    // Hands one waiting datagram to the instance; false when none came.
    bool deliverOne(RtmfpInstance& instance, int32_t interfaceId) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 2000) != 1) return false;
        uint8_t buffer[kMaxDatagram + 16];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        ssize_t got =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) return false;
        instance.receivePacket(buffer, uint32_t(got), reinterpret_cast<sockaddr*>(&from), fromLength,
                               interfaceId);
        return true;
    }
    int fd = -1;
    sockaddr_storage bound{};
};

// An instance with one interface on its own loopback socket; `ready` is false when the
// machine has no such loopback address.
struct LoopbackPeer {
    explicit LoopbackPeer(int family) : socket(family) {
        ready = socket.fd >= 0 && address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&socket.bound));
        world.host.socket = socket.fd;
        face = world.instance->addInterface(0);
    }
    bool deliverOne() { return socket.deliverOne(*world.instance, face); }
    LoopbackSocket socket;
    World world;
    int32_t face;
    Adopted<PeerAddress> address{new PeerAddress};
    bool ready;
};

}  // namespace net::p2p
