/*
 * Runs both ends of a debugger session on one thread: next() alternates between polling the player
 * and looking at the peer socket. SetUp opens the listener with the host's settings before the
 * debugger is initialised. A test then calls connectClient, which sets the descriptor that
 * sendToPlayer and next() use, and normally expectHello and expectSquelchAnswerNext after it.
 * These helpers take messages from one ordered stream, so a message left unread turns up in the
 * next expectation.
 */
#pragma once
// The player's debugger with a client over a real loopback connection: a listening
// socket plays the client, the player's debugger connects to it; the fixture reads the
// player's messages while it polls the player.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "devtools/debugger/DebuggerConnection.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketAddress.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/devtools/DebuggerLoopback.h"
#include "tests/devtools/DebuggerTestBytes.h"
#include "tests/support/LoopbackWait.h"

namespace debuggersession {

using namespace coreplayer;
using debuggertest::Bytes;
using debuggertest::Message;
using debuggertest::request;
using debuggertest::textBytes;
using debuggertest::u32Bytes;

// Gives the debugger fixed answers and counts the calls it makes back. The version and movie URL
// here are repeated in expectHello, so they must change together.
struct FakeHost : DebuggerHost {
    bool root = true;
    DebuggerSettings settings;
    int listenDescriptor = -1;
    int holdReleases = 0, stopRequests = 0, exits = 0, retryPauses = 0, registrations = 0;

    bool isRootPlayer() const override { return root; }
    bool debuggerSupport() const override { return true; }
    int32_t effectiveSwfVersion() const override { return 10; }
    std::string rootMovieUrl() const override { return "file:///app/game.swf"; }
    DebuggerSettings debuggerSettings() override { return settings; }
    int listenForDebugger(const std::string&, uint32_t) override { return listenDescriptor; }
    void requestDebuggerStop() override { ++stopRequests; }
    void releaseDebuggerHold() override { ++holdReleases; }
    void exitApplication() override { ++exits; }
    void registerLoadedMovies() override { ++registrations; }
    LegacyObjectAccess* legacyObjects() override { return legacy; }
    // Not owned. A test that points it at a local object must set it back to null before that
    // object ends, since the host and debugger outlive the test body.
    LegacyObjectAccess* legacy = nullptr;
    // The waits pass no time of their own: the loopback peer answers when it does.
    void pauseMillis(uint32_t millis) override {
        // Only pauses of exactly 10 ms count as retries; any other pause just yields.
        if (millis == 10) ++retryPauses;
        std::this_thread::yield();
    }
};

struct DebuggerSessionTest : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        // If this fails, gtest skips the test body but still runs TearDown, which therefore copes
        // with a peer of -1 and null pointers.
        ASSERT_TRUE(clientEnd.open(host.settings));
        agent = std::make_shared<PlayerDebuggerAgent>(registry);
        debugger = std::make_unique<PlayerDebugger>();
        debugger->init(host, agent);
    }
    void TearDown() override {
        if (peer >= 0) ::close(peer);
        // The debugger goes first, while the agent and host it was initialised with still exist,
        // and both are released before the base class tears down the heap.
        debugger.reset();
        agent.reset();
        HeapTest::TearDown();
    }

    // The player connects out to the listening client, which accepts.
    void connectClient() {
        // Setting the password comes before the check that debugging is on and before the accept.
        // expectHello looks for the same text in its second Parameter message.
        debugger->setPassword("secret");
        ASSERT_TRUE(debugger->isDebugging());
        peer = testsupport::acceptWithin(listener);
        ASSERT_GE(peer, 0);
    }

    void sendToPlayer(const Bytes& bytes) {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }

    // The next whole message from the player, which is polled meanwhile; code UINT32_MAX
    // when the player closed the connection first.
    Message next(PlayerDebugger* polled = nullptr, bool skipIsolate = true) {
        // A default argument cannot name a non-static member, so null stands for the fixture's own
        // debugger.
        if (!polled) polled = debugger.get();
        for (;;) {
            Message message;
            // Bytes already received are tried first, because one recv may bring several messages
            // or only part of one.
            if (debuggertest::takeMessage(received, message)) {
                // Isolate notices are dropped so that tests can name just the messages they care
                // about; pass false to see them.
                if (skipIsolate && message.code == uint32_t(PlayerMessage::SetIsolate)) continue;
                return message;
            }
            bool closed = false;
            testsupport::repeatUntil([&] { polled->poll(); },
                                     [&] {
                                         pollfd readable{peer, POLLIN, 0};
                                         // The zero timeout keeps this from blocking the thread
                                         // that also has to poll the player.
                                         if (::poll(&readable, 1, 0) != 1) return false;
                                         uint8_t buffer[4096];
                                         const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                                         // Zero means the player closed its end and a negative
                                         // count means an error; both end the wait as closed.
                                         if (got <= 0)
                                             closed = true;
                                         else
                                             received.insert(received.end(), buffer, buffer + got);
                                         return true;
                                     });
            if (closed) return message;
        }
    }

    void expectHello() {
        Message version = next();
        EXPECT_EQ(version.code, uint32_t(PlayerMessage::Version));
        // The 10 is the host's version as a 32-bit value, low byte first, with one further byte
        // after it.
        EXPECT_EQ(version.payload, (Bytes{10, 0, 0, 0, 8}));
        Message movie = next();
        EXPECT_EQ(movie.code, uint32_t(PlayerMessage::Parameter));
        // A Parameter payload is two zero-terminated texts back to back, the name and then the
        // value.
        Bytes expected = textBytes("movie");
        const Bytes url = textBytes("file:///app/game.swf");
        expected.insert(expected.end(), url.begin(), url.end());
        EXPECT_EQ(movie.payload, expected);
        Message password = next();
        EXPECT_EQ(password.code, uint32_t(PlayerMessage::Parameter));
        expected = textBytes("password");
        const Bytes secret = textBytes("secret");
        expected.insert(expected.end(), secret.begin(), secret.end());
        EXPECT_EQ(password.payload, expected);
        Message global = next();
        EXPECT_EQ(global.code, uint32_t(PlayerMessage::PlaceObject));
        // The first four bytes are -2 as a signed 32-bit value, low byte first, followed by the
        // name.
        EXPECT_EQ(global.payload, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, '_', 'g', 'l', 'o', 'b', 'a', 'l', 0}));
        EXPECT_EQ(next().code, uint32_t(PlayerMessage::AskBreakpoints));
    }

    // Squelching off, answered: everything the player sent before it has arrived.
    void expectSquelchAnswerNext() {
        sendToPlayer(request(DebuggerRequest::Squelch, u32Bytes(0)));
        // Anything the player had sent unasked would be read here in place of the answer and fail
        // the code check, which is how a test shows that nothing was sent.
        Message answer = next();
        EXPECT_EQ(answer.code, uint32_t(PlayerMessage::SquelchState));
        EXPECT_EQ(answer.payload, u32Bytes(0));
    }

    Zunder::ASyncManager registry;
    debuggertest::ClientListener clientEnd;
    // Refers into clientEnd, which must stay declared above it.
    net::ListenSocket& listener = clientEnd.listener;
    FakeHost host;
    std::shared_ptr<PlayerDebuggerAgent> agent;
    std::unique_ptr<PlayerDebugger> debugger;
    int peer = -1;
    // Keeps surplus bytes between calls to next(), so a message split across reads is completed
    // later.
    Bytes received;
};

}  // namespace debuggersession
