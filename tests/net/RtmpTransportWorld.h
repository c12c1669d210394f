/*
 * Lets a test drive a NetConnectionIO from both sides within one process. The fixture builds an
 * environment, `make` joins a transport to the recorder, and the test then starts it and plays the
 * peer. The transport pulls messages to send from the recorder and pushes received messages and
 * statuses into it, under one mutex, with a condition variable that wakes the waiting test.
 * Sockets log the host they were asked for before connecting, so a redirected connect still shows
 * its intended target. A transport must be gone before the heap it runs on.
 */
#pragma once
// The pieces the transport tests share: a recording connection side, a socket that
// records (and may redirect) each connect, and a fixture that makes transports over
// them with every port of the fallback order mapped to a closed loopback port.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "host/systemconfiguration/NetworkState.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/sockets/TcpSocket.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/RtmpTestPeer.h"

namespace nettest {

using namespace std::chrono_literals;
using net::NetConnectionIO;
using net::RtmpMessage;

// The connection side as a recorder: it sends the pending connect command first and
// then what the test queues, and keeps what arrives.
class TestConnection final : public net::NetConnection {
public:
    // Must come before `queue`, `releaseAll` or any received message, which all use `io`. The
    // lambda captures this object, so the recorder has to outlive the transport.
    void attach(NetConnectionIO& transport) {
        io = &transport;
        transport.addStream(
            [this]() -> std::unique_ptr<RtmpMessage> {
                std::lock_guard guard(lock);
                // Moving from a unique_ptr leaves it null, so the connect command goes out once
                // and later calls fall through to the queue.
                if (pending) return std::move(pending);
                if (outgoing.empty()) return nullptr;
                auto message = std::move(outgoing.front());
                outgoing.pop_front();
                return message;
            },
            10);
    }
    // Wakes the transport after the lock is dropped, since the stream callback takes the same lock
    // to fetch the message.
    void queue(uint8_t type, Bytes payload) {
        {
            std::lock_guard guard(lock);
            outgoing.push_back(
                std::make_unique<RtmpMessage>(RtmpMessage::make(type, 0, 0, std::move(payload))));
        }
        io->wake();
    }
    // `done` runs with the lock held, so it may read the recorded fields directly but must not
    // call a member that locks. Only `record` and `onMessageReceived` signal a change; a new
    // `pending` or `proxyType` wakes no waiter. False means the deadline passed.
    template <typename Done>
    bool waitFor(Done done) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::duration<double>(testsupport::kDeadline), done);
    }

    void postNetworkStatus(const std::string& code) override { record(networkStatuses, code); }
    void dispatchStatus(const std::string& code, const std::string& level) override {
        record(dispatched, code + "/" + level);
    }
    void setProxyType(int32_t index) override { proxyType = index; }
    net::NetConnectionOptions transportOptions() override { return options; }
    void setPendingConnectMessage(std::unique_ptr<RtmpMessage> message) override {
        std::lock_guard guard(lock);
        pending = std::move(message);
    }
    void onMessageReceived(std::unique_ptr<RtmpMessage> message) override {
        // The release needs the message while this method still owns it, so it comes before the
        // move into `received`.
        if (!holdReceived) io->releaseReceived(*message);
        std::lock_guard guard(lock);
        received.push_back(std::move(message));
        changed.notify_all();
    }

    // Releases what it kept, as the frame step would.
    void releaseAll() {
        std::lock_guard guard(lock);
        for (const auto& message : received) io->releaseReceived(*message);
    }

    NetConnectionIO* io = nullptr;
    // Keeps received messages unreleased until `releaseAll`.
    std::atomic<bool> holdReceived{false};
    net::NetConnectionOptions options;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> networkStatuses, dispatched;
    std::vector<std::unique_ptr<RtmpMessage>> received;
    std::unique_ptr<RtmpMessage> pending;
    std::deque<std::unique_ptr<RtmpMessage>> outgoing;
    int32_t proxyType = -1;

private:
    void record(std::vector<std::string>& list, const std::string& text) {
        std::lock_guard guard(lock);
        list.push_back(text);
        changed.notify_all();
    }
};

struct Attempt {
    std::string host;
    uint16_t port;
    bool operator==(const Attempt&) const = default;
};
inline void PrintTo(const Attempt& attempt, std::ostream* out) {
    *out << attempt.host << ":" << attempt.port;
}

// Every TCP connect of the transport, in order.
struct AttemptLog {
    std::mutex lock;
    std::vector<Attempt> attempts;
    std::map<std::string, uint16_t> redirects;
    // Returns a copy, so the caller can walk it without the lock while connects go on.
    std::vector<Attempt> all() {
        std::lock_guard guard(lock);
        return attempts;
    }
};

// Records each connect; a host of `redirects` is reached at that port of 127.0.0.1.
class RecordingSocket final : public net::TcpSocket {
public:
    explicit RecordingSocket(std::shared_ptr<AttemptLog> log) : m_log(std::move(log)) {}
    bool connect(const std::string& host, uint16_t port, bool keepNagle, uint32_t limitMs) override {
        // Copied out under the lock, so that the lock is not held through a connect that may
        // block.
        std::optional<uint16_t> redirect;
        {
            std::lock_guard guard(m_log->lock);
            m_log->attempts.push_back({host, port});
            if (const auto found = m_log->redirects.find(host); found != m_log->redirects.end())
                redirect = found->second;
        }
        if (redirect) return TcpSocket::connect("127.0.0.1", *redirect, keepNagle, limitMs);
        return TcpSocket::connect(host, port, keepNagle, limitMs);
    }

private:
    std::shared_ptr<AttemptLog> m_log;
};

// Both forms share transaction 1 and differ only in `vpad`, which is how `expectConnect` can tell
// which one was sent.
inline Bytes connectPayload(bool vpad) {
    Bytes payload = nettest::amfCommand("connect", 1);
    nettest::appendAmfObject(payload, {{"app", "live"}, {"vpad", vpad ? "yes" : "no"}});
    return payload;
}

// The transports need the engine's heap for their threads.
struct RtmpTransportTest : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        start = std::chrono::steady_clock::now();
    }
    void TearDown() override {
        // Ends the transport while the heap still stands; the member's own destruction would come
        // too late.
        transport.reset();
        HeapTest::TearDown();
    }

    net::NetConnectionEnvironment environment() {
        net::NetConnectionEnvironment env;
        env.clock = [this] {
            return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
        };
        // Reads `proxy` at the time of the call, so `useProxy` may also follow `environment`.
        env.network = std::make_shared<host::systemconfiguration::NetworkState>(
            [this] { return proxy; }, &host::systemconfiguration::NetworkState::systemInterfaces);
        env.rtmpPort = uint16_t(nettest::closedLoopbackPort());
        env.securePort = uint16_t(nettest::closedLoopbackPort());
        env.httpPort = uint16_t(nettest::closedLoopbackPort());
        env.connectLimitMs = 5000;
        env.socketFactory = [log = log] { return std::make_unique<RecordingSocket>(log); };
        return env;
    }
    void useProxy(int port) {
        proxy = {
            {"HTTPEnable", int64_t(1)}, {"HTTPProxy", std::string("127.0.0.1")}, {"HTTPPort", int64_t(port)}};
    }
    // A transport from an earlier call is destroyed only after the new one is built on the same
    // recorder, so tests that loop reset `transport` first. The caller still has to start the
    // returned one.
    NetConnectionIO& make(net::NetConnectionEnvironment env) {
        transport = std::make_unique<NetConnectionIO>(connection, std::move(env));
        connection.attach(*transport);
        transport->setConnectMessages(
            std::make_unique<RtmpMessage>(RtmpMessage::make(20, 0, 0, connectPayload(true))),
            std::make_unique<RtmpMessage>(RtmpMessage::make(20, 0, 0, connectPayload(false))));
        return *transport;
    }
    // Asks the transport every 5 ms until it is both not alive and finished, and gives up with
    // false at the deadline.
    bool waitStopped() {
        for (auto end =
                 std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms))
            if (!transport->alive() && transport->finished()) return true;
        return false;
    }
    // The peer's side of a connect: handshake, then the connect command.
    void expectConnect(nettest::RtmpPeer& peer) {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(peer.handshake());
        std::string name;
        double transaction = 0;
        PeerMessage command;
        ASSERT_TRUE(peer.readCommand(name, transaction, command));
        EXPECT_EQ(name, "connect");
        EXPECT_EQ(transaction, 1);
        EXPECT_EQ(command.payload, connectPayload(false)) << "without discovery the plain form goes";
    }

    std::chrono::steady_clock::time_point start;
    std::shared_ptr<AttemptLog> log = std::make_shared<AttemptLog>();
    host::systemconfiguration::ProxyDictionary proxy;
    TestConnection connection;
    // Declared last and so destroyed first, ahead of the recorder that its stream callback uses.
    std::unique_ptr<NetConnectionIO> transport;
};

}  // namespace nettest
