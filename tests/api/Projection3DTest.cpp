// Display objects turned in 3D on the stage: a sprite whose rotationY a script sets is
// drawn as the projection of its flat surface through the root's 55-degree projection
// about the stage centre, and its hit tests and globalToLocal go through the same
// geometry; a 2D matrix ends the 3D drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/CachedSurface.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/Surface3D.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "player/script/PlayerErrorId.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/api/FilterStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int32_t kStageW = FilterStageWorld::kStageWidth;
constexpr int32_t kStageH = FilterStageWorld::kStageHeight;
// The square: 20 pixels wide at (22, 14) on the stage.
constexpr int32_t kSquareX = 22, kSquareY = 14, kSquareSide = 20;
constexpr uint32_t kSquareBlue = 0xFF1428DC;

std::vector<uint8_t> squareMovie() {
    constexpr int32_t kUnit = 0x10000;
    sw::Shape square = sw::solidShape(1, sw::Rgba{20, 40, 220, 255}, 0, sw::Rgba{0, 0, 0, 0});
    const int32_t side = kSquareSide * 20;
    square.path.moveTo(0, 0).lineTo(side, 0).lineTo(side, side).lineTo(0, side).lineTo(0, 0);
    sw::PlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = sw::Matrix{kUnit, 0, 0, kUnit, kSquareX * 20, kSquareY * 20};
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, kStageW * 20, 0, kStageH * 20};
    movie.frames.push_back(sw::Frame{std::nullopt, {square, place}});
    return sw::writeMovie(movie);
}

// Where a point of the object's plane lands on the stage, in pixels, from the object's
// 3D matrix (twips) and the projection of a 55-degree view over the stage about its
// centre: the plane z = 0 is at the focal length, so it keeps its size.
struct StagePoint {
    double x, y;
};
// A field of view, centre and width of their own change all three.
struct OwnView {
    double degrees = 55, cx = kStageW / 2.0, cy = kStageH / 2.0, halfWidth = kStageW / 2.0;
};
StagePoint projectedPixel(const Zunder::MATRIX3D& m, double xPixels, double yPixels, OwnView view = {}) {
    const double x = xPixels * 20, y = yPixels * 20;
    const double px = (m.m[0] * x + m.m[4] * y + m.m[12]) / 20;
    const double py = (m.m[1] * x + m.m[5] * y + m.m[13]) / 20;
    const double pz = (m.m[2] * x + m.m[6] * y + m.m[14]) / 20;
    const double focal = view.halfWidth / std::tan(view.degrees * std::numbers::pi / 360.0);
    const double cx = view.cx, cy = view.cy;
    return {cx + focal * (px - cx) / (focal + pz), cy + focal * (py - cy) / (focal + pz)};
}

class Projection3DTest : public FilterStageWorld {
protected:
    std::vector<uint8_t> movieFile() override { return squareMovie(); }
    coreplayer::SObject* squareNode() { return movieRootOf(player->displayList)->firstChild; }
    Atom square() {
        if (!m_square) m_square = keep(placedScriptObject(*this, *player, squareNode(), "Shape"));
        return m_square;
    }
    coreplayer::Surface3D* projected() {
        coreplayer::CachedSurface* surface = squareNode()->aux().cachedSurface;
        return surface ? surface->surface3D.get() : nullptr;
    }
    int32_t aa() { return player->displayList.getAntialiasScale(); }
    static uint32_t at(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
        return frame[size_t(y) * kStageW + x];
    }
    bool hits(double x, double y) { return hitsShape(square(), x, y); }
    bool hitsShape(Atom object, double x, double y) {
        return call(object, "hitTestPoint", {number(x), number(y), kTrueAtom}) == kTrueAtom;
    }
    // `stage` lies over `local` (pixels) of `object`: globalToLocal answers it and the
    // object's shape is hit there.
    void expectStagePointOver(Atom object, StagePoint stage, StagePoint local) {
        const Atom point =
            keep(construct(definition("Point", "vantor.geom"), {number(stage.x), number(stage.y)}));
        const Atom at = call(object, "globalToLocal", {point});
        EXPECT_NEAR(core->toNumber(get(at, "x")), local.x, 0.1);
        EXPECT_NEAR(core->toNumber(get(at, "y")), local.y, 0.1);
        EXPECT_TRUE(hitsShape(object, stage.x, stage.y));
    }
    // local3DToGlobal of `local` (pixels, z 0) answers `stage` to whole device AA units,
    // then twips; the answer is given back.
    StagePoint expectLocal3DToGlobal(Atom object, StagePoint local, StagePoint stage) {
        const Atom vector = keep(
            construct(definition("Vector3D", "vantor.geom"), {number(local.x), number(local.y), number(0)}));
        const Atom global = keep(call(object, "local3DToGlobal", {vector}));
        const StagePoint answer{core->toNumber(get(global, "x")), core->toNumber(get(global, "y"))};
        EXPECT_NEAR(answer.x, stage.x, 1.0 / aa() + 0.05);
        EXPECT_NEAR(answer.y, stage.y, 1.0 / aa() + 0.05);
        return answer;
    }
    // The corners of `node`'s surface rectangle (its content bounds, local AA units, as
    // pixels) through `m` and `view` are the polygon its projection stored: bottom-left,
    // bottom-right, top-right, top-left.
    void expectProjectedCorners(coreplayer::SObject* node, const Zunder::MATRIX3D& m, OwnView view = {}) {
        const coreplayer::CachedSurface& surface = *node->aux().cachedSurface;
        ASSERT_NE(surface.surface3D, nullptr);
        const coreplayer::Surface3D& projection = *surface.surface3D;
        ASSERT_EQ(projection.vertexCount, 4);
        const double left = double(surface.contentBounds.xmin) / aa(),
                     top = double(surface.contentBounds.ymin) / aa();
        const double right = left + surface.width, bottom = top + surface.height;
        const StagePoint corners[4] = {
            projectedPixel(m, left, bottom, view), projectedPixel(m, right, bottom, view),
            projectedPixel(m, right, top, view), projectedPixel(m, left, top, view)};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(projection.vertices[i].x / aa(), corners[i].x, 0.05);
            EXPECT_NEAR(projection.vertices[i].y / aa(), corners[i].y, 0.05);
        }
    }

private:
    Atom m_square = 0;
};

TEST_F(Projection3DTest, TheRootProjectionIsFiftyFiveDegreesOverTheStage) {
    coreplayer::ProjectionParams* projection = player->displayList.rootProjection();
    ASSERT_NE(projection, nullptr);
    const int32_t scale = aa();
    EXPECT_EQ(projection->halfWidth, scale * kStageW / 2);
    EXPECT_EQ(projection->halfHeight, scale * kStageH / 2);
    EXPECT_FLOAT_EQ(projection->scaledCentreX, float(scale * kStageW / 2));
    EXPECT_FLOAT_EQ(projection->scaledCentreY, float(scale * kStageH / 2));
    EXPECT_NEAR(projection->focalLength, projection->halfWidth / std::tan(55.0 * std::numbers::pi / 360.0),
                0.01);
}

// The corners of the turned square's surface land where the projection from the
// field of view and the projection centre puts them, and the frame shows the square
// inside that polygon only.
TEST_F(Projection3DTest, ASpriteTurnedAboutYProjectsItsCornersThroughTheRootProjection) {
    const std::vector<uint32_t> flat = wholeFrame();
    EXPECT_EQ(at(flat, kSquareX + kSquareSide - 2, kSquareY + 10), kSquareBlue);
    set(square(), "rotationY", number(45));
    const std::vector<uint32_t> turned = nextFrame();
    const Zunder::MATRIX3D& m = squareNode()->transform3D->matrix;
    expectProjectedCorners(squareNode(), m);
    // The turned square is narrower: its right side is gone, its middle stays blue.
    const StagePoint rightEdge = projectedPixel(m, kSquareSide, kSquareSide / 2.0);
    ASSERT_LT(rightEdge.x, kSquareX + kSquareSide - 4);
    EXPECT_EQ(at(turned, kSquareX + kSquareSide - 2, kSquareY + 10), 0u);
    const StagePoint middle = projectedPixel(m, kSquareSide / 2.0, kSquareSide / 2.0);
    EXPECT_EQ(at(turned, int32_t(middle.x), int32_t(middle.y)), kSquareBlue);
    EXPECT_EQ(wholeFrame(), turned) << "the changed area covered the projected drawing";
}

// Drawn into a bitmap of the stage's size, the turned square is projected as on the
// stage, and the drawing leaves its on-stage projection and the frame as they were.
TEST_F(Projection3DTest, DrawingATurnedSquareIntoABitmapLeavesItsStageProjectionAsItWas) {
    set(square(), "rotationY", number(45));
    const std::vector<uint32_t> turned = nextFrame();
    const coreplayer::Surface3D* onStage = projected();
    ASSERT_NE(onStage, nullptr);
    std::vector<Zunder::Vector4> vertices(onStage->vertices, onStage->vertices + onStage->vertexCount);
    const Atom scene = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {number(kStageW), number(kStageH), kTrueAtom, number(0)}));
    call(bitmap, "draw", {scene});
    const Zunder::MATRIX3D& m = squareNode()->transform3D->matrix;
    const StagePoint middle = projectedPixel(m, kSquareSide / 2.0, kSquareSide / 2.0);
    auto pixel = [&](int32_t x, int32_t y) {
        return uint32_t(core->toInt32(call(bitmap, "getPixel32", {number(x), number(y)})));
    };
    EXPECT_EQ(pixel(int32_t(middle.x), int32_t(middle.y)), kSquareBlue);
    EXPECT_EQ(pixel(kSquareX + kSquareSide - 2, kSquareY + 10), 0u);
    ASSERT_EQ(projected(), onStage);
    ASSERT_EQ(onStage->vertexCount, int32_t(vertices.size()));
    for (int32_t i = 0; i < onStage->vertexCount; ++i) {
        EXPECT_EQ(onStage->vertices[i].x, vertices[size_t(i)].x) << i;
        EXPECT_EQ(onStage->vertices[i].y, vertices[size_t(i)].y) << i;
    }
    EXPECT_EQ(nextFrame(), turned);
    EXPECT_EQ(wholeFrame(), turned);
}

// Drawn into a bitmap through a clip, 3D content is seen through 55 degrees over the
// clip about half the clip's size: the turned square's near side, which the stage's view
// puts under x = 38, comes out past x = 41 over a 48-pixel clip.
TEST_F(Projection3DTest, DrawnIntoABitmapA3DObjectIsProjectedAboutTheClipsCentre) {
    set(square(), "rotationY", number(45));
    const std::vector<uint32_t> turned = nextFrame();
    const Atom scene = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {number(kStageW), number(kStageH), kTrueAtom, number(0)}));
    constexpr int32_t kClip = 48;
    const Atom clip = keep(construct(definition("Rectangle", "vantor.geom"),
                                     {number(0), number(0), number(kClip), number(kClip)}));
    call(bitmap, "draw", {scene, kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, clip});
    auto pixel = [&](double x, double y) {
        return uint32_t(
            core->toInt32(call(bitmap, "getPixel32", {number(std::floor(x)), number(std::floor(y))})));
    };
    const Zunder::MATRIX3D& m = squareNode()->transform3D->matrix;
    const OwnView clipView{55, kClip / 2.0, kClip / 2.0, kClip / 2.0};
    const StagePoint nearSide = projectedPixel(m, kSquareSide, kSquareSide / 2.0, clipView);
    const StagePoint stageNearSide = projectedPixel(m, kSquareSide, kSquareSide / 2.0);
    ASSERT_GT(nearSide.x, stageNearSide.x + 3) << "the two views put the side apart";
    ASSERT_LT(nearSide.x, kClip - 2);
    EXPECT_EQ(pixel(nearSide.x - 1, nearSide.y), kSquareBlue);
    // The surface's transparent margin blurs the edge's next pixel.
    EXPECT_EQ(pixel(nearSide.x + 2, nearSide.y), 0u);
    EXPECT_EQ(pixel(stageNearSide.x + 1, nearSide.y), kSquareBlue) << "past where the stage's view ends";
    const StagePoint middle = projectedPixel(m, kSquareSide / 2.0, kSquareSide / 2.0, clipView);
    EXPECT_EQ(pixel(middle.x, middle.y), kSquareBlue);
    // The near side's top and bottom spread about the clip's centre row.
    const StagePoint nearTop = projectedPixel(m, kSquareSide, 0, clipView);
    EXPECT_EQ(pixel(nearSide.x - 1, nearTop.y + 1), kSquareBlue);
    EXPECT_EQ(pixel(nearSide.x - 1, nearTop.y - 2), 0u);
    EXPECT_EQ(nextFrame(), turned) << "the stage's projection is its own again";
}

// The area a bitmap draw reports changed holds every pixel it painted, also where the
// projection of a turned square reaches past its flat bounds: its near side grows towards
// the viewer, above, below and right of the unturned square.
TEST_F(Projection3DTest, TheAreaABitmapDrawReportsHoldsEveryPixelOfItsProjection) {
    set(square(), "rotationY", number(60));
    nextFrame();
    for (const int32_t quality : {1, 2, 4}) {
        SCOPED_TRACE(quality);
        const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                           {number(kStageW), number(kStageH), kTrueAtom, number(0)}));
        render::BitmapDataCore& pixels = *static_cast<BitmapDataObject*>(atomObject(bitmap))->sharedCore();
        ASSERT_NE(pixels.writableCanvas(), nullptr);
        coreplayer::BitmapDrawTransform transform;
        transform.clip = Zunder::SRECT{0, kStageW, 0, kStageH};
        transform.quality = quality;
        const Zunder::SRECT changed = player->displayList.bitmapDrawing().drawObject(
            *movieRootOf(player->displayList), *pixels.writableCanvas(), transform);
        ASSERT_FALSE(changed.isEmpty());
        int32_t painted = 0;
        for (int32_t y = 0; y < kStageH; ++y) {
            for (int32_t x = 0; x < kStageW; ++x) {
                if (pixels.getPixel32(x, y) == 0) continue;
                ++painted;
                EXPECT_TRUE(x >= changed.xmin && x < changed.xmax && y >= changed.ymin && y < changed.ymax)
                    << "painted (" << x << ", " << y << ") outside [" << changed.xmin << ", " << changed.xmax
                    << ") x [" << changed.ymin << ", " << changed.ymax << ")";
            }
        }
        EXPECT_GT(painted, 100);
    }
}

// Hit tests, globalToLocal and local3DToGlobal go through the same projection as the
// drawing, and globalToLocal3D brings local3DToGlobal's answer back onto the plane.
TEST_F(Projection3DTest, StagePointsMapOntoTheTurnedPlane) {
    set(square(), "rotationY", number(45));
    nextFrame();
    const Zunder::MATRIX3D& m = squareNode()->transform3D->matrix;
    const Atom pointClass = definition("Point", "vantor.geom");
    for (const StagePoint c : {StagePoint{4, 5}, StagePoint{15, 12}, StagePoint{10, 18}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const StagePoint stage = projectedPixel(m, c.x, c.y);
        expectStagePointOver(square(), stage, c);
        const StagePoint global = expectLocal3DToGlobal(square(), c, stage);
        const Atom back = keep(call(square(), "globalToLocal3D",
                                    {keep(construct(pointClass, {number(global.x), number(global.y)}))}));
        EXPECT_NEAR(core->toNumber(get(back, "x")), c.x, 0.5);
        EXPECT_NEAR(core->toNumber(get(back, "y")), c.y, 0.5);
    }
    EXPECT_FALSE(hits(kSquareX + kSquareSide - 1, kSquareY + 10)) << "covered only while flat";
}

// globalToLocal follows the stage point onto the plane unrounded: at the corners of a
// plane turned about both axes, where the projection stretches most, it answers the
// point within the twips the point and the answer are held in.
TEST_F(Projection3DTest, GlobalToLocalIsExactAtTheCornersOfATurnedPlane) {
    set(square(), "rotationY", number(50));
    set(square(), "rotationX", number(35));
    nextFrame();
    const Zunder::MATRIX3D& m = squareNode()->transform3D->matrix;
    const Atom pointClass = definition("Point", "vantor.geom");
    double worst = 0;
    for (double y = 0; y <= kSquareSide; y += kSquareSide / 4.0) {
        for (double x = 0; x <= kSquareSide; x += kSquareSide / 4.0) {
            const StagePoint stage = projectedPixel(m, x, y);
            const Atom local = call(square(), "globalToLocal",
                                    {keep(construct(pointClass, {number(stage.x), number(stage.y)}))});
            worst = std::max({worst, std::abs(core->toNumber(get(local, "x")) - x),
                              std::abs(core->toNumber(get(local, "y")) - y)});
        }
    }
    // A device unit is a quarter pixel; rounding the point to one moved it up to 0.18.
    EXPECT_LT(worst, 0.07);
}

// A scroll rectangle on a 2D ancestor moves the 3D object's plane with the content it
// scrolls: the drawing, globalToLocal and local3DToGlobal all see it moved.
TEST_F(Projection3DTest, AnAncestorsScrollRectangleMovesThePlane) {
    const Atom root = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    set(root, "scrollRect",
        keep(construct(definition("Rectangle", "vantor.geom"),
                       {number(5), number(3), number(200), number(200)})));
    set(square(), "rotationY", number(45));
    const std::vector<uint32_t> frame = nextFrame();
    Zunder::MATRIX3D m = squareNode()->transform3D->matrix;
    m.m[12] -= 5 * 20;
    m.m[13] -= 3 * 20;
    const StagePoint middle = projectedPixel(m, kSquareSide / 2.0, kSquareSide / 2.0);
    EXPECT_EQ(at(frame, int32_t(middle.x), int32_t(middle.y)), kSquareBlue);
    for (const StagePoint c : {StagePoint{3, 4}, StagePoint{16, 15}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const StagePoint stage = projectedPixel(m, c.x, c.y);
        expectStagePointOver(square(), stage, c);
        expectLocal3DToGlobal(square(), c, stage);
    }
    // Relative to the scrolled root the square's matrix is its own.
    const Atom own = keep(get(keep(get(keep(get(square(), "transform")), "matrix3D")), "rawData"));
    const Atom relative =
        keep(get(keep(call(keep(get(square(), "transform")), "getRelativeMatrix3D", {root})), "rawData"));
    for (int i : {12, 13, 14}) {
        const std::string index = std::to_string(i);
        EXPECT_NEAR(core->toNumber(get(relative, index.c_str())), core->toNumber(get(own, index.c_str())),
                    1e-3)
            << i;
    }
}

// A 3D object inside a 3D container is not painted into the container's flat pixels
// but projected through the container's matrix after its own.
TEST_F(Projection3DTest, A3DChildOfA3DContainerIsProjectedThroughBoth) {
    const Atom clip = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    set(clip, "rotationY", number(30));
    set(square(), "rotationX", number(-25));
    const std::vector<uint32_t> frame = nextFrame();
    Zunder::MATRIX3D both;
    Zunder::MATRIX3D::concat(both, squareNode()->transform3D->matrix,
                             movieRootOf(player->displayList)->transform3D->matrix);
    expectProjectedCorners(squareNode(), both);
    const StagePoint middle = projectedPixel(both, kSquareSide / 2.0, kSquareSide / 2.0);
    EXPECT_EQ(at(frame, int32_t(middle.x), int32_t(middle.y)), kSquareBlue);
    EXPECT_EQ(wholeFrame(), frame);
}

// A child growing inside a 3D sprite grows the sprite's surface: the next frame shows
// the grown drawing projected, and equals a fresh drawing of the same scene.
TEST_F(Projection3DTest, AGrowingChildGrowsTheProjectedSurface) {
    const Atom clip = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    set(clip, "rotationY", number(30));
    nextFrame();
    coreplayer::SObject* root = movieRootOf(player->displayList);
    const int32_t narrow = root->aux().cachedSurface->width;
    set(square(), "scaleX", number(2));
    const std::vector<uint32_t> frame = nextFrame();
    EXPECT_EQ(root->aux().cachedSurface->width, narrow + kSquareSide);
    expectProjectedCorners(root, root->transform3D->matrix);
    Zunder::MATRIX3D placement, both;
    placement.setFromMATRIX(squareNode()->matrix);
    Zunder::MATRIX3D::concat(both, placement, root->transform3D->matrix);
    const StagePoint grown = projectedPixel(both, kSquareSide * 0.8, kSquareSide / 2.0);
    EXPECT_EQ(at(frame, int32_t(grown.x), int32_t(grown.y)), kSquareBlue);
    EXPECT_EQ(wholeFrame(), frame);
}

// Hit tests reach a 3D object inside a 3D container on its own plane: the square turned
// 60 degrees about x shows half its height, and a point below that half misses it
// though the square laid flat in the container's plane would cover it.
TEST_F(Projection3DTest, A3DChildIsHitOnItsOwnPlane) {
    const Atom clip = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    set(clip, "rotationY", number(30));
    set(square(), "rotationX", number(60));
    nextFrame();
    Zunder::MATRIX3D both, flat;
    const Zunder::MATRIX3D& container = movieRootOf(player->displayList)->transform3D->matrix;
    Zunder::MATRIX3D::concat(both, squareNode()->transform3D->matrix, container);
    Zunder::MATRIX3D placement;
    placement.setFromMATRIX(squareNode()->matrix);
    Zunder::MATRIX3D::concat(flat, placement, container);
    for (const StagePoint c : {StagePoint{4, 3}, StagePoint{10, 10}, StagePoint{16, 17}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        expectStagePointOver(square(), projectedPixel(both, c.x, c.y), c);
    }
    const StagePoint below = projectedPixel(flat, kSquareSide / 2.0, kSquareSide * 0.8);
    EXPECT_FALSE(hits(below.x, below.y));
}

// A 2D matrix ends the 3D drawing: the frame is the flat one again.
TEST_F(Projection3DTest, ATwoDimensionalMatrixEndsTheProjection) {
    const std::vector<uint32_t> flat = wholeFrame();
    set(square(), "rotationY", number(30));
    EXPECT_NE(nextFrame(), flat);
    const Atom placed =
        keep(construct(definition("Matrix", "vantor.geom"),
                       {number(1), number(0), number(0), number(1), number(kSquareX), number(kSquareY)}));
    set(get(square(), "transform"), "matrix", placed);
    EXPECT_EQ(squareNode()->transform3D, nullptr);
    EXPECT_EQ(projected(), nullptr);
    EXPECT_EQ(nextFrame(), flat);
}

// Transform.matrix3D: null in 2D; an assigned Matrix3D is bound and its changes move
// the object (pixels to twips) except for the row and column copies, which wait for the
// next change that pushes; a bound matrix cannot go to a second object, a singular one
// to none; unbinding leaves the matrix with the object's last values.
TEST_F(Projection3DTest, ABoundMatrix3DDrivesTheObjectsTransform) {
    const Atom transform = keep(get(square(), "transform"));
    EXPECT_EQ(get(transform, "matrix3D"), kNullObjectAtom);
    const Atom matrixClass = definition("Matrix3D", "vantor.geom");
    const Atom vector3DClass = definition("Vector3D", "vantor.geom");
    const Atom m = keep(construct(matrixClass));
    call(m, "appendRotation", {number(45), keep(get(vector3DClass, "Y_AXIS"))});
    call(m, "appendTranslation", {number(kSquareX), number(kSquareY), number(0)});
    set(transform, "matrix3D", m);
    ASSERT_NE(squareNode()->transform3D, nullptr);
    EXPECT_EQ(get(transform, "matrix3D"), m);
    EXPECT_EQ(get(transform, "matrix"), kNullObjectAtom);
    EXPECT_FLOAT_EQ(squareNode()->transform3D->matrix.m[12], kSquareX * 20.0f);
    const std::vector<uint32_t> frame = nextFrame();
    const StagePoint middle = projectedPixel(squareNode()->transform3D->matrix, 10, 10);
    EXPECT_EQ(at(frame, int32_t(middle.x), int32_t(middle.y)), kSquareBlue);
    EXPECT_EQ(at(frame, kSquareX + kSquareSide - 2, kSquareY + 10), 0u) << "drawn turned";

    call(m, "appendTranslation", {number(5), number(0), number(0)});
    EXPECT_FLOAT_EQ(squareNode()->transform3D->matrix.m[12], (kSquareX + 5) * 20.0f);
    call(m, "copyColumnFrom",
         {number(3), keep(construct(vector3DClass, {number(1), number(2), number(3), number(1)}))});
    EXPECT_FLOAT_EQ(squareNode()->transform3D->matrix.m[12], (kSquareX + 5) * 20.0f);
    call(m, "appendTranslation", {number(0), number(0), number(0)});
    EXPECT_FLOAT_EQ(squareNode()->transform3D->matrix.m[14], 60.0f);

    const Atom other = keep(construct(definition("Sprite", "vantor.display")));
    const Raised twice = raised([&] { set(keep(get(other, "transform")), "matrix3D", m); });
    EXPECT_EQ(twice.errorId, coreplayer::PlayerErrorId::Matrix3DAlreadyAssigned);
    const Atom zeros = keep(construct(matrixClass));
    call(zeros, "copyRowFrom", {number(0), keep(construct(vector3DClass))});
    const Raised singular = raised([&] { set(keep(get(other, "transform")), "matrix3D", zeros); });
    EXPECT_EQ(singular.errorId, coreplayer::PlayerErrorId::SingularRawMatrix);
    EXPECT_EQ(get(keep(get(other, "transform")), "matrix3D"), kNullObjectAtom) << "nothing changed";

    set(square(), "rotationX", number(10));
    set(transform, "matrix3D", kNullObjectAtom);
    EXPECT_EQ(squareNode()->transform3D, nullptr);
    EXPECT_NE(get(transform, "matrix"), kNullObjectAtom);
    const Atom position = keep(get(m, "position"));
    EXPECT_NEAR(core->toNumber(get(position, "x")), 1, 1e-5);
    EXPECT_NEAR(core->toNumber(get(position, "z")), 3, 1e-5);
}

// Relative to a parent at the stage origin, a 3D object's matrix is its own; an object
// not in 3D answers null.
TEST_F(Projection3DTest, GetRelativeMatrix3DMapsIntoTheOtherObjectsSpace) {
    const Atom root = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    const Atom transform = keep(get(square(), "transform"));
    EXPECT_EQ(call(transform, "getRelativeMatrix3D", {root}), kNullObjectAtom);
    set(square(), "rotationY", number(30));
    set(square(), "z", number(40));
    const Atom own = keep(get(keep(get(transform, "matrix3D")), "rawData"));
    const Atom relative = keep(get(keep(call(transform, "getRelativeMatrix3D", {root})), "rawData"));
    for (int i = 0; i < 16; ++i) {
        const std::string index = std::to_string(i);
        EXPECT_NEAR(core->toNumber(get(relative, index.c_str())), core->toNumber(get(own, index.c_str())),
                    1e-4)
            << i;
    }
    const Raised none = raised([&] { call(transform, "getRelativeMatrix3D", {kNullObjectAtom}); });
    EXPECT_EQ(none.errorId, coreplayer::PlayerErrorId::NullParameter);
}

// Assigning one object's transform to another: a 3D transform is copied and a Matrix3D
// bound to the receiver reads it at once; a 2D object's own projection is copied.
TEST_F(Projection3DTest, AnAssignedTransformBringsItsMatrix3DOrItsProjection) {
    const Atom sprite = definition("Sprite", "vantor.display");
    const Atom turned = keep(construct(sprite)), receiver = keep(construct(sprite));
    set(turned, "rotationY", number(30));
    set(turned, "z", number(40));
    set(receiver, "z", number(0));
    const Atom bound = keep(get(keep(get(receiver, "transform")), "matrix3D"));
    ASSERT_NE(bound, kNullObjectAtom);
    set(receiver, "transform", keep(get(turned, "transform")));
    const Atom want = keep(get(keep(get(keep(get(turned, "transform")), "matrix3D")), "rawData"));
    const Atom got = keep(get(bound, "rawData"));
    for (int i = 0; i < 16; ++i) {
        const std::string index = std::to_string(i);
        EXPECT_NEAR(core->toNumber(get(got, index.c_str())), core->toNumber(get(want, index.c_str())), 1e-4)
            << i;
    }
    EXPECT_NEAR(core->toNumber(get(receiver, "rotationY")), 30, 1e-3);

    const Atom flat = keep(construct(sprite)), takesProjection = keep(construct(sprite));
    const Atom pp = keep(construct(definition("PerspectiveProjection", "vantor.geom")));
    set(pp, "fieldOfView", number(100));
    set(keep(get(flat, "transform")), "perspectiveProjection", pp);
    EXPECT_EQ(get(keep(get(takesProjection, "transform")), "perspectiveProjection"), kNullObjectAtom);
    set(takesProjection, "transform", keep(get(flat, "transform")));
    const Atom copied = keep(get(keep(get(takesProjection, "transform")), "perspectiveProjection"));
    ASSERT_NE(copied, kNullObjectAtom);
    EXPECT_NEAR(core->toNumber(get(copied, "fieldOfView")), 100, 1e-6);
}

// A projection of its own on the movie root: the square turned about y is drawn through
// its field of view and about its centre.
TEST_F(Projection3DTest, AnOwnProjectionChangesTheDrawing) {
    const Atom root = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
    const Atom square3D = square();
    EXPECT_EQ(get(keep(get(square3D, "transform")), "perspectiveProjection"), kNullObjectAtom)
        << "only a root makes a default one";
    const Atom rootDefault = keep(get(keep(get(root, "transform")), "perspectiveProjection"));
    EXPECT_NEAR(core->toNumber(get(rootDefault, "fieldOfView")), 55, 1e-9);
    const Atom pp = keep(construct(definition("PerspectiveProjection", "vantor.geom")));
    set(pp, "fieldOfView", number(90));
    set(pp, "projectionCenter",
        keep(construct(definition("Point", "vantor.geom"), {number(10), number(40)})));
    set(keep(get(root, "transform")), "perspectiveProjection", pp);
    set(square3D, "rotationY", number(40));
    nextFrame();
    const Zunder::MATRIX3D& m = squareNode()->transform3D->matrix;
    expectProjectedCorners(squareNode(), m, OwnView{90, 10, 40});
    // The bound projection reads the root's own record.
    const Atom bound = keep(get(keep(get(root, "transform")), "perspectiveProjection"));
    EXPECT_NEAR(core->toNumber(get(bound, "fieldOfView")), 90, 1e-6);
    set(keep(get(root, "transform")), "perspectiveProjection", kNullObjectAtom);
    EXPECT_EQ(movieRootOf(player->displayList)->ownProjection, nullptr);
}

// A scene built by script inside a sprite turned in 3D: a 2D sprite holding a shape
// turned about x, and after it a large 2D red shape over the same place.
class Surface3DChainTest : public Projection3DTest {
protected:
    Atom newShape(uint32_t rgb, double x, double y, double side) {
        const Atom shape = keep(construct(definition("Shape", "vantor.display")));
        const Atom graphics = keep(get(shape, "graphics"));
        call(graphics, "beginFill", {number(rgb)});
        call(graphics, "drawRect", {number(0), number(0), number(side), number(side)});
        set(shape, "x", number(x));
        set(shape, "y", number(y));
        return shape;
    }
    Atom newSprite(double x, double y) {
        const Atom sprite = keep(construct(definition("Sprite", "vantor.display")));
        set(sprite, "x", number(x));
        set(sprite, "y", number(y));
        return sprite;
    }
    coreplayer::SObject* node(Atom object) {
        return static_cast<DisplayObject*>(atomObject(object))->sobject();
    }
    static bool isLink(coreplayer::SObject* object) {
        const coreplayer::CachedSurface* surface = object->aux().cachedSurface;
        return !object->transform3D && surface && surface->chained3D && surface->surface3D;
    }
    void buildScene(bool withCover = true) {
        const Atom root =
            keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
        outer = newSprite(6, 4);
        holder = newSprite(4, 2);
        inner = newShape(0x1428DC, 6, 6, 16);
        cover = newShape(0xFF0000, 0, 0, 40);
        call(root, "addChild", {outer});
        call(outer, "addChild", {holder});
        call(holder, "addChild", {inner});
        if (withCover) call(outer, "addChild", {cover});
        set(inner, "rotationX", number(-20));
        set(outer, "rotationY", number(30));
    }

    // A green glow on the holder.
    void glowHolder() {
        set(holder, "filters",
            arrayOf({newFilter("GlowFilter",
                               {number(0x00FF00), number(1), number(4), number(4), number(2), number(1)})}));
    }
    // The holder's plane: its placement, then the outer sprite's 3D matrix.
    Zunder::MATRIX3D holderPlane() {
        Zunder::MATRIX3D placement, plane;
        placement.setFromMATRIX(node(holder)->matrix);
        Zunder::MATRIX3D::concat(plane, placement, node(outer)->transform3D->matrix);
        return plane;
    }
    // The inner shape shows in `frame` where `chain` puts it, a green glow just left of it.
    void expectGlowAroundInner(const std::vector<uint32_t>& frame, const Zunder::MATRIX3D& chain) {
        const StagePoint leftEdge = projectedPixel(chain, 0, 8);
        const uint32_t glow = at(frame, int32_t(leftEdge.x) - 1, int32_t(leftEdge.y));
        EXPECT_GT((glow >> 8) & 0xFF, 0u) << std::hex << glow;
        EXPECT_EQ(glow & 0xFF0000, 0u) << std::hex << glow;
        const StagePoint middle = projectedPixel(chain, 8, 8);
        EXPECT_EQ(at(frame, int32_t(middle.x), int32_t(middle.y)), kSquareBlue) << "the shape itself shows";
    }

    Atom outer = 0, holder = 0, inner = 0, cover = 0;
};

// The 2D objects between the two 3D ones, and the 2D sibling after them, become links
// of the chain: the inner shape is projected through its own matrix, the holder's and
// the outer sprite's, and the red shape drawn after it in the list covers it.
TEST_F(Surface3DChainTest, TwoDimensionalObjectsInsideA3DSubtreeAreProjectedInListOrder) {
    buildScene();
    const std::vector<uint32_t> frame = nextFrame();
    EXPECT_TRUE(isLink(node(holder)));
    EXPECT_TRUE(isLink(node(cover)));
    EXPECT_NE(get(get(holder, "transform"), "matrix"), kNullObjectAtom)
        << "a link is no 3D object to scripts";
    // Inner's 3D matrix, then the holder's placement, then the outer sprite's 3D matrix.
    Zunder::MATRIX3D holderPlacement, chain;
    holderPlacement.setFromMATRIX(node(holder)->matrix);
    Zunder::MATRIX3D::concat(chain, node(inner)->transform3D->matrix, holderPlacement);
    Zunder::MATRIX3D::concat(chain, chain, node(outer)->transform3D->matrix);
    expectProjectedCorners(node(inner), chain);
    const StagePoint middle = projectedPixel(chain, 8, 8);
    EXPECT_EQ(at(frame, int32_t(middle.x), int32_t(middle.y)), 0xFFFF0000u) << "the later shape covers";
    EXPECT_EQ(wholeFrame(), frame) << "the changed areas covered every projected drawing";

    // A shape added beside the inner one later becomes a link at the next render.
    const Atom late = newShape(0x00FF00, 30, 30, 4);
    call(holder, "addChild", {late});
    const std::vector<uint32_t> withLate = nextFrame();
    EXPECT_TRUE(isLink(node(late)));
    EXPECT_EQ(wholeFrame(), withLate);
}

// Without the outer sprite's 3D transform no object is inside a 3D subtree: the links
// end and the frame is that of the inner shape turned alone.
TEST_F(Surface3DChainTest, LinksEndWithTheOuter3DTransform) {
    buildScene();
    nextFrame();
    const Atom identity = keep(construct(definition("Matrix", "vantor.geom"),
                                         {number(1), number(0), number(0), number(1), number(6), number(4)}));
    set(get(outer, "transform"), "matrix", identity);
    const std::vector<uint32_t> frame = nextFrame();
    for (Atom object : {holder, cover}) {
        EXPECT_FALSE(isLink(node(object)));
        EXPECT_FALSE(node(object)->has3DSurface());
    }
    EXPECT_NE(node(inner)->transform3D, nullptr);
    EXPECT_EQ(wholeFrame(), frame);
    // The inner shape is under the red one, which is drawn flat after it.
    EXPECT_EQ(at(frame, 6 + 4 + 14, 4 + 2 + 14), 0xFFFF0000u);
}

// A projection of the holder's own, inside the outer 3D sprite, applies to what the
// holder holds: the inner shape is drawn through its field of view and about its centre
// (the holder's pixels carried to the stage through the 2D placements), and its hit
// tests and globalToLocal follow it there.
TEST_F(Surface3DChainTest, ANestedObjectsOwnProjectionAppliesBelowIt) {
    buildScene(false);
    const Atom pp = keep(construct(definition("PerspectiveProjection", "vantor.geom")));
    set(pp, "fieldOfView", number(100));
    set(pp, "projectionCenter",
        keep(construct(definition("Point", "vantor.geom"), {number(20), number(10)})));
    set(keep(get(holder, "transform")), "perspectiveProjection", pp);
    const std::vector<uint32_t> frame = nextFrame();
    // The outer sprite keeps its 2D place under its 3D transform.
    ASSERT_EQ(node(outer)->matrix.tx, 6 * 20);
    ASSERT_EQ(node(outer)->matrix.ty, 4 * 20);
    const OwnView view{100, 6 + 4 + 20, 4 + 2 + 10};
    Zunder::MATRIX3D holderPlacement, chain;
    holderPlacement.setFromMATRIX(node(holder)->matrix);
    Zunder::MATRIX3D::concat(chain, node(inner)->transform3D->matrix, holderPlacement);
    Zunder::MATRIX3D::concat(chain, chain, node(outer)->transform3D->matrix);
    expectProjectedCorners(node(inner), chain, view);
    const StagePoint middle = projectedPixel(chain, 8, 8, view);
    EXPECT_EQ(at(frame, int32_t(middle.x), int32_t(middle.y)), kSquareBlue);
    EXPECT_EQ(wholeFrame(), frame) << "the changed areas covered the drawing";
    for (const StagePoint c : {StagePoint{2, 3}, StagePoint{13, 12}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        expectStagePointOver(inner, projectedPixel(chain, c.x, c.y, view), c);
    }
}

// With a glow the holder is a flattened container: the inner shape is projected into
// the holder's surface, which the glow then surrounds on the stage. Drawn as one plane
// the holder's own pixels are empty and nothing would glow.
TEST_F(Surface3DChainTest, AFilteredContainerOf3DChildrenGlowsAroundTheirProjection) {
    buildScene(false);
    glowHolder();
    const std::vector<uint32_t> frame = nextFrame();
    Zunder::MATRIX3D chain;
    Zunder::MATRIX3D::concat(chain, node(inner)->transform3D->matrix, holderPlane());
    expectGlowAroundInner(frame, chain);
    EXPECT_EQ(wholeFrame(), frame) << "the changed areas covered the glow";
}

// A flattened container that draws something of its own projects that drawing as a
// plane of its own into its surface with its 3D children: the holder's yellow square
// shows where its plane puts it, and its glow still surrounds the turned child.
TEST_F(Surface3DChainTest, AFlattenedContainersOwnDrawingIsProjectedWithItsChildren) {
    buildScene(false);
    const Atom graphics = keep(get(holder, "graphics"));
    call(graphics, "beginFill", {number(0xFFFF00)});
    call(graphics, "drawRect", {number(30), number(0), number(8), number(8)});
    glowHolder();
    const std::vector<uint32_t> frame = nextFrame();
    const Zunder::MATRIX3D plane = holderPlane();
    const StagePoint own = projectedPixel(plane, 34, 4);
    EXPECT_EQ(at(frame, int32_t(own.x), int32_t(own.y)), 0xFFFFFF00u) << "the holder's own drawing";
    Zunder::MATRIX3D chain;
    Zunder::MATRIX3D::concat(chain, node(inner)->transform3D->matrix, plane);
    expectGlowAroundInner(frame, chain);
    EXPECT_EQ(wholeFrame(), frame) << "the changed areas covered the own drawing and the glow";
}

}  // namespace
}  // namespace Quenvar
