// Writer movies drawn through the display list into a memory canvas: every frame
// against its SVG picture rendered by rsvg-convert, within the rasterizer's sampling
// bound, plus exact probes of interior pixels; dirty-rectangle redraws against full
// redraws; and frames with no change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "display/draw/CachedSurface.h"
#include "display/list/RasterTarget.h"
#include "tests/display/FilteredMaskMovie.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "tools/swf/SolidShape.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

// A clip layer at depth 1 clipping depths 2 and 3 and not depth 4.
sw::MovieDescription maskedDepths() {
    sw::MovieDescription movie = baseMovie();
    sw::PlaceObject clip = placement(3, 1, 2000, 1500);
    clip.clipDepth = 3;
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 2400, 1600),
                   rectangleShape(2, sw::Rgba{0, 160, 0, 255}, 1000, 2400),
                   blobShape(3, sw::Rgba{0, 0, 0, 255}, sw::Rgba{0, 0, 0, 255}, 900),
                   rectangleShape(4, sw::Rgba{0, 0, 255, 255}, 600, 600), clip, placement(1, 2, 800, 600),
                   placement(2, 3, 1800, 200), placement(4, 4, 2600, 1800)}});
    sw::Matrix moved;
    moved.tx = 1600;
    moved.ty = 1400;
    movie.frames.push_back(sw::Frame{std::nullopt, {moveTo(1, moved)}});
    return movie;
}

// A rectangle filled with a gradient whose square (-16384..16384 units) is scaled by
// `scale` (16.16) and centred at (cx, cy) twips of the shape.
sw::Shape gradientRectangle(uint16_t id, sw::FillKind kind, std::vector<sw::GradientStop> stops,
                            int32_t scale, int32_t cx, int32_t cy, int32_t width, int32_t height) {
    sw::Shape shape = rectangleShape(id, sw::Rgba{}, width, height);
    shape.version = 4;
    sw::FillStyle& fill = shape.styles.fills[0];
    fill.kind = kind;
    fill.stops = std::move(stops);
    fill.matrix.a = fill.matrix.d = scale;
    fill.matrix.tx = cx;
    fill.matrix.ty = cy;
    return shape;
}

// Gradient fills of every type and spread: a wide linear pad gradient over the top,
// a focal radial one with three stops below it, and narrow reflect and repeat
// gradients (one with a translucent stop) whose periods repeat inside their
// rectangles; the focal one moves in the second frame. The repeating one ends with
// its first colour: gradients are sampled at pixel corners and the picture at pixel
// centres, which only a hard step inside a fill would show.
sw::MovieDescription gradientFills() {
    sw::MovieDescription movie = baseMovie();
    const sw::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255}, green{0, 160, 0, 255};
    // 400 px across the square: less than one step per pixel, so the picture is smooth.
    sw::Shape wide = gradientRectangle(1, sw::FillKind::LinearGradient, {{0, red}, {255, blue}}, 0x3E80, 2000,
                                       0, 4000, 1200);
    sw::Shape focal =
        gradientRectangle(2, sw::FillKind::FocalGradient, {{0, yellow}, {128, red}, {255, blue}}, 0x3000,
                          1000, 800, 2000, 1600);
    focal.styles.fills[0].focalPoint = 128;
    sw::Shape reflect =
        gradientRectangle(3, sw::FillKind::LinearGradient, {{0, green}, {255, sw::Rgba{255, 255, 255, 255}}},
                          0x0D00, 0, 0, 1600, 1400);
    reflect.styles.fills[0].spreadMode = 1;
    sw::Shape repeat = gradientRectangle(4, sw::FillKind::RadialGradient,
                                         {{0, blue}, {128, sw::Rgba{255, 0, 0, 96}}, {255, blue}}, 0x0D00,
                                         800, 700, 1600, 1400);
    repeat.styles.fills[0].spreadMode = 2;
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, wide, focal, reflect,
                                      repeat, placement(1, 1, 0, 0), placement(2, 2, 200, 1300),
                                      placement(3, 3, 2300, 1300), placement(4, 4, 2300, 1450)}});
    sw::Matrix moved;
    moved.tx = 600;
    moved.ty = 1200;
    movie.frames.push_back(sw::Frame{std::nullopt, {moveTo(2, moved)}});
    return movie;
}

struct MovieCase {
    std::string name;
    sw::MovieDescription (*make)();
    // Interior pixels of the first frame and their exact colours.
    std::vector<std::tuple<int, int, uint32_t>> probes;
};

std::vector<MovieCase> movieCases() {
    return {
        {"SolidsAndStrokes",
         solidsAndStrokes,
         {{10, 10, 0xFF336699}, {40, 40, 0xFFFF0000}, {198, 148, 0xFF336699}}},
        // Sprite copy 2 at half scale from (100, 60) px: its rotated red rectangle tinted to
        // red 127 with blue 100.
        {"NestedSprites", nestedSprites, {{5, 5, 0xFFFFFFFF}, {106, 67, 0xFF7F0064}, {30, 30, 0xFFFF0000}}},
        // The red and green rectangles show only inside the blob around (100, 75) px; the
        // blue square at depth 4 is not clipped.
        {"MaskedDepths",
         maskedDepths,
         {{65, 60, 0xFFFF0000}, {100, 75, 0xFF00A000}, {45, 35, 0xFFFFFFFF}, {145, 105, 0xFF0000FF}}},
        // The wide gradient's centre (100 px) is ramp entry 128: half red, half blue.
        {"GradientFills", gradientFills, {{100, 30, 0xFF7F0080}}},
    };
}

class WrittenMovieFrames : public ::testing::TestWithParam<MovieCase> {};

TEST_P(WrittenMovieFrames, EachFrameMatchesItsPictureWithinTheSamplingBound) {
    const MovieCase& movieCase = GetParam();
    const sw::MovieDescription description = movieCase.make();
    const std::vector<std::string> svgs = swfwriter::frameSvgs(description);
    RenderedMovie movie(description, kAntialiasShift);
    for (size_t frame = 0; frame < svgs.size(); ++frame) {
        if (frame > 0) movie.movie.advance();
        movie.displayList().render();
        ASSERT_FALSE(movie.player.resourceLimitHit);
        const std::string name = movieCase.name + "-frame-" + std::to_string(frame + 1);
        const Picture ours = movie.frame();

        writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
        const Picture svg = renderSvg(svgs[frame], name);
        ASSERT_FALSE(svg.pixels.empty()) << name;
        expectWithinSamplingBound(ours, svg, name);
        if (frame == 0) {
            for (const auto& [x, y, colour] : movieCase.probes)
                EXPECT_EQ(ours.at(x, y), colour) << name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, WrittenMovieFrames, ::testing::ValuesIn(movieCases()),
                         [](const auto& info) { return info.param.name; });

// A grid of squares in three sprites; the sprites and single squares move at random.
sw::MovieDescription scatteredSquares() {
    sw::MovieDescription movie = baseMovie();
    std::vector<sw::Tag> tags;
    for (uint16_t id = 1; id <= 6; ++id)
        tags.push_back(rectangleShape(id,
                                      sw::Rgba{uint8_t(40 * id), uint8_t(255 - 30 * id),
                                               uint8_t(90 + 20 * id), uint8_t(id % 2 ? 255 : 160)},
                                      300 + 40 * id, 200 + 30 * id));
    tags.push_back(blobShape(7, sw::Rgba{250, 120, 0, 200}, sw::Rgba{0, 0, 0, 255}, 260));
    for (uint16_t sprite = 0; sprite < 3; ++sprite) {
        sw::Sprite definition;
        definition.id = uint16_t(20 + sprite);
        sw::Frame frame;
        for (uint16_t i = 0; i < 4; ++i)
            frame.tags.push_back(
                placement(uint16_t(1 + (sprite + i) % 7), uint16_t(i + 1), 350 * i, 250 * (i % 2)));
        definition.frames.push_back(frame);
        tags.push_back(definition);
    }
    for (uint16_t depth = 1; depth <= 12; ++depth)
        tags.push_back(placement(depth <= 3 ? uint16_t(19 + depth) : uint16_t(1 + depth % 7), depth,
                                 (depth * 977) % 3600, (depth * 613) % 2600));
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

TEST(DirtyRectangles, RedrawingOnlyTheDirtyAreaAfterRandomMovesEqualsAFullRedraw) {
    RenderedMovie movie(scatteredSquares(), kAntialiasShift);
    movie.displayList().render();
    std::mt19937 random(31);
    SObject* root = movie.movie.rootObject;
    ASSERT_NE(root, nullptr);
    const std::vector<uint8_t> unmoved = movie.context.canvas.memory;
    for (int round = 0; round < 40; ++round) {
        int index = int(random() % 12);
        SObject* child = root->firstChild;
        while (index-- > 0 && child->nextSibling) child = child->nextSibling;
        Zunder::MATRIX m = child->matrix;
        m.tx = int32_t(random() % 3800) - 200;
        m.ty = int32_t(random() % 2800) - 200;
        child->setMatrix(m);
        child->setDirty();
        movie.displayList().render();
        const std::vector<uint8_t> incremental = movie.context.canvas.memory;
        if (round == 0) {
            ASSERT_NE(incremental, unmoved);
        }
        if (round % 8 == 7) {
            movie.displayList().invalidateAll();
            movie.displayList().render();
            ASSERT_EQ(movie.context.canvas.memory, incremental) << "round " << round;
        }
    }
}

TEST(DirtyRectangles, AFrameWithNoChangeDrawsNothing) {
    RenderedMovie movie(solidsAndStrokes(), kAntialiasShift);
    movie.displayList().render();
    const int locks = movie.context.canvas.maps;
    EXPECT_GT(locks, 0);
    movie.displayList().render();
    EXPECT_EQ(movie.context.canvas.maps, locks);
    EXPECT_EQ(movie.displayList().stageSurface->dirtyCount, 0);
}

// The stream ends inside the last ShowFrame's header: the movie is truncated, and the
// first frame, shown before the stream ended, is drawn as the whole movie draws it.
TEST(TruncatedMovies, TheFrameShownBeforeTheCutIsStillDrawn) {
    const std::vector<uint8_t> whole = sw::writeMovie(solidsAndStrokes());
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
    RenderedMovie complete(whole, 200, 150, kAntialiasShift), truncated(cut, 200, 150, kAntialiasShift);
    ASSERT_EQ(truncated.movie.status, ScriptPlayer::kTruncated);
    complete.displayList().render();
    truncated.displayList().render();
    const std::vector<uint32_t> drawn = complete.frame().pixels;
    EXPECT_LT(std::count(drawn.begin(), drawn.end(), drawn[0]), std::ssize(drawn))
        << "the frame shows something";
    EXPECT_EQ(truncated.frame().pixels, complete.frame().pixels);
}

TEST(DirtyRectangles, AMoveRedrawsTheOldAndTheNewAreaOnly) {
    RenderedMovie movie(solidsAndStrokes(), kAntialiasShift);
    movie.displayList().render();
    movie.displayList().clearPresentRects();
    movie.movie.advance();
    movie.displayList().render();
    ASSERT_GE(movie.displayList().presentCount, 1);
    Zunder::SRECT all = movie.displayList().presentRects[0];
    for (int i = 1; i < movie.displayList().presentCount; ++i)
        Zunder::SRECT::setUnion(all, all, movie.displayList().presentRects[i]);
    // The blob of radius 25 px moved from (90, 70) to (130, 85) px: the redrawn area holds
    // both places and leaves the top left corner alone.
    EXPECT_LE(all.xmin, 90 - 30);
    EXPECT_GE(all.xmax, 130 + 30);
    EXPECT_GT(all.xmin, 10);
    EXPECT_GT(all.ymin, 10);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Exact probes of what the picture does not show: a mask set on an object, and a
// sprite composed as one multiply layer.
struct ProbeCase {
    const char* name;
    int32_t x, y;
    uint32_t colour;
};

TEST(DisplayMasks, AnObjectMaskedByAnotherShowsOnlyInsideItAndTheMaskIsNotDrawn) {
    sw::MovieDescription description = baseMovie();
    description.frames.push_back(sw::Frame{std::nullopt,
                                           {rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 3000, 2000),
                                            rectangleShape(2, sw::Rgba{0, 0, 255, 255}, 1000, 1000),
                                            placement(1, 1, 400, 400), placement(2, 2, 1400, 1000)}});
    RenderedMovie movie(description, kAntialiasShift);
    SObject* red = movie.movie.rootObject->firstChild;
    SObject* blue = red->nextSibling;
    ASSERT_TRUE(red->setMask(blue));
    movie.displayList().render();
    const Picture frame = movie.frame();
    for (const ProbeCase& c : {ProbeCase{"inside the mask", 95, 75, 0xFFFF0000},
                               ProbeCase{"outside the mask on the masked shape", 30, 30, 0xFFFFFFFF},
                               ProbeCase{"outside both", 190, 140, 0xFFFFFFFF}})
        EXPECT_EQ(frame.at(c.x, c.y), c.colour) << c.name;
    // Moving the mask moves the visible part.
    Zunder::MATRIX m = blue->matrix;
    m.tx = 600;
    m.ty = 500;
    blue->setMatrix(m);
    blue->setDirty();
    movie.displayList().render();
    const Picture moved = movie.frame();
    EXPECT_EQ(moved.at(45, 40), 0xFFFF0000u);
    EXPECT_EQ(moved.at(95, 75), 0xFFFFFFFFu);
}

// Masks the blue square of sprite 10 with its sibling at depth 4, or with the mask
// object on the stage.
void maskTheFilteredSpritesSquare(RenderedMovie& movie, bool nested, bool maskOnStage) {
    SObject* placed = movie.movie.rootObject->firstChild;
    ASSERT_NE(placed, nullptr);
    SObject* sprite = placed;
    if (nested) sprite = placed->firstChild;
    ASSERT_NE(sprite, nullptr);
    SObject* mask = nullptr;
    if (maskOnStage) mask = placed->nextSibling;
    SObject* square = nullptr;
    for (SObject* child = sprite->firstChild; child; child = child->nextSibling) {
        if (child->depth == 4 && !maskOnStage) mask = child;
        if (child->depth == 5) square = child;
    }
    ASSERT_TRUE(mask && square);
    ASSERT_TRUE(square->setMask(mask));
}

// A filter layer is painted at its own origin; a mask object inside or outside the
// filtered sprite clips there as on the stage. Over white, the filtered frame is the
// unfiltered one with red and blue exchanged (exchanged twice through two filtered
// sprites, the colours are back).
TEST(DisplayMasks, AMaskInsideAFilteredSpriteClipsWhereItDoesUnfiltered) {
    const struct {
        const char* name;
        bool nested, maskOnStage;
    } cases[] = {{"a sibling mask", false, false},
                 {"a mask on the stage", false, true},
                 {"a sibling mask inside two filtered sprites", true, false},
                 {"a mask on the stage over two filtered sprites", true, true}};
    for (const auto& c : cases) {
        RenderedMovie plain(filteredMaskMovie(false, c.nested, c.maskOnStage), kAntialiasShift);
        RenderedMovie filtered(filteredMaskMovie(true, c.nested, c.maskOnStage), kAntialiasShift);
        maskTheFilteredSpritesSquare(plain, c.nested, c.maskOnStage);
        maskTheFilteredSpritesSquare(filtered, c.nested, c.maskOnStage);
        plain.displayList().render();
        filtered.displayList().render();
        // Each filtered sprite was painted into its layer.
        SObject* outer = filtered.movie.rootObject->firstChild;
        for (SObject* layered : {outer, c.nested ? outer->firstChild.get() : outer}) {
            const CachedSurface* surface = layered->aux().cachedSurface;
            ASSERT_NE(surface, nullptr) << c.name;
            EXPECT_EQ(surface->paintCount, 1u) << c.name;
        }
        const Picture want = plain.frame(), got = filtered.frame();
        // Rounding on the edges' partly covered pixels may move a channel by 1.
        int differing = 0, blue = 0;
        for (size_t i = 0; i < want.pixels.size(); ++i) {
            const uint32_t p = want.pixels[i];
            // Exchanged twice, the colours are back.
            const uint32_t expected =
                c.nested ? p : (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
            int worst = 0;
            for (int shift : {0, 8, 16, 24})
                worst = std::max(
                    worst, std::abs(int(expected >> shift & 0xFF) - int(got.pixels[i] >> shift & 0xFF)));
            differing += worst > 1;
            blue += p == 0xFF283CE6u;
        }
        EXPECT_EQ(differing, 0) << c.name;
        // The masked square shows where mask and square meet, 25 by 35 pixels.
        EXPECT_GE(blue, 20 * 30) << c.name;
    }
}

// A sprite (id 10) of shapes 1 and 2, the second `offset` twips right of the first,
// placed at (400, 400) twips with a blend mode.
std::pair<sw::Sprite, sw::PlaceObject> layeredSprite(uint16_t depth, int32_t offset, uint8_t blendMode) {
    sw::Sprite sprite;
    sprite.id = 10;
    sprite.frames.push_back(sw::Frame{std::nullopt, {placement(1, 1, 0, 0), placement(2, 2, offset, 0)}});
    sw::PlaceObject layered = placement(10, depth, 400, 400);
    layered.version = 3;
    layered.blendMode = blendMode;
    return {sprite, layered};
}

TEST(BlendLayers, ASpriteWithAMultiplyModeDarkensWhatLiesBelowIt) {
    sw::MovieDescription description = baseMovie();
    auto [sprite, layered] = layeredSprite(2, 1000, 3);
    description.frames.push_back(sw::Frame{std::nullopt,
                                           {sw::BackgroundColor{sw::Rgba{0x80, 0x80, 0x80, 255}},
                                            rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 1000, 1000),
                                            rectangleShape(2, sw::Rgba{255, 255, 255, 255}, 1000, 1000),
                                            rectangleShape(3, sw::Rgba{0, 0, 255, 255}, 1000, 3000), sprite,
                                            placement(3, 1, 1800, 0), layered}});
    RenderedMovie movie(description, kAntialiasShift);
    movie.displayList().render();
    const Picture frame = movie.frame();
    for (const ProbeCase& c :
         {ProbeCase{"red over grey", 45, 45, 0xFF800000}, ProbeCase{"white over grey", 80, 45, 0xFF808080},
          ProbeCase{"grey alone", 190, 140, 0xFF808080}, ProbeCase{"white over blue", 110, 45, 0xFF0000FF},
          ProbeCase{"blue alone", 110, 120, 0xFF0000FF}})
        EXPECT_EQ(frame.at(c.x, c.y), c.colour) << c.name;
}

TEST(BlendLayers, ALayerWithAColourTransformIsTintedOnceAsAWhole) {
    // A layer sprite at half alpha holding a red and a blue square that overlap: the
    // overlap shows the blue at half strength over white, as the blue alone does.
    sw::MovieDescription description = baseMovie();
    auto [sprite, layered] = layeredSprite(1, 600, 2);
    layered.colorTransform = sw::ColorTransform{};
    layered.colorTransform->multiply[3] = 128;
    description.frames.push_back(
        sw::Frame{std::nullopt,
                  {rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 1000, 1000),
                   rectangleShape(2, sw::Rgba{0, 0, 255, 255}, 1000, 1000), sprite, layered}});
    RenderedMovie movie(description, kAntialiasShift);
    movie.displayList().render();
    const Picture frame = movie.frame();
    const uint32_t blueAlone = frame.at(85, 45), overlap = frame.at(60, 45), redAlone = frame.at(30, 45);
    EXPECT_EQ(overlap, blueAlone);
    EXPECT_NE(blueAlone, 0xFF0000FFu);
    EXPECT_NE(redAlone, blueAlone);
    EXPECT_EQ(frame.at(190, 140), 0xFFFFFFFFu);
}

TEST(UpdateWalk, AnObjectWithZeroAlphaIsNotDrawnYetCountsAsDrawn) {
    RenderedMovie movie(solidsAndStrokes(), kAntialiasShift);
    SObject* square = movie.movie.rootObject->firstChild;
    Zunder::ColorTransform clear;
    clear.pairs[Zunder::ColorTransform::kAlpha].multiplier = 0;
    clear.updateFlags();
    square->setColorTransform(clear);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(40, 40), 0xFF336699u);
    EXPECT_TRUE(square->flags & SObject::kDrawn);
    EXPECT_EQ(square->edgeCache, nullptr);
}

// A sprite set again to where it is redraws its shapes from the caches they have; one
// moved by a third of a pixel, or tinted, has them built again: each frame equals a
// movie drawn in that state from the start.
TEST(UpdateWalk, ShapesKeepTheirCachesOnlyWhenARedrawReachesThemUnchanged) {
    enum class Change { kNone, kSubpixelMove, kTint };
    auto apply = [](SObject& sprite, Change change) {
        Zunder::MATRIX m = sprite.matrix;
        if (change == Change::kSubpixelMove) m.tx += 7;
        sprite.setMatrix(m);
        if (change == Change::kTint) {
            Zunder::ColorTransform tint;
            tint.pairs[Zunder::ColorTransform::kRed].multiplier = 128;
            tint.updateFlags();
            sprite.setColorTransform(tint);
        }
        sprite.setDirty();
    };
    for (const Change change : {Change::kNone, Change::kSubpixelMove, Change::kTint}) {
        SCOPED_TRACE(int(change));
        RenderedMovie movie(nestedSprites(), kAntialiasShift);
        movie.displayList().render();
        SObject* sprite = movie.movie.rootObject->firstChild;
        SObject* shape = sprite->firstChild;
        ASSERT_NE(shape->edgeCache, nullptr);
        const render::REdge* cached = shape->edgeCache;
        const render::REdge first = *cached;
        const Picture before = movie.frame();
        apply(*sprite, change);
        movie.displayList().render();

        RenderedMovie fresh(nestedSprites(), kAntialiasShift);
        apply(*fresh.movie.rootObject->firstChild, change);
        fresh.displayList().render();
        EXPECT_EQ(movie.frame().pixels, fresh.frame().pixels);
        if (change == Change::kNone) {
            EXPECT_EQ(shape->edgeCache, cached) << "the cache stands";
            EXPECT_EQ(movie.frame().pixels, before.pixels);
        } else {
            EXPECT_NE(movie.frame().pixels, before.pixels);
        }
        if (change == Change::kSubpixelMove) {
            ASSERT_NE(shape->edgeCache, nullptr);
            EXPECT_NE(std::memcmp(shape->edgeCache, &first, sizeof first), 0) << "the edges moved";
        }
    }
}

TEST(UpdateWalk, AnObjectInsideItsOwnMaskHasNoMaskLink) {
    RenderedMovie movie(nestedSprites(), kAntialiasShift);
    SObject* sprite = movie.movie.rootObject->firstChild;
    SObject* inner = sprite->firstChild;
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(inner->setMask(sprite));
    EXPECT_EQ(inner->getMaskLink(), nullptr);
    SObject* other = sprite->nextSibling;
    ASSERT_TRUE(other->setMask(sprite));
    EXPECT_EQ(other->getMaskLink(), sprite);
    EXPECT_EQ(sprite->getMaskLink(), other);
}

}  // namespace
}  // namespace rendertest
