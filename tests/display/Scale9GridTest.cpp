// Scale-9 grids: a sprite given one by DefineScalingGrid, and drawn content given one
// directly, are drawn with their corners at their own size while edges and centre
// stretch; then the mapping's own rules (what disables it, corners that would overlap,
// points on a grid line, a 3D transform's scales); morph shapes in a grid sprite are
// blended in their own twips, then mapped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "display/draw/CachedSurface.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/draw/Surface3D.h"
#include "display/node/SObjectTransform3D.h"
#include "display/node/Scale9Mapping.h"
#include "render/soft/fills/MorphInterpolation.h"
#include "tests/display/Picture.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/Scale9GridMovie.h"
#include "tools/swf/SolidShape.h"

namespace rendertest {
namespace {

// Probes in pixels from the object's corner at (10, 15): the cell colour each shows.
struct Probe {
    int x, y, cell;
};

void expectCells(const Picture& frame, const std::vector<Probe>& probes, const char* name) {
    for (const Probe& p : probes)
        EXPECT_EQ(frame.at(10 + p.x, 15 + p.y) & 0xFFFFFF, kColours[p.cell])
            << name << " at " << p.x << ", " << p.y;
}

// Scaled 3 times: corners stay 10 pixels, edges and centre take the other 70.
const std::vector<Probe> kScaledThree = {{5, 5, 0},   {15, 5, 1}, {84, 5, 2},  {5, 45, 3},  {45, 45, 4},
                                         {84, 45, 5}, {5, 84, 6}, {75, 84, 7}, {84, 84, 8}, {12, 12, 4}};

TEST(Scale9Grid, ASpriteWithAScalingGridKeepsItsCorners) {
    RenderedMovie movie(gridMovie(3, 3, false));
    movie.displayList().render();
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/scale9-sprite.png");
    expectCells(frame, kScaledThree, "sprite");
}

// Scaled 3 times across and once down, the grid sprite's cells lie in the stage columns
// 200..400, 400..1800 and 1800..2000 twips and the rows 300..500, 500..700 and 700..900
// (unstretched, the middle column would be 800..1400). In device units, 4 a pixel and so
// 5 twips each: the columns below.
constexpr int32_t kWideColumns[4] = {40, 80, 360, 400};
constexpr int32_t kWideRows[4] = {60, 100, 140, 180};

// Each cell's device bounds are where the grid draws it; from SWF 9 on they reach half
// an AA unit (2 at AA scale 4) further right and down. The sprite's box in its parent is
// the plain scale's: the grid moves the cells inside it, not its outer edges.
TEST(Scale9Grid, ContentUnderAGridIsMeasuredWhereTheGridDrawsIt) {
    RenderedMovie movie(gridMovie(3, 1, false));
    movie.displayList().render();
    for (int cell = 0; cell < 9; ++cell) {
        SObject* shape = gridCell(movie, cell);
        ASSERT_NE(shape, nullptr);
        const int column = cell % 3, row = cell / 3;
        const Zunder::SRECT& bounds = shape->deviceBounds;
        EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
                  (std::vector<int32_t>{kWideColumns[column], kWideColumns[column + 1] + 2, kWideRows[row],
                                        kWideRows[row + 1] + 2}))
            << "cell " << cell;
    }
    Zunder::SRECT box;
    gridSprite(movie)->getBoundsInSpace(box, false, false);
    EXPECT_EQ((std::vector<int32_t>{box.xmin, box.xmax, box.ymin, box.ymax}),
              (std::vector<int32_t>{200, 2000, 300, 900}));
}

// A cell drawn again after a change repaints all of its stretched area, also where its
// unstretched box would not reach (pixels 20..40 and 70..90 across).
TEST(Scale9Grid, ACellUnderAGridIsRedrawnOverItsWholeStretchedArea) {
    RenderedMovie movie(gridMovie(3, 1, false));
    movie.displayList().render();
    Zunder::ColorTransform black;
    black.setIdentity();
    for (int channel :
         {Zunder::ColorTransform::kRed, Zunder::ColorTransform::kGreen, Zunder::ColorTransform::kBlue})
        black.pairs[channel].multiplier = 0;
    black.updateFlags();
    SObject* top = gridCell(movie, 1);
    top->setColorTransform(black);
    top->setDirty();
    movie.displayList().render();
    const Picture frame = movie.frame();
    for (int x : {12, 25, 45, 65, 78}) EXPECT_EQ(frame.at(10 + x, 20) & 0xFFFFFF, 0u) << x;
    expectCells(frame, {{5, 5, 0}, {85, 5, 2}, {45, 15, 4}}, "neighbours");
}

// Hits follow the stretched cells, for the exact test and for the pointer: points in
// pixels from the sprite's corner at (10, 15), and the cell hit there (-1 none).
// Unstretched, the points 15 and 75 across would lie in the corner columns.
// Points from the object's corner of the grid sprite scaled 3 times across and the
// cell each hits (-1: none).
const std::vector<Probe> kHitsScaledAcross = {{5, 5, 0},   {15, 5, 1},  {45, 5, 1},  {75, 5, 1},  {85, 5, 2},
                                              {5, 15, 3},  {15, 15, 4}, {75, 15, 4}, {85, 15, 5}, {5, 25, 6},
                                              {45, 25, 7}, {85, 25, 8}, {95, 5, -1}, {45, 35, -1}};

TEST(Scale9Grid, HitsUnderAGridFindTheStretchedCells) {
    for (bool renderedFirst : {false, true}) {
        RenderedMovie movie(gridMovie(3, 1, false));
        if (renderedFirst) movie.displayList().render();
        DisplayList& list = movie.displayList();
        for (const Probe& p : kHitsScaledAcross) {
            const Zunder::SPOINT stage{(10 + p.x) * 20 + 10, (15 + p.y) * 20 + 10};
            SObject* expected = p.cell < 0 ? nullptr : gridCell(movie, p.cell);
            EXPECT_EQ(list.hitTestPoint(stage, false), expected)
                << p.x << ", " << p.y << (renderedFirst ? " after a frame" : "");
            Zunder::SPOINT device;
            list.stageMatrix.transformPoint(stage, device);
            EXPECT_EQ(list.searchMouseTarget(device, nullptr).drawn, expected)
                << "pointer at " << p.x << ", " << p.y << (renderedFirst ? " after a frame" : "");
        }
    }
}

// A grid sprite scaled 3 times across by its 3D transform alone (its matrix unscaled,
// flat at z 0, where the projection keeps sizes) is painted flat through the grid at
// the transform's scales, so its projection shows the frame of the sprite scaled by its
// matrix, and the hit tests on its plane find the cells where they are drawn.
TEST(Scale9Grid, AGridSpriteScaledIn3DKeepsItsCorners) {
    // The cells' edges on the stage, pixels.
    constexpr int kCellEdgesX[4] = {10, 20, 90, 100}, kCellEdgesY[4] = {15, 25, 35, 45};
    RenderedMovie scaled(gridMovie(3, 1, false));
    scaled.displayList().render();
    const Picture expected = scaled.frame();
    RenderedMovie movie(gridMovie(1, 1, false));
    SObject* sprite = gridSprite(movie);
    ASSERT_NE(sprite, nullptr);
    SObjectTransform3D* transform = sprite->ensureTransform3D();
    ASSERT_TRUE(transform->decompose());
    transform->scaleX = 3;
    transform->recompose();
    sprite->setDirty();
    movie.displayList().render();
    ASSERT_NE(sprite->aux().cachedSurface, nullptr);
    ASSERT_NE(sprite->aux().cachedSurface->surface3D, nullptr);
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/scale9-scaled-in-3d.png");
    // The flat surface holds the sprite unscaled (its corners a third as wide) and its
    // projection samples it smoothly, 3 times wider: the cells' edges blend over a
    // texel, 3 pixels across and 1 down; the cells' insides are their colours. Unmapped,
    // the corners would be 30 pixels wide.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool nearEdge = std::any_of(std::begin(kCellEdgesX), std::end(kCellEdgesX),
                                              [x](int edge) { return std::abs(x - edge) <= 3; }) ||
                                  std::any_of(std::begin(kCellEdgesY), std::end(kCellEdgesY),
                                              [y](int edge) { return std::abs(y - edge) <= 1; });
            if (!nearEdge) {
                ASSERT_EQ(frame.at(x, y) & 0xFFFFFF, expected.at(x, y) & 0xFFFFFF) << x << ", " << y;
            }
        }
    DisplayList& list = movie.displayList();
    for (const Probe& p : kHitsScaledAcross) {
        const Zunder::SPOINT stage{(10 + p.x) * 20 + 10, (15 + p.y) * 20 + 10};
        SObject* expectedCell = p.cell < 0 ? nullptr : gridCell(movie, p.cell);
        EXPECT_EQ(list.hitTestPoint(stage, false), expectedCell) << p.x << ", " << p.y;
        Zunder::SPOINT device;
        list.stageMatrix.transformPoint(stage, device);
        EXPECT_EQ(list.searchMouseTarget(device, nullptr).drawn, expectedCell)
            << "pointer at " << p.x << ", " << p.y;
    }
}

// The bounds a grid divides take each child's content through the child's matrix from
// SWF 12 on; before, as the child's own: the bottom-right cell moved by (100, 50)
// twips widens them only from 12. A child of a text kind has no content there.
TEST(Scale9Grid, ChildrenCountThroughTheirMatricesFromSwf12) {
    struct Case {
        int version;
        CharacterType kind;
        Zunder::SRECT bounds;
    };
    const Case cases[] = {{11, CharacterType::Shape, {0, 600, 0, 600}},
                          {12, CharacterType::Shape, {0, 700, 0, 650}},
                          {12, CharacterType::Text, {0, 600, 0, 600}},
                          {12, CharacterType::EditText, {0, 600, 0, 600}},
                          {12, CharacterType::TextLine, {0, 600, 0, 600}}};
    for (const Case& c : cases) {
        sw::MovieDescription description = gridMovie(1, 1, false);
        description.version = c.version;
        for (sw::Tag& tag : description.frames[0].tags)
            if (auto* sprite = std::get_if<sw::Sprite>(&tag))
                for (sw::Tag& inner : sprite->frames[0].tags)
                    if (auto* place = std::get_if<sw::PlaceObject>(&inner); place && place->depth == 9)
                        *place = placement(9, 9, 100, 50);
        RenderedMovie movie(description);
        SObject* sprite = gridSprite(movie);
        ASSERT_NE(sprite, nullptr);
        gridCell(movie, 8)->characterType = int32_t(c.kind);
        Zunder::SRECT bounds;
        bounds.setEmpty();
        sprite->getScale9Bounds(bounds);
        EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
                  (std::vector<int32_t>{c.bounds.xmin, c.bounds.xmax, c.bounds.ymin, c.bounds.ymax}))
            << c.version << " kind " << int(c.kind);
    }
}

// The grid sprite scaled 3 times across, its centre cell filled with `fill` (defined
// after `definitions`).
sw::MovieDescription centreFilledMovie(const sw::FillStyle& fill, std::vector<sw::Tag> definitions = {}) {
    sw::MovieDescription movie = gridMovie(3, 1, false);
    std::vector<sw::Tag>& tags = movie.frames[0].tags;
    for (sw::Tag& tag : tags) {
        auto* shape = std::get_if<sw::Shape>(&tag);
        if (shape && shape->id == 5) shape->styles.fills[0] = fill;
    }
    tags.insert(tags.begin() + 1, definitions.begin(), definitions.end());
    return movie;
}

// A black-to-white linear gradient across the centre cell (the gradient square's 32768
// units onto its 200 twips).
sw::MovieDescription gradientCentreMovie() {
    sw::FillStyle fill;
    fill.kind = sw::FillKind::LinearGradient;
    fill.matrix = sw::Matrix{400, 0, 0, 400, 300, 300};
    fill.stops = {{0, sw::Rgba{0, 0, 0, 255}}, {255, sw::Rgba{255, 255, 255, 255}}};
    return centreFilledMovie(fill);
}

// A gradient stretches with the cell it fills: across the whole stretched centre, pixels
// 10..80 from the sprite's corner, where the unstretched cell would hold it in 30..60
// and pad the rest black and white.
void expectStretchedGradient(const Picture& frame, const char* name) {
    for (int x : {12, 20, 45, 70, 78}) {
        const double expected = 255.0 * (x + 0.5 - 10) / 70;
        const uint32_t pixel = frame.at(10 + x, 30);
        EXPECT_NEAR(double(pixel & 0xFF), expected, 8.0) << name << " at " << x;
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << name << " at " << x;
    }
}

TEST(Scale9Grid, AGradientUnderAGridStretchesWithItsCell) {
    RenderedMovie movie(gradientCentreMovie());
    movie.displayList().render();
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/scale9-gradient.png");
    expectStretchedGradient(frame, "shape");

    // The same cells drawn by script, the centre through beginGradientFill.
    RenderedMovie drawn(gridMovie(3, 1, true));
    SObject* object = drawn.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    drawCells(object, true);
    object->setScale9Grid(Zunder::SRECT{kCell, 2 * kCell, kCell, 2 * kCell});
    drawn.displayList().render();
    expectStretchedGradient(drawn.frame(), "drawn");
}

// A bitmap of three texels (black, red, white) across the centre cell, clipped and not
// smoothed, stretches with it: a third of pixels 10..80 each, where the unstretched cell
// would show the texels over 30..40, 40..50 and 50..60 and extend its edges beyond.
TEST(Scale9Grid, ABitmapFillUnderAGridStretchesWithItsCell) {
    sw::Bitmap texels;
    texels.id = 30;
    texels.width = 3;
    texels.height = 1;
    texels.pixels = {sw::Rgba{0, 0, 0, 255}, sw::Rgba{255, 0, 0, 255}, sw::Rgba{255, 255, 255, 255}};
    sw::FillStyle fill;
    fill.kind = sw::FillKind::ClippedBitmapNotSmoothed;
    fill.bitmapId = texels.id;
    fill.matrix = sw::Matrix{(200 << 16) / 3, 0, 0, 200 << 16, 200, 200};
    RenderedMovie movie(centreFilledMovie(fill, {texels}));
    movie.displayList().render();
    const Picture frame = movie.frame();
    const struct {
        int x;
        uint32_t rgb;
    } probes[] = {{20, 0x000000}, {35, 0xFF0000}, {52, 0xFF0000}, {70, 0xFFFFFF}};
    for (const auto& probe : probes) EXPECT_EQ(frame.at(10 + probe.x, 30) & 0xFFFFFF, probe.rgb) << probe.x;
}

TEST(Scale9Grid, DrawnContentWithAGridKeepsItsCorners) {
    RenderedMovie movie(gridMovie(3, 3, true));
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    drawCells(object);
    object->setScale9Grid(Zunder::SRECT{kCell, 2 * kCell, kCell, 2 * kCell});
    movie.displayList().render();
    const Picture frame = movie.frame();
    writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/scale9-drawn.png");
    expectCells(frame, kScaledThree, "drawn");
    // Without the grid the cells scale as one: 30 pixels each.
    RenderedMovie plain(gridMovie(3, 3, true));
    SObject* unsliced = plain.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(unsliced, nullptr);
    drawCells(unsliced);
    plain.displayList().render();
    expectCells(plain.frame(), {{15, 5, 0}, {75, 84, 8}, {45, 45, 4}}, "without grid");
}

// The grid sprite of `gridMovie` with a small square in its middle cell besides the
// nine cells: a morph from [250, 350] to [150, 250] across (placed at `ratio`), or, with
// `blend` given, a shape at the morph's blend `blend` (16.16) of the two.
sw::MovieDescription morphGridMovie(uint16_t ratio, std::optional<int32_t> blend) {
    sw::MovieDescription movie;
    movie.version = 13;
    movie.frameSize = sw::Rect{0, 4000, 0, 3000};
    std::vector<sw::Tag> tags = {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}};
    sw::Frame inside{std::nullopt, {}};
    auto square = [](sw::ShapePath& path, int32_t left, int32_t top, int32_t side) {
        path.moveTo(left, top)
            .lineTo(left + side, top)
            .lineTo(left + side, top + side)
            .lineTo(left, top + side)
            .lineTo(left, top);
    };
    for (uint16_t cell = 0; cell < 9; ++cell) {
        sw::Shape shape = sw::solidShape(uint16_t(cell + 1), rgba(kColours[cell]));
        square(shape.path, (cell % 3) * kCell, (cell / 3) * kCell, kCell);
        tags.push_back(shape);
        inside.tags.push_back(placement(uint16_t(cell + 1), uint16_t(cell + 1), 0, 0));
    }
    constexpr uint16_t kMoving = 20;
    if (blend) {
        sw::Shape shape = sw::solidShape(kMoving, sw::Rgba{0, 0, 0, 255});
        square(shape.path, render::interpolateInteger(250, 150, *blend), 250, 100);
        tags.push_back(shape);
    } else {
        sw::MorphShape morph;
        morph.id = kMoving;
        sw::MorphFillStyle fill;
        fill.startColor = fill.endColor = sw::Rgba{0, 0, 0, 255};
        morph.fills = {fill};
        square(morph.startPath.fill1(1), 250, 250, 100);
        square(morph.endPath, 150, 250, 100);
        tags.push_back(morph);
    }
    sw::PlaceObject moving = placement(kMoving, 10, 0, 0);
    if (!blend) moving.ratio = ratio;
    inside.tags.push_back(moving);
    sw::PlaceObject place = placement(kGridSprite, 1, 200, 300);
    place.matrix->a = place.matrix->d = 3 << 16;
    tags.push_back(sw::Sprite{kGridSprite, {inside}});
    tags.push_back(sw::ScalingGrid{kGridSprite, sw::Rect{kCell, 2 * kCell, kCell, 2 * kCell}});
    tags.push_back(place);
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

size_t differingPixels(const Picture& a, const Picture& b) {
    size_t differing = a.pixels.size() == b.pixels.size() ? 0 : a.pixels.size() + b.pixels.size();
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        differing += a.pixels[i] != b.pixels[i];
    return differing;
}

// A morph in a grid sprite is drawn through the grid as the shape of its blend is: at
// its start, and part-way, where its left edge has moved from the middle cell into the
// left one and the blend is taken before the mapping (between the mapped squares it
// would land 75 twips further right).
TEST(Scale9Grid, MorphsInAGridSpriteAreBlendedThenMapped) {
    for (uint16_t ratio : {uint16_t(0), uint16_t(0x4000)}) {
        RenderedMovie morphs(morphGridMovie(ratio, std::nullopt));
        SObject* sprite = morphs.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(sprite, nullptr);
        SObject* moving = sprite->childAtDepth(10);
        ASSERT_NE(moving, nullptr);
        morphs.displayList().render();
        RenderedMovie shapes(morphGridMovie(0, moving->aux().ratio));
        shapes.displayList().render();
        writePng(morphs.frame(),
                 std::string(RENDERED_FRAMES_DIR) + "/scale9-morph-" + std::to_string(ratio) + ".png");
        EXPECT_EQ(differingPixels(morphs.frame(), shapes.frame()), 0u) << ratio;
    }
}

TEST(Scale9Grid, TheMappingAppliesOnlyWhereTheGridCanSliceAPositiveScale) {
    RenderedMovie movie(gridMovie(1, 1, true));
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    drawCells(object);
    const Zunder::SRECT grid{kCell, 2 * kCell, kCell, 2 * kCell};
    struct Case {
        const char* name;
        double a, b, c, d;
        Zunder::SRECT grid;
        bool applies;
    };
    const Case cases[] = {
        {"scaled", 2, 0, 0, 1.5, grid, true},
        {"rotated", 0.7, 0.7, -0.7, 0.7, grid, false},
        {"mirrored", -2, 0, 0, 2, grid, false},
        {"no left margin", 2, 0, 0, 2, Zunder::SRECT{0, 2 * kCell, kCell, 2 * kCell}, false},
        {"no area", 2, 0, 0, 2, Zunder::SRECT{kCell, kCell, kCell, 2 * kCell}, false},
    };
    Zunder::MATRIX identity;
    identity.setIdentity(&movie.player);
    for (const Case& c : cases) {
        object->matrix.setIdentity(&movie.player);
        object->matrix.setComponents(0, 0, c.a, c.b, c.c, c.d);
        Scale9Mapping mapping;
        Scale9Mapping::init(mapping, &movie.player, identity);
        EXPECT_EQ(Scale9Mapping::compute(mapping, *object, identity, c.grid), c.applies) << c.name;
    }
    // A point on a grid line belongs to the outer cell.
    Scale9Mapping mapping;
    Scale9Mapping::init(mapping, &movie.player, identity);
    object->matrix.setComponents(0, 0, 2, 0, 0, 2);
    ASSERT_TRUE(Scale9Mapping::compute(mapping, *object, identity, grid));
    EXPECT_EQ(mapping.classify({kCell, kCell}), 0);
    EXPECT_EQ(mapping.classify({2 * kCell, 2 * kCell}), 8);
    EXPECT_EQ(mapping.classify({kCell + 1, 2 * kCell - 1}), 4);
    // Scaled to 300 twips, less than its two 200-twip corners: each corner takes its
    // share of the room, k = 300 / 401 in 16.16, so the corners meet at 150.
    object->matrix.setComponents(0, 0, 0.5, 0, 0, 0.5);
    ASSERT_TRUE(Scale9Mapping::compute(mapping, *object, identity, grid));
    Zunder::SPOINT left, right, corner;
    mapping.mapPoint({kCell, kCell}, left);
    mapping.mapPoint({2 * kCell, 2 * kCell}, right);
    mapping.mapPoint({0, 0}, corner);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(left.x, 150);
    EXPECT_EQ(right.x, 150);
    EXPECT_EQ(left.y, 150);
}

}  // namespace
}  // namespace rendertest
