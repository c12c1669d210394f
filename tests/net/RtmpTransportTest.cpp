/*
 * Runs the client side of an RTMP connection against a scripted server or proxy peer on real
 * sockets, and checks what the peer reads, what the application side receives and which statuses
 * are reported. A test usually builds a transport with make, starts it, accepts the peer and lets
 * expectConnect finish the opening exchange before it sends anything of its own. The fixture's
 * connection object collects messages and statuses, and its log collects dialled addresses, so
 * tests that loop over cases clear these and reset the transport between rounds. Later cases
 * inherit an already connected pair and use a marker command to learn that earlier messages were
 * processed.
 */
#include "net/rtmp/NetConnectionIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "host/security/SecureTransport.h"
#include "net/sockets/SocketAddress.h"
#include "net/url/IPAddress.h"
#include "tests/net/RtmpTransportWorld.h"

namespace {

using namespace nettest;

TEST_F(RtmpTransportTest, ConnectHandshakesChunksAnswersPingsAndAcknowledges) {
    nettest::RtmpTestServer server;
    NetConnectionIO& io = make(environment());
    ASSERT_TRUE(io.start("127.0.0.1", server.port(), NetConnectionIO::kRtmp));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    expectConnect(*peer);
    EXPECT_STREQ(io.protocolName(), "rtmp");
    EXPECT_FALSE(io.usingTls());

    // A window of 4,000 bytes: the client acknowledges once more than half of it came in.
    ASSERT_TRUE(peer->sendControl(5, nettest::word(4000)));
    // At 600 bytes a chunk, the 5,000-byte message below spans nine chunks (eight full ones and
    // 200 bytes), so the client has to reassemble it using the new size.
    ASSERT_TRUE(peer->setChunkSize(600));
    ASSERT_TRUE(peer->sendControl(4, {0x00, 0x2F, 0, 0, 0, 0}));  // an unknown event: ignored
    // Event 6 is a ping request. Its four payload bytes must come back unchanged under event 7,
    // which is what the pong check compares.
    ASSERT_TRUE(peer->sendControl(4, {0x00, 0x06, 0x00, 0x00, 0x12, 0x34}));
    // The timestamp is above 0xFFFFFF, so it does not fit the 24-bit header field and travels in
    // the extended one. The value received must be the full 0x1000004.
    ASSERT_TRUE(peer->sendMessage(4, 18, 0, 0xFFFFFF + 5, Bytes(5000, 0x42)));
    Bytes result = nettest::amfCommand("_result", 1);
    nettest::appendAmfNull(result);
    ASSERT_TRUE(peer->sendCommand(result));

    // The answer to the ping and the acknowledgement, in either order.
    PeerMessage pong, acknowledgement, next;
    // A type of 0 means that reply has not been seen yet. Type 4 is stored as the pong and type 3
    // as the acknowledgement, while another type is assigned to itself and so passed over. A
    // failed read also ends the loop, and the checks below then fail on the empty messages.
    while ((pong.type == 0 || acknowledgement.type == 0) && peer->readMessage(next))
        (next.type == 4 ? pong : next.type == 3 ? acknowledgement : next) = next;
    EXPECT_EQ(pong.payload, (Bytes{0x00, 0x07, 0x00, 0x00, 0x12, 0x34}));
    ASSERT_EQ(acknowledgement.payload.size(), 4u);
    const uint32_t sequence = net::readU32BE(acknowledgement.payload.data());
    EXPECT_GT(sequence, 2000u);
    // The upper limit adds up what the peer can have sent: 1 + 1536 * 2 = 3,073 handshake bytes,
    // the 5,000-byte body, and 200 for chunk headers and the small messages, 8,273 in all.
    EXPECT_LE(sequence, 1 + 1536 * 2 + 5000 + 200u);

    // Only the data message and the result count here. The control messages sent before them are
    // handled by the transport and never reach the connection.
    ASSERT_TRUE(connection.waitFor([&] { return connection.received.size() == 2; }));
    {
        std::lock_guard guard(connection.lock);
        EXPECT_EQ(connection.received[0]->type, 18);
        EXPECT_EQ(connection.received[0]->timestamp, 0xFFFFFFu + 5);
        EXPECT_EQ(connection.received[0]->payload, Bytes(5000, 0x42));
        EXPECT_EQ(connection.received[1]->payload, result);
    }

    // A call after the answer goes out on the connection's chunk stream.
    connection.queue(20, nettest::amfCommand("echo", 2));
    std::string name;
    double transaction = 0;
    PeerMessage call;
    ASSERT_TRUE(peer->readCommand(name, transaction, call));
    EXPECT_EQ(name, "echo");
    EXPECT_EQ(transaction, 2);
    EXPECT_TRUE(io.alive());
    EXPECT_EQ(io.traffic(0, 0).messages, 2u);

    io.close(1);
    EXPECT_TRUE(waitStopped());
}

TEST_F(RtmpTransportTest, FallbackOrderWithEveryPortClosed) {
    struct Case {
        const char* name;
        bool portGiven;
        int32_t proxyTypeIndex;
        const char* proxyType;
    };
    const Case cases[] = {
        {"no port: 1935, 443, 80, then the tunnel on 80", false, 0, nullptr},
        {"the port written out: no further attempts", true, 0, nullptr},
        {"CONNECTOnly without a proxy: nothing to try", false, 4, "connectonly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->attempts.clear();
        // A null proxy type has to become nullopt, because constructing a std::string from a null
        // pointer is undefined.
        connection.options.proxyType = c.proxyType ? std::optional<std::string>(c.proxyType) : std::nullopt;
        net::NetConnectionEnvironment env = environment();
        // The ports are copied out first, since env is moved into the transport on the next line.
        const uint16_t rtmp = env.rtmpPort, secure = env.securePort, http = env.httpPort;
        NetConnectionIO& io = make(std::move(env));
        // A port of -1 stands for an address without one, which is what opens the list of
        // fallbacks.
        ASSERT_TRUE(io.start("127.0.0.1", c.portGiven ? rtmp : -1, NetConnectionIO::kRtmp));
        ASSERT_TRUE(waitStopped());
        EXPECT_EQ(connection.proxyType, c.proxyTypeIndex);
        // Stays empty for the CONNECTOnly case, so the comparison below then demands that nothing
        // was dialled at all.
        std::vector<Attempt> expected;
        if (c.portGiven) {
            expected = {{"127.0.0.1", rtmp}};
        } else if (c.proxyTypeIndex == 0) {
            // The tunnel's attempt is two requests: the ident, then the open.
            expected = {{"127.0.0.1", rtmp},
                        {"127.0.0.1", secure},
                        {"127.0.0.1", http},
                        {"127.0.0.1", http},
                        {"127.0.0.1", http}};
        }
        EXPECT_EQ(log->all(), expected);
        transport.reset();
    }
}

TEST_F(RtmpTransportTest, KindsWithoutATransportHereStopWithoutDialling) {
    // HTTP is the remoting channel's and the encrypted kinds are not offered.
    for (const int32_t kind : {int32_t(NetConnectionIO::kHttp), int32_t(NetConnectionIO::kRtmpe),
                               int32_t(NetConnectionIO::kRtmpte)}) {
        SCOPED_TRACE(kind);
        log->attempts.clear();
        NetConnectionIO& io = make(environment());
        // start still succeeds for these kinds. The refusal shows only in the transport stopping
        // with no attempt logged.
        ASSERT_TRUE(io.start("127.0.0.1", -1, kind));
        ASSERT_TRUE(waitStopped());
        EXPECT_TRUE(log->all().empty());
        transport.reset();
    }
}

TEST_F(RtmpTransportTest, ConnectProxyAnswers) {
    struct Case {
        const char* name;
        const char* answer;
        int32_t swfVersion;
        const char* requestLineEnd;
        bool connects;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"200 carries the session",
         "HTTP/1.1 200 Connection established\r\n\r\n",
         17,
         " HTTP/1.1\r\n\r\n",
         true,
         {}},
        {"older content writes a blank before the line end",
         "HTTP/1.0 200 OK\r\n\r\n",
         16,
         " HTTP/1.1 \r\n\r\n",
         true,
         {}},
        {"401 reports the refused authentication",
         "HTTP/1.1 401 Unauthorized\r\n\r\n",
         17,
         " HTTP/1.1\r\n\r\n",
         false,
         {"NetConnection.Connect.ProxyAuthFailed"}},
        {"407 closes without a status",
         "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
         17,
         " HTTP/1.1\r\n\r\n",
         false,
         {}},
        {"a short answer fails", "HTTP/1.1 2", 17, " HTTP/1.1\r\n\r\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::RtmpTestServer proxyServer;
        useProxy(proxyServer.port());
        connection.options.proxyType = "CONNECT";
        connection.networkStatuses.clear();
        net::NetConnectionEnvironment env = environment();
        env.swfVersion = c.swfVersion;
        // Nothing listens on the target port, so the direct attempt fails and the transport moves
        // on to the proxy.
        const int target = nettest::closedLoopbackPort();
        NetConnectionIO& io = make(std::move(env));
        ASSERT_TRUE(io.start("127.0.0.1", target, NetConnectionIO::kRtmp));
        auto peer = proxyServer.accept();
        ASSERT_TRUE(peer);
        // The whole request head is compared, so an added header would fail the case as surely as
        // a wrong line end. Version 17 must end in "HTTP/1.1" and version 16 in "HTTP/1.1" plus a
        // blank.
        EXPECT_EQ(peer->readHttpHead(), "CONNECT 127.0.0.1:" + std::to_string(target) + c.requestLineEnd);
        ASSERT_TRUE(peer->write(std::string(c.answer)));
        if (c.connects) {
            expectConnect(*peer);
            EXPECT_TRUE(io.alive());
            EXPECT_EQ(io.kind(), NetConnectionIO::kProxiedSocket);
            // Only the successful case needs closing. In the others the transport must stop by
            // itself after the proxy's answer, and both paths meet at waitStopped.
            io.close(1);
        }
        ASSERT_TRUE(waitStopped());
        EXPECT_EQ(connection.networkStatuses, c.statuses);
        // The direct attempt came first.
        const std::vector<Attempt> attempts = log->all();
        // Fatal on purpose, as calling front on an empty vector is undefined.
        ASSERT_FALSE(attempts.empty());
        EXPECT_EQ(attempts.front().port, target);
        // The transport goes before the log is cleared, so it cannot add an attempt that the next
        // case would take for its own first one.
        transport.reset();
        log->attempts.clear();
    }
}

TEST_F(RtmpTransportTest, TlsSessionsAndTheirFailureStatuses) {
    testsupport::TestCertificateAuthority authority;
    // Makes the test authority a trusted root, so that the leaf it issues is accepted while the
    // self-signed one below has no trusted signer.
    ASSERT_TRUE(host::SecTrustStoreReplaceRoots(authority.rootPem()));
    // The certificate names the address the client dials, which leaves the signer, not the name,
    // as the reason for the expected status.
    auto selfSigned = authority.issue("IP:127.0.0.1", -60, 3600, true);
    struct Case {
        const char* name;
        bool tlsServer;
        const testsupport::TestCertificateAuthority::Leaf* leaf;
        bool tlsAvailable;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"a trusted server", true, nullptr, true, {}},
        {"a self-signed certificate",
         true,
         selfSigned.get(),
         true,
         {"NetConnection.Connect.CertificateUntrustedSigner"}},
        {"a server without TLS", false, nullptr, true, {"NetConnection.Connect.SSLHandshakeFailed"}},
        // Each of the two roads (direct, then through the proxy) finds TLS missing.
        {"no TLS on the platform",
         true,
         nullptr,
         false,
         {"NetConnection.Connect.SSLNotAvailable", "NetConnection.Connect.SSLNotAvailable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::RtmpTestServer server(false, c.tlsServer ? &authority : nullptr, c.leaf);
        connection.options.proxyType = "CONNECT";
        connection.networkStatuses.clear();
        net::NetConnectionEnvironment env = environment();
        env.tlsAvailable = c.tlsAvailable;
        NetConnectionIO& io = make(std::move(env));
        ASSERT_TRUE(io.start("127.0.0.1", server.port(), NetConnectionIO::kRtmps));
        // An empty status list marks the one case that must connect. The case without TLS enters
        // neither branch, because nothing is dialled and accept would have no client to return.
        if (c.statuses.empty()) {
            auto peer = server.accept();
            ASSERT_TRUE(peer);
            ASSERT_TRUE(peer->tlsOk());
            expectConnect(*peer);
            EXPECT_TRUE(io.usingTls());
            // Records both ways: a message of several chunks comes back through the session.
            ASSERT_TRUE(peer->sendMessage(3, 18, 0, 0, Bytes(20000, 0x5A)));
            // 20,000 bytes exceed the 16,384 that one TLS record can carry, so the message needs
            // at least two records as well as several chunks.
            ASSERT_TRUE(connection.waitFor([&] { return !connection.received.empty(); }));
            EXPECT_EQ(connection.received.front()->payload, Bytes(20000, 0x5A));
            io.close(1);
        } else if (c.tlsAvailable) {
            auto peer = server.accept();
            ASSERT_TRUE(peer);
            // Plain text arrives where the client expects a handshake record, which makes the
            // handshake fail.
            if (!c.tlsServer) peer->write(std::string("HTTP/1.1 400 Bad Request\r\n\r\n"));
        }
        ASSERT_TRUE(waitStopped());
        EXPECT_EQ(connection.networkStatuses, c.statuses);
        if (!c.tlsAvailable) {
            EXPECT_TRUE(log->all().empty()) << "nothing is dialled without TLS";
        }
        transport.reset();
        log->attempts.clear();
    }
    host::SecTrustStoreReplaceRoots("");
}

// A connected transport and its peer, for the cases below.
struct ConnectedTransport : RtmpTransportTest {
    void SetUp() override {
        RtmpTransportTest::SetUp();
        make(environment());
        // make has stored the new transport in the fixture, which is why it is started through
        // that member here.
        ASSERT_TRUE(transport->start("127.0.0.1", server.port(), NetConnectionIO::kRtmp));
        peer = server.accept();
        ASSERT_TRUE(peer);
        expectConnect(*peer);
    }
    void TearDown() override {
        peer.reset();
        RtmpTransportTest::TearDown();
    }
    // A command on stream 0 that tells the test the messages before it were read.
    void sendMarker() { ASSERT_TRUE(peer->sendCommand(nettest::amfCommand("marker", 0))); }
    // Looks only at the newest message, so the marker must be the last thing the peer sends. The
    // test for empty comes first because back needs an element.
    bool markerArrived() {
        return connection.waitFor([&] {
            return !connection.received.empty() &&
                   connection.received.back()->payload == nettest::amfCommand("marker", 0);
        });
    }

    nettest::RtmpTestServer server;
    std::unique_ptr<nettest::RtmpPeer> peer;
};

TEST_F(ConnectedTransport, MessagesOfUnknownStreamsWaitInThePoolExceptAudio) {
    // The first number is the chunk stream and the third the message stream. Both messages belong
    // to message stream 5, and the second one, of type 8, is audio.
    ASSERT_TRUE(peer->sendMessage(5, 18, 5, 0, {1, 2, 3}));
    ASSERT_TRUE(peer->sendMessage(6, 8, 5, 0, {0xAF, 1}));
    sendMarker();
    // The pool may be inspected only after the marker has arrived, since that proves both messages
    // were already read.
    ASSERT_TRUE(markerArrived());
    std::unique_ptr<RtmpMessage> pooled = transport->takePooled(5);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->type, 18);
    EXPECT_EQ(pooled->payload, (Bytes{1, 2, 3}));
    // The first take removed the data message, so a second one for the same stream finds nothing
    // unless the audio was pooled too.
    EXPECT_FALSE(transport->takePooled(5)) << "the audio message was dropped";
    // 6 was merely the audio's chunk stream. The pool is looked up by message stream.
    EXPECT_FALSE(transport->takePooled(6));
}

TEST_F(ConnectedTransport, ANetworkChangeKeepsALoopbackConnectionAndIsReported) {
    transport->onNetworkChange();
    // Checked without waiting, so the status has to be dispatched before onNetworkChange returns.
    EXPECT_EQ(connection.dispatched, std::vector<std::string>{"NetConnection.Connect.NetworkChange/status"});
    EXPECT_TRUE(transport->alive());
    sendMarker();
    EXPECT_TRUE(markerArrived());
}

TEST_F(ConnectedTransport, ADetachedConnectionHearsNothingMore) {
    {
        // The connection is detached while the transport's own lock is held.
        std::lock_guard guard(transport->lock());
        transport->detachConnection();
    }
    sendMarker();
    // No close is called here. The detached transport must end by itself, and the marker sent
    // after detaching must not be delivered.
    ASSERT_TRUE(waitStopped());
    EXPECT_TRUE(connection.received.empty());
}

TEST_F(ConnectedTransport, ClosedTransportsAreReapedOnceBothThreadsEnd) {
    NetConnectionIO::ClosingList closing;
    // Ownership moves into the list, and the transport must already report itself as not alive
    // while its threads may still be finishing.
    NetConnectionIO::retire(closing, std::move(transport));
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_FALSE(closing.front()->alive());
    // With false, a pass may leave the entry in the list, so it is repeated every 5 ms until the
    // list is empty or the deadline passes.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
         !closing.empty() && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms))
        NetConnectionIO::reapClosingTransports(closing, false);
    EXPECT_TRUE(closing.empty());
    // Reaping with true must also cope with a list that is already empty.
    NetConnectionIO::reapClosingTransports(closing, true);
}

TEST_F(RtmpTransportTest, UnreleasedMessagesStopTheReadingUntilTheyAreReleased) {
    RtmpTestServer server;
    net::NetConnectionEnvironment env = environment();
    // Ten messages of 1,000 bytes reach this bound exactly, out of the 40,000 bytes the peer
    // sends.
    env.awaitingBound = 10000;
    connection.holdReceived = true;
    NetConnectionIO& io = make(std::move(env));
    ASSERT_TRUE(io.start("127.0.0.1", server.port(), NetConnectionIO::kRtmp));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    expectConnect(*peer);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(peer->sendMessage(3, 18, 0, uint32_t(i), Bytes(1000, uint8_t(i))));
    // Ten messages fill the bound; the reading stops there and the rest waits.
    ASSERT_TRUE(connection.waitFor([&] { return connection.received.size() >= 10; }));
    // Waiting for a condition cannot show that something does not happen, so the pause gives an
    // eleventh message time to arrive before the count is checked.
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard guard(connection.lock);
        EXPECT_EQ(connection.received.size(), 10u);
    }
    EXPECT_TRUE(io.alive());
    // Holding is switched off before the release. In the other order, messages read in between
    // would be held again and could fill the bound a second time.
    connection.holdReceived = false;
    connection.releaseAll();
    ASSERT_TRUE(connection.waitFor([&] { return connection.received.size() == 40; }));
    std::lock_guard guard(connection.lock);
    // Each body is filled with its own index, so this proves that nothing was lost, repeated or
    // reordered across the pause.
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(connection.received[i]->payload, Bytes(1000, uint8_t(i)));
}

TEST_F(RtmpTransportTest, ANetworkChangeEndsAConnectionWhoseLocalAddressIsGone) {
    // A connection over an interface other than loopback, where the machine has one.
    std::string local;
    for (const auto& entry : host::systemconfiguration::NetworkState::systemInterfaces()) {
        // The family is checked first because the address is read as a sockaddr_in below.
        if (entry.address.ss_family != AF_INET) continue;
        net::SocketAddress address;
        address.set(reinterpret_cast<const sockaddr*>(&entry.address), sizeof(sockaddr_in));
        net::IPAddress ip;
        // Takes the first IPv4 address that is neither in 127.x.x.x nor link-local.
        if (ip.fromSocketAddress(address) && ip.bytes()[0] != 127 && !ip.isLinkLocal()) {
            local = ip.toString();
            break;
        }
    }
    if (local.empty()) GTEST_SKIP() << "no IPv4 interface besides loopback";
    RtmpTestServer server(local);
    ASSERT_NE(server.port(), 0);
    // Guards the list that the test changes while the transport can be asking for it through the
    // callback below.
    std::mutex interfacesLock;
    std::vector<host::systemconfiguration::InterfaceAddress> interfaces =
        host::systemconfiguration::NetworkState::systemInterfaces();
    net::NetConnectionEnvironment env = environment();
    env.network = std::make_shared<host::systemconfiguration::NetworkState>(
        [] { return host::systemconfiguration::ProxyDictionary{}; },
        [&] {
            std::lock_guard guard(interfacesLock);
            return interfaces;
        });
    NetConnectionIO& io = make(std::move(env));
    ASSERT_TRUE(io.start(local, server.port(), NetConnectionIO::kRtmp));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    expectConnect(*peer);

    io.onNetworkChange();
    EXPECT_TRUE(io.alive()) << "the device still has the address";
    {
        std::lock_guard guard(interfacesLock);
        // From now on the callback reports no interfaces, so the connection's local address no
        // longer exists on the device.
        interfaces.clear();
    }
    io.onNetworkChange();
    // The transport must be dead as soon as the call returns. Only the end of its threads is
    // waited for.
    EXPECT_FALSE(io.alive());
    EXPECT_TRUE(waitStopped());
    // One report for each of the two calls, including the one that ended the connection.
    EXPECT_EQ(connection.dispatched,
              std::vector<std::string>(2, "NetConnection.Connect.NetworkChange/status"));
}

struct MalformedControl : ConnectedTransport, testing::WithParamInterface<uint32_t> {};

TEST_P(MalformedControl, ASetChunkSizeOutOfRangeFailsTheConnectionOnly) {
    // Control type 1 sets the chunk size. The marker sent after it must not be delivered, because
    // the connection fails on the bad size first.
    ASSERT_TRUE(peer->sendControl(1, nettest::word(GetParam())));
    sendMarker();
    ASSERT_TRUE(waitStopped());
    EXPECT_TRUE(connection.received.empty());
}

// A valid size is at least 1 and has its top bit clear. These are zero, the smallest value with
// that bit set and the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(Sizes, MalformedControl, testing::Values(0u, 0x80000000u, 0xFFFFFFFFu));

}  // namespace
