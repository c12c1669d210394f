// The legacy movies' XMLSocket through its natives, against a listener on the loopback
// interface (a port the system picks, every wait with a deadline) and on virtual time for
// the connect deadlines: messages out each ended by a zero byte, messages in split at
// zero bytes across blocks, the handlers a connect, a refusal and a close reach, a connect
// tried again by host name after the host's known address refused, and the calls that
// answer false.

#include <gtest/gtest.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyLocalConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/vmpi/ClockSource.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketConnection.h"
#include "net/sockets/SocketPolicyConnect.h"
#include "net/sockets/SocketResolve.h"
#include "player/core/PlayerEntry.h"
#include "tests/api/AddressGivingPlayer.h"
#include "tests/api/LegacyNativeCalls.h"
#include "tests/api/NetworkWorld.h"
#include "tests/support/TestTime.h"

namespace Quenvar {
namespace {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;
using LegacyAtom = avm1::ScriptAtom;
using Heard = std::vector<std::string>;

const char* const kHandlerNames[] = {"onConnect", "onData", "onClose"};

// What the handlers heard, in order: "handler(argument)".
Heard& heard() {
    static Heard calls;
    return calls;
}

void recordingHandler(avm1::NativeCallInfo& call) {
    heard().push_back(std::string(kHandlerNames[call.nativeData]) + "(" +
                      (call.argc ? avm1::textOfAtom(call.player, call.args[0]) : "") + ")");
}

// `Player` is the player class the world makes.
template <class Player = coreplayer::CorePlayer>
class LegacyXMLSocketWorld : public NetworkWorldOf<Player> {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        NetworkWorldOf<Player>::SetUp();
        heard().clear();
        const addrinfo* entry =
            m_addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(entry && listener.bind(*entry) && listener.listen(4));
    }
    void TearDown() override {
        if (peer >= 0) ::close(peer);
        NetworkWorldOf<Player>::TearDown();
        m_clockScope.reset();
    }

    // A legacy object kept by the global object, with the recording handlers and, when
    // given, a "timeout" member.
    avm1::ScriptObject* xmlSocket(std::optional<double> timeout = std::nullopt) {
        avm1::ScriptObject* object = keptLegacyObject(
            *this->player, m_kept,
            std::vector<const char*>(std::begin(kHandlerNames), std::end(kHandlerNames)), recordingHandler);
        if (timeout) object->setMember(this->player->nameOf("timeout"), number(*timeout), 0);
        return object;
    }
    LegacyAtom text(const std::string& value) {
        LegacyAtom atom = LegacyAtom::undefined();
        atom.setCString(this->player->strings(), value.c_str(), 10);
        return atom;
    }
    LegacyAtom number(double value) {
        LegacyAtom atom;
        atom.setNumber(this->player->collector(), value);
        return atom;
    }
    // Calls method `index` of the class on the object as application content.
    LegacyAtom legacyCall(avm1::ScriptObject* object, uint32_t index, std::vector<LegacyAtom> arguments) {
        return callLegacyNative(*this->player, avm1::xmlSocketNativeHandler, object, index,
                                std::move(arguments), SecurityContext::kApplication);
    }
    bool connect(avm1::ScriptObject* object, int port, const char* host = "127.0.0.1") {
        return legacyCall(object, 0, {text(host), number(port)}).booleanValue();
    }
    void send(avm1::ScriptObject* object, std::vector<LegacyAtom> values) { legacyCall(object, 1, values); }
    // One turn of the player's network work: the deadlines and policy files, then the sockets.
    void pollOnce() {
        coreplayer::enterPlayer(*this->player, [&] {
            this->player->doNetworkStep();
            net::pollAllSockets(*this->globals.asyncManager, &this->player->asyncMessageOwner, false);
        });
    }
    bool pollUntil(const std::function<bool()>& done) {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (peer < 0) {
                pollfd waiting{listener.fd(), POLLIN, 0};
                if (::poll(&waiting, 1, 0) == 1) peer = listener.accept();
            }
            pollOnce();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    std::string peerReceives(size_t count) {
        std::string got;
        pollUntil([&] {
            char buffer[256];
            pollfd readable{peer, POLLIN, 0};
            if (peer >= 0 && ::poll(&readable, 1, 0) == 1) {
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n > 0) got.append(buffer, size_t(n));
            }
            return got.size() >= count;
        });
        return got;
    }
    void peerSends(const std::string& bytes) {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    Heard heardWhenThereAre(size_t count) {
        pollUntil([&] { return heard().size() >= count; });
        Heard got = heard();
        heard().clear();
        return got;
    }

    Zunder::VirtualClock clock;
    net::ListenSocket listener;
    int peer = -1;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
    net::AddrInfoList m_addresses;
    int m_kept = 0;
};

using LegacyXMLSocketTest = LegacyXMLSocketWorld<>;

// A connect is reported at once; each value sent goes out as text and the call ends with
// one zero byte; what arrives is split at zero bytes, a message across blocks included;
// the peer's close is "onClose".
TEST_F(LegacyXMLSocketTest, MessagesGoBothWaysEndedByZeroBytes) {
    avm1::ScriptObject* socket = xmlSocket();
    ASSERT_TRUE(connect(socket, listener.localPort()));
    EXPECT_EQ(heardWhenThereAre(1), Heard{"onConnect(true)"});
    ASSERT_TRUE(pollUntil([&] { return peer >= 0; }));

    send(socket, {text("<a/>"), number(7)});
    EXPECT_EQ(peerReceives(6), std::string("<a/>7\0", 6));
    peerSends(std::string("one\0two\0thr", 11));
    EXPECT_EQ(heardWhenThereAre(2), (Heard{"onData(one)", "onData(two)"}));
    peerSends(std::string("ee\0", 3));
    EXPECT_EQ(heardWhenThereAre(1), Heard{"onData(three)"});

    ::close(peer);
    peer = -2;
    EXPECT_EQ(heardWhenThereAre(1), Heard{"onClose()"});
    EXPECT_EQ(socket->kind, avm1::kPlainObjectKind) << "the connection let go of the object";
}

// A failed connect is told only when the deadline passes: 20 s by default, the object's
// "timeout" clamped to 250 ms at the least.
TEST_F(LegacyXMLSocketTest, AFailedConnectIsToldAtItsDeadline) {
    int closedPort;
    {
        net::AddrInfoList addresses;
        net::ListenSocket closed;
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(entry && closed.bind(*entry));
        closedPort = closed.localPort();
    }
    const std::pair<std::optional<double>, uint32_t> cases[] = {{std::nullopt, 20000}, {10, 250}};
    for (const auto& [timeout, deadline] : cases) {
        SCOPED_TRACE(deadline);
        avm1::ScriptObject* socket = xmlSocket(timeout);
        ASSERT_TRUE(connect(socket, closedPort));
        EXPECT_TRUE(pollUntil([&] { return socket->kind == avm1::kPlainObjectKind; }))
            << "the connect failed";
        EXPECT_EQ(heard(), Heard{}) << "not before the deadline";
        clock.advance(uint64_t(deadline - 1) * kMillisecond);
        pollOnce();
        EXPECT_EQ(heard(), Heard{});
        clock.advance(2 * kMillisecond);
        EXPECT_EQ(heardWhenThereAre(1), Heard{"onConnect(false)"});
    }
}

// The script's close is silent; a send before the connection is up sends nothing; a
// connect with another count of arguments answers false and leaves the connection as it
// was, one to a port past 65535 answers false.
TEST_F(LegacyXMLSocketTest, CloseIsSilentAndBadConnectsAnswerFalse) {
    avm1::ScriptObject* socket = xmlSocket();
    ASSERT_TRUE(connect(socket, listener.localPort()));
    send(socket, {text("early")});
    EXPECT_EQ(heardWhenThereAre(1), Heard{"onConnect(true)"});
    ASSERT_TRUE(pollUntil([&] { return peer >= 0; }));

    EXPECT_FALSE(
        legacyCall(socket, 0, {text("127.0.0.1"), number(listener.localPort()), number(1)}).booleanValue());
    EXPECT_FALSE(legacyCall(socket, 0, {text("127.0.0.1")}).booleanValue());
    EXPECT_EQ(socket->kind, avm1::kXMLSocketKind) << "the connection stays";
    send(socket, {text("late")});
    EXPECT_EQ(peerReceives(5), std::string("late\0", 5)) << "the early send went nowhere";

    legacyCall(socket, 2, {});
    EXPECT_EQ(socket->kind, avm1::kPlainObjectKind);
    for (int i = 0; i < 20; ++i) pollOnce();
    EXPECT_EQ(heard(), Heard{}) << "no onClose for the script's close";
    EXPECT_FALSE(legacyCall(xmlSocket(), 0, {text("127.0.0.1"), number(65536)}).booleanValue());
}

using LegacyXMLSocketRetryTest = LegacyXMLSocketWorld<AddressGivingPlayer>;

// Nothing listens at 127.0.0.2 (loopback too), the listener is at 127.0.0.1 ("localhost").
// A connect to the host's known address that is refused starts over with a check that takes
// no known address and reaches the listener by name, told as one success; the address
// a policy socket reached, refused, is not tried again; nor is a refused address the
// retry's check offers once more. A failure is told at the deadline.
TEST_F(LegacyXMLSocketRetryTest, AConnectToTheHostsKnownAddressThatFailsTriesAgainByName) {
    for (const AddressRetryCase& c : addressRetryCases()) {
        SCOPED_TRACE(c.what);
        player->firstAnswer = c.first;
        player->retryAnswer = c.retry;
        player->checksAsked.clear();
        avm1::ScriptObject* socket = xmlSocket(10);
        ASSERT_TRUE(connect(socket, listener.localPort(), "localhost"));
        if (c.connects) {
            EXPECT_EQ(heardWhenThereAre(1), Heard{"onConnect(true)"});
            EXPECT_TRUE(pollUntil([&] { return peer >= 0; })) << "the listener took the connection";
            EXPECT_EQ(socket->kind, avm1::kXMLSocketKind);
            legacyCall(socket, 2, {});
            ::close(peer);
            peer = -1;
        } else {
            EXPECT_TRUE(pollUntil([&] { return socket->kind == avm1::kPlainObjectKind; }));
            for (int i = 0; i < 20; ++i) pollOnce();
            EXPECT_EQ(heard(), Heard{}) << "not before the deadline";
            clock.advance(251 * kMillisecond);
            EXPECT_EQ(heardWhenThereAre(1), Heard{"onConnect(false)"});
        }
        EXPECT_EQ(player->checksAsked, c.checks);
    }
}

}  // namespace
}  // namespace Quenvar
