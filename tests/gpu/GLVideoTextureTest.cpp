// Video frame textures of the GPU display context on Mesa: the staging layout of an
// odd-sized 4:2:0 frame, frames in every layout and colour space drawn through a bitmap
// fill as the colours their samples stand for, the filter each bind applies, and what
// the display context makes and releases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"
#include "render/gpu/video/GLVideoTexture.h"
#include "tests/gpu/ModeDisplayWorld.h"

namespace {

using render::GLVideoTexture;
using render::VideoFrameRows;

constexpr int32_t kVideoStageWidth = 48;
constexpr int32_t kVideoStageHeight = 24;
constexpr uint32_t kVideoBackground = 0xFF0000FF;

struct VideoWorld : gputest::ModeDisplayWorld<render::GLES2GPUDisplayContext> {
    VideoWorld() : ModeDisplayWorld(kVideoStageWidth, kVideoStageHeight) {}

    std::unique_ptr<GLVideoTexture> make(int32_t width, int32_t height, uint32_t flags = 0) {
        return display->createVideoTexture(width, height, render::GLES2DisplayContext::kVideoSurface | flags);
    }
    // The frame drawn two pixels a sample, its top left at (8, 4), over a blue stage.
    std::vector<uint32_t> draw(GLVideoTexture& texture, bool smoothing) {
        render::GLDrawContext* gpu = display->gpuRenderInterface();
        const Zunder::SRECT whole{0, width, 0, height};
        if (!gpu || !gpu->beginRenderCleared(display->stageSurface(), &whole, 1, kVideoBackground)) return {};
        render::DrawState state;
        render::BitmapFillStyle fill;
        fill.bitmap = &texture;
        fill.smoothing = smoothing ? 1 : 0;
        fill.translucent = (texture.descriptionFlags(gpu) & render::kTextureTranslucent) ? 1 : 0;
        const float matrix[6] = {2, 0, 0, 2, 8, 4};
        std::copy(matrix, matrix + 6, fill.matrix);
        if (gpu->setupFill(&state, nullptr, 0, &fill, nullptr, 0, nullptr))
            gpu->drawRect(8, 4, 8 + 2 * float(texture.contentWidth()),
                          4 + 2 * float(texture.contentHeight()));
        gpu->endRender(display->stageSurface());
        display->present(0);
        return readDrawable();
    }
    GLint filterOf(GLuint texture) {
        GLint value = 0;
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        gputest::mesaEntry<PFNGLGETTEXPARAMETERIVPROC>("glGetTexParameteriv")(GL_TEXTURE_2D,
                                                                              GL_TEXTURE_MIN_FILTER, &value);
        return value;
    }
};

class GLVideoTextureOnMesa : public ::testing::Test {
protected:
    void SetUp() override {
        if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
        ASSERT_TRUE(world.ready);
    }
    VideoWorld world;
};

int videoChannel(uint32_t argb, int channel) {
    return int(argb >> (16 - 8 * channel)) & 255;
}

// The staging layout of a 5 x 3 frame, its chroma given as two planes or interleaved.
TEST_F(GLVideoTextureOnMesa, AnOddSizedFrameRepeatsItsLastColumnAndRowsIntoItsStorage) {
    // Luma rows of stride 8: sample (x, y) is 10 y + x + 1. Chroma 3 x 2: U 100 + 10 y + x,
    // V 200 + 10 y + x.
    std::vector<uint8_t> y(8 * 3, 0), u(4 * 2, 0), v(4 * 2, 0), uv(8 * 2, 0);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x) y[size_t(row * 8 + x)] = uint8_t(10 * row + x + 1);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
            u[size_t(row * 4 + x)] = uv[size_t(row * 8 + 2 * x)] = uint8_t(100 + 10 * row + x);
            v[size_t(row * 4 + x)] = uv[size_t(row * 8 + 2 * x + 1)] = uint8_t(200 + 10 * row + x);
        }
    for (bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved chroma" : "two chroma planes");
        std::unique_ptr<GLVideoTexture> texture = world.make(5, 3);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->planeCount(), 2);
        const GLVideoTexture::Plane& luma = texture->plane(0);
        const GLVideoTexture::Plane& chroma = texture->plane(1);
        EXPECT_EQ(luma.width, 32u);
        EXPECT_EQ(luma.height, 32u);
        EXPECT_EQ(luma.format, GLenum(GL_LUMINANCE));
        EXPECT_EQ(chroma.width, 16u);
        EXPECT_EQ(chroma.height, 16u);
        EXPECT_EQ(chroma.format, GLenum(GL_LUMINANCE_ALPHA));
        EXPECT_FLOAT_EQ(texture->texCoordScale()[0], 1.0f / 32);
        EXPECT_EQ(luma.data[0], 127) << "staging starts neutral grey";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(luma.data) % 32, 0u);

        VideoFrameRows frame;
        frame.y = y.data();
        frame.u = interleaved ? uv.data() : u.data();
        frame.v = interleaved ? nullptr : v.data();
        texture->writeYUV(frame, 0, 10, 8, interleaved ? 8 : 4);
        for (int row = 0; row < 4; ++row) {
            const uint8_t* out = luma.data + size_t(row) * luma.rowBytes;
            const int source = std::min(row, 2);
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(out[x], 10 * source + std::min(x, 4) + 1) << "luma " << x << ", " << row;
            EXPECT_EQ(out[6], 127) << "luma row " << row << " past the repeated column";
        }
        EXPECT_EQ(luma.data[4 * luma.rowBytes], 127) << "luma past the repeated row";
        for (int row = 0; row < 3; ++row) {
            const uint8_t* out = chroma.data + size_t(row) * chroma.rowBytes;
            const int source = std::min(row, 1);
            for (int pair = 0; pair < 4; ++pair) {
                EXPECT_EQ(out[2 * pair], 100 + 10 * source + std::min(pair, 2))
                    << "U " << pair << ", " << row;
                EXPECT_EQ(out[2 * pair + 1], 200 + 10 * source + std::min(pair, 2))
                    << "V " << pair << ", " << row;
            }
            EXPECT_EQ(out[8], 127);
        }
        EXPECT_EQ(chroma.data[3 * chroma.rowBytes], 127) << "chroma past the repeated row";
    }

    // Luma with alpha: two bytes a texel, the sample and its alpha.
    std::unique_ptr<GLVideoTexture> withAlpha = world.make(5, 3, GLVideoTexture::kLumaWithAlpha);
    ASSERT_NE(withAlpha, nullptr);
    EXPECT_EQ(withAlpha->plane(0).format, GLenum(GL_LUMINANCE_ALPHA));
    EXPECT_EQ(withAlpha->textureKind(), 0x54u);
    std::vector<uint8_t> alpha(8 * 3, 9);
    VideoFrameRows frame;
    frame.y = y.data();
    frame.u = u.data();
    frame.v = v.data();
    frame.alpha = alpha.data();
    withAlpha->writeYUV(frame, 1, 1, 8, 4);
    const uint8_t* row1 = withAlpha->plane(0).data + withAlpha->plane(0).rowBytes;
    EXPECT_EQ(row1[0], 11);
    EXPECT_EQ(row1[1], 9);
    EXPECT_EQ(row1[10], 15) << "the repeated column carries its alpha too";
    EXPECT_EQ(row1[11], 9);
    EXPECT_EQ(withAlpha->plane(0).data[0], 127) << "only the rows asked for are written";
}

// An even-sized frame repeats its edges too: a frame smaller than its storage would
// otherwise blend grey into its last column and row wherever it is drawn smoothed.
TEST_F(GLVideoTextureOnMesa, AnEvenSizedFrameRepeatsItsLastColumnAndRowToo) {
    std::unique_ptr<GLVideoTexture> texture = world.make(4, 2);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> y = {10, 20, 30, 40, 50, 60, 70, 80}, u = {1, 2}, v = {3, 4};
    VideoFrameRows frame;
    frame.y = y.data();
    frame.u = u.data();
    frame.v = v.data();
    texture->writeYUV(frame, 0, 2, 4, 2);
    const GLVideoTexture::Plane& luma = texture->plane(0);
    EXPECT_EQ(luma.data[2 * luma.rowBytes + 3], 80) << "the row past the last repeats it";
    EXPECT_EQ(luma.data[2 * luma.rowBytes + 4], 80) << "with its repeated column";
    EXPECT_EQ(luma.data[2 * luma.rowBytes + 5], 127);
    const GLVideoTexture::Plane& chroma = texture->plane(1);
    EXPECT_EQ(chroma.data[chroma.rowBytes], 1) << "so does the chroma row";
    EXPECT_EQ(chroma.data[chroma.rowBytes + 3], 4);

    ASSERT_TRUE(texture->setLayout(GLVideoTexture::kLayoutRGBA));
    const uint8_t rgb[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}};
    texture->writeRGB(rgb[0], 12, false);
    const GLVideoTexture::Plane& pixels = texture->plane(0);
    const uint8_t lastOfRow0[4] = {10, 11, 12, 255};
    EXPECT_EQ(std::vector<uint8_t>(pixels.data + 16, pixels.data + 20),
              std::vector<uint8_t>(lastOfRow0, lastOfRow0 + 4))
        << "the column past the last repeats it";
    EXPECT_EQ(pixels.data[2 * pixels.rowBytes], 13) << "the row past the last repeats it";
    EXPECT_EQ(pixels.data[3 * pixels.rowBytes], 127);
}

struct VideoColourCase {
    const char* what;
    uint32_t space;
    bool fullRange;
    // The columns giving R, G and B from (Y, U, V) after the range offsets.
    float matrix[9];
};

// BT.601 and BT.709 coefficients, luma scaled from video range unless full range.
const VideoColourCase kVideoColourCases[] = {
    {"BT.601 video range",
     0,
     false,
     {1.164383f, 0, 1.596027f, 1.164383f, -0.391762f, -0.812967f, 1.164383f, 2.01723f, 0}},
    {"BT.601 full range", 0, true, {1, 0, 1.596027f, 1, -0.391762f, -0.812967f, 1, 2.01723f, 0}},
    {"BT.709 video range",
     1,
     false,
     {1.164383f, 0, 1.792741f, 1.164383f, -0.213249f, -0.532909f, 1.164383f, 2.112402f, 0}},
};

int videoExpected(const VideoColourCase& c, int channel, int y, int u, int v) {
    const float yuv[3] = {y / 255.0f - (c.fullRange ? 0.0f : 0.0625f), u / 255.0f - 0.5f, v / 255.0f - 0.5f};
    const float* column = c.matrix + 3 * channel;
    const float value = yuv[0] * column[0] + yuv[1] * column[1] + yuv[2] * column[2];
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// A 16 x 8 frame whose left half is one colour and right half another, drawn twice its
// size; pixels away from the halves' meeting line are the colours the samples stand for.
TEST_F(GLVideoTextureOnMesa, AYUVFrameDrawsAsTheColoursOfItsColourSpace) {
    const int halves[2][3] = {{81, 90, 240}, {145, 54, 34}};
    std::vector<uint8_t> y(16 * 8), u(8 * 4), v(8 * 4);
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 16; ++x) y[size_t(row * 16 + x)] = uint8_t(halves[x / 8][0]);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 8; ++x) {
            u[size_t(row * 8 + x)] = uint8_t(halves[x / 4][1]);
            v[size_t(row * 8 + x)] = uint8_t(halves[x / 4][2]);
        }
    for (const VideoColourCase& c : kVideoColourCases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GLVideoTexture> texture = world.make(16, 8);
        ASSERT_NE(texture, nullptr);
        texture->setColourSpace(c.space, c.fullRange);
        VideoFrameRows frame;
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        texture->writeYUV(frame, 0, 8, 16, 8);
        // Smoothed, so the chroma samples are interpolated; only the halves' insides are
        // compared, away from the frame's last row and column too, which blend with the
        // storage past them.
        const std::vector<uint32_t> shown = world.draw(*texture, true);
        ASSERT_EQ(shown.size(), size_t(kVideoStageWidth * kVideoStageHeight));
        for (int half = 0; half < 2; ++half)
            for (int x : {half ? 28 : 9, half ? 36 : 19})
                for (int row : {5, 12, 16}) {
                    const uint32_t pixel = shown[size_t(row * kVideoStageWidth + x)];
                    for (int channel = 0; channel < 3; ++channel)
                        EXPECT_NEAR(
                            videoChannel(pixel, channel),
                            videoExpected(c, channel, halves[half][0], halves[half][1], halves[half][2]), 2)
                            << "channel " << channel << " at " << x << ", " << row;
                }
        EXPECT_EQ(shown[size_t(2 * kVideoStageWidth + 2)], kVideoBackground)
            << "nothing drawn outside the frame";
        EXPECT_EQ(shown[size_t(21 * kVideoStageWidth + 41)], kVideoBackground);
    }
}

// RGB frames: three bytes a pixel come out opaque, four bytes (premultiplied) blend.
TEST_F(GLVideoTextureOnMesa, AnRGBFrameDrawsOpaqueOrBlendsItsAlpha) {
    std::unique_ptr<GLVideoTexture> texture = world.make(4, 2);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->quadProgramKind(), 9);
    ASSERT_TRUE(texture->setLayout(GLVideoTexture::kLayoutRGBA));
    EXPECT_EQ(texture->quadProgramKind(), 0) << "its staging is R, G, B, A: the plain program";
    ASSERT_EQ(texture->planeCount(), 1);
    EXPECT_EQ(texture->plane(0).format, GLenum(GL_RGBA));

    const uint8_t rgb[2][12] = {{200, 10, 20, 200, 10, 20, 30, 180, 90, 30, 180, 90},
                                {200, 10, 20, 200, 10, 20, 30, 180, 90, 30, 180, 90}};
    texture->writeRGB(&rgb[0][0], 12, false);
    EXPECT_EQ(texture->plane(0).data[3], 255) << "made opaque";
    std::vector<uint32_t> shown = world.draw(*texture, false);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[size_t(5 * kVideoStageWidth + 9)], 0xFFC80A14u);
    EXPECT_EQ(shown[size_t(6 * kVideoStageWidth + 14)], 0xFF1EB45Au);

    const uint8_t rgba[2][16] = {{128, 0, 0, 128, 128, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0},
                                 {128, 0, 0, 128, 128, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0}};
    texture->writeRGB(&rgba[0][0], 16, true);
    shown = world.draw(*texture, false);
    ASSERT_FALSE(shown.empty());
    const uint32_t blended = shown[size_t(5 * kVideoStageWidth + 9)];
    EXPECT_NEAR(videoChannel(blended, 0), 128, 1);
    EXPECT_NEAR(videoChannel(blended, 2), 127, 1);
    EXPECT_EQ(shown[size_t(5 * kVideoStageWidth + 14)], kVideoBackground)
        << "a transparent pixel shows the stage";
}

TEST_F(GLVideoTextureOnMesa, EachBindAppliesTheFilterTheBindBeforeChose) {
    std::unique_ptr<GLVideoTexture> texture = world.make(8, 8);
    ASSERT_NE(texture, nullptr);
    const GLuint luma = texture->plane(0).texture, chroma = texture->plane(1).texture;
    ASSERT_NE(luma, 0u);
    struct Step {
        int32_t quality;
        GLint applied;
    };
    const Step steps[] = {{0, GL_LINEAR}, {2, GL_NEAREST}, {0, GL_LINEAR}, {0, GL_NEAREST}};
    for (const Step& step : steps) {
        ASSERT_TRUE(texture->bind(0, step.quality));
        EXPECT_EQ(world.filterOf(luma), step.applied);
        EXPECT_EQ(world.filterOf(chroma), step.applied);
    }
}

TEST_F(GLVideoTextureOnMesa, TheDisplayContextMakesVideoTexturesForTheVideoFlagAndAnAreaOnly) {
    struct Case {
        int32_t width, height;
        uint32_t flags;
        bool made;
    };
    const Case cases[] = {
        {0, 10, 0x1000, false}, {10, 0, 0x1000, false}, {-4, 8, 0x1000, false},
        {16, 8, 0, false},      {16, 8, 0x1000, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GLVideoTexture> texture =
            world.display->createVideoTexture(c.width, c.height, c.flags);
        EXPECT_EQ(texture != nullptr, c.made) << c.width << " x " << c.height << " flags " << c.flags;
        if (!texture) continue;
        EXPECT_EQ(texture->getOwner(), world.display.get());
        EXPECT_EQ(texture->textureKind(), 0x48u);
        EXPECT_TRUE(texture->texturesCreated());
    }
}

// A released video texture (as its display context releases its resources) is made
// again by the next bind from the frame in the staging planes. A new layout deletes the
// old textures.
TEST_F(GLVideoTextureOnMesa, ReleasedTexturesComeBackWithTheirFrameAndANewLayoutDeletesTheOld) {
    std::unique_ptr<GLVideoTexture> texture = world.make(4, 2);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->setLayout(GLVideoTexture::kLayoutRGBA));
    const uint8_t rgb[2][12] = {{10, 200, 30, 10, 200, 30, 10, 200, 30, 10, 200, 30},
                                {10, 200, 30, 10, 200, 30, 10, 200, 30, 10, 200, 30}};
    texture->writeRGB(&rgb[0][0], 12, false);
    ASSERT_EQ(world.draw(*texture, false)[size_t(5 * kVideoStageWidth + 9)], 0xFF0AC81Eu);

    texture->release();
    EXPECT_FALSE(texture->texturesCreated());
    EXPECT_EQ(texture->plane(0).texture, 0u);
    EXPECT_EQ(world.draw(*texture, false)[size_t(5 * kVideoStageWidth + 9)], 0xFF0AC81Eu);
    EXPECT_TRUE(texture->texturesCreated());

    const GLuint old = texture->plane(0).texture;
    ASSERT_NE(old, 0u);
    ASSERT_TRUE(texture->setLayout(GLVideoTexture::kLayoutYUV420));
    ASSERT_EQ(texture->planeCount(), 2);
    // GL may hand the deleted name out again at once, to one of the new planes.
    const bool reused = old == texture->plane(0).texture || old == texture->plane(1).texture;
    EXPECT_TRUE(reused || !gputest::mesaEntry<PFNGLISTEXTUREPROC>("glIsTexture")(old))
        << "the old texture is deleted";
}

// A texture that outlives its display context has no GL left: it binds nothing and
// goes without touching the context.
TEST_F(GLVideoTextureOnMesa, ATextureOutlivingItsDisplayContextBindsNothing) {
    std::unique_ptr<GLVideoTexture> texture = world.make(8, 8);
    ASSERT_NE(texture, nullptr);
    world.display.reset();
    EXPECT_EQ(texture->getOwner(), nullptr);
    EXPECT_FALSE(texture->texturesCreated()) << "released with the context";
    EXPECT_FALSE(texture->bind(0, 0));
    texture.reset();
}

}  // namespace
