// A Video attached to a script NetStream shows the stream's Spark pictures in the frame
// the software renderer draws. The stream is an FLV made by ffmpeg's Spark encoder and
// appended by the script; the player's clock is virtual and moves 40 ms per step, so the
// picture due changes as it advances. Each picture drawn is compared with what the
// engine's own Spark decoder gives for the same frames, converted in colour space 0,
// limited range: the Video is placed at the stage's origin at the picture's size, one
// stage pixel per picture pixel.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/VideoObject.h"
#include "api/net/NetStreamObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/SparkPictures.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/Picture.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/player/ClockedPlayer.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 12;
constexpr int32_t kFrameMs = 40;
// The picture at which the first case stops stepping.
constexpr int64_t kLastCheckedMs = 400;

using playertest::ClockedPlayer;

std::vector<uint8_t> emptyMovie() {
    sw::MovieDescription movie;
    movie.version = 30;
    movie.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
    movie.frames.push_back(sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{0x10, 0x20, 0x30, 255}}}});
    return sw::writeMovie(movie);
}

// The Spark decoder's pictures of the stream's payloads (each after its frame and codec
// byte).
std::vector<std::vector<uint32_t>> expectedPictures(const std::vector<std::vector<uint8_t>>& payloads,
                                                    uint32_t mode) {
    std::vector<std::vector<uint8_t>> coded;
    for (const std::vector<uint8_t>& payload : payloads)
        coded.emplace_back(payload.begin() + 1, payload.end());
    return sparkPictures(coded, kWidth, kHeight, mode);
}

class VideoStreamPictureTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        loadRootMovie(*this, *player, emptyMovie(), "app:/video.swf");
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            "app:/video.swf", 30, true, coreplayer::SecurityContext::kApplication);
        m_frame = std::make_unique<MethodFrameScope>(core, movieCodeContext(*this, *player, 30, security));
        player->displayList.updateStageMatrix(Zunder::SRECT{0, kWidth * 20, 0, kHeight * 20},
                                              {0, kWidth, 0, kHeight}, 2, coreplayer::DisplayList::kExactFit);
        player->displayList.setGPUCompositor(&canvas);
        root = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        NetStreamObject::setEnvironmentHook(nullptr);
        m_frame.reset();
        player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<ClockedPlayer>(collector);
        player->attachCollector(collector);
        auto* made = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(made);
        return made;
    }

    // A Video on the stage showing a stream in data generation mode that was given the
    // whole file; `deblocking` is set before the stream is attached.
    Atom playAppended(const std::vector<uint8_t>& file, int32_t deblocking) {
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        call(connection, "connect", {kNullObjectAtom});
        const Atom stream = keep(construct(definition("NetStream", "vantor.net"), {connection}));
        video = keep(construct(definition("Video", "vantor.media"), {number(kWidth), number(kHeight)}));
        set(video, "deblocking", number(deblocking));
        call(root, "addChild", {video});
        call(video, "attachNetStream", {stream});
        call(stream, "play", {kNullObjectAtom});
        call(stream, "appendBytesAction", {text("resetBegin")});
        const Atom bytes = construct(definition("ByteArray", "vantor.utils"));
        auto* written = dynamic_cast<ByteArrayObject*>(atomObject(bytes));
        for (uint8_t byte : file) written->writeByte(byte);
        call(stream, "appendBytes", {bytes});
        call(stream, "appendBytesAction", {text("endSequence")});
        return stream;
    }
    VideoObject* shown() { return dynamic_cast<VideoObject*>(atomObject(video)); }
    // Steps the player until the Video shows a picture later than `after`; the clock
    // moves one frame's time per step. The decoder threads work on their own time, so
    // a step that finds nothing new lets them run before the clock moves on.
    int64_t nextPicture(int64_t after) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < giveUp) {
            player->processNetConnections();
            if (shown()->pictureTime() > after) return shown()->pictureTime();
            for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
            if (++m_idleSteps % 50 == 0) player->nowMs += kFrameMs;
        }
        return -1;
    }
    rendertest::Picture drawnFrame() {
        player->displayList.render();
        rendertest::Picture picture{kWidth, kHeight, {}};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) picture.pixels.push_back(canvas.pixel(x, y));
        return picture;
    }
    // How many pixels of the frame differ from the picture, and by how much at most.
    static void compare(const rendertest::Picture& frame, const std::vector<uint32_t>& picture,
                        int& differing, int& largest) {
        differing = largest = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            int worst = 0;
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int(frame.pixels[size_t(i)] >> shift & 0xFF) -
                                                 int(picture[size_t(i)] >> shift & 0xFF)));
            if (worst) ++differing;
            largest = std::max(largest, worst);
        }
    }

    std::unique_ptr<ClockedPlayer> player;
    rendertest::MemoryDisplayContext canvas{kWidth, kHeight};
    Atom root = 0;
    Atom video = 0;

private:
    std::unique_ptr<MethodFrameScope> m_frame;
    int m_idleSteps = 0;
};

TEST_F(VideoStreamPictureTest, TheRenderedFrameShowsEachPictureAsTheClockAdvances) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto flv = mediatest::scratchPath("video-picture.flv");
    ASSERT_TRUE(
        mediatest::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 12 -an -c:v flv "
                             "-q:v 4 -g 6 " +
                             flv.string()));
    const std::vector<uint8_t> file = mediatest::readFile(flv);
    const auto payloads = mediatest::flvVideoPayloads(file);
    ASSERT_EQ(payloads.size(), size_t(kFrames));
    const auto pictures = expectedPictures(payloads, 0);

    const Atom stream = playAppended(file, 0);
    int64_t time = -1;
    int compared = 0;
    std::vector<uint32_t> previous;
    size_t shownIndex = 0;
    while ((time = nextPicture(time)) >= 0) {
        ASSERT_EQ(time % kFrameMs, 0) << time;
        const size_t index = size_t(time / kFrameMs);
        ASSERT_LT(index, pictures.size());
        const rendertest::Picture frame = drawnFrame();
        if (compared == 0)
            rendertest::writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/VideoStreamPicture-first.png");
        int differing = 0, largest = 0;
        compare(frame, pictures[index], differing, largest);
        EXPECT_EQ(differing, 0) << "picture at " << time << " ms, largest difference " << largest;
        if (compared > 0 && pictures[index] != pictures[shownIndex]) {
            EXPECT_NE(frame.pixels, previous)
                << "a new picture replaces the one before, at " << time << " ms";
        }
        previous = frame.pixels;
        shownIndex = index;
        ++compared;
        if (time >= kLastCheckedMs) break;
    }
    EXPECT_GE(compared, 3) << "the clock brought several pictures in turn";
    EXPECT_EQ(core->toInt32(get(video, "videoWidth")), kWidth);
    EXPECT_EQ(core->toInt32(get(video, "videoHeight")), kHeight);

    // clear() leaves the stage's background where the picture was until the next one.
    call(video, "clear");
    const rendertest::Picture cleared = drawnFrame();
    EXPECT_EQ(cleared.at(kWidth / 2, kHeight / 2), 0xFF102030u);
    call(stream, "close");
}

// ffmpeg's Spark headers ask for the deblocking filter: 0 leaves it to them, 1 shows
// the pictures as coded, 2 and above filtered.
TEST_F(VideoStreamPictureTest, TheVideosDeblockingSettingReachesTheStreamsDecoder) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto flv = mediatest::scratchPath("video-deblocking.flv");
    ASSERT_TRUE(
        mediatest::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 12 -an -c:v flv "
                             "-q:v 20 -g 12 " +
                             flv.string()));
    const std::vector<uint8_t> file = mediatest::readFile(flv);
    const auto payloads = mediatest::flvVideoPayloads(file);
    ASSERT_EQ(payloads.size(), size_t(kFrames));
    const auto plain = expectedPictures(payloads, 1);
    const auto filtered = expectedPictures(payloads, 2);
    ASSERT_NE(plain[0], filtered[0]) << "the fixture's pictures must show the filter";

    struct Case {
        int32_t deblocking;
        bool filteredPictures;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{5, true}}) {
        SCOPED_TRACE("deblocking " + std::to_string(c.deblocking));
        const Atom stream = playAppended(file, c.deblocking);
        const int64_t time = nextPicture(-1);
        ASSERT_GE(time, 0);
        const size_t index = size_t(time / kFrameMs);
        int differing = 0, largest = 0;
        compare(drawnFrame(), (c.filteredPictures ? filtered : plain)[index], differing, largest);
        EXPECT_EQ(differing, 0) << "largest difference " << largest;
        call(stream, "close");
        call(root, "removeChild", {video});
    }
}

// Screen video is lossless: the picture drawn is ffmpeg's own decoding of its screen
// video encoder's stream, pixel for pixel.
TEST_F(VideoStreamPictureTest, ScreenVideoShowsFfmpegsPicturesExactly) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto stream =
        mediatest::makeOracleStream("video-screen", kWidth, kHeight, 4, "flashsv", "-g 2", "bgr24");
    ASSERT_EQ(stream.payloads.size(), 4u);
    const std::vector<uint8_t> file = mediatest::readFile(mediatest::scratchPath("video-screen.flv"));
    const Atom played = playAppended(file, 0);
    const int64_t time = nextPicture(-1);
    ASSERT_GE(time, 0);
    const size_t index = size_t(time / kFrameMs);
    ASSERT_LT(index, stream.payloads.size());
    std::vector<uint32_t> picture;
    const uint8_t* bgr = stream.decoded.data() + size_t(kWidth) * kHeight * 3 * index;
    for (int i = 0; i < kWidth * kHeight; ++i, bgr += 3)
        picture.push_back(0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]);
    int differing = 0, largest = 0;
    compare(drawnFrame(), picture, differing, largest);
    EXPECT_EQ(differing, 0) << "picture at " << time << " ms, largest difference " << largest;
    EXPECT_EQ(core->toInt32(get(video, "videoWidth")), kWidth);
    call(played, "close");
}

}  // namespace
}  // namespace Quenvar
