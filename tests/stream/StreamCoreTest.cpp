// The stream core object: its connection URI, viewers and audio timelines, status
// delivery and the release of everything it holds at teardown.

#include <gtest/gtest.h>

#include "media/stream/StreamCommand.h"
#include "media/video/MediaDecoder.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

using StreamCoreTest = StreamFixture;

// A data message whose values are the AMF0 string `name` and then `values`; the AMF3
// form leads with its format byte.
net::RtmpMessage dataMessage(const std::string& name, const std::vector<uint8_t>& values, bool amf3 = false) {
    // The name goes in as an AMF0 string: marker 2, a 16-bit length with the high byte first, then
    // the characters. "onMetaData" has 10 characters, so its payload starts 2, 0, 10. The AMF3
    // form has the same bytes behind a leading 0.
    net::RtmpMessage message;
    message.type = amf3 ? StreamMessageType::kDataAmf3 : StreamMessageType::kData;
    if (amf3) message.payload.push_back(0);
    message.payload.push_back(2);
    message.payload.push_back(uint8_t(name.size() >> 8));
    message.payload.push_back(uint8_t(name.size()));
    message.payload.insert(message.payload.end(), name.begin(), name.end());
    message.payload.insert(message.payload.end(), values.begin(), values.end());
    return message;
}

// The text "null" in any letter case stands for no URI and is kept as an empty string, while a
// real address is kept unchanged. The source kind is the same in each case.
TEST_F(StreamCoreTest, ConnectionUriIsKeptUnlessItIsNull) {
    struct Case {
        const char* uri;
        const char* kept;
    };
    for (auto [uri, kept] :
         {Case{"rtmp://host/app", "rtmp://host/app"}, Case{"null", ""}, Case{"NuLL", ""}}) {
        // The stream is given a plain pointer to this connection. Declared first, the connection
        // is destroyed last and so outlives the stream.
        TestStreamConnection named(uri);
        NetStreamCore stream(&named, {});
        EXPECT_EQ(stream.connectionUri(), kept) << uri;
        EXPECT_EQ(stream.sourceKind(), VideoSource::kStreamSource);
    }
}

// A viewer is identified by its address, and the core also writes through the pointer to the
// viewer's own source field: it is set on attach and nulled on detach. Linking the same viewer
// twice must leave one entry.
TEST_F(StreamCoreTest, ViewersAreKeptOnceAndLetGoOfWithTheirBackReference) {
    auto& stream = makeCore();
    RecordingViewer first, second;
    stream.attachVideo(&first, &first.source, false);
    stream.attachVideo(&first, &first.source, false);
    EXPECT_EQ(stream.viewerCount(), 1u);
    EXPECT_EQ(first.source, &stream);
    RecordingViewer stranger;
    // Detaching a viewer that was never attached must change nothing: the count stays at 1 and the
    // stranger is not told to clear itself.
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
    // Both references start out pointing at the stream, so finding null in them later proves that
    // the core wrote it, on detach for one and on destruction for the other.
    void* aRef = &stream;
    void* bRef = &stream;
    stream.attachAudio(&a, &aRef, false);
    stream.attachAudio(&b, &bRef, false);
    // Attaching a timeline again neither moves nor replaces the leader. Once it is detached, the
    // next one attached takes over the lead.
    stream.attachAudio(&a, &aRef, false);
    EXPECT_EQ(stream.firstAudioTimeline(), &a);
    stream.detachAudio(&a);
    EXPECT_EQ(aRef, nullptr);
    EXPECT_EQ(stream.firstAudioTimeline(), &b);
    // Destroying the core with a timeline still attached must null that timeline's reference, or
    // its owner would be left with a dangling pointer.
    core.reset();
    EXPECT_EQ(bRef, nullptr);
}

// Two conditions must both hold before the connection hears of a status: its level is "error" and
// the script side did not handle it. The three cases break neither condition, then the first's
// handling, then the level.
TEST_F(StreamCoreTest, AnUnhandledErrorGoesOnToTheConnection) {
    struct Case {
        bool handles;
        const char* level;
        bool reachesConnection;
    };
    for (auto [handles, level, reaches] :
         {Case{false, "error", true}, Case{true, "error", false}, Case{false, "status", false}}) {
        auto& stream = makeCore();
        // The connection and the script side are shared by the cases, and only the core is new
        // each time, so errors recorded by the case before must be cleared here.
        connection->errors.clear();
        script.handles = handles;
        stream.notifyStatus("NetStream.Play.StreamNotFound", level);
        EXPECT_EQ(!connection->errors.empty(), reaches) << handles << level;
        // The in-delivery flag must be down again once notifyStatus returns, whether or not script
        // handled the status.
        EXPECT_FALSE(stream.statusInDelivery());
    }
}

// Each of these four codes empties the play name and the kept metadata, and tells the script side
// once to drop what it derived from them. A status such as "NetStream.Play.Start" leaves the name
// alone.
TEST_F(StreamCoreTest, APlayFailureForgetsThePlayRequest) {
    auto& stream = makeCore();
    for (const char* code : {"NetStream.Play.Failed", "NetStream.Play.StreamNotFound",
                             "NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid"}) {
        stream.setPlayName("clip");
        stream.takeDataMessageName("onMetaData", dataMessage("onMetaData", {5}));
        // Read only after the metadata was taken, because taking it already counts one drop. The
        // failure must then add exactly one more.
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

// The messages sit in different places when teardown comes: video, audio and data in the play
// buffer, and one more audio message in the live queue. Teardown has to give back those of both,
// and also unlink the viewer and forget the connection.
TEST_F(StreamCoreTest, TeardownReleasesEveryQueuedMessageAndUnlinksViewers) {
    auto& stream = playingCore(1000);
    RecordingViewer viewer;
    stream.attachVideo(&viewer, &viewer.source, false);
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->audio(10), false);
    stream.enqueueDataMessage(connection->data(20), false);
    stream.enqueueLive(connection->audio(30));
    // Makes sure the core still holds messages at this point. Without it, the equality after
    // teardown could pass with nothing left to release.
    EXPECT_GT(connection->handedOut.load(), connection->released.load());
    stream.teardown();
    EXPECT_EQ(connection->released.load(), connection->handedOut.load());
    EXPECT_EQ(viewer.source, nullptr);
    EXPECT_EQ(stream.connection(), nullptr);
    // Teardown may be called again, and the core is destroyed after that as well. The fixture
    // compares the released and handed-out counts once more at its end, so a message released
    // twice would show there.
    stream.teardown();
}

TEST_F(StreamCoreTest, MessagesAreCountedByKind) {
    auto& stream = playingCore(1000);
    advanceMs(5);
    // Kinds 9 and 41 are added up together, so asking for either gives 1000 + 70 = 1070. Kind 0 is
    // the total of what was counted, 1000 + 300 + 50 + 70 = 1420, and the 999 bytes of kind 5 go
    // into no figure.
    stream.countBytes(1000, 9);
    stream.countBytes(300, 8);
    stream.countBytes(50, 18);
    stream.countBytes(70, 41);
    stream.countBytes(999, 5);
    struct Case {
        uint32_t kind;
        double count;
    };
    for (auto [kind, count] : {Case{0, 1420}, Case{9, 1070}, Case{41, 1070}, Case{8, 300}, Case{40, 300},
                               Case{18, 50}, Case{50, 50}, Case{51, 200}, Case{7, 0}})
        EXPECT_EQ(stream.byteCount(kind), count) << kind;
    EXPECT_EQ(stream.bytesPerSecond(0), 1420);
    EXPECT_EQ(stream.bytesPerSecond(3), 0);
    // Received media counts on its way in.
    stream.enqueueMessage(connection->video(0), false);
    // The video message carries 4 bytes and enqueueMessage counts them itself, so 1070 becomes
    // 1074. A caller that also called countBytes for it would count it twice.
    EXPECT_EQ(stream.byteCount(9), 1074);
}

// The argument tells whether a frame was shown. A call with false only brings the rate up to date,
// so that it falls while no frames come.
TEST_F(StreamCoreTest, FrameRateFollowsTheLastSixteenFrames) {
    auto& stream = makeCore();
    for (int frame = 0; frame < 15; ++frame) {
        stream.updateFrameRate(true);
        advanceMs(40);
    }
    EXPECT_EQ(stream.currentFps(), 0) << "no rate before sixteen frames";
    stream.updateFrameRate(true);
    // The sixteen frames fall at 0, 40 and so on up to 600 ms. That is 15 intervals in 600 ms, or
    // 25 frames a second.
    EXPECT_DOUBLE_EQ(stream.currentFps(), 15000.0 / 600);
    advanceMs(100);
    stream.updateFrameRate(false);
    // With no new frame the span runs from the oldest frame to now, and all sixteen frames are
    // counted over it: 16000 / 700, about 22.9.
    EXPECT_DOUBLE_EQ(stream.currentFps(), 16000.0 / 700);
    advanceMs(3900);
    stream.updateFrameRate(false);
    // This is 4000 ms after the last frame, and the rate still holds. One millisecond later it
    // drops to 0 and the frames so far are forgotten.
    EXPECT_DOUBLE_EQ(stream.currentFps(), 16000.0 / 4600);
    advanceMs(1);
    stream.updateFrameRate(false);
    EXPECT_EQ(stream.currentFps(), 0);
    // The count starts again: sixteen new frames before a rate.
    stream.updateFrameRate(true);
    EXPECT_EQ(stream.currentFps(), 0);
}

TEST_F(StreamCoreTest, BufferFiguresFollowThePlayState) {
    auto& stream = makeCore();
    stream.setBufferTime(1000);
    EXPECT_EQ(stream.bufferByteLength(1), 0u) << "idle";
    // The play command arrives in its wire order: an object, the command name, a null, then the
    // stream name. The reset follows it, and only then is media queued.
    stream.call({CommandValue::object(), CommandValue::of(std::string("play")), CommandValue::null(),
                 CommandValue::of(std::string("clip"))});
    stream.onStreamReset(false);
    stream.enqueueMessage(connection->video(100), false);
    stream.enqueueMessage(connection->video(600, 2), false);
    stream.enqueueMessage(connection->audio(100), false);
    // Index 1 is video and index 0 is audio. Each test message carries 4 bytes, so two video
    // messages make 8 and one audio message makes 4.
    EXPECT_EQ(stream.bufferByteLength(1), 8u);
    EXPECT_EQ(stream.bufferByteLength(0), 4u);
    // The length is in seconds, between the first and last video timestamps: 600 - 100 = 500 ms.
    EXPECT_DOUBLE_EQ(stream.bufferLength(1), 0.5);
    EXPECT_TRUE(stream.isLive());
    stream.buffer().setRecordedStream(true);
    EXPECT_FALSE(stream.isLive());
    stream.setBufferTime(0);
    EXPECT_TRUE(stream.isLive()) << "direct mode";
}

// "onMetaData" and "onXMPData" in any case are kept as their AMF0 values, behind an AMF3
// message's format byte; each one tells the script side to forget what it derived.
TEST_F(StreamCoreTest, MetaDataAndXmpDataAreKeptAsTheirValues) {
    auto& stream = makeCore();
    struct Case {
        const char* name;
        bool amf3;
        bool xmp;
    };
    for (const Case& c : {Case{"onMetaData", false, false}, Case{"ONMETADATA", true, false},
                          Case{"onXMPData", true, true}, Case{"onxmpdata", false, true}}) {
        SCOPED_TRACE(c.name);
        const net::RtmpMessage message = dataMessage(c.name, {5}, c.amf3);
        const int drops = script.metadataDrops;
        EXPECT_TRUE(stream.takeDataMessageName(c.name, message));
        // The kept values begin with the name string itself, so only the AMF3 format byte is cut
        // off. The core then holds one plain AMF0 form whichever way the message came.
        const std::vector<uint8_t> values(message.payload.begin() + (c.amf3 ? 1 : 0), message.payload.end());
        EXPECT_EQ(c.xmp ? stream.xmpData() : stream.metaData(), values);
        EXPECT_EQ(script.metadataDrops, drops + 1);
    }
    // An AMF3 message whose format byte is not 0 brings nothing.
    net::RtmpMessage bad = dataMessage("onMetaData", {9}, true);
    // The trailing 9 differs from the 5 kept so far, so the comparison below would show it if this
    // message had replaced the metadata.
    bad.payload[0] = 1;
    const std::vector<uint8_t> kept = stream.metaData();
    stream.takeDataMessageName("onMetaData", bad);
    EXPECT_EQ(stream.metaData(), kept);
    // The stream's own names are not for script.
    for (const char* name : {"play", "ONSTATUS", "|RtmpSampleAccess"})
        EXPECT_FALSE(stream.takeDataMessageName(name, dataMessage(name, {}))) << name;
}

}  // namespace
