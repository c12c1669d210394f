// The focus rectangle of a GPU frame on Mesa: the yellow bands along the inside of the
// focused sprite's bounds, drawn over the tree as the software frame draws them, and
// gone once the focus goes; and the outline of a redrawn area, drawn as bands too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"
#include "tests/gpu/GpuFrameMovies.h"

namespace {

namespace sw = swfwriter;
using coreplayer::DisplayList;
using gputest::GpuTreeMovies;
using gputest::GpuTreePlayedMovie;

constexpr uint32_t kFocusBackground = 0x336699;
constexpr uint32_t kFocusRed = 0xFF0000;
constexpr uint32_t kFocusYellow = 0xFFFF00;

// A sprite holding a red 80 x 60 pixel box, placed at (30, 20) over a blue stage, and a
// green box beside it drawn above the sprite's place in the tree.
sw::MovieDescription focusMovie() {
    constexpr uint16_t kBox = 1, kSprite = 2, kBeside = 3;
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 160 * 20, 0, 120 * 20};
    sw::Frame inside{std::nullopt, {rendertest::placement(kBox, 1, 0, 0)}};
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{0x33, 0x66, 0x99, 255}},
                   rendertest::rectangleShape(kBox, sw::Rgba{255, 0, 0, 255}, 80 * 20, 60 * 20),
                   sw::Sprite{kSprite, {inside}},
                   rendertest::rectangleShape(kBeside, sw::Rgba{0, 160, 0, 255}, 20 * 20, 20 * 20),
                   rendertest::placement(kSprite, 1, 30 * 20, 20 * 20),
                   rendertest::placement(kBeside, 2, 120 * 20, 80 * 20)}});
    return movie;
}

void focusTheSprite(GpuTreePlayedMovie& played) {
    coreplayer::SObject* sprite = played.displayList().getRoot()->firstChild->firstChild;
    ASSERT_NE(sprite, nullptr);
    played.displayList().setTabFocus(sprite, DisplayList::FocusReason::kScript);
    ASSERT_FALSE(played.displayList().focusRect.isEmpty());
}

int channelGap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int channel = 0; channel < 3; ++channel)
        gap = std::max(gap,
                       std::abs(gputest::gpuTreeChannel(a, channel) - gputest::gpuTreeChannel(b, channel)));
    return gap;
}

TEST(GpuFocusHighlightOnMesa, TheBandsMatchTheSoftwareFrame) {
    GpuTreeMovies movies(focusMovie());
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    movies.prepare(focusTheSprite);
    std::vector<uint32_t> want, got;
    const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
    EXPECT_LE(result.worst, 1);
    EXPECT_GT(result.compared, movies.width * movies.height / 2);
    // The box is 80 x 60 pixels with bands three pixels wide along its inside.
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {30, 40, kFocusYellow},  {32, 40, kFocusYellow},     {33, 40, kFocusRed},
        {60, 20, kFocusYellow},  {60, 22, kFocusYellow},     {60, 23, kFocusRed},
        {109, 50, kFocusYellow}, {106, 50, kFocusRed},       {60, 79, kFocusYellow},
        {60, 76, kFocusRed},     {29, 40, kFocusBackground}, {60, 80, kFocusBackground},
        {130, 90, 0x00A000},
    };
    for (const Probe& p : probes) {
        const size_t at = size_t(p.y) * movies.width + p.x;
        EXPECT_LE(channelGap(want[at], p.colour), 1) << "software at (" << p.x << ", " << p.y << ")";
        EXPECT_LE(channelGap(got[at], p.colour), 1) << "GPU at (" << p.x << ", " << p.y << ")";
    }
}

TEST(GpuFocusHighlightOnMesa, NoBandsAreDrawnOnceTheFocusGoes) {
    GpuTreeMovies movies(focusMovie());
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    movies.prepare(focusTheSprite);
    const std::vector<uint32_t> focused = movies.gpuFrame();
    EXPECT_LE(channelGap(focused[size_t(40) * movies.width + 31], kFocusYellow), 1);
    movies.gpu.displayList().setTabFocus(nullptr, DisplayList::FocusReason::kScript);
    const std::vector<uint32_t> unfocused = movies.gpuFrame();
    const int yellow = int(std::count_if(unfocused.begin(), unfocused.end(), [](uint32_t pixel) {
        return channelGap(pixel, kFocusYellow) <= 16;
    }));
    EXPECT_EQ(yellow, 0);
    EXPECT_LE(channelGap(unfocused[size_t(40) * movies.width + 31], kFocusRed), 1);
}

// With the redraw regions shown, the first frame redraws the whole stage: both roads
// outline it one pixel wide along the stage's edges, over the tree, and draw inside the
// band as before.
TEST(GpuRedrawOutlineOnMesa, AWholeFrameIsOutlinedAlongTheStageEdges) {
    GpuTreeMovies movies(focusMovie());
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    constexpr uint32_t kOutline = 0xC08020;
    movies.prepare([](GpuTreePlayedMovie& played) {
        played.player.setRedrawRegionColor(0xFF000000 | kOutline);
        played.player.setShowRedrawRegions(true);
    });
    const std::vector<uint32_t> want = movies.softwareFrame(), got = movies.gpuFrame();
    const int32_t w = movies.width, h = movies.height;
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {0, 50, kOutline},
        {w - 1, 50, kOutline},
        {80, 0, kOutline},
        {80, h - 1, kOutline},
        {0, 0, kOutline},
        {1, 50, kFocusBackground},
        {w - 2, 50, kFocusBackground},
        {80, 1, kFocusBackground},
        {60, 40, kFocusRed},
    };
    for (const Probe& p : probes) {
        const size_t at = size_t(p.y) * w + p.x;
        EXPECT_LE(channelGap(want[at], p.colour), 1) << "software at (" << p.x << ", " << p.y << ")";
        EXPECT_LE(channelGap(got[at], p.colour), 1) << "GPU at (" << p.x << ", " << p.y << ")";
    }
}

// The render indicator's red square over device pixels 3 .. 10 on both roads, when the
// player shows it and the stage canvas asks for it.
TEST(GpuRenderIndicatorOnMesa, TheSquareIsDrawnAsOnTheSoftwareFrame) {
    GpuTreeMovies movies(focusMovie());
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    movies.prepare([](GpuTreePlayedMovie& played) {
        played.player.showRenderIndicator = true;
        played.displayList().stageSurface->canvas->asksForRenderIndicator = true;
    });
    const std::vector<uint32_t> want = movies.softwareFrame(), got = movies.gpuFrame();
    const int32_t w = movies.width;
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    const Probe probes[] = {{3, 3, kFocusRed},        {10, 10, kFocusRed},       {6, 8, kFocusRed},
                            {2, 6, kFocusBackground}, {11, 6, kFocusBackground}, {6, 2, kFocusBackground},
                            {6, 11, kFocusBackground}};
    for (const Probe& p : probes) {
        const size_t at = size_t(p.y) * w + p.x;
        EXPECT_LE(channelGap(want[at], p.colour), 1) << "software at (" << p.x << ", " << p.y << ")";
        EXPECT_LE(channelGap(got[at], p.colour), 1) << "GPU at (" << p.x << ", " << p.y << ")";
    }
}

}  // namespace
