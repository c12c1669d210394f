// Written movies drawn by the display list through the GPU drawing context on Mesa:
// each frame against the software rasterizer's frame of the same movie where the
// software frame is locally smooth (its edges are sampled differently), a frame drawn
// twice giving the same bytes from the cached meshes, a shape whose records cannot
// be read drawing nothing while the rest of the frame is drawn, and a bitmap that goes
// while a cached mesh fills with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/draw/BitmapDisplay.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLBitmapTexture.h"
#include "tests/display/FilteredMaskMovie.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/WriterMorphs.h"
#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "tests/gpu/MesaLayerWorld.h"
#include "tools/swf/MovieWriter.h"

namespace {

namespace sw = swfwriter;
using rendertest::placement;

using gputest::gpuTreeChannel;
using gputest::GpuTreeCompositor;
using gputest::GpuTreeMovies;
using gputest::GpuTreePlayedMovie;
using gputest::gpuTreeRampBitmap;
using gputest::GpuTreeWorld;

// Places a Bitmap display object at `depth` of the movie's root showing the pixels of
// bitmap character `bitmapId`, as a script's new Bitmap over the class's BitmapData.
void gpuTreeShowBitmap(GpuTreePlayedMovie& played, uint16_t bitmapId, int32_t depth,
                       const Zunder::MATRIX& matrix, bool smoothing,
                       const Zunder::ColorTransform* transform) {
    if (!played.bitmapHost)
        played.bitmapHost = std::make_unique<coreplayer::PlayerBitmapHost>(&played.player);
    coreplayer::SCharacter* library = played.movie.findCharacter(bitmapId);
    ASSERT_NE(library, nullptr);
    auto core = std::make_shared<render::BitmapDataCore>(*played.bitmapHost,
                                                         library->libraryPixels(*played.bitmapHost));
    coreplayer::SCharacter* shown =
        played.movie.createPrivateCharacter(coreplayer::CharacterId::BitmapDataByScript);
    ASSERT_NE(shown, nullptr);
    shown->type = coreplayer::CharacterType::BitmapDataInstance;
    shown->tagCode = 255;
    shown->dataLength = 0;
    coreplayer::setBitmapCharacterBounds(*shown, *core);
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix;
    info.character = shown;
    info.depth = depth;
    info.matrix = matrix;
    if (transform) {
        info.flags |= coreplayer::PlaceInfo::kHasColorTransform;
        info.colorTransform = *transform;
    }
    coreplayer::SObject* root = played.player.displayList.getRoot()->firstChild;
    ASSERT_NE(root, nullptr);
    coreplayer::SObject* node = played.player.placeObject(root, info);
    ASSERT_NE(node, nullptr);
    shown->bitmapDisplay = new coreplayer::BitmapDisplayRef(std::move(core), node);
    shown->bitmapDisplay->smoothing = smoothing;
}

sw::MovieDescription gpuTreeMovie(uint32_t background, std::vector<sw::Tag> tags) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 160 * 20, 0, 120 * 20};
    tags.insert(tags.begin(),
                sw::BackgroundColor{
                    sw::Rgba{uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background), 255}});
    movie.frames.push_back(sw::Frame{std::nullopt, std::move(tags)});
    return movie;
}

sw::Shape gpuTreeGradient(uint16_t id) {
    sw::Shape shape = rendertest::rectangleShape(id, sw::Rgba{}, 2400, 1600);
    shape.version = 3;
    sw::FillStyle& fill = shape.styles.fills[0];
    fill.kind = sw::FillKind::LinearGradient;
    fill.stops = {{0, sw::Rgba{255, 0, 0, 255}}, {255, sw::Rgba{0, 0, 255, 255}}};
    fill.matrix.a = fill.matrix.d = 0x2000;
    fill.matrix.tx = 1200;
    fill.matrix.ty = 800;
    return shape;
}

sw::MorphShape gpuTreeMorph(uint16_t id) {
    sw::MorphShape morph;
    morph.id = id;
    sw::MorphFillStyle fill;
    fill.startColor = sw::Rgba{255, 0, 0, 255};
    fill.endColor = sw::Rgba{0, 100, 200, 255};
    morph.fills.push_back(fill);
    morph.startPath.fill0(1).moveTo(0, 0).lineTo(1400, 0).lineTo(1400, 1000).lineTo(0, 1000).lineTo(0, 0);
    morph.endPath.moveTo(400, 200)
        .lineTo(2200, 200)
        .lineTo(2200, 1600)
        .curveTo(1300, 2000, 400, 1600)
        .lineTo(400, 200);
    return morph;
}

// A focal gradient morph: the focal point moves from -0.5 to 0.75 of the radius while
// the gradient's circle grows across the square.
sw::MorphShape gpuTreeFocalMorph(uint16_t id) {
    sw::MorphShape morph;
    morph.id = id;
    morph.version = 2;
    sw::MorphFillStyle fill;
    fill.kind = sw::FillKind::FocalGradient;
    fill.startMatrix.a = fill.startMatrix.d = 0x1000;
    fill.endMatrix.a = fill.endMatrix.d = 0x1600;
    fill.startMatrix.tx = fill.endMatrix.tx = 1400;
    fill.startMatrix.ty = fill.endMatrix.ty = 1100;
    fill.startFocalPoint = -0x80;
    fill.endFocalPoint = 0xC0;
    fill.stops = {{0, sw::Rgba{255, 255, 0, 255}, 0, sw::Rgba{255, 255, 255, 255}},
                  {255, sw::Rgba{0, 0, 160, 255}, 255, sw::Rgba{160, 0, 0, 255}}};
    morph.fills.push_back(fill);
    for (sw::ShapePath* path : {&morph.startPath, &morph.endPath}) {
        if (path == &morph.startPath) path->fill0(1);
        path->moveTo(200, 100).lineTo(2600, 100).lineTo(2600, 2100).lineTo(200, 2100).lineTo(200, 100);
    }
    return morph;
}

// A rectangle of the ramp bitmap `bitmapId` whose outline stays while its bitmap matrix
// morphs from 12 pixels a texel at the origin to 6, shifted, unsmoothed.
sw::MorphShape gpuTreeBitmapMorph(uint16_t id, uint16_t bitmapId) {
    sw::MorphShape morph;
    morph.id = id;
    sw::MorphFillStyle fill;
    fill.kind = sw::FillKind::ClippedBitmapNotSmoothed;
    fill.bitmapId = bitmapId;
    fill.startMatrix.a = fill.startMatrix.d = (20 * 12) << 16;
    fill.endMatrix.a = fill.endMatrix.d = (20 * 6) << 16;
    fill.endMatrix.tx = 600;
    fill.endMatrix.ty = 400;
    morph.fills.push_back(fill);
    for (sw::ShapePath* path : {&morph.startPath, &morph.endPath}) {
        if (path == &morph.startPath) path->fill0(1);
        path->moveTo(0, 0).lineTo(1920, 0).lineTo(1920, 1440).lineTo(0, 1440).lineTo(0, 0);
    }
    return morph;
}

// A stroke alone, 240 twips wide, turning sharply at its apex and, for `closed`, at the
// two corners of a closed triangle too; a DefineShape4 line style with `join` (0 round,
// 1 bevel, 2 miter, limit 3).
sw::Shape gpuTreeSharpStroke(uint16_t id, sw::Rgba colour, uint8_t join, bool closed) {
    sw::Shape shape;
    shape.id = id;
    shape.version = 4;
    sw::LineStyle line;
    line.width = 240;
    line.color = colour;
    line.stroke.join = join;
    shape.styles.lines.push_back(line);
    shape.path.line(1).moveTo(300, 2000).lineTo(1500, 300).lineTo(2000, 2000);
    if (closed) shape.path.lineTo(300, 2000);
    return shape;
}

// A sprite with a scaling grid on the middle of its 600-twip box, scaled 3 times across
// and twice down: a red box filling it and, in its centre, a green square (a morph from
// 100 to 160 twips wide placed at half way, or a shape, with `stroked` outlined).
sw::MovieDescription gpuTreeGridMovie(bool morph, std::optional<sw::Filter> filter = std::nullopt,
                                      bool stroked = false) {
    constexpr uint16_t kBox = 1, kCentre = 2, kSprite = 3;
    std::vector<sw::Tag> tags = {rendertest::rectangleShape(kBox, sw::Rgba{255, 0, 0, 255}, 600, 600)};
    sw::PlaceObject centre = placement(kCentre, 2, morph ? 0 : 235, morph ? 0 : 250);
    auto square = [](sw::ShapePath& path, int32_t left, int32_t right) {
        path.moveTo(left, 250).lineTo(right, 250).lineTo(right, 350).lineTo(left, 350).lineTo(left, 250);
    };
    if (morph) {
        sw::MorphShape shape;
        shape.id = kCentre;
        sw::MorphFillStyle fill;
        fill.startColor = fill.endColor = sw::Rgba{0, 160, 0, 255};
        shape.fills = {fill};
        square(shape.startPath.fill0(1), 250, 350);
        square(shape.endPath, 220, 380);
        tags.push_back(shape);
        centre.ratio = 0x8000;
    } else {
        // The outline is 3 pixels wide, as the stage draws 60 twips whatever the grid's scale.
        sw::Shape rectangle =
            sw::solidShape(kCentre, sw::Rgba{0, 160, 0, 255}, stroked ? 60 : 0, sw::Rgba{0, 0, 0, 255});
        rectangle.path.moveTo(0, 0).lineTo(130, 0).lineTo(130, 100).lineTo(0, 100).lineTo(0, 0);
        tags.push_back(rectangle);
    }
    sw::Frame inside{std::nullopt, {placement(kBox, 1, 0, 0), centre}};
    tags.push_back(sw::Sprite{kSprite, {inside}});
    tags.push_back(sw::ScalingGrid{kSprite, sw::Rect{200, 400, 200, 400}});
    sw::PlaceObject placed = placement(kSprite, 1, 200, 200);
    placed.matrix->a = 3 << 16;
    placed.matrix->d = 2 << 16;
    if (filter) {
        placed.version = 3;
        placed.filters = std::vector<sw::Filter>{*filter};
    }
    tags.push_back(placed);
    return gpuTreeMovie(0xFFFFFF, tags);
}

struct GpuTreeFrameCase {
    const char* name;
    sw::MovieDescription movie;
    // Largest channel difference allowed where the software frame is smooth: one unit
    // of rounding for solid colours, three for a gradient (its ramp is a texture).
    int tolerance;
    // Pixels of the compared area that differ from the background, at least.
    int minColoured;
    // What each player adds to its display list before drawing, if anything.
    std::function<void(GpuTreePlayedMovie&)> prepare = {};
};

// Bitmap `bitmapId` filling a rectangle of 8 x 6 texels, each `texel` pixels wide.
sw::Shape gpuTreeBitmapShape(uint16_t id, uint16_t bitmapId, sw::FillKind kind, int32_t texel) {
    sw::Shape shape = rendertest::bitmapRectangleShape(id, bitmapId, kind, 8 * texel, 6 * texel);
    shape.styles.fills[0].matrix.a = shape.styles.fills[0].matrix.d = (20 * texel) << 16;
    return shape;
}

Zunder::MATRIX gpuTreeBitmapMatrix(int32_t scale, int32_t x, int32_t y) {
    Zunder::MATRIX matrix;
    matrix.setFixedScale(scale << 16, scale << 16);
    matrix.tx = x;
    matrix.ty = y;
    return matrix;
}

std::vector<GpuTreeFrameCase> gpuTreeFrameCases() {
    const sw::Rgba red{255, 0, 0, 255}, green{0, 160, 0, 255}, blue{0, 0, 255, 255};
    std::vector<GpuTreeFrameCase> cases;
    cases.push_back(
        {"solid fills at overlapping depths",
         gpuTreeMovie(0x336699, {rendertest::rectangleShape(1, red, 1600, 1200),
                                 rendertest::rectangleShape(2, sw::Rgba{0, 200, 0, 128}, 1400, 1000),
                                 placement(1, 1, 200, 200), placement(2, 2, 1000, 800)}),
         1, 3000});
    cases.push_back({"a gradient fill",
                     gpuTreeMovie(0xFFFFFF, {gpuTreeGradient(1), placement(1, 1, 200, 200)}), 3, 5000});
    cases.push_back({"a filled blob with a stroke",
                     gpuTreeMovie(0xFFFFFF, {rendertest::blobShape(1, green, sw::Rgba{0, 0, 0, 255}, 700),
                                             placement(1, 1, 1600, 1200)}),
                     1, 1500});
    {
        sw::PlaceObject clip = placement(3, 1, 1400, 1100);
        clip.clipDepth = 2;
        cases.push_back(
            {"a mask layer clipping one depth and not the next",
             gpuTreeMovie(0xFFFFFF,
                          {rendertest::rectangleShape(1, red, 2800, 2000),
                           rendertest::rectangleShape(2, blue, 600, 600),
                           rendertest::blobShape(3, sw::Rgba{0, 0, 0, 255}, sw::Rgba{0, 0, 0, 255}, 600),
                           clip, placement(1, 2, 200, 200), placement(2, 3, 2200, 1600)}),
             1, 1500});
    }
    {
        // A sprite placed as a clip clips by its subtree (its own bounds are empty).
        sw::Sprite clipSprite;
        clipSprite.id = 4;
        clipSprite.frames.push_back(sw::Frame{std::nullopt, {placement(3, 1, 400, 300)}});
        sw::PlaceObject clip = placement(4, 1, 1000, 800);
        clip.clipDepth = 2;
        // The clip's curved outline is sampled at four points a pixel on the GPU and on
        // the rasterizer's grid in software: a pixel the software frame fills whole may
        // lose one sample of four to the outside.
        cases.push_back({"a sprite placed as a clip layer",
                         gpuTreeMovie(0xFFFFFF, {rendertest::rectangleShape(1, red, 2800, 2000),
                                                 rendertest::blobShape(3, sw::Rgba{0, 0, 0, 255},
                                                                       sw::Rgba{0, 0, 0, 255}, 600),
                                                 clipSprite, clip, placement(1, 2, 200, 200)}),
                         64, 1500});
    }
    {
        sw::PlaceObject tinted = placement(1, 1, 300, 300);
        tinted.colorTransform = sw::ColorTransform{};
        tinted.colorTransform->multiply[0] = 128;
        tinted.colorTransform->add[2] = 100;
        tinted.colorTransform->multiply[3] = 160;
        cases.push_back({"a colour transform",
                         gpuTreeMovie(0x202020, {rendertest::rectangleShape(1, red, 2000, 1400), tinted}), 1,
                         3000});
    }
    for (uint8_t mode : {uint8_t(3), uint8_t(8), uint8_t(9)}) {
        sw::PlaceObject blended = placement(2, 2, 1000, 700);
        blended.version = 3;
        blended.blendMode = mode;
        cases.push_back(
            {mode == 3   ? "a multiply blend"
             : mode == 8 ? "an add blend"
                         : "a subtract blend",
             gpuTreeMovie(0x336699, {rendertest::rectangleShape(1, sw::Rgba{200, 100, 50, 255}, 1800, 1400),
                                     rendertest::rectangleShape(2, sw::Rgba{40, 180, 220, 200}, 1600, 1200),
                                     placement(1, 1, 200, 200), blended}),
             1, 3000});
    }
    for (uint16_t ratio : {uint16_t(0), uint16_t(0x4000), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        sw::PlaceObject placed = placement(1, 1, 200, 100);
        placed.ratio = ratio;
        cases.push_back({ratio == 0        ? "a morph at ratio 0"
                         : ratio == 0x4000 ? "a morph at ratio 0x4000"
                         : ratio == 0x8000 ? "a morph at ratio 0x8000"
                                           : "a morph at ratio 0xFFFF",
                         gpuTreeMovie(0xFFFFFF, {gpuTreeMorph(1), placed}), 1, 1500});
        // The morph drawing tests' movie: an outlined solid morph and a gradient morph.
        cases.push_back({ratio == 0        ? "the morph movie at ratio 0"
                         : ratio == 0x4000 ? "the morph movie at ratio 0x4000"
                         : ratio == 0x8000 ? "the morph movie at ratio 0x8000"
                                           : "the morph movie at ratio 0xFFFF",
                         rendertest::morphMovie(ratio), 3, 12000});
    }
    for (uint16_t ratio : {uint16_t(0), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        sw::PlaceObject placed = placement(1, 1, 0, 0);
        placed.ratio = ratio;
        // The GPU's radial ramp lies up to 7 from the software's (as for a shape's).
        cases.push_back({ratio == 0        ? "a focal gradient morph at ratio 0"
                         : ratio == 0x8000 ? "a focal gradient morph at ratio 0x8000"
                                           : "a focal gradient morph at ratio 0xFFFF",
                         gpuTreeMovie(0xFFFFFF, {gpuTreeFocalMorph(1), placed}), 7, 8000});
    }
    // A translucent stroke blends once where its strips, caps and joins overlap, as the
    // rasterizer covers it once: translucent by its colour or by a colour transform.
    for (uint8_t join : {uint8_t(0), uint8_t(1), uint8_t(2)})
        for (bool closed : {false, true})
            cases.push_back(
                {join == 0   ? (closed ? "a translucent closed stroke with round joins"
                                       : "a translucent stroke turning sharply with a round join")
                 : join == 1 ? (closed ? "a translucent closed stroke with bevel joins"
                                       : "a translucent stroke turning sharply with a bevel join")
                             : (closed ? "a translucent closed stroke with miter joins"
                                       : "a translucent stroke turning sharply with a miter join"),
                 gpuTreeMovie(0xFFFFFF, {gpuTreeSharpStroke(1, sw::Rgba{0, 60, 200, 128}, join, closed),
                                         placement(1, 1, 200, 100)}),
                 1, 1500});
    {
        sw::PlaceObject tinted = placement(1, 1, 200, 100);
        tinted.colorTransform = gputest::gpuTranslucentTint();
        cases.push_back(
            {"an opaque stroke turning sharply under a colour transform lowering alpha",
             gpuTreeMovie(0xFFFFFF, {gpuTreeSharpStroke(1, sw::Rgba{0, 60, 200, 255}, 0, false), tinted}), 1,
             1500});
    }
    for (bool morph : {false, true})
        cases.push_back({morph ? "a morph in a scale-9 sprite" : "a shape in a scale-9 sprite",
                         gpuTreeGridMovie(morph), 1, 3000});
    cases.push_back(
        {"a stroked shape in a scale-9 sprite", gpuTreeGridMovie(false, std::nullopt, true), 1, 3000});
    // Bitmaps: texels many pixels wide, so their interiors are compared; sampled
    // nearest they match within rounding, smoothed the two samplers' bilinear weights
    // round apart by up to two units (a sampler half a texel off is ten or more), and a
    // colour transform with alpha rounds once more when blended.
    for (sw::FillKind kind : {sw::FillKind::ClippedBitmapNotSmoothed, sw::FillKind::ClippedBitmap})
        cases.push_back({kind == sw::FillKind::ClippedBitmap ? "a smoothed bitmap fill" : "a bitmap fill",
                         gpuTreeMovie(0xFFFFFF, {gpuTreeRampBitmap(1), gpuTreeBitmapShape(2, 1, kind, 12),
                                                 placement(2, 1, 400, 300)}),
                         kind == sw::FillKind::ClippedBitmap ? 2 : 1, 3000});
    for (bool smoothing : {false, true})
        cases.push_back({smoothing ? "a smoothed Bitmap object" : "a Bitmap object",
                         gpuTreeMovie(0x336699, {gpuTreeRampBitmap(1)}), smoothing ? 2 : 1, 3000,
                         [smoothing](GpuTreePlayedMovie& played) {
                             gpuTreeShowBitmap(played, 1, 1, gpuTreeBitmapMatrix(12, 300, 200), smoothing,
                                               nullptr);
                         }});
    {
        Zunder::ColorTransform tint;
        tint.setIdentity();
        tint.pairs[Zunder::ColorTransform::kRed].multiplier = 128;
        tint.pairs[Zunder::ColorTransform::kBlue].offset = 60;
        tint.pairs[Zunder::ColorTransform::kAlpha].multiplier = 180;
        tint.updateFlags();
        cases.push_back({"a Bitmap object under a colour transform",
                         gpuTreeMovie(0x202020, {gpuTreeRampBitmap(1)}), 2, 3000,
                         [tint](GpuTreePlayedMovie& played) {
                             gpuTreeShowBitmap(played, 1, 1, gpuTreeBitmapMatrix(12, 300, 200), false, &tint);
                         }});
    }
    return cases;
}

// Filtered objects: drawn into a layer, filtered by GPU passes and composited. Their
// blurred edges are not smooth enough for the comparison above, so the whole frame is
// compared by its peak signal to noise.
std::vector<GpuTreeFrameCase> gpuTreeFilterCases() {
    std::vector<GpuTreeFrameCase> cases;
    for (sw::Filter::Kind kind : {sw::Filter::Kind::Blur, sw::Filter::Kind::DropShadow,
                                  sw::Filter::Kind::ColorMatrix, sw::Filter::Kind::Raw}) {
        sw::PlaceObject filtered = placement(1, 1, 600, 400);
        filtered.version = 3;
        sw::Filter filter;
        filter.kind = kind;
        // Red and blue exchanged: one pass, drawn straight from the layer.
        filter.colorMatrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        filter.blurX = filter.blurY = 6 << 16;
        filter.passes = 2;
        filter.color = sw::Rgba{0, 0, 0, 200};
        filter.distance = 4 << 16;
        filter.angle = 51472;  // 0.785 radians in 16.16
        if (kind == sw::Filter::Kind::Raw) {
            // An id past the record kinds makes no filter: the object draws unfiltered.
            filter.rawId = 9;
        }
        filtered.filters = std::vector<sw::Filter>{filter};
        cases.push_back(GpuTreeFrameCase{
            kind == sw::Filter::Kind::Blur          ? "a blurred shape"
            : kind == sw::Filter::Kind::DropShadow  ? "a shape with a drop shadow"
            : kind == sw::Filter::Kind::ColorMatrix ? "a shape through a colour matrix"
                                                    : "a shape whose filter record makes no filter",
            gpuTreeMovie(0xFFFFFF,
                         {rendertest::rectangleShape(1, sw::Rgba{200, 60, 20, 255}, 1600, 1200), filtered}),
            kind == sw::Filter::Kind::Raw ? 1 : 6, 2500});
    }
    return cases;
}

TEST(GpuTreeDrawOnMesa, FramesMatchTheSoftwareFramesWhereTheyAreSmooth) {
    for (GpuTreeFrameCase& c : gpuTreeFrameCases()) {
        SCOPED_TRACE(c.name);
        GpuTreeMovies movies(c.movie);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        if (c.prepare) movies.prepare(c.prepare);
        const std::vector<uint32_t> want = movies.softwareFrame();
        const std::vector<uint32_t> got = movies.gpuFrame();
        const auto [worst, compared, coloured] =
            gputest::compareWhereSmooth(want, got, movies.width, movies.height);
        EXPECT_LE(worst, c.tolerance);
        EXPECT_GT(compared, movies.width * movies.height / 2);
        EXPECT_GE(coloured, c.minColoured);
    }
}

// The GPU frames are drawn as the shell's stage is, with the screen's samples at the
// stage's anti-alias scale: over the whole corpus, edges included, they come nearer the
// software frames than the same frames drawn without samples.
TEST(GpuTreeDrawOnMesa, TheScreensSamplesBringTheFramesEdgesNearTheSoftwareFrames) {
    double error[2] = {0, 0};
    for (GpuTreeFrameCase& c : gpuTreeFrameCases()) {
        SCOPED_TRACE(c.name);
        for (int sampled = 0; sampled < 2; ++sampled) {
            GpuTreeMovies movies(c.movie, nullptr, sampled ? gputest::kGpuTreeAntialiasScale : 1);
            if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
            if (c.prepare) movies.prepare(c.prepare);
            const std::vector<uint32_t> want = movies.softwareFrame();
            const std::vector<uint32_t> got = movies.gpuFrame();
            const render::GLRenderTarget& target = movies.world.screen->renderTarget;
            const bool multisampled = target.renderbuffers[render::GLRenderTarget::kMultisampleColor] != 0;
            if (sampled && !multisampled) GTEST_SKIP() << "the driver offers no multisampled screen";
            EXPECT_EQ(multisampled, bool(sampled));
            double sum = 0;
            for (size_t i = 0; i < want.size(); ++i)
                for (int channel = 0; channel < 3; ++channel)
                    sum += std::abs(gpuTreeChannel(want[i], channel) - gpuTreeChannel(got[i], channel));
            error[sampled] += sum / double(3 * want.size());
        }
    }
    const double cases = double(gpuTreeFrameCases().size());
    std::printf("mean channel error against software: %.3f without samples, %.3f with the screen's\n",
                error[0] / cases, error[1] / cases);
    EXPECT_LT(error[1], 0.75 * error[0]);
}

TEST(GpuTreeDrawOnMesa, AFrameDrawnTwiceFromTheCachedMeshesIsTheSame) {
    GpuTreeMovies movies(gpuTreeMovie(
        0x336699, {rendertest::blobShape(1, sw::Rgba{0, 200, 0, 128}, sw::Rgba{255, 255, 0, 255}, 700),
                   gpuTreeGradient(2), placement(2, 1, 100, 100), placement(1, 2, 1600, 1200)}));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    const std::vector<uint32_t> first = movies.gpuFrame();
    coreplayer::SCharacter* blob = movies.gpu.movie.findCharacter(1);
    ASSERT_NE(blob, nullptr);
    render::MeshCacheEntry* cached = blob->findGpuCacheEntry(0);
    ASSERT_NE(cached, nullptr) << "the shape keeps its mesh group";
    movies.gpu.displayList().invalidateAll();
    const std::vector<uint32_t> second = movies.gpuFrame();
    EXPECT_EQ(blob->findGpuCacheEntry(0), cached) << "the second frame draws the same meshes";
    EXPECT_EQ(first, second);
}

// A morph's bitmap matrix moves with the ratio from version 8 on; a movie of an earlier
// version keeps the start matrix, on both renderers alike.
TEST(GpuTreeDrawOnMesa, MorphBitmapsOfMoviesBeforeVersion8KeepTheirStartMatrix) {
    for (uint8_t version : {uint8_t(7), uint8_t(10)}) {
        SCOPED_TRACE(int(version));
        std::vector<uint32_t> software[2], gpu[2];
        for (int at = 0; at < 2; ++at) {
            sw::PlaceObject placed = placement(2, 1, 200, 200);
            placed.ratio = at ? 0x8000 : 0;
            sw::MovieDescription description =
                gpuTreeMovie(0xFFFFFF, {gpuTreeRampBitmap(1), gpuTreeBitmapMorph(2, 1), placed});
            description.version = version;
            GpuTreeMovies movies(description);
            if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
            const gputest::GpuFrameComparison result =
                gputest::compareBothFrames(movies, software[at], gpu[at]);
            EXPECT_LE(result.worst, 1) << "ratio " << at;
            EXPECT_GT(result.coloured, 3000) << "ratio " << at;
        }
        EXPECT_EQ(software[0] == software[1], version < 8);
        EXPECT_EQ(gpu[0] == gpu[1], version < 8);
    }
}

// The movie with its first solid fill of colour `marker` made a fill type no reader
// knows.
std::vector<uint8_t> gpuTreeBreakFill(std::vector<uint8_t> file, const sw::Rgba& marker) {
    for (size_t i = 1; i + 3 < file.size(); ++i)
        if (file[i - 1] == 0x00 && file[i] == marker.red && file[i + 1] == marker.green &&
            file[i + 2] == marker.blue) {
            file[i - 1] = 0x05;
            return file;
        }
    ADD_FAILURE() << "no fill of the marker colour";
    return file;
}

TEST(GpuTreeDrawOnMesa, AShapeThatCannotBeReadDrawsNothingAndTheFrameGoesOn) {
    constexpr int32_t kWidth = 160, kHeight = 120;
    const sw::Rgba marker{0x12, 0x34, 0x56, 255}, green{0, 160, 0, 255};
    const sw::MovieDescription description =
        gpuTreeMovie(0xFFFFFF, {rendertest::rectangleShape(1, marker, 1200, 1200),
                                rendertest::rectangleShape(2, green, 1200, 1200), placement(1, 1, 200, 200),
                                placement(2, 2, 1800, 200)});
    const std::vector<uint8_t> file = gpuTreeBreakFill(sw::writeMovie(description), marker);
    GpuTreeWorld world(kWidth, kHeight);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GpuTreePlayedMovie movie(file, kWidth, kHeight);
    GpuTreeCompositor compositor(world);
    movie.displayList().setGPUCompositor(&compositor);
    movie.displayList().render();
    const std::vector<uint32_t> frame = world.read();
    auto at = [&](int32_t x, int32_t y) { return frame[size_t(y) * kWidth + x] & 0xFFFFFF; };
    EXPECT_EQ(at(40, 40), 0xFFFFFFu) << "the unreadable shape is not drawn";
    EXPECT_EQ(at(120, 40), 0x00A000u) << "the shape after it is";
    coreplayer::SCharacter* broken = movie.movie.findCharacter(1);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->findGpuCacheEntry(0), nullptr) << "nothing half-built is kept";
    EXPECT_EQ(world.context->meshCache.newest(), world.context->meshCache.oldest())
        << "only the readable shape is cached";
    movie.displayList().setGPUCompositor(nullptr);
}

// A bitmap that goes while the mesh of a shape it fills is cached: the mesh goes first
// (its character forgets it), the texture with the bitmap, and the next frame decodes
// the bitmap again and draws the same pixels from a new mesh.
TEST(GpuTreeDrawOnMesa, ABitmapThatGoesTakesTheMeshesFillingWithItFirst) {
    GpuTreeMovies movies(gpuTreeMovie(
        0xFFFFFF, {gpuTreeRampBitmap(1), gpuTreeBitmapShape(2, 1, sw::FillKind::ClippedBitmapNotSmoothed, 12),
                   rendertest::rectangleShape(3, sw::Rgba{0, 160, 0, 255}, 600, 600),
                   placement(2, 1, 400, 300), placement(3, 2, 2600, 1800)}));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    render::GLDrawContext& gpu = *movies.world.context;
    const std::vector<uint32_t> first = movies.gpuFrame();
    coreplayer::SCharacter* bitmap = movies.gpu.movie.findCharacter(1);
    coreplayer::SCharacter* filled = movies.gpu.movie.findCharacter(2);
    coreplayer::SCharacter* plain = movies.gpu.movie.findCharacter(3);
    ASSERT_TRUE(bitmap && filled && plain);
    ASSERT_NE(filled->findGpuCacheEntry(0), nullptr);
    ASSERT_NE(plain->findGpuCacheEntry(0), nullptr);
    ASSERT_EQ(gpu.bitmapTextures.size(), 1u);
    EXPECT_TRUE(gpu.bitmapTextures[0]->sampledByMesh());

    bitmap->releaseDecodedBitmap();
    EXPECT_EQ(filled->findGpuCacheEntry(0), nullptr) << "the mesh filling with the bitmap is gone";
    EXPECT_EQ(plain->findGpuCacheEntry(0), nullptr) << "the cache is emptied whole";
    EXPECT_TRUE(gpu.bitmapTextures.empty()) << "the texture went with its bitmap";

    movies.gpu.displayList().invalidateAll();
    const std::vector<uint32_t> second = movies.gpuFrame();
    EXPECT_NE(filled->findGpuCacheEntry(0), nullptr);
    EXPECT_EQ(gpu.bitmapTextures.size(), 1u);
    EXPECT_EQ(first, second);
}

// The drawing context that goes before its bitmaps takes its textures off them, so a
// bitmap deleted later touches nothing freed.
TEST(GpuTreeDrawOnMesa, ADrawingContextThatGoesFirstLeavesItsBitmapsNoTexture) {
    GpuTreeMovies movies(gpuTreeMovie(
        0xFFFFFF, {gpuTreeRampBitmap(1), gpuTreeBitmapShape(2, 1, sw::FillKind::ClippedBitmap, 4),
                   placement(2, 1, 400, 300)}));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    movies.gpuFrame();
    coreplayer::SCharacter* bitmap = movies.gpu.movie.findCharacter(1);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->bitmapCore, nullptr);
    ASSERT_NE(bitmap->bitmapCore->gpuTexture, nullptr);
    movies.gpu.displayList().setGPUCompositor(nullptr);
    movies.world.context.reset();
    EXPECT_EQ(bitmap->bitmapCore->gpuTexture, nullptr);
    bitmap->releaseDecodedBitmap();
}

}  // namespace

TEST(GpuTreeDrawOnMesa, FilteredObjectsMatchTheSoftwareFrames) {
    for (GpuTreeFrameCase& c : gpuTreeFilterCases()) {
        SCOPED_TRACE(c.name);
        GpuTreeMovies movies(c.movie);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        const std::vector<uint32_t> want = movies.softwareFrame();
        const std::vector<uint32_t> got = movies.gpuFrame();
        double squares = 0;
        int coloured = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            for (int channel = 0; channel < 3; ++channel) {
                const double d = gpuTreeChannel(want[i], channel) - gpuTreeChannel(got[i], channel);
                squares += d * d;
            }
            coloured += want[i] != want[0];
        }
        const double mse = squares / (double(want.size()) * 3);
        const double psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GE(psnr, 40.0);
        EXPECT_GE(coloured, c.minColoured);
    }
}

namespace {

// The sprite's child at depth 5 masked by its child at depth 4.
void gpuTreeMaskSpriteChild(GpuTreePlayedMovie& played) {
    coreplayer::SObject* root = played.player.displayList.getRoot()->firstChild;
    ASSERT_NE(root, nullptr);
    coreplayer::SObject* sprite = root->firstChild;
    ASSERT_NE(sprite, nullptr);
    coreplayer::SObject* mask = nullptr;
    coreplayer::SObject* masked = nullptr;
    for (coreplayer::SObject* child = sprite->firstChild; child; child = child->nextSibling) {
        if (child->depth == 4) mask = child;
        if (child->depth == 5) masked = child;
    }
    ASSERT_TRUE(mask && masked);
    masked->setMask(mask);
}

}  // namespace

// The GPU frame of `filtered` (through a colour matrix exchanging red and blue) is the
// software frame of `plain` with red and blue exchanged, which over a white background
// is exactly the filtered frame, where both are smooth; answers the GPU frame.
std::vector<uint32_t> expectSwappedPlainFrame(GpuTreeMovies& filtered, GpuTreeMovies& plain,
                                              int minColoured) {
    std::vector<uint32_t> want = plain.softwareFrame();
    for (uint32_t& pixel : want) pixel = (pixel & 0x00FF00) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
    std::vector<uint32_t> got = filtered.gpuFrame();
    const gputest::GpuFrameComparison result =
        gputest::compareWhereSmooth(want, got, filtered.width, filtered.height);
    EXPECT_LE(result.worst, 1);
    EXPECT_GT(result.compared, filtered.width * filtered.height / 2);
    EXPECT_GE(result.coloured, minColoured);
    return got;
}

// Clips inside a filtered object are drawn into the layer the object is filtered
// from, at the layer's place: the masked children come out where they are without
// the filter, in swapped colours.
TEST(GpuTreeDrawOnMesa, MasksInsideAFilteredObjectClipWhereTheyDoUnfiltered) {
    GpuTreeMovies filtered(rendertest::filteredMaskMovie(true, false, false));
    GpuTreeMovies plain(rendertest::filteredMaskMovie(false, false, false));
    if (!filtered.ready || !plain.ready) GTEST_SKIP() << "no headless EGL context";
    filtered.prepare(gpuTreeMaskSpriteChild);
    plain.prepare(gpuTreeMaskSpriteChild);
    const std::vector<uint32_t> got = expectSwappedPlainFrame(filtered, plain, 2000);
    // The software filter's frame agrees too, the masked child included.
    const gputest::GpuFrameComparison software =
        gputest::compareWhereSmooth(filtered.softwareFrame(), got, filtered.width, filtered.height);
    EXPECT_LE(software.worst, 1);
    EXPECT_GE(software.coloured, 2000);
}

// A scale-9 sprite drawn into its filter's layer keeps its cells where the grid puts
// them unfiltered: the oracle is the unfiltered software frame with red and blue
// exchanged, as the colour matrix exchanges them.
TEST(GpuTreeDrawOnMesa, AScale9SpriteInAFilterLayerKeepsItsCells) {
    sw::Filter swap;
    swap.kind = sw::Filter::Kind::ColorMatrix;
    swap.colorMatrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    GpuTreeMovies filtered(gpuTreeGridMovie(false, swap));
    GpuTreeMovies plain(gpuTreeGridMovie(false));
    if (!filtered.ready || !plain.ready) GTEST_SKIP() << "no headless EGL context";
    expectSwappedPlainFrame(filtered, plain, 3000);
}

namespace {

// A 3000-twip sprite with its grid on the middle third, scaled 4 times across on a
// 640 x 240 stage, with black 10-pixel strokes (square caps, miter joins) in a shape
// child: a peak in the top-left corner cell, one cut at a miter limit of 2 in the
// top-right one, a valley in the bottom-right one and a diagonal in the top edge cell
// (stretched 10 times).
sw::MovieDescription gpuTreeGridStrokeMovie() {
    constexpr uint16_t kBox = 1, kStrokes = 2, kSprite = 3;
    sw::Shape strokes;
    strokes.id = kStrokes;
    strokes.version = 4;
    sw::LineStyle line;
    line.width = 200;
    line.color = sw::Rgba{0, 0, 0, 255};
    line.stroke.startCap = line.stroke.endCap = 2;
    line.stroke.join = 2;
    strokes.styles.lines.push_back(line);
    line.stroke.miterLimit = 0x200;
    strokes.styles.lines.push_back(line);
    strokes.path.line(1).moveTo(250, 850).lineTo(500, 300).lineTo(750, 850);
    strokes.path.moveTo(2250, 2150).lineTo(2500, 2700).lineTo(2750, 2150);
    strokes.path.moveTo(1100, 250).lineTo(1900, 750);
    strokes.path.line(2).moveTo(2300, 850).lineTo(2500, 300).lineTo(2700, 850);
    sw::Frame inside{std::nullopt, {placement(kBox, 1, 0, 0), placement(kStrokes, 2, 0, 0)}};
    sw::PlaceObject placed = placement(kSprite, 1, 200, 200);
    placed.matrix->a = 4 << 16;
    sw::MovieDescription movie =
        gpuTreeMovie(0xFFFFFF, {rendertest::rectangleShape(kBox, sw::Rgba{255, 220, 200, 255}, 3000, 3000),
                                strokes, sw::Sprite{kSprite, {inside}},
                                sw::ScalingGrid{kSprite, sw::Rect{1000, 2000, 1000, 2000}}, placed});
    movie.frameSize = sw::Rect{0, 640 * 20, 0, 240 * 20};
    return movie;
}

// How dark a pixel of that movie is: 0 on the background and the box, 200 on a stroke.
int gpuTreeInk(const std::vector<uint32_t>& frame, int32_t width, int32_t x, int32_t y) {
    const uint32_t pixel = frame[size_t(y) * width + x];
    return 200 - std::min({int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF), 200});
}

// Pixels of `frame` at least half inked with no pixel at all inked (a tenth) within one
// pixel of them in `other`: where one frame's strokes reach past the other's.
int gpuTreeStrayInk(const std::vector<uint32_t>& frame, const std::vector<uint32_t>& other, int32_t width,
                    int32_t height) {
    int stray = 0;
    for (int32_t y = 1; y + 1 < height; ++y)
        for (int32_t x = 1; x + 1 < width; ++x) {
            if (gpuTreeInk(frame, width, x, y) < 100) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = gpuTreeInk(other, width, x + dx, y + dy) >= 20;
            stray += !near;
        }
    return stray;
}

}  // namespace

// Under a grid each cell has its own matrix: a stroke's sides, square caps and miters
// follow the cell they are in, as the software stroke of the mapped path does, and not
// the sprite's matrix, which stretches four times across where the corners do not.
TEST(GpuTreeDrawOnMesa, StrokesUnderAScale9GridTurnWithTheirCells) {
    GpuTreeMovies movies(gpuTreeGridStrokeMovie());
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    const std::vector<uint32_t> want = movies.softwareFrame();
    const std::vector<uint32_t> got = movies.gpuFrame();
    const gputest::GpuFrameComparison smooth =
        gputest::compareWhereSmooth(want, got, movies.width, movies.height);
    EXPECT_LE(smooth.worst, 1);
    EXPECT_GT(smooth.compared, movies.width * movies.height / 2);
    EXPECT_GE(smooth.coloured, 20000);
    EXPECT_EQ(gpuTreeStrayInk(got, want, movies.width, movies.height), 0) << "the GPU strokes reach further";
    EXPECT_EQ(gpuTreeStrayInk(want, got, movies.width, movies.height), 0) << "the GPU strokes fall short";
}
