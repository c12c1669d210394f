// The geometry of projected surfaces: the default perspective record, the projection of
// a surface rectangle through the near plane and the guard band, the polygon clipping,
// and the mapping of device pixels onto texels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/geom/MATRIX.h"
#include "base/geom/MATRIX3D.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/Surface3D.h"

namespace coreplayer {
namespace {

using Zunder::MATRIX3D;
using Zunder::SRECT;
using Zunder::Vector4;

constexpr int32_t kAA = 4;

// Stage twips straight onto device AA units at one pixel per twenty twips.
Zunder::MATRIX stageToScreen() {
    Zunder::MATRIX m;
    m.setFloatIdentity();
    m.setComponents(0, 0, kAA / 20.0, 0, 0, kAA / 20.0);
    return m;
}

// A 500 x 500-pixel stage, the default record's.
class Surface3DTest : public testing::Test {
protected:
    ProjectionParams projection{stageToScreen()};
    Surface3D surface{nullptr};

    // Local twips onto eye space as the stage root's child would be: `placement` first,
    // then twips to AA units about the centre at the focal length.
    void place(const MATRIX3D& placement) {
        surface.worldMatrix = placement;
        surface.worldMatrix.setOrAppendScale(MATRIX3D::Compose::Append, kAA / 20.0f, kAA / 20.0f,
                                             kAA / 20.0f);
        surface.worldMatrix.setOrAppendTranslation(MATRIX3D::Compose::Append, -projection.scaledCentreX,
                                                   -projection.scaledCentreY, projection.focalLength);
    }
    // u / w and v / w of the stored mapping at device pixel (x, y).
    void texel(double x, double y, double& u, double& v) const {
        const float(&m)[3][3] = surface.mapping;
        const double w = m[2][0] * x + m[2][1] * y + m[2][2];
        u = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
        v = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
    }
};

TEST_F(Surface3DTest, TheDefaultRecordIsFiftyFiveDegreesOverFiveHundredPixels) {
    EXPECT_EQ(projection.halfWidth, 1000);
    EXPECT_EQ(projection.halfHeight, 1000);
    EXPECT_FLOAT_EQ(projection.scaledCentreX, 1000.0f);
    EXPECT_DOUBLE_EQ(projection.fieldOfView, 55.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(projection.focalLength, 1000.0 / std::tan(27.5 * std::numbers::pi / 180.0), 0.01);
    EXPECT_NEAR(projection.focalLength, 1920.98, 0.01);
    EXPECT_TRUE(projection.valid);
}

// A flat rectangle at z = 0 keeps its place; the texture's corners map onto it, (size -
// 1) x 65536 at the far corner.
TEST_F(Surface3DTest, AFlatRectangleKeepsItsPlaceAndMapsItsTexture) {
    place(MATRIX3D::identity());
    const SRECT rect{2000, 4000, 1000, 3000};  // pixels 100..200 x 50..150
    SRECT out;
    ASSERT_TRUE(surface.project(&projection, rect, out, true, 100, 100));
    EXPECT_EQ(out.xmin, 400);
    EXPECT_EQ(out.xmax, 800);
    EXPECT_EQ(out.ymin, 200);
    EXPECT_EQ(out.ymax, 600);
    ASSERT_EQ(surface.vertexCount, 4);
    double u, v;
    texel(100, 50, u, v);
    EXPECT_NEAR(u, 0, 1);
    EXPECT_NEAR(v, 0, 1);
    texel(200, 150, u, v);
    EXPECT_NEAR(u, 99 * 65536.0, 4);
    EXPECT_NEAR(v, 99 * 65536.0, 4);
    EXPECT_EQ(surface.maxU, 99 * 65536 - 1);
}

TEST_F(Surface3DTest, RectanglesThatShowNothing) {
    SRECT out;
    // Edge-on: turned a quarter about y, the rectangle is a line.
    MATRIX3D edgeOn;
    edgeOn.setAxisRotation(MATRIX3D::Axis::Y, MATRIX3D::Compose::Set, std::numbers::pi / 2);
    edgeOn.setOrAppendTranslation(MATRIX3D::Compose::Append, 5000, 5000, 0);
    place(edgeOn);
    EXPECT_FALSE(surface.project(&projection, SRECT{0, 2000, 0, 2000}, out, true, 100, 100));
    EXPECT_TRUE(out.isEmpty());
    // Wholly behind the near plane: no vertices, bounds (0, 0, 0, 0).
    MATRIX3D behind;
    behind.setOrAppendTranslation(MATRIX3D::Compose::Set, 0, 0, -20 * projection.focalLength / kAA);
    place(behind);
    EXPECT_TRUE(surface.project(&projection, SRECT{0, 2000, 0, 2000}, out, true, 100, 100));
    EXPECT_EQ(surface.vertexCount, 0);
    EXPECT_EQ(out.xmin, 0);
    EXPECT_EQ(out.xmax, 0);
    EXPECT_EQ(out.ymin, 0);
    EXPECT_EQ(out.ymax, 0);
    // No projection, or no area.
    place(MATRIX3D::identity());
    EXPECT_FALSE(surface.project(nullptr, SRECT{0, 2000, 0, 2000}, out, false));
    EXPECT_FALSE(surface.project(&projection, SRECT{0, 0, 0, 2000}, out, false));
}

// A rectangle reaching past the viewer and far beyond the screen keeps every vertex
// inside the guard band.
TEST_F(Surface3DTest, AHugeTurnedRectangleIsClippedToTheGuardBand) {
    MATRIX3D tilted;
    tilted.setAxisRotation(MATRIX3D::Axis::X, MATRIX3D::Compose::Set, 1.2);
    tilted.setOrAppendTranslation(MATRIX3D::Compose::Append, 5000, 5000, 0);
    place(tilted);
    SRECT out;
    ASSERT_TRUE(
        surface.project(&projection, SRECT{-2000000, 2000000, -2000000, 2000000}, out, true, 100, 100));
    ASSERT_GE(surface.vertexCount, 3);
    ASSERT_LE(surface.vertexCount, Surface3D::kMaxVertices);
    for (int i = 0; i < surface.vertexCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::fabs(surface.vertices[i].x), Surface3D::kGuardBand);
        EXPECT_LE(std::fabs(surface.vertices[i].y), Surface3D::kGuardBand);
        EXPECT_GE(surface.vertices[i].z, projection.focalLength / 20 - 0.01f);
    }
    EXPECT_GE(out.xmin, -16384);
    EXPECT_LE(out.xmax, 16384);
}

// Parallel edges give a determinant of 0: the adjugate stays unnormalised and both
// texture sizes count as 1, so nothing is divided by zero.
TEST_F(Surface3DTest, AZeroDeterminantKeepsTheUnnormalisedMapping) {
    const Vector4 origin{-1000, -1000, projection.focalLength, 1};
    surface.computeMapping(origin, Vector4{400, 0, 0, 0}, Vector4{800, 0, 0, 0}, 100, 100, projection);
    for (const auto& row : surface.mapping)
        for (float value : row) EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(surface.maxU, 0);
    EXPECT_EQ(surface.maxV, 0);
    // The same edges apart give the scaled mapping.
    surface.computeMapping(origin, Vector4{400, 0, 0, 0}, Vector4{0, 400, 0, 0}, 100, 100, projection);
    EXPECT_EQ(surface.maxU, 99 * 65536 - 1);
}

TEST_F(Surface3DTest, PolygonsAreClippedAtTheLimitExactly) {
    const Vector4 square[4] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 10, 0, 1}, {0, 10, 0, 1}};
    Vector4 out[6];
    struct Case {
        bool lower;
        float limit;
        int count;
    };
    for (const Case& c : {Case{true, 4, 4}, Case{false, 4, 4}, Case{true, -1, 4}, Case{true, 11, 0}}) {
        SCOPED_TRACE(testing::Message() << c.lower << " " << c.limit);
        const int n =
            c.lower ? clipPolygonMin(0, square, 4, out, c.limit) : clipPolygonMax(0, square, 4, out, c.limit);
        ASSERT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) {
            if (c.lower)
                EXPECT_GE(out[i].x, c.limit);
            else
                EXPECT_LE(out[i].x, c.limit);
            EXPECT_TRUE(out[i].x == c.limit || out[i].x == 0 || out[i].x == 10);
            EXPECT_TRUE(out[i].y == 0 || out[i].y == 10)
                << "the other coordinates interpolated along the side";
        }
    }
    // A triangle cut across one corner gains a vertex.
    const Vector4 triangle[3] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}};
    EXPECT_EQ(clipPolygonMax(1, triangle, 3, out, 5), 4);
}

}  // namespace
}  // namespace coreplayer
