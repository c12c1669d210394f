// The textured-quad programs: which kinds have a program and link on Mesa, what a quad
// draws, the uniform caching a repeated draw relies on, and forgetting the programs
// with a lost context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/draw/GLOffscreenCopy.h"
#include "render/gpu/programs/QuadProgramCache.h"
#include "tests/gpu/CanvasTextureWorld.h"

using namespace render;

namespace {

// Scale in x and y, then offset. An x of 0 becomes 0 * 0.25 - 1 = -1 and 8 becomes 1, while y runs
// from 1 down to -1, so 8 x 8 units fill the drawable with row 0 at the top.
const float kQuadTestProj[4] = {2.0f / 8, -2.0f / 8, -1.0f, 1.0f};

// The quad spans the 8 x 8 units that kQuadTestProj maps to the full clip range, with texture
// coordinates from 0 to 1, so the whole texture covers the whole drawable.
void quadTestCorners(QuadVertex quad[4]) {
    makeQuad(quad, 0, 0, 8, 8, 0, 0, 1, 1);
}

// A w x h texture of bytes R, G, B, A sampled nearest, bound to unit 0.
GLuint quadTestTexture(const GLFunctions& gl, int32_t w, int32_t h, const uint8_t* texels) {
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // Rows follow each other in texels without padding.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter needs mipmaps. With level 0 alone the texture would be
    // incomplete and would not sample its texels.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The caller owns the name and deletes it while the context is still current.
    return texture;
}

}  // namespace

TEST(QuadProgramsOnMesa, EveryKindWithAProgramLinksAndTheOthersHaveNone) {
    // The cast gives both list elements the type const char*; a bare nullptr would leave the
    // list's type undeducible. Null takes the default version, printed as 3.2 in the failure
    // message.
    for (const char* version : {static_cast<const char*>(nullptr), "2.0"}) {
        gputest::MesaCanvasTextureWorld world(8, 8, kDirectRender, version);
        if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
        QuadProgramCache& cache = world.display->quadPrograms();
        // The rectangle sampler does not exist in GLSL ES, so kind 2 never links here; the
        // external sampler depends on the driver's extension and is not asserted.
        for (int32_t kind : {0, 1, 3, 4, 9, 12, 13})
            EXPECT_NE(cache.getProgram(kind), 0u) << "kind " << kind << " at " << (version ? version : "3.2");
        // With the list above this covers 0 to 13 and 15. Kind 14 is in neither list, because its
        // result depends on the driver. The values -1 and 15 check that odd numbers get 0 rather
        // than a bad lookup.
        for (int32_t kind : {2, 5, 6, 7, 8, 10, 11, -1, 15})
            EXPECT_EQ(cache.getProgram(kind), 0u) << "kind " << kind;
    }
}

TEST(QuadProgramsOnMesa, TheColourMatrixKindMixesChannelsAfterItsOffsets) {
    gputest::MesaCanvasTextureWorld world(8, 8);
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    const uint8_t texel[4] = {200, 230, 240, 255};
    const GLuint texture = quadTestTexture(world.gl(), 1, 1, texel);
    // The clear leaves alpha 255, so the alpha 0 expected at the end has to come from the draw.
    const uint8_t black[4] = {0, 0, 0, 255};
    world.clearDrawable(black);

    // r0 += (-luma/256, -0.5, -0.5, 0); then output channel c is
    // r * rows[0][c] + b * rows[1][c] + g * rows[2][c], and alpha 0.
    const float rows[3][3] = {{0.5f, 0, 0.25f}, {0, 0, 1}, {0.25f, 1, 0}};
    float matrix[16] = {};
    // The nine coefficients are packed tightly, not on a 4 x 4 stride: i = 5 takes rows[1][2], and
    // elements 9 to 15 stay zero.
    for (int i = 0; i < 9; ++i) matrix[i] = rows[i / 3][i % 3];
    QuadVertex quad[4];
    quadTestCorners(quad);
    ASSERT_TRUE(world.display->quadPrograms().drawQuad(kQuadTestProj, quad, matrix, 0, 13, 16.0f));
    const std::vector<uint8_t> pixels = world.readDrawable();
    const float r = 200 / 255.0f - 16 / 256.0f, g = 230 / 255.0f - 0.5f, b = 240 / 255.0f - 0.5f;
    for (int c = 0; c < 3; ++c) {
        // Here r = 0.722, g = 0.402 and b = 0.441. Channel 0 is 0.722 * 0.5 + 0.402 * 0.25 =
        // 0.461, about 118 of 255; channels 1 and 2 come to about 102 and 159. Three distinct
        // results expose a swapped row or column. Note that rows[1] belongs to b and rows[2] to g.
        const float value = r * rows[0][c] + b * rows[1][c] + g * rows[2][c];
        EXPECT_NEAR(pixels[size_t(c)], std::clamp(value, 0.0f, 1.0f) * 255.0f, 2.0) << "channel " << c;
    }
    EXPECT_EQ(pixels[3], 0) << "the mix has no alpha row";
    world.gl().glDeleteTextures(1, &texture);
}

TEST(QuadProgramCache, KindsWithoutAProgramDrawNothing) {
    gputest::FakeCanvasTextureWorld world;
    QuadProgramCache cache(world.context(), nullptr);
    QuadVertex quad[4];
    quadTestCorners(quad);
    for (int32_t kind : {5, 6, 7, 8, 10, 11}) {
        // Clearing per kind ties the zero counts below to this kind alone.
        world.driver.clearLog();
        EXPECT_EQ(cache.getProgram(kind), 0u);
        EXPECT_FALSE(cache.drawQuad(kQuadTestProj, quad, nullptr, 0, kind, 0)) << kind;
        EXPECT_EQ(world.driver.countOf("glDrawElements"), 0u) << kind;
        // The kind is refused before GL is asked for a program, so no empty program object is
        // created.
        EXPECT_EQ(world.driver.countOf("glCreateProgram"), 0u) << kind;
    }
}

TEST(QuadProgramCache, ARepeatedDrawSendsNoUniformAgainUntilAValueChanges) {
    gputest::FakeCanvasTextureWorld world;
    // Each of these names accounts for one upload in the first draw: the projection by
    // glUniform4fv, the matrix by glUniformMatrix4fv and the sampler by glUniform1i.
    world.driver.activeUniforms = {"proj", "mat", "s0"};
    QuadProgramCache cache(world.context(), nullptr);
    QuadVertex quad[4];
    quadTestCorners(quad);
    float matrix[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(cache.drawQuad(kQuadTestProj, quad, matrix, 1, 13, 16.0f));
    EXPECT_EQ(world.driver.countOf("glUniform4fv"), 1u);
    EXPECT_EQ(world.driver.countOf("glUniformMatrix4fv"), 1u);
    EXPECT_EQ(world.driver.countOf("glUniform1i"), 1u);

    struct Case {
        const char* what;
        float projX;
        float luma;
        float matrix0;
        size_t projCalls, matrixCalls;
    };
    // The order matters: each case is compared with the values the draw before it left in the
    // program. The projection scale 0.5 therefore counts as a change in the second case and as
    // unchanged in the third. The last case changes just the luma offset and still expects a
    // matrix upload, since the offset travels with the matrix.
    for (const Case& c :
         {Case{"same values", kQuadTestProj[0], 16, 1, 0, 0}, Case{"another projection", 0.5f, 16, 1, 1, 0},
          Case{"another matrix", 0.5f, 16, 2, 0, 1}, Case{"another luma offset", 0.5f, 32, 2, 0, 1}}) {
        world.driver.clearLog();
        float proj[4] = {c.projX, kQuadTestProj[1], kQuadTestProj[2], kQuadTestProj[3]};
        matrix[0] = c.matrix0;
        ASSERT_TRUE(cache.drawQuad(proj, quad, matrix, 1, 13, c.luma)) << c.what;
        EXPECT_EQ(world.driver.countOf("glUniform4fv"), c.projCalls) << c.what;
        EXPECT_EQ(world.driver.countOf("glUniformMatrix4fv"), c.matrixCalls) << c.what;
        EXPECT_EQ(world.driver.countOf("glUniform1i"), 0u) << c.what;
        EXPECT_EQ(world.driver.countOf("glGetUniformLocation"), 0u) << c.what << ": looked up once";
        // Uniform uploads are skipped, but the draw itself is issued every time.
        EXPECT_EQ(world.driver.countOf("glDrawElements"), 1u) << c.what;
    }
}

TEST(QuadProgramCache, AQuadLeavesNoArrayEnabledOnTheCallersVertices) {
    gputest::FakeCanvasTextureWorld world;
    QuadProgramCache cache(world.context(), nullptr);
    QuadVertex quad[4];
    quadTestCorners(quad);
    ASSERT_TRUE(cache.drawQuad(kQuadTestProj, quad, nullptr, 0, 0, 0));
    EXPECT_EQ(world.driver.countOf("glEnableVertexAttribArray"), 2u);
    // An attribute array stays enabled in GL until it is disabled, so a later draw could fetch
    // through the pointer this quad left behind.
    EXPECT_EQ(world.driver.countOf("glDisableVertexAttribArray"), 2u);
    const std::vector<std::string> names = world.driver.namesSince(0);
    const auto draw = std::find(names.begin(), names.end(), "glDrawElements");
    ASSERT_NE(draw, names.end());
    // Counting starts at the draw. Together with the total of 2 above, this shows that neither
    // array was disabled too early.
    EXPECT_EQ(std::count(draw, names.end(), "glDisableVertexAttribArray"), 2) << "disabled after the draw";
    // The whole name is compared, so the two glEnableVertexAttribArray calls do not count here.
    EXPECT_EQ(std::count(names.begin(), names.end(), "glEnable"), 0) << "no blending asked";
}

TEST(QuadProgramCache, ALostContextForgetsProgramsAndAReleaseDeletesThem) {
    gputest::FakeCanvasTextureWorld world;
    world.driver.activeUniforms = {"proj"};
    // The display's own cache is used, because restoreAll and releaseAll below have to reach it.
    QuadProgramCache& cache = world.display->quadPrograms();
    QuadVertex quad[4];
    quadTestCorners(quad);
    ASSERT_TRUE(cache.drawQuad(kQuadTestProj, quad, nullptr, 0, 0, 0));
    // A second program makes the later count telling: after the restore kind 0 alone is drawn, so
    // the release deletes one program, not two.
    ASSERT_TRUE(cache.drawQuad(kQuadTestProj, quad, nullptr, 0, 1, 0));

    world.driver.clearLog();
    ASSERT_TRUE(world.display->restoreAll());
    EXPECT_EQ(world.driver.countOf("glDeleteProgram"), 0u) << "the names died with the old context";
    ASSERT_TRUE(cache.drawQuad(kQuadTestProj, quad, nullptr, 0, 0, 0));
    EXPECT_EQ(world.driver.countOf("glCreateProgram"), 1u) << "rebuilt on next use";
    // The projection is the same as before the restore. Sending it again shows that the remembered
    // values went with the old program.
    EXPECT_EQ(world.driver.countOf("glUniform4fv"), 1u) << "the new program gets its projection";

    world.driver.clearLog();
    world.display->releaseAll();
    EXPECT_EQ(world.driver.countOf("glDeleteProgram"), 1u) << "only the rebuilt program is alive";
    EXPECT_EQ(cache.programs[0].program, 0u);
}

TEST(QuadProgramCache, AFailedLinkAnswersNoProgramAndTheNextUseTriesAgain) {
    gputest::FakeCanvasTextureWorld world;
    QuadProgramCache cache(world.context(), nullptr);
    world.driver.failLinks = true;
    EXPECT_EQ(cache.getProgram(0), 0u);
    EXPECT_EQ(world.driver.countOf("glDeleteShader"), 2u) << "no shader object is left behind";
    world.driver.failLinks = false;
    EXPECT_NE(cache.getProgram(0), 0u);
    // The log was not cleared in between, so 2 is the failed link plus the retry; a failure is not
    // remembered.
    EXPECT_EQ(world.driver.countOf("glLinkProgram"), 2u);
}

namespace {

// A copy whose source is one texture bound at the start of each copy.
class QuadTestSourceCopy final : public GLOffscreenCopy {
public:
    QuadTestSourceCopy(const GLFunctions& gl, GLuint source) : gl(gl), source(source) {}
    void beginCopy(QuadProgramCache&) override {
        // glBindTexture acts on the active unit, so the unit is selected first.
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, source);
        ++copies;
    }
    // Held by reference and not owned: the functions must outlive the copy. The source texture is
    // not deleted by this class either.
    const GLFunctions& gl;
    GLuint source;
    int copies = 0;
};

}  // namespace

TEST(GLOffscreenCopyOnMesa, ACopySpreadsTheSourceOverItsStorageOncePerDirtyMark) {
    gputest::MesaCanvasTextureWorld world(8, 8);
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    const GLFunctions& gl = world.gl();
    // A 1 x 2 source: row 0 red, row 1 blue.
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    const GLuint source = quadTestTexture(gl, 1, 2, texels);

    QuadTestSourceCopy copy(gl, source);
    copy.dirty = true;
    // The 20 x 40 request gets 32 x 64 storage, and the source is spread over all of it, which is
    // why the far corner is checked below.
    ASSERT_TRUE(copy.copy(20, 40, world.display.get(), 1.0f, 1.0f, nullptr, 0, 0));
    EXPECT_EQ(copy.allocWidth, 32);
    EXPECT_EQ(copy.allocHeight, 64);
    EXPECT_FALSE(copy.dirty);
    ASSERT_TRUE(copy.copy(20, 40, world.display.get(), 1.0f, 1.0f, nullptr, 0, 0));
    EXPECT_EQ(copy.copies, 1) << "not dirty: nothing drawn";

    // The quad's top (source row 0) lands in GL's upper rows of the copy.
    GLuint framebuffer = 0;
    // GL ES cannot read a texture back directly, so the copy is attached to a temporary
    // framebuffer.
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.texture, 0);
    std::vector<uint8_t> pixels(32 * 64 * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, 32, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    // The raw calls above changed bindings without the display knowing, so its remembered state
    // must be dropped before it is used again.
    world.display->invalidateStateCache();
    // Byte (0 * 32 + 5) * 4 = 20 is column 5 of the bottom row, which shows source row 1, blue.
    EXPECT_EQ(std::vector<uint8_t>(&pixels[(0 * 32 + 5) * 4], &pixels[(0 * 32 + 5) * 4] + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    // Byte (63 * 32 + 31) * 4 = 8188 starts the last pixel, top right, which shows source row 0,
    // red.
    EXPECT_EQ(std::vector<uint8_t>(&pixels[(63 * 32 + 31) * 4], &pixels[(63 * 32 + 31) * 4] + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    copy.releaseGL();
    EXPECT_EQ(copy.texture, 0u);
    EXPECT_EQ(copy.framebuffer, 0u);
    gl.glDeleteTextures(1, &source);
}

TEST(QuadProgramsOnMesa, ProgramsReleasedWithTheContextDrawAgainAfterARestore) {
    gputest::MesaCanvasTextureWorld world(8, 8);
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    const uint8_t texel[4] = {10, 20, 30, 255};
    const GLuint texture = quadTestTexture(world.gl(), 1, 1, texel);
    QuadVertex quad[4];
    quadTestCorners(quad);
    const uint8_t black[4] = {0, 0, 0, 255};
    // Round 0 draws with a fresh program and then releases and restores; round 1 must build it
    // again. The texture belongs to the test, so it has to survive the release, and the loop does
    // not bind it again.
    for (int round = 0; round < 2; ++round) {
        world.clearDrawable(black);
        ASSERT_TRUE(world.display->quadPrograms().drawQuad(kQuadTestProj, quad, nullptr, 0, 1, 0)) << round;
        const std::vector<uint8_t> pixels = world.readDrawable();
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
                  (std::vector<uint8_t>{30, 20, 10, 255}))
            << "red and blue exchanged, round " << round;
        world.display->releaseAll();
        ASSERT_TRUE(world.display->restoreAll());
    }
    world.gl().glDeleteTextures(1, &texture);
}
