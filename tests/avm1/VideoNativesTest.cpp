// The legacy Video natives (class id 667) on a video a legacy movie placed: the node has
// a timeline and script object of its own and a video display record; the constructor
// makes the script object a Video, whose accessors read and keep the record's settings
// and frame size; attachVideo takes a NetStream's stream (or detaches on a non-object),
// and the stream's pictures reach the node's frame surface; clear empties it. Calls on
// anything that is no Video do nothing.
//
// The stream is a legacy NetStream over a connection without a server, fed the video
// messages of a screen-video FLV that ffmpeg made, as a media server would send them; the
// player's clock is virtual.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacyNetStream.h"
#include "avm1/natives/VideoMethodIndexes.h"
#include "display/list/PlaceInfo.h"
#include "display/node/VideoDisplayRecord.h"
#include "display/swf/ScriptThread.h"
#include "media/stream/NetStreamCore.h"
#include "render/bitmaps/SBitmapCore.h"
#include "tests/avm1/MovieClipNativesFixture.h"
#include "tests/display/EmbeddedVideoMovie.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/player/ClockedPlayer.h"

namespace avm1 {
namespace videonativestest {
namespace {

using namespace videomethod;

constexpr uint64_t kConstructStream = 200;
constexpr int kWidth = 32;
constexpr int kHeight = 24;
constexpr int32_t kFrameMs = 40;

using playertest::ClockedPlayer;

class VideoNativesTest : public MovieClipNativesTest {
protected:
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        // Deblocking 2 in the character's flag byte.
        const std::vector<uint8_t> file =
            rendertest::embeddedVideoMovie({}, {0}, 0x04, kWidth, kHeight, "screen");
        movie = coreplayer::ScriptPlayer::create(player.get());
        player->rootMovie = movie;
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
    }
    std::unique_ptr<coreplayer::CorePlayer> makePlayer() override {
        return std::make_unique<ClockedPlayer>(gc);
    }
    ClockedPlayer& clocked() { return static_cast<ClockedPlayer&>(*player); }

    coreplayer::SObject* screen() const { return child(root(), "screen"); }
    coreplayer::VideoDisplayRecord* record() const { return screen()->aux().videoDisplay.get(); }
    ScriptAtom video(uint64_t index, ValueList args = {}, bool constructing = false) {
        return callHandler(videoNativeHandler, clipValue(screen()), index, args, constructing);
    }
    ScriptAtom videoWith(uint64_t index, std::initializer_list<ScriptAtom> args) {
        ValueList list;
        for (ScriptAtom value : args) list.items[list.count++] = value;
        return video(index, list);
    }
    void constructVideo() { video(kConstructor, {}, true); }
    std::string shown(ScriptAtom value) {
        return value.isUndefined() ? "undefined" : textOfAtom(player.get(), value);
    }
    // A legacy NetStream over a connection without a server, kept in a global.
    ScriptObject* newStream(const char* kept) {
        ScriptObject* connection = player->createObject(0);
        player->getGlobalObject()->setMember(name((std::string(kept) + "Connection").c_str()),
                                             object(connection), 0);
        LegacyNetConnection::attach(player.get(), connection)->connectWithoutServer();
        ScriptObject* stream = player->createObject(0);
        player->getGlobalObject()->setMember(name(kept), object(stream), 0);
        ValueList args;
        args.items[args.count++] = object(stream);
        args.items[args.count++] = object(connection);
        callHandler(netStreamNativeHandler, ScriptAtom::undefined(), kConstructStream, args);
        EXPECT_NE(LegacyNetStream::ofFace(stream), nullptr);
        return stream;
    }
    static coreplayer::NetStreamCore* coreOf(ScriptObject* stream) {
        return LegacyNetStream::ofFace(stream)->core();
    }
};

TEST_F(VideoNativesTest, APlacedVideoHasItsOwnScriptObjectAndRecord) {
    ASSERT_NE(screen(), nullptr);
    ASSERT_NE(screen()->timeline, nullptr);
    EXPECT_EQ(screen()->timeline->rootObject, screen());
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(record()->deblocking(), 2) << "the settings start as the character's";
    ScriptAtom found;
    ASSERT_TRUE(player->getMember(scriptOf(root()), name("screen"), found, 0, nullptr));
    EXPECT_EQ(found.getSObject(*player), screen()->timeline) << "a script names the video by its name";
}

TEST_F(VideoNativesTest, TheAccessorsKeepTheSettingsByte) {
    constructVideo();
    EXPECT_EQ(scriptOf(screen())->kind, 17);
    struct Case {
        uint64_t setter;
        const char* argument;  // as `value` reads it; null for no argument
        uint64_t getter;
        const char* expected;
    };
    const Case cases[] = {
        {kSetDeblocking, "9", kGetDeblocking, "7"},   {kSetDeblocking, "-3", kGetDeblocking, "0"},
        {kSetDeblocking, "3.9", kGetDeblocking, "3"}, {kSetDeblocking, nullptr, kGetDeblocking, "3"},
        {kSetDeblocking, "'5", kGetDeblocking, "5"},  {kSetDeblocking, "1e30", kGetDeblocking, "7"},
        {kSetSmoothing, "1", kGetSmoothing, "false"}, {kSetSmoothing, "0", kGetSmoothing, "false"},
        {kSetWidth, "100", kGetWidth, "0"},           {kSetHeight, "100", kGetHeight, "0"},
    };
    for (const Case& c : cases) {
        ValueList list;
        if (c.argument) list.items[list.count++] = value(c.argument);
        video(c.setter, list);
        EXPECT_EQ(shown(video(c.getter)), c.expected)
            << c.setter << " " << (c.argument ? c.argument : "none");
    }
    EXPECT_EQ(record()->settings() & 0x0E, 7 << 1) << "the level sits in bits 1 to 3";
}

// A number object given to the deblocking setter counts as its number.
TEST_F(VideoNativesTest, TheDeblockingSetterTakesANumberObject) {
    constructVideo();
    ScriptObject* boxed = player->createObject(0);
    player->getGlobalObject()->setMember(name("kept"), object(boxed), 0);
    player->addNativeMethod(
        boxed, "valueOf", [](NativeCallInfo& call) { call.result.setNumber(call.player->collector(), 4); },
        0);
    videoWith(kSetDeblocking, {object(boxed)});
    EXPECT_EQ(shown(video(kGetDeblocking)), "4");
}

TEST_F(VideoNativesTest, CallsOnObjectsThatAreNoVideosDoNothing) {
    video(kConstructor, {}, false);
    EXPECT_EQ(scriptOf(screen())->kind, 0) << "not constructing";
    video(kSetDeblocking, values({"6"}));
    EXPECT_EQ(record()->deblocking(), 2) << "not yet a Video";
    EXPECT_EQ(shown(video(kGetDeblocking)), "undefined");

    // A clip made a Video has no video display record: its getters answer nothing.
    callHandler(videoNativeHandler, clipValue(root()), kConstructor, {}, true);
    EXPECT_EQ(scriptOf(root())->kind, 17);
    EXPECT_EQ(shown(callHandler(videoNativeHandler, clipValue(root()), kGetWidth, {})), "undefined");
    // Neither does anything that represents no display object.
    ScriptObject* plain = player->createObject(0);
    player->getGlobalObject()->setMember(name("kept"), object(plain), 0);
    callHandler(videoNativeHandler, object(plain), kConstructor, {}, true);
    EXPECT_EQ(plain->kind, 0);
    EXPECT_EQ(shown(callHandler(videoNativeHandler, ScriptAtom::undefined(), kGetSmoothing, {})),
              "undefined");
}

TEST_F(VideoNativesTest, AttachingAStreamTwiceAttachesItOnceAndANumberDetachesIt) {
    constructVideo();
    ScriptObject* stream = newStream("stream");
    videoWith(kAttachVideo, {object(stream)});
    videoWith(kAttachVideo, {object(stream)});
    EXPECT_EQ(coreOf(stream)->viewerCount(), 1u);
    EXPECT_EQ(record()->source(), coreOf(stream));
    EXPECT_TRUE(record()->sourceIsStream());

    ScriptObject* plain = player->createObject(0);
    player->getGlobalObject()->setMember(name("kept"), object(plain), 0);
    videoWith(kAttachVideo, {object(plain)});
    EXPECT_EQ(record()->source(), coreOf(stream)) << "an object that is no source changes nothing";

    videoWith(kAttachVideo, {number(0)});
    EXPECT_EQ(record()->source(), nullptr);
    EXPECT_EQ(coreOf(stream)->viewerCount(), 0u);
}

// From SWF 8 on a stream shows in one Video at a time: attaching it to a second one
// detaches it from the first.
TEST_F(VideoNativesTest, FromSwf8OnAStreamShowsInOneVideoAtATime) {
    constructVideo();
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasName;
    info.character = screen()->character;
    info.depth = screen()->depth + 1;
    info.matrix.setIdentity(player.get());
    info.colorTransform.setIdentity();
    info.name = "second";
    info.swfVersion = 10;
    coreplayer::SObject* second = player->placeObject(root(), info);
    ASSERT_NE(second, nullptr);
    callHandler(videoNativeHandler, clipValue(second), kConstructor, {}, true);
    struct Case {
        int version;
        size_t viewers;
    };
    for (const Case c : {Case{7, 2}, Case{8, 1}}) {
        runCode(c.version);
        ScriptObject* stream = newStream(c.version == 7 ? "old" : "new");
        videoWith(kAttachVideo, {object(stream)});
        ValueList args;
        args.items[args.count++] = object(stream);
        callHandler(videoNativeHandler, clipValue(second), kAttachVideo, args);
        EXPECT_EQ(coreOf(stream)->viewerCount(), c.viewers) << c.version;
        EXPECT_EQ(record()->source() != nullptr, c.viewers == 2) << c.version;
        EXPECT_EQ(second->aux().videoDisplay->source(), coreOf(stream)) << c.version;
    }
}

// The record goes with its node and lets its stream go; a stream that goes first clears
// the record's source.
TEST_F(VideoNativesTest, NeitherTheNodeNorTheStreamLeavesTheOtherPointingAtIt) {
    constructVideo();
    ScriptObject* first = newStream("first");
    videoWith(kAttachVideo, {object(first)});
    coreOf(first)->teardown();
    EXPECT_EQ(record()->source(), nullptr);
    EXPECT_EQ(shown(video(kGetWidth)), "0");

    ScriptObject* second = newStream("second");
    videoWith(kAttachVideo, {object(second)});
    ASSERT_EQ(coreOf(second)->viewerCount(), 1u);
    ASSERT_TRUE(player->removeObjectAtDepth(root(), screen()->depth));
    EXPECT_EQ(coreOf(second)->viewerCount(), 0u);
}

// The stream's screen-video pictures reach the node's frame surface exactly as ffmpeg
// decodes them; the size comes from the decoder, and clear empties the surface.
TEST_F(VideoNativesTest, AnAttachedStreamShowsItsPicturesInTheNode) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle =
        mediatest::makeOracleStream("legacy-video-screen", kWidth, kHeight, 6, "flashsv", "-g 1", "bgr24");
    ASSERT_EQ(oracle.payloads.size(), 6u);
    constructVideo();
    ScriptObject* stream = newStream("stream");
    videoWith(kAttachVideo, {object(stream)});
    coreplayer::NetStreamCore* core = coreOf(stream);
    core->beginPlay("clip");
    core->onStreamReset(false);
    core->setStreamBegun();
    core->setBufferTime(100);
    for (size_t i = 0; i < oracle.payloads.size(); ++i)
        core->enqueueMessage(std::make_unique<net::RtmpMessage>(net::RtmpMessage::make(
                                 9, core->streamId(), uint32_t(i) * kFrameMs, oracle.payloads[i])),
                             true);

    // The decoder runs on a thread of its own, which a loaded machine can hold back (the
    // collector's stress runs of this test, beside other suites, have needed over 20 s):
    // the virtual clock stops at the last picture's time, so no picture is ever too late
    // to show, and the wait is long.
    render::SBitmapCore* bitmap = nullptr;
    const int lastPictureMs = clocked().nowMs + int(oracle.payloads.size() - 1) * int(kFrameMs);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int step = 0;
    for (; std::chrono::steady_clock::now() < giveUp; ++step) {
        core->decodeStep();
        bitmap = screen()->aux().videoBitmap.get();
        if (bitmap && bitmap->hasBits()) break;
        for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
        if (step % 50 == 49 && clocked().nowMs < lastPictureMs) clocked().nowMs += kFrameMs;
    }
    ASSERT_TRUE(bitmap && bitmap->hasBits())
        << "no picture reached the node; decoder " << (core->decoder() ? "open" : "none") << ", "
        << core->decodedFrames() << " frames decoded in " << step << " steps";
    EXPECT_EQ(shown(video(kGetWidth)), std::to_string(kWidth));
    EXPECT_EQ(shown(video(kGetHeight)), std::to_string(kHeight));
    ASSERT_EQ(bitmap->getWidth(), kWidth);

    // Whichever picture is shown, it is one of ffmpeg's, pixel for pixel.
    bitmap->lockBits(false);
    const uint8_t* rows = bitmap->getBits();
    int matching = -1;
    for (size_t picture = 0; picture < oracle.payloads.size() && matching < 0; ++picture) {
        const uint8_t* bgr = oracle.decoded.data() + size_t(kWidth) * kHeight * 3 * picture;
        bool same = true;
        for (int y = 0; y < kHeight && same; ++y)
            for (int x = 0; x < kWidth && same; ++x, bgr += 3) {
                uint32_t word;
                std::memcpy(&word, rows + int64_t(y) * bitmap->rowBytes.get() + x * 4, 4);
                same = (word & 0xFFFFFF) == (uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]);
            }
        if (same) matching = int(picture);
    }
    bitmap->unlockBits();
    EXPECT_GE(matching, 0) << "the picture is none of the stream's";

    video(kClear);
    EXPECT_FALSE(bitmap->hasBits()) << "clear empties the frame surface";
    EXPECT_EQ(shown(video(kGetWidth)), std::to_string(kWidth)) << "the decoder's size stays";
    core->teardown();
}

}  // namespace
}  // namespace videonativestest
}  // namespace avm1
