/*
 * Tests RTMP carried over HTTP by running a real transport against a loopback endpoint. Bytes the
 * transport posts pass through the server into a socket pair, where a scripted peer reads them;
 * the peer's bytes wait in the pair until the next send or idle request is answered. A test sets
 * up the server, builds and starts a transport, plays the connect, and then checks the tunnel
 * state, the request paths or the connect log. The server's settings are atomics, because it may
 * read them while the test changes them. The transport is reset before the server leaves scope.
 */
#include "net/rtmp/RtmptTunnel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>

#include "host/security/SecureTransport.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/net/RtmpTransportWorld.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using namespace nettest;

// An HTTP tunnel endpoint in front of a test peer: the bodies of "/send" go to the peer
// through a socket pair, and what the peer wrote comes back in the answers.
class TunnelServer {
public:
    // The server is created last because `serve` uses the pair and may run as soon as the server
    // exists.
    explicit TunnelServer(std::string identLine,
                          const testsupport::TestCertificateAuthority* authority = nullptr,
                          std::string sessionLine = "ABC123\n")
        : m_identLine(std::move(identLine)), m_sessionLine(std::move(sessionLine)) {
        socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair);
        // Only the server's end is non-blocking: `serve` drains it until a read finds nothing, and
        // a blocking read would hold up the answer there.
        fcntl(m_pair[1], F_SETFL, O_NONBLOCK);
        peer = std::make_unique<RtmpPeer>(m_pair[0], nullptr);
        server = std::make_unique<testsupport::LoopbackServer>(
            false,
            [this](const testsupport::HTTPRequest& request, const auto& write) { serve(request, write); },
            authority);
    }
    ~TunnelServer() {
        // Opening the gate first lets a held `serve` return; the server then goes before the
        // descriptor that `serve` uses is closed. The other end of the pair was handed to the peer
        // and is not closed here.
        answers.open();
        server.reset();
        peer.reset();
        ::close(m_pair[1]);
    }

    std::vector<std::string> paths() {
        std::vector<std::string> result;
        for (const auto& request : server->requests()) result.push_back(request.path);
        return result;
    }

    // How "/send" and "/idle" are answered: with a length, in chunks, or in chunks that
    // break off inside the last one.
    enum AnswerForm : int { kWithLength, kChunked, kChunkedCut };
    std::atomic<int> answerForm{kWithLength};
    // Leads each send or idle answer, ahead of the stream bytes. The session test shows its
    // effect: 0x09 brings the poll interval to 128, and 0x08, an even value, ends the connection.
    std::atomic<uint8_t> firstByte{0x01};
    // While set, "/send" and "/idle" are answered only once `answers` opens.
    std::atomic<bool> holdAnswers{false};
    // Counts up before the wait, so a test can tell that a request has arrived and is being held.
    std::atomic<int> heldAnswers{0};
    Zunder::Gate answers;
    std::unique_ptr<RtmpPeer> peer;
    std::unique_ptr<testsupport::LoopbackServer> server;

private:
    // The request path alone picks the branch. Ident, open and close are answered at once and with
    // a length, whatever `answerForm` and `holdAnswers` say; other paths share the last branch,
    // where only a send delivers its body to the peer.
    void serve(const testsupport::HTTPRequest& request, const testsupport::LoopbackServer::Write& write) {
        const std::string& path = request.path;
        if (path == "/ztq/ident2") {
            write(testsupport::answer(200, "", m_identLine));
        } else if (path == "/open/1") {
            write(testsupport::answer(200, "x-rtmpt-max-pipelined-requests:  4\r\n", m_sessionLine));
        } else if (path.rfind("/close/", 0) == 0) {
            write(testsupport::answer(200, "", "\x01"));
        } else {
            if (holdAnswers) {
                ++heldAnswers;
                answers.waitUntilOpen();
            }
            if (path.rfind("/send/", 0) == 0)
                (void)!::write(m_pair[1], request.body.data(), request.body.size());
            std::string body(1, char(firstByte.load()));
            char buffer[8192];
            // What the peer wrote so far; it writes its answers before the next poll.
            for (ssize_t got; (got = ::read(m_pair[1], buffer, sizeof buffer)) > 0;)
                body.append(buffer, size_t(got));
            write(answerForm == kWithLength ? testsupport::answer(200, "", body) : chunked(body));
        }
    }
    // A one-byte body gets the size line "1;n=1", with a chunk extension the client has to skip,
    // and then the closing zero chunk. When cut, the line says 6 for the same byte and nothing
    // follows, so the chunk ends five bytes short.
    std::string chunked(const std::string& body) const {
        const bool cut = answerForm == kChunkedCut;
        char size[32];
        std::snprintf(size, sizeof size, "%zx;n=1\r\n", body.size() + (cut ? 5 : 0));
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
               std::string(size) + body + (cut ? "" : "\r\n0\r\n\r\n");
    }

    std::string m_identLine;
    std::string m_sessionLine;
    int m_pair[2] = {-1, -1};
};

struct RtmptTunnelTest : RtmpTransportTest {
    // Unlike `connection.waitFor`, calls `done` without a lock and needs no signal, which suits
    // state kept by the tunnel or the server. At the deadline it returns false.
    bool waitUntil(const std::function<bool()>& done) {
        for (auto end =
                 std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms))
            if (done()) return true;
        return false;
    }
};

TEST_F(RtmptTunnelTest, ASessionOpensSendsPollsChangesItsIntervalAndEndsOnAnEvenByte) {
    TunnelServer tunnelServer("127.0.0.1\n");
    // Set before the start, since the ident request, the very first one, must already carry it.
    connection.options.contentType = "application/x-fcs";
    NetConnectionIO& io = make(environment());
    ASSERT_TRUE(io.start("127.0.0.1", tunnelServer.server->port(), NetConnectionIO::kRtmpt));
    expectConnect(*tunnelServer.peer);
    EXPECT_STREQ(io.protocolName(), "rtmpt");
    EXPECT_EQ(io.tunnel().maxPipelined(), 4);
    Bytes result = amfCommand("_result", 1);
    appendAmfNull(result);
    ASSERT_TRUE(tunnelServer.peer->sendCommand(result));
    ASSERT_TRUE(connection.waitFor([&] { return !connection.received.empty(); }));
    EXPECT_EQ(connection.received.front()->payload, result);

    // Takes effect with a later send or idle answer, so the test waits for the interval instead of
    // reading it at once.
    tunnelServer.firstByte = 0x09;
    EXPECT_TRUE(waitUntil([&] { return io.tunnel().pollInterval() == 128; }));
    tunnelServer.firstByte = 0x08;
    ASSERT_TRUE(waitStopped());
    // The session is closed with the transport, so the close request is looked for after the
    // reset.
    transport.reset();
    // The server takes the requests one by one; the close is the last one posted.
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<std::string> seen = tunnelServer.paths();
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& path) { return path.rfind("/close/", 0) == 0; });
    }));
    const std::vector<std::string> paths = tunnelServer.paths();
    ASSERT_GE(paths.size(), 5u);
    EXPECT_EQ(paths[0], "/ztq/ident2");
    EXPECT_EQ(paths[1], "/open/1");
    // Every later request carries the session and the next number: each number once, and
    // the close last. (The server may take pipelined requests out of order.)
    std::map<uint32_t, std::string> bySequence;
    const std::string session = "/ABC123/";
    // The first two paths, ident and open, carry no session. For "/send/ABC123/7", `at` is 5, the
    // command is "/send" and the number begins 8 characters later, giving 7.
    for (size_t i = 2; i < paths.size(); ++i) {
        const size_t at = paths[i].find(session);
        ASSERT_NE(at, std::string::npos) << paths[i];
        const auto sequence = uint32_t(std::stoul(paths[i].substr(at + session.size())));
        EXPECT_TRUE(bySequence.emplace(sequence, paths[i].substr(0, at)).second) << paths[i];
    }
    ASSERT_EQ(bySequence.size(), paths.size() - 2);
    // With distinct numbers, a largest one of count minus one leaves no room for a gap: six
    // requests must be numbered 0 to 5.
    EXPECT_EQ(bySequence.rbegin()->first, bySequence.size() - 1);
    EXPECT_EQ(bySequence.rbegin()->second, "/close") << "the session is closed with the transport";
    bool sawSend = false;
    for (const auto& [sequence, command] : bySequence) sawSend |= command == "/send";
    EXPECT_TRUE(sawSend);
    for (const auto& request : tunnelServer.server->requests())
        EXPECT_EQ(request.headers.at("Content-Type"), "application/x-fcs") << request.path;
}

// A chunked answer carries the stream as one with a length does; one that breaks off
// has lost bytes of it, and the connection ends instead of reading on.
TEST_F(RtmptTunnelTest, ChunkedAnswersCarryTheStreamAndOneThatBreaksOffEndsIt) {
    TunnelServer tunnelServer("127.0.0.1\n");
    tunnelServer.answerForm = TunnelServer::kChunked;
    NetConnectionIO& io = make(environment());
    ASSERT_TRUE(io.start("127.0.0.1", tunnelServer.server->port(), NetConnectionIO::kRtmpt));
    expectConnect(*tunnelServer.peer);
    Bytes result = amfCommand("_result", 1);
    appendAmfNull(result);
    ASSERT_TRUE(tunnelServer.peer->sendCommand(result));
    ASSERT_TRUE(connection.waitFor([&] { return !connection.received.empty(); }));
    EXPECT_EQ(connection.received.front()->payload, result);
    // Changed in mid-session, so the first answers were whole and a later one is cut. The test
    // never calls `close`: the stop has to come from the broken answer.
    tunnelServer.answerForm = TunnelServer::kChunkedCut;
    EXPECT_TRUE(waitStopped());
    transport.reset();
}

// The clock stands still, so the read of the held answer never times out: only the
// close can end it, and it does so without waiting for the answer.
TEST_F(RtmptTunnelTest, ACloseEndsTheReadOfAnAnswerThatIsHeld) {
    TunnelServer tunnelServer("127.0.0.1\n");
    net::NetConnectionEnvironment env = environment();
    env.clock = [] { return 0u; };
    NetConnectionIO& io = make(std::move(env));
    ASSERT_TRUE(io.start("127.0.0.1", tunnelServer.server->port(), NetConnectionIO::kRtmpt));
    expectConnect(*tunnelServer.peer);
    tunnelServer.holdAnswers = true;
    // Closing before a request is held would not exercise the read that waits.
    ASSERT_TRUE(waitUntil([&] { return tunnelServer.heldAnswers > 0; }));
    io.close(1);
    EXPECT_TRUE(waitStopped());
    transport.reset();
}

// Each case starts a session at `host` and lets the ident answer name another. The connect log
// shows where the open was tried, and the tunnel's own host where the session ended up.
TEST_F(RtmptTunnelTest, AnIdentAnswerMovesTheSessionOnlyWithinTheRules) {
    struct Case {
        const char* name;
        const char* host;
        const char* identLine;
        bool checkRefuses;
        std::vector<std::string> hosts;  // the first connects: ident, then opens
        const char* sessionHost;
    };
    // In the first case the private address leads to a closed port, so the open fails there and
    // goes back to the first host, which makes three connects. The overlong line is 40 digits
    // before its line end.
    const Case cases[] = {
        {"a loopback host follows a private ident, then falls back once",
         "127.0.0.1",
         "10.0.0.7\n",
         false,
         {"127.0.0.1", "10.0.0.7", "127.0.0.1"},
         "127.0.0.1"},
        {"a public host ignores a loopback ident",
         "203.0.113.5",
         "127.0.0.1\n",
         false,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"a public host ignores another loopback address",
         "203.0.113.5",
         "127.0.0.2",
         false,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"a public host ignores a private ident",
         "203.0.113.5",
         "192.168.1.20\n",
         false,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"a public host ignores a link-local ident",
         "203.0.113.5",
         "169.254.0.9\n",
         false,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"a public host ignores a mapped loopback ident",
         "203.0.113.5",
         "::ffff:127.0.0.1\n",
         false,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"a public host ignores the unspecified address",
         "203.0.113.5",
         "0.0.0.0\n",
         false,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"a public host follows a public ident",
         "203.0.113.5",
         "203.0.113.9\n",
         false,
         {"203.0.113.5", "203.0.113.9"},
         "203.0.113.9"},
        {"the connect check refuses the ident",
         "203.0.113.5",
         "203.0.113.9\n",
         true,
         {"203.0.113.5", "203.0.113.5"},
         "203.0.113.5"},
        {"an answer that is no address",
         "127.0.0.1",
         "hello\n",
         false,
         {"127.0.0.1", "127.0.0.1"},
         "127.0.0.1"},
        {"a line of 40 bytes or more",
         "127.0.0.1",
         "1111111111222222222233333333334444444444\n",
         false,
         {"127.0.0.1", "127.0.0.1"},
         "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelServer tunnelServer(c.identLine);
        log->attempts.clear();
        const auto port = uint16_t(tunnelServer.server->port());
        // Both public hosts lead to the same tunnel server on loopback; the private one leads to a
        // port where nothing listens.
        log->redirects = {
            {"203.0.113.5", port}, {"203.0.113.9", port}, {"10.0.0.7", uint16_t(closedLoopbackPort())}};
        net::NetConnectionEnvironment env = environment();
        // The check captures this by reference, so it must live until the transport is reset at
        // the end of the loop body.
        std::vector<std::string> checked;
        if (c.checkRefuses)
            env.connectCheck = [&](const std::string& host, int32_t) {
                checked.push_back(host);
                return false;
            };
        NetConnectionIO& io = make(std::move(env));
        ASSERT_TRUE(io.start(c.host, port, NetConnectionIO::kRtmpt));
        expectConnect(*tunnelServer.peer);
        EXPECT_EQ(io.tunnel().host(), c.sessionHost);
        std::vector<std::string> hosts;
        for (const Attempt& attempt : log->all()) hosts.push_back(attempt.host);
        // Compares only the first connects, as more may follow once the session runs. A log
        // shorter than expected keeps its size and fails the comparison.
        hosts.resize(std::min(hosts.size(), c.hosts.size()));
        EXPECT_EQ(hosts, c.hosts);
        if (c.checkRefuses) {
            // The check is asked once, about the ident's host and not about the host given to
            // `start`.
            EXPECT_EQ(checked, std::vector<std::string>{"203.0.113.9"});
        }
        io.close(1);
        ASSERT_TRUE(waitStopped());
        transport.reset();
    }
}

TEST_F(RtmptTunnelTest, ASessionIdOfThirtyTwoCharactersOrNoneFailsTheOpen) {
    struct Case {
        const char* name;
        std::string line;
        bool opens;
    };
    // The limit lies between 31 and 32 characters, not counting the line end; without a line end
    // even a short id is refused.
    const Case cases[] = {
        {"31 characters", std::string(31, 'S') + "\n", true},
        {"32 characters", std::string(32, 'S') + "\n", false},
        {"an empty line", "\n", false},
        {"no line end", "ABC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelServer tunnelServer("", nullptr, c.line);
        NetConnectionIO& io = make(environment());
        ASSERT_TRUE(io.start("127.0.0.1", tunnelServer.server->port(), NetConnectionIO::kRtmpt));
        if (c.opens) {
            expectConnect(*tunnelServer.peer);
            EXPECT_TRUE(io.tunnel().hasSession());
            io.close(1);
        }
        // A refused open has to stop the transport by itself, as only the case that opens calls
        // `close`.
        ASSERT_TRUE(waitStopped());
        const std::vector<std::string> paths = tunnelServer.paths();
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/open/1"), 1);
        if (!c.opens) {
            EXPECT_EQ(paths.size(), 2u) << "nothing follows a failed open";
        }
        transport.reset();
    }
}

TEST_F(RtmptTunnelTest, ASecureTunnelAsksForNoIdent) {
    testsupport::TestCertificateAuthority authority;
    // The test server's certificate is issued under this root, so the root must be in place before
    // the handshake.
    ASSERT_TRUE(host::SecTrustStoreReplaceRoots(authority.rootPem()));
    TunnelServer tunnelServer("127.0.0.1\n", &authority);
    NetConnectionIO& io = make(environment());
    ASSERT_TRUE(io.start("127.0.0.1", tunnelServer.server->port(), NetConnectionIO::kRtmps));
    expectConnect(*tunnelServer.peer);
    EXPECT_STREQ(io.protocolName(), "rtmps");
    EXPECT_EQ(io.kind(), NetConnectionIO::kSecureTunnel);
    EXPECT_EQ(tunnelServer.paths().front(), "/open/1");
    io.close(1);
    ASSERT_TRUE(waitStopped());
    transport.reset();
    host::SecTrustStoreReplaceRoots("");
}

}  // namespace
