// A movie's lossless bitmap filling a shape: the frame shows the tag's pixels, one
// device pixel per bitmap pixel at 20 twips each; a fill naming a character that is
// no bitmap takes the fallback colour.

#include <gtest/gtest.h>

#include <cstdint>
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
    const uint32_t shown = movie.frame().at(kLeft + 3, kTop + 3);
    EXPECT_NE(shown, 0xFFFFFFFFu);
    EXPECT_NE(shown, argb(texel(3, 3)));
}

}  // namespace
}  // namespace rendertest
