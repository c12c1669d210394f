// Morph shapes placed by a timeline, drawn at their ratio: each frame against the SVG
// picture of the morph at that ratio, within the rasterizer's sampling bound, with an
// exact interior colour; and morph records that do not pair up draw nothing and halt
// the movie.

#include <gtest/gtest.h>

#include <string>

#include "render/soft/fills/MorphInterpolation.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMorphs.h"
#include "tests/display/WriterMovies.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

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
