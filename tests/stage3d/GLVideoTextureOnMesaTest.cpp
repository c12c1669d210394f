// The GL video texture on a headless Mesa context: nothing to draw before a picture, a
// picture kept until a draw latches it into the texture's own GL name, a latch without a
// new picture doing nothing, no name for draws while no source is attached, and the
// frame source going with its name.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stage3d/gles/GLVideoTexture.h"
#include "tests/stage3d/GLResourceWorld.h"

namespace stage3d::gltest {
namespace {

// The texels of a 2 x 2 picture of red, green over blue, white.
const std::vector<Rgba> kRedGreenBlueWhite = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

class GLVideoTextureOnMesa : public GLResourceWorld {
protected:
    GLVideoTexture* video() {
        auto* texture = new GLVideoTexture(owner.get());
        owner->registerResource(texture);
        return texture;
    }
};

TEST_F(GLVideoTextureOnMesa, NothingIsDrawnBeforeAPicture) {
    GLVideoTexture* texture = video();
    EXPECT_FALSE(texture->isValid());
    EXPECT_FALSE(texture->hasFrame());
    bool changed = false;
    EXPECT_EQ(texture->latchFrame(&changed), 0u);
    EXPECT_TRUE(texture->frameDirty()) << "a latch without a frame source keeps the frame announced";
    EXPECT_FALSE(changed);
    texture->updateSamplerName(0);
    EXPECT_EQ(texture->samplingName, 0u);
    texture->release();
}

TEST_F(GLVideoTextureOnMesa, APictureIsLatchedOnceIntoTheTexturesName) {
    GLVideoTexture* texture = video();
    // 0xAARRGGBB words: red, green over blue, white.
    const uint32_t words[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    ASSERT_TRUE(texture->takePicture(reinterpret_cast<const uint8_t*>(words), 8, 2, 2));
    EXPECT_TRUE(texture->isValid());
    EXPECT_FALSE(texture->hasFrame()) << "not drawn before a draw latches it";
    EXPECT_EQ(texture->frameWidth, 2u);
    EXPECT_EQ(texture->frameHeight, 2u);

    egl.makeCurrent();
    bool changed = false;
    EXPECT_EQ(texture->latchFrame(&changed), 1u);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(texture->hasFrame());
    const std::vector<Rgba> texels = readAttached(texture->frameName(), GL_TEXTURE_2D, 0, 2, 2);
    EXPECT_EQ(texels, kRedGreenBlueWhite);

    changed = false;
    EXPECT_EQ(texture->latchFrame(&changed), 1u);
    EXPECT_FALSE(changed) << "no new picture, nothing latched";

    texture->updateSamplerName(0);
    EXPECT_EQ(texture->samplingName, texture->frameName());
    texture->width = 0;
    texture->updateSamplerName(0);
    EXPECT_EQ(texture->samplingName, 0u) << "no source attached";

    texture->destroyFrameSource();
    EXPECT_EQ(texture->frameName(), 0u);
    EXPECT_FALSE(texture->isValid());
    EXPECT_FALSE(texture->hasFrame());
    texture->release();
}

TEST_F(GLVideoTextureOnMesa, PicturesOfNoSizeOrShortRowsAreRefused) {
    GLVideoTexture* texture = video();
    const uint32_t words[4] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    EXPECT_FALSE(texture->takePicture(nullptr, 8, 2, 2));
    EXPECT_FALSE(texture->takePicture(bytes, 8, 0, 2));
    EXPECT_FALSE(texture->takePicture(bytes, 4, 2, 2));
    EXPECT_FALSE(texture->takePicture(bytes + 8, -4, 2, 2)) << "short rows stored bottom up";
    EXPECT_FALSE(texture->isValid());
    texture->release();
}

// A camera's frame buffer stores its rows bottom up: the picture's top row comes last
// and each next row lies one row before it.
TEST_F(GLVideoTextureOnMesa, APictureStoredBottomUpIsTakenTopRowFirst) {
    GLVideoTexture* texture = video();
    // Stored rows: blue, white (the bottom row) then red, green (the top row).
    const uint32_t words[] = {0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u};
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    ASSERT_TRUE(texture->takePicture(bytes + 8, -8, 2, 2));
    egl.makeCurrent();
    bool changed = false;
    ASSERT_EQ(texture->latchFrame(&changed), 1u);
    const std::vector<Rgba> texels = readAttached(texture->frameName(), GL_TEXTURE_2D, 0, 2, 2);
    EXPECT_EQ(texels, kRedGreenBlueWhite);
    texture->release();
}

}  // namespace
}  // namespace stage3d::gltest
