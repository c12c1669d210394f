// A movie's own Spark video (DefineVideoStream and VideoFrame tags) drawn by the software
// renderer: each frame of the timeline shows the picture of the video frame its
// placement's ratio names, decoded from the frame after the last one decoded, or from
// the nearest key frame after a jump. The frames come from ffmpeg's Spark encoder; the
// pictures expected are the engine's Spark decoder's, decoded in order, converted in
// colour space 0, limited range, and the video is placed at the stage's origin at one
// stage pixel per picture pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/SparkPictures.h"
#include "tests/display/EmbeddedVideoMovie.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/Picture.h"
#include "tests/media/FfmpegOracle.h"

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 6;

Bytes videoMovie(const std::vector<Bytes>& pictures, const std::vector<uint16_t>& ratios, uint8_t flags) {
    return rendertest::embeddedVideoMovie(pictures, ratios, flags, kWidth, kHeight);
}

std::vector<std::vector<uint32_t>> decodedInOrder(const std::vector<Bytes>& pictures, uint32_t mode) {
    return sparkPictures(pictures, kWidth, kHeight, mode);
}

class EmbeddedVideoDrawTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }
    void load(const Bytes& file) {
        loadRootMovie(*this, *player, file);
        player->displayList.updateStageMatrix(Zunder::SRECT{0, kWidth * 20, 0, kHeight * 20},
                                              {0, kWidth, 0, kHeight}, 2, coreplayer::DisplayList::kExactFit);
        player->displayList.setGPUCompositor(&canvas);
    }
    std::vector<uint32_t> drawn() {
        player->displayList.render();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(canvas.pixel(x, y));
        return pixels;
    }
    static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i) count += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return count;
    }
    std::vector<Bytes> sparkFrames(const std::string& name, const std::string& options) {
        const auto flv = mediatest::scratchPath(name + ".flv");
        if (!mediatest::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v " +
                                  std::to_string(kFrames) + " -an -c:v flv " + options + " " + flv.string()))
            return {};
        std::vector<Bytes> pictures;
        for (Bytes& payload : mediatest::flvVideoPayloads(mediatest::readFile(flv)))
            pictures.emplace_back(payload.begin() + 1, payload.end());
        return pictures;
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    rendertest::MemoryDisplayContext canvas{kWidth, kHeight};
};

// Ratios 0, 1, 4, 5, 0: frame 4 follows a jump over 2 and 3 (3 is a key frame), then
// the timeline goes back to the first picture.
TEST_F(EmbeddedVideoDrawTest, EachTimelineFrameShowsThePictureItsRatioNames) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const std::vector<Bytes> pictures = sparkFrames("embedded-video", "-q:v 4 -g 3");
    ASSERT_EQ(pictures.size(), size_t(kFrames));
    const auto expected = decodedInOrder(pictures, 0);
    const std::vector<uint16_t> ratios = {0, 1, 4, 5, 0};
    load(videoMovie(pictures, ratios, 0));
    coreplayer::SObject* root = movieRootOf(player->displayList);
    ASSERT_NE(root, nullptr);
    for (size_t step = 0; step < ratios.size(); ++step) {
        SCOPED_TRACE("timeline frame " + std::to_string(step) + ", video frame " +
                     std::to_string(ratios[step]));
        if (step > 0) root->timeline->advance();
        const std::vector<uint32_t> frame = drawn();
        if (step == 2)
            rendertest::writePng(rendertest::Picture{kWidth, kHeight, frame},
                                 std::string(RENDERED_FRAMES_DIR) + "/EmbeddedVideo-frame4.png");
        EXPECT_EQ(differing(frame, expected[ratios[step]]), 0);
        coreplayer::SObject* video = root->childAtDepth(1);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->aux().decodedFrame, ratios[step]);
    }
}

struct DeblockingCase {
    uint8_t deblocking;
    bool filteredPictures;
};

class EmbeddedVideoDeblockingTest : public EmbeddedVideoDrawTest,
                                    public testing::WithParamInterface<DeblockingCase> {};

// The character's deblocking bits (1-3) pick the filter: 0 leaves it to each picture's
// header (ffmpeg's ask for it), 1 draws the pictures as coded, 2 and above filtered.
TEST_P(EmbeddedVideoDeblockingTest, TheCharactersDeblockingBitsPickTheFilter) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const std::vector<Bytes> pictures = sparkFrames("embedded-video-deblocking", "-q:v 20 -g 6");
    ASSERT_EQ(pictures.size(), size_t(kFrames));
    const auto plain = decodedInOrder(pictures, 1);
    const auto filtered = decodedInOrder(pictures, 2);
    ASSERT_NE(plain[0], filtered[0]) << "the fixture's pictures must show the filter";
    load(videoMovie(pictures, {0}, uint8_t(GetParam().deblocking << 1)));
    EXPECT_EQ(differing(drawn(), (GetParam().filteredPictures ? filtered : plain)[0]), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, EmbeddedVideoDeblockingTest,
                         testing::Values(DeblockingCase{0, true}, DeblockingCase{1, false},
                                         DeblockingCase{2, true}, DeblockingCase{7, true}));

}  // namespace
}  // namespace Quenvar
