// A movie's own Spark video drawn through the GPU drawing context on Mesa against the
// same movie drawn by the rasterizer: the frame bitmap becomes the texture of the
// video's rectangle, refreshed for each new picture. The frames come from ffmpeg's Spark
// encoder; the video is placed at the stage's origin at one pixel per picture pixel, so
// both roads sample every picture pixel at its centre.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "tests/display/EmbeddedVideoMovie.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "tests/media/FfmpegOracle.h"

namespace gputest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

coreplayer::SObject* placedVideo(GpuTreePlayedMovie& movie) {
    for (coreplayer::SObject* at = movie.displayList().getRoot()->firstChild; at; at = at->nextSibling)
        if (at->timeline && at->timeline->rootObject == at) return at;
    return nullptr;
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(gpuTreeChannel(a[i], channel) - gpuTreeChannel(b[i], channel)) > 1) {
                ++count;
                break;
            }
    return count;
}

TEST(GpuVideoFrameOnMesa, EachPictureShowsAsOnTheSoftwareRoad) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto flv = mediatest::scratchPath("gpu-video.flv");
    ASSERT_TRUE(mediatest::runFfmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6 -an -c:v flv -q:v 4 -g 3 " + flv.string()));
    std::vector<rendertest::Bytes> pictures;
    for (const auto& payload : mediatest::flvVideoPayloads(mediatest::readFile(flv)))
        pictures.emplace_back(payload.begin() + 1, payload.end());
    ASSERT_EQ(pictures.size(), 6u);
    const std::vector<uint16_t> ratios = {0, 1, 4, 5};
    const rendertest::Bytes file = rendertest::embeddedVideoMovie(pictures, ratios, 0, kWidth, kHeight);
    GpuTreeWorld world(kWidth, kHeight);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GpuTreeCompositor compositor(world);
    GpuTreePlayedMovie software(file, kWidth, kHeight);
    GpuTreePlayedMovie gpu(file, kWidth, kHeight);
    gpu.displayList().setGPUCompositor(&compositor);
    std::vector<uint32_t> previous, previousExpected;
    for (size_t step = 0; step < ratios.size(); ++step) {
        SCOPED_TRACE("video frame " + std::to_string(ratios[step]));
        if (step > 0) {
            placedVideo(software)->timeline->advance();
            placedVideo(gpu)->timeline->advance();
        }
        software.displayList().render();
        const std::vector<uint32_t> expected = software.frame();
        gpu.displayList().render();
        std::vector<uint32_t> drawn = world.read();
        for (uint32_t& pixel : drawn) pixel &= 0xFFFFFF;
        EXPECT_EQ(differing(drawn, expected), 0);
        if (expected != previousExpected) {
            EXPECT_NE(drawn, previous) << "the texture follows the new picture";
        }
        previous = drawn;
        previousExpected = expected;
    }
    gpu.displayList().setGPUCompositor(nullptr);
}

}  // namespace
}  // namespace gputest
