#pragma once
// A plain GL texture of the drawing context. `name` is 0 until `allocate` made one;
// `format` is the format index the storage really has (the requested one's alias), 16
// while there is none. Storage is the content size clamped to the largest texture the
// driver takes, so `upload` scales a rectangle given in content coordinates when the
// two differ. The sampling filter is set on the texture only when it changes.

#include <cstddef>
#include <cstdint>

#include "render/gpu/textures/TextureFormats.h"

namespace render {

class GLDrawContext;
class TextureSource;

class GLTexture {
public:
    explicit GLTexture(TextureSource* owner) : owner(owner) {}
    virtual ~GLTexture() = default;
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    virtual bool isValid() const { return textureName != 0; }
    // Deletes the GL texture unless `keepName` (the name is then abandoned, as after a
    // lost context) and forgets format and sizes.
    virtual void releaseTexture(GLDrawContext* context, bool keepName);
    // Filter 2 samples linearly, anything else nearest.
    virtual bool bind(GLDrawContext* context, uint32_t unit, int32_t filter);
    virtual void unbind(GLDrawContext* context, uint32_t unit);
    virtual void onContextLost(GLDrawContext* context) { releaseTexture(context, false); }
    virtual void onContextReset(GLDrawContext* context) { releaseTexture(context, false); }
    // Storage of the size in `format`'s alias; reused when format and size are the same.
    virtual bool allocate(GLDrawContext* context, int32_t width, int32_t height, uint32_t format);
    // Writes a rectangle (content coordinates) from `pixels` in `sourceFormat`, whose
    // first byte is the rectangle's top-left pixel; false on a GL error, the texture
    // then keeps what it held.
    virtual bool upload(GLDrawContext* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const void* pixels, size_t rowBytes, uint32_t sourceFormat, const uint32_t* palette);
    virtual bool canClear(GLDrawContext* context) const;

    uint32_t name() const { return textureName; }
    uint32_t contentWidth() const { return m_contentWidth; }
    uint32_t contentHeight() const { return m_contentHeight; }

    uint32_t textureName = 0;
    uint8_t bound = 0;
    uint32_t format = kNoTextureFormat;
    uint32_t storageWidth = 0;
    uint32_t storageHeight = 0;
    uint32_t filter = 0x2600;  // GL_NEAREST
    TextureSource* owner;

private:
    uint32_t m_contentWidth = 0;
    uint32_t m_contentHeight = 0;
};

}  // namespace render
