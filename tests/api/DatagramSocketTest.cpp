// DatagramSocket driven as scripts drive it: pairs of sockets on 127.0.0.1 and ::1 (ports
// the system picks, every wait with a deadline) exchanging datagrams as "data" events,
// connected sockets, the arguments and states the natives refuse with their errors, the
// "close" of a socket that ends without the script closing it, and who may make one.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/NetworkWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Events = std::vector<std::string>;

class DatagramSocketTest : public NetworkWorld {
protected:
    // A new DatagramSocket made by content of `sandbox`, whose events the describer hears.
    Atom newSocket(int32_t sandbox = SecurityContext::kApplication) {
        MethodFrameScope frame(core, content(sandbox));
        const Atom socket = keep(construct(definition("DatagramSocket", "vantor.net")));
        for (const char* type : {"data", "ioError", "close"})
            call(socket, "addEventListener", {text(type), listeners->listener("describer")});
        return socket;
    }
    Atom bytesOf(const std::string& content) {
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        call(bytes, "writeUTFBytes", {text(content.c_str())});
        return bytes;
    }
    int port(Atom socket) { return core->toInt32(get(socket, "localPort")); }
    void send(Atom from, const std::string& content, const char* address, int to, uint32_t offset = 0,
              uint32_t length = 0) {
        call(from, "send",
             {bytesOf(content), uintToAtom(offset), uintToAtom(length),
              address ? text(address) : kNullStringAtom, intToAtom(to)});
    }
    // The events described since the last call, as their text forms; the log is cleared.
    Events events() {
        Events shown = ListenerLog::ofThisThread().descriptions;
        ListenerLog::ofThisThread().descriptions.clear();
        return shown;
    }
    // Delivers the posted messages until `count` events were described or the deadline.
    Events eventsWhenThereAre(size_t count) {
        Events seen;
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            coreplayer::enterPlayer(*player, [&] { player->pumpAsyncMessagesIfIdle(100); });
            for (const std::string& event : events()) seen.push_back(event);
            if (seen.size() >= count) break;
            std::this_thread::sleep_for(1ms);
        }
        return seen;
    }
    static std::string dataEvent(const char* from, int fromPort, const char* to, int toPort,
                                 const char* data) {
        return std::string(
                   "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false srcAddress=\"") +
               from + "\" srcPort=" + std::to_string(fromPort) + " dstAddress=\"" + to +
               "\" dstPort=" + std::to_string(toPort) + " data=" + data + "]";
    }
};

// Each datagram arrives as one "data" event naming both ends; a length of 0 sends the rest
// from the offset, and an offset past the end sends nothing. A connected socket sends to
// its peer only.
TEST_F(DatagramSocketTest, PairsExchangeDatagramsOnBothLoopbackAddresses) {
    for (const char* loopback : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(loopback);
        const Atom receiver = newSocket();
        const Atom sender = newSocket();
        call(receiver, "bind", {intToAtom(0), text(loopback)});
        call(sender, "bind", {intToAtom(0), text(loopback)});
        EXPECT_EQ(get(receiver, "bound"), kTrueAtom);
        EXPECT_EQ(textOf(get(receiver, "localAddress")), loopback);
        call(receiver, "receive");

        send(sender, "hello", loopback, port(receiver));
        send(sender, "-abcdef", loopback, port(receiver), 1, 3);
        send(sender, "-tail", loopback, port(receiver), 1);
        send(sender, "none", loopback, port(receiver), 9);
        EXPECT_EQ(eventsWhenThereAre(3),
                  (Events{dataEvent(loopback, port(sender), loopback, port(receiver), "hello"),
                          dataEvent(loopback, port(sender), loopback, port(receiver), "abc"),
                          dataEvent(loopback, port(sender), loopback, port(receiver), "tail")}));

        call(sender, "connect", {text(loopback), intToAtom(port(receiver))});
        EXPECT_EQ(get(sender, "connected"), kTrueAtom);
        EXPECT_EQ(textOf(get(sender, "remoteAddress")), loopback);
        EXPECT_EQ(core->toInt32(get(sender, "remotePort")), port(receiver));
        EXPECT_EQ(raised([&] { send(sender, "x", loopback, port(receiver)); }).errorId,
                  PlayerErrorId::SendWhileConnected);
        send(sender, "connected", nullptr, 0);
        EXPECT_EQ(eventsWhenThereAre(1),
                  Events{dataEvent(loopback, port(sender), loopback, port(receiver), "connected")});

        // An unbound socket binds itself for the target's family.
        const Atom unbound = newSocket();
        send(unbound, "auto", loopback, port(receiver));
        EXPECT_EQ(get(unbound, "bound"), kTrueAtom);
        EXPECT_EQ(eventsWhenThereAre(1).size(), 1u);

        call(receiver, "close");
        call(sender, "close");
        EXPECT_EQ(get(receiver, "bound"), kFalseAtom);
        EXPECT_EQ(get(receiver, "localAddress"), kNullStringAtom);
        EXPECT_EQ(events(), Events{}) << "a close by the script is silent";
    }
}

TEST_F(DatagramSocketTest, TheNativesRefuseBadArgumentsAndStates) {
    const Atom fresh = newSocket();
    const Atom bound = newSocket();
    call(bound, "bind", {intToAtom(0), text("127.0.0.1")});
    const Atom closed = newSocket();
    call(closed, "bind", {intToAtom(0), text("127.0.0.1")});
    call(closed, "close");
    const Atom tooShort = bytesOf("ab");
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t errorId;
    };
    const Case cases[] = {
        {"connect to 0.0.0.0",
         [&] {
             call(fresh, "connect", {text("0.0.0.0"), intToAtom(9)});
         },
         ErrorId::InvalidParam},
        {"connect to ::",
         [&] {
             call(fresh, "connect", {text("::"), intToAtom(9)});
         },
         ErrorId::InvalidParam},
        {"connect to 0",
         [&] {
             call(fresh, "connect", {text("0"), intToAtom(9)});
         },
         ErrorId::InvalidParam},
        {"connect to a name",
         [&] {
             call(fresh, "connect", {text("localhost"), intToAtom(9)});
         },
         ErrorId::InvalidParam},
        {"connect to port 0",
         [&] {
             call(fresh, "connect", {text("127.0.0.1"), intToAtom(0)});
         },
         PlayerErrorId::InvalidSocketPort},
        {"bind to port 65536",
         [&] {
             call(fresh, "bind", {intToAtom(65536), text("127.0.0.1")});
         },
         PlayerErrorId::InvalidSocketPort},
        {"bind to port -1",
         [&] {
             call(fresh, "bind", {intToAtom(-1), text("127.0.0.1")});
         },
         PlayerErrorId::InvalidSocketPort},
        {"bind to a name",
         [&] {
             call(fresh, "bind", {intToAtom(0), text("localhost")});
         },
         ErrorId::InvalidParam},
        {"send to a name", [&] { send(fresh, "x", "localhost", 9); }, ErrorId::InvalidParam},
        {"send to port 0", [&] { send(fresh, "x", "127.0.0.1", 0); }, PlayerErrorId::InvalidSocketPort},
        {"send without an address", [&] { send(fresh, "x", nullptr, 9); }, ErrorId::InvalidParam},
        {"send null bytes",
         [&] {
             call(fresh, "send",
                  {kNullObjectAtom, uintToAtom(0), uintToAtom(0), text("127.0.0.1"), intToAtom(9)});
         },
         ErrorId::NullPointer},
        {"send more than there is",
         [&] {
             call(fresh, "send", {tooShort, uintToAtom(1), uintToAtom(2), text("127.0.0.1"), intToAtom(9)});
         },
         ErrorId::IndexOutOfBounds},
        {"close before any bind", [&] { call(fresh, "close"); }, PlayerErrorId::InvalidSocket},
        {"a second bind",
         [&] {
             call(bound, "bind", {intToAtom(0), text("127.0.0.1")});
         },
         PlayerErrorId::InvalidSocket},
        {"an IPv6 target of an IPv4 socket",
         [&] {
             call(bound, "connect", {text("::1"), intToAtom(9)});
         },
         PlayerErrorId::InvalidSocket},
        {"bind after close",
         [&] {
             call(closed, "bind", {intToAtom(0), text("127.0.0.1")});
         },
         PlayerErrorId::InvalidSocket},
        {"receive after close", [&] { call(closed, "receive"); }, PlayerErrorId::InvalidSocket},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.call).errorId, c.errorId) << c.what;
    EXPECT_EQ(get(fresh, "bound"), kFalseAtom);
    EXPECT_EQ(get(fresh, "remoteAddress"), kNullStringAtom);
    EXPECT_EQ(core->toInt32(get(fresh, "localPort")), 0);
    EXPECT_EQ(events(), Events{});
}

// A socket whose operation the player ends (its shutdown cancels every operation) hears
// "close" once, and is closed for good.
TEST_F(DatagramSocketTest, ASocketTheSystemEndsHearsCloseOnce) {
    const Atom socket = newSocket();
    call(socket, "bind", {intToAtom(0), text("127.0.0.1")});
    call(socket, "receive");
    globals.asyncManager->cancelAll();
    EXPECT_EQ(get(socket, "bound"), kFalseAtom);
    EXPECT_EQ(events(), Events{"[Event type=\"close\" bubbles=false cancelable=false eventPhase=2]"});
    EXPECT_EQ(raised([&] { call(socket, "receive"); }).errorId, PlayerErrorId::InvalidSocket);
    EXPECT_EQ(get(socket, "bound"), kFalseAtom);
    EXPECT_EQ(events(), Events{});
}

// Application and runtime content only, in applications of root version above 30.
TEST_F(DatagramSocketTest, OnlyApplicationContentMakesOneAndOnlyNewApplicationsHaveThem) {
    EXPECT_EQ(raised([&] { newSocket(SecurityContext::kRemote); }).errorId,
              PlayerErrorId::ApplicationFeatureOnly);
    newSocket(SecurityContext::kRuntime);
    const Atom datagramSocket = definition("DatagramSocket", "vantor.net");
    EXPECT_EQ(get(datagramSocket, "isSupported"), kTrueAtom);
}

TEST_F(DatagramSocketTest, TheClassAnswersByTheApplicationsRootVersion) {
    player->swfVersionLevel = 30;
    EXPECT_EQ(get(definition("DatagramSocket", "vantor.net"), "isSupported"), kFalseAtom);
}

// The event keeps what it is given and copies itself whole.
TEST_F(DatagramSocketTest, TheDataEventKeepsItsFieldsAndClonesThem) {
    const Atom bytes = bytesOf("xy");
    const Atom made = keep(construct(definition("DatagramSocketDataEvent", "vantor.events"), {text("data")}));
    EXPECT_EQ(textOf(get(made, "srcAddress")), "");
    EXPECT_EQ(textOf(get(made, "dstAddress")), "");
    const Atom event = keep(construct(definition("DatagramSocketDataEvent", "vantor.events"),
                                      {text("data"), kTrueAtom, kFalseAtom, text("10.0.0.1"), intToAtom(1),
                                       text("10.0.0.2"), intToAtom(2), bytes}));
    const Atom copy = keep(call(event, "clone"));
    EXPECT_EQ(textOf(call(copy, "toString")),
              "[DatagramSocketDataEvent type=\"data\" bubbles=true cancelable=false srcAddress=\"10.0.0.1\" "
              "srcPort=1 dstAddress=\"10.0.0.2\" dstPort=2 data=xy]");
    EXPECT_EQ(get(copy, "data"), bytes) << "the clone shares the bytes";
}

}  // namespace
}  // namespace Quenvar
