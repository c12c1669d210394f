// What a direct-connections publisher's core copies to its subscribers' cores: video to a
// subscriber whose transport is full waits for the next key frame, and the publisher's
// reliability settings reach every subscriber that has none of its own.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

class DirectPublisherCopyTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        publisher = &makeCore();
        publisher->becomeDirectPublisher();
        publisher->beginPublish(NetStreamCore::kPublishing);
        for (uint32_t i = 0; i < 2; ++i) {
            subscriberConnections.push_back(std::make_unique<TestStreamConnection>());
            subscribers.push_back(
                std::make_unique<NetStreamCore>(subscriberConnections[i].get(), StreamEnvironment{}));
            subscribers[i]->registerStreamId(10 + i);
            subscribers[i]->peer().setRole(PeerStreamRecord::kSubscriber);
            publisher->peer().addSubscriber(subscribers[i]->peer().tap());
        }
    }
    void TearDown() override {
        subscribers.clear();
        subscriberConnections.clear();
        StreamFixture::TearDown();
    }
    // A Sorenson frame: 1 a key frame, 2 an inter frame.
    void sendVideo(uint32_t timestamp, uint8_t frameType) {
        publisher->sendPublishedMedia(StreamQueue::kVideo,
                                      net::RtmpMessage::make(StreamMessageType::kVideo, 0, timestamp,
                                                             {uint8_t(frameType << 4 | 2), 0, 0, 0}));
    }
    // The timestamps of the video that reached subscriber `i`.
    std::vector<uint32_t> videoOf(size_t i) {
        std::vector<uint32_t> times;
        for (const auto& [queue, message] : subscriberConnections[i]->sentMessages())
            if (queue == StreamQueue::kVideo) times.push_back(message.timestamp);
        return times;
    }

    NetStreamCore* publisher = nullptr;
    std::vector<std::unique_ptr<TestStreamConnection>> subscriberConnections;
    std::vector<std::unique_ptr<NetStreamCore>> subscribers;
};

// While the first subscriber's transport can take nothing, its frames are dropped; once
// it can again, inter frames still are, up to the next key frame, and from there on it
// gets everything. The other subscriber gets every frame throughout.
TEST_F(DirectPublisherCopyTest, AFullSubscriberWaitsForTheNextKeyFrame) {
    sendVideo(0, 1);
    subscriberConnections[0]->room = false;
    sendVideo(40, 2);
    EXPECT_TRUE(subscribers[0]->peer().waitingForKeyFrame());
    subscriberConnections[0]->room = true;
    sendVideo(80, 2);
    sendVideo(120, 1);
    EXPECT_FALSE(subscribers[0]->peer().waitingForKeyFrame());
    sendVideo(160, 2);
    EXPECT_EQ(videoOf(0), (std::vector<uint32_t>{0, 120, 160}));
    EXPECT_EQ(videoOf(1), (std::vector<uint32_t>{0, 40, 80, 120, 160}));

    // Audio does not wait for the transport.
    subscriberConnections[0]->room = false;
    publisher->sendPublishedMedia(StreamQueue::kAudio,
                                  net::RtmpMessage::make(StreamMessageType::kAudio, 0, 200, {0x82, 1}));
    EXPECT_EQ(subscriberConnections[0]->sentMessages().back().first, StreamQueue::kAudio);
}

// The publisher's settings, each by its bit, go to the subscribers and their transports;
// a setting the subscriber's script made itself stays.
TEST_F(DirectPublisherCopyTest, ThePublishersReliabilityReachesSubscribersWithoutTheirOwn) {
    using Reliability = TestStreamConnection::Reliability;
    PeerStreamRecord& own = subscribers[1]->peer();
    own.setVideoReliable(true);
    own.markSetByScript(PeerStreamRecord::kVideoReliability);

    publisher->peer().setVideoReliable(false);
    publisher->peer().setAudioReliable(0);
    publisher->setPeerReliability(PeerStreamRecord::kVideoReliability);
    EXPECT_EQ(subscriberConnections[0]->reliability, (Reliability{2, false, true}))
        << "only the video setting was named";
    EXPECT_EQ(subscriberConnections[1]->reliability, (Reliability{2, true, true}));

    publisher->peer().setDataReliable(false);
    publisher->setPeerReliability(PeerStreamRecord::kAllReliability);
    EXPECT_EQ(subscriberConnections[0]->reliability, (Reliability{0, false, false}));
    EXPECT_EQ(subscriberConnections[1]->reliability, (Reliability{0, true, false}));
    EXPECT_EQ(connection->reliabilityUpdates, 0) << "the publisher's own transport sends nothing";

    // A subscriber that went takes no copies.
    subscribers[0].reset();
    publisher->setPeerReliability(PeerStreamRecord::kAllReliability);
    EXPECT_EQ(subscriberConnections[1]->reliabilityUpdates, 3);
}

}  // namespace
