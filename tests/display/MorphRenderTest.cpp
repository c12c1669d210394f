// Morph shapes placed by a timeline, drawn at their ratio: each frame against the SVG
// picture of the morph at that ratio, within the rasterizer's sampling bound, with an
// exact interior colour; and morph records that do not pair up draw nothing and halt
// the movie.

#include <gtest/gtest.h>

#include <string>

#include "render/soft/fills/MorphInterpolation.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

const sw::Rgba kMorphStart{255, 0, 0, 255}, kMorphEnd{0, 100, 200, 255};

// A solid rectangle that moves and grows, its bottom edge bending into a curve, with an
// outline that thickens and changes colour.
sw::MorphShape solidMorph(uint16_t id) {
    sw::MorphShape morph;
    morph.id = id;
    sw::MorphFillStyle fill;
    fill.startColor = kMorphStart;
    fill.endColor = kMorphEnd;
    morph.fills.push_back(fill);
    sw::MorphLineStyle line;
    line.startWidth = 50;
    line.endWidth = 110;
    line.startColor = sw::Rgba{0, 0, 0, 255};
    line.endColor = sw::Rgba{0, 160, 0, 255};
    morph.lines.push_back(line);
    morph.startPath.fill0(1)
        .line(1)
        .moveTo(0, 0)
        .lineTo(2000, 0)
        .lineTo(2000, 1500)
        .lineTo(0, 1500)
        .lineTo(0, 0);
    morph.endPath.moveTo(600, 300)
        .lineTo(3000, 300)
        .lineTo(3000, 2400)
        .curveTo(1800, 3000, 600, 2400)
        .lineTo(600, 300);
    return morph;
}

// A DefineMorphShape2 rectangle whose linear gradient moves, widens and changes both
// stop colours.
sw::MorphShape gradientMorph(uint16_t id) {
    sw::MorphShape morph;
    morph.id = id;
    morph.version = 2;
    sw::MorphFillStyle fill;
    fill.kind = sw::FillKind::LinearGradient;
    fill.startMatrix.a = fill.startMatrix.d = 0x3000;
    fill.startMatrix.tx = 1000;
    fill.endMatrix.a = fill.endMatrix.d = 0x5000;
    fill.endMatrix.tx = 1500;
    fill.stops = {{0, sw::Rgba{255, 255, 0, 255}, 0, sw::Rgba{0, 0, 255, 255}},
                  {255, sw::Rgba{255, 0, 0, 255}, 200, sw::Rgba{0, 160, 0, 255}}};
    morph.fills.push_back(fill);
    morph.startPath.fill0(1).moveTo(0, 0).lineTo(2400, 0).lineTo(2400, 1400).lineTo(0, 1400).lineTo(0, 0);
    morph.endPath.moveTo(0, 0).lineTo(2400, 0).lineTo(2400, 1400).lineTo(0, 1400).lineTo(0, 0);
    return morph;
}

sw::MovieDescription morphMovie(uint16_t ratio) {
    sw::MovieDescription movie = baseMovie();
    movie.frameSize = sw::Rect{0, 300 * 20, 0, 250 * 20};
    sw::PlaceObject solid = placement(1, 1, 200, 200), gradient = placement(2, 2, 200, 2800);
    solid.ratio = gradient.ratio = ratio;
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, solidMorph(1),
                                      gradientMorph(2), solid, gradient}});
    return movie;
}

uint32_t solidAt(uint16_t ratio) {
    auto channel = [&](uint8_t start, uint8_t end) {
        return uint32_t(render::interpolateInteger(start, end, ratio));
    };
    return 0xFF000000u | channel(kMorphStart.red, kMorphEnd.red) << 16 |
           channel(kMorphStart.green, kMorphEnd.green) << 8 | channel(kMorphStart.blue, kMorphEnd.blue);
}

TEST(MorphShapes, EachRatioMatchesItsPictureWithAnExactInterior) {
    for (uint16_t ratio : {uint16_t(0), uint16_t(0x4000), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        const sw::MovieDescription description = morphMovie(ratio);
        const std::string name = "Morph-ratio-" + std::to_string(ratio);
        RenderedMovie movie(description, kAntialiasShift);
        movie.displayList().render();
        ASSERT_FALSE(movie.player.resourceLimitHit) << name;
        const Picture ours = movie.frame();
        writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
        const Picture svg = renderSvg(swfwriter::frameSvgs(description)[0], name);
        ASSERT_FALSE(svg.pixels.empty()) << name;
        expectWithinSamplingBound(ours, svg, name);
        // (1500, 1000) twips of the solid morph lies well inside it at every ratio.
        EXPECT_EQ(ours.at(85, 60), solidAt(ratio)) << name;
    }
}

TEST(MorphShapes, RecordsThatDoNotPairUpDrawNothingAndHaltTheMovie) {
    struct Case {
        std::string name;
        void (*spoil)(sw::MorphShape&);
        bool cut;
    } cases[] = {
        {"an end edge fewer", [](sw::MorphShape& m) { m.endPath.records.pop_back(); }, false},
        {"an end edge more", [](sw::MorphShape& m) { m.endPath.lineTo(0, 0); }, false},
        {"a cut end record", [](sw::MorphShape&) {}, true},
    };
    for (const Case& c : cases) {
        sw::MovieDescription description = baseMovie();
        sw::MorphShape morph = solidMorph(1);
        c.spoil(morph);
        sw::PlaceObject placed = placement(1, 1, 200, 200);
        placed.ratio = 0x8000;
        description.frames.push_back(
            sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, morph, placed}});
        sw::WriteOptions options;
        if (c.cut) options.faults = {sw::Fault::CutMorphRecord};
        RenderedMovie movie(sw::writeMovie(description, options), 200, 150, kAntialiasShift);
        movie.displayList().render();
        EXPECT_TRUE(movie.player.resourceLimitHit) << c.name;
        SObject* shown = movie.movie.rootObject->firstChild;
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->edgeCache, nullptr) << c.name;
        EXPECT_EQ(shown->colorList, nullptr) << c.name;
        movie.displayList().render();
    }
}

}  // namespace
}  // namespace rendertest
