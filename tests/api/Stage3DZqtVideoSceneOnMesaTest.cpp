// A headless Stage3D scene from a script on Mesa, written as a PNG
// (frames/stage3d-zqt-video.png beside this executable): a depth-tested cube whose
// faces sample a compressed texture uploaded from a ZQT block (raw DXT1 blocks of two
// colours in a checkerboard, every mipmap level), each face tinted, the hidden faces
// drawn last; and over the top-left corner a quad showing a video texture's picture.
// The scene is read back with drawToBitmapData.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/display3D/Texture3DObject.h"
#include "api/display3D/TextureVideo3DObject.h"
#include "stage3d/core/TextureCore.h"
#include "tests/api/RawDxtBlocks.h"
#include "tests/api/Stage3DMesaWorld.h"
#include "tests/display/Picture.h"

namespace Quenvar {
namespace zqtvideoscene {
namespace {

using namespace stage3d::vessiktest;

constexpr int32_t kSide = 128;
// The read mode a sampler of a texture of DXT1 blocks declares.
constexpr uint8_t kReadDxt1 = 1;
// The checkerboard's two colours in 5:6:5, and what they expand to.
constexpr uint16_t kLight565 = 0xFFFF, kDark565 = 0x8410;

uint32_t expanded565(uint16_t colour) {
    const uint32_t r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// A DXT1 block of one colour: both end points the colour and 0 (so the four-colour mode),
// every index 0.
std::vector<uint8_t> solidBlock(uint16_t colour) {
    return {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0};
}

// An 8 x 8 texture of 4 x 4 blocks alternating light and dark, and its smaller levels
// (one block each, light).
std::vector<uint8_t> checkerboardZqt() {
    zqtwriter::ZqtWriter writer({rawdxt::kRawCompressed, false, 3, 3, 4, -1});
    std::vector<uint8_t> top;
    for (int block = 0; block < 4; ++block) {
        const std::vector<uint8_t> one = solidBlock(block == 0 || block == 3 ? kLight565 : kDark565);
        top.insert(top.end(), one.begin(), one.end());
    }
    writer.subStream(top).absent().absent();
    for (int level = 1; level < 4; ++level) writer.subStream(solidBlock(kLight565)).absent().absent();
    return writer.bytes();
}

// Turned 35 degrees about y and 25 about x, four units in front of an eye looking along
// +z with a 60-degree field of view, depth 0 at the near plane (1) and 1 at the far (10):
// the raw data (columns) of the perspective matrix.
std::vector<double> perspectiveColumns() {
    const double f = 1 / std::tan(30 * M_PI / 180), near = 1, far = 10;
    return {f, 0, 0, 0, 0, f, 0, 0, 0, 0, far / (far - near), 1, 0, 0, -near * far / (far - near), 0};
}

struct Face {
    std::array<double, 3> normal, u, v, tint;
};
// The face towards the eye (-z) first and tinted red; the faces the eye cannot see last.
const std::array<Face, 6> kFaces = {{
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1.0, 0.3, 0.3}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.3, 1.0, 0.3}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0.3, 0.3, 1.0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1.0, 1.0, 0.3}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1.0, 0.3, 1.0}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.3, 1.0, 1.0}},
}};

class Stage3DZqtVideoSceneOnMesa : public mesastage3d::Stage3DMesaWorld {
protected:
    // Position, texture coordinates and tint per vertex; two triangles a face.
    void drawCube(Atom context, Atom texture) {
        std::vector<double> values;
        std::vector<uint32_t> triangles;
        for (uint32_t face = 0; face < kFaces.size(); ++face) {
            const Face& f = kFaces[face];
            const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners) {
                for (int i = 0; i < 3; ++i)
                    values.push_back(f.normal[i] + corner[0] * f.u[i] + corner[1] * f.v[i]);
                values.push_back(corner[0] + 1);  // the checkerboard twice across a face
                values.push_back(corner[1] + 1);
                values.insert(values.end(), f.tint.begin(), f.tint.end());
            }
            for (uint32_t corner : {0, 1, 2, 0, 2, 3}) triangles.push_back(face * 4 + corner);
        }
        const Atom vertices = call(context, "createVertexBuffer", {intToAtom(24), intToAtom(8)});
        call(vertices, "uploadFromVector", {numbers(values), intToAtom(0), intToAtom(24)});
        const Atom indexBuffer = call(context, "createIndexBuffer", {intToAtom(36)});
        call(indexBuffer, "uploadFromVector", {indices(triangles), intToAtom(0), intToAtom(36)});

        VessikProgram vertex(kVertexProgram);
        vertex.op(kM44, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));
        vertex.op(kMov, out(kVarying, 0), reg(kAttribute, 1));
        vertex.op(kMov, out(kVarying, 1), reg(kAttribute, 2));
        VessikProgram fragment(kFragmentProgram);
        fragment.op(
            kTex, out(kTemporary, 0), reg(kVarying, 0),
            sampler({.number = 0, .readMode = kReadDxt1, .wrapping = 1, .mipmapping = 0, .filter = 0}));
        fragment.op(kMul, out(kTemporary, 0), reg(kTemporary, 0), reg(kVarying, 1));
        fragment.op(kMov, out(kOutput, 0), reg(kTemporary, 0));
        const Atom program = call(context, "createProgram");
        call(program, "upload", {bytes(vertex.bytes), bytes(fragment.bytes)});
        call(context, "setProgram", {program});
        const Atom transform = keep(construct(definition("Matrix3D", "vantor.geom")));
        const Atom vector3D = definition("Vector3D", "vantor.geom");
        call(transform, "appendRotation", {number(35), get(vector3D, "Y_AXIS")});
        call(transform, "appendRotation", {number(25), get(vector3D, "X_AXIS")});
        call(transform, "appendTranslation", {number(0), number(0), number(4)});
        call(transform, "append",
             {construct(definition("Matrix3D", "vantor.geom"), {numbers(perspectiveColumns())})});
        call(context, "setProgramConstantsFromMatrix", {text("vertex"), intToAtom(0), transform, kTrueAtom});
        call(context, "setVertexBufferAt", {intToAtom(0), vertices, intToAtom(0), text("float3")});
        call(context, "setVertexBufferAt", {intToAtom(1), vertices, intToAtom(3), text("float2")});
        call(context, "setVertexBufferAt", {intToAtom(2), vertices, intToAtom(5), text("float3")});
        call(context, "setTextureAt", {intToAtom(0), texture});
        call(context, "setDepthTest", {kTrueAtom, text("less")});
        call(context, "drawTriangles", {indexBuffer});
        call(context, "setVertexBufferAt", {intToAtom(2), kNullObjectAtom});
    }
};

int channel(uint32_t argb, int shift) {
    return int((argb >> shift) & 255);
}

TEST_F(Stage3DZqtVideoSceneOnMesa, ACubeWithAZqtTextureAndAVideoQuadAreDrawnIntoAPng) {
    const Atom context = readyContext();
    call(context, "configureBackBuffer", {intToAtom(kSide), intToAtom(kSide), intToAtom(0), kTrueAtom});
    const Atom compressed = call(context, "createTexture",
                                 {intToAtom(8), intToAtom(8), text("compressed"), kFalseAtom, intToAtom(0)});
    call(compressed, "uploadCompressedTextureFromByteArray", {bytes(checkerboardZqt()), intToAtom(0)});
    const stage3d::Texture2DCore* core = static_cast<Texture3DObject*>(atomObject(compressed))->resource();
    EXPECT_EQ(core->compressedEncoding, 1u) << "Mesa samples the DXT blocks as they are";

    const Atom video = call(context, "createVideoTexture");
    const uint32_t picture[] = {mesastage3d::kRed, mesastage3d::kGreen, mesastage3d::kBlue,
                                mesastage3d::kWhite};
    static_cast<TextureVideo3DObject*>(atomObject(video))->viewer().showPicture(picture, 2, 2);

    call(context, "clear", {number(0.08), number(0.08), number(0.12)});
    drawCube(context, compressed);
    // The picture over clip x from -1 to -0.4 and y from 0.4 to 1, in front of everything.
    call(context, "setDepthTest", {kFalseAtom, text("always")});
    drawTexturedQuad(context, video, -1, 1, -0.4, 0.4);
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {intToAtom(kSide), intToAtom(kSide), kTrueAtom, number(0)}));
    call(context, "drawToBitmapData", {bitmap});
    render::BitmapDataCore& drawn = *static_cast<BitmapDataObject*>(atomObject(bitmap))->sharedCore();
    rendertest::Picture scene{kSide, kSide, {}};
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) scene.pixels.push_back(drawn.getPixel32(x, y));
    rendertest::writePng(scene, std::string(RENDERED_FRAMES_DIR) + "/stage3d-zqt-video.png");

    // The video picture's four colours, one a quarter of the quad.
    EXPECT_EQ(scene.at(9, 9), mesastage3d::kRed);
    EXPECT_EQ(scene.at(29, 9), mesastage3d::kGreen);
    EXPECT_EQ(scene.at(9, 29), mesastage3d::kBlue);
    EXPECT_EQ(scene.at(29, 29), mesastage3d::kWhite);
    EXPECT_EQ(scene.at(kSide - 3, kSide - 3), 0xFF14141Fu) << "the cleared background";

    // The middle is the red-tinted front face (the far faces, drawn after it, are kept
    // behind by the depth test), and both checkerboard colours show there, each as the
    // texel times the tint.
    const uint32_t middle = scene.at(kSide / 2, kSide / 2);
    EXPECT_GT(channel(middle, 16), 2 * channel(middle, 8)) << std::hex << middle;
    bool sawLight = false, sawDark = false;
    for (int32_t x = kSide / 2 - 16; x <= kSide / 2 + 16; ++x) {
        const uint32_t pixel = scene.at(x, kSide / 2);
        for (const uint16_t colour : {kLight565, kDark565}) {
            const uint32_t texel = expanded565(colour);
            const bool matches = std::abs(channel(pixel, 16) - channel(texel, 16)) <= 2 &&
                                 std::abs(channel(pixel, 8) - int(std::lround(channel(texel, 8) * 0.3))) <= 2;
            (colour == kLight565 ? sawLight : sawDark) |= matches;
        }
    }
    EXPECT_TRUE(sawLight);
    EXPECT_TRUE(sawDark);
}

}  // namespace
}  // namespace zqtvideoscene
}  // namespace Quenvar
