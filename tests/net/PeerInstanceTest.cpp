// The peer transport's instance: its receive routing, writable polls by priority,
// timers on virtual time, the rate meter, events and close, and two instances that
// trade packets over loopback UDP.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/support/PeerAddress.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {
namespace {

using PeerInstance = PeerHeap;
using Bytes = std::vector<uint8_t>;

// Records what reaches it; sends the datagrams it is given, one per turn.
class TestEndpoint : public PacketEndpoint {
public:
    // The log is optional and may be shared by several endpoints, which then record the order in
    // which they were asked. The instance pointer is borrowed, so the instance must outlive the
    // calls made through it.
    TestEndpoint(RtmfpInstance* instance, std::string name, std::vector<std::string>* log = nullptr)
        : instance(instance), name(std::move(name)), log(log) {}
    SendResult sendOn(int32_t interfaceId, uint32_t) override {
        // Logged before the queue is checked, so an endpoint with nothing to send still shows up
        // as having been asked.
        if (log) log->push_back(name);
        if (outgoing.empty()) return kNothingToSend;
        // `to` must be set before anything is put in `outgoing`. The datagram is erased after the
        // call, because the call reads straight from its storage.
        instance->sendDatagram(interfaceId, outgoing.front().data(), uint32_t(outgoing.front().size()), *to);
        outgoing.erase(outgoing.begin());
        // The result tells the instance whether to keep this sender queued: with two datagrams
        // waiting the first call answers kSentMore and the second kSentDone.
        return outgoing.empty() ? kSentDone : kSentMore;
    }
    void onPacket(const ReceivedPacket& packet) override {
        received.push_back(packet);
        // The chunk bytes and the source address are copied during the call. Tests should read
        // these copies and not the pointers kept in `received`.
        chunks.emplace_back(packet.chunks, packet.chunks + packet.chunksLength);
        char text[PeerAddress::kTextCapacity];
        packet.source->toText(text);
        sources.push_back(text);
    }
    void onUndecodablePacket(const uint8_t*, uint32_t length, const PeerAddress&, int32_t) override {
        undecodable.push_back(length);
    }
    // Either removes its own session at once or, with `closesAtOnce` off, leaves that to the test,
    // which stands for a session that takes time to close.
    void close(uint32_t reason) override {
        closeReasons.push_back(reason);
        if (closesAtOnce) instance->removeSession(sessionId);
    }
    bool isIdle() const override { return idle; }

    RtmfpInstance* instance;
    std::string name;
    std::vector<std::string>* log;
    std::vector<Bytes> outgoing;
    // Borrowed, not owned; the address must live as long as the endpoint has datagrams to send.
    const PeerAddress* to = nullptr;
    std::vector<ReceivedPacket> received;
    std::vector<Bytes> chunks;
    std::vector<std::string> sources;
    std::vector<uint32_t> undecodable, closeReasons;
    // The test must store the result of `addSession` here, or `close` cannot name the session to
    // remove.
    int32_t sessionId = -1;
    bool closesAtOnce = true;
    bool idle = true;
};

TEST_F(PeerInstance, PacketsGoToTheEndpointTheirSessionIdNames) {
    World world;
    RtmfpInstance& instance = *world.instance;
    Adopted<TestEndpoint> startup(new TestEndpoint(&instance, "startup"));
    Adopted<TestEndpoint> session(new TestEndpoint(&instance, "session"));
    instance.setStartupEndpoint(startup.get());
    int32_t sessionId = instance.addSession(session.get());
    // ID 0 is the startup endpoint's, and the IDs given to sessions begin no lower than 2.
    ASSERT_GE(sessionId, 2);
    CryptoAdapter& sender = *world.adapter;

    Bytes hello = startupPacket(sender, kChunkInitiatorHello, {1, 2, 3});
    Bytes toSession = startupPacket(sender, kChunkPing, {9}, uint32_t(sessionId));
    Bytes toNobody = startupPacket(sender, kChunkPing, {9}, 7);
    Bytes forged = hello;
    // Flipping one bit in the last byte leaves the packet addressed to ID 0, so it still reaches
    // the startup endpoint, but as one that cannot be opened.
    forged.back() ^= 0x40;
    struct Case {
        const char* what;
        Bytes datagram;
        size_t toStartup, toSession, undecodable;
    };
    // Two kinds of refusal are told apart. Packets that are too short, too long or meant for no
    // session vanish without a report, while startup packets that fail to open are counted as
    // undecodable.
    const Case cases[] = {
        {"three bytes", {0, 0, 0}, 0, 0, 0},
        {"session id 0", hello, 1, 0, 0},
        {"an open session's id", toSession, 0, 1, 0},
        {"an id without a session", toNobody, 0, 0, 0},
        {"a forged startup packet", forged, 0, 0, 1},
        {"a truncated startup packet", Bytes(hello.begin(), hello.end() - 1), 0, 0, 1},
        {"longer than any datagram", Bytes(kMaxDatagram + 8, 0), 0, 0, 0},
    };
    sockaddr_in from = loopback4(4321);
    for (const Case& c : cases) {
        // The endpoints keep counting across the cases, so each case is judged by the difference
        // from these three values.
        size_t before[3] = {startup->received.size(), session->received.size(), startup->undecodable.size()};
        instance.receivePacket(c.datagram.data(), uint32_t(c.datagram.size()),
                               reinterpret_cast<sockaddr*>(&from), sizeof from, 5);
        EXPECT_EQ(startup->received.size() - before[0], c.toStartup) << c.what;
        EXPECT_EQ(session->received.size() - before[1], c.toSession) << c.what;
        EXPECT_EQ(startup->undecodable.size() - before[2], c.undecodable) << c.what;
    }
    ASSERT_EQ(startup->received.size(), 1u);
    const ReceivedPacket& got = startup->received[0];
    EXPECT_EQ(got.timestamp, 0x1234);
    EXPECT_EQ(got.flags & kHasTimestamp, kHasTimestamp);
    // 5 was never returned by `addInterface`; the instance hands on the interface number that the
    // receiver gave it.
    EXPECT_EQ(got.interfaceId, 5);
    EXPECT_EQ(startup->sources[0], "127.0.0.1:4321");
    // Only the first six bytes are compared, since more may follow the chunk. They are the type,
    // the length 3 in two bytes and the three body bytes.
    ASSERT_GE(startup->chunks[0].size(), 6u);
    EXPECT_EQ(Bytes(startup->chunks[0].begin(), startup->chunks[0].begin() + 6),
              (Bytes{kChunkInitiatorHello, 0, 3, 1, 2, 3}));
    ASSERT_EQ(session->received.size(), 1u);
    EXPECT_EQ(session->received[0].sessionId, uint32_t(sessionId));

    // A source address shorter than its family says is refused.
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    // The datagram is the one accepted above, so the address length is the only reason left to
    // refuse it.
    instance.receivePacket(hello.data(), uint32_t(hello.size()), reinterpret_cast<sockaddr*>(&six),
                           sizeof(sockaddr_in), 0);
    EXPECT_EQ(startup->received.size(), 1u);
}

TEST_F(PeerInstance, WritablePollsServeHigherPrioritiesFirstOneDatagramAtATime) {
    World world;
    RtmfpInstance& instance = *world.instance;
    // 77 is the number the host knows the interface by; `face` is the instance's own ID for it.
    // Requests take `face`, while the host is called with 77.
    int32_t face = instance.addInterface(77);
    std::vector<std::string> log;
    Adopted<PeerAddress> to(new PeerAddress);
    sockaddr_in target = loopback4(9);
    to->setFromSocketAddress(reinterpret_cast<sockaddr*>(&target));
    Adopted<TestEndpoint> idle(new TestEndpoint(&instance, "idle", &log));
    Adopted<TestEndpoint> low(new TestEndpoint(&instance, "low", &log));
    Adopted<TestEndpoint> high(new TestEndpoint(&instance, "high", &log));
    for (TestEndpoint* e : {idle.get(), low.get(), high.get()}) e->to = to.get();
    low->outgoing = {{1}};
    high->outgoing = {{2}, {3}};

    EXPECT_TRUE(instance.requestSendOpportunity(face, low.get(), 1));
    EXPECT_TRUE(instance.requestSendOpportunity(face, idle.get(), 6));
    EXPECT_TRUE(instance.requestSendOpportunity(face, high.get(), 6));
    EXPECT_TRUE(instance.requestSendOpportunity(face, high.get(), 6));  // already queued
    // Priorities end at 7, so 8 is refused, as are a null endpoint and an unknown interface. None
    // of the three refusals asks the host for a writable call.
    EXPECT_FALSE(instance.requestSendOpportunity(face, high.get(), 8));
    EXPECT_FALSE(instance.requestSendOpportunity(face, nullptr, 3));
    EXPECT_FALSE(instance.requestSendOpportunity(face + 1, high.get(), 3));
    // Four accepted requests make four entries: the repeated one asks the host again, although it
    // does not queue the sender twice.
    EXPECT_EQ(world.host.writableAsked, (std::vector<uint32_t>{77, 77, 77, 77}));

    struct Poll {
        bool more;
        std::vector<std::string> asked;
        Bytes sent;
    };
    // In the first poll both senders at priority 6 are asked in the order they queued: `idle` has
    // nothing and drops out, then `high` sends {2}. The low sender is reached only when priority 6
    // is empty.
    const Poll polls[] = {
        {true, {"idle", "high"}, {2}},  // the idle sender leaves, high has more
        {true, {"high"}, {3}},          // high is done; low still waits
        {false, {"low"}, {1}},
        {false, {}, {}},
    };
    for (const Poll& poll : polls) {
        log.clear();
        size_t before = world.host.sent.size();
        // The result says whether any sender is still queued, not whether something was sent: the
        // third poll sends {1} and still answers false.
        EXPECT_EQ(instance.onWritable(face), poll.more);
        EXPECT_EQ(log, poll.asked);
        if (poll.sent.empty()) {
            EXPECT_EQ(world.host.sent.size(), before);
        } else {
            ASSERT_EQ(world.host.sent.size(), before + 1);
            EXPECT_EQ(world.host.sent.back(), poll.sent);
            EXPECT_EQ(world.host.sentOn.back(), 77u);
        }
    }

    // One sender at two priorities is asked at both.
    log.clear();
    high->outgoing = {{4}, {5}};
    // The two requests are separate entries. The first two polls empty the queue at priority 5;
    // the third finds the entry at 2, asks once more, gets nothing and ends with no one waiting.
    instance.requestSendOpportunity(face, high.get(), 2);
    instance.requestSendOpportunity(face, high.get(), 5);
    EXPECT_TRUE(instance.onWritable(face));  // {4} at priority 5
    EXPECT_TRUE(instance.onWritable(face));  // {5}; still queued at priority 2
    EXPECT_FALSE(instance.onWritable(face));
    EXPECT_EQ(log, (std::vector<std::string>{"high", "high", "high"}));
}

TEST_F(PeerInstance, TimersRunOnTheHostsClockAndTheWaitIsCapped) {
    World world;
    RtmfpInstance& instance = *world.instance;
    TestHost& host = world.host;
    // The host's clock starts at 1000 but the wait is measured from now, so a full second remains.
    EXPECT_EQ(instance.nextTimeout(true), 1000u);  // the seconds counter
    host.time += 999;
    instance.runTimers();
    EXPECT_EQ(instance.seconds(), 0u);
    host.time += 1;
    instance.runTimers();
    EXPECT_EQ(instance.seconds(), 1u);
    host.time += 3500;  // three periods passed unseen count once
    instance.runTimers();
    EXPECT_EQ(instance.seconds(), 2u);
    // The counter keeps its beat after a late run. Measured from the start, the clock stands at
    // 4500 ms and the next second falls at 5000, which leaves 500.
    EXPECT_EQ(instance.nextTimeout(true), 500u);

    int fired = 0;
    auto count = [](CallbackTimer*, uint64_t, void* context) { ++*static_cast<int*>(context); };
    // A timer without a callback is refused with null.
    EXPECT_EQ(instance.setTimer(10, 0, nullptr, nullptr, false), nullptr);
    // While armed, an earlier timer is reported to the host; a later one is not.
    CallbackTimer* soon = instance.setTimer(100, 0, count, &fired, false);
    CallbackTimer* late = instance.setTimer(200, 0, count, &fired, false);
    // The timer at 100 ms comes before the next second, 500 ms away, and is reported. The one at
    // 200 ms lies behind it and adds no entry.
    EXPECT_EQ(host.changedDeadlines, (std::vector<uint32_t>{host.time + 100}));
    // Both timers are now due, and a single run fires them both.
    host.time += 200;
    instance.runTimers();
    EXPECT_EQ(fired, 2);
    // `setTimer` hands the caller a reference, which has to be released even after the timer has
    // fired.
    release(soon);
    release(late);

    // Nothing but the two instance timers: the wait never exceeds five seconds.
    host.time += 7000;
    instance.runTimers();
    EXPECT_LE(instance.nextTimeout(false), RtmfpInstance::kMaxWait);
}

TEST_F(PeerInstance, TimersKeepTheirOrderAcrossTheClocksWrap) {
    // This start lies 4096 ms before the 32-bit clock returns to zero, so the fifth of the eight
    // steps crosses it.
    World world(0xfffff000u);
    for (int step = 0; step < 8; ++step) {
        world.host.time += 1000;
        world.instance->runTimers();
    }
    // A plain comparison of times would see the next deadline as already past, or far off, around
    // the wrap. All eight seconds must be counted, with a full one left to wait.
    EXPECT_EQ(world.instance->seconds(), 8u);
    EXPECT_EQ(world.instance->nextTimeout(false), 1000u);
}

TEST_F(PeerInstance, SessionTimingSettingsFallBackToTheirDefaults) {
    World world;
    RtmfpInstance& instance = *world.instance;
    EXPECT_EQ(instance.silenceLimit(), 120000u);
    EXPECT_EQ(instance.flowlessLimit(), 300000u);
    EXPECT_EQ(instance.closeLinger(), 90000u);
    instance.setSilenceLimit(30000);
    instance.setKeepaliveInterval(15000);
    EXPECT_EQ(instance.silenceLimit(), 30000u);
    EXPECT_EQ(instance.keepaliveInterval(), 15000u);
    // Zero does not switch a limit off; it restores the default. The silence limit goes from 30000
    // back to 120000 ms.
    instance.setSilenceLimit(0);
    instance.setKeepaliveInterval(0);
    EXPECT_EQ(instance.silenceLimit(), 120000u);
    EXPECT_EQ(instance.keepaliveInterval(), 3600000u);
}

TEST_F(PeerInstance, RateMeterBlendsTheWindowBefore) {
    const uint32_t start = 0xfffff000u;  // the window straddles the clock's wrap
    RateMeter meter(start);
    // Over the 5000 ms window 10000 bytes make 2000 a second. After it the rate fades in a
    // straight line: at 7500 half of the next window has passed, so half remains, 1000, and at
    // 10000 nothing does.
    meter.count(10000, start + 100);
    struct Case {
        uint32_t at;
        double rate;
    };
    const Case cases[] = {{5000, 2000}, {7500, 1000}, {10000, 0}, {10001, 0}, {20000, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(meter.rate(start + c.at), c.rate) << c.at;
    // Counting in the next window carries the old rate into the blend.
    meter.count(5000, start + 7500);
    // The new window starts where the old one ended, at 5000, and not at the time of the count.
    EXPECT_EQ(meter.windowStart(), start + 5000);
    // At 7500 the old rate has faded to 1000, and that is what is carried over. The new window has
    // 5000 bytes in 2500 ms, a rate of 2000. Each side weighs a half, giving 500 + 1000 = 1500.
    EXPECT_DOUBLE_EQ(meter.rate(start + 7500), 0.5 * 1000 + 0.5 * (5000.0 / 2500 * 1000));
    // After a gap of more than two windows the meter starts over.
    meter.count(100, start + 30000);
    EXPECT_EQ(meter.windowStart(), start + 30000);
    // No time has passed in the new window, so it is taken as 1 ms: 100 bytes make a rate of
    // 100000, weighed by 1/5000, which gives 20. The old rate adds nothing.
    EXPECT_DOUBLE_EQ(meter.rate(start + 30000), 1.0 / 5000 * 0 + (1.0 / 5000) * (100.0 / 1 * 1000));
    // A window of zero is raised to 1 ms.
    EXPECT_EQ(RateMeter(0, 0).window(), 1u);
}

TEST_F(PeerInstance, CloseReportsOnceWhenTheLastSessionIsGone) {
    World world;
    RtmfpInstance& instance = *world.instance;
    TestHost& host = world.host;
    Adopted<TestEndpoint> startup(new TestEndpoint(&instance, "startup"));
    Adopted<TestEndpoint> quick(new TestEndpoint(&instance, "quick"));
    Adopted<TestEndpoint> lingering(new TestEndpoint(&instance, "lingering"));
    instance.setStartupEndpoint(startup.get());
    quick->sessionId = instance.addSession(quick.get());
    lingering->sessionId = instance.addSession(lingering.get());
    // Set before the close so that one session outlasts it; the busy startup endpoint is the
    // second thing that holds the report back.
    lingering->closesAtOnce = false;
    startup->idle = false;

    instance.close(4);
    EXPECT_EQ(quick->closeReasons, (std::vector<uint32_t>{4}));
    EXPECT_EQ(lingering->closeReasons, (std::vector<uint32_t>{4}));
    // Once closing has begun, new sessions are turned away with -1, even while an old one remains.
    EXPECT_EQ(instance.addSession(quick.get()), -1);
    EXPECT_EQ(instance.sessionCount(), 1u);
    instance.removeSession(lingering->sessionId);
    // Events are dispatched before the count is read, so a report that was merely queued would be
    // seen.
    host.dispatchAll(instance);
    EXPECT_EQ(host.closedReports, 0);  // the startup endpoint is still busy
    startup->idle = true;
    // The second notice and the second close must not cause another report; the count stays at 1.
    instance.startupBecameIdle();
    instance.startupBecameIdle();
    instance.close(4);
    host.dispatchAll(instance);
    EXPECT_EQ(host.closedReports, 1);
}

TEST_F(PeerInstance, PendingEventsHoldTheirObjectsUntilReleased) {
    World world;
    RtmfpInstance& instance = *world.instance;
    Adopted<TestEndpoint> record(new TestEndpoint(&instance, "record"));
    instance.postEvent(3, record.get(), true);
    // Passing true makes the pending event hold a reference of its own, which takes the count from
    // 1 to 2.
    EXPECT_EQ(record->referenceCount(), 2);
    instance.dispatchEvent(99, record.get());  // unknown events go
    // Posted with false, so this event takes no further reference. Once the queue has run, only
    // the test's own reference is left.
    instance.postEvent(RtmfpInstance::kEventRelease, record.get(), false);
    world.host.dispatchAll(instance);
    EXPECT_EQ(record->referenceCount(), 1);
    EXPECT_EQ(instance.pendingEventCount(), 0u);
}

TEST_F(PeerInstance, NoInstanceWithoutItsSecrets) {
    TestHost host;
    SwitchableRandom* random = new SwitchableRandom;
    Adopted<CryptoAdapter> adapter(new CryptoAdapter(true, nullptr, random));
    ASSERT_TRUE(adapter->isValid());
    RtmfpInstance* good = RtmfpInstance::create(&host, adapter.get());
    ASSERT_NE(good, nullptr);
    RtmfpInstance* other = RtmfpInstance::create(&host, adapter.get());
    // Both instances share one adapter, yet each draws its own secret.
    EXPECT_NE(std::memcmp(good->secret(), other->secret(), RtmfpInstance::kSecretLength), 0);
    release(other);
    release(good);
    // The adapter was made while the source still worked and stays in use, so the failure that
    // follows comes from creating the instance.
    random->working = false;
    EXPECT_EQ(RtmfpInstance::create(&host, adapter.get()), nullptr);
    EXPECT_EQ(RtmfpInstance::create(nullptr, adapter.get()), nullptr);
    EXPECT_EQ(RtmfpInstance::create(&host, nullptr), nullptr);
}

TEST_F(PeerInstance, TwoInstancesTradeStartupPacketsOverLoopback) {
    for (int family : {AF_INET, AF_INET6}) {
        LoopbackPeer a(family), b(family);
        // Only IPv6 may be missing on a machine; without an IPv4 loopback address the test fails
        // on the next line.
        if (family == AF_INET6 && (!a.ready || !b.ready)) continue;  // no ::1 here
        ASSERT_TRUE(a.ready && b.ready);
        Adopted<TestEndpoint> startA(new TestEndpoint(a.world.instance, "a")),
            startB(new TestEndpoint(b.world.instance, "b"));
        a.world.instance->setStartupEndpoint(startA.get());
        b.world.instance->setStartupEndpoint(startB.get());
        // The addresses are crossed over, so each endpoint sends to the port the other side's
        // socket was bound to.
        startA->to = b.address.get();
        startB->to = a.address.get();

        startA->outgoing = {startupPacket(*a.world.adapter, kChunkInitiatorHello, {0xaa, 0xbb})};
        a.world.instance->requestSendOpportunity(a.face, startA.get(), 7);
        // The host sends through a real socket here. False means that the single datagram emptied
        // the queue.
        EXPECT_FALSE(a.world.instance->onWritable(a.face));
        // Waits up to two seconds for the datagram, so a lost one fails the test and does not hang
        // it.
        ASSERT_TRUE(b.deliverOne()) << family;
        ASSERT_EQ(startB->chunks.size(), 1u);
        EXPECT_EQ(Bytes(startB->chunks[0].begin(), startB->chunks[0].begin() + 5),
                  (Bytes{kChunkInitiatorHello, 0, 2, 0xaa, 0xbb}));
        char text[PeerAddress::kTextCapacity];
        a.address->toText(text);
        // The system chose the port, so the expected text is built from the address the sending
        // socket was bound to.
        EXPECT_EQ(startB->sources[0], text);

        startB->outgoing = {startupPacket(*b.world.adapter, kChunkResponderHello, {0xcc})};
        // Priority 0 is the lowest, and 7 above the highest; both ends of the range get a datagram
        // through.
        b.world.instance->requestSendOpportunity(b.face, startB.get(), 0);
        b.world.instance->onWritable(b.face);
        ASSERT_TRUE(a.deliverOne()) << family;
        ASSERT_EQ(startA->chunks.size(), 1u);
        EXPECT_EQ(startA->chunks[0][0], kChunkResponderHello);
    }
}

}  // namespace
}  // namespace net::p2p
