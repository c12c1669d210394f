// The GL Context3D's textures and render targets on Mesa: a 2x2 texture of four colours
// sampled by a fragment program onto the back buffer, read back into canvases of either
// row order, and the same drawn into a texture through a render-to-texture target and
// sampled from there again.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "stage3d/core/TextureCore.h"
#include "tests/render/MemoryCanvas.h"
#include "tests/stage3d/GLContext3DWorld.h"

namespace stage3d::gltest {
namespace {

// The texture's texels, first row on top: red, green over blue, white (alpha 255).
constexpr Pixel kTopLeft{255, 0, 0, 255}, kTopRight{0, 255, 0, 255}, kBottomLeft{0, 0, 255, 255},
    kBottomRight{255, 255, 255, 255};

class GLContext3DTexturesOnMesa : public GLContext3DWorld {
protected:
    // The four texels as blue, green, red, alpha bytes.
    Texture2DCore* fourColourTexture() {
        Texture2DCore* texture = keep(context->createTexture(2, 2, kFormatBgra, false, 0));
        const std::vector<uint8_t> bgra = {0,   0, 255, 255, 0,   255, 0,   255,
                                           255, 0, 0,   255, 255, 255, 255, 255};
        EXPECT_TRUE(texture->uploadPixels(bgra.data(), 8, kFormatBgra, 2, 2, false, false));
        texture->markAllLevelsPresent(0);
        return texture;
    }
    // Position from va0, texture coordinates from va1; the colour is sampler 0 at them,
    // nearest texel, with the mipmapping code given (0: none).
    ProgramCore* texturingProgram(uint8_t mipmapping = 0) {
        VessikProgram vertex(kVertexProgram);
        vertex.op(kMov, out(kOutput, 0), reg(kAttribute, 0));
        vertex.op(kMov, out(kVarying, 0), reg(kAttribute, 1));
        VessikProgram fragment(kFragmentProgram);
        fragment.op(kTex, out(kTemporary, 0), reg(kVarying, 0),
                    vessiktest::sampler({.number = 0, .mipmapping = mipmapping, .filter = 0}));
        fragment.op(kMov, out(kOutput, 0), reg(kTemporary, 0));
        return program(vertex, fragment);
    }
    // The whole target, texture coordinate (0, 0) at its top-left corner.
    void drawTexturedQuad(TextureCore* texture) {
        VertexBufferCore* quad =
            vertexBuffer({-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1, -1, -1, 0, 0, 1}, 5);
        IndexBufferCore* indices = indexBuffer({0, 1, 2, 0, 2, 3});
        ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
        ASSERT_TRUE(context->setVertexBufferAt(1, quad, 3, uint32_t(VertexFormat::Float2), nullptr));
        ASSERT_TRUE(context->setTextureAt(0, texture, nullptr));
        EXPECT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    }
    // The middle of each quarter of the back buffer shows the texel of that quarter.
    void expectFourQuarters(const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(text(pixelAt(8, 8)), text(kTopLeft));
        EXPECT_EQ(text(pixelAt(24, 8)), text(kTopRight));
        EXPECT_EQ(text(pixelAt(8, 24)), text(kBottomLeft));
        EXPECT_EQ(text(pixelAt(24, 24)), text(kBottomRight));
    }
    // A canvas pixel as red, green, blue, alpha from its blue, green, red, alpha bytes,
    // `y` counted from the top.
    static Pixel canvasPixel(const render::MemoryCanvas& canvas, int32_t x, int32_t y) {
        const int32_t row = canvas.bottomUp ? canvas.height.get() - 1 - y : y;
        const uint8_t* p = canvas.memory.data() + size_t(row) * canvas.getRowBytes() + size_t(x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
};

TEST_F(GLContext3DTexturesOnMesa, ASampledTextureReachesTheBackBufferAndReadsBackInEitherRowOrder) {
    configure(false);
    context->setProgram(texturingProgram());
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    drawTexturedQuad(fourColourTexture());
    expectFourQuarters("drawn from the texture");

    render::TestCanvasFactory factory;
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up canvas" : "top-down canvas");
        render::MemoryCanvas canvas(&factory, int32_t(kSide), int32_t(kSide), render::Canvas::kAlpha32,
                                    bottomUp);
        ASSERT_TRUE(context->drawToBitmap(&canvas));
        EXPECT_EQ(text(canvasPixel(canvas, 8, 8)), text(kTopLeft));
        EXPECT_EQ(text(canvasPixel(canvas, 24, 8)), text(kTopRight));
        EXPECT_EQ(text(canvasPixel(canvas, 8, 24)), text(kBottomLeft));
        EXPECT_EQ(text(canvasPixel(canvas, 24, 24)), text(kBottomRight));
    }
    // A read rectangle and offset reach the back buffer's target: its top-left quarter
    // lands 8 pixels in, and the canvas pixels beside it keep what they held.
    context->setReadRectangle(0, 0, 16, 16);
    context->setReadOffset(8, 0);
    render::MemoryCanvas part(&factory, int32_t(kSide), int32_t(kSide), render::Canvas::kAlpha32);
    ASSERT_TRUE(context->drawToBitmap(&part));
    EXPECT_EQ(text(canvasPixel(part, 12, 4)), text(kTopLeft));
    EXPECT_EQ(text(canvasPixel(part, 4, 4)), text({0, 0, 0, 0}));
    EXPECT_EQ(text(canvasPixel(part, 12, 20)), text({0, 0, 0, 0}));
    context->setReadRectangle(0, 0, 0, 0);
    context->setReadOffset(0, 0);

    // The read-back bound framebuffers behind the cache: the next draw still lands.
    drawTexturedQuad(fourColourTexture());
    expectFourQuarters("drawn again after the read-back");
}

// The texture counts as rendered into once the next command detaches it; a sampler
// that reads mipmaps has them made again from the new content (and the mark cleared),
// one that reads none leaves both.
TEST_F(GLContext3DTexturesOnMesa, ATextureDrawnIntoThroughARenderTargetSamplesTheSameWayUp) {
    struct Case {
        uint8_t mipmapping;
        bool stillMarked;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(testing::Message() << "mipmapping " << int(c.mipmapping));
        configure(false);
        context->setProgram(texturingProgram(c.mipmapping));
        Texture2DCore* rendered = keep(context->createTexture(kSide, kSide, kFormatBgra, true, 0));
        ASSERT_TRUE(context->setRenderToTexture(rendered, false, 0, 0, 0));
        ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
        drawTexturedQuad(fourColourTexture());

        ASSERT_TRUE(context->setRenderToTexture(nullptr, false, 0, 0, 0));
        ASSERT_TRUE(context->clear(0, kClearAll, false, 0.5f, 0.5f, 0.5f, 1, 1));
        EXPECT_TRUE(rendered->renderedInto);
        drawTexturedQuad(rendered);
        EXPECT_EQ(rendered->renderedInto, c.stillMarked);
        expectFourQuarters("drawn from the rendered texture");
        ASSERT_TRUE(context->setTextureAt(0, nullptr, nullptr));
        releaseResources();
    }
}

// Each texture remembers the sampling it was given, and each unit the texture bound on
// it: a repeated draw binds and configures nothing, a texture new to the unit is bound
// and configured once, and one that comes back is only bound again.
TEST_F(GLContext3DTexturesOnMesa, BindingsAndSamplingAreSentOnlyWhenTheyChange) {
    configure(false);
    context->setProgram(texturingProgram());
    Texture2DCore* first = fourColourTexture();
    Texture2DCore* second = fourColourTexture();
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    drawTexturedQuad(first);
    struct Step {
        const char* what;
        Texture2DCore* texture;
        int binds, parameters;
    };
    const Step steps[] = {
        {"the same texture again", first, 0, 0},
        {"a texture new to the unit", second, 1, 4},
        {"the first texture back", first, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        resetGLCallCounts();
        drawTexturedQuad(step.texture);
        const GLCallCounts counts = countedGLCalls();
        EXPECT_EQ(counts.of("glBindTexture"), step.binds) << counts.text();
        EXPECT_EQ(counts.of("glTexParameteri"), step.parameters) << counts.text();
        EXPECT_EQ(counts.of("glGenerateMipmap"), 0);
        expectFourQuarters("drawn");
    }
}

}  // namespace
}  // namespace stage3d::gltest
