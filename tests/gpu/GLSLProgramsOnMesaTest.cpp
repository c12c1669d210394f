// The assembled programs on Mesa's software driver, at the ES 3.2 it gives for an ES 2
// request and at ES 2.0 through its version override: every key of a table of fills,
// colour transforms and blend modes compiles and links, uniforms of a linked program
// are set by name, a solid fill draws its colour, and a key whose stages disagree fails
// to link without entering the cache.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "render/gpu/programs/ProgramAssembly.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"

using namespace render;
using gputest::FakeConfigOwner;
using gputest::FakeGLContext;
using gputest::GLESVersionOverride;

namespace {

// Looks GL entry points up through EGL, so the programs below are compiled and drawn by the driver
// behind the current EGL context.
class ProgramsOnMesaContext : public FakeGLContext {
public:
    using FakeGLContext::FakeGLContext;
    GLProc procAddress(const char* name) override { return eglGetProcAddress(name); }
};

// One EGL context with the GL functions and the program cache on top of it. The order of the
// members matters: they are built from top to bottom and destroyed from bottom to top, so the
// cache goes while the context it was filled from still exists.
struct MesaProgramWorld {
    explicit MesaProgramWorld(const char* versionOverride) : override(versionOverride), egl(8, 8) {
        // The && keeps initialize from running without an EGL context. Either failure leaves ready
        // false, and a test must check it before it touches gl().
        ready = egl.ready() && context.initialize(&scratch);
    }
    // Needs a ready world: without a current context glGetString returns null, from which no
    // std::string can be made.
    std::string version() const {
        return reinterpret_cast<const char*>(context.gl().glGetString(GL_VERSION));
    }

    // Declared before egl, so the variable is set when the EGL context is created and put back
    // only after that context is gone.
    GLESVersionOverride override;
    gputest::HeadlessEGL egl;
    FakeConfigOwner owner;
    ProgramsOnMesaContext context{&owner, nullptr};
    DisplayConfig scratch;
    ProgramCache cache;
    bool ready = false;
};

// Crosses 23 fills with 3 transforms and 5 blend modes into 345 keys. They must all differ,
// because the caller compares the size of the cache with the length of this table.
std::vector<ShaderKey> keyTable(const void* owner) {
    struct Fill {
        uint32_t kind;
        uint16_t flags;
        // The stroke kind sits in the high four bits and the gradient kind in the low ones; a
        // shift binds tighter than |, so the entries need no parentheses.
        uint8_t strokeAndGradient;
    };
    const Fill fills[] = {
        {kSolidFillProgram, 0, 0},
        {kSolidFillProgram, kShaderScale9, 0},
        {kSolidFillProgram, 0, kStrokeHairline << 4},
        {kSolidFillProgram, 0, kStrokeExtruded << 4},
        {kSolidFillProgram, kShaderScale9, kStrokeExtruded << 4},
        {kBitmapFillProgram, 0, 0},
        {kBitmapFillProgram, kShaderRepeat | kShaderSwapRedBlue, 0},
        {kBitmapFillProgram, kShaderProjective, 0},
        {kBitmapFillProgram, kShaderProjective | kShaderRepeat, 0},
        {kBitmapFillProgram, kShaderProjective | kShaderUVT, 0},
        {kBitmapFillProgram, kShaderScale9 | kShaderScale9Mapping, 0},
        {kBitmapFillProgram, 0, kStrokeExtruded << 4},
        {kBitmapFillProgram, kShaderOpaqueYUV, 0},
        {kBitmapFillProgram, kShaderYUVWithAlpha | kShaderFullRangeYUV, 0},
        {kGradientFillProgram, 0, kGradientLinear},
        {kGradientFillProgram, 0, kGradientRadial},
        {kGradientFillProgram, 0, kGradientFocal},
        {kGradientFillProgram, kShaderScale9, kGradientRadial},
        {kGradientFillProgram, kShaderScale9 | kShaderScale9Mapping, kStrokeExtruded << 4 | kGradientLinear},
        {kGradientFillProgram, 0, kStrokeHairline << 4 | kGradientFocal},
        {kTextureBlitProgram, 0, 0},
        {kTextureBlitOffsetsProgram, 0, 0},
        {kVertexColoredAlphaProgram, 0, 0},
    };
    // The alpha-only flag appears only together with the colour transform flag, as a variant of
    // it.
    const uint16_t transforms[] = {0, kShaderColorTransform,
                                   kShaderColorTransform | kShaderAlphaOnlyTransform};
    std::vector<ShaderKey> keys;
    for (const Fill& fill : fills) {
        for (uint16_t transform : transforms) {
            for (uint8_t mode : {0, 1, 3, 10, 14}) {
                // The cast is needed because | promotes both operands to int, and braces refuse to
                // narrow an int back to 16 bits.
                keys.push_back(ShaderKey{.kindWord = fill.kind,
                                         .flags = uint16_t(fill.flags | transform),
                                         .blendMode = mode,
                                         .strokeAndGradient = fill.strokeAndGradient,
                                         .owner = owner});
            }
        }
    }
    return keys;
}

void expectEveryKeyLinks(MesaProgramWorld& world) {
    // The option is passed beside the key and is not a field of it. Without the clear, the second
    // pass could be handed the programs that the first pass built.
    for (bool useTextureProj : {true, false}) {
        world.cache.clear();
        std::vector<ShaderKey> keys = keyTable(&world);
        for (const ShaderKey& key : keys) {
            // A fresh string for each key, so a failure prints the log of its own program.
            std::string error;
            stage3d::GLSLProgram* program =
                programFor(world.context.gl(), world.cache, key, {.useTextureProj = useTextureProj}, &error);
            // EXPECT rather than ASSERT, so one run lists every key that fails and not just the
            // first.
            EXPECT_NE(program, nullptr)
                << std::hex << key.kindWord << " flags " << key.flags << " blend " << int(key.blendMode)
                << " stroke/gradient " << int(key.strokeAndGradient) << "\n"
                << error;
        }
        // Equal sizes show that each key got an entry of its own; two keys taken for the same one
        // would leave the cache short.
        EXPECT_EQ(world.cache.size(), keys.size());
    }
    // GL keeps an error flag until it is read, so this one check covers both passes.
    EXPECT_EQ(world.context.gl().glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

TEST(GLSLProgramsOnMesa, EveryKeyOfTheTableLinksAtES32) {
    // Null removes the variable for the life of the world, so a value set outside the test cannot
    // change the version.
    MesaProgramWorld world(nullptr);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // With a start position of 0, rfind can only match at the beginning, which makes this a prefix
    // test. Any 3.x version passes.
    EXPECT_EQ(world.version().rfind("OpenGL ES 3.", 0), 0u) << world.version();
    expectEveryKeyLinks(world);
}

TEST(GLSLProgramsOnMesa, EveryKeyOfTheTableLinksAtES20) {
    MesaProgramWorld world("2.0");
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // ASSERT, because linking the table at another version would say nothing about ES 2.0.
    ASSERT_EQ(world.version().rfind("OpenGL ES 2.0", 0), 0u) << world.version();
    expectEveryKeyLinks(world);
}

TEST(GLSLProgramsOnMesa, TheNinthFillProgramGrowsTheCache) {
    MesaProgramWorld world(nullptr);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    for (uint8_t mode = 0; mode < 9; ++mode) {
        // Checked before each build, when the cache holds mode programs: 16 buckets still stand
        // with 0 to 8 entries, and the ninth build doubles them to 32.
        EXPECT_EQ(world.cache.bucketCount(), 16u);
        // Only the blend mode changes, which is enough to make nine different keys.
        ShaderKey key{.kindWord = kGradientFillProgram, .blendMode = mode, .owner = &world};
        ASSERT_NE(buildFillProgram(world.context.gl(), world.cache, key, {}), nullptr) << int(mode);
    }
    EXPECT_EQ(world.cache.size(), 9u);
    EXPECT_EQ(world.cache.bucketCount(), 32u);
}

TEST(GLSLProgramsOnMesa, StagesThatDisagreeFailToLinkAndAreNotCached) {
    MesaProgramWorld world(nullptr);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // A projective gradient: the vertex stage writes a vec4 coordinate, the gradient
    // sampling reads a vec2.
    ShaderKey key{.kindWord = kGradientFillProgram, .flags = kShaderProjective, .owner = &world};
    std::string error;
    EXPECT_EQ(buildFillProgram(world.context.gl(), world.cache, key, {}, &error), nullptr);
    // The log has to name the varying the stages disagree on, so a failure for some other reason
    // does not pass.
    EXPECT_NE(error.find("v_texCoord"), std::string::npos) << error;
    EXPECT_EQ(world.cache.size(), 0u);
    // The same key through the lookup path, this time without an error string: it fails again and
    // leaves no entry behind.
    EXPECT_EQ(programFor(world.context.gl(), world.cache, key, {}), nullptr);
    EXPECT_EQ(world.cache.size(), 0u);
    // A failed link is reported through the program's link status and raises no GL error.
    EXPECT_EQ(world.context.gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLSLProgramsOnMesa, ASolidFillDrawsItsColourThroughTheBoundPosition) {
    MesaProgramWorld world(nullptr);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    ShaderKey key{.kindWord = kSolidFillProgram, .owner = &world};
    stage3d::GLSLProgram* program = programFor(world.context.gl(), world.cache, key, {});
    ASSERT_NE(program, nullptr);
    // Must come before the uniforms: glUniform calls write to the program in use.
    program->use();
    // Identity model transform, clip space straight from the positions.
    const GLfloat identityModel[4] = {1, 0, 0, 1}, zero[4] = {0, 0, 0, 0}, view[4] = {1, 1, 0, 0};
    const GLfloat colour[4] = {0.25f, 0.5f, 0.0f, 1.0f};
    EXPECT_TRUE(program->setUniform4fv("u_modelTransform", identityModel, 1));
    EXPECT_TRUE(program->setUniform4fv("u_modelOffset", zero, 1));
    EXPECT_TRUE(program->setUniform4fv("u_viewTransform", view, 1));
    EXPECT_TRUE(program->setUniform1f("u_screenDepth", 0.0f));
    EXPECT_TRUE(program->setUniform4fv("u_solidColor", colour, 1));
    // A solid fill without the colour transform flag has neither of the next two uniforms, and
    // setting an absent name returns false.
    EXPECT_FALSE(program->setUniform4fv("u_ct_scale", colour, 1));
    EXPECT_FALSE(program->setUniformMatrix4fv("u_textureMatrix", nullptr, 1));

    // The test fetches these four functions itself and checks them together before the first call.
    auto vertexAttribPointer =
        reinterpret_cast<PFNGLVERTEXATTRIBPOINTERPROC>(eglGetProcAddress("glVertexAttribPointer"));
    auto enableVertexAttribArray =
        reinterpret_cast<PFNGLENABLEVERTEXATTRIBARRAYPROC>(eglGetProcAddress("glEnableVertexAttribArray"));
    auto drawArrays = reinterpret_cast<PFNGLDRAWARRAYSPROC>(eglGetProcAddress("glDrawArrays"));
    auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(eglGetProcAddress("glReadPixels"));
    ASSERT_TRUE(vertexAttribPointer && enableVertexAttribArray && drawArrays && readPixels);
    // As a strip the four corners make two triangles that cover the whole of clip space, so any
    // pixel of the surface can be sampled. GL keeps only the address of this array, so it must
    // live until the draw.
    const GLfloat square[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Works only if the program has its position bound to attribute 0, since the location is never
    // asked for.
    vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, square);
    enableVertexAttribArray(0);
    world.context.gl().glViewport(0, 0, 8, 8);
    drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    uint8_t pixel[4] = {};
    readPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, which may round either way; hence the tolerance
    // of one.
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    // The attribute still points at the local array, which ends with this test.
    world.context.gl().glDisableVertexAttribArray(0);
    EXPECT_EQ(world.context.gl().glGetError(), GLenum(GL_NO_ERROR));
}
