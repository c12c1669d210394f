// A script Socket whose access check settles on the host's known address: when that
// address refuses, the Socket starts over with a check that takes no known address and
// reaches the listener by name; an address a policy socket reached, or one the retry's
// check offers again, is not tried twice and ends in "ioError". Nothing listens at
// 127.0.0.2 (loopback too); the listener is at 127.0.0.1 ("localhost").

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "base/vmpi/ClockSource.h"
#include "net/sockets/SocketConnection.h"
#include "player/core/PlayerEntry.h"
#include "tests/api/AddressGivingPlayer.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/NetworkWorld.h"
#include "tests/support/TestTime.h"

namespace Quenvar {
namespace {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;
using Events = std::vector<std::string>;

class SocketRetryTest : public NetworkWorldOf<AddressGivingPlayer> {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        NetworkWorldOf::SetUp();
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(::listen(m_listener, 4), 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    void TearDown() override {
        for (int peer : m_peers) ::close(peer);
        ::close(m_listener);
        NetworkWorldOf::TearDown();
        m_clockScope.reset();
    }

    // A Socket of application content connected to "localhost" at the listener's port.
    Atom connectedSocket() {
        MethodFrameScope frame(core, content(SecurityContext::kApplication));
        const Atom socket = keep(construct(definition("Socket", "vantor.net")));
        for (const char* type : {"connect", "close", "ioError", "securityError"})
            call(socket, "addEventListener", {text(type), listeners->listener("describer")});
        call(socket, "connect", {text("localhost"), intToAtom(port)});
        return socket;
    }
    // The types of the events described since the last call.
    static Events events() {
        Events types;
        for (const std::string& event : ListenerLog::ofThisThread().descriptions) {
            const size_t type = event.find("type=\"") + 6;
            types.push_back(event.substr(type, event.find('"', type) - type));
        }
        ListenerLog::ofThisThread().descriptions.clear();
        return types;
    }
    // Polls the sockets (accepting what comes to the listener) until an event came.
    Events pollForEvents() {
        Events seen;
        for (auto end = std::chrono::steady_clock::now() + 10s;
             seen.empty() && std::chrono::steady_clock::now() < end;) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 0) == 1) m_peers.push_back(::accept(m_listener, nullptr, nullptr));
            coreplayer::enterPlayer(*player, [&] {
                net::pollAllSockets(*globals.asyncManager, &player->asyncMessageOwner, false);
            });
            player->pumpAsyncMessagesIfIdle(100);
            seen = events();
            std::this_thread::sleep_for(1ms);
        }
        return seen;
    }

    Zunder::VirtualClock clock;
    int port = 0;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
    int m_listener = -1;
    std::vector<int> m_peers;
};

TEST_F(SocketRetryTest, AConnectToTheHostsKnownAddressThatFailsTriesAgainByName) {
    for (const AddressRetryCase& c : addressRetryCases()) {
        SCOPED_TRACE(c.what);
        player->firstAnswer = c.first;
        player->retryAnswer = c.retry;
        player->checksAsked.clear();
        const Atom socket = connectedSocket();
        EXPECT_EQ(pollForEvents(), Events{c.connects ? "connect" : "ioError"});
        EXPECT_EQ(get(socket, "connected"), c.connects ? kTrueAtom : kFalseAtom);
        EXPECT_EQ(player->checksAsked, c.checks);
        if (c.connects) call(socket, "close");
    }
}

}  // namespace
}  // namespace Quenvar
