// The main command's headless frames against the demo movie's SVG pictures rendered by
// rsvg-convert at the presented size, within the rasterizer's sampling bound. The run
// has no touches, so the ball the document class moves stays where the timeline put it
// and every presented frame is its timeline frame's picture as a whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/display/Picture.h"
#include "tests/display/SamplingBound.h"
#include "tests/ios/launch/MainCommandProcess.h"

namespace ios::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kTimelineFrames = 4;
// Twice round the timeline.
constexpr int kPresentedFrames = 2 * kTimelineFrames;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The load shows the timeline's first frame and each display frame plays the next one
// before it is drawn, as the player's frame loop does: display frame k is timeline frame
// k + 1, round the four-frame loop.
TEST(MainCommandFrames, HeadlessFramesWithoutTouchesMatchTheirTimelineFramesPictures) {
    const fs::path folder = fs::path(MAIN_COMMAND_RUNS_DIR) / "headless";
    MainCommandProcess run(folder,
                           {"--frames", std::to_string(kPresentedFrames), "--out",
                            (folder / "frames").string(), "--touches", "/dev/null"},
                           nullptr);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.wait(), 0) << run.output() << run.errors();
    for (int presented = 1; presented <= kPresentedFrames; ++presented) {
        const int timelineFrame = presented % kTimelineFrames + 1;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", presented);
        const rendertest::Picture ours = rendertest::readPng((folder / "frames" / name).string());
        ASSERT_FALSE(ours.pixels.empty()) << name;
        const std::string svg =
            fileText(fs::path(DEMO_FRAMES_PATH) / ("frame-" + std::to_string(timelineFrame) + ".svg"));
        const std::string label = "presented-" + std::to_string(presented);
        const rendertest::Picture picture = rendertest::renderSvg(svg, label, ours.width, ours.height);
        ASSERT_FALSE(picture.pixels.empty()) << label;
        rendertest::expectWithinSamplingBound(ours, picture,
                                              label + " as timeline frame " + std::to_string(timelineFrame));
    }
}

}  // namespace
}  // namespace ios::testing
