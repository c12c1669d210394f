// An opaque stage drawn through the GPU leaves its background holes transparent, as the
// rasterizer does: where a stage video plane shows a picture, the frame is cleared to
// transparent black, what the tree draws over the hole still covers it, and the
// background is painted everywhere else. Each movie is played twice, drawn by the
// rasterizer and through the GPU drawing context on Mesa.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "display/list/DisplayList.h"
#include "player/view/View.h"
#include "render/gpu/video/MemoryVideoPlane.h"
#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "tools/swf/MovieWriter.h"

namespace {

namespace sw = swfwriter;
using gputest::GpuTreeMovies;
using gputest::GpuTreePlayedMovie;

constexpr uint32_t kBackground = 0x336699;
constexpr uint32_t kSquare = 0xC83C14;
constexpr int32_t kWidth = 96, kHeight = 64;
// The plane's landing rectangle, and the square drawn over its lower right corner.
constexpr Zunder::SRECT kHole{16, 56, 12, 44};
constexpr int32_t kSquareX = 48, kSquareY = 36, kSquareSide = 20;

sw::MovieDescription squareMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{uint8_t(kBackground >> 16), uint8_t(kBackground >> 8),
                                                uint8_t(kBackground), 255}},
                   rendertest::rectangleShape(
                       1, sw::Rgba{uint8_t(kSquare >> 16), uint8_t(kSquare >> 8), uint8_t(kSquare), 255},
                       kSquareSide * 20, kSquareSide * 20),
                   rendertest::placement(1, 1, kSquareX * 20, kSquareY * 20)}});
    return movie;
}

// A view over the player's display list with one stage video plane that shows a picture
// in `hole`.
void giveViewWithPlane(GpuTreePlayedMovie& played, const Zunder::SRECT& hole) {
    coreplayer::View* view = coreplayer::View::create(&played.player, &played.displayList());
    played.displayList().view = view;
    auto plane = std::make_unique<render::MemoryVideoPlane>(nullptr);
    plane->lastResult = true;
    plane->destRect = hole;
    view->videoPlanes.push_back(std::move(plane));
}

// Where the frame should be transparent, the square's colour or the background.
uint32_t expectedAt(int32_t x, int32_t y) {
    const bool inSquare =
        x >= kSquareX && x < kSquareX + kSquareSide && y >= kSquareY && y < kSquareY + kSquareSide;
    if (inSquare) return 0xFF000000u | kSquare;
    const bool inHole = x >= kHole.xmin && x < kHole.xmax && y >= kHole.ymin && y < kHole.ymax;
    return inHole ? 0u : 0xFF000000u | kBackground;
}

// Pixels away from the square's edges (the two renderers sample edges apart) compared
// with `expectedAt`, within one unit a channel; the first mismatch is reported.
::testing::AssertionResult showsHole(const std::vector<uint32_t>& frame) {
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool nearSquareEdge = x >= kSquareX - 1 && x <= kSquareX + kSquareSide &&
                                        y >= kSquareY - 1 && y <= kSquareY + kSquareSide &&
                                        (x <= kSquareX || x >= kSquareX + kSquareSide - 1 || y <= kSquareY ||
                                         y >= kSquareY + kSquareSide - 1);
            if (nearSquareEdge) continue;
            const uint32_t want = expectedAt(x, y), got = frame[size_t(y) * kWidth + x];
            for (int shift : {0, 8, 16, 24}) {
                const int difference = int(want >> shift & 0xFF) - int(got >> shift & 0xFF);
                if (difference > 1 || difference < -1)
                    return ::testing::AssertionFailure()
                           << "(" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
            }
        }
    return ::testing::AssertionSuccess();
}

TEST(GpuBackgroundHolesOnMesa, AStageVideoHoleIsTransparentBothWaysWhileTheTreeStillCoversIt) {
    GpuTreeMovies movies(squareMovie(), nullptr, 1);
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    movies.prepare([](GpuTreePlayedMovie& played) { giveViewWithPlane(played, kHole); });

    movies.software.displayList().render();
    // The words as the rasterizer left them: the memory context's own reading makes
    // every pixel opaque.
    std::vector<uint32_t> software(size_t(kWidth) * kHeight);
    std::memcpy(software.data(), movies.software.context.canvas.memory.data(), software.size() * 4);
    EXPECT_TRUE(showsHole(software)) << "software";

    movies.gpu.displayList().render();
    EXPECT_TRUE(showsHole(movies.world.read())) << "GPU";
}

}  // namespace
