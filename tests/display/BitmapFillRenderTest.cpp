// A movie's lossless bitmap filling a shape: the frame shows the tag's pixels, one
// device pixel per bitmap pixel at 20 twips each; a fill naming a character that is
// no bitmap takes the fallback colour; scaled up, a smoothed fill blends neighbouring
// pixels and a not-smoothed one shows them as blocks; reduced, a fill samples the
// bitmap's half-size levels; scaled, stretched and turned, clipped or repeating,
// smoothed or not, a fill matches its SVG picture with exact interiors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "tools/swf/SceneSvg.h"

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
    return bitmapRectangleShape(id, bitmapId, kind, kSide, kSide);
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

// A 16 x 12 bitmap of 4 x 4 blocks, neighbouring blocks at most 60 levels apart, so
// smoothed and point-sampled fills both have uniform block interiors to compare
// exactly. A clipped fill covers the bitmap's own rectangle (the picture's pattern
// repeats, where a clipped fill would extend its edge pixels); a repeating one covers
// a larger rectangle. At a whole scale a point-sampled fill is exact everywhere.
TEST(BitmapFills, MappedFillsMatchTheirPicturesWithExactInteriors) {
    constexpr int kWide = 16, kHigh = 12, kBlock = 4;
    auto texelOf = [](int x, int y) {
        const int i = x / kBlock, j = y / kBlock;
        return sw::Rgba{uint8_t(60 + 50 * i), uint8_t(60 + 60 * j), uint8_t(200 - 40 * i - 30 * j), 255};
    };
    sw::Bitmap bitmap;
    bitmap.id = 1;
    bitmap.format = 5;
    bitmap.width = kWide;
    bitmap.height = kHigh;
    for (int y = 0; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x) bitmap.pixels.push_back(texelOf(x, y));
    struct Mapping {
        const char* name;
        double scaleX, scaleY, degrees;
    };
    const Mapping mappings[] = {{"scaled3", 3, 3, 0}, {"stretched", 1.5, 2.25, 0}, {"turned", 2.5, 2.5, 30}};
    const sw::FillKind kinds[] = {sw::FillKind::ClippedBitmap, sw::FillKind::ClippedBitmapNotSmoothed,
                                  sw::FillKind::RepeatingBitmap, sw::FillKind::RepeatingBitmapNotSmoothed};
    constexpr int32_t kAt = 60 * 20;  // the shape's origin on the stage, in twips
    for (const Mapping& mapping : mappings)
        for (sw::FillKind kind : kinds) {
            const bool clipped = uint8_t(kind) & 0x01, smoothed = !(uint8_t(kind) & 0x02);
            const std::string name = std::string("BitmapFill-") + mapping.name + "-" +
                                     (clipped ? "clipped" : "repeating") + (smoothed ? "-smooth" : "-point");
            SCOPED_TRACE(name);
            // Bitmap pixels to twips.
            const double turn = mapping.degrees * M_PI / 180;
            sw::FillStyle fill;
            fill.kind = kind;
            fill.bitmapId = 1;
            fill.matrix.a = int32_t(std::lround(20 * mapping.scaleX * std::cos(turn) * 65536));
            fill.matrix.b = int32_t(std::lround(20 * mapping.scaleX * std::sin(turn) * 65536));
            fill.matrix.c = int32_t(std::lround(-20 * mapping.scaleY * std::sin(turn) * 65536));
            fill.matrix.d = int32_t(std::lround(20 * mapping.scaleY * std::cos(turn) * 65536));
            auto toTwips = [&](double u, double v) {
                return std::pair<int32_t, int32_t>{
                    int32_t(std::lround((fill.matrix.a * u + fill.matrix.c * v) / 65536)),
                    int32_t(std::lround((fill.matrix.b * u + fill.matrix.d * v) / 65536))};
            };
            sw::Shape shape;
            shape.id = 2;
            shape.version = 3;
            shape.styles.fills.push_back(fill);
            if (clipped) {
                const auto [x0, y0] = toTwips(0, 0);
                const auto [x1, y1] = toTwips(kWide, 0);
                const auto [x2, y2] = toTwips(kWide, kHigh);
                const auto [x3, y3] = toTwips(0, kHigh);
                shape.path.fill0(1).moveTo(x0, y0).lineTo(x1, y1).lineTo(x2, y2).lineTo(x3, y3).lineTo(x0,
                                                                                                       y0);
            } else {
                shape.path.fill0(1)
                    .moveTo(-800, -600)
                    .lineTo(2000, -600)
                    .lineTo(2000, 1600)
                    .lineTo(-800, 1600)
                    .lineTo(-800, -600);
            }
            sw::MovieDescription description = baseMovie();
            description.frames.push_back(sw::Frame{std::nullopt,
                                                   {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, bitmap,
                                                    shape, placement(2, 1, kAt, kAt)}});
            RenderedMovie movie(description, kAntialiasShift);
            movie.displayList().render();
            const Picture ours = movie.frame();
            writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
            const Picture svg = renderSvg(sw::frameSvgs(description)[0], name);
            ASSERT_FALSE(svg.pixels.empty());
            expectWithinSamplingBound(ours, svg, name);
            // Block centres lie in uniform interiors in both pictures.
            int interiors = 0;
            for (int j = 0; j < kHigh / kBlock; ++j)
                for (int i = 0; i < kWide / kBlock; ++i) {
                    const auto [x, y] = toTwips((i + 0.5) * kBlock, (j + 0.5) * kBlock);
                    const int px = (kAt + x) / 20, py = (kAt + y) / 20;
                    EXPECT_EQ(ours.at(px, py), argb(texelOf(i * kBlock, j * kBlock)))
                        << "block " << i << "," << j;
                    interiors += uniformAround(svg, px, py);
                }
            EXPECT_EQ(interiors, kWide * kHigh / (kBlock * kBlock));
            if (!smoothed && mapping.degrees == 0 && mapping.scaleX == 3) {
                // Every device pixel of the bitmap's rectangle shows its bitmap pixel.
                for (int y = 0; y < kHigh * 3; ++y)
                    for (int x = 0; x < kWide * 3; ++x)
                        ASSERT_EQ(ours.at(kAt / 20 + x, kAt / 20 + y), argb(texelOf(x / 3, y / 3)))
                            << x << "," << y;
            }
        }
}

}  // namespace
}  // namespace rendertest
