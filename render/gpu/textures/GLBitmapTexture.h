#pragma once
// The GL texture of one bitmap for one drawing context: hung on the bitmap as its GPU
// surface, bound by bitmap fills as their texture source.
//
// The drawing context owns it and the bitmap points at it, so whichever goes first
// lets the other go:
// - the bitmap goes (or trades its pixels for a canvas's): it destroys its surface;
//   when a cached mesh may hold this texture in a bitmap fill, the context's mesh cache
//   is emptied first (each owner's slot cleared by its eviction callback), then the GL
//   texture is deleted and the object freed, so no mesh keeps a pointer to it;
// - the context goes: each of its bitmap textures is taken off its bitmap and freed.
//
// The pixels are uploaded on the first bind and again after the bitmap says they
// change (a write lock on a canvas-backed bitmap, a release of its texture copy).
// Bottom-up canvases are turned top-first on upload. A bitmap wider or taller than the
// driver's largest texture gets none.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GpuSurface.h"
#include "render/gpu/textures/TextureSource.h"

namespace render {

class GLDrawContext;
class GLTexture;
class SBitmapCore;

class GLBitmapTexture final : public GpuSurface, public TextureSource {
public:
    // The bitmap's texture in `context`, made on first use; null for a bitmap without
    // size or one whose surface belongs elsewhere.
    static GLBitmapTexture* of(GLDrawContext& context, SBitmapCore& bitmap);

    GLBitmapTexture(GLDrawContext& context, SBitmapCore& bitmap);
    ~GLBitmapTexture();
    GLBitmapTexture(const GLBitmapTexture&) = delete;
    GLBitmapTexture& operator=(const GLBitmapTexture&) = delete;

    // A cached mesh holds this texture in one of its fills: the bitmap's going empties
    // the mesh cache first.
    void markSampledByMesh() { m_sampledByMesh = true; }
    bool sampledByMesh() const { return m_sampledByMesh; }
    SBitmapCore* bitmap() const { return m_bitmap; }
    // The context goes first: the bitmap forgets this surface.
    void detachFromBitmap();

    // GPU surface (the bitmap's side).
    void destroy() override;
    void releaseFor(GPURenderInterface* renderInterface, int32_t flag) override;
    void willModify(GPURenderInterface* renderInterface) override { m_stale = true; }
    void releaseMemory(GPURenderInterface* renderInterface, int32_t flag) override;
    int32_t query(int32_t, int32_t) override { return 0; }
    uint32_t canUpdateInPlace(GPURenderInterface*) override { return 1; }
    void discard(GPURenderInterface* renderInterface) override { m_stale = true; }
    bool isCurrent() override { return !m_stale; }
    bool create(int32_t width, int32_t height) override;
    bool upload(GPURenderInterface* renderInterface, int32_t x, int32_t y, int32_t width, int32_t height,
                const uint8_t* pixels, int32_t rowBytes, int32_t textureFormat,
                const uint32_t* palette) override;
    bool bind(GPURenderInterface* renderInterface, int32_t a, int32_t b) override { return false; }

    // Texture source (the fills' side).
    bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) override;
    void unbind(GLDrawContext* context, uint32_t unit) override;
    void release() override;
    uint32_t storageWidth() override;
    uint32_t storageHeight() override;
    uint32_t descriptionFlags(GLDrawContext* context) override;
    uint32_t contentWidth() override;
    uint32_t contentHeight() override;

private:
    // The bitmap's current pixels into the texture; false when there are none or GL
    // refuses them.
    bool refresh();

    GLDrawContext* m_context;
    SBitmapCore* m_bitmap;
    std::unique_ptr<GLTexture> m_texture;
    std::vector<uint8_t> m_rows;  // top-first copy of a bottom-up canvas
    bool m_stale = true;
    bool m_sampledByMesh = false;
};

}  // namespace render
