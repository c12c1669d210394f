// Scale-9 grids beyond fills: strokes follow the cells at the width the grid's outer
// matrices give them, and a gradient line stretches with its stroke; triangle meshes
// stretch their fills with each triangle; device bounds of a subtree are measured where
// the grid draws it; a grid sprite drawn into a surface keeps its cells; the update walk reports what it drew
// as telemetry regions, under the grid's name when only the parent's grid bounds met the dirty area.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devtools/PlayerTelemetry.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/node/Scale9Mapping.h"
#include "tests/display/Picture.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/Scale9GridMovie.h"

namespace rendertest {
namespace {

constexpr uint16_t kStrokeShape = 20;
constexpr int32_t kStrokeWidth = 100;  // twips: 5 pixels

// A black-to-white linear gradient across local x 250..350 (the gradient square's
// 32768 units onto 100 twips), centred on the middle cell.
sw::FillStyle strokeGradient() {
    sw::FillStyle fill;
    fill.kind = sw::FillKind::LinearGradient;
    fill.matrix = sw::Matrix{200, 0, 0, 200, 300, 300};
    fill.stops = {{0, sw::Rgba{0, 0, 0, 255}}, {255, sw::Rgba{255, 255, 255, 255}}};
    return fill;
}

// The grid sprite scaled 3 times each way with a stroke across the middle of its centre
// cell, local (250, 300) to (350, 300), 5 pixels wide: black, or filled with
// `strokeGradient`.
sw::MovieDescription strokedGridMovie(bool gradient) {
    sw::MovieDescription movie = gridMovie(3, 3, false);
    sw::Shape stroke;
    stroke.id = kStrokeShape;
    stroke.version = 4;
    sw::LineStyle line;
    line.width = kStrokeWidth;
    line.color = sw::Rgba{0, 0, 0, 255};
    if (gradient) line.fill = strokeGradient();
    stroke.styles.lines.push_back(line);
    stroke.path.line(1).moveTo(250, 300).lineTo(350, 300);
    std::vector<sw::Tag>& tags = movie.frames[0].tags;
    for (sw::Tag& tag : tags)
        if (auto* sprite = std::get_if<sw::Sprite>(&tag)) {
            sprite->frames[0].tags.push_back(placement(kStrokeShape, 10, 0, 0));
            tags.insert(tags.begin() + 1, stroke);
            break;
        }
    return movie;
}

// The same cells and stroke drawn by script into one object with the grid.
RenderedMovie* drawnStrokedGrid(RenderedMovie& movie, bool gradient) {
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    if (!object) return nullptr;
    drawCells(object);
    GraphicsCommandList& list = *object->ensureGraphics();
    list.lineStyle(object, kStrokeWidth / 20, 0x000000, false, 0, 0, 100.0f);
    if (gradient) beginBlackToWhite(object, 100, 300, true);
    list.moveTo(object, 250, 300);
    list.lineTo(object, 350, 300);
    object->setScale9Grid(Zunder::SRECT{kCell, 2 * kCell, kCell, 2 * kCell});
    return &movie;
}

// Under the grid, scaled 3 times, the centre cell's 200 twips become 1400 from stage x
// 400 and y 500: the stroke runs from pixel 37.5 to 72.5 across at row 60, 5 pixels
// wide as the stage draws 100 twips. Scaled as one (no grid) it would run from 47.5 to
// 62.5, 15 pixels wide.
void expectGridStroke(const Picture& frame, const char* name) {
    const uint32_t centre = kColours[4];
    const struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {{39, 60, 0x000000}, {55, 60, 0x000000}, {71, 60, 0x000000},
                  {55, 56, centre},   {55, 64, centre},   {33, 60, centre}};
    for (const auto& p : probes)
        EXPECT_EQ(frame.at(p.x, p.y) & 0xFFFFFF, p.rgb) << name << " at " << p.x << ", " << p.y;
}

// The stroked grid drawn as a sprite of shapes (its frame written as `png`) and as
// drawn content, each frame checked by `expect`.
void expectOnBothRoads(bool gradient, const char* png, void (*expect)(const Picture&, const char*)) {
    RenderedMovie movie(strokedGridMovie(gradient));
    movie.displayList().render();
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/" + png);
    expect(frame, "shape");

    RenderedMovie drawn(gridMovie(3, 3, true));
    ASSERT_NE(drawnStrokedGrid(drawn, gradient), nullptr);
    drawn.displayList().render();
    expect(drawn.frame(), "drawn");
}

TEST(Scale9Lines, StrokesFollowTheCellsAtTheWidthOfTheOuterMatrices) {
    expectOnBothRoads(false, "scale9-stroke.png", expectGridStroke);
}

// The gradient of a line stretches with its stroke: from where the plain scale would
// draw the stroke (anchors 950..1250 twips, grown by the 50-twip half width) onto where
// the grid draws it (750..1450, grown alike), so its ramp spans pixels 40..70; left
// plain it would span 47.5..62.5 and pad black and white beyond.
void expectStretchedLineGradient(const Picture& frame, const char* name) {
    for (int x : {43, 50, 55, 60, 67}) {
        const double expected = 255.0 * (x + 0.5 - 40) / 30;
        const uint32_t pixel = frame.at(x, 60);
        EXPECT_NEAR(double(pixel & 0xFF), expected, 8.0) << name << " at " << x;
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << name << " at " << x;
    }
}

TEST(Scale9Lines, AGradientLineStretchesWithItsStroke) {
    expectOnBothRoads(true, "scale9-line-gradient.png", expectStretchedLineGradient);
}

// The centre cell drawn as two triangles under the black-to-white gradient of the cell
// (the gradient square onto its 200 twips), the object scaled 3 times across: each
// triangle's fill stretches with the triangle, so the ramp covers the whole stretched
// centre, pixels 10..80 from the object's corner at (10, 15), as a rectangle's does.
TEST(Scale9Lines, TriangleFillsStretchWithTheirTriangles) {
    RenderedMovie movie(gridMovie(3, 1, true));
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    GraphicsCommandList& list = *object->ensureGraphics();
    for (int cell : {0, 8}) {
        const int32_t x = (cell % 3) * kCell, y = (cell / 3) * kCell;
        list.beginFill(object, int32_t(kColours[cell]), false, 100.0f);
        list.moveTo(object, x, y);
        list.lineTo(object, x + kCell, y);
        list.lineTo(object, x + kCell, y + kCell);
        list.lineTo(object, x, y + kCell);
        list.endFill(object);
    }
    beginBlackToWhite(object, kCell, 300, false);
    const double vertices[] = {10, 10, 20, 10, 20, 20, 10, 20};
    const int32_t indices[] = {0, 1, 2, 0, 2, 3};
    list.drawTriangles(object, vertices, 8, indices, 6, nullptr, 0, 0);
    list.endFill(object);
    object->setScale9Grid(Zunder::SRECT{kCell, 2 * kCell, kCell, 2 * kCell});
    movie.displayList().render();
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/scale9-triangles.png");
    for (int x : {12, 20, 45, 70, 78}) {
        const double expected = 255.0 * (x + 0.5 - 10) / 70;
        for (int y : {27, 33}) {
            const uint32_t pixel = frame.at(10 + x, y);
            EXPECT_NEAR(double(pixel & 0xFF), expected, 8.0) << x << ", " << y;
            EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << x << ", " << y;
        }
    }
}

// A cell measured on its own through its parent's level and grid lies where the grid
// draws it, as the render calculation measured it: the stretched columns of the grid
// sprite scaled 3 times across, where the plain scale would make every cell 3 times as
// wide. The grid sprite's own measure unites them.
TEST(Scale9Lines, DeviceBoundsOfASubtreeAreWhereTheGridDrawsIt) {
    RenderedMovie movie(gridMovie(3, 1, false));
    movie.displayList().render();
    SObject* sprite = gridSprite(movie);
    ASSERT_NE(sprite, nullptr);
    RenderContext spriteLevel, aboveSprite;
    ASSERT_TRUE(sprite->getConcatenatedContext(spriteLevel, false));
    ASSERT_TRUE(sprite->parent->getConcatenatedContext(aboveSprite, false));
    Zunder::SRECT cells;
    cells.setEmpty();
    for (int cell = 0; cell < 9; ++cell) {
        SObject* shape = gridCell(movie, cell);
        ASSERT_NE(shape, nullptr);
        Scale9Mapping storage;
        const Scale9Mapping* grid = shape->getInheritedScale9Mapping(storage);
        ASSERT_NE(grid, nullptr);
        Zunder::SRECT bounds;
        ASSERT_TRUE(shape->computeDeviceBounds(spriteLevel, bounds, grid));
        const Zunder::SRECT& drawn = shape->deviceBounds;
        EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
                  (std::vector<int32_t>{drawn.xmin, drawn.xmax, drawn.ymin, drawn.ymax}))
            << "cell " << cell;
        Zunder::SRECT::setUnion(cells, cells, drawn);
    }
    Zunder::SRECT all;
    ASSERT_TRUE(sprite->computeDeviceBounds(aboveSprite, all));
    EXPECT_EQ((std::vector<int32_t>{all.xmin, all.xmax, all.ymin, all.ymax}),
              (std::vector<int32_t>{cells.xmin, cells.xmax, cells.ymin, cells.ymax}));
}

// A grid sprite drawn into a surface of its own (here its filter's, a colour matrix
// exchanging red and blue) keeps its cells where the grid puts them: its frame is the
// unfiltered frame with red and blue exchanged.
TEST(Scale9Lines, AGridSpriteInASurfaceKeepsItsCells) {
    sw::MovieDescription filteredMovie = gridMovie(3, 1, false);
    for (sw::Tag& tag : filteredMovie.frames[0].tags)
        if (auto* place = std::get_if<sw::PlaceObject>(&tag); place && place->depth == 1) {
            sw::Filter swap;
            swap.kind = sw::Filter::Kind::ColorMatrix;
            swap.colorMatrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
            place->version = 3;
            place->filters = std::vector<sw::Filter>{swap};
        }
    RenderedMovie filtered(filteredMovie);
    filtered.displayList().render();
    const Picture frame = filtered.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/scale9-filtered.png");
    RenderedMovie plain(gridMovie(3, 1, false));
    plain.displayList().render();
    const Picture unfiltered = plain.frame();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t pixel = unfiltered.at(x, y) & 0xFFFFFF;
            const uint32_t swapped = (pixel & 0x00FF00) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
            ASSERT_EQ(frame.at(x, y) & 0xFFFFFF, swapped) << x << ", " << y;
        }
}

struct RegionRecorder : PlayerTelemetry {
    struct Region {
        std::string name;
        SObject* object;
        Zunder::SRECT rect;
        uint64_t start;
    };
    bool recordsRegions() const override { return recording; }
    uint64_t regionStartTime() override { return ++clock; }
    void recordRegion(const char* name, SObject& object, const Zunder::SRECT& rect, uint64_t start) override {
        regions.push_back(Region{name, &object, rect, start});
    }
    // The names recorded for `object`.
    std::vector<std::string> namesOf(const SObject* object) const {
        std::vector<std::string> names;
        for (const Region& region : regions)
            if (region.object == object) names.push_back(region.name);
        return names;
    }

    bool recording = true;
    uint64_t clock = 0;
    std::vector<Region> regions;
};

// The first frame draws every object where it lies. After the bottom-right cell
// changes, only it (and what its area meets) meets the dirty area by its device bounds;
// the cells far from it are still drawn, found by their parent's grid bounds (0..600
// taken as device units, which the dirty area meets), and reported under the grid's
// name. A telemetry that does not record gets nothing.
TEST(Scale9Lines, TheUpdateWalkReportsCellsFoundByTheGridUnderItsName) {
    RenderedMovie movie(gridMovie(3, 1, false));
    RegionRecorder recorder;
    movie.player.telemetry = &recorder;
    movie.displayList().render();
    for (int cell = 0; cell < 9; ++cell) {
        const SObject* shape = gridCell(movie, cell);
        EXPECT_EQ(recorder.namesOf(shape), std::vector<std::string>{".rend.update.object"}) << cell;
    }
    for (const RegionRecorder::Region& region : recorder.regions) {
        EXPECT_TRUE(Zunder::SRECT::nearlyEquals(region.rect, region.object->deviceBounds, 0)) << region.name;
        EXPECT_GE(region.start, 1u);
    }

    recorder.regions.clear();
    Zunder::ColorTransform black;
    black.setIdentity();
    black.pairs[Zunder::ColorTransform::kRed].multiplier = 0;
    black.updateFlags();
    SObject* changed = gridCell(movie, 8);
    changed->setColorTransform(black);
    changed->setDirty();
    movie.displayList().render();
    EXPECT_EQ(recorder.namesOf(changed), std::vector<std::string>{".rend.update.object"});
    for (int cell : {0, 1, 3})
        EXPECT_EQ(recorder.namesOf(gridCell(movie, cell)),
                  std::vector<std::string>{".rend.update.object.scale9"})
            << cell;

    recorder.regions.clear();
    recorder.recording = false;
    changed->setDirty();
    movie.displayList().render();
    EXPECT_TRUE(recorder.regions.empty());
    movie.player.telemetry = nullptr;
}

}  // namespace
}  // namespace rendertest
