// Hit tests of display objects: seeded points against cairo's fill test of the same
// path (points within one twip of an edge left out), clip-depth masks, and the
// rejection of subtrees by their cached bounds against the full walk after each change.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "display/node/SearchRegion.h"
#include "player/core/ClipProperty.h"
#include "tests/display/RenderedMovie.h"
#include "tools/swf/SolidShape.h"

namespace {

using namespace coreplayer;
namespace sw = swfwriter;

// A five-pointed star crossing itself and a blob of curves overlapping it, one fill.
sw::Shape starAndBlob() {
    // The star and the blob share one fill, so where they overlap, the outline encloses points
    // twice and tests the fill rule too.
    sw::Shape shape = sw::solidShape(1, sw::Rgba{0, 0, 0, 255});
    for (int i = 0; i <= 5; ++i) {
        // Steps of two corners visit corners 0, 2, 4, 1, 3 and 0, so the lines cross each other.
        // Step 5 has the same angle as step 0 and ends exactly on the start point, (0, -900).
        const double angle = -M_PI / 2 + 2 * M_PI * double((i * 2) % 5) / 5;
        const int32_t x = int32_t(std::lround(900 * std::cos(angle))),
                      y = int32_t(std::lround(900 * std::sin(angle)));
        if (i == 0)
            shape.path.moveTo(x, y);
        else
            shape.path.lineTo(x, y);
    }
    // Four curves return to (1100, 0), so this second contour is closed as well.
    shape.path.moveTo(1100, 0)
        .curveTo(1100, 700, 500, 700)
        .curveTo(-100, 700, 0, 200)
        .curveTo(100, -300, 600, -300)
        .curveTo(1100, -300, 1100, 0);
    return shape;
}

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty), the factors being plain numbers and the
// translation twips.
struct Placement {
    double a, b, c, d;
    int32_t tx, ty;
};

// The shape's outline in stage twips through the placement, as cairo draws it.
void tracePath(cairo_t* cr, const sw::Shape& shape, const Placement& m) {
    auto map = [&](double x, double y) {
        return std::pair{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
    };
    // The last point is kept in shape coordinates and mapped again when a curve needs its start.
    double lastX = 0, lastY = 0;
    for (const sw::ShapeRecord& record : shape.path.records) {
        if (const auto* change = std::get_if<sw::StyleChange>(&record)) {
            // A style change without a move doesn't lift the pen, so the contour goes on.
            if (!change->move) continue;
            lastX = change->moveX, lastY = change->moveY;
            const auto [x, y] = map(lastX, lastY);
            // Closes the contour before this one. At the first move the path is empty and the call
            // does nothing; the last contour is closed after the loop.
            cairo_close_path(cr);
            cairo_move_to(cr, x, y);
            continue;
        }
        const auto& edge = std::get<sw::Edge>(record);
        const auto [x, y] = map(edge.x, edge.y);
        if (edge.curved) {
            // Cairo has only cubic curves, so each control point goes two thirds of the way from
            // an end to the quadratic's control point. The blob's first curve, (1100, 0) to (500,
            // 700) around (1100, 700), gets (1100, 466.7) and (900, 700) before the mapping.
            const auto [x0, y0] = map(lastX, lastY);
            const auto [qx, qy] = map(edge.controlX, edge.controlY);
            cairo_curve_to(cr, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x + 2.0 / 3 * (qx - x),
                           y + 2.0 / 3 * (qy - y), x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
        lastX = edge.x, lastY = edge.y;
    }
    cairo_close_path(cr);
}

// Four device AA units per twip, so that the rounding of edges to whole units stays
// well inside the twip by which points keep away from edges.
struct HitMovie {
    HitMovie(const sw::MovieDescription& description) {
        player.rootMovie = &movie;
        const std::vector<uint8_t> file = sw::writeMovie(description);
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        const Zunder::SRECT frame = {0, description.frameSize.xmax, 0, description.frameSize.ymax};
        // The view has the same numbers as the frame, so the exact fit stretches neither axis.
        player.displayList.updateStageMatrix(frame, {0, frame.xmax, 0, frame.ymax}, 2,
                                             DisplayList::kExactFit);
    }
    // Members are built in the order declared: the player must come before the movie, which is
    // created with its address.
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
};

TEST(HitTest, SeededPointsAgreeWithTheFillTestOfTheSamePath) {
    const Placement placement{
        0.8 * std::cos(0.4), 0.8 * std::sin(0.4), -1.1 * std::sin(0.4), 1.1 * std::cos(0.4), 2000, 1500};
    sw::MovieDescription description;
    description.version = 10;
    description.frameSize = sw::Rect{0, 4000, 0, 3000};
    sw::PlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = sw::Matrix{int32_t(std::lround(placement.a * 65536)),
                              int32_t(std::lround(placement.b * 65536)),
                              int32_t(std::lround(placement.c * 65536)),
                              int32_t(std::lround(placement.d * 65536)),
                              placement.tx,
                              placement.ty};
    // The matrix read back from its 16.16 fixed values, so that cairo gets the rounding the movie
    // has: a is about 0.7368488, is written as 48290 and comes back as about 0.7368469.
    const Placement written{place.matrix->a / 65536.0,
                            place.matrix->b / 65536.0,
                            place.matrix->c / 65536.0,
                            place.matrix->d / 65536.0,
                            placement.tx,
                            placement.ty};
    const sw::Shape shape = starAndBlob();
    description.frames.push_back(sw::Frame{std::nullopt, {shape, place}});
    HitMovie movie(description);

    // One pixel is enough, since nothing is painted: cairo's fill and stroke queries look at the
    // path alone, not at the surface's size.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // Cairo's default winding rule would fill the middle of the star, which even-odd leaves empty.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // A line two twips wide reaches one twip to each side of an edge, which makes cairo_in_stroke
    // the test for points too near to one.
    cairo_set_line_width(cr, 2.0);
    tracePath(cr, shape, written);
    std::mt19937 random(133);
    int tested = 0, inside = 0;
    for (int i = 0; i < 1000; ++i) {
        // Remainders of the raw generator give the same points with every standard library, which
        // the standard distributions don't promise. They cover x 600 to 3399 and y 200 to 2799.
        const int32_t x = 600 + int32_t(random() % 2800), y = 200 + int32_t(random() % 2600);
        if (cairo_in_stroke(cr, x, y)) continue;
        const bool expected = cairo_in_fill(cr, x, y);
        const bool hit = movie.player.displayList.hitTestPoint({x, y}, false) != nullptr;
        ASSERT_EQ(hit, expected) << "point " << x << "," << y;
        ++tested;
        inside += expected;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Without these floors the loop could pass by skipping nearly every point, or by finding none
    // of them inside.
    EXPECT_GT(tested, 950);
    EXPECT_GT(inside, 100);
}

sw::Shape square(uint16_t id, int32_t size) {
    sw::Shape shape;
    shape.id = id;
    sw::FillStyle fill;
    fill.color = sw::Rgba{0, 0, 255, 255};
    shape.styles.fills.push_back(fill);
    // Fill 1 is the first in the list, as 0 means no fill. The corner lies at the origin, so a
    // placement's translation is the square's top left corner.
    shape.path.fill0(1).moveTo(0, 0).lineTo(size, 0).lineTo(size, size).lineTo(0, size).lineTo(0, 0);
    return shape;
}

TEST(HitTest, AClipDepthMaskHidesItsSiblingsOutsideItself) {
    // The mask (0..1000) clips depth 2 (a square at 500..2500) and not depth 3 (at 3000).
    sw::MovieDescription description;
    description.version = 10;
    description.frameSize = sw::Rect{0, 4000, 0, 4000};
    sw::PlaceObject mask = rendertest::placement(1, 1, 0, 0);
    mask.clipDepth = 2;
    description.frames.push_back(
        sw::Frame{std::nullopt,
                  {square(1, 1000), square(2, 2000), mask, rendertest::placement(2, 2, 500, 500),
                   rendertest::placement(2, 3, 3000, 3000)}});
    HitMovie movie(description);
    struct Case {
        int32_t x, y;
        int depth;  // of the object hit, 0 for none
    };
    // In turn: inside both the mask and the square at depth 2; in that square but outside the
    // mask; in the mask alone, which is no hit itself; and in the square at depth 3, which the
    // mask leaves alone.
    for (const Case& c : {Case{700, 700, 2}, Case{1500, 1500, 0}, Case{200, 200, 0}, Case{3500, 3500, 3}}) {
        SObject* hit = movie.player.displayList.hitTestPoint({c.x, c.y}, false);
        EXPECT_EQ(hit ? hit->depth : 0, c.depth) << c.x << "," << c.y;
    }
}

// The object the full walk finds at a stage point, no subtree rejected by its bounds.
SObject* hitByFullWalk(DisplayList& list, Zunder::SPOINT stagePoint) {
    list.calc();
    Zunder::SPOINT device;
    // hitTestPoint takes stage twips but hitTestTree a device point, so the point goes through the
    // current stage matrix, which one of the cases below changes.
    list.stageMatrix.transformPoint(stagePoint, device);
    RenderContext stage;
    stage.matrix = list.stageMatrix;
    stage.colorTransform = list.stageColorTransform;
    SObject* hit = nullptr;
    list.getRoot()->hitTestTree(hit, stage, nullptr, device, nullptr, false, false, false);
    return hit;
}

TEST(HitTest, SubtreeBoundsRejectNothingTheFullWalkFindsAfterEachChange) {
    // A sprite of two small squares and a large square beside it; frame 2 puts the small
    // square's character in the large one's place.
    sw::MovieDescription description;
    description.version = 10;
    description.frameSize = sw::Rect{0, 4000, 0, 3000};
    // On the stage the small squares cover x 500 to 1500 and 1700 to 2700, y 500 to 1500, and the
    // large one x 1900 to 3900, y 900 to 2900. The second small square and the large one overlap,
    // so the order of the objects counts too.
    sw::Sprite sprite;
    sprite.id = 10;
    sprite.frames.push_back(
        sw::Frame{std::nullopt, {rendertest::placement(1, 1, 0, 0), rendertest::placement(1, 2, 1200, 0)}});
    description.frames.push_back(
        sw::Frame{std::nullopt,
                  {square(1, 1000), square(2, 2000), sprite, rendertest::placement(10, 1, 500, 500),
                   rendertest::placement(2, 2, 1900, 900)}});
    // A move that names a character and gives no matrix swaps the character and keeps the place:
    // the square at 1900, 900 shrinks from 2000 to 1000 twips a side.
    sw::PlaceObject replace;
    replace.move = true;
    replace.depth = 2;
    replace.characterId = 1;
    description.frames.push_back(sw::Frame{std::nullopt, {replace}});

    struct Nodes {
        SObject* level;
        SObject* sprite;
        SObject* large;
    };
    // 0x10000 is a scale of one. The first case thus only moves a child, to x 3000 to 4000 and y
    // 2300 to 3300 on the stage, wholly outside the sprite's earlier bounds, so bounds left from
    // before the change would reject it.
    auto scaled = [](int32_t scale, int32_t x, int32_t y) {
        Zunder::MATRIX m;
        m.setFixedScale(scale, scale);
        m.tx = x, m.ty = y;
        return m;
    };
    struct Case {
        const char* change;
        std::function<void(HitMovie&, const Nodes&)> apply;
    };
    const Case cases[] = {
        {"a nested child moves",
         [&](HitMovie&, const Nodes& n) { n.sprite->firstChild->setMatrix(scaled(0x10000, 2500, 1800)); }},
        {"a sprite scales",
         [&](HitMovie&, const Nodes& n) { n.sprite->setMatrix(scaled(0x20000, 100, 100)); }},
        {"a child changes parent",
         [](HitMovie& m, const Nodes& n) { m.player.addChildAt(n.sprite->firstChild, n.large, 0, false); }},
        {"a sprite hides",
         [](HitMovie& m, const Nodes& n) { m.player.setClipPropertyByIndex(n.sprite, kVisibility, 0); }},
        {"an object is removed",
         [](HitMovie& m, const Nodes& n) { m.player.removeObjectAtDepth(n.level, 2); }},
        {"the stage rescales",
         [](HitMovie& m, const Nodes&) {
             // Half the view for the same frame halves the device units per twip. The grid of
             // points is in stage twips and stays valid.
             m.player.displayList.updateStageMatrix({0, 4000, 0, 3000}, {0, 2000, 0, 1500}, 2,
                                                    DisplayList::kExactFit);
         }},
        {"the next frame replaces a character", [](HitMovie& m, const Nodes&) { m.movie.advance(); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a new movie, so no change builds on an earlier one.
        HitMovie movie(description);
        DisplayList& list = movie.player.displayList;
        const Nodes nodes{movie.movie.rootObject, movie.movie.rootObject->childAtDepth(1),
                          movie.movie.rootObject->childAtDepth(2)};
        ASSERT_TRUE(nodes.sprite && nodes.large && nodes.sprite->firstChild);
        auto compareAll = [&](const char* when) {
            int hits = 0;
            for (int32_t y = 0; y <= 3000; y += 50) {
                for (int32_t x = 0; x <= 4000; x += 50) {
                    // The search that uses the bounds runs first, so after a change it meets the
                    // tree before the calc() in hitByFullWalk does.
                    SObject* hit = list.hitTestPoint({x, y}, false);
                    hits += hit != nullptr;
                    EXPECT_EQ(hit, hitByFullWalk(list, {x, y}))
                        << c.change << ", " << when << " at " << x << "," << y;
                }
            }
            // Two searches that both find nothing would agree at every point.
            EXPECT_GT(hits, 0) << c.change << ", " << when;
        };
        compareAll("before");
        // The first pass must leave the bounds cached, or the second would compute them anew and
        // not show whether the change made them stale.
        EXPECT_TRUE(list.getRoot()->subtreeBoundsCurrent) << c.change;
        c.apply(movie, nodes);
        compareAll("after");
    }
}

}  // namespace

namespace {

TEST(HitTest, ATouchNearASmallObjectFindsItAsTheCandidateAtItsNearestCorner) {
    sw::MovieDescription description;
    description.version = 10;
    description.frameSize = sw::Rect{0, 4000, 0, 4000};
    description.frames.push_back(
        sw::Frame{std::nullopt, {square(1, 100), rendertest::placement(1, 1, 1000, 1000)}});
    HitMovie movie(description);
    DisplayList& list = movie.player.displayList;
    list.calc();
    // Four AA units per twip: the touch at (1300, 1050) twips, 400 twips around it.
    const Zunder::SPOINT touch{1300 * 4, 1050 * 4};
    SearchRegion region;
    // 1600 units are the 400 twips around the touch, and 16000 is the 4000 twip stage.
    region.init(touch, 1600, 1600, {0, 16000, 0, 16000});
    RenderContext stage;
    stage.matrix = list.stageMatrix;
    SObject* hit = nullptr;
    list.getRoot()->hitTestTree(hit, stage, nullptr, touch, &region, false, false);
    // The touch is 200 twips right of the square, so the walk reports no hit and leaves what it
    // found nearby in the region.
    EXPECT_EQ(hit, nullptr);
    SObject* shape = movie.movie.rootObject->firstChild;
    ASSERT_EQ(region.candidate, shape);
    EXPECT_EQ(region.candidatePoint.x, 1100 * 4);
    // The touch's y, 1050, is halfway between the corners at 1000 and 1100, so either may be
    // chosen.
    EXPECT_TRUE(region.candidatePoint.y == 1000 * 4 || region.candidatePoint.y == 1100 * 4)
        << region.candidatePoint.y;
    EXPECT_LT(region.bestDistance, 1600);
    // The square's right side is 200 twips away, or 800 units, and no corner can be nearer than
    // that.
    EXPECT_GE(region.bestDistance, 800);
}

}  // namespace
