/*
 * Checks the TLS client connection against servers on loopback whose certificates come from an
 * authority made for the test. A test creates a connection on the heap, connects it and then polls
 * it; the handshake runs on a thread of its own, and `poll` is what brings its outcome and the
 * data to the test through the callbacks. The recorder counts those callbacks, and the tests
 * compare the counts with the result code. The connect limit follows the player's virtual clock,
 * while the tests' own waits use real time. The registry owns the connections, so no test deletes
 * one.
 */
#include "net/sockets/SecureSocketConnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/net/ASyncManager.h"
#include "host/security/SecureTransport.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/VirtualClockPlayer.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using net::SecureSocketConnection;
using testsupport::LoopbackServer;
using testsupport::TestCertificateAuthority;

// The counters are plain integers that the test reads without a lock, so they rely on the
// callbacks coming from `poll` on the test's thread. Counting, instead of keeping a flag, makes a
// repeated outcome show up.
class RecordingSecureConnection final : public SecureSocketConnection {
public:
    using SecureSocketConnection::SecureSocketConnection;
    void onConnect(bool failed) override { (failed ? failures : successes)++; }
    void onClose() override { ++closes; }
    void onData(bool isError, const uint8_t* data, uint32_t length) override {
        if (isError) ++errors;
        received.append(reinterpret_cast<const char*>(data), length);
    }

    int successes = 0, failures = 0, closes = 0, errors = 0;
    std::string received;
};

// Connects made with 51 go through, while one made with 50 is refused as NotAvailable.
constexpr int32_t kRootVersion = 51;

// The connect thread is an engine thread, which runs only where the engine's heap stands.
// Sessions trust the run's own root only.
struct SecureSocketConnectionTest : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        ASSERT_TRUE(host::SecTrustStoreReplaceRoots(authority.rootPem()));
    }
    // The registry deletes every connection once it has stopped.
    void TearDown() override {
        registry.cancelAll();
        host::SecTrustStoreReplaceRoots("");
    }

    // Each round polls before it asks `done`, so the condition sees fresh callbacks and a
    // connection is polled at least once. The limit is real time and independent of `player`,
    // whose clock a test can move on by hand.
    template <typename Done>
    bool pollUntil(SecureSocketConnection& connection, Done done) {
        for (auto limit =
                 std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
             std::chrono::steady_clock::now() < limit;) {
            connection.poll();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Connects to `server` as `host` and waits for the outcome.
    RecordingSecureConnection* connectTo(const LoopbackServer& server, const std::string& host,
                                         int32_t rootVersion = kRootVersion) {
        auto* connection = new RecordingSecureConnection(registry, &player, 40, rootVersion);
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns a pointer.
        EXPECT_TRUE(connection->connect(host, server.port()));
        EXPECT_TRUE(pollUntil(*connection, [&] { return connection->successes + connection->failures > 0; }));
        return connection;
    }

    static void answerWith(const std::string& body, const testsupport::HTTPRequest&,
                           const LoopbackServer::Write& write) {
        write(testsupport::answer(200, "", body));
    }

    TestCertificateAuthority authority;
    nettest::VirtualClockPlayer player;
    Zunder::ASyncManager registry;
};

TEST_F(SecureSocketConnectionTest, AVerifiedSessionCarriesBytesBothWaysUntilThePeerCloses) {
    // A megabyte answer: records arrive split across reads, and a read finds half a record.
    const std::string body(1 << 20, 'x');
    LoopbackServer server(
        false, [&](const auto& request, const auto& write) { answerWith(body, request, write); }, &authority);
    ASSERT_TRUE(server.listening());
    RecordingSecureConnection* connection = connectTo(server, "127.0.0.1");
    ASSERT_EQ(connection->successes, 1);
    EXPECT_EQ(connection->connectionResult(), SecureSocketConnection::Ok);
    EXPECT_TRUE(server.serverNames().empty()) << "an IP literal is checked but never sent as a server name";

    connection->sendString("GET /tls HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(pollUntil(*connection, [&] { return connection->closes > 0; }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/tls");
    const std::string expected = testsupport::answer(200, "", body);
    // Sizes are compared first for a readable failure; the contents go through a plain bool, since
    // EXPECT_EQ would print a megabyte. At 16,384 bytes at most per TLS record, the answer takes
    // more than 64 of them.
    EXPECT_EQ(connection->received.size(), expected.size());
    EXPECT_TRUE(connection->received == expected);
    EXPECT_EQ(connection->errors, 0);
    EXPECT_TRUE(connection->cancelled());
}

TEST_F(SecureSocketConnectionTest, AHostNameIsCheckedAndSentAsTheServerName) {
    auto leaf = authority.issue("DNS:localhost");
    LoopbackServer server(
        false, [&](const auto& request, const auto& write) { answerWith("", request, write); }, &authority,
        leaf.get());
    RecordingSecureConnection* connection = connectTo(server, "localhost");
    EXPECT_EQ(connection->connectionResult(), SecureSocketConnection::Ok);
    EXPECT_EQ(connection->successes, 1);
    ASSERT_EQ(server.serverNames().size(), 1u);
    EXPECT_EQ(server.serverNames()[0], "localhost");
    connection->setState(SecureSocketConnection::Closed, true);
}

TEST_F(SecureSocketConnectionTest, CertificateFaultsAndProtocolRefusalsEndTheConnectWithTheirCodes) {
    struct Case {
        const char* name;
        const char* altNames;
        // Offsets from the present: -60 to 3600 is valid now, -7200 to -3600 is already over, and
        // 3600 to 7200 has yet to begin.
        long notBefore, notAfter;
        bool selfSigned;
        // Zero puts no limit on the protocol; the last case offers only a version that the client
        // refuses.
        int onlyVersion;
        SecureSocketConnection::Result result;
        const char* status;
    };
    // Each row but the first departs from the trusted one in a single respect, so the result can
    // be put down to that fault. A refused protocol has its own code but shares the text "invalid"
    // with other failures.
    const Case cases[] = {
        {"trusted", "IP:127.0.0.1", -60, 3600, false, 0, SecureSocketConnection::Ok, "trusted"},
        {"expired", "IP:127.0.0.1", -7200, -3600, false, 0, SecureSocketConnection::CertificateExpired,
         "expired"},
        {"not yet valid", "IP:127.0.0.1", 3600, 7200, false, 0, SecureSocketConnection::NotYetValid,
         "notYetValid"},
        {"another host", "IP:127.0.0.2,DNS:elsewhere.test", -60, 3600, false, 0,
         SecureSocketConnection::PrincipalMismatch, "principalMismatch"},
        {"self-signed", "IP:127.0.0.1", -60, 3600, true, 0, SecureSocketConnection::UntrustedSigners,
         "untrustedSigners"},
        {"only TLS 1.1", "IP:127.0.0.1", -60, 3600, false, TLS1_1_VERSION,
         SecureSocketConnection::HandshakeFailed, "invalid"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto leaf = authority.issue(each.altNames, each.notBefore, each.notAfter, each.selfSigned);
        LoopbackServer server(
            false, [&](const auto& request, const auto& write) { answerWith("", request, write); },
            &authority, leaf.get(), each.onlyVersion);
        ASSERT_TRUE(server.listening());
        RecordingSecureConnection* connection = connectTo(server, "127.0.0.1");
        const bool ok = each.result == SecureSocketConnection::Ok;
        EXPECT_EQ(connection->successes, ok ? 1 : 0);
        EXPECT_EQ(connection->failures, ok ? 0 : 1);
        EXPECT_EQ(connection->connectionResult(), each.result);
        EXPECT_STREQ(net::serverCertificateStatus(true, connection->connectionResult()), each.status);
        connection->setState(SecureSocketConnection::Closed, true);  // the server stops waiting for a request
    }
}

TEST_F(SecureSocketConnectionTest, OldContentAndUnreachablePortsFailWithoutAHandshake) {
    LoopbackServer server(
        false, [&](const auto& request, const auto& write) { answerWith("", request, write); }, &authority);
    // The refusal depends on the root version alone, as the same server setup accepts 51 in the
    // first test.
    RecordingSecureConnection* old = connectTo(server, "127.0.0.1", 50);
    EXPECT_EQ(old->failures, 1);
    EXPECT_EQ(old->connectionResult(), SecureSocketConnection::NotAvailable);
    EXPECT_FALSE(server.handshakeDone());

    // A port nothing listens on: the TCP connect fails, and no handshake was had.
    auto* refused = new RecordingSecureConnection(registry, &player, 40, kRootVersion);
    // `connect` returns true even though nothing listens there; it only starts the attempt, and
    // the failure arrives through `poll`.
    ASSERT_TRUE(refused->connect("127.0.0.1", 1));
    ASSERT_TRUE(pollUntil(*refused, [&] { return refused->failures > 0; }));
    EXPECT_EQ(refused->connectionResult(), SecureSocketConnection::NoConnection);
}

TEST_F(SecureSocketConnectionTest, AServerThatNeverSpeaksTlsIsGivenUpOnAndTheHandshakeEnds) {
    net::AddrInfoList addresses;
    net::ListenSocket silent;
    // Port 0 lets the system choose a free port, which `localPort` then reports.
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(entry && silent.bind(*entry) && silent.listen(1));
    auto* connection = new RecordingSecureConnection(registry, &player, 40, kRootVersion);
    ASSERT_TRUE(connection->connect("127.0.0.1", silent.localPort()));
    // Waits until the TCP connect has reached the listener, so that `accept` has something to
    // take.
    pollfd waiting{silent.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
    const int peer = silent.accept();
    for (int i = 0; i < 20; ++i) connection->poll();
    EXPECT_EQ(connection->successes + connection->failures, 0) << "the handshake waits for the server";
    // One millisecond beyond the limit, so the next poll reports the failure without any real
    // waiting.
    player.clockMs += net::SocketConnection::kConnectLimitMs + 1;
    connection->poll();
    EXPECT_EQ(connection->failures, 1);
    // The failure is reported before the connect thread has necessarily ended, so this may take
    // further polls. `peer` is still open, so the end cannot come from the server hanging up.
    EXPECT_TRUE(pollUntil(*connection, [&] { return connection->idle(); })) << "the connect thread ends";
    EXPECT_EQ(connection->connectionResult(), SecureSocketConnection::NoConnection);
    ::close(peer);
}

// The server writes two small records in one go and then keeps the connection open and
// quiet, so nothing more on the wire wakes a later read. Where the second record's last
// bytes come later, the first is read and the part of the second is nothing to read yet.
TEST_F(SecureSocketConnectionTest, RecordsThatArriveTogetherAreAllReadWithoutMoreTraffic) {
    struct Case {
        const char* name;
        size_t heldBack;
        const char* beforeTail;
    };
    const Case cases[] = {
        {"two whole records", 0, "firstsecond"},
        {"the second record's last bytes late", 3, "first"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        net::AddrInfoList addresses;
        net::ListenSocket listener;
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(entry && listener.bind(*entry) && listener.listen(1));
        std::atomic<bool> tailWanted{false}, received{false}, sent{false};
        // Bounded by the deadline, so the server thread ends and can be joined even if the test
        // never sets the flag.
        const auto waitFor = [](const std::atomic<bool>& flag) {
            const auto limit =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
            while (!flag && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
        };
        std::thread server([&] {
            pollfd waiting{listener.fd(), POLLIN, 0};
            if (::poll(&waiting, 1, int(testsupport::kDeadline * 1000)) != 1) return;
            const int peer = listener.accept();
            SSL_CTX* library = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(library, authority.serverCertificate());
            SSL_CTX_use_PrivateKey(library, authority.serverKey());
            SSL* session = SSL_new(library);
            SSL_set_fd(session, peer);
            if (SSL_accept(session) == 1) {
                // The records are made in memory and go out as one write (less the tail).
                BIO* records = BIO_new(BIO_s_mem());
                // The handshake went over the socket; from here on output collects in memory while
                // input still comes from the socket. The session takes ownership of `records` and
                // frees it.
                SSL_set0_wbio(session, records);
                if (SSL_write(session, "first", 5) == 5 && SSL_write(session, "second", 6) == 6) {
                    char* bytes = nullptr;
                    // Points into the memory buffer without copying, so the session must stay
                    // alive until the sends are done.
                    const size_t length = size_t(BIO_get_mem_data(records, &bytes));
                    // With 3 bytes held back, the head has the whole first record and all but 3
                    // bytes of the second.
                    const size_t head = length - each.heldBack;
                    sent = ::send(peer, bytes, head, 0) == ssize_t(head);
                    if (each.heldBack > 0) {
                        waitFor(tailWanted);
                        sent = sent && ::send(peer, bytes + head, each.heldBack, 0) == ssize_t(each.heldBack);
                    }
                }
                // Closing earlier would be traffic of its own and could wake the read under test.
                waitFor(received);
            }
            SSL_free(session);
            SSL_CTX_free(library);
            ::close(peer);
        });
        auto* connection = new RecordingSecureConnection(registry, &player, 40, kRootVersion);
        // EXPECT from here to the join: an ASSERT would return with the thread still joinable, and
        // its destructor would end the program.
        EXPECT_TRUE(connection->connect("127.0.0.1", listener.localPort()));
        EXPECT_TRUE(pollUntil(*connection, [&] { return connection->successes + connection->failures > 0; }));
        EXPECT_EQ(connection->successes, 1);
        EXPECT_TRUE(pollUntil(*connection, [&] { return connection->received == each.beforeTail; }))
            << "only \"" << connection->received << "\" was read";
        // Extra polls show that the text stays as it is, with the late record neither delivered in
        // part nor reported.
        for (int i = 0; i < 3; ++i) connection->poll();
        EXPECT_EQ(connection->received, each.beforeTail);
        EXPECT_EQ(connection->hasInput(), 0) << "bytes of an incomplete record are nothing to read";
        tailWanted = true;
        EXPECT_TRUE(pollUntil(*connection, [&] { return connection->received == "firstsecond"; }))
            << "only \"" << connection->received << "\" was read";
        // Lets the server close; the join then makes sure that `sent` is final and that the thread
        // no longer uses the loop's locals.
        received = true;
        server.join();
        EXPECT_TRUE(sent);
        // Counted as of the last poll, when the server still held the connection open.
        EXPECT_EQ(connection->closes, 0);
        connection->setState(SecureSocketConnection::Closed, true);
    }
}

TEST(ServerCertificateStatusTest, EveryResultCodeHasItsStatusText) {
    EXPECT_STREQ(net::serverCertificateStatus(false, SecureSocketConnection::Ok), "unknown");
    // The position is the result code, so the order pins the numbering: 0 is trusted, 5 expired, 6
    // principalMismatch and 12 the last. A code inserted in the middle would shift the rest.
    const char* const expected[] = {"trusted", "invalid", "invalid",           "invalid",
                                    "invalid", "expired", "principalMismatch", "untrustedSigners",
                                    "revoked", "invalid", "invalidChain",      "notYetValid",
                                    "invalid"};
    for (uint32_t code = 0; code < std::size(expected); ++code)
        EXPECT_STREQ(net::serverCertificateStatus(true, code), expected[code]) << code;
}

TEST(SecureSocketResultTest, HandshakeStatusesMapToTheirResultCodes) {
    // Several statuses share a result: the three about an unknown authority or root all become
    // UntrustedSigners, and a protocol error and an aborted connection both become
    // HandshakeFailed. The mapping is static and needs neither a socket nor the heap fixture.
    const std::pair<host::OSStatus, SecureSocketConnection::Result> cases[] = {
        {host::noErr, SecureSocketConnection::Ok},
        {host::errSSLPeerUnknownCA, SecureSocketConnection::UntrustedSigners},
        {host::errSSLNoRootCert, SecureSocketConnection::UntrustedSigners},
        {host::errSSLUnknownRootCert, SecureSocketConnection::UntrustedSigners},
        {host::errSSLCertExpired, SecureSocketConnection::CertificateExpired},
        {host::errSSLPeerCertRevoked, SecureSocketConnection::CertificateRevoked},
        {host::errSSLBadCert, SecureSocketConnection::CertificateInvalid},
        {host::errSSLCertNotYetValid, SecureSocketConnection::NotYetValid},
        {host::errSSLXCertChainInvalid, SecureSocketConnection::InvalidChain},
        {host::errSSLHostNameMismatch, SecureSocketConnection::PrincipalMismatch},
        {host::errSSLProtocol, SecureSocketConnection::HandshakeFailed},
        {host::errSSLClosedAbort, SecureSocketConnection::HandshakeFailed},
    };
    for (const auto& [status, result] : cases)
        EXPECT_EQ(SecureSocketConnection::resultOfHandshake(status), result) << status;
}

}  // namespace
