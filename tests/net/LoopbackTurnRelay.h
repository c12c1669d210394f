#pragma once
// The server side of a TURN relay on loopback for the peer transport's tests: it speaks
// the few STUN and TURN messages the relay client uses, keeps one allocation with its
// relayed socket, and, as TURN servers do, passes data only for peer addresses the
// client holds a permission for (IPv4 on loopback only). The test pumps it.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <utility>
#include <vector>

#include "net/p2p/TurnClient.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {

struct LoopbackRelay {
    LoopbackRelay() : server(AF_INET), relayed(AF_INET) {}

    static uint16_t read16(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }
    static void append16(Bytes& out, uint32_t value) {
        out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
    }

    static bool waiting(int fd) {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    // An answer or indication: header with the given transaction ID, then attributes.
    static Bytes message(uint16_t type, const uint8_t* transaction,
                         const std::vector<std::pair<uint16_t, Bytes>>& attributes) {
        Bytes out;
        append16(out, type);
        append16(out, 0);
        for (uint8_t byte : {0x21, 0x12, 0xa4, 0x42}) out.push_back(byte);
        out.insert(out.end(), transaction, transaction + 12);
        for (const auto& [attribute, value] : attributes) {
            append16(out, attribute);
            append16(out, uint32_t(value.size()));
            out.insert(out.end(), value.begin(), value.end());
            while (out.size() % 4) out.push_back(0);
        }
        out[2] = uint8_t((out.size() - 20) >> 8);
        out[3] = uint8_t(out.size() - 20);
        return out;
    }
    static Bytes xorAddress(const sockaddr_in& address) {
        Bytes value = {0, 1};
        append16(value, ntohs(address.sin_port) ^ 0x2112);
        uint32_t host = ntohl(address.sin_addr.s_addr) ^ 0x2112a442;
        for (int shift = 24; shift >= 0; shift -= 8) value.push_back(uint8_t(host >> shift));
        return value;
    }
    static bool readXorAddress(const Bytes& value, sockaddr_in& address) {
        if (value.size() != 8 || value[1] != 1) return false;
        address = sockaddr_in{};
        address.sin_family = AF_INET;
        address.sin_port = htons(read16(&value[2]) ^ 0x2112);
        uint32_t host = 0;
        for (int i = 0; i < 4; ++i) host = host << 8 | value[4 + i];
        address.sin_addr.s_addr = htonl(host ^ 0x2112a442);
        return true;
    }
    bool permitted(const sockaddr_in& peer) const {
        for (uint32_t address : permissions)
            if (address == peer.sin_addr.s_addr) return true;
        return false;
    }

    void onClientMessage(const Bytes& request, const sockaddr_in& from) {
        // A silent server answers and relays nothing.
        if (silent) return;
        client = from;
        clientPort = ntohs(from.sin_port);
        std::vector<std::pair<uint16_t, Bytes>> attributes;
        for (size_t at = 20; at + 4 <= request.size();) {
            uint16_t length = read16(&request[at + 2]);
            attributes.push_back(
                {read16(&request[at]), Bytes(request.begin() + at + 4, request.begin() + at + 4 + length)});
            at += 4 + ((length + 3) & ~3u);
        }
        const uint8_t* transaction = &request[8];
        Bytes answer;
        sockaddr_in peer{};
        switch (read16(&request[0])) {
            case TurnClient::kAllocateRequest:
                ++allocations;
                answer = message(TurnClient::kAllocateSuccess, transaction,
                                 {{TurnClient::kXorRelayedAddress,
                                   xorAddress(*reinterpret_cast<sockaddr_in*>(&relayed.bound))},
                                  {TurnClient::kLifetime, {0, 0, 2, 0x58}}});
                break;
            case TurnClient::kRefreshRequest:
                answer = message(TurnClient::kRefreshSuccess, transaction,
                                 {{TurnClient::kLifetime, {0, 0, 2, 0x58}}});
                break;
            case TurnClient::kCreatePermissionRequest:
                for (const auto& [type, value] : attributes)
                    if (type == TurnClient::kXorPeerAddress && readXorAddress(value, peer) &&
                        !permitted(peer))
                        permissions.push_back(peer.sin_addr.s_addr);
                answer = message(TurnClient::kCreatePermissionSuccess, transaction, {});
                break;
            case TurnClient::kSendIndication: {
                const Bytes* data = nullptr;
                bool hasPeer = false;
                for (const auto& [type, value] : attributes) {
                    if (type == TurnClient::kXorPeerAddress) hasPeer = readXorAddress(value, peer);
                    if (type == TurnClient::kData) data = &value;
                }
                if (!hasPeer || !data) return;
                if (!permitted(peer)) {
                    ++droppedWithoutPermission;
                    return;
                }
                ++relayedOut;
                ::sendto(relayed.fd, data->data(), data->size(), 0, reinterpret_cast<sockaddr*>(&peer),
                         sizeof peer);
                return;
            }
            default:
                return;
        }
        ::sendto(server.fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 sizeof from);
    }

    void onPeerDatagram(const Bytes& data, const sockaddr_in& from) {
        if (!permitted(from)) {
            ++droppedWithoutPermission;
            return;
        }
        ++relayedIn;
        uint8_t transaction[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        Bytes indication =
            message(TurnClient::kDataIndication, transaction,
                    {{TurnClient::kXorPeerAddress, xorAddress(from)}, {TurnClient::kData, data}});
        ::sendto(server.fd, indication.data(), indication.size(), 0, reinterpret_cast<sockaddr*>(&client),
                 sizeof client);
    }

    // Handles what waits on either socket; true when something was there.
    bool pump() {
        bool moved = false;
        for (LoopbackSocket* socket : {&server, &relayed}) {
            while (waiting(socket->fd)) {
                uint8_t buffer[70000];
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                ssize_t got = ::recvfrom(socket->fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got < 0) break;
                moved = true;
                Bytes bytes(buffer, buffer + got);
                if (socket == &server && got >= 20)
                    onClientMessage(bytes, from);
                else if (socket == &relayed)
                    onPeerDatagram(bytes, from);
            }
        }
        return moved;
    }

    LoopbackSocket server, relayed;
    sockaddr_in client{};
    std::vector<uint32_t> permissions;
    // Counted on the pumping thread, read by the test while it pumps.
    std::atomic<int> allocations{0}, relayedOut{0}, relayedIn{0}, droppedWithoutPermission{0};
    // Set by the test while the pump runs.
    std::atomic<bool> silent{false};
    // The port the client's latest request came from.
    std::atomic<uint16_t> clientPort{0};
};

}  // namespace net::p2p
