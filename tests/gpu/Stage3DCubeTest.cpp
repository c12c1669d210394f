// A lit, textured, depth-tested cube drawn by a Context3D through the Stage3D plane of
// the direct-mode display context on Mesa, presented and read back, and written as a
// PNG (frames/stage3d-cube.png beside this executable; run the suite Stage3DCubeOnMesa
// to make it by hand). The cube has per-vertex normals, colours and texture
// coordinates; the vertex program projects it and turns its normals, the fragment
// program lights each pixel (ambient plus diffuse from one direction) and modulates a
// checkerboard texture. Its faces are drawn with the hidden ones last, so only the
// depth test keeps them hidden.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/video/GLStage3DPlane.h"
#include "stage3d/core/BufferCores.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLContext3D.h"
#include "tests/display/Picture.h"
#include "tests/gpu/ModeDisplayWorld.h"
#include "tests/render/MemoryCanvas.h"
#include "tests/stage3d/VessikAssembler.h"

namespace {

using namespace stage3d::vessiktest;
using Vec3 = std::array<float, 3>;
using Matrix = std::array<float, 16>;  // rows

constexpr int32_t kSide = 256;
constexpr uint32_t kBestProfile = 0xFFFFFFFF;
constexpr uint32_t kDepthAlways = 0, kDepthLess = 2;
constexpr float kAmbient = 0.3f, kDiffuse = 0.7f;
constexpr uint8_t kLightTexel = 255, kDarkTexel = 192;
constexpr uint8_t kMaskXYZ = 7;
constexpr uint32_t kFloatsPerVertex = 11;  // position, normal, colour, texture coordinates

Vec3 normalized(Vec3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}
float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k) out[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
    return out;
}
Vec3 rotate(const Matrix& m, const Vec3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
            m[8] * v[0] + m[9] * v[1] + m[10] * v[2]};
}

// The cube turned 40 degrees about y, then 30 degrees about x.
Matrix cubeRotation() {
    const float y = 40.0f * float(M_PI) / 180, x = 30.0f * float(M_PI) / 180;
    const Matrix aboutY{std::cos(y),  0, std::sin(y), 0, 0, 1, 0, 0,
                        -std::sin(y), 0, std::cos(y), 0, 0, 0, 0, 1};
    const Matrix aboutX{1, 0, 0, 0, 0, std::cos(x), -std::sin(x), 0, 0, std::sin(x), std::cos(x),
                        0, 0, 0, 0, 1};
    return multiply(aboutX, aboutY);
}

// Four units in front of the eye, which looks along +z; a 60-degree field of view, the
// depth from 0 at the near plane (1) to 1 at the far plane (10).
Matrix cubeProjection() {
    const float f = 1.0f / std::tan(30.0f * float(M_PI) / 180), near = 1, far = 10;
    const Matrix translate{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 4, 0, 0, 0, 1};
    const Matrix perspective{f, 0, 0, 0, 0, f, 0, 0, 0, 0, far / (far - near), -near * far / (far - near),
                             0, 0, 1, 0};
    return multiply(perspective, multiply(translate, cubeRotation()));
}

const Vec3 kLight = normalized({-0.4f, 0.7f, -0.6f});

struct Face {
    Vec3 normal, u, v;
    Vec3 color;
};
// The faces the eye sees (-z, +x, -y) first, the hidden ones after them. The face
// towards the eye is red all over; the others shade from their colour to white.
const std::array<Face, 6> kFaces = {{
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0.9f, 0.1f, 0.1f}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.1f, 0.8f, 0.2f}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0.2f, 0.3f, 0.9f}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.9f, 0.8f, 0.1f}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0.8f, 0.2f, 0.8f}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.1f, 0.9f, 0.9f}},
}};

std::vector<float> cubeVertices() {
    std::vector<float> values;
    for (size_t face = 0; face < kFaces.size(); ++face) {
        const Face& f = kFaces[face];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int corner = 0; corner < 4; ++corner) {
            const float s = corners[corner][0], t = corners[corner][1];
            for (int i = 0; i < 3; ++i) values.push_back(f.normal[i] + s * f.u[i] + t * f.v[i]);
            values.insert(values.end(), f.normal.begin(), f.normal.end());
            const float toWhite = face == 0 ? 0.0f : 0.2f * float(corner);
            for (int i = 0; i < 3; ++i) values.push_back(f.color[i] + (1 - f.color[i]) * toWhite);
            values.push_back((s + 1) * 2);  // the checkerboard repeats twice a face
            values.push_back((t + 1) * 2);
        }
    }
    return values;
}

std::vector<uint16_t> cubeIndices() {
    std::vector<uint16_t> indices;
    for (uint16_t face = 0; face < kFaces.size(); ++face)
        for (uint16_t corner : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(face * 4 + corner));
    return indices;
}

// vc0-vc3 the projection, vc4-vc6 the rotation for the normals; the colour, the turned
// normal and the texture coordinates go to v0, v1 and v2.
VessikProgram cubeVertexProgram() {
    VessikProgram vertex(kVertexProgram);
    vertex.op(kM44, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));
    vertex.op(kMov, out(kTemporary, 0), reg(kAttribute, 1));
    vertex.op(kM33, out(kTemporary, 0, kMaskXYZ), reg(kAttribute, 1), reg(kConstant, 4));
    vertex.op(kMov, out(kVarying, 1), reg(kTemporary, 0));
    vertex.op(kMov, out(kVarying, 0), reg(kAttribute, 2));
    vertex.op(kMov, out(kVarying, 2), reg(kAttribute, 3));
    return vertex;
}

// fc0 the direction towards the light, fc1 (ambient, 0, 1, diffuse); the colour is the
// vertex colour times the texel times ambient + diffuse x max(0, n . light).
VessikProgram cubeFragmentProgram() {
    VessikProgram fragment(kFragmentProgram);
    fragment.op(kMov, out(kTemporary, 0), reg(kVarying, 1));
    fragment.op(kNrm, out(kTemporary, 0, kMaskXYZ), reg(kTemporary, 0));
    fragment.op(kDp3, out(kTemporary, 1), reg(kTemporary, 0), reg(kConstant, 0));
    fragment.op(kMax, out(kTemporary, 1), reg(kTemporary, 1), reg(kConstant, 1, kYYYY));
    fragment.op(kMul, out(kTemporary, 1), reg(kTemporary, 1), reg(kConstant, 1, kWWWW));
    fragment.op(kAdd, out(kTemporary, 1), reg(kTemporary, 1), reg(kConstant, 1, kXXXX));
    fragment.op(kTex, out(kTemporary, 2), reg(kVarying, 2),
                sampler({.number = 0, .wrapping = 1, .mipmapping = 0, .filter = 0}));
    fragment.op(kMul, out(kTemporary, 3), reg(kVarying, 0), reg(kTemporary, 2));
    fragment.op(kMul, out(kTemporary, 3, kMaskXYZ), reg(kTemporary, 3), reg(kTemporary, 1, kXXXX));
    fragment.op(kMov, out(kOutput, 0), reg(kTemporary, 3));
    return fragment;
}

class Stage3DCubeOnMesa : public ::testing::Test {
protected:
    Stage3DCubeOnMesa() : world(kSide, kSide, nullptr, true) {}
    void SetUp() override {
        if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
        ASSERT_TRUE(world.ready);
        plane = std::make_unique<render::GLStage3DPlane>(world.display.get(),
                                                         render::GLStage3DPlane::kStagePlane);
        plane->setViewport(Zunder::SRECT{0, kSide, 0, kSide});
        context = std::make_unique<stage3d::GLContext3D>(plane.get(), plane->glFunctions(), kBestProfile);
        ASSERT_TRUE(context->initialize());
        ASSERT_TRUE(context->configureBackBuffer(kSide, kSide, 0, true, stage3d::BackBufferScale{}));
        setUpCube();
    }
    void TearDown() override {
        for (stage3d::Resource3D* resource : resources) resource->release();
        resources.clear();
        context.reset();
        plane.reset();
    }
    template <typename Resource>
    Resource* keep(Resource* resource) {
        resources.push_back(resource);
        return resource;
    }

    void setUpCube() {
        const std::vector<float> vertices = cubeVertices();
        const uint32_t count = uint32_t(vertices.size() / kFloatsPerVertex);
        stage3d::VertexBufferCore* buffer = keep(context->createVertexBuffer(count, kFloatsPerVertex, 0, 0));
        ASSERT_TRUE(buffer->uploadBytes(reinterpret_cast<const uint8_t*>(vertices.data()),
                                        kFloatsPerVertex * 4, 0, count));
        buffer->missing.markUploaded(0, count);
        using stage3d::VertexFormat;
        const std::pair<uint32_t, VertexFormat> streams[] = {{0, VertexFormat::Float3},
                                                             {3, VertexFormat::Float3},
                                                             {6, VertexFormat::Float3},
                                                             {9, VertexFormat::Float2}};
        for (uint32_t index = 0; index < 4; ++index)
            ASSERT_TRUE(context->setVertexBufferAt(index, buffer, streams[index].first,
                                                   uint32_t(streams[index].second), nullptr));
        const std::vector<uint16_t> indices = cubeIndices();
        indexBuffer = keep(context->createIndexBuffer(uint32_t(indices.size()), 0));
        ASSERT_TRUE(indexBuffer->upload16(indices.data(), 0, uint32_t(indices.size())));
        indexBuffer->missing.markUploaded(0, uint32_t(indices.size()));

        stage3d::ProgramCore* program = keep(context->createProgram());
        const VessikProgram vertex = cubeVertexProgram(), fragment = cubeFragmentProgram();
        ASSERT_TRUE(program->uploadAndBind(vertex.data(), uint32_t(vertex.size()), fragment.data(),
                                           uint32_t(fragment.size()), nullptr));
        context->setProgram(program);

        const Matrix projection = cubeProjection(), rotation = cubeRotation();
        std::vector<float> vertexConstants(projection.begin(), projection.end());
        vertexConstants.insert(vertexConstants.end(), rotation.begin(), rotation.begin() + 12);
        ASSERT_TRUE(context->setProgramConstantsFromFloats(0, vertexConstants.data(), 0, 7, nullptr));
        const float fragmentConstants[8] = {kLight[0], kLight[1], kLight[2], 0, kAmbient, 0, 1, kDiffuse};
        ASSERT_TRUE(context->setProgramConstantsFromFloats(1, fragmentConstants, 0, 2, nullptr));

        // An 8 x 8 checkerboard of light and darker texels, as blue, green, red, alpha.
        stage3d::Texture2DCore* texture = keep(context->createTexture(8, 8, stage3d::kFormatBgra, false, 0));
        std::vector<uint8_t> texels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t level = ((x / 4) + (y / 4)) % 2 ? kDarkTexel : kLightTexel;
                texels.insert(texels.end(), {level, level, level, 255});
            }
        ASSERT_TRUE(texture->uploadPixels(texels.data(), 32, stage3d::kFormatBgra, 8, 8, false, false));
        texture->markAllLevelsPresent(0);
        ASSERT_TRUE(context->setTextureAt(0, texture, nullptr));
    }

    // The cube drawn on a dark background with the depth compare given, presented through
    // the plane, and the drawable read back.
    rendertest::Picture drawCube(uint32_t depthCompare) {
        context->setDepthTest(depthCompare != kDepthAlways, depthCompare);
        EXPECT_TRUE(context->clear(0, 0xFF, false, 0.08f, 0.08f, 0.12f, 1, 1));
        EXPECT_TRUE(context->drawTriangles(indexBuffer, 0xFFFFFFFF, 0, false, 0, false));
        readBack = std::make_unique<render::MemoryCanvas>(&canvases, kSide, kSide, render::Canvas::kOpaque32);
        EXPECT_TRUE(context->drawToBitmap(readBack.get()));
        bool first = false;
        EXPECT_TRUE(context->present(false, nullptr, &first));
        EXPECT_TRUE(context->presentToDisplay());
        rendertest::Picture shown{kSide, kSide, world.readDrawable()};
        return shown;
    }
    uint32_t readBackPixel(int32_t x, int32_t y) const { return readBack->wordAt(x, y) | 0xFF000000u; }

    gputest::ModeDisplayWorld<render::GLES2DirectDisplayContext> world;
    std::unique_ptr<render::GLStage3DPlane> plane;
    std::unique_ptr<stage3d::GLContext3D> context;
    std::vector<stage3d::Resource3D*> resources;
    stage3d::IndexBufferCore* indexBuffer = nullptr;
    render::TestCanvasFactory canvases;
    std::unique_ptr<render::MemoryCanvas> readBack;
};

int channel(uint32_t argb, int shift) {
    return int((argb >> shift) & 255);
}

// The red face's colour under the light for a texel level, as the fragment program
// makes it.
int litRed(uint8_t texel) {
    const Vec3 normal = rotate(cubeRotation(), kFaces[0].normal);
    const float light = kAmbient + kDiffuse * std::max(0.0f, dot(normalized(normal), kLight));
    return int(std::lround(kFaces[0].color[0] * (float(texel) / 255) * light * 255));
}

TEST_F(Stage3DCubeOnMesa, ALitTexturedCubeKeepsItsHiddenFacesHiddenByDepth) {
    const rendertest::Picture hiddenLast = drawCube(kDepthAlways);
    const uint32_t withoutDepth = hiddenLast.at(kSide / 2, kSide / 2);
    EXPECT_GT(channel(withoutDepth, 8), channel(withoutDepth, 16))
        << "without the depth test the far (cyan) face, drawn last, covers the middle";

    const rendertest::Picture cube = drawCube(kDepthLess);
    rendertest::writePng(cube, std::string(RENDERED_FRAMES_DIR) + "/stage3d-cube.png");
    const uint32_t middle = cube.at(kSide / 2, kSide / 2);
    EXPECT_GT(channel(middle, 16), 2 * channel(middle, 8)) << std::hex << middle << ": the near red face";
    EXPECT_EQ(cube.at(4, 4), 0xFF14141Fu) << "the cleared background";

    // Along the middle row of the red face both texel levels show, each lit as the
    // fragment program lights it.
    bool sawLight = false, sawDark = false;
    for (int32_t x = kSide / 2 - 24; x <= kSide / 2 + 24; ++x) {
        const int red = channel(cube.at(x, kSide / 2), 16);
        sawLight |= std::abs(red - litRed(kLightTexel)) <= 3;
        sawDark |= std::abs(red - litRed(kDarkTexel)) <= 3;
    }
    EXPECT_TRUE(sawLight) << litRed(kLightTexel);
    EXPECT_TRUE(sawDark) << litRed(kDarkTexel);

    // The three faces the eye sees are lit apart: the one turned most to the light is
    // the brightest.
    int brightness[3] = {};
    const int32_t samples[3][2] = {{128, 128}, {175, 110}, {120, 178}};
    for (int face = 0; face < 3; ++face) {
        const uint32_t pixel = cube.at(samples[face][0], samples[face][1]);
        brightness[face] = channel(pixel, 16) + channel(pixel, 8) + channel(pixel, 0);
        EXPECT_NE(pixel, 0xFF14141Fu) << "face " << face << " covers its sample";
    }
    EXPECT_NE(brightness[0], brightness[1]);
    EXPECT_NE(brightness[1], brightness[2]);

    for (int32_t y : {4, kSide / 2, kSide - 4})
        for (int32_t x : {4, kSide / 2, kSide - 4})
            EXPECT_EQ(readBackPixel(x, y), cube.at(x, y))
                << x << ", " << y << ": the read-back is what shows";
}

}  // namespace
