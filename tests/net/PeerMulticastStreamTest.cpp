// Multicast streams between members on loopback: a publisher's messages reach every
// player in order, first fetched from neighbours and later pushed, a late joiner starts
// inside the window, and players keep receiving when a neighbour leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/MulticastPublisher.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/StreamNeighborState.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerMulticastStream = PeerHeap;

constexpr char kStreamName[] = "live";

// A message as a stream carries it: a type byte, a timestamp, a payload.
std::vector<uint8_t> mediaMessage(uint8_t type, uint32_t timestamp, size_t size) {
    std::vector<uint8_t> message = {type, uint8_t(timestamp >> 24), uint8_t(timestamp >> 16),
                                    uint8_t(timestamp >> 8), uint8_t(timestamp)};
    for (size_t i = 0; i < size; ++i) message.push_back(uint8_t(i * 7 + timestamp));
    return message;
}

// Audio, video and data in turn; the video messages span several fragments.
std::vector<uint8_t> nthMessage(uint32_t n) {
    static constexpr uint8_t kTypes[] = {0x08, 0x09, 0x12};
    static constexpr size_t kSizes[] = {180, 2600, 40};
    return mediaMessage(kTypes[n % 3], n * 33, kSizes[n % 3] + n);
}

struct Stream {
    GroupWorld& world;
    size_t publisher;
    uint32_t written = 0;

    // The first message alone, so that every player's first news of the stream is it.
    void begin() {
        ASSERT_TRUE(write());
        world.advance(500);
    }
    bool write() {
        const std::vector<uint8_t> message = nthMessage(written++);
        return world[publisher].handle->writeStream(message.data(), uint32_t(message.size()));
    }
    // One message every `interval` ms.
    void run(uint32_t count, uint32_t interval = 100) {
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(write());
            world.advance(interval, interval);
        }
    }
};

// True when `heard` is messages first .. written - 1 in order.
::testing::AssertionResult heardInOrder(const RecordingGroupListener& listener, uint32_t first,
                                        uint32_t written) {
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t n = first; n < written; ++n) expected.push_back(nthMessage(n));
    if (listener.streamMessages == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "heard " << listener.streamMessages.size()
                                         << " messages, expected " << expected.size() << " from " << first;
}

// The first message heard, as its number; -1 for none or one that was never written.
int firstHeard(const RecordingGroupListener& listener, uint32_t written) {
    if (listener.streamMessages.empty()) return -1;
    for (uint32_t n = 0; n < written; ++n)
        if (listener.streamMessages.front() == nthMessage(n)) return int(n);
    return -1;
}

// A star around member 0 that fills in into a mesh; every member but the publisher plays.
bool startStream(GroupWorld& world, size_t publisher, bool toAll = true) {
    if (!world.joinAroundFirst(kMulticastGroupSpecifier)) return false;
    world.advance(40000, 500);
    for (size_t i = 0; i < world.members.size(); ++i)
        if (i != publisher && !world[i].handle->play(kStreamName)) return false;
    world[publisher].handle->setSetting(GroupHandle::kAvailabilitySendToAll, toAll ? 1 : 0);
    if (!world[publisher].handle->publish(kStreamName)) return false;
    world.advance(1000);
    return true;
}

TEST_F(PeerMulticastStream, EveryPlayerHearsTheMessagesInOrderAfterAResetAndTheNameIsAnnounced) {
    GroupWorld world(4);
    ASSERT_TRUE(startStream(world, 0));
    Stream stream{world, 0};
    stream.begin();
    stream.run(40);
    world.advance(10000);
    for (size_t i = 1; i < 4; ++i) {
        const RecordingGroupListener& heard = world[i].listener;
        EXPECT_TRUE(heardInOrder(heard, 0, stream.written)) << "player " << i;
        EXPECT_EQ(heard.streamEvents.substr(0, 2), "rm") << "player " << i;
        EXPECT_EQ(heard.streamEvents.find('r', 1), std::string::npos) << "player " << i;
        EXPECT_EQ(heard.published, std::vector<std::string>{kStreamName}) << "player " << i;
        // A three-fragment video message says so.
        ASSERT_GE(heard.streamFragments.size(), 2u);
        EXPECT_EQ(heard.streamFragments[1].second, 3u) << "player " << i;
        EXPECT_GT(heard.notices, 0) << "player " << i;
    }
    // Multicast statistics: the players fetched, the publisher was asked.
    double info[GroupHandle::kMulticastInfoCount];
    ASSERT_TRUE(world[0].handle->multicastInfo(info));
    EXPECT_GT(info[6] + info[4], 0);  // bytes requested by or pushed to peers
    ASSERT_TRUE(world[1].handle->multicastInfo(info));
    EXPECT_GT(info[10] + info[8], 0);  // bytes fetched or pushed from peers
    EXPECT_EQ(info[14], 0);            // nothing from a server here
    // A silence of the window and five seconds puts the players back to waiting.
    world.advance(14000, 500);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(world[i].handle->playingStream(), nullptr) << "player " << i;
    EXPECT_EQ(world[1].handle->context()->waitingCount(), 1u);
}

TEST_F(PeerMulticastStream, FragmentsAreFetchedAfterTheFetchPeriodThenAlsoPushedOnceAsked) {
    GroupWorld world(3);
    ASSERT_TRUE(startStream(world, 0));
    Stream stream{world, 0};
    const uint32_t start = world[1].peer.world.host.time;
    ASSERT_TRUE(stream.write());
    world.advance(6000);
    const RecordingGroupListener& early = world[1].listener;
    ASSERT_EQ(early.messageTimes.size(), 1u);
    // Nobody pushes before a push mask was asked for: the first message waits for its fetch.
    EXPECT_GE(early.messageTimes[0] - start, MulticastStream::kDefaultFetchPeriod - 100);
    EXPECT_LT(early.messageTimes[0] - start, MulticastStream::kDefaultWindowDuration);
    // Once push masks were asked for, neighbours push fragments of the slots asked.
    stream.run(300);
    world.advance(6000);
    EXPECT_TRUE(heardInOrder(world[1].listener, 0, stream.written));
    double info[GroupHandle::kMulticastInfoCount];
    ASSERT_TRUE(world[1].handle->multicastInfo(info));
    EXPECT_GT(info[9], 0);   // fragments pushed from peers
    EXPECT_GT(info[11], 0);  // fragments fetched from peers
}

TEST_F(PeerMulticastStream, ALateJoinerStartsInsideTheWindowAndHearsTheRestInOrder) {
    GroupWorld world(4);
    // Members 0 to 2 run the stream; member 3 comes later.
    auto early = std::make_unique<GroupWorld>(0);
    for (size_t i = 0; i < 3; ++i) early->members.push_back(std::move(world.members[i]));
    std::unique_ptr<GroupMember> late = std::move(world.members[3]);
    ASSERT_TRUE(startStream(*early, 0));
    Stream stream{*early, 0};
    stream.begin();
    stream.run(60);
    const uint32_t before = stream.written;
    ASSERT_TRUE(late->join(kMulticastGroupSpecifier));
    ASSERT_TRUE(late->add((*early)[0]));
    ASSERT_TRUE(late->handle->play(kStreamName));
    early->members.push_back(std::move(late));
    stream.run(80);
    early->advance(10000);
    const RecordingGroupListener& joiner = (*early)[3].listener;
    const int first = firstHeard(joiner, stream.written);
    ASSERT_GE(first, 0);
    EXPECT_GE(uint32_t(first), before - 1);
    EXPECT_LT(uint32_t(first), stream.written - 20);
    EXPECT_TRUE(heardInOrder(joiner, uint32_t(first), stream.written));
    EXPECT_EQ(joiner.streamEvents.substr(0, 2), "rm");
    for (size_t i = 1; i < 3; ++i) EXPECT_TRUE(heardInOrder((*early)[i].listener, 0, stream.written)) << i;
}

TEST_F(PeerMulticastStream, PlayersKeepHearingTheStreamWhenANeighbourLeavesMidStream) {
    GroupWorld world(5);
    ASSERT_TRUE(startStream(world, 0));
    Stream stream{world, 0};
    stream.begin();
    stream.run(120);
    // Player 2 leaves the group while the stream runs.
    world[2].handle->close();
    release(world[2].handle);
    world[2].handle = nullptr;
    stream.run(120);
    world.advance(10000);
    for (size_t i : {1u, 3u, 4u}) EXPECT_TRUE(heardInOrder(world[i].listener, 0, stream.written)) << i;
    EXPECT_EQ(world[0].group()->neighbourCount(), 3u);
}

TEST_F(PeerMulticastStream, ANewFragmentIsPushedToOneMoreThanThePushLimitOfTheNeighboursThatWantIt) {
    GroupWorld world(7);
    ASSERT_TRUE(startStream(world, 0));
    MulticastPublisher* publisher = world[0].handle->publishingStream();
    ASSERT_EQ(publisher->pushLimit(), 4u);
    // Every neighbour asks for every slot.
    const HandleList& ring = world[0].group()->ring();
    uint32_t asking = 0;
    for (int32_t h = ring.next(0); h > 0; h = ring.next(h)) {
        StreamNeighborState* state = publisher->stateOf(static_cast<GroupNeighbor*>(ring.objectAt(h)));
        ASSERT_NE(state, nullptr);
        const uint8_t everySlot[] = {StreamNeighborState::kPushMask, 0xff};
        state->onControlMessage(everySlot, sizeof everySlot);
        ++asking;
    }
    ASSERT_EQ(asking, 6u);
    const uint64_t before = publisher->counters().fragmentsPushedToPeers;
    const std::vector<uint8_t> message = nthMessage(0);
    ASSERT_TRUE(publisher->writeMessage(message.data(), uint32_t(message.size())));
    EXPECT_EQ(publisher->counters().fragmentsPushedToPeers - before, 5u);
}

TEST_F(PeerMulticastStream, UnpublishingEndsTheStreamAndPlayersHearTheNameGo) {
    GroupWorld world(3);
    ASSERT_TRUE(startStream(world, 0));
    Stream stream{world, 0};
    stream.begin();
    stream.run(10);
    world[0].handle->stopPublishing();
    EXPECT_FALSE(world[0].handle->writeStream(nthMessage(0).data(), 10));
    world.advance(10000);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(heardInOrder(world[i].listener, 0, stream.written)) << i;
        EXPECT_EQ(world[i].listener.unpublished, std::vector<std::string>{kStreamName}) << i;
        EXPECT_EQ(world[i].handle->playingStream(), nullptr) << i;
        EXPECT_EQ(world[i].handle->context()->learnedStreamCount(), 0u) << i;
    }
    // The publisher serves its window until the cleanup takes the stream.
    EXPECT_EQ(world[0].group()->streamCount(), 1u);
    world.advance(MulticastStream::kCleanupDelay, 30000);
    EXPECT_EQ(world[0].group()->streamCount(), 0u);
}

TEST_F(PeerMulticastStream, PublishingNeedsMulticastAndANameAndPlayingAsksForMulticast) {
    GroupWorld world(1);
    ASSERT_TRUE(world[0].join(kOpenGroupSpecifier));
    EXPECT_FALSE(world[0].handle->publish(kStreamName));
    EXPECT_FALSE(world[0].handle->play(kStreamName));
    EXPECT_EQ(world[0].group()->streamCount(), 0u);
    GroupWorld multicast(1);
    ASSERT_TRUE(multicast[0].join(kMulticastGroupSpecifier));
    EXPECT_FALSE(multicast[0].handle->publish(""));
    EXPECT_FALSE(multicast[0].handle->publish(nullptr));
    ASSERT_TRUE(multicast[0].handle->publish(kStreamName));
    EXPECT_EQ(multicast[0].group()->streamCount(), 1u);
    EXPECT_EQ(multicast[0].handle->publishingStream()->streamId().length(), MulticastStream::kStreamIdLength);
    // Playing stops publishing.
    EXPECT_TRUE(multicast[0].handle->play(kStreamName));
    EXPECT_EQ(multicast[0].handle->publishingStream(), nullptr);
}

}  // namespace
}  // namespace net::p2p
