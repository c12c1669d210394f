// Stage3D's GL render targets on Mesa: drawing into textures with and without depth,
// multisampled targets resolved on detach, extra colour outputs, power-of-two sizes, the
// attachment rules, the core's pool over them, and the back buffer's read-back.

#include <gtest/gtest.h>

#include <vector>

#include "tests/stage3d/GLResourceWorld.h"

namespace stage3d::gltest {
namespace {

// Components are in r, g, b, a order, while the pixels uploaded and read from the back buffer are
// in b, g, r, a order.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

class GLRenderTargetOnMesa : public GLResourceWorld {
protected:
    // The program is deleted before the base class tears down what GL needs. It is still 0 when no
    // quad was drawn, and then GL is not called.
    void TearDown() override {
        if (program) gl.glDeleteProgram(program);
        GLResourceWorld::TearDown();
    }

    // Makes a square texture whose texels all hold fill, swapped into BGRA: kRed becomes the bytes
    // 0, 0, 255, 255. The caller releases it. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    GLTexture* renderable(uint32_t side, Rgba fill = {0, 0, 0, 0}) {
        GLTexture* texture = texture2D(side, side, kFormatBgra);
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < side * side; ++i)
            data.insert(data.end(), {fill[2], fill[1], fill[0], fill[3]});
        EXPECT_TRUE(texture->uploadPixels(data.data(), side * 4, kFormatBgra, int32_t(side), int32_t(side),
                                          false, false));
        return texture;
    }

    // A scissor box would limit glClear and a closed depth mask would block its depth part, so
    // both are set first. Depth is cleared to 1.0, the farthest value, so that the first quad
    // passes the LESS test. Without a depth buffer, GL ignores the depth bit.
    void clearTo(Rgba colour) {
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        gl.glClearDepthf(1.0f);
        gl.glDepthMask(GL_TRUE);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A quad over the whole target at depth z, depth-tested with LESS.
    void drawQuad(float z, Rgba colour, uint32_t side) {
        // Linked at the first draw of a test and kept for the later ones; TearDown deletes it.
        if (!program) {
            static const char* const vertexText =
                "attribute vec2 position;\nuniform float depth;\n"
                "void main() { gl_Position = vec4(position, depth, 1.0); }\n";
            static const char* const fragmentText =
                "precision mediump float;\nuniform vec4 colour;\nvoid main() { gl_FragColor = colour; }\n";
            program = linkProgram(vertexText, fragmentText);
        }
        gl.glViewport(0, 0, GLsizei(side), GLsizei(side));
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LESS);
        gl.glUseProgram(program);
        // With w at 1 and the default depth range, z is stored as (z + 1) / 2: 0.0 gives 0.5 and
        // 0.5 gives 0.75. A quad at 0.5 drawn after one at 0.0 therefore fails LESS, provided
        // there is a depth buffer.
        gl.glUniform1f(gl.glGetUniformLocation(program, "depth"), z);
        const float rgba[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f,
                               colour[3] / 255.0f};
        gl.glUniform4fv(gl.glGetUniformLocation(program, "colour"), 1, rgba);
        static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the attribute pointer below is read as an address in client
        // memory; with one bound it would be taken as an offset into that buffer.
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        gl.glEnableVertexAttribArray(0);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.glDisableVertexAttribArray(0);
        // Depth test and program are switched off again, so the detach, resolve or read that
        // follows does not inherit them.
        gl.glDisable(GL_DEPTH_TEST);
        gl.glUseProgram(0);
    }

    GLuint program = 0;
};

// The same two quads are drawn with and without a depth buffer. GL lets every fragment pass when
// there is none, so the later blue quad wins; with one, the nearer green quad stays.
TEST_F(GLRenderTargetOnMesa, DrawingIntoATextureKeepsTheNearerQuadOnlyWithDepth) {
    for (bool depth : {true, false}) {
        SCOPED_TRACE(depth);
        GLTexture* texture = renderable(8);
        GLRenderTarget target(owner.get(), surface.get(), false);
        ASSERT_TRUE(target.configure(8, 8, 0, depth, kFormatBgra, false, false));
        EXPECT_EQ(target.depthStencilBuffer != 0, depth) << "one combined depth-and-stencil buffer";
        ASSERT_TRUE(target.attachTexture(texture, 0));
        ASSERT_TRUE(target.bindForDrawing());
        EXPECT_EQ(owner->framebuffer, target.framebuffer);
        // The target counts its depth and stencil as ready once it has been bound for drawing;
        // without such a buffer the value stays 0.
        EXPECT_EQ(target.depthStencilReady, depth ? 1 : 0);
        clearTo(kRed);
        drawQuad(0.0f, kGreen, 8);
        drawQuad(0.5f, kBlue, 8);
        // Detached before the texture is read and released, so the target no longer refers to it.
        target.detach(0);
        EXPECT_EQ(target.attached[0], nullptr);
        std::vector<Rgba> texels = readAttached(texture->textureName, GL_TEXTURE_2D, 0, 8, 8);
        ASSERT_EQ(texels.size(), 64u);
        // Texel 27 is column 3 of row 3 in an 8 x 8 image (3 * 8 + 3), well inside the quad.
        EXPECT_EQ(texels[27], depth ? kGreen : kBlue);
        texture->release();
    }
}

// Drawing goes to a multisampled buffer and reaches the texture only on detach. The texture is
// followed through three states: red as uploaded, zero after the attach, blue after the detach.
TEST_F(GLRenderTargetOnMesa, AMultisampledTargetResolvesIntoTheTextureOnDetach) {
    GLTexture* texture = renderable(8, kRed);
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(8, 8, 2, true, kFormatBgra, false, false));
    ASSERT_TRUE(target.multisampled);
    EXPECT_EQ(target.samples, 4u) << "antiAlias 2 asks for four samples";
    ASSERT_TRUE(target.attachTexture(texture, 0));
    ASSERT_TRUE(target.bindForDrawing());
    clearTo(kGreen);
    drawQuad(0.5f, kBlue, 8);
    EXPECT_EQ(readAttached(texture->textureName, GL_TEXTURE_2D, 0, 8, 8)[27], (Rgba{0, 0, 0, 0}))
        << "an uncleared texture took the new multisampled buffer's content on attach; the draw is not "
           "resolved yet";
    target.detach(0);
    std::vector<Rgba> texels = readAttached(texture->textureName, GL_TEXTURE_2D, 0, 8, 8);
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(texels[27], kBlue);
    // Texel 63 is the far corner (7, 7), so the resolve is seen to cover the whole image and not
    // just its middle.
    EXPECT_EQ(texels[63], kBlue);
    texture->release();
}

// The replacements below are plain function pointers and cannot capture anything, so the real
// entry points are kept here for them to call.
PFNGLRENDERBUFFERSTORAGEPROC realStorage = nullptr;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC realMultisampleStorage = nullptr;
// GL refuses a combined depth-and-stencil format, and more than two samples.
void storageWithoutCombinedDepth(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    // Zero is no renderbuffer format, so the real call fails and sets a genuine GL error, which
    // the code under test has to consume. Other formats pass unchanged, which leaves separate
    // depth available.
    realStorage(target, format == GL_DEPTH24_STENCIL8 ? GLenum(0) : format, w, h);
}
void storageOfTwoSamplesAtMost(GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h) {
    // A request for 4 samples is turned into 1048576, which the driver refuses with a real error;
    // a request for 2 goes through as it is.
    realMultisampleStorage(target, samples > 2 ? 1 << 20 : samples, format, w, h);
}

// Each block lets one kind of storage be refused and checks what the target settles for. The
// targets live in inner scopes, so they are destroyed while the replaced entry points are still in
// place.
TEST_F(GLRenderTargetOnMesa, RefusedBuffersFallBackToWhatGLGrants) {
    // Both real entry points must be saved before the table is changed, since the replacements
    // forward to them.
    realStorage = gl.glRenderbufferStorage;
    realMultisampleStorage = gl.renderbufferStorageMultisampleProc;
    gl.glRenderbufferStorage = storageWithoutCombinedDepth;
    gl.renderbufferStorageMultisampleProc = storageOfTwoSamplesAtMost;
    {
        GLRenderTarget target(owner.get(), surface.get(), false);
        ASSERT_TRUE(target.configure(8, 8, 0, true, kFormatBgra, false, false));
        EXPECT_EQ(target.depthStencilBuffer, 0u);
        EXPECT_NE(target.depthBuffer, 0u) << "separate depth";
        // A separate stencil buffer stays only where GL draws with it (Mesa does not).
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // The bind above went straight to GL, so the owner's record of the bound framebuffer is
        // brought in line by hand; a stale record could mislead later binding code.
        owner->framebuffer = target.framebuffer;
        EXPECT_TRUE(noGLError(gl)) << "no refusal is left for the next caller";
        GLTexture* texture = renderable(8);
        ASSERT_TRUE(target.attachTexture(texture, 0));
        ASSERT_TRUE(target.bindForDrawing());
        clearTo(kRed);
        drawQuad(0.0f, kGreen, 8);
        drawQuad(0.5f, kBlue, 8);
        target.detach(0);
        // Green can survive the later blue quad only if the separate depth buffer is attached and
        // in use.
        EXPECT_EQ(readAttached(texture->textureName, GL_TEXTURE_2D, 0, 8, 8)[27], kGreen)
            << "depth still tests";
        texture->release();
    }
    {
        GLRenderTarget target(owner.get(), surface.get(), false);
        ASSERT_TRUE(target.configure(8, 8, 4, false, kFormatBgra, false, false));
        EXPECT_EQ(target.samples, 2u) << "every count above two refused, halved down to two";
        EXPECT_TRUE(target.multisampled);
    }
    gl.glRenderbufferStorage = realStorage;
    gl.renderbufferStorageMultisampleProc = realMultisampleStorage;
}

// Two textures of the same size sit on outputs 0 and 2 with output 1 left empty, so the outputs in
// use need not be adjacent.
TEST_F(GLRenderTargetOnMesa, ExtraColourOutputsAreDrawnTogether) {
    GLTexture* first = renderable(4);
    GLTexture* second = renderable(4);
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(4, 4, 0, false, kFormatBgra, false, false));
    ASSERT_TRUE(target.attachTexture(first, 0));
    // The last argument is the output index; output 0 is filled through attachTexture instead.
    EXPECT_FALSE(target.attachTextureAt(second, 0, 4)) << "outputs 1 to 3 only";
    ASSERT_TRUE(target.attachTextureAt(second, 0, 2));
    EXPECT_EQ(target.drawBuffers[2], uint32_t(GL_COLOR_ATTACHMENT2));
    // Attaching only notes that the list of draw buffers has changed; bindForDrawing brings GL up
    // to date and clears the flag.
    EXPECT_TRUE(target.drawBuffersDirty);
    ASSERT_TRUE(target.bindForDrawing());
    EXPECT_FALSE(target.drawBuffersDirty);
    // One glClear fills every enabled draw buffer, so a single call is enough to colour both
    // textures.
    clearTo(kBlue);
    target.detach(2);
    target.detach(0);
    EXPECT_EQ(target.drawBuffers[2], uint32_t(GL_NONE));
    EXPECT_EQ(readAttached(first->textureName, GL_TEXTURE_2D, 0, 4, 4)[5], kBlue);
    EXPECT_EQ(readAttached(second->textureName, GL_TEXTURE_2D, 0, 4, 4)[5], kBlue);
    first->release();
    second->release();
}

// The owner caches which texture id each unit holds. A target that bound something without
// updating that cache would make later binds go wrong, so GL's real state is compared with the
// cache entry.
TEST_F(GLRenderTargetOnMesa, MakingATargetLeavesOnlyUnitZerosBindingChanged) {
    GLTexture* sampled = renderable(4);
    gl.glActiveTexture(GL_TEXTURE3);
    gl.glBindTexture(GL_TEXTURE_2D, sampled->textureName);
    // GL and the cache are set to agree on unit 3.
    owner->units[3] = sampled->id;
    // An id that was not bound here, so that the 0 expected later can only come from the target
    // resetting the entry.
    owner->units[0] = 99;
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(4, 4, 0, true, kFormatBgra, false, false));
    GLint bound = 0;
    // Unit 3 is selected again because configuring the target may have changed the active unit,
    // and the binding query answers for the active one.
    gl.glActiveTexture(GL_TEXTURE3);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), sampled->textureName) << "unit 3 still holds what its cache entry says";
    EXPECT_EQ(owner->units[0], 0u);
    gl.glActiveTexture(GL_TEXTURE0);
    sampled->release();
}

// The allocation is rounded up, 100 to 128 and 60 to 64, and a comparison rounds the request in
// the same way. Without that, asking again for 100 x 60 would not match the 128 x 64 target it had
// produced.
TEST_F(GLRenderTargetOnMesa, ASurfaceThatNeedsPowersOfTwoGetsThemAndCallsThemTheSame) {
    surface->powerOfTwo = true;
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(100, 60, 0, false, kFormatBgra, false, false));
    EXPECT_EQ(target.allocatedWidth, 128u);
    EXPECT_EQ(target.allocatedHeight, 64u);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(target.isSameConfiguration(100, 60, 0, false, kFormatBgra, false, &w, &h));
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 64u);
    // This request differs only in depth and the next only in antiAlias; either is enough for a
    // mismatch. The two size outputs may be null.
    EXPECT_FALSE(target.isSameConfiguration(100, 60, 0, true, kFormatBgra, false, nullptr, nullptr));
    EXPECT_FALSE(target.isSameConfiguration(100, 60, 1, false, kFormatBgra, false, nullptr, nullptr));
}

TEST_F(GLRenderTargetOnMesa, OnlyTheAttachedTextureAndFaceAreDetached) {
    GLCubeTexture* texture = cube(4, kFormatBgra);
    GLTexture* other = renderable(4);
    // No pixels are uploaded to the cube, so its storage has to be made before a face can be
    // attached.
    ASSERT_TRUE(texture->prepareStorage(true, false));
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(4, 4, 0, false, kFormatBgra, false, false));
    ASSERT_TRUE(target.attachTexture(texture, 2));
    EXPECT_FALSE(target.attachTexture(other, 0)) << "output 0 is taken";
    // The right texture with the wrong face, then the wrong texture with the right face: both
    // calls must leave the attachment alone, because a match needs both.
    target.detachTexture(texture, 3);
    target.detachTexture(other, 2);
    EXPECT_NE(target.attached[0], nullptr);
    ASSERT_TRUE(target.bindForDrawing());
    clearTo(kGreen);
    target.detachTexture(texture, 2);
    EXPECT_EQ(target.attached[0], nullptr);
    // GL numbers the six cube face targets consecutively from POSITIVE_X, so adding the face index
    // gives the face's target. Face 3 is read as well, to show that the clear stayed on face 2.
    EXPECT_EQ(readAttached(texture->textureName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, 0, 4, 4)[0], kGreen);
    EXPECT_NE(readAttached(texture->textureName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 0, 4, 4)[0], kGreen);
    texture->release();
    other->release();
}

TEST_F(GLRenderTargetOnMesa, ACubeFaceDetachedOnAQuirkyDeviceKeepsItsPixels) {
    // Set before the target is made, so it holds for the whole life of the target.
    owner->capabilities.cubeTargetDetachQuirk = 1;
    GLCubeTexture* texture = cube(4, kFormatBgra);
    ASSERT_TRUE(texture->prepareStorage(true, false));
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(4, 4, 0, false, kFormatBgra, false, false));
    ASSERT_TRUE(target.attachTexture(texture, 1));
    ASSERT_TRUE(target.bindForDrawing());
    clearTo(kBlue);
    // A made-up cache entry: seeing 0 after the detach proves that the detach touched unit 0 and
    // recorded it.
    owner->units[0] = 5;
    target.detach(0);
    EXPECT_EQ(owner->units[0], 0u) << "the empty copy bound the cube on unit 0";
    EXPECT_TRUE(noGLError(gl)) << "the empty copy is no error";
    EXPECT_EQ(readAttached(texture->textureName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 1, 0, 4, 4)[0], kBlue);
    texture->release();
}

// Attaching moves the texture's cleared state over to the target: the flag on the texture is used
// up and the target's depth and stencil count as ready at once. The bind that follows then has
// nothing to clear.
TEST_F(GLRenderTargetOnMesa, ATextureClearedBeforeSkipsTheFirstDepthClear) {
    GLTexture* texture = renderable(4);
    texture->clearedFlag = true;
    GLRenderTarget target(owner.get(), surface.get(), false);
    ASSERT_TRUE(target.configure(4, 4, 0, true, kFormatBgra, false, false));
    ASSERT_TRUE(target.attachTexture(texture, 0));
    EXPECT_EQ(target.depthStencilReady, 1);
    EXPECT_FALSE(texture->clearedFlag);
    ASSERT_TRUE(target.bindForDrawing());
    EXPECT_EQ(owner->fullMaskNotes, 0) << "no depth and stencil clear";
    target.detach(0);
    texture->release();
}

// Here the target comes from the owner's pool and not from the test. Setting a texture selects it,
// bindRenderTargets supplies a target with it attached, and switching to the back buffer detaches
// it and marks it as rendered into.
TEST_F(GLRenderTargetOnMesa, TheCorePoolDrawsIntoGLTargetsAndMarksTexturesRenderedInto) {
    GLTexture* texture = renderable(8);
    ASSERT_TRUE(owner->setRenderToTexture(texture, true, 0, 0, 0));
    bool changed = false;
    auto* target = static_cast<GLRenderTarget*>(owner->bindRenderTargets(&changed));
    ASSERT_NE(target, nullptr);
    // The attachment is stored as a GLTextureBinding pointer, so the texture is converted to that
    // base before the addresses are compared.
    EXPECT_EQ(target->attached[0], static_cast<GLTextureBinding*>(texture));
    ASSERT_TRUE(target->bindForDrawing());
    clearTo(kGreen);
    // A null texture selects the back buffer, which is configured next so that the following bind
    // has a target to return.
    ASSERT_TRUE(owner->setRenderToTexture(nullptr, false, 0, 0, 0));
    owner->configureBackBuffer(16, 16, 0, false, BackBufferScale{});
    EXPECT_NE(owner->bindRenderTargets(&changed), nullptr);
    // The earlier pointer is still used after the switch: the pool keeps the target and only its
    // attachment is gone.
    EXPECT_EQ(target->attached[0], nullptr);
    EXPECT_TRUE(texture->renderedInto);
    EXPECT_EQ(readAttached(texture->textureName, GL_TEXTURE_2D, 0, 8, 8)[9], kGreen);
    texture->release();
}

// The back buffer's target is the platform framebuffer (the 16 x 16 pbuffer here).
class GLBackBufferReadOnMesa : public GLRenderTargetOnMesa {
protected:
    // A back buffer whose GL row y holds the colour (x, y, 7, 128) at column x.
    void paintBackBuffer(GLRenderTarget& target) {
        // The last argument selects the platform framebuffer, so there is no texture to attach
        // before binding.
        ASSERT_TRUE(target.configure(16, 16, 0, false, kFormatBgra, false, true));
        ASSERT_TRUE(target.platformMode);
        ASSERT_TRUE(target.bindForDrawing());
        gl.glEnable(GL_SCISSOR_TEST);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // A 1 x 1 scissor box confines each clear to one pixel. As the colour encodes the
                // position, a read that is off by a row or a column shows up as a wrong byte.
                gl.glScissor(x, y, 1, 1);
                gl.glClearColor(x / 255.0f, y / 255.0f, 7 / 255.0f, 128 / 255.0f);
                gl.glClear(GL_COLOR_BUFFER_BIT);
            }
        gl.glDisable(GL_SCISSOR_TEST);
    }
    // BGRA bytes of the pixel at GL (x, y).
    static std::vector<uint8_t> bgraAt(uint8_t x, uint8_t y, uint8_t alpha = 128) { return {7, y, x, alpha}; }
};

TEST_F(GLBackBufferReadOnMesa, TheReadRectangleLandsBehindTheOffsetBottomRowLast) {
    GLRenderTarget target(owner.get(), surface.get(), true);
    paintBackBuffer(target);
    // The rectangle is x 2, y 3, width 20, height 4, with y counted from the top: rows 3 to 6 from
    // the top are GL rows 12 down to 9.
    target.setReadRectangle(2, 3, 20, 4);  // wider than the canvas behind the offset
    // The offset counts from the top left of the finished canvas. Rows 1 to 4 there are rows 6
    // down to 3 of the unflipped canvas, which is why the block lands on 3 to 6.
    target.setReadOffset(5, 1);
    // Eight rows of eight 4-byte pixels, filled with 0xEE so that a byte the read should not touch
    // can be recognised.
    std::vector<uint8_t> canvas(8 * 4 * 8, 0xEE);
    target.readPixels(canvas.data(), 8, 8, 32, false);
    // w = min(20 -> 8, 8 - 5) = 3, h = 4; destination rows 8 - 4 - 1 + i = 3..6.
    auto pixel = [&](uint32_t x, uint32_t y) {
        return std::vector<uint8_t>(canvas.begin() + y * 32 + x * 4, canvas.begin() + y * 32 + x * 4 + 4);
    };
    // GL row 0 of the block is y = 16 - 4 - 3 = 9.
    EXPECT_EQ(pixel(5, 3), bgraAt(2, 9));
    // Canvas column 7 is the block's third, so GL x is 2 + 2 = 4; canvas row 6 is its fourth, so
    // GL y is 9 + 3 = 12.
    EXPECT_EQ(pixel(7, 6), bgraAt(4, 12));
    EXPECT_EQ(pixel(4, 3), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE})) << "left of the offset";
    EXPECT_EQ(pixel(5, 2), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE})) << "above the block";
    EXPECT_EQ(pixel(5, 7), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE})) << "below the block";

    target.readPixels(canvas.data(), 8, 8, 32, true);
    // One step right and one up from the block's first pixel, GL (3, 10), now with alpha 255 in
    // place of the 128 that was painted.
    EXPECT_EQ(pixel(6, 4), bgraAt(3, 10, 0xFF)) << "opaque";
    EXPECT_EQ(pixel(4, 3), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}))
        << "only copied pixels turn opaque";
}

TEST_F(GLBackBufferReadOnMesa, ANarrowDestinationIsNeverWrittenPastItsRows) {
    GLRenderTarget target(owner.get(), surface.get(), true);
    paintBackBuffer(target);
    // Two bytes a pixel: 8 pixels of 16 bytes a row, read from pixel 4 (byte 8) on.
    target.setReadOffset(4, 0);
    // Four rows of 16 bytes, followed by 16 guard bytes that must keep their 0xEE.
    std::vector<uint8_t> canvas(16 * 4 + 16, 0xEE);
    // Opaque is requested as well, so the alpha writes are held to the same bounds as the copy.
    target.readPixels(canvas.data(), 8, 4, 16, true);
    for (size_t i = 16 * 4; i < canvas.size(); ++i)
        ASSERT_EQ(canvas[i], 0xEE) << "byte " << i << " past the canvas";
    for (uint32_t row = 0; row < 4; ++row) {
        // Byte 7 is the last one before the offset. Byte 8 is the blue of the first copied pixel,
        // painted as 7; the 8 bytes left in the row hold two BGRA pixels.
        EXPECT_EQ(canvas[row * 16 + 7], 0xEE) << "left of the offset";
        EXPECT_EQ(canvas[row * 16 + 8], 7) << "two pixels fit behind the offset";
    }
}

// The antiAlias value goes to the surface unchanged, while the target keeps the resulting sample
// count: 0 gives 1, 1 gives 2, and both 2 and 4 give 4.
TEST_F(GLBackBufferReadOnMesa, TheBackBufferAsksThePlatformForItsSamples) {
    struct Case {
        uint32_t antiAlias, samples;
        bool multisampled;
    };
    for (const Case& c : {Case{0, 1, false}, Case{1, 2, true}, Case{2, 4, true}, Case{4, 4, true}}) {
        GLRenderTarget target(owner.get(), surface.get(), true);
        ASSERT_TRUE(target.configure(16, 16, c.antiAlias, false, kFormatBgra, false, true)) << c.antiAlias;
        EXPECT_EQ(surface->platformAntiAlias, c.antiAlias);
        EXPECT_EQ(target.samples, c.samples) << c.antiAlias;
        EXPECT_EQ(bool(target.multisampled), c.multisampled) << c.antiAlias;
    }
    GLRenderTarget target(owner.get(), surface.get(), true);
    EXPECT_FALSE(target.configure(16, 16, 0, false, 2, false, true)) << "the back buffer is bgra only";
    // The framebuffer here is 16 x 16, so a width of 32 cannot be met and configure reports false.
    EXPECT_FALSE(target.configure(32, 16, 0, false, kFormatBgra, false, true))
        << "the platform refused the size";
}

// A request that fits in the existing allocation changes only the width and height in use. The
// surface's configure counter tells reuse from a new allocation.
TEST_F(GLBackBufferReadOnMesa, ASmallerBackBufferReusesThePlatformAllocation) {
    GLRenderTarget target(owner.get(), surface.get(), true);
    ASSERT_TRUE(target.ensureCapacity(16, 16, 0, true, kFormatBgra, true));
    const int configures = surface->configures;
    // Smaller, and without the depth the allocation already has: neither calls for a new one, so
    // the allocated width stays 16.
    ASSERT_TRUE(target.ensureCapacity(8, 12, 0, false, kFormatBgra, true));
    EXPECT_EQ(surface->configures, configures);
    EXPECT_EQ(target.width, 8u);
    EXPECT_EQ(target.height, 12u);
    EXPECT_EQ(target.allocatedWidth, 16u);
    // Only antiAlias differs from the call before, so the extra configure can have no other cause.
    ASSERT_TRUE(target.ensureCapacity(8, 12, 1, false, kFormatBgra, true));
    EXPECT_EQ(surface->configures, configures + 1) << "another sample count is a new allocation";
}

PFNGLREADPIXELSPROC realReadPixels = nullptr;
// Format 0 makes the real call fail with a GL error, as it would on a driver that cannot read
// BGRA, so the target has to read in another order and swap the bytes itself.
void readWithoutBgra(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
    realReadPixels(x, y, w, h, format == GL_BGRA_EXT ? GLenum(0) : format, type, pixels);
}

TEST_F(GLBackBufferReadOnMesa, ReadingWithoutBgraSupportGivesTheSameBytes) {
    GLRenderTarget target(owner.get(), surface.get(), true);
    paintBackBuffer(target);
    std::vector<uint8_t> direct(16 * 16 * 4), swapped(16 * 16 * 4);
    // Read while the real entry point is still in place, as the reference for the second read.
    target.readPixels(direct.data(), 16, 16, 64, false);
    realReadPixels = gl.glReadPixels;
    gl.glReadPixels = readWithoutBgra;
    target.readPixels(swapped.data(), 16, 16, 64, false);
    gl.glReadPixels = realReadPixels;
    EXPECT_EQ(direct, swapped);
    // Both vectors start as zeros and would also be equal if neither read wrote a byte; the
    // painted first pixel, 7, 0, 0, 128, rules that out.
    std::vector<uint8_t> top(direct.begin(), direct.begin() + 4);
    EXPECT_EQ(top, bgraAt(0, 0)) << "GL's bottom row comes first; the caller flips the canvas";
}

}  // namespace
}  // namespace stage3d::gltest
