// The meshes of drawTriangles lists: vertices gain (u, v, t), indices are kept up to the
// first one out of range in whole triangles, lists too large for 16-bit indices are
// expanded, the record is consumed, and on Mesa the mesh draws its bitmap with the
// culling it was given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/TriangleListRecord.h"
#include "render/gpu/draw/TriangleMesh.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureSource.h"
#include "tests/gpu/MesaDrawWorld.h"

namespace {

using render::TriangleMesh;

// Gives each vertex its own position, so a vertex copied from the wrong index is noticed: vertex
// 250 is (50, 2). The values are small whole numbers, which floats hold exactly, so they can be
// compared for equality.
std::vector<float> triangleMeshGrid(uint32_t count) {
    std::vector<float> pairs;
    for (uint32_t i = 0; i < count; ++i) {
        pairs.push_back(float(i % 100));
        pairs.push_back(float(i / 100));
    }
    return pairs;
}

TEST(TriangleMesh, IndicesStopAtTheFirstOneOutOfRangeInWholeTriangles) {
    struct Case {
        const char* name;
        uint32_t vertexCount;
        std::vector<int32_t> indices;
        bool expanded;
        uint32_t count;  // indices kept, or vertices when expanded
    };
    // The good indices before the first bad one are rounded down to a multiple of three: with the
    // 9 in fifth place four are good and three are kept, and with the -1 in seventh place all six
    // before it stay. An index equal to the vertex count is already bad, as 70000 is among 70000.
    // Expansion begins at 65535 vertices, and 65534 is still indexed.
    const Case cases[] = {
        {"a 9 among 5 vertices", 5, {0, 1, 2, 3, 9, 4}, false, 3},
        {"a negative index", 5, {0, 1, 2, 3, 4, 0, -1, 2, 3}, false, 6},
        {"all in range", 5, {0, 1, 2, 2, 3, 4}, false, 6},
        {"a trailing part of a triangle", 5, {0, 1, 2, 3}, false, 3},
        {"the first index bad", 5, {5, 0, 1}, false, 0},
        {"expanded", 70000, {69999, 1, 2, 3, 4, 5}, true, 6},
        {"expanded up to a bad index", 70000, {0, 1, 2, 3, 70000, 5}, true, 3},
        {"the smallest expanded list", 65535, {65534, 0, 1}, true, 3},
        {"the largest indexed list", 65534, {65533, 0, 1}, false, 3},
    };
    for (const Case& c : cases) {
        const std::vector<float> pairs = triangleMeshGrid(c.vertexCount);
        render::BitmapFillStyle fill;
        render::TriangleListRecord record;
        record.setVertices(pairs.data(), c.vertexCount);
        record.setIndices(c.indices.data(), int32_t(c.indices.size()));
        record.setStyle(&fill);
        auto mesh = render::buildTriangleMesh(record);
        // A mesh is expected even when no index is kept, as in the case whose first index is bad;
        // its index count is then 0.
        ASSERT_TRUE(mesh) << c.name;
        if (c.expanded) {
            EXPECT_FALSE(mesh->indexed) << c.name;
            EXPECT_EQ(mesh->vertexCount, c.count) << c.name;
            // Five floats a vertex: x, y, u, v, t.
            ASSERT_EQ(mesh->vertices.size(), size_t{c.count} * 5) << c.name;
            for (uint32_t i = 0; i < c.count; ++i) {
                // Expanded vertex i is a copy of the vertex that index i names, so the order of
                // the index list becomes the order of the vertices.
                const auto index = size_t(c.indices[i]);
                EXPECT_EQ(mesh->vertices[5 * i], pairs[2 * index]) << c.name;
                EXPECT_EQ(mesh->vertices[5 * i + 1], pairs[2 * index + 1]) << c.name;
            }
        } else {
            EXPECT_TRUE(mesh->indexed) << c.name;
            // An indexed mesh keeps its vertices in full, including those that no kept index
            // refers to.
            EXPECT_EQ(mesh->vertexCount, c.vertexCount) << c.name;
            EXPECT_EQ(mesh->indexCount, c.count) << c.name;
            // Narrowing to 16 bits loses nothing, since the largest index among the indexed cases
            // is 65533.
            const std::vector<uint16_t> kept(c.indices.begin(), c.indices.begin() + c.count);
            EXPECT_EQ(mesh->indices, kept) << c.name;
        }
        // Five 4-byte floats make 20 bytes a vertex, and an index takes 2: five vertices with six
        // indices come to 112.
        EXPECT_EQ(mesh->byteSize(), 20 * size_t{mesh->vertexCount} + 2 * size_t{mesh->indexCount}) << c.name;
    }
}

TEST(TriangleMesh, TextureCoordinatesGainTAndTheRecordIsConsumed) {
    const float pairs[] = {0, 0, 10, 0, 0, 10, 10, 10};
    const float uv[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const float uvt[] = {0.1f, 0.2f, 2, 0.3f, 0.4f, 3, 0.5f, 0.6f, 4, 0.7f, 0.8f, 5};
    struct Case {
        const float* coordinates;
        uint32_t kind;
        std::vector<float> expected;  // (u, v, t) of each vertex
        uint8_t usesUVT;
    };
    // Without coordinates u and v are 0; t is 1 unless the list brings its own. The flag is set
    // for both kinds that carry coordinates.
    const Case cases[] = {
        {nullptr, render::kUvtNone, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 0},
        {uv, render::kUvtUV, {0.1f, 0.2f, 1, 0.3f, 0.4f, 1, 0.5f, 0.6f, 1, 0.7f, 0.8f, 1}, 1},
        {uvt, render::kUvtUVT, {0.1f, 0.2f, 2, 0.3f, 0.4f, 3, 0.5f, 0.6f, 4, 0.7f, 0.8f, 5}, 1},
    };
    for (const Case& c : cases) {
        render::BitmapFillStyle fill;
        // Values other than zero, so that the checks on the mesh's style show whether they were
        // carried over.
        fill.repeat = 1;
        fill.smoothing = 1;
        fill.translucent = 1;
        fill.matrix[0] = 2.0f;
        fill.matrix[4] = 7.0f;
        render::TriangleListRecord record;
        record.setVertices(pairs, 4);
        record.setUvt(c.coordinates, c.kind);
        record.setCulling(1);
        record.setStyle(&fill);
        auto mesh = render::buildTriangleMesh(record);
        ASSERT_TRUE(mesh) << c.kind;
        // With no index list the vertices are taken in their own order, and all four stay although
        // they do not make whole triangles.
        EXPECT_FALSE(mesh->indexed);
        EXPECT_EQ(mesh->vertexCount, 4u);
        ASSERT_EQ(mesh->vertices.size(), 20u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(mesh->vertices[5 * i], pairs[2 * i]);
            EXPECT_EQ(mesh->vertices[5 * i + 1], pairs[2 * i + 1]);
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(mesh->vertices[5 * i + 2 + k], c.expected[3 * i + k])
                    << c.kind << " vertex " << i;
        }
        ASSERT_TRUE(mesh->style);
        // The mesh holds a style object of its own, so it does not depend on the caller's fill,
        // which ends with this loop pass. The cast gives both pointers the same type for the
        // comparison.
        EXPECT_NE(static_cast<render::FillStyle*>(mesh->style.get()), &fill);
        EXPECT_EQ(mesh->style->usesUVT, c.usesUVT);
        // Perspective follows the presence of coordinates, not of t: it is also set for plain (u,
        // v) pairs, whose t is 1.
        EXPECT_EQ(mesh->style->perspective, c.usesUVT);
        EXPECT_EQ(mesh->style->repeat, 1u);
        EXPECT_EQ(mesh->style->smoothing, 1);
        EXPECT_EQ(mesh->style->translucent, 1);
        // The fill's own matrix is kept when it has to place the bitmap. With coordinates in the
        // vertices the 4 x 4 matrix is used instead, and its first and last diagonal elements are
        // checked to be 1.
        if (!c.usesUVT) {
            EXPECT_EQ(mesh->style->matrix[0], 2.0f);
            EXPECT_EQ(mesh->style->matrix[4], 7.0f);
        } else {
            EXPECT_EQ(mesh->style->matrix4x4[0], 1.0f);
            EXPECT_EQ(mesh->style->matrix4x4[15], 1.0f);
        }
        EXPECT_EQ(mesh->culling, 1);
        EXPECT_EQ(mesh->fillStyleCount(), 1u);
        // The record is consumed: building again gives nothing.
        EXPECT_EQ(record.vertices, nullptr);
        EXPECT_EQ(record.style, nullptr);
        EXPECT_EQ(record.culling, 0u);
        EXPECT_FALSE(render::buildTriangleMesh(record));
    }
}

TEST(TriangleMesh, NothingIsBuiltWithoutVerticesOrABitmapFill) {
    const float pairs[] = {0, 0, 10, 0, 0, 10};
    render::BitmapFillStyle bitmap;
    render::SolidFillStyle solid;
    struct Case {
        const char* name;
        const float* vertices;
        uint32_t count;
        const render::FillStyle* style;
    };
    // Each case spoils one input and leaves the other two usable, so the refusal can have only
    // that cause.
    const Case cases[] = {
        {"no vertices", nullptr, 3, &bitmap},
        {"a count of 0", pairs, 0, &bitmap},
        {"no fill", pairs, 3, nullptr},
        {"a solid fill", pairs, 3, &solid},
    };
    for (const Case& c : cases) {
        // A new record for each case: one that an earlier build had consumed would be refused for
        // that reason alone.
        render::TriangleListRecord record;
        record.setVertices(c.vertices, c.count);
        record.setStyle(c.style);
        EXPECT_FALSE(render::buildTriangleMesh(record)) << c.name;
    }
}

// One plain green texture.
class TriangleMeshBitmap final : public render::TextureSource {
public:
    // The result of the allocation is not looked at, because an upload into an invalid texture
    // fails and leaves `uploaded` false. That one flag therefore covers both steps.
    explicit TriangleMeshBitmap(render::GLDrawContext& context) : m_texture(context.createTexture(this)) {
        m_texture->allocate(&context, 2, 2, render::kFormatRGBA8888);
        const std::vector<uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        uploaded = m_texture->upload(&context, 0, 0, 2, 2, green.data(), 8, render::kFormatRGBA8888, nullptr);
    }
    // The third parameter is left unnamed and has no effect; the unit and the filter are passed
    // on.
    bool bind(render::GLDrawContext* context, uint32_t unit, int32_t, int32_t filter) override {
        return m_texture->bind(context, unit, filter);
    }
    void unbind(render::GLDrawContext* context, uint32_t unit) override { m_texture->unbind(context, unit); }
    // Nothing to do here: the texture belongs to m_texture and lives as long as this object.
    void release() override {}
    uint32_t storageWidth() override { return m_texture->storageWidth; }
    uint32_t storageHeight() override { return m_texture->storageHeight; }
    uint32_t descriptionFlags(render::GLDrawContext*) override { return 0; }
    uint32_t contentWidth() override { return m_texture->contentWidth(); }
    uint32_t contentHeight() override { return m_texture->contentHeight(); }

    bool uploaded = false;

private:
    std::unique_ptr<render::GLTexture> m_texture;
};

// A 16 x 16 target at 20 twips a pixel and the green bitmap every mesh here fills with.
struct TriangleMeshMesa {
    static constexpr int kSize = 16;

    // False without a headless context or when the bitmap cannot be made.
    bool open() {
        if (!world.ready) return false;
        // At 20 units a pixel the 16-pixel target spans 320 units, the size used by the shapes
        // below.
        world.drawContext->setCoordinateScale(20);
        bitmap = std::make_unique<TriangleMeshBitmap>(*world.drawContext);
        return bitmap->uploaded;
    }
    // Clears the target, builds the record's mesh with the bitmap and draws it; the
    // pixels (rows bottom first), none when nothing was built or drawn.
    std::vector<uint8_t> draw(render::TriangleListRecord& record) {
        // Opaque black, so a pixel that no triangle covers has a green of 0.
        world.gl().glClearColor(0, 0, 0, 1);
        world.gl().glClear(GL_COLOR_BUFFER_BIT);
        // The fill is local, which is enough because the mesh is built and drawn before this call
        // returns.
        render::BitmapFillStyle fill;
        fill.bitmap = bitmap.get();
        record.setStyle(&fill);
        auto mesh = render::buildTriangleMesh(record);
        if (!mesh || !mesh->draw(world.drawContext.get(), render::DrawState{}, nullptr)) return {};
        // Saved for the caller, since the mesh itself is gone after the return.
        lastIndexed = mesh->indexed;
        return world.readPixels(0, 0, kSize, kSize);
    }
    // The green of pixel (x, y) counted from the top left.
    static uint8_t green(const std::vector<uint8_t>& pixels, int x, int y) {
        // Turns the row over, as the pixels start at the bottom: (3, 3) is in stored row 12, at
        // byte (12 * 16 + 3) * 4 + 1 = 781.
        return pixels[size_t((kSize - 1 - y) * kSize + x) * 4 + 1];
    }

    // Declared before the bitmap so that it is destroyed after it: members go in reverse order,
    // and the texture belongs to this world's context.
    gputest::MesaDrawWorld world{kSize, kSize};
    std::unique_ptr<TriangleMeshBitmap> bitmap;
    bool lastIndexed = false;
};

TEST(TriangleMeshOnMesa, CullingDropsTrianglesAsTheSoftwarePathDoes) {
    TriangleMeshMesa mesa;
    if (!mesa.world.ready) GTEST_SKIP() << "no headless EGL context";
    ASSERT_TRUE(mesa.open());
    // The same triangle over the top-left half, wound both ways, in twips (clockwise on
    // screen: a positive cross product).
    const float clockwise[] = {0, 0, 320, 0, 0, 320};
    // Swapping the last two corners reverses the sign: the cross product of the first two edges is
    // 320 * 320 above and -(320 * 320) here.
    const float counterClockwise[] = {0, 0, 0, 320, 320, 0};
    const float uv[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const int32_t cullings[] = {0, 1, -1};
    bool drawnBy[3][2] = {};
    for (int c = 0; c < 3; ++c)
        for (int winding = 0; winding < 2; ++winding) {
            render::TriangleListRecord record;
            record.setVertices(winding == 0 ? clockwise : counterClockwise, 3);
            record.setUvt(uv, render::kUvtUV);
            // The record takes an unsigned value, so -1 is passed as its 32-bit pattern.
            record.setCulling(uint32_t(cullings[c]));
            const std::vector<uint8_t> pixels = mesa.draw(record);
            ASSERT_FALSE(pixels.empty());
            // (3, 3) lies inside; (12, 12) outside.
            const uint8_t inside = TriangleMeshMesa::green(pixels, 3, 3);
            EXPECT_EQ(TriangleMeshMesa::green(pixels, 12, 12), 0) << cullings[c] << " winding " << winding;
            // The triangle must be drawn in full or not at all; a value in between would mean
            // blending or partial coverage at this pixel.
            EXPECT_TRUE(inside == 0 || inside == 255) << int(inside);
            drawnBy[c][winding] = inside == 255;
        }
    // As the software path culls: a culling k drops a triangle when k times the cross
    // product of its edges on screen (y down) is not negative.
    const bool expected[3][2] = {{true, true}, {false, true}, {true, false}};
    for (int c = 0; c < 3; ++c)
        for (int winding = 0; winding < 2; ++winding)
            EXPECT_EQ(drawnBy[c][winding], expected[c][winding])
                << "culling " << cullings[c] << " winding " << winding;
}

TEST(TriangleMeshOnMesa, IndexedAndExpandedListsDrawTheirTriangles) {
    TriangleMeshMesa mesa;
    if (!mesa.world.ready) GTEST_SKIP() << "no headless EGL context";
    ASSERT_TRUE(mesa.open());
    constexpr int kSize = TriangleMeshMesa::kSize;
    // One count on each side of the expansion limit, so both kinds of mesh must give the same
    // picture.
    for (uint32_t vertexCount : {4u, 70000u}) {
        // The left half of the target as two triangles of a quad; the rest of the
        // vertices lie far off.
        std::vector<float> pairs(size_t{vertexCount} * 2, -10000.0f);
        // 160 by 320 units, or 8 by 16 pixels. The filler vertices lie at -10000, which is 500
        // pixels outside the target.
        const float quad[] = {0, 0, 160, 0, 0, 320, 160, 320};
        std::copy(std::begin(quad), std::end(quad), pairs.begin());
        std::vector<float> uv(size_t{vertexCount} * 2, 0.5f);
        // The last index equals the vertex count and is out of range, so the third triangle is
        // dropped whole and the two halves of the quad remain.
        const std::vector<int32_t> indices = {0, 1, 2, 1, 3, 2, 0, 1, int32_t(vertexCount)};
        render::TriangleListRecord record;
        record.setVertices(pairs.data(), vertexCount);
        record.setUvt(uv.data(), render::kUvtUV);
        record.setIndices(indices.data(), int32_t(indices.size()));
        const std::vector<uint8_t> pixels = mesa.draw(record);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(mesa.lastIndexed, vertexCount < TriangleMesh::kExpandedVertexCount);
        int green = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t g = TriangleMeshMesa::green(pixels, x, y);
                EXPECT_EQ(g, x < kSize / 2 ? 255 : 0) << vertexCount << " at " << x << ", " << y;
                green += g == 255;
            }
        // Half of the 256 pixels, 128, must be green.
        EXPECT_EQ(green, kSize * kSize / 2);
    }
}

}  // namespace
