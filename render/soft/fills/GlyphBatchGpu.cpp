// A glyph batch drawn on the GPU road: the same records the rasterizer composites,
// drawn as textured quads from one atlas of their images (render/gpu/draw/GLGlyphAtlas.h).
// The atlas is made at the first draw after the batch was filled and kept in the
// drawing context's mesh cache; a batch that is restarted or goes takes it out, and a
// cache that drops it (evicting it, or its context going) makes the batch forget it.

#include <memory>
#include <vector>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLGlyphAtlas.h"
#include "render/soft/fills/GlyphBatch.h"

namespace render {

void GlyphBatch::forgetGpuImages(void* batch, MeshCacheEntry*) {
    static_cast<GlyphBatch*>(batch)->m_gpuImages = nullptr;
}

void GlyphBatch::dropGpuImages() {
    delete m_gpuImages;
    m_gpuImages = nullptr;
}

bool GlyphBatch::drawOnGPU(GLDrawContext& gpu, const DrawState& state) {
    if (m_shared) return false;
    if (m_gpuImages && m_gpuImages->cache() != &gpu.meshCache) dropGpuImages();
    if (!m_gpuImages) {
        place();
        std::vector<GlyphImagePlacement> images;
        images.reserve(m_glyphs.size());
        for (const GlyphBatchRecord& glyph : m_glyphs) {
            if (!glyph.pixels || glyph.width == 0 || glyph.height == 0) continue;
            GlyphImagePlacement image;
            // Rows are kept bottom-up: the top row is the last one.
            image.rows = glyph.pixels + size_t(glyph.height - 1) * glyph.width;
            image.rowStep = -int32_t(glyph.width);
            image.width = glyph.width;
            image.height = glyph.height;
            image.x = glyph.x;
            image.y = glyph.topRow;
            image.colour = glyph.colour;
            images.push_back(image);
        }
        std::unique_ptr<GLGlyphAtlas> atlas = GLGlyphAtlas::build(gpu, images);
        if (!atlas) return images.empty();
        atlas->setEvictionCallback(&GlyphBatch::forgetGpuImages, this);
        m_gpuImages = atlas.get();
        gpu.meshCache.add(std::move(atlas));
    }
    return static_cast<GLGlyphAtlas*>(m_gpuImages)->draw(gpu, state);
}

}  // namespace render
