// A movie's lossless bitmap filling a shape: the frame shows the tag's pixels, one
// device pixel per bitmap pixel at 20 twips each; a fill naming a character that is
// no bitmap takes the fallback colour; scaled up, a smoothed fill blends neighbouring
// pixels and a not-smoothed one shows them as blocks; reduced, a fill samples the
// bitmap's half-size levels.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

constexpr int kSide = 8;
constexpr int kLeft = 10, kTop = 12;  // where the shape is placed, in pixels

sw::Rgba texel(int x, int y) {
    return sw::Rgba{uint8_t(30 * x), uint8_t(30 * y), uint8_t(255 - 20 * (x + y)), 255};
}

sw::Bitmap checkerBitmap(uint16_t id, uint8_t format) {
    sw::Bitmap bitmap;
    bitmap.id = id;
    bitmap.format = format;
    bitmap.width = bitmap.height = kSide;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) bitmap.pixels.push_back(texel(x, y));
    return bitmap;
}

// A kSide-pixel square filled with bitmap `bitmapId`, each bitmap pixel 20 twips.
sw::Shape bitmapSquare(uint16_t id, uint16_t bitmapId, sw::FillKind kind) {
    sw::Shape shape;
    shape.id = id;
    shape.version = 3;
    sw::FillStyle fill;
    fill.kind = kind;
    fill.bitmapId = bitmapId;
    fill.matrix.a = fill.matrix.d = 20 << 16;
    shape.styles.fills.push_back(fill);
    const int32_t side = kSide * 20;
    shape.path.fill0(1).moveTo(0, 0).lineTo(side, 0).lineTo(side, side).lineTo(0, side).lineTo(0, 0);
    return shape;
}

uint32_t argb(const sw::Rgba& c) {
    return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

TEST(BitmapFills, AShapeShowsTheDecodedPixelsOfItsBitmapTag) {
    for (sw::FillKind kind :
         {sw::FillKind::ClippedBitmapNotSmoothed, sw::FillKind::RepeatingBitmapNotSmoothed}) {
        sw::MovieDescription description = baseMovie();
        description.frames.push_back(
            sw::Frame{std::nullopt,
                      {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, checkerBitmap(1, 5),
                       bitmapSquare(2, 1, kind), placement(2, 1, kLeft * 20, kTop * 20)}});
        RenderedMovie movie(description);
        movie.displayList().render();
        const Picture frame = movie.frame();
        writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/BitmapFill-tag-kind-" +
                            std::to_string(int(kind)) + ".png");
        const std::string name = "fill kind " + std::to_string(int(kind));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                EXPECT_EQ(frame.at(kLeft + x, kTop + y), argb(texel(x, y)))
                    << name << " at " << x << "," << y;
        EXPECT_EQ(frame.at(kLeft - 1, kTop), 0xFFFFFFFFu) << name;
        EXPECT_EQ(frame.at(kLeft + kSide, kTop + kSide), 0xFFFFFFFFu) << name;
    }
}

TEST(BitmapFills, AFillNamingNoBitmapTakesTheFallbackColour) {
    sw::MovieDescription description = baseMovie();
    // Character 1 is a shape, not a bitmap.
    description.frames.push_back(sw::Frame{std::nullopt,
                                           {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                                            rectangleShape(1, sw::Rgba{0, 0, 255, 255}, 100, 100),
                                            bitmapSquare(2, 1, sw::FillKind::ClippedBitmapNotSmoothed),
                                            placement(2, 1, kLeft * 20, kTop * 20)}});
    RenderedMovie movie(description);
    movie.displayList().render();
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/BitmapFill-no-bitmap.png");
    const uint32_t shown = frame.at(kLeft + 3, kTop + 3);
    EXPECT_NE(shown, 0xFFFFFFFFu);
    EXPECT_NE(shown, argb(texel(3, 3)));
}

// Each bitmap pixel of a 4 x 4 bitmap becomes 8 x 8 device pixels of an anti-aliased
// stage: smoothing is the player's to allow and the fill style's to ask for.
TEST(BitmapFills, AScaledUpFillIsSmoothedExactlyWhenItsStyleAsksForIt) {
    constexpr int kTexels = 4, kScale = 8, kShown = kTexels * kScale;
    auto texelOf = [](int x, int y) {
        return (x + y) % 2 ? sw::Rgba{250, 240, 10, 255} : sw::Rgba{10, 20, 200, 255};
    };
    sw::Bitmap bitmap;
    bitmap.id = 1;
    bitmap.format = 5;
    bitmap.width = bitmap.height = kTexels;
    for (int y = 0; y < kTexels; ++y)
        for (int x = 0; x < kTexels; ++x) bitmap.pixels.push_back(texelOf(x, y));
    for (sw::FillKind kind : {sw::FillKind::ClippedBitmap, sw::FillKind::ClippedBitmapNotSmoothed,
                              sw::FillKind::RepeatingBitmap, sw::FillKind::RepeatingBitmapNotSmoothed}) {
        const bool smoothed = kind == sw::FillKind::ClippedBitmap || kind == sw::FillKind::RepeatingBitmap;
        SCOPED_TRACE("fill kind " + std::to_string(int(kind)));
        sw::Shape shape = bitmapSquare(2, 1, kind);
        shape.styles.fills[0].matrix.a = shape.styles.fills[0].matrix.d = (kScale * 20) << 16;
        const int32_t side = kShown * 20;
        shape.path = {};
        shape.path.fill0(1).moveTo(0, 0).lineTo(side, 0).lineTo(side, side).lineTo(0, side).lineTo(0, 0);
        sw::MovieDescription description = baseMovie();
        description.frames.push_back(sw::Frame{std::nullopt,
                                               {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, bitmap,
                                                shape, placement(2, 1, kLeft * 20, kTop * 20)}});
        RenderedMovie movie(description);
        movie.displayList().render();
        const Picture frame = movie.frame();
        writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/BitmapFill-scaled-kind-" +
                            std::to_string(int(kind)) + ".png");
        std::set<uint32_t> rowColours;
        int blockPixels = 0;
        for (int y = 0; y < kShown; ++y)
            for (int x = 0; x < kShown; ++x) {
                const uint32_t shown = frame.at(kLeft + x, kTop + y);
                if (shown == argb(texelOf(x / kScale, y / kScale))) ++blockPixels;
                if (y == kShown / 2 + 1) rowColours.insert(shown);
            }
        if (smoothed) {
            EXPECT_GT(rowColours.size(), size_t(2 * kTexels))
                << "ramps between pixel centres, not two colours";
            EXPECT_LT(blockPixels, kShown * kShown / 2);
        } else {
            EXPECT_EQ(rowColours.size(), 2u);
            EXPECT_EQ(blockPixels, kShown * kShown) << "every device pixel shows its bitmap pixel";
        }
    }
}

// A fill drawn at half its bitmap's size or less samples the level of its halvings: a
// checker of one-pixel (or two-pixel) squares reduced by 2 (or 4) shows the average
// grey, where the full-size bitmap would show its black or white pixels; an odd-sized
// bitmap has no levels and shows them.
TEST(BitmapFills, AReducedFillSamplesTheHalfSizeLevelsOfItsReduction) {
    struct Case {
        int side, square, reduction;
        bool averaged;
    };
    for (const Case c : {Case{8, 1, 2, true}, Case{16, 2, 4, true}, Case{7, 1, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.side) + " by " + std::to_string(c.reduction));
        sw::Bitmap bitmap;
        bitmap.id = 1;
        bitmap.format = 5;
        bitmap.width = bitmap.height = uint16_t(c.side);
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
                bitmap.pixels.push_back((x / c.square + y / c.square) % 2 ? sw::Rgba{255, 255, 255, 255}
                                                                          : sw::Rgba{0, 0, 0, 255});
        sw::Shape shape = bitmapSquare(2, 1, sw::FillKind::RepeatingBitmapNotSmoothed);
        shape.styles.fills[0].matrix.a = shape.styles.fills[0].matrix.d = (20 << 16) / c.reduction;
        const int shown = c.side / c.reduction;
        shape.path = {};
        shape.path.fill0(1)
            .moveTo(0, 0)
            .lineTo(shown * 20, 0)
            .lineTo(shown * 20, shown * 20)
            .lineTo(0, shown * 20)
            .lineTo(0, 0);
        sw::MovieDescription description = baseMovie();
        description.frames.push_back(sw::Frame{std::nullopt,
                                               {sw::BackgroundColor{sw::Rgba{255, 0, 0, 255}}, bitmap, shape,
                                                placement(2, 1, kLeft * 20, kTop * 20)}});
        RenderedMovie movie(description);
        movie.displayList().render();
        const Picture frame = movie.frame();
        writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/BitmapFill-reduced-" + std::to_string(c.side) +
                            "-by-" + std::to_string(c.reduction) + ".png");
        for (int y = 0; y < shown; ++y)
            for (int x = 0; x < shown; ++x) {
                const uint32_t pixel = frame.at(kLeft + x, kTop + y);
                const uint32_t blue = pixel & 0xFF;
                EXPECT_EQ(pixel, blue * 0x010101u | 0xFF000000u) << "grey at " << x << "," << y;
                if (c.averaged) {
                    EXPECT_TRUE(blue >= 126 && blue <= 129) << x << "," << y << ": " << blue;
                } else {
                    EXPECT_TRUE(blue == 0 || blue == 255) << x << "," << y << ": " << blue;
                }
            }
    }
}

}  // namespace
}  // namespace rendertest
