#pragma once
// The coverage images of one glyph batch packed into one alpha texture of the drawing
// context, with a quad per image that places it on the target in its colour: the
// glyph-image road of the GPU renderer. The quads are drawn in one call (a call per
// 16,383 quads) through the glyph program, which scales each vertex colour's alpha by
// the sampled coverage.
//
// Images are packed in shelves, left to right and a new shelf below when a row is full,
// one texel apart so that no quad samples its neighbour. An image wider or taller than
// `kLargestImage`, or one that no longer fits under the driver's largest texture, is
// left out. Each quad covers its image's pixels exactly, so sampling the nearest texel
// gives every target pixel its image pixel's coverage.
//
// The packed pixels stay in memory: a texture given up (a lost context) is uploaded
// again at the next draw. The atlas is a mesh-cache entry, kept in the drawing context's
// mesh cache, which drops it (the owner forgetting it through the eviction callback)
// before the context goes.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/textures/TextureSource.h"

namespace render {

class GLDrawContext;
class GLTexture;
struct DrawState;

// One coverage image and its place: `rows` is its top row, `rowStep` the bytes from one
// row to the next one down (negative for images kept bottom-up).
struct GlyphImagePlacement {
    const uint8_t* rows = nullptr;
    int32_t rowStep = 0;
    uint16_t width = 0, height = 0;
    int32_t x = 0, y = 0;  // the image's left column and top row on the target, pixels
    uint32_t colour = 0;   // 0xAARRGGBB, not premultiplied
};

class GLGlyphAtlas final : public MeshCacheEntry, public TextureSource {
public:
    static constexpr uint16_t kLargestImage = 512;
    static constexpr int32_t kShelfWidth = 1024;

    // Null when no image has pixels to pack.
    static std::unique_ptr<GLGlyphAtlas> build(GLDrawContext& context,
                                               const std::vector<GlyphImagePlacement>& images);
    ~GLGlyphAtlas() override;

    // Every quad on the top target, in pixels times the context's coordinate scale, in
    // the blend of `state`'s blend stack; the colours carry any colour transform already.
    bool draw(GLDrawContext& context, const DrawState& state);
    size_t quadCount() const { return m_colours.size() / 4; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    // Texture source.
    bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) override;
    void unbind(GLDrawContext* context, uint32_t unit) override;
    void release() override;
    uint32_t storageWidth() override { return uint32_t(m_width); }
    uint32_t storageHeight() override { return uint32_t(m_height); }
    uint32_t descriptionFlags(GLDrawContext*) override { return kTextureTranslucent; }
    uint32_t contentWidth() override { return uint32_t(m_width); }
    uint32_t contentHeight() override { return uint32_t(m_height); }

private:
    explicit GLGlyphAtlas(GLDrawContext& context) : m_context(&context) {}
    bool upload();

    GLDrawContext* m_context;
    int32_t m_width = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;  // one coverage byte a texel, rows top first
    std::unique_ptr<GLTexture> m_texture;
    bool m_uploaded = false;
    // Four vertices a quad: positions in target pixels, texture coordinates in texels,
    // colours as words (the glyph program reads their bytes blue first).
    std::vector<float> m_positions;
    std::vector<float> m_texels;
    std::vector<uint32_t> m_colours;
    std::vector<uint16_t> m_indices;  // six a quad, counted from the start of its call
};

}  // namespace render
