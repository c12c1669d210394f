#pragma once
// Two or more "rtmfp:" NetConnections of one player, serverless and connected, each with
// members of one group whose statuses a recorder hears; `neighbours` makes two members
// that have met, as a bootstrap peer would introduce them.

#include <netinet/in.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "api/net/NetGroupCore.h"
#include "api/net/NetGroupObject.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/support/PeerAddress.h"
#include "tests/api/RemoteCodeNetTest.h"
#include "tests/net/RtmpTestPeer.h"

namespace Quenvar::sharedobjecttest {

// Routing, object replication and posting, and a tag of its own.
inline constexpr char kGroupSpecifier[] = "G:010001020103050e6162636400";
// The same with multicast streams, publishing open to all.
inline constexpr char kStreamGroupSpecifier[] = "G:0100010101020103050e6d63737400";

class NetGroupWorld : public RemoteCodeNetTest {
protected:
    void SetUp() override {
        RemoteCodeNetTest::SetUp();
        ListenerLog::ofThisThread().statusMembers.clear();
    }

    std::vector<std::string>& members() { return ListenerLog::ofThisThread().statusMembers; }
    bool frames(const std::function<bool()>& done) {
        return nettest::framesUntil([&] { player->processNetConnections(); }, done);
    }
    bool heard(const std::string& prefix) {
        return std::any_of(members().begin(), members().end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
    }
    size_t countOf(const std::string& prefix) {
        return size_t(std::count_if(members().begin(), members().end(),
                                    [&](const std::string& line) { return line.starts_with(prefix); }));
    }

    // A serverless "rtmfp" connection, connected, whose statuses the recorder hears.
    Atom rtmfpConnection() {
        const Atom connection = keep(construct(definition("NetConnection", "vantor.net")));
        call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
        call(connection, "connect", {text("rtmfp:")});
        EXPECT_TRUE(frames([&] { return get(connection, "connected") == kTrueAtom; }));
        return connection;
    }
    Atom group(Atom connection, const char* specifier = kGroupSpecifier) {
        const Atom made =
            keep(construct(definition("NetGroup", "vantor.net"), {connection, text(specifier)}));
        call(made, "addEventListener", {text("netStatus"), listeners->listener("b")});
        return made;
    }
    // Two connections, each with a member of the group; the second learns of the first,
    // and both hear of each other as neighbours.
    struct Neighbours {
        Atom firstConnection, secondConnection, first, second;
        bool met;
    };
    Neighbours neighbours(const char* specifier = kGroupSpecifier) {
        Neighbours pair{rtmfpConnection(), rtmfpConnection(), 0, 0, false};
        pair.first = group(pair.firstConnection, specifier);
        pair.second = group(pair.secondConnection, specifier);
        pair.met = frames([&] { return countOf("NetGroup.Connect.Success") == 2; }) &&
                   introduce(pair.second, pair.firstConnection) &&
                   frames([&] { return countOf("NetGroup.Neighbor.Connect") == 2; });
        return pair;
    }
    static net::p2p::RtmfpConnection& rtmfpOf(ScriptNetConnection* connection) {
        return *connection->transport()->rtmfp();
    }
    // `to` learns of the member on `from` at its loopback address, as a bootstrap peer
    // would be learnt.
    bool introduce(Atom to, Atom fromConnection) { return introduce(to, rtmfpOf(coreOf(fromConnection))); }
    bool introduce(Atom to, net::p2p::RtmfpConnection& from) {
        net::p2p::DataBuffer discriminator;
        from.callOnNetworkThread([&] {
            net::p2p::CryptoAdapter& adapter = from.instance()->adapter();
            adapter.peerIdDiscriminator(*adapter.certificate(), discriminator);
        });
        const uint16_t port = from.localPort(AF_INET);
        bool added = false;
        static_cast<NetGroupObject*>(atomObject(to))
            ->groupCore()
            ->withHandle([&](net::p2p::GroupHandle& handle) {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                net::p2p::Adopted<net::p2p::PeerAddress> peer(new net::p2p::PeerAddress);
                if (!peer->setFromSocketAddress(reinterpret_cast<const sockaddr*>(&address))) return;
                const net::p2p::PeerAddress* list[] = {peer.get()};
                added =
                    handle.peerGroup()->addPeer(discriminator.bytes(), discriminator.length(), list, 1, 0);
            });
        return added;
    }
};

}  // namespace Quenvar::sharedobjecttest
