// The covered rectangles a calc makes for a display context that composites the stage
// over native planes: the visible objects' device bounds, grown by a raster unit and
// merged while any two overlap, in device pixels; one empty rectangle when nothing is
// placed; none when the context does not ask, when a video plane shows, or when the
// objects need more than 256 rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "player/view/View.h"
#include "render/gpu/context/DisplayContext.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"

namespace rendertest {
namespace {

using Zunder::SRECT;

class RegionContext final : public render::DisplayContext {
public:
    RegionContext() : DisplayContext(nullptr) {}
    render::Canvas* getCanvas() override { return nullptr; }
    uint32_t getRenderKind() override { return 0; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return true; }
    void updateRegion(int32_t, int32_t, int32_t, int32_t) override {}
    void present(uint32_t) override {}
    bool wantsCoveredRects() override { return wants; }
    bool hasVisiblePlanes() override { return planes; }
    bool wants = true;
    bool planes = false;
};

struct Box {
    int32_t x, y, width, height;  // pixels
};

swfwriter::MovieDescription boxesMovie(const std::vector<Box>& boxes) {
    swfwriter::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = swfwriter::Rect{0, 400 * 20, 0, 300 * 20};
    swfwriter::Frame frame{std::nullopt, {swfwriter::BackgroundColor{swfwriter::Rgba{255, 255, 255, 255}}}};
    uint16_t id = 1;
    for (const Box& box : boxes) {
        frame.tags.push_back(
            rectangleShape(id, swfwriter::Rgba{0, 0, 200, 255}, box.width * 20, box.height * 20));
        frame.tags.push_back(placement(id, id, box.x * 20, box.y * 20));
        ++id;
    }
    movie.frames.push_back(frame);
    return movie;
}

// The covered rectangles of the movie after its calc, under the context.
std::vector<SRECT> coveredOf(const std::vector<Box>& boxes, RegionContext& context) {
    RenderedMovie movie(boxesMovie(boxes));
    coreplayer::View* view = coreplayer::View::create(&movie.player, &movie.player.displayList);
    movie.player.displayList.view = view;
    view->displayContext = &context;
    movie.displayList().render();
    std::vector<SRECT> covered(movie.displayList().coveredRects,
                               movie.displayList().coveredRects + movie.displayList().coveredCount);
    view->displayContext = nullptr;
    return covered;
}

// Whether `rect` holds the box and lies within a pixel of it.
bool coversClosely(const SRECT& rect, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return rect.xmin <= x0 && rect.xmin >= x0 - 1 && rect.xmax >= x1 && rect.xmax <= x1 + 1 &&
           rect.ymin <= y0 && rect.ymin >= y0 - 1 && rect.ymax >= y1 && rect.ymax <= y1 + 1;
}

TEST(CoveredRects, TheVisibleObjectsBoundsMergedWhileAnyTwoOverlap) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::vector<std::vector<int32_t>> want;  // x0, x1, y0, y1 in pixels, in order
    };
    const Case cases[] = {
        {"two apart", {{10, 10, 20, 10}, {100, 60, 30, 20}}, {{10, 30, 10, 20}, {100, 130, 60, 80}}},
        {"two overlapping", {{10, 10, 20, 10}, {25, 15, 20, 10}}, {{10, 45, 10, 25}}},
        // The third overlaps the first only, and their union the second: the scan starts
        // again and takes the second in too.
        {"a union overlapping an earlier one",
         {{10, 10, 20, 10}, {40, 10, 10, 4}, {25, 18, 35, 4}},
         {{10, 60, 10, 22}}},
        // The second and fourth overlap, and their union the first, which neither does:
        // the grown second is tested again against the rectangles before it.
        {"a union overlapping a rectangle before it",
         {{25, 28, 10, 3}, {40, 30, 10, 10}, {200, 200, 10, 10}, {20, 35, 25, 10}},
         {{20, 50, 28, 45}, {200, 210, 200, 210}}},
        // Bounds grown by a raster unit make boxes that touch overlap.
        {"touching", {{10, 10, 20, 10}, {30, 10, 20, 10}}, {{10, 50, 10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionContext context;
        const std::vector<SRECT> covered = coveredOf(c.boxes, context);
        std::vector<SRECT> kept;
        std::copy_if(covered.begin(), covered.end(), std::back_inserter(kept),
                     [](const SRECT& rect) { return !rect.isEmpty(); });
        ASSERT_EQ(kept.size(), c.want.size());
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_TRUE(coversClosely(kept[i], c.want[i][0], c.want[i][1], c.want[i][2], c.want[i][3]))
                << i << ": " << kept[i].xmin << ".." << kept[i].xmax << " x " << kept[i].ymin << ".."
                << kept[i].ymax;
    }
}

TEST(CoveredRects, NoneOrOneEmptyWhenTheyCannotOrNeedNotCover) {
    std::vector<Box> scattered;
    for (int32_t i = 0; i < 300; ++i) scattered.push_back(Box{(i % 20) * 20, (i / 20) * 20, 4, 4});
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        bool wants, planes;
        size_t count;
        bool emptyOne;
    };
    const Case cases[] = {
        {"the context does not ask", {{10, 10, 20, 10}}, false, false, 0, false},
        {"a video plane shows", {{10, 10, 20, 10}}, true, true, 0, false},
        {"300 objects apart overflow", scattered, true, false, 0, false},
        {"nothing placed", {}, true, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionContext context;
        context.wants = c.wants;
        context.planes = c.planes;
        const std::vector<SRECT> covered = coveredOf(c.boxes, context);
        ASSERT_EQ(covered.size(), c.count);
        if (c.emptyOne) {
            EXPECT_TRUE(covered[0].isEmpty());
        }
    }
}

}  // namespace
}  // namespace rendertest
