// The engine side of an "rtmfp:" connection against a responder of our own RTMFP
// classes on 127.0.0.1: the handshake and keying to the server the URL names, the
// connection's messages on the control flow and the server's answers on its own flow,
// the server's keepalive settings, the serverless connect, a server that is not the one
// named, a server that closes, and the deadlines of the close and of synchronous calls.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "net/p2p/engine/RtmfpConnection.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/LoopbackTurnRelay.h"
#include "tests/net/RtmfpResponder.h"

namespace {

using net::RtmpMessage;
using net::p2p::RtmfpConnection;
using nettest::Bytes;
using nettest::RtmfpResponder;

// The transport's side as a recorder: it hands the connection what the test queues and
// keeps what arrives.
struct RecordingTransportSide final : net::p2p::RtmfpConnectionOwner {
    explicit RecordingTransportSide(std::atomic<uint32_t>& clock) : clock(clock) {}

    uint32_t now() override { return clock.load(); }
    void onMessage(std::unique_ptr<RtmpMessage> message) override {
        std::lock_guard guard(lock);
        std::string name;
        double id = -1;
        nettest::readAmfCommand(message->payload, name, id);
        commands.push_back(name + " " + std::to_string(int(id)));
        received.push_back(std::move(*message));
        changed.notify_all();
    }
    bool sendStep() override {
        std::unique_ptr<RtmpMessage> message;
        {
            std::lock_guard guard(lock);
            if (outgoing.empty()) return false;
            message = std::move(outgoing.front());
            outgoing.pop_front();
        }
        const bool taken = connection->sendMessage(*message);
        std::lock_guard guard(lock);
        sent.push_back(taken);
        changed.notify_all();
        return true;
    }
    void queueStatus(const char* code, const char* level) override {
        std::lock_guard guard(lock);
        statuses.push_back(std::string(code) + " " + level);
        changed.notify_all();
    }
    void onConnectionLost() override {
        std::lock_guard guard(lock);
        ++lost;
        changed.notify_all();
    }
    // Peers wait for the test's answer.
    bool onPeerStream(uint32_t pendingId, uint32_t farStreamId) override {
        std::lock_guard guard(lock);
        peers.emplace_back(pendingId, farStreamId);
        changed.notify_all();
        return true;
    }
    void onStreamFailed(uint32_t streamId) override {
        std::lock_guard guard(lock);
        failedStreams.push_back(streamId);
        changed.notify_all();
    }
    void onNetworkChangeSettled() override {
        std::lock_guard guard(lock);
        ++settled;
        changed.notify_all();
    }

    void queueCommand(const std::string& name, double id, uint32_t streamId = 0) {
        Bytes payload = nettest::amfCommand(name, id);
        nettest::appendAmfNull(payload);
        queueMessage(RtmpMessage::make(20, streamId, 0, payload));
    }
    void queueMessage(RtmpMessage message) {
        {
            std::lock_guard guard(lock);
            outgoing.push_back(std::make_unique<RtmpMessage>(std::move(message)));
        }
        connection->wakeSendPump();
    }
    template <typename Done>
    bool waitFor(Done done, double seconds = testsupport::kDeadline) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::duration<double>(seconds), done);
    }

    std::atomic<uint32_t>& clock;
    RtmfpConnection* connection = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<RtmpMessage>> outgoing;
    std::vector<RtmpMessage> received;
    std::vector<std::string> commands;
    std::vector<std::string> statuses;
    std::vector<bool> sent;
    int lost = 0;
    int settled = 0;
    // Pending id and the peer's stream id of each peer that asked to play.
    std::vector<std::pair<uint32_t, uint32_t>> peers;
    std::vector<uint32_t> failedStreams;
};

// One connection on a network thread of its own, as the transport runs it.
struct NetworkThreadSide {
    NetworkThreadSide(std::atomic<uint32_t>& clock, RtmfpConnection::Settings settings = {})
        : owner(clock), connection(owner, settings) {
        owner.connection = &connection;
    }
    ~NetworkThreadSide() { stop(); }

    // Connects on the network thread and runs its loop there; the connect's result.
    bool start(const std::string& url, uint16_t port, const std::string& host = "127.0.0.1") {
        std::promise<bool> connected;
        std::future<bool> result = connected.get_future();
        thread = std::thread([this, url, port, host, &connected] {
            const bool ok = connection.connect(url, host, port);
            connected.set_value(ok);
            if (ok) runResult = connection.run();
            loopEnded = true;
        });
        return result.get();
    }
    // Connects to `server` with a connect command queued, and waits for its answer.
    bool connectTo(RtmfpResponder& server) {
        owner.queueCommand("connect", 1);
        return start(server.url(), server.port()) &&
               owner.waitFor([&] { return owner.received.size() == 1; });
    }
    void stop() {
        connection.close();
        if (thread.joinable()) thread.join();
    }
    // Runs on the network thread; what the body gives, or `fallback` when it did not run.
    template <typename T, typename Body>
    T onNetworkThread(T fallback, Body body) {
        T value = fallback;
        connection.callOnNetworkThread([&] { value = body(); });
        return value;
    }
    // Moves the virtual clock on in steps, letting the loop run its timers at each.
    void advance(std::atomic<uint32_t>& clock, uint32_t ms, uint32_t step = 500) {
        for (uint32_t passed = 0; passed < ms; passed += step) {
            clock += step;
            onNetworkThread(0, [] { return 0; });
        }
    }

    RecordingTransportSide owner;
    RtmfpConnection connection;
    std::thread thread;
    std::atomic<int> runResult{-2};
    std::atomic<bool> loopEnded{false};
};

struct RtmfpConnectionTest : Zunder::HeapTest {
    void SetUp() override { initHeap(); }
    std::atomic<uint32_t> clock{50000};
};

TEST_F(RtmfpConnectionTest, AServerUrlReachesTheResponderAndCommandsTravelBothWays) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    server.setCallResult("add", 5);
    NetworkThreadSide side(clock);
    side.owner.queueCommand("connect", 1);
    ASSERT_TRUE(side.start(server.url(), server.port()));
    EXPECT_EQ(side.connection.state(), RtmfpConnection::kConnected);
    EXPECT_FALSE(side.connection.serverless());

    // The first writable turn of the control flow takes the queued connect.
    ASSERT_TRUE(server.waitFor([&] { return !server.received().empty(); }));
    auto received = server.receivedCopy();
    EXPECT_EQ(received[0].type, 20);
    EXPECT_EQ(received[0].command, "connect");
    EXPECT_EQ(received[0].transaction, 1);
    ASSERT_TRUE(side.owner.waitFor([&] { return !side.owner.commands.empty(); }));
    EXPECT_EQ(side.owner.commands[0], "_result 1");
    EXPECT_EQ(side.owner.received[0].streamId, 0u);
    EXPECT_EQ(side.owner.received[0].type, 20);

    // The session was keyed with the server the URL named.
    EXPECT_EQ(side.connection.farId(), server.peerIdText());
    EXPECT_EQ(side.connection.nearId().size(), 64u);
    EXPECT_NE(side.connection.nearId(), side.connection.farId());
    // Each side's near nonce is the other's far one.
    const std::string nearNonce = side.connection.nearNonce();
    EXPECT_EQ(nearNonce.size(), 64u);
    EXPECT_EQ(nearNonce, server.sessionNonce(true));
    EXPECT_EQ(side.connection.farNonce(), server.sessionNonce(false));
    EXPECT_NE(nearNonce, side.connection.farNonce());

    side.owner.queueCommand("add", 2);
    ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.commands.size() == 2; }));
    EXPECT_EQ(side.owner.commands[1], "_result 2");
    EXPECT_EQ(side.owner.sent, (std::vector<bool>{true, true}));

    side.stop();
    EXPECT_EQ(side.runResult, 0);
    EXPECT_EQ(side.connection.state(), RtmfpConnection::kClosed);
    EXPECT_TRUE(side.connection.nearId().empty()) << "a closed connection has no peer id";
    EXPECT_EQ(side.owner.lost, 0) << "a close is no loss";
}

TEST_F(RtmfpConnectionTest, FlowMessagesBecomeMessagesOfTheConnection) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    NetworkThreadSide side(clock);
    ASSERT_TRUE(side.connectTo(server));

    // Four bytes are no message; five are one with an empty payload.
    server.sendRaw({9, 0, 0, 0});
    server.sendRaw({18, 0, 0, 1, 2});
    server.send(8, {0x2a, 1, 2});
    ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.received.size() == 3; }));
    const RtmpMessage& empty = side.owner.received[1];
    EXPECT_EQ(empty.type, 18);
    EXPECT_EQ(empty.timestamp, 0x102u);
    EXPECT_TRUE(empty.payload.empty());
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(side.owner.received[2].type, 8);
    EXPECT_EQ(side.owner.received[2].payload, (Bytes{0x2a, 1, 2}));
}

TEST_F(RtmfpConnectionTest, TheServersKeepaliveSettingsAreClampedAndKeptOffTheConnection) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    NetworkThreadSide side(clock);
    ASSERT_TRUE(side.connectTo(server));
    EXPECT_EQ(side.connection.serverKeepalive(), RtmfpConnection::kDefaultServerKeepalive);

    struct Case {
        uint32_t server, peer;
        uint32_t serverKept, peerKept;
    };
    for (const Case& c : {Case{1000, 400000, 5000, 300000}, Case{400000, 1000, 300000, 5000},
                          Case{60000, 30000, 60000, 30000}}) {
        Bytes payload{0x00, 0x29};
        for (const uint32_t value : {c.server, c.peer}) {
            const Bytes bytes = nettest::word(value);
            payload.insert(payload.end(), bytes.begin(), bytes.end());
        }
        server.send(4, payload);
        // A marker behind it: once that is in, the settings were handled.
        server.send(18, {});
        const size_t before = side.owner.received.size();
        ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.received.size() == before + 1; }));
        EXPECT_EQ(side.owner.received.back().type, 18) << "the settings themselves are not handed on";
        EXPECT_EQ(side.connection.serverKeepalive(), c.serverKept) << c.server;
        EXPECT_EQ(side.onNetworkThread(0u, [&] { return side.connection.instance()->keepaliveInterval(); }),
                  c.peerKept)
            << c.peer;
    }

    // Too short to carry both values: ignored, and not handed on either.
    server.send(4, {0x00, 0x29, 0, 0, 0x10, 0});
    server.send(18, {});
    const size_t before = side.owner.received.size();
    ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.received.size() == before + 1; }));
    EXPECT_EQ(side.connection.serverKeepalive(), 60000u);
}

TEST_F(RtmfpConnectionTest, TheServerlessUrlConnectsAtOnceWithoutTraffic) {
    for (const char* url : {"rtmfp:", "RTMFP:"}) {
        SCOPED_TRACE(url);
        NetworkThreadSide side(clock);
        ASSERT_TRUE(side.start(url, 0));
        EXPECT_TRUE(side.connection.serverless());
        EXPECT_EQ(side.owner.statuses, std::vector<std::string>{"NetConnection.Connect.Success status"});
        EXPECT_EQ(side.onNetworkThread(99u, [&] { return side.connection.instance()->sessionCount(); }), 0u);
        // What the transport queues has nowhere to go.
        side.owner.queueCommand("add", 2);
        ASSERT_TRUE(side.owner.waitFor([&] { return !side.owner.sent.empty(); }));
        EXPECT_EQ(side.owner.sent, std::vector<bool>{false});
        EXPECT_NE(side.connection.localPort(AF_INET), 0);
        side.stop();
        EXPECT_EQ(side.runResult, 0);
    }
}

// A host without an address, and a connection without any socket, fail the connect
// instead of reporting a success that can never carry anything. One socket is enough.
TEST_F(RtmfpConnectionTest, AConnectThatCouldReachNoOneFails) {
    struct Case {
        const char* url;
        const char* host;
        bool ipv4, ipv6;
        bool connects;
    };
    for (const Case& c : {Case{"rtmfp://nowhere.invalid/app", "nowhere.invalid", true, true, false},
                          Case{"rtmfp:", "", false, false, false},
                          Case{"rtmfp://127.0.0.1/app", "127.0.0.1", false, false, false},
                          Case{"rtmfp:", "", true, false, true}}) {
        SCOPED_TRACE(std::string(c.url) + (c.ipv4 ? " ipv4" : "") + (c.ipv6 ? " ipv6" : ""));
        RtmfpConnection::Settings settings;
        settings.ipv4 = c.ipv4;
        settings.ipv6 = c.ipv6;
        NetworkThreadSide side(clock, settings);
        EXPECT_EQ(side.start(c.url, 1935, c.host), c.connects);
        EXPECT_EQ(side.connection.state(), c.connects ? RtmfpConnection::kConnected : RtmfpConnection::kNew);
        EXPECT_EQ(side.owner.statuses.empty(), !c.connects) << "no success told for a failure";
    }
}

// A server whose certificate does not carry the mark the URL's discriminator asks for is
// not the server named: no session opens, and once the handshake gives up the control
// flow goes and the connection has lost its server.
TEST_F(RtmfpConnectionTest, AResponderThatIsNotTheNamedServerIsNeverKeyed) {
    RtmfpResponder stranger(clock, false);
    ASSERT_TRUE(stranger.ready());
    NetworkThreadSide side(clock);
    side.owner.queueCommand("connect", 1);
    ASSERT_TRUE(side.start(stranger.url(), stranger.port()));
    side.advance(clock, 10000);
    EXPECT_TRUE(stranger.receivedCopy().empty());
    EXPECT_EQ(side.owner.lost, 0);
    side.advance(clock, net::p2p::RtmfpSession::kHandshakeTimeout);
    ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.lost == 1; }));
    EXPECT_TRUE(side.connection.farId().empty());
    EXPECT_TRUE(stranger.receivedCopy().empty());
}

TEST_F(RtmfpConnectionTest, AServerThatClosesItsSessionEndsTheConnection) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    NetworkThreadSide side(clock);
    ASSERT_TRUE(side.connectTo(server));
    server.closeSessions();
    ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.lost == 1; }));
    // Nothing can be sent any more.
    side.owner.queueCommand("add", 2);
    side.advance(clock, 1000);
    EXPECT_TRUE(side.owner.sent.size() <= 2);
    for (size_t i = 1; i < side.owner.sent.size(); ++i) EXPECT_FALSE(side.owner.sent[i]);
}

// The close waits for the session's end, and only so long: a server that acknowledges
// the close ends it at once; one that never does has its session given up, and the loop
// ends all the same.
TEST_F(RtmfpConnectionTest, TheCloseWaitsForTheServerOnlyUntilItsDeadline) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        bool silent;
        uint32_t closeWaitMs;
        milliseconds least, most;
    };
    for (const Case& c : {Case{"answered", false, 60000, milliseconds(0), milliseconds(30000)},
                          Case{"silent", true, 100, milliseconds(100), milliseconds(5000)}}) {
        SCOPED_TRACE(c.what);
        RtmfpResponder server(clock);
        ASSERT_TRUE(server.ready());
        RtmfpConnection::Settings settings;
        settings.closeWaitMs = c.closeWaitMs;
        NetworkThreadSide side(clock, settings);
        ASSERT_TRUE(side.connectTo(server));
        if (c.silent) server.goSilent();

        const auto before = std::chrono::steady_clock::now();
        side.connection.close();
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_GE(waited, c.least);
        EXPECT_LT(waited, c.most);
        side.thread.join();
        EXPECT_EQ(side.runResult, 0);
        EXPECT_EQ(side.connection.state(), RtmfpConnection::kClosed);
    }
}

// A synchronous call runs only on a connected loop, and waits for it only so long: one
// the loop did not take in time never runs later.
TEST_F(RtmfpConnectionTest, SynchronousCallsHaveADeadlineAndNeverRunLate) {
    RtmfpConnection::Settings settings;
    settings.callWaitMs = 50;
    NetworkThreadSide side(clock, settings);
    bool ran = false;
    EXPECT_FALSE(side.connection.callOnNetworkThread([&] { ran = true; })) << "not connected yet";
    EXPECT_FALSE(ran);
    ASSERT_TRUE(side.start("rtmfp:", 0));
    EXPECT_TRUE(side.connection.callOnNetworkThread([&] { ran = true; }));
    EXPECT_TRUE(ran);

    // The loop is busy until the test lets it go.
    std::mutex gate;
    std::unique_lock held(gate);
    std::promise<void> entered;
    side.connection.postJob([&] {
        entered.set_value();
        std::lock_guard wait(gate);
    });
    entered.get_future().wait();
    bool late = false;
    EXPECT_FALSE(side.connection.callOnNetworkThread([&] { late = true; }));
    held.unlock();
    EXPECT_TRUE(side.connection.callOnNetworkThread([] {}));
    EXPECT_FALSE(late);

    side.stop();
    EXPECT_FALSE(side.connection.callOnNetworkThread([&] { late = true; })) << "closed";
    EXPECT_FALSE(late);
}

}  // namespace

// A publisher without a server and a subscriber that finds it through its server: the
// subscriber's stream opens its own flows to the publisher's peer id, the publisher takes
// the peer for one of its streams, and each side's messages reach the other's stream.
struct RtmfpPeerStreamTest : RtmfpConnectionTest {
    static constexpr uint32_t kSubscriberStream = 3;
    static constexpr uint32_t kPublisherStream = 7;

    // Starts both, and has the subscriber's "play" reach the publisher as a waiting peer.
    void askToPlay() {
        // The heap is up only from SetUp on.
        serverSide = std::make_unique<RtmfpResponder>(clock);
        publisherSide = std::make_unique<NetworkThreadSide>(clock);
        subscriberSide = std::make_unique<NetworkThreadSide>(clock);
        ASSERT_TRUE(server().ready());
        ASSERT_TRUE(publisher().start("rtmfp:", 0));
        ASSERT_TRUE(subscriber().connectTo(server()));
        server().introduce(publisher().connection.nearId(), publisher().connection.localPort(AF_INET));
        RtmfpConnection::StreamSettings settings;
        settings.farPeerId = publisher().connection.nearId();
        ASSERT_TRUE(subscriber().connection.addStream(kSubscriberStream, settings));
        subscriber().owner.queueCommand("play", 0, kSubscriberStream);
        // The hellos to the introduced address follow the handshake's schedule.
        for (int step = 0;
             step < 40 && !publisher().owner.waitFor([&] { return !publisher().owner.peers.empty(); }, 0.05);
             ++step) {
            subscriber().advance(clock, 500);
            publisher().advance(clock, 0);
        }
        ASSERT_TRUE(publisher().owner.waitFor([&] { return !publisher().owner.peers.empty(); }));
        EXPECT_EQ(publisher().owner.peers[0].second, kSubscriberStream) << "the peer's own stream id";
        EXPECT_EQ(publisher().connection.acceptedPeerStreams(), 0u);
    }

    void TearDown() override {
        subscriberSide.reset();
        publisherSide.reset();
        serverSide.reset();
    }

    std::unique_ptr<RtmfpResponder> serverSide;
    std::unique_ptr<NetworkThreadSide> publisherSide;
    std::unique_ptr<NetworkThreadSide> subscriberSide;
    RtmfpResponder& server() { return *serverSide; }
    NetworkThreadSide& publisher() { return *publisherSide; }
    NetworkThreadSide& subscriber() { return *subscriberSide; }
};

TEST_F(RtmfpPeerStreamTest, APublisherAndItsSubscriberExchangeStreamMessages) {
    askToPlay();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(publisher().connection.acceptPeerStream(publisher().owner.peers[0].first, kPublisherStream));
    EXPECT_EQ(publisher().connection.acceptedPeerStreams(), 1u);
    EXPECT_FALSE(publisher().connection.acceptPeerStream(publisher().owner.peers[0].first, kPublisherStream))
        << "a peer is decided once";

    // The waiting "play" arrives on the stream it was given.
    ASSERT_TRUE(publisher().owner.waitFor([&] { return !publisher().owner.received.empty(); }));
    EXPECT_EQ(publisher().owner.commands[0], "play 0");
    EXPECT_EQ(publisher().owner.received[0].streamId, kPublisherStream);

    // Audio, then data: the switch opens a second flow, the two carry a flow sync, and
    // the subscriber holds the first until the second's sync is in.
    publisher().owner.queueMessage(RtmpMessage::make(8, kPublisherStream, 40, Bytes{0xaf, 1, 2, 3}));
    publisher().owner.queueMessage(
        RtmpMessage::make(18, kPublisherStream, 41, nettest::amfCommand("onCue", 0)));
    ASSERT_TRUE(subscriber().owner.waitFor([&] { return subscriber().owner.received.size() == 3; }));
    const RtmpMessage& audio = subscriber().owner.received[1];
    EXPECT_EQ(audio.streamId, kSubscriberStream);
    EXPECT_EQ(audio.type, 8);
    EXPECT_EQ(audio.timestamp, 40u);
    EXPECT_EQ(audio.payload, (Bytes{0xaf, 1, 2, 3}));
    EXPECT_EQ(subscriber().owner.received[2].streamId, kSubscriberStream);
    EXPECT_EQ(subscriber().owner.commands[2], "onCue 0");

    // Each side knows the other: peer ids and the nonces of their one session.
    const auto published = publisher().connection.streamState(kPublisherStream);
    const auto subscribed = subscriber().connection.streamState(kSubscriberStream);
    EXPECT_EQ(published.peerFlows, 1u);
    EXPECT_EQ(published.openSendFlows, 2u);
    EXPECT_EQ(published.farId, subscriber().connection.nearId());
    EXPECT_EQ(published.nearNonce.size(), 64u);
    EXPECT_EQ(published.nearNonce, subscribed.farNonce);
    EXPECT_EQ(published.farNonce, subscribed.nearNonce);
    EXPECT_FALSE(subscribed.failed);

    // The subscriber's stream goes: its flows close, and the publisher's stream, which has
    // nothing left, fails and no longer counts.
    subscriber().connection.removeStream(kSubscriberStream);
    ASSERT_TRUE(publisher().owner.waitFor([&] { return !publisher().owner.failedStreams.empty(); }));
    EXPECT_EQ(publisher().owner.failedStreams, (std::vector<uint32_t>{kPublisherStream}));
    EXPECT_EQ(publisher().connection.acceptedPeerStreams(), 0u);
}

// Video written beyond the flow's buffer at once leaves the stream's video flow full, and
// says so to any thread, while its other classes can still take more; once the peer has
// read it all the flow can take more again.
TEST_F(RtmfpPeerStreamTest, AFullStreamFlowSaysSoUntilThePeerHasReadIt) {
    askToPlay();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(publisher().connection.acceptPeerStream(publisher().owner.peers[0].first, kPublisherStream));
    RtmfpConnection& connection = publisher().connection;
    EXPECT_TRUE(connection.streamFlowHasRoom(kPublisherStream, 1)) << "no flow yet";
    const Bytes frame(60000, 0x22);
    const bool full = publisher().onNetworkThread(false, [&] {
        for (int i = 0; i < 3; ++i)
            connection.sendMessage(RtmpMessage::make(9, kPublisherStream, 40 * i, frame));
        return !connection.streamFlowHasRoom(kPublisherStream, 1);
    });
    EXPECT_TRUE(full);
    EXPECT_TRUE(connection.streamFlowHasRoom(kPublisherStream, 0));
    EXPECT_TRUE(connection.streamFlowHasRoom(kPublisherStream + 1, 1)) << "another stream";
    // The connect's answer and the three frames.
    for (int step = 0; step < 200 && !subscriber().owner.waitFor(
                                         [&] { return subscriber().owner.received.size() >= 4; }, 0.02);
         ++step) {
        publisher().advance(clock, 50, 50);
        subscriber().advance(clock, 50, 50);
    }
    ASSERT_EQ(subscriber().owner.received.size(), 4u);
    for (int step = 0; step < 200 && !connection.streamFlowHasRoom(kPublisherStream, 1); ++step) {
        publisher().advance(clock, 50, 50);
        subscriber().advance(clock, 50, 50);
    }
    EXPECT_TRUE(connection.streamFlowHasRoom(kPublisherStream, 1));
}

// Until a peer answers, what its stream sends waits, but no more than a flow's buffer of
// it, on the data flow too (whose own buffer has no bound).
TEST_F(RtmfpPeerStreamTest, WhatWaitsForAPeerThatNeverAnswersIsBounded) {
    serverSide = std::make_unique<RtmfpResponder>(clock);
    subscriberSide = std::make_unique<NetworkThreadSide>(clock);
    ASSERT_TRUE(subscriber().connectTo(server()));
    RtmfpConnection::StreamSettings settings;
    settings.farPeerId = std::string(64, 'a');
    ASSERT_TRUE(subscriber().connection.addStream(kSubscriberStream, settings));
    const Bytes part(60000, 0x5a);
    for (int i = 0; i < 3; ++i)
        subscriber().owner.queueMessage(RtmpMessage::make(18, kSubscriberStream, 0, part));
    ASSERT_TRUE(subscriber().owner.waitFor([&] { return subscriber().owner.sent.size() == 4; }));
    EXPECT_EQ(subscriber().owner.sent, (std::vector<bool>{true, true, true, false}));
}

TEST_F(RtmfpPeerStreamTest, ARefusedPeerFailsTheSubscribersStream) {
    askToPlay();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(publisher().connection.acceptPeerStream(publisher().owner.peers[0].first, 0));
    EXPECT_EQ(publisher().connection.acceptedPeerStreams(), 0u);
    ASSERT_TRUE(subscriber().owner.waitFor([&] { return !subscriber().owner.failedStreams.empty(); }));
    EXPECT_EQ(subscriber().owner.failedStreams, (std::vector<uint32_t>{kSubscriberStream}));
    EXPECT_TRUE(subscriber().connection.streamState(kSubscriberStream).failed);
    // A failed stream sends nothing more.
    subscriber().owner.queueCommand("play", 0, kSubscriberStream);
    ASSERT_TRUE(subscriber().owner.waitFor([&] { return subscriber().owner.sent.size() == 3; }));
    EXPECT_FALSE(subscriber().owner.sent.back());
    EXPECT_TRUE(publisher().owner.received.empty()) << "a refused peer's messages reach no one";
}

namespace {

// The loopback relay, pumped by a thread of its own while it lives.
struct PumpedRelay {
    PumpedRelay()
        : pumping([this] {
              while (!stop) {
                  pollfd ready[2] = {{relay.server.fd, POLLIN, 0}, {relay.relayed.fd, POLLIN, 0}};
                  if (::poll(ready, 2, 5) > 0) relay.pump();
              }
          }) {}
    ~PumpedRelay() {
        stop = true;
        pumping.join();
    }
    // Settings that leave the connection no socket of its own: only the relay.
    RtmfpConnection::Settings onlyWayOut() const {
        RtmfpConnection::Settings settings;
        settings.ipv4 = false;
        settings.ipv6 = false;
        settings.turnProxy =
            "127.0.0.1:" +
            std::to_string(ntohs(reinterpret_cast<const sockaddr_in*>(&relay.server.bound)->sin_port));
        return settings;
    }

    net::p2p::LoopbackRelay relay;
    std::atomic<bool> stop{false};
    std::thread pumping;
};

// The hellos follow their schedule on the virtual clock; the first ones go before the
// relay has allocated. True once the server's first answer is in.
bool firstAnswerThroughTheRelay(NetworkThreadSide& side, std::atomic<uint32_t>& clock) {
    for (int step = 0; step < 60; ++step) {
        if (side.owner.waitFor([&] { return !side.owner.received.empty(); }, 0.02)) return true;
        side.advance(clock, 500);
    }
    return side.owner.waitFor([&] { return !side.owner.received.empty(); });
}

}  // namespace

// A connection whose only way out is its relay: the hellos and the session to the server
// go through the relay's allocation, the server's answers come back as Data indications,
// and "setPeerInfo" names the relayed address.
TEST_F(RtmfpConnectionTest, AConnectionWithoutSocketsReachesItsServerThroughTheRelay) {
    PumpedRelay pumped;
    net::p2p::LoopbackRelay& relay = pumped.relay;
    ASSERT_GE(relay.server.fd, 0);
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    NetworkThreadSide side(clock, pumped.onlyWayOut());
    side.owner.queueCommand("connect", 1);
    ASSERT_TRUE(side.start(server.url(), server.port()));
    ASSERT_TRUE(firstAnswerThroughTheRelay(side, clock));
    EXPECT_EQ(side.owner.commands[0], "_result 1");
    EXPECT_EQ(side.connection.farId(), server.peerIdText());
    EXPECT_EQ(relay.allocations.load(), 1);
    EXPECT_GT(relay.relayedOut.load(), 0);
    EXPECT_GT(relay.relayedIn.load(), 0);
    const std::string relayed = side.connection.relayedAddress();
    EXPECT_EQ(
        relayed,
        "127.0.0.1:" + std::to_string(ntohs(reinterpret_cast<sockaddr_in*>(&relay.relayed.bound)->sin_port)));
    const RtmpMessage info = side.connection.peerInfoMessage(20, nullptr, 0);
    std::string name;
    double id = -1;
    nettest::readAmfCommand(info.payload, name, id);
    EXPECT_EQ(name, "setPeerInfo");
    const std::string payload(info.payload.begin(), info.payload.end());
    EXPECT_NE(payload.find(relayed), std::string::npos) << "the relayed address is offered";
    side.stop();
}

// A network change restarts the relay client: it gives its allocation back and allocates
// again, and the session to the server goes on through it. Five seconds after the latest
// change the transport hears that the network settled. A relay that then stops answering
// makes the client start afresh on a new socket once its allocation times out, so the
// relay is found again when it comes back.
TEST_F(RtmfpConnectionTest, ANetworkChangeRestartsTheRelayAndSettlesFiveSecondsAfterTheLatestChange) {
    PumpedRelay pumped;
    net::p2p::LoopbackRelay& relay = pumped.relay;
    ASSERT_GE(relay.server.fd, 0);
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    server.setCallResult("add", 5);
    NetworkThreadSide side(clock, pumped.onlyWayOut());
    side.owner.queueCommand("connect", 1);
    ASSERT_TRUE(side.start(server.url(), server.port()));
    ASSERT_TRUE(firstAnswerThroughTheRelay(side, clock));
    ASSERT_EQ(relay.allocations.load(), 1);
    const auto waitForAllocations = [&](int count) {
        for (int step = 0; step < 100 && relay.allocations.load() < count; ++step) {
            side.advance(clock, 100, 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return relay.allocations.load() >= count;
    };

    side.connection.onNetworkChange();
    ASSERT_TRUE(waitForAllocations(2));
    EXPECT_FALSE(side.connection.relayedAddress().empty());
    // A second change restarts the five seconds.
    side.advance(clock, 3000);
    side.connection.onNetworkChange();
    ASSERT_TRUE(waitForAllocations(3));
    side.advance(clock, 4000);
    EXPECT_EQ(side.owner.settled, 0);
    side.advance(clock, 1500);
    EXPECT_TRUE(side.owner.waitFor([&] { return side.owner.settled == 1; }));
    side.owner.queueCommand("add", 2);
    ASSERT_TRUE(side.owner.waitFor([&] { return side.owner.commands.size() == 2; }));
    EXPECT_EQ(side.owner.commands[1], "_result 2");

    // The relay goes silent: the refreshes go unanswered until the allocation times out,
    // and the client starts again from another port.
    const uint16_t portBefore = relay.clientPort.load();
    relay.silent = true;
    side.connection.onNetworkChange();
    side.advance(clock, net::p2p::TurnClient::kAllocationTimeout + 1000, 1000);
    EXPECT_TRUE(side.connection.relayedAddress().empty());
    relay.silent = false;
    ASSERT_TRUE(waitForAllocations(4));
    EXPECT_NE(relay.clientPort.load(), portBefore) << "a fresh socket";
    side.stop();
}
