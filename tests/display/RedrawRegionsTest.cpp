// The redraw regions: while the player shows them, each area a frame redraws gets a
// one-pixel outline in the display list's colour over what was drawn there; switching
// them off redraws the whole stage, so no outline is left on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/list/RasterTarget.h"
#include "tests/display/Picture.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/Scale9GridMovie.h"

namespace rendertest {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00;

constexpr uint32_t kOutline = 0x804020;

struct Box {
    int xmin = 1 << 30, xmax = -1, ymin = 1 << 30, ymax = -1;  // inclusive pixels
    bool empty() const { return xmax < xmin; }
};

// The pixels within `near` pixels of the rectangle [x0, x1) x [y0, y1) that `pick` takes.
template <class Pick>
Box boxNear(const Picture& frame, int x0, int x1, int y0, int y1, int near, Pick&& pick) {
    Box box;
    for (int y = std::max(0, y0 - near); y < std::min(frame.height, y1 + near); ++y)
        for (int x = std::max(0, x0 - near); x < std::min(frame.width, x1 + near); ++x)
            if (pick(x, y)) {
                box.xmin = std::min(box.xmin, x);
                box.xmax = std::max(box.xmax, x);
                box.ymin = std::min(box.ymin, y);
                box.ymax = std::max(box.ymax, y);
            }
    return box;
}

// The grid movie's nine cells lie over 10 .. 40 x 15 .. 45 pixels, none of them in the
// outline's colour.
TEST(RedrawRegions, EachRedrawnAreaIsOutlinedUntilTheOutlinesAreSwitchedOff) {
    RenderedMovie movie(gridMovie(1, 1, false));
    movie.displayList().render();
    const Picture plain = movie.frame();
    movie.player.setRedrawRegionColor(0xFF000000 | kOutline);
    movie.player.setShowRedrawRegions(true);
    const int32_t aa = movie.displayList().getAntialiasScale();
    struct Case {
        const char* name;
        int x0, x1, y0, y1;  // the invalidated pixels
    } cases[] = {
        {"on the background", 60, 120, 70, 110},
        {"over the cells", 5, 25, 30, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movie.displayList().invalidateRect(Zunder::SRECT{c.x0 * aa, c.x1 * aa, c.y0 * aa, c.y1 * aa});
        movie.displayList().render();
        const Picture frame = movie.frame();
        auto outlined = [&](int x, int y) { return (frame.at(x, y) & 0xFFFFFF) == kOutline; };
        const Box outline = boxNear(frame, c.x0, c.x1, c.y0, c.y1, 8, outlined);
        ASSERT_FALSE(outline.empty());
        // The redrawn area holds the invalidated one, with the few pixels of margin kept
        // for anti-aliased edges.
        EXPECT_LE(outline.xmin, c.x0);
        EXPECT_GE(outline.xmax, c.x1 - 1);
        EXPECT_LE(outline.ymin, c.y0);
        EXPECT_GE(outline.ymax, c.y1 - 1);
        EXPECT_LE(c.x0 - outline.xmin, 4);
        EXPECT_LE(outline.ymax - (c.y1 - 1), 4);
        for (int x = outline.xmin; x <= outline.xmax; ++x) {
            EXPECT_TRUE(outlined(x, outline.ymin)) << x;
            EXPECT_TRUE(outlined(x, outline.ymax)) << x;
        }
        for (int y = outline.ymin; y <= outline.ymax; ++y) {
            EXPECT_TRUE(outlined(outline.xmin, y)) << y;
            EXPECT_TRUE(outlined(outline.xmax, y)) << y;
        }
        // Inside the one-pixel band the frame is drawn as without outlines.
        for (int y = outline.ymin + 1; y < outline.ymax; ++y)
            for (int x = outline.xmin + 1; x < outline.xmax; ++x)
                ASSERT_EQ(frame.at(x, y), plain.at(x, y)) << x << ", " << y;
    }

    // Off: the next frame redraws everything, and nothing of the outlines is left.
    movie.player.setShowRedrawRegions(false);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().pixels, plain.pixels);
}

// A frame with nothing to redraw draws no outline, and the colour's alpha is kept:
// half-transparent black over the white background is grey.
TEST(RedrawRegions, AnUnchangedFrameDrawsNoOutlineAndTheColourKeepsItsAlpha) {
    RenderedMovie movie(gridMovie(1, 1, false));
    movie.displayList().render();
    const Picture plain = movie.frame();
    movie.player.setRedrawRegionColor(0x80000000);
    movie.player.setShowRedrawRegions(true);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().pixels, plain.pixels);
    const int32_t aa = movie.displayList().getAntialiasScale();
    movie.displayList().invalidateRect(Zunder::SRECT{60 * aa, 120 * aa, 70 * aa, 110 * aa});
    movie.displayList().render();
    const Picture frame = movie.frame();
    const Box changed =
        boxNear(frame, 60, 120, 70, 110, 8, [&](int x, int y) { return frame.at(x, y) != plain.at(x, y); });
    ASSERT_FALSE(changed.empty());
    for (uint32_t pixel : {frame.at(changed.xmin, 90), frame.at(90, changed.ymax)}) {
        const uint32_t red = (pixel >> 16) & 0xFF;
        EXPECT_EQ(pixel & 0xFFFFFF, red * 0x010101u) << std::hex << pixel;
        EXPECT_GT(red, 0x60u);
        EXPECT_LT(red, 0xA0u);
    }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// The render indicator: an opaque red square over device pixels 3 .. 10 of each redrawn
// area, drawn only while the player shows it and the stage canvas asks for it.
TEST(RenderIndicator, ARedSquareIsDrawnWhenThePlayerShowsItAndTheCanvasAsks) {
    struct Case {
        bool shown, asked;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.shown) + std::to_string(c.asked));
        RenderedMovie movie(gridMovie(1, 1, false));
        movie.displayList().render();
        const Picture plain = movie.frame();
        movie.player.showRenderIndicator = c.shown;
        movie.displayList().stageSurface->canvas->asksForRenderIndicator = c.asked;
        movie.displayList().invalidateAll();
        movie.displayList().render();
        const Picture frame = movie.frame();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = c.shown && c.asked && x >= 3 && x < 11 && y >= 3 && y < 11;
                ASSERT_EQ(frame.at(x, y) & 0xFFFFFF, inside ? 0xFF0000u : plain.at(x, y) & 0xFFFFFF)
                    << x << ", " << y;
            }
        for (int y = 16; y < frame.height; ++y)
            for (int x = 16; x < frame.width; ++x)
                ASSERT_EQ(frame.at(x, y), plain.at(x, y)) << x << ", " << y;
    }
}

}  // namespace
}  // namespace rendertest
