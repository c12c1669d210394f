// A kept glyph's edges, split once under a mapping and moved to each place it is drawn
// at, against the edges the glyph's own records split into when read from the movie
// there: the same edges (a placement keeps them in the order the scan activates them, the
// records give them in the order they split), under fixed and float, scaled,
// turned and skewed mappings, at translations both sides of the origin, and near the
// edge of the rasterizer's short coordinate range, where the records are split again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "display/draw/StaticTextDraw.h"
#include "display/swf/KeptGlyphShapes.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SShapeParser.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "tests/display/WriterMovies.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

const std::u16string kPlacedCharacters = u"&@SWgo";

struct EdgeFields {
    int32_t x1, y1, cx, cy, x2, y2;
    uint8_t isLine, fillRule;
    int8_t direction;
    int16_t styleIndex;
    const render::RColor *colour1, *colour2;
    bool operator==(const EdgeFields&) const = default;
};

std::vector<EdgeFields> takeEdges(SObject& object) {
    std::vector<EdgeFields> edges;
    for (const render::REdge* e = object.edgeCache; e; e = e->next)
        edges.push_back({e->x1, e->y1, e->cx, e->cy, e->x2, e->y2, e->isLine, e->fillRule, e->direction,
                         e->styleIndex, e->colour1, e->colour2});
    object.player->edgeAllocator.freeChain(object.edgeCache);
    object.edgeCache = nullptr;
    // In one order whichever way they were listed: the list order changes no pixel.
    std::sort(edges.begin(), edges.end(), [](const EdgeFields& a, const EdgeFields& b) {
        return std::tie(a.y1, a.x1, a.cx, a.cy, a.x2, a.y2, a.isLine, a.fillRule, a.direction, a.styleIndex) <
               std::tie(b.y1, b.x1, b.cx, b.cy, b.x2, b.y2, b.isLine, b.fillRule, b.direction, b.styleIndex);
    });
    return edges;
}

struct FontMovie {
    explicit FontMovie(int fontForm) : played(movieWith(fontForm)) {
        played.displayList().render();
        font = played.movie.findCharacter(1);
        object = played.displayList().getRoot()->firstChild;
        fill.setKind(render::RColor::kSolid);
        fill.order = 7;
    }
    static sw::MovieDescription movieWith(int fontForm) {
        sw::MovieDescription movie = baseMovie();
        movie.frames.push_back(sw::Frame{
            std::nullopt, {sw::fontFromFile(sw::defaultFontFile(), 1, fontForm, kPlacedCharacters)}});
        return movie;
    }

    // The glyph's records read from the movie and split under the matrix.
    std::vector<EdgeFields> readEdges(uint32_t glyph, const Zunder::MATRIX& toDevice) {
        const int64_t offset = glyphShapeOffset(*font, glyph, font->movie->parser.bufferLength());
        SShapeParser parser(font->movie, &played.displayList(), int32_t(font->dataPos + offset),
                            int32_t(font->dataLength - offset), toDevice);
        parser.prepareColours = true;
        parser.useGlyphFill(&fill);
        parser.buildEdges(object, false, false);
        return takeEdges(*object);
    }
    std::vector<EdgeFields> keptEdges(uint32_t glyph, const Zunder::MATRIX& toDevice) {
        EXPECT_TRUE(object->addGlyphShape(&played.displayList(), *font, glyph, toDevice, &fill, {}, false));
        return takeEdges(*object);
    }

    RenderedMovie played;
    SCharacter* font = nullptr;
    SObject* object = nullptr;
    render::RColor fill;
};

Zunder::MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d) {
    Zunder::MATRIX m;
    m._fixed = {a, b, c, d};
    return m;
}

Zunder::MATRIX floatMatrix(float a, float b, float c, float d) {
    Zunder::MATRIX m;
    m.setFloatIdentity();
    m._fp = {a, b, c, d};
    return m;
}

struct MappingCase {
    const char* name;
    Zunder::MATRIX linear;
};

TEST(GlyphPlacement, MovedEdgesAreTheEdgesTheRecordsSplitIntoThere) {
    const MappingCase mappings[] = {
        {"fixed small", fixedMatrix(0x500, 0, 0, 0x500)},
        {"fixed large", fixedMatrix(0x6000, 0, 0, 0x6000)},
        {"fixed turned", fixedMatrix(0x380, 0x200, -0x200, 0x380)},
        {"float small", floatMatrix(0.0625f, 0, 0, 0.0625f)},
        {"float negative zero", floatMatrix(0.0625f, -0.0f, 0, 0.0625f)},
        {"float skewed", floatMatrix(0.05f, 0, 0.02f, 0.06f)},
        {"float mirrored", floatMatrix(-0.07f, 0, 0, 0.07f)},
        {"float huge", floatMatrix(1.5f, 0, 0, 1.5f)},
    };
    // Whole-unit translations; the last ones put parts of a glyph past the short range.
    const Zunder::SPOINT places[] = {{0, 0},        {1, 3},         {-7, -1},        {1234, 567},
                                     {-4001, 2999}, {32700, 100},   {100, -32760},   {40000, 40000},
                                     {-32000, 5},   {32760, 32760}, {-70000, -70000}};
    for (const int form : {2, 3}) {
        FontMovie movie(form);
        ASSERT_NE(movie.font, nullptr);
        ASSERT_NE(movie.object, nullptr);
        for (const MappingCase& mapping : mappings) {
            for (uint32_t glyph = 0; glyph < kPlacedCharacters.size(); ++glyph) {
                for (const Zunder::SPOINT place : places) {
                    Zunder::MATRIX toDevice = mapping.linear;
                    toDevice.tx = place.x;
                    toDevice.ty = place.y;
                    const std::vector<EdgeFields> read = movie.readEdges(glyph, toDevice);
                    if (std::abs(place.x) < 5000 && std::abs(place.y) < 5000) {
                        EXPECT_FALSE(read.empty()) << mapping.name << " glyph " << glyph;
                    }
                    EXPECT_EQ(movie.keptEdges(glyph, toDevice), read)
                        << "form " << form << ", " << mapping.name << ", glyph " << glyph << " at " << place.x
                        << ", " << place.y;
                }
            }
        }
    }
}

// A glyph drawn under more mappings than it keeps replaces its oldest; every draw still
// gives the records' edges, and the mappings it went back to are placed again.
TEST(GlyphPlacement, MoreMappingsThanKeptStillGiveTheRecordsEdges) {
    FontMovie movie(3);
    ASSERT_NE(movie.font, nullptr);
    for (int round = 0; round < 3; ++round) {
        for (int32_t step = 0; step < int32_t(KeptGlyphShape::kMostPlacements) + 2; ++step) {
            Zunder::MATRIX toDevice = floatMatrix(0.04f + 0.01f * float(step), 0, 0, 0.05f);
            toDevice.tx = 300 * step - round;
            toDevice.ty = 200;
            EXPECT_EQ(movie.keptEdges(1, toDevice), movie.readEdges(1, toDevice)) << round << " " << step;
        }
    }
    const KeptGlyphShape& kept = movie.font->keptGlyphShapes->glyphs.at(1);
    EXPECT_EQ(kept.placements.size(), KeptGlyphShape::kMostPlacements);
    size_t edges = 0;
    for (const auto& [index, glyph] : movie.font->keptGlyphShapes->glyphs)
        for (const PlacedGlyphEdges& placement : glyph.placements) edges += placement.edges.size();
    EXPECT_EQ(movie.font->keptGlyphShapes->placedEdges, edges);
}

// A glyph kept under as many mappings as it has room for is found under each of them,
// drawn in turn and out of turn: every draw gives the records' edges, and no placement
// is split again.
TEST(GlyphPlacement, EveryKeptMappingIsFoundWhicheverWasFoundLast) {
    FontMovie movie(3);
    ASSERT_NE(movie.font, nullptr);
    auto mapping = [](size_t i) {
        Zunder::MATRIX toDevice = floatMatrix(0.04f + 0.01f * float(i), 0, 0, 0.05f);
        toDevice.tx = 100 + 37 * int32_t(i);
        toDevice.ty = 200 - int32_t(i);
        return toDevice;
    };
    for (size_t i = 0; i < KeptGlyphShape::kMostPlacements; ++i)
        EXPECT_EQ(movie.keptEdges(2, mapping(i)), movie.readEdges(2, mapping(i))) << i;
    const KeptGlyphShape& kept = movie.font->keptGlyphShapes->glyphs.at(2);
    ASSERT_EQ(kept.placements.size(), KeptGlyphShape::kMostPlacements);
    std::vector<const PlacedGlyphEdges::Edge*> split;
    for (const PlacedGlyphEdges& placement : kept.placements) split.push_back(placement.edges.data());
    const size_t placedEdges = movie.font->keptGlyphShapes->placedEdges;

    for (const size_t i : {3, 3, 0, 2, 1, 1, 0, 3, 2, 0, 1}) {
        Zunder::MATRIX toDevice = mapping(i);
        toDevice.tx -= 5000;  // elsewhere than where it was split
        EXPECT_EQ(movie.keptEdges(2, toDevice), movie.readEdges(2, toDevice)) << i;
    }
    ASSERT_EQ(kept.placements.size(), KeptGlyphShape::kMostPlacements);
    for (size_t i = 0; i < split.size(); ++i) EXPECT_EQ(kept.placements[i].edges.data(), split[i]) << i;
    EXPECT_EQ(movie.font->keptGlyphShapes->placedEdges, placedEdges);
}

}  // namespace
}  // namespace rendertest
