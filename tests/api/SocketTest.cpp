// Socket and XMLSocket driven as scripts drive them, against peers on the loopback
// interface (ephemeral ports, every wait with a deadline in real time, never a count of
// turns, which a starved machine may not finish the work in) and on virtual time for the
// connect time-outs: the events of a connection in order, typed data both ways in either
// byte order, a refused port, the player's socket settings, the natives' own errors, the
// time-out of a connect whose policy check never answers, a slow reader of a large
// transfer (memory bounded, no byte lost), the XML socket's zero-byte framing, and a
// server socket that hands the connections it accepts to the script.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "api/net/sockets/SocketObject.h"
#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "base/vmpi/ClockSource.h"
#include "net/sockets/SocketConnection.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/support/TestTime.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Events = std::vector<std::string>;

constexpr auto kDeadline = 10s;

// The loopback address of that family with `port`; its length.
socklen_t loopbackAddress(bool v6, int port, sockaddr_storage& address) {
    address = {};
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        in6->sin6_port = htons(uint16_t(port));
        return sizeof(sockaddr_in6);
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    in4->sin_family = AF_INET;
    in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in4->sin_port = htons(uint16_t(port));
    return sizeof(sockaddr_in);
}

// A listening socket on the loopback interface and the one connection it accepts, driven
// from the test's thread with a deadline on every wait.
class LoopbackPeer {
public:
    explicit LoopbackPeer(bool v6 = false) {
        m_listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length = loopbackAddress(v6, 0, address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 4) != 0)
            return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~LoopbackPeer() {
        closeConnection();
        if (m_listener >= 0) ::close(m_listener);
    }
    int port() const { return m_port; }
    // Takes the waiting connection, when one came.
    bool accept() {
        if (m_connection >= 0) return true;
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1) return false;
        m_connection = ::accept(m_listener, nullptr, nullptr);
        return m_connection >= 0;
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What has arrived, without waiting.
    std::string receive() {
        std::string got;
        char buffer[4096];
        pollfd readable{m_connection, POLLIN, 0};
        while (::poll(&readable, 1, 0) == 1) {
            const ssize_t count = ::recv(m_connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            got.append(buffer, size_t(count));
        }
        return got;
    }
    void closeConnection() {
        if (m_connection >= 0) ::close(m_connection);
        m_connection = -1;
    }
    int connection() const { return m_connection; }

private:
    int m_listener = -1;
    int m_connection = -1;
    int m_port = 0;
};

class SocketTest : public PlayerStageWorld<coreplayer::CorePlayer> {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        PlayerStageWorld::SetUp();
    }
    void beforeStage() override { player->attachGlobals(globals); }
    // The player waits for its busy operations on the process clock when it closes: the
    // real one by then.
    void TearDown() override {
        globals.asyncManager->cancelAll();
        m_clockScope.reset();
        PlayerStageWorld::TearDown();
    }

    // Code of content of `sandbox`, version `version`, from `url`.
    coreplayer::PlayerCodeContext* content(int32_t sandbox, int32_t version = 30,
                                           const std::string& url = "file:///content/movie.swf") {
        SecurityContext* security = player->securityContexts.getContextInSandbox(url, version, true, sandbox);
        return movieCodeContext(*this, *player, version, security);
    }
    // A new object of the vantor.net class `name` whose events the describing listener hears.
    Atom listened(const char* name) {
        MethodFrameScope frame(core, content(SecurityContext::kApplication));
        const Atom target = keep(construct(definition(name, "vantor.net")));
        for (const char* type :
             {"connect", "close", "ioError", "securityError", "socketData", "outputProgress", "data"})
            call(target, "addEventListener", {text(type), listeners->listener("describer")});
        return target;
    }
    void connect(Atom socket, const char* host, int port, int32_t sandbox = SecurityContext::kApplication,
                 int32_t version = 30, const std::string& url = "file:///content/movie.swf") {
        MethodFrameScope frame(core, content(sandbox, version, url));
        call(socket, "connect", {host ? text(host) : kNullObjectAtom, intToAtom(port)});
    }
    // The events described since the last call: each type with its counters, error id
    // or data; the log is cleared.
    Events events() {
        Events shown;
        for (const std::string& event : ListenerLog::ofThisThread().descriptions) {
            const size_t type = event.find("type=\"") + 6;
            std::string line = event.substr(type, event.find('"', type) - type);
            for (const char* field : {"bytesLoaded=", "bytesTotal=", "bytesPending=", "errorID="})
                if (const size_t at = event.find(field); at != std::string::npos)
                    line += " " + event.substr(at, event.find_first_of(" ]", at) - at);
            if (const size_t at = event.find("data=\""); at != std::string::npos)
                line += " " + event.substr(at, event.find('"', at + 6) + 1 - at);
            shown.push_back(line);
        }
        ListenerLog::ofThisThread().descriptions.clear();
        return shown;
    }
    // One turn of the player's network work: the policy files, then every live socket.
    void pollOnce() {
        coreplayer::enterPlayer(*player, [&] {
            player->doNetworkStep();
            net::pollAllSockets(*globals.asyncManager, &player->asyncMessageOwner, false);
        });
        player->pumpAsyncMessagesIfIdle(100);
    }
    // Polls (and lets `peer` accept) until `done` or the deadline.
    bool pollUntil(const std::function<bool()>& done, LoopbackPeer* peer = nullptr) {
        for (auto end = std::chrono::steady_clock::now() + kDeadline;
             std::chrono::steady_clock::now() < end;) {
            if (peer) peer->accept();
            pollOnce();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // Polls for `span` of real time: the work of the connections runs meanwhile, on
    // whatever share of the machine it gets.
    void pollFor(std::chrono::milliseconds span) {
        for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
            pollOnce();
            std::this_thread::sleep_for(1ms);
        }
    }
    // Polls until an event was described; the events seen.
    Events pollForEvents(LoopbackPeer* peer = nullptr) {
        Events seen;
        pollUntil(
            [&] {
                for (const std::string& event : events()) seen.push_back(event);
                return !seen.empty();
            },
            peer);
        return seen;
    }
    // Moves virtual time on and fires the interval timers that are due.
    void advance(uint32_t milliseconds) {
        clock.advance(uint64_t(milliseconds) * kMillisecond);
        coreplayer::enterPlayer(*player, [&] { player->intervalManager.fireDueTimers(); });
    }
    std::string readText(Atom socket, uint32_t length) {
        return textOf(call(socket, "readUTFBytes", {uintToAtom(length)}));
    }
    uint32_t available(Atom socket) { return uint32_t(core->toNumber(get(socket, "bytesAvailable"))); }
    Atom connected(LoopbackPeer& peer, const char* host = "127.0.0.1") {
        const Atom socket = listened("Socket");
        connect(socket, host, peer.port());
        EXPECT_EQ(pollForEvents(&peer), Events{"connect"});
        EXPECT_TRUE(peer.accept());
        return socket;
    }

    Zunder::VirtualClock clock;
    coreplayer::CoreGlobals globals;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

// Typed values go out in the socket's byte order once flushed; what the peer sends comes
// as "socketData" with the count of new bytes, and reads take it in the same order. A
// read that finds too few bytes leaves them; a close by the peer is "close".
TEST_F(SocketTest, AConnectionCarriesTypedDataBothWaysAndReportsThePeersClose) {
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "::1" : "127.0.0.1");
        LoopbackPeer peer(v6);
        ASSERT_GT(peer.port(), 0);
        const Atom socket = connected(peer, v6 ? "::1" : "127.0.0.1");
        EXPECT_EQ(get(socket, "connected"), kTrueAtom);

        call(socket, "writeInt", {intToAtom(0x01020304)});
        set(socket, "endian", text("littleEndian"));
        call(socket, "writeShort", {intToAtom(0x0506)});
        call(socket, "writeUTF", {text("hi")});
        EXPECT_EQ(core->toNumber(get(socket, "bytesPending")), 10);
        EXPECT_EQ(peer.receive(), "") << "nothing leaves before the flush";
        call(socket, "flush");
        std::string sent;
        pollUntil([&] { return (sent += peer.receive()).size() >= 10; });
        EXPECT_EQ(sent, std::string("\x01\x02\x03\x04\x06\x05\x02\x00hi", 10));
        EXPECT_EQ(core->toNumber(get(socket, "bytesPending")), 0);
        events();

        peer.send(std::string("\x00\x00\x00\x2a\x07\x00\x00", 7));
        EXPECT_EQ(pollForEvents(), Events{"socketData bytesLoaded=7 bytesTotal=0"});
        set(socket, "endian", text("bigEndian"));
        EXPECT_EQ(core->toInt32(call(socket, "readInt")), 42);
        EXPECT_EQ(raised([&] { call(socket, "readInt"); }).errorId, ErrorId::EndOfFileEncountered);
        EXPECT_EQ(available(socket), 3u) << "a failed read leaves the bytes";
        EXPECT_EQ(core->toInt32(call(socket, "readByte")), 7);

        peer.closeConnection();
        EXPECT_EQ(pollForEvents(), Events{"close"});
        EXPECT_EQ(get(socket, "connected"), kFalseAtom);
        EXPECT_EQ(raised([&] { call(socket, "readByte"); }).errorId, PlayerErrorId::InvalidSocket);
    }
}

TEST_F(SocketTest, ThePeersAddressesAreForApplicationContentOnly) {
    LoopbackPeer peer;
    const Atom socket = connected(peer);
    {
        MethodFrameScope frame(core, content(SecurityContext::kApplication));
        EXPECT_EQ(textOf(get(socket, "remoteAddress")), "127.0.0.1");
        EXPECT_EQ(core->toInt32(get(socket, "remotePort")), peer.port());
        EXPECT_EQ(textOf(get(socket, "localAddress")), "127.0.0.1");
        EXPECT_GT(core->toInt32(get(socket, "localPort")), 0);
    }
    MethodFrameScope frame(core, content(SecurityContext::kRemote));
    EXPECT_EQ(raised([&] { get(socket, "remotePort"); }).errorId, PlayerErrorId::ApplicationFeatureOnly);
}

// A close made by the script sends no "close"; the socket can connect again afterwards.
TEST_F(SocketTest, CloseByTheScriptIsSilentAndTheSocketConnectsAgain) {
    LoopbackPeer peer;
    const Atom socket = connected(peer);
    call(socket, "close");
    EXPECT_EQ(get(socket, "connected"), kFalseAtom);
    pollFor(100ms);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(raised([&] { call(socket, "close"); }).errorId, PlayerErrorId::InvalidSocket);

    peer.closeConnection();
    connect(socket, "127.0.0.1", peer.port());
    EXPECT_EQ(pollForEvents(&peer), Events{"connect"});
}

// Output progress is reported to content from version 13 on.
TEST_F(SocketTest, AFlushReportsOutputProgressFromVersionThirteen) {
    for (const int32_t version : {12, 13}) {
        LoopbackPeer peer;
        const Atom socket = listened("Socket");
        connect(socket, "127.0.0.1", peer.port(), SecurityContext::kApplication, version);
        EXPECT_EQ(pollForEvents(&peer), Events{"connect"});
        call(socket, "writeUTFBytes", {text("abc")});
        call(socket, "flush");
        const Events expected =
            version >= 13 ? Events{"outputProgress bytesTotal=3 bytesPending=0"} : Events{};
        EXPECT_EQ(events(), expected) << version;
        call(socket, "close");
    }
}

// An empty host is the host of the content's own URL.
TEST_F(SocketTest, AnEmptyHostConnectsToTheContentsOwnHost) {
    LoopbackPeer peer;
    const Atom socket = listened("Socket");
    connect(socket, "", peer.port(), SecurityContext::kApplication, 30, "http://127.0.0.1/movie.swf");
    EXPECT_EQ(pollForEvents(&peer), Events{"connect"});
}

TEST_F(SocketTest, ARefusedPortIsAnIoError) {
    int port;
    {
        LoopbackPeer closed;
        port = closed.port();
    }
    const Atom socket = listened("Socket");
    connect(socket, "127.0.0.1", port);
    EXPECT_EQ(pollForEvents(), Events{"ioError errorID=2031"});
    EXPECT_EQ(get(socket, "connected"), kFalseAtom);
    advance(30000);
    EXPECT_EQ(events(), Events{}) << "the time-out was stopped";
}

// With sockets disabled, only the hosts the settings name (in any case) are reached; any
// other is refused with a security error at once.
TEST_F(SocketTest, DisabledSocketsReachOnlyTheHostsTheSettingsName) {
    LoopbackPeer peer;
    globals.disableSockets = true;
    globals.enableSocketsTo = {"elsewhere.test"};
    const Atom refused = listened("Socket");
    connect(refused, "127.0.0.1", peer.port());
    EXPECT_EQ(events(), Events{"securityError errorID=2048"});
    EXPECT_EQ(get(refused, "connected"), kFalseAtom);
    globals.enableSocketsTo = {"LocalHost"};
    const Atom allowed = listened("Socket");
    connect(allowed, "localhost", peer.port());
    EXPECT_EQ(pollForEvents(&peer), Events{"connect"});
}

TEST_F(SocketTest, TheNativesRaiseTheirErrors) {
    const Atom socket = keep(construct(definition("Socket", "vantor.net")));
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t errorId;
    };
    const Case cases[] = {
        {"port 65536", [&] { connect(socket, "127.0.0.1", 65536); }, PlayerErrorId::InvalidSocketPort},
        {"port -1", [&] { connect(socket, "127.0.0.1", -1); }, PlayerErrorId::InvalidSocketPort},
        {"local-with-filesystem content",
         [&] { connect(socket, "127.0.0.1", 80, SecurityContext::kLocalWithFile); },
         PlayerErrorId::LocalFileSocketRefused},
        {"networking none",
         [&] {
             player->networkingMode = coreplayer::CorePlayer::kNetworkingNone;
             connect(socket, "127.0.0.1", 80);
         },
         PlayerErrorId::NetworkingNotAllowed},
        {"readByte", [&] { call(socket, "readByte"); }, PlayerErrorId::InvalidSocket},
        {"readBytes", [&] { call(socket, "readBytes", {bytes}); }, PlayerErrorId::InvalidSocket},
        {"writeInt", [&] { call(socket, "writeInt", {intToAtom(1)}); }, PlayerErrorId::InvalidSocket},
        {"flush", [&] { call(socket, "flush"); }, PlayerErrorId::InvalidSocket},
        {"bytesAvailable", [&] { get(socket, "bytesAvailable"); }, PlayerErrorId::InvalidSocket},
        {"bytesPending", [&] { get(socket, "bytesPending"); }, PlayerErrorId::InvalidSocket},
        {"close", [&] { call(socket, "close"); }, PlayerErrorId::InvalidSocket},
        {"objectEncoding 1", [&] { set(socket, "objectEncoding", number(1)); },
         PlayerErrorId::InvalidEnumeration},
        {"endian in capitals", [&] { set(socket, "endian", text("BIGENDIAN")); },
         PlayerErrorId::InvalidEnumeration},
        {"endian null", [&] { set(socket, "endian", kNullObjectAtom); }, PlayerErrorId::NullParameter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised(c.call).errorId, c.errorId) << c.what;
        EXPECT_EQ(get(socket, "connected"), kFalseAtom) << c.what;
    }
    player->networkingMode = coreplayer::CorePlayer::kNetworkingAll;
    EXPECT_EQ(events(), Events{}) << "refused connects dispatch nothing";
    EXPECT_EQ(textOf(get(socket, "endian")), "bigEndian");
    set(socket, "objectEncoding", number(0));
    EXPECT_EQ(core->toNumber(get(socket, "objectEncoding")), 0);
    MethodFrameScope frame(core, content(SecurityContext::kApplication));
    EXPECT_EQ(get(socket, "remoteAddress"), kNullStringAtom);
    EXPECT_EQ(core->toInt32(get(socket, "localPort")), 0);
}

TEST_F(SocketTest, TheTimeOutKeepsItsShortestValue) {
    const Atom socket = keep(construct(definition("Socket", "vantor.net")));
    EXPECT_EQ(core->toNumber(get(socket, "timeout")), 20000);
    for (const auto& [value, stored] : {std::pair{100, 250}, {250, 250}, {251, 251}, {0, 250}}) {
        set(socket, "timeout", number(value));
        EXPECT_EQ(core->toNumber(get(socket, "timeout")), stored) << value;
    }
}

// Remote content needs the policy server's word; one that never answers leaves the
// connect waiting until the time-out reports the security error prepared at connect,
// on virtual time.
TEST_F(SocketTest, AConnectWhosePolicyNeverComesTimesOutWithASecurityError) {
    LoopbackPeer silentPolicyServer;
    LoopbackPeer target;
    globals.socketPolicyPort = uint32_t(silentPolicyServer.port());
    struct Case {
        int32_t timeout;  // 0: never set
        uint32_t expires;
    };
    for (const Case& c : {Case{0, 20000}, Case{10, 250}}) {
        SCOPED_TRACE(c.timeout);
        const Atom socket = listened("Socket");
        if (c.timeout) set(socket, "timeout", number(c.timeout));
        connect(socket, "127.0.0.1", target.port(), SecurityContext::kRemote, 30,
                "http://127.0.0.1/movie.swf");
        pollFor(100ms);
        advance(c.expires - 1);
        EXPECT_EQ(events(), Events{});
        advance(1);
        EXPECT_EQ(events(), Events{"securityError errorID=0"}) << "the event prepared at connect";
        EXPECT_EQ(get(socket, "connected"), kFalseAtom);
        // The connect never reached the target: the most that may have come there is a
        // policy request, as the master's time-out has the target's own port asked.
        const std::string request("<policy-file-request/>", sizeof "<policy-file-request/>");
        while (target.accept()) {
            const std::string got = target.receive();
            EXPECT_EQ(got, request.substr(0, got.size())) << "the target got more than a policy request";
            target.closeConnection();
        }
        call(socket, "close");
    }
    // The policy requests end: their readers see the server go.
    while (silentPolicyServer.accept()) silentPolicyServer.closeConnection();
}

// A peer sends far more than the bound of unread bytes to a script that reads a little
// at a time: the socket stops reading at the bound (the peer waits), and every byte
// arrives, in order.
TEST_F(SocketTest, ASlowReaderOfALargeTransferStaysBoundedAndLosesNothing) {
    LoopbackPeer peer;
    const Atom socket = connected(peer);
    ASSERT_EQ(get(socket, "connected"), kTrueAtom);
    ASSERT_GE(peer.connection(), 0);
    constexpr size_t kTotal = size_t(64) << 20;
    const auto patternAt = [](size_t index) { return uint8_t((index * 131 + (index >> 16)) & 0xFF); };
    // Stopped and joined when the test leaves this scope by any way, a failed assertion
    // or a script error included.
    std::jthread sender([&](std::stop_token stop) {
        std::vector<uint8_t> block(65536);
        const auto end = std::chrono::steady_clock::now() + 60s;
        for (size_t sent = 0;
             sent < kTotal && !stop.stop_requested() && std::chrono::steady_clock::now() < end;) {
            for (size_t i = 0; i < block.size(); ++i) block[i] = patternAt(sent + i);
            size_t offset = 0;
            while (offset < block.size() && !stop.stop_requested() &&
                   std::chrono::steady_clock::now() < end) {
                pollfd writable{peer.connection(), POLLOUT, 0};
                if (::poll(&writable, 1, 20) != 1) continue;
                const ssize_t count =
                    ::send(peer.connection(), block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
                if (count <= 0) return;
                offset += size_t(count);
            }
            sent += offset;
        }
    });
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    size_t received = 0, largestHeld = 0;
    bool inOrder = true;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (received < kTotal && inOrder && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 8; ++i) pollOnce();
        // The loop runs as often as the transfer takes: it reads through the natives, so
        // that no answer is kept per turn.
        auto* native = static_cast<SocketObject*>(atomObject(socket));
        largestHeld = std::max<size_t>(largestHeld, native->get_bytesAvailable());
        const uint32_t take = std::min<uint32_t>(native->get_bytesAvailable(), 65536);
        if (take == 0) continue;
        auto* array = static_cast<ByteArrayObject*>(atomObject(bytes));
        array->set_length(0);
        native->readBytes(array, 0, take);
        const uint8_t* data = array->byteArray().readableArray();
        for (uint32_t i = 0; i < take && inOrder; ++i) inOrder = data[i] == patternAt(received + i);
        received += take;
        events();
    }
    sender.request_stop();
    sender.join();
    EXPECT_TRUE(inOrder) << "at byte " << received;
    EXPECT_EQ(received, kTotal);
    EXPECT_LE(largestHeld, size_t(SocketObject::kReceiveBound) + net::SocketConnection::kReceiveBytes);
}

// Messages split at zero bytes, several in one block, one across blocks; a message goes
// out followed by one zero byte, an XML value in its XML form.
TEST_F(SocketTest, AnXmlSocketFramesMessagesWithZeroBytes) {
    LoopbackPeer peer;
    const Atom socket = listened("XMLSocket");
    connect(socket, "127.0.0.1", peer.port());
    EXPECT_EQ(pollForEvents(&peer), Events{"connect"});
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(get(socket, "connected"), kTrueAtom);

    peer.send(std::string("a\0b\0c", 5));
    EXPECT_EQ(pollForEvents(), (Events{"data data=\"a\"", "data data=\"b\""}));
    peer.send(std::string("d\0", 2));
    EXPECT_EQ(pollForEvents(), Events{"data data=\"cd\""});

    const Atom xml = construct(definition("XML"), {text("<m a=\"1\"/>")});
    call(socket, "send", {xml});
    call(socket, "send", {text("plain")});
    std::string sent;
    const std::string expected("<m a=\"1\"/>\0plain\0", 17);
    pollUntil([&] { return (sent += peer.receive()).size() >= expected.size(); });
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(raised([&] { call(socket, "send", {kNullObjectAtom}); }).errorId, ErrorId::NullObjectReference);

    peer.closeConnection();
    EXPECT_EQ(pollForEvents(), Events{"close"});
    EXPECT_EQ(get(socket, "connected"), kFalseAtom);
}

// A client of a listening server socket becomes a connected Socket of the script, whose
// data and close come as for any socket; `close` of the server socket dispatches nothing
// and leaves it closed for good.
TEST_F(SocketTest, AServerSocketHandsEachAcceptedConnectionToTheScript) {
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        const Atom server = listened("ServerSocket");
        EXPECT_EQ(get(server, "bound"), kFalseAtom);
        call(server, "bind", {intToAtom(0), text(address)});
        EXPECT_EQ(get(server, "bound"), kTrueAtom);
        EXPECT_EQ(textOf(get(server, "localAddress")), address);
        const int port = core->toInt32(get(server, "localPort"));
        ASSERT_GT(port, 0);
        call(server, "listen");
        EXPECT_EQ(get(server, "listening"), kTrueAtom);

        const bool v6 = std::strchr(address, ':') != nullptr;
        const int client = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage target;
        const socklen_t length = loopbackAddress(v6, port, target);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&target), length), 0);
        ListenerLog::ofThisThread().acceptedSockets.clear();
        EXPECT_EQ(pollForEvents(), Events{"connect"});
        ASSERT_EQ(ListenerLog::ofThisThread().acceptedSockets.size(), 1u);
        const Atom accepted = keep(ListenerLog::ofThisThread().acceptedSockets[0]);
        EXPECT_EQ(get(accepted, "connected"), kTrueAtom);
        for (const char* type : {"socketData", "close"})
            call(accepted, "addEventListener", {text(type), listeners->listener("describer")});

        ASSERT_EQ(::send(client, "ping", 4, MSG_NOSIGNAL), 4);
        EXPECT_EQ(pollForEvents(), Events{"socketData bytesLoaded=4 bytesTotal=0"});
        EXPECT_EQ(readText(accepted, 4), "ping");
        call(accepted, "writeUTFBytes", {text("pong")});
        call(accepted, "flush");
        events();
        char answer[4] = {};
        pollfd readable{client, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 5000), 1);
        EXPECT_EQ(::recv(client, answer, 4, 0), 4);
        EXPECT_EQ(std::string(answer, 4), "pong");
        ::close(client);
        EXPECT_EQ(pollForEvents(), Events{"close"});

        call(server, "close");
        EXPECT_EQ(get(server, "listening"), kFalseAtom);
        EXPECT_EQ(get(server, "bound"), kFalseAtom);
        pollFor(100ms);
        EXPECT_EQ(events(), Events{}) << "close by the script dispatches nothing";
        EXPECT_EQ(raised([&] {
                      call(server, "bind", {intToAtom(0), text(address)});
                  }).errorId,
                  PlayerErrorId::InvalidSocket);
    }
}

TEST_F(SocketTest, AServerSocketRefusesBadArgumentsAndContentOutsideTheApplication) {
    {
        MethodFrameScope frame(core, content(SecurityContext::kRemote));
        EXPECT_EQ(raised([&] { construct(definition("ServerSocket", "vantor.net")); }).errorId,
                  PlayerErrorId::ApplicationFeatureOnly);
    }
    const Atom server = listened("ServerSocket");
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t errorId;
    };
    const Case cases[] = {
        {"listen before bind", [&] { call(server, "listen"); }, PlayerErrorId::InvalidSocket},
        {"close before bind", [&] { call(server, "close"); }, PlayerErrorId::InvalidSocket},
        {"port 65536",
         [&] {
             call(server, "bind", {intToAtom(65536), text("127.0.0.1")});
         },
         PlayerErrorId::InvalidSocketPort},
        {"a host name",
         [&] {
             call(server, "bind", {intToAtom(0), text("localhost")});
         },
         ErrorId::InvalidParam},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.call).errorId, c.errorId) << c.what;
    EXPECT_EQ(get(server, "bound"), kFalseAtom);
    EXPECT_EQ(get(server, "localAddress"), kNullStringAtom);
    call(server, "bind", {intToAtom(0), text("127.0.0.1")});
    EXPECT_EQ(raised([&] { call(server, "listen", {intToAtom(-1)}); }).errorId, ErrorId::IndexOutOfBounds);
    EXPECT_EQ(raised([&] {
                  call(server, "bind", {intToAtom(0), text("127.0.0.1")});
              }).errorId,
              PlayerErrorId::InvalidSocket);
}

// The connect event keeps the socket it is given, shares it with its clone, and its text
// has no event phase.
TEST_F(SocketTest, TheConnectEventKeepsItsSocketAndPrintsNoPhase) {
    const Atom socket = keep(construct(definition("Socket", "vantor.net")));
    const Atom event = keep(construct(definition("ServerSocketConnectEvent", "vantor.events"),
                                      {text("connect"), kFalseAtom, kTrueAtom, socket}));
    const Atom copy = keep(call(event, "clone"));
    EXPECT_EQ(get(copy, "socket"), socket);
    EXPECT_EQ(
        textOf(call(copy, "toString")),
        "[ServerSocketConnectEvent type=\"connect\" bubbles=false cancelable=true socket=[object Socket]]");
}

}  // namespace
}  // namespace Quenvar
