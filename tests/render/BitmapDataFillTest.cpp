/*
 * Checks flood fill and hit testing on bitmaps held in plain memory. The fill is compared with a
 * simple breadth-first fill on a copy of the same words: the return value, every pixel and the box
 * of changed pixels must agree. A wide comb then makes thousands of segments wait at once. Hit
 * tests run from a table of small queries, each on newly built bitmaps, and pin down how
 * thresholds and edges count for points, rectangles and pairs of bitmaps.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/render/MemoryCanvas.h"

namespace render {
namespace {

using Zunder::SPOINT;
using Zunder::SRECT;

// Allows any size and offers no workers. Canvases hold the address of `factory`, so the host has
// to outlive its bitmaps.
struct FillHost final : BitmapDataHost {
    bool isBitmapSizeAllowed(int32_t, int32_t) override { return true; }
    std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        return std::make_unique<MemoryCanvas>(&factory, width, height, kind);
    }
    PixelBandWorkers pixelBandWorkers() override { return {}; }

    TestCanvasFactory factory;
};

// Returns a copy in row order as stored, so later changes to the canvas don't reach it.
std::vector<uint32_t> wordsOf(const MemoryCanvas& canvas) {
    std::vector<uint32_t> words(canvas.memory.size() / 4);
    std::memcpy(words.data(), canvas.memory.data(), canvas.memory.size());
    return words;
}

// Copies as many bytes as the canvas holds, so `words` needs at least one entry for each pixel.
void setWords(MemoryCanvas& canvas, const std::vector<uint32_t>& words) {
    std::memcpy(canvas.memory.data(), words.data(), canvas.memory.size());
}

// A pixel-by-pixel breadth-first fill; `changed` is the bounding box of the pixels it
// wrote, max edges exclusive.
bool referenceFill(std::vector<uint32_t>& words, int32_t width, const SRECT& area, int32_t x, int32_t y,
                   uint32_t colour, SRECT& changed) {
    changed.setEmpty();
    const uint32_t target = words[size_t(y) * width + x];
    // Without this exit, recoloured pixels would still equal `target` and be queued again without
    // end. The start itself is not checked against `area`; the caller has to do that.
    if (target == colour) return false;
    std::deque<SPOINT> queue{{x, y}};
    words[size_t(y) * width + x] = colour;
    while (!queue.empty()) {
        const SPOINT p = queue.front();
        queue.pop_front();
        // The box grows by one pixel at a time: adding (3, 5) to a box holding only (2, 5) gives x
        // from 2 to 4 and y from 5 to 6.
        SRECT::setUnion(changed, changed, SRECT{p.x, p.x + 1, p.y, p.y + 1});
        for (const SPOINT step : {SPOINT{1, 0}, SPOINT{-1, 0}, SPOINT{0, 1}, SPOINT{0, -1}}) {
            const SPOINT n{p.x + step.x, p.y + step.y};
            if (n.x < area.xmin || n.x >= area.xmax || n.y < area.ymin || n.y >= area.ymax) continue;
            uint32_t& word = words[size_t(n.y) * width + n.x];
            if (word != target) continue;
            // Coloured when queued, not when taken out, so a pixel with several filled neighbours
            // enters the queue once.
            word = colour;
            queue.push_back(n);
        }
    }
    return true;
}

TEST(BitmapDataFill, FloodFillMatchesABreadthFirstFill) {
    struct Case {
        int32_t width, height;
        bool transparent;
        uint32_t shades;  // distinct pixel values in the seeded image
        bool wholeCanvas;
        SRECT rect;
    };
    const Case cases[] = {
        {17, 13, true, 2, true, {}},
        {40, 31, false, 2, true, {}},
        {33, 29, true, 3, true, {}},
        {64, 9, true, 2, false, {5, 50, 2, 8}},
        {25, 25, false, 2, false, {-4, 12, 6, 40}},
        {1, 30, true, 2, true, {}},
        {30, 1, true, 2, true, {}},
    };
    FillHost host;
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " seed " << seed);
            BitmapDataCore bitmap(host, c.width, c.height, c.transparent, 0);
            auto& canvas = *static_cast<MemoryCanvas*>(bitmap.canvas());
            std::mt19937 random(seed);
            const uint32_t palette[] = {0xFF102030u, 0x80402010u, 0x00000000u};
            std::vector<uint32_t> words(size_t(c.width) * c.height);
            for (uint32_t& word : words) {
                word = palette[random() % c.shades];
                // An opaque bitmap stores alpha 255, so 0x80402010 becomes 0xFF402010 there.
                if (!c.transparent) word |= 0xFF000000u;
            }
            setWords(canvas, words);
            const int32_t x = int32_t(random() % c.width);
            const int32_t y = int32_t(random() % c.height);
            // The seed's own colour, when the draw allows it, must leave the image alone.
            const uint32_t colour = seed == 6 ? words[size_t(y) * c.width + x] : 0x00C0FFEEu;
            // The fill writes the colour word as given, without premultiplying: 0x00C0FFEE goes
            // into a transparent bitmap unchanged and into an opaque one as 0xFFC0FFEE.
            const uint32_t stored = c.transparent ? colour : colour | 0xFF000000u;

            SRECT area{0, c.width, 0, c.height};
            // For the 25 x 25 case, {-4, 12, 6, 40} is cut to {0, 12, 6, 25}. floodFill gets the
            // uncut rectangle below and has to clip it itself.
            if (!c.wholeCanvas) SRECT::setIntersection(area, area, c.rect);
            // A start outside the area must change nothing and return false. The reference is then
            // not run, as it assumes its start lies inside.
            const bool seedInside = x >= area.xmin && x < area.xmax && y >= area.ymin && y < area.ymax;
            SRECT expectedChanged;
            expectedChanged.setEmpty();
            std::vector<uint32_t> expected = words;
            const bool expectedResult =
                seedInside && referenceFill(expected, c.width, area, x, y, stored, expectedChanged);

            SRECT changed;
            EXPECT_EQ(
                BitmapDataCore::floodFill(&canvas, c.wholeCanvas ? nullptr : &c.rect, x, y, colour, changed),
                expectedResult);
            EXPECT_EQ(wordsOf(canvas), expected);
            EXPECT_EQ(changed.isEmpty(), expectedChanged.isEmpty());
            // The edges of an empty box carry no meaning, so only its emptiness is compared.
            if (!expectedChanged.isEmpty()) {
                EXPECT_EQ(changed.xmin, expectedChanged.xmin);
                EXPECT_EQ(changed.xmax, expectedChanged.xmax);
                EXPECT_EQ(changed.ymin, expectedChanged.ymin);
                EXPECT_EQ(changed.ymax, expectedChanged.ymax);
            }
        }
    }
}

TEST(BitmapDataFill, AMazeOfManyPendingSegmentsFillsCompletely) {
    // A comb: an open top row over 17001 one-pixel teeth, so the row under it leaves
    // one pending segment per tooth at once.
    constexpr int32_t kWidth = 34001;
    // Row 0 is open and rows 1 to 4 have walls at the odd columns, leaving teeth at the even
    // columns 0 to 34000.
    constexpr int32_t kHeight = 5;
    FillHost host;
    BitmapDataCore bitmap(host, kWidth, kHeight, false, 0xFFFFFF);
    auto& canvas = *static_cast<MemoryCanvas*>(bitmap.canvas());
    std::vector<uint32_t> words = wordsOf(canvas);
    for (int32_t y = 1; y < kHeight; ++y)
        for (int32_t x = 1; x < kWidth; x += 2) words[size_t(y) * kWidth + x] = 0xFF000000u;
    setWords(canvas, words);

    SRECT changed;
    // Starts in the middle of the open row, which joins all the teeth, so every white pixel must
    // turn green and every wall must stay.
    EXPECT_TRUE(BitmapDataCore::floodFill(&canvas, nullptr, kWidth / 2, 0, 0x00FF00u, changed));
    std::vector<uint32_t> expected = words;
    // White is stored as 0xFFFFFFFF and the fill colour gains alpha 255, giving 0xFF00FF00.
    for (uint32_t& word : expected)
        if (word == 0xFFFFFFFFu) word = 0xFF00FF00u;
    EXPECT_EQ(wordsOf(canvas), expected);
    EXPECT_EQ(changed.xmin, 0);
    EXPECT_EQ(changed.xmax, kWidth);
    EXPECT_EQ(changed.ymin, 0);
    EXPECT_EQ(changed.ymax, kHeight);
}

// A transparent 4 x 4 bitmap clear but for a red pixel of alpha 128 at (1, 1) and a
// black one of alpha 128 at (2, 2); an opaque 4 x 4 bitmap; an empty one.
struct HitBitmaps {
    HitBitmaps()
        : clear(host, 4, 4, true, 0),
          otherClear(host, 4, 4, true, 0),
          solid(host, 4, 4, false, 0),
          otherSolid(host, 4, 4, false, 0),
          empty(host, 0, 5, true, 0) {
        for (BitmapDataCore* bitmap : {&clear, &otherClear}) {
            bitmap->setPixel32(1, 1, 0x80FF0000u);
            bitmap->setPixel32(2, 2, 0x80000000u);
        }
    }
    // Members are constructed in the order declared, so the host is ready before the bitmaps that
    // take it and is destroyed after them.
    FillHost host;
    BitmapDataCore clear, otherClear, solid, otherSolid, empty;
};

// Where the hit tests place the bitmaps.
constexpr SPOINT at{10, 20};

TEST(BitmapDataFill, HitTests) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture; what they need
        // comes from the bitmaps or from constants.
        bool (*query)(HitBitmaps&);
        bool expected;
    };
    const Case cases[] = {
        // Points.
        {"colour above the threshold",
         [](HitBitmaps& b) {
             return b.clear.hitTestPoint(0x80, at, {11, 21});
         },
         true},
        {"black at exactly the threshold",
         [](HitBitmaps& b) {
             // The red pixel passes at threshold 0x80 and the black one of the same alpha doesn't.
             // It is as if the stored word had to exceed 0x80000000: red is 0x80800000, black
             // exactly 0x80000000.
             return b.clear.hitTestPoint(0x80, at, {12, 22});
         },
         false},
        {"black above the threshold",
         [](HitBitmaps& b) {
             return b.clear.hitTestPoint(0x7F, at, {12, 22});
         },
         true},
        {"alpha below the threshold",
         [](HitBitmaps& b) {
             return b.clear.hitTestPoint(0x81, at, {11, 21});
         },
         false},
        {"clear pixel",
         [](HitBitmaps& b) {
             return b.clear.hitTestPoint(0, at, {10, 20});
         },
         false},
        {"opaque right edge",
         [](HitBitmaps& b) {
             // For an opaque bitmap the far edges count as hits: x = 10 + 4 = 14 is inside and 15
             // is not. The transparent one below has no pixel at 14 and misses.
             return b.solid.hitTestPoint(0, at, {14, 20});
         },
         true},
        {"opaque bottom edge",
         [](HitBitmaps& b) {
             return b.solid.hitTestPoint(0, at, {14, 24});
         },
         true},
        {"opaque past the edge",
         [](HitBitmaps& b) {
             return b.solid.hitTestPoint(0, at, {15, 20});
         },
         false},
        {"opaque before the edge",
         [](HitBitmaps& b) {
             return b.solid.hitTestPoint(0, at, {9, 20});
         },
         false},
        {"transparent right edge",
         [](HitBitmaps& b) {
             return b.clear.hitTestPoint(0, at, {14, 20});
         },
         false},
        {"placed past the int32 range",
         [](HitBitmaps& b) {
             // The point lies one pixel into the bitmap, but the bitmap's right edge would be past
             // INT32_MAX, and that must give no hit.
             return b.solid.hitTestPoint(0, {INT32_MAX - 2, 0}, {INT32_MAX - 1, 0});
         },
         false},
        {"empty bitmap", [](HitBitmaps& b) { return b.empty.hitTestPoint(0, at, at); }, false},
        // Rectangles.
        {"rect over the red pixel",
         [](HitBitmaps& b) {
             return b.clear.hitTestRect(0x80, at, {11, 12, 21, 22});
         },
         true},
        {"rect over black at exactly the threshold",
         [](HitBitmaps& b) {
             // Unlike a point, a rectangle hits black at exactly the threshold: here an alpha
             // equal to it is enough.
             return b.clear.hitTestRect(0x80, at, {12, 13, 22, 23});
         },
         true},
        {"rect over alpha below the threshold",
         [](HitBitmaps& b) {
             return b.clear.hitTestRect(0x81, at, {11, 13, 21, 23});
         },
         false},
        {"threshold beyond a byte keeps its low byte",
         [](HitBitmaps& b) {
             // 0x180 keeps only 0x80, which the red pixel reaches.
             return b.clear.hitTestRect(0x180, at, {11, 12, 21, 22});
         },
         true},
        {"rect over clear pixels",
         [](HitBitmaps& b) {
             return b.clear.hitTestRect(1, at, {13, 14, 20, 24});
         },
         false},
        {"opaque rect overlapping",
         [](HitBitmaps& b) {
             return b.solid.hitTestRect(0, at, {13, 16, 20, 24});
         },
         true},
        {"opaque rect along the edge",
         [](HitBitmaps& b) {
             // The rectangle begins at the bitmap's right edge and shares no pixel with it. That
             // misses, although a point there would hit.
             return b.solid.hitTestRect(0, at, {14, 16, 20, 24});
         },
         false},
        {"empty rect",
         [](HitBitmaps& b) {
             return b.solid.hitTestRect(0, at, SRECT{SRECT::kEmpty, 0, 0, 0});
         },
         false},
        // Bitmaps.
        {"opaque pair sharing an edge",
         [](HitBitmaps& b) {
             // Two opaque bitmaps hit when their edges merely touch: the first ends at x = 4,
             // where the second begins.
             return b.solid.hitTestBitmap(0, {0, 0}, b.otherSolid, 0, {4, 0});
         },
         true},
        {"opaque pair apart",
         [](HitBitmaps& b) {
             return b.solid.hitTestBitmap(0, {0, 0}, b.otherSolid, 0, {5, 0});
         },
         false},
        {"opaque over a transparent one's solid pixel",
         [](HitBitmaps& b) {
             // Placed at (-1, -1), the transparent bitmap has its red pixel (1, 1) on the opaque
             // one's corner (0, 0). At (3, 3) in the next case only its clear corner overlaps.
             return b.solid.hitTestBitmap(0, {0, 0}, b.clear, 0x80, {-1, -1});
         },
         true},
        {"opaque over a transparent one's clear corner",
         [](HitBitmaps& b) {
             return b.solid.hitTestBitmap(0, {0, 0}, b.clear, 0x80, {3, 3});
         },
         false},
        {"transparent over an opaque one",
         [](HitBitmaps& b) {
             return b.clear.hitTestBitmap(0x80, {0, 0}, b.solid, 0, {1, 1});
         },
         true},
        {"transparent clear corner over an opaque one",
         [](HitBitmaps& b) {
             return b.clear.hitTestBitmap(0x80, {0, 0}, b.solid, 0, {3, 3});
         },
         false},
        {"transparent pair with solid pixels together",
         [](HitBitmaps& b) {
             // Shifted by (1, 1), the second bitmap's red pixel lands on the first one's black
             // pixel at (2, 2), and both reach 0x80.
             return b.clear.hitTestBitmap(0x80, {0, 0}, b.otherClear, 0x80, {1, 1});
         },
         true},
        {"transparent pair, first threshold too high",
         [](HitBitmaps& b) {
             return b.clear.hitTestBitmap(0x81, {0, 0}, b.otherClear, 0x80, {1, 1});
         },
         false},
        {"transparent pair, second threshold too high",
         [](HitBitmaps& b) {
             // Shifted the other way, the second one's black pixel lands on the first one's red
             // pixel at (1, 1), but alpha 0x80 is below the second threshold.
             return b.clear.hitTestBitmap(0x80, {0, 0}, b.otherClear, 0x81, {-1, -1});
         },
         false},
        {"transparent pair with solid pixels apart",
         [](HitBitmaps& b) {
             // Shifted by (1, 0), the second one's pixels lie at (2, 1) and (3, 2), beside the
             // first one's (1, 1) and (2, 2), so no position is solid in both.
             return b.clear.hitTestBitmap(1, {0, 0}, b.otherClear, 1, {1, 0});
         },
         false},
        {"a transparent bitmap against itself",
         [](HitBitmaps& b) {
             return b.clear.hitTestBitmap(0x80, {0, 0}, b.clear, 0x80, {0, 0});
         },
         true},
        {"against an empty bitmap",
         [](HitBitmaps& b) {
             return b.solid.hitTestBitmap(0, {0, 0}, b.empty, 0, {0, 0});
         },
         false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so no query can depend on one that ran before it.
        HitBitmaps bitmaps;
        EXPECT_EQ(c.query(bitmaps), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace render
