// The stream core object: its connection URI, viewers and audio timelines, status
// delivery and the release of everything it holds at teardown.

#include <gtest/gtest.h>

#include "media/video/MediaDecoder.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

using StreamCoreTest = StreamFixture;

TEST_F(StreamCoreTest, ConnectionUriIsKeptUnlessItIsNull) {
    struct Case {
        const char* uri;
        const char* kept;
    };
    for (auto [uri, kept] :
         {Case{"rtmp://host/app", "rtmp://host/app"}, Case{"null", ""}, Case{"NuLL", ""}}) {
        TestStreamConnection named(uri);
        NetStreamCore stream(&named, {});
        EXPECT_EQ(stream.connectionUri(), kept) << uri;
        EXPECT_EQ(stream.sourceKind(), VideoSource::kStreamSource);
    }
}

TEST_F(StreamCoreTest, ViewersAreKeptOnceAndLetGoOfWithTheirBackReference) {
    auto& stream = makeCore();
    RecordingViewer first, second;
    stream.attachVideo(&first, &first.source, false);
    stream.attachVideo(&first, &first.source, false);
    EXPECT_EQ(stream.viewerCount(), 1u);
    EXPECT_EQ(first.source, &stream);
    RecordingViewer stranger;
    stream.detachVideo(&stranger);
    EXPECT_EQ(stream.viewerCount(), 1u);
    EXPECT_EQ(stranger.cleared, 0);
    // clearFirst: the previous viewer is cleared and unlinked before the new one links.
    stream.attachVideo(&second, &second.source, true);
    EXPECT_EQ(first.cleared, 1);
    EXPECT_EQ(first.source, nullptr);
    EXPECT_EQ(second.source, &stream);
    EXPECT_EQ(stream.viewerCount(), 1u);
    stream.detachVideo(&second);
    EXPECT_EQ(second.source, nullptr);
    EXPECT_EQ(stream.viewerCount(), 0u);
}

TEST_F(StreamCoreTest, AudioTimelinesAreKeptOnceAndTheFirstLeads) {
    auto& stream = makeCore();
    int a = 0, b = 0;
    void* aRef = &stream;
    void* bRef = &stream;
    stream.attachAudio(&a, &aRef, false);
    stream.attachAudio(&b, &bRef, false);
    stream.attachAudio(&a, &aRef, false);
    EXPECT_EQ(stream.firstAudioTimeline(), &a);
    stream.detachAudio(&a);
    EXPECT_EQ(aRef, nullptr);
    EXPECT_EQ(stream.firstAudioTimeline(), &b);
    core.reset();
    EXPECT_EQ(bRef, nullptr);
}

TEST_F(StreamCoreTest, AnUnhandledErrorGoesOnToTheConnection) {
    struct Case {
        bool handles;
        const char* level;
        bool reachesConnection;
    };
    for (auto [handles, level, reaches] :
         {Case{false, "error", true}, Case{true, "error", false}, Case{false, "status", false}}) {
        auto& stream = makeCore();
        connection->errors.clear();
        script.handles = handles;
        stream.notifyStatus("NetStream.Play.StreamNotFound", level);
        EXPECT_EQ(!connection->errors.empty(), reaches) << handles << level;
        EXPECT_FALSE(stream.statusInDelivery());
    }
}

TEST_F(StreamCoreTest, APlayFailureForgetsThePlayRequest) {
    auto& stream = makeCore();
    for (const char* code : {"NetStream.Play.Failed", "NetStream.Play.StreamNotFound",
                             "NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid"}) {
        stream.setPlayName("clip");
        stream.setMetaData({1, 2, 3});
        const int drops = script.metadataDrops;
        stream.notifyStatus(code, "error");
        EXPECT_TRUE(stream.playName().empty()) << code;
        EXPECT_TRUE(stream.metaData().empty()) << code;
        EXPECT_EQ(script.metadataDrops, drops + 1) << code;
    }
    stream.setPlayName("clip");
    stream.notifyStatus("NetStream.Play.Start", "status");
    EXPECT_EQ(stream.playName(), "clip");
}

TEST_F(StreamCoreTest, TeardownReleasesEveryQueuedMessageAndUnlinksViewers) {
    auto& stream = playingCore(1000);
    RecordingViewer viewer;
    stream.attachVideo(&viewer, &viewer.source, false);
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->audio(10), false);
    stream.enqueueDataMessage(connection->data(20), false);
    stream.enqueueLive(connection->audio(30));
    EXPECT_GT(connection->handedOut.load(), connection->released.load());
    stream.teardown();
    EXPECT_EQ(connection->released.load(), connection->handedOut.load());
    EXPECT_EQ(viewer.source, nullptr);
    EXPECT_EQ(stream.connection(), nullptr);
    stream.teardown();
}

TEST_F(StreamCoreTest, ReceivedMessagesFeedTheRateMeters) {
    auto& stream = playingCore(1000);
    advanceMs(5);
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->audio(0), false);
    stream.enqueueMessage(connection->video(40, 2), false);
    EXPECT_EQ(stream.meter(NetStreamCore::kAllBytes).totalBytes(), 12);
    EXPECT_EQ(stream.meter(NetStreamCore::kVideoBytes).totalBytes(), 8);
    EXPECT_EQ(stream.meter(NetStreamCore::kAudioBytes).totalBytes(), 4);
    EXPECT_EQ(stream.meter(NetStreamCore::kVideoMessages).totalBytes(), 2);
}

}  // namespace
