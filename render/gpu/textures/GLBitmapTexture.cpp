/*
 * Creates a bitmap's texture on request and postpones the pixel work until a fill binds it.
 * Bitmap-side notifications reach the draw side through the stale flag: they set it, and the next
 * bind sees it and runs the refresh, which locks the pixels, sizes the storage and uploads.
 * Teardown runs through the destructor, which needs the drawing context still alive because it
 * unregisters there.
 */
#include "render/gpu/textures/GLBitmapTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureFormats.h"

namespace render {

GLBitmapTexture* GLBitmapTexture::of(GLDrawContext& context, SBitmapCore& bitmap) {
    if (bitmap.getWidth() <= 0 || bitmap.getHeight() <= 0 || bitmap.format.get() == SBitmapCore::kExternal)
        return nullptr;
    // A bitmap has one surface slot, so a bitmap already held by another context gets null here.
    // Searching this context's list by address proves the surface's type without a downcast.
    if (bitmap.gpuTexture) {
        for (GLBitmapTexture* texture : context.bitmapTextures)
            if (texture == static_cast<GpuSurface*>(bitmap.gpuTexture)) return texture;
        return nullptr;
    }
    auto* texture = new GLBitmapTexture(context, bitmap);
    context.bitmapTextures.push_back(texture);
    bitmap.gpuTexture = texture;
    return texture;
}

GLBitmapTexture::GLBitmapTexture(GLDrawContext& context, SBitmapCore& bitmap)
    : m_context(&context), m_bitmap(&bitmap) {
    context.registerTexture(this);
}

GLBitmapTexture::~GLBitmapTexture() {
    if (m_texture) m_texture->releaseTexture(m_context, false);
    m_context->unregisterTexture(this);
    std::vector<GLBitmapTexture*>& list = m_context->bitmapTextures;
    // This edits the context's list, so code that deletes textures while iterating that same list
    // would invalidate its iterators.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void GLBitmapTexture::detachFromBitmap() {
    // The comparison keeps a different surface, hung on the bitmap since, from being cleared.
    if (m_bitmap && m_bitmap->gpuTexture == this) m_bitmap->gpuTexture = nullptr;
    m_bitmap = nullptr;
}

void GLBitmapTexture::destroy() {
    // A cached mesh may name this texture in a bitmap fill: no mesh outlives it.
    if (m_sampledByMesh) m_context->meshCache.clear();
    m_bitmap = nullptr;
    // The destructor releases GL storage, which needs this context current.
    m_context->ensureCurrent();
    delete this;
}

void GLBitmapTexture::releaseFor(GPURenderInterface*, int32_t) {
    // Only marks the pixels outdated; the storage stays for the next upload, unlike in
    // releaseMemory.
    m_stale = true;
}

void GLBitmapTexture::releaseMemory(GPURenderInterface*, int32_t) {
    release();
}

bool GLBitmapTexture::create(int32_t, int32_t) {
    return false;
}

bool GLBitmapTexture::upload(GPURenderInterface*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                             int32_t, const uint32_t*) {
    return false;
}

// Needs a non-null bitmap, which bind checks first.
bool GLBitmapTexture::refresh() {
    SBitmapCore& bitmap = *m_bitmap;
    const int32_t width = bitmap.getWidth(), height = bitmap.getHeight();
    if (width <= 0 || height <= 0) return false;
    // Pixels first: bringing back purged pixels may release this texture's storage.
    bitmap.lockBits(false);
    const uint8_t* pixels = bitmap.getBits();
    if (!m_texture) m_texture = m_context->createTexture(this);
    if (!m_texture->isValid() || m_texture->contentWidth() != uint32_t(width) ||
        m_texture->contentHeight() != uint32_t(height)) {
        // Dropping the pointer skips the upload but still reaches the unlock below.
        if (!m_texture->allocate(m_context, width, height, kFormatBGRA8888)) pixels = nullptr;
    }
    const int64_t rowBytes = bitmap.rowBytes.get();
    const uint32_t format = uint32_t(SBitmapCore::textureFormatFor(bitmap.format.get()));
    const uint32_t* palette = bitmap.getPalette();
    bool uploaded = false;
    if (pixels && rowBytes != 0) {
        const size_t stride = size_t(std::llabs(rowBytes));
        const uint8_t* top = pixels;
        if (rowBytes < 0) {
            // Rows run bottom-up in memory: copy them top first.
            m_rows.resize(stride * size_t(height));
            // The pixel pointer addresses the top row and the negative stride steps down in
            // memory: with rowBytes -8 and height 3, the rows at offsets 0, -8 and -16 land at 0,
            // 8 and 16.
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(m_rows.data() + stride * size_t(y), pixels + rowBytes * y, stride);
            top = m_rows.data();
        }
        uploaded = m_texture->upload(m_context, 0, 0, uint32_t(width), uint32_t(height), top, stride, format,
                                     palette ? palette + 1 : nullptr);
    }
    // Unlocked only now, because a top-down bitmap is uploaded straight from its locked pixels.
    bitmap.unlockBits();
    m_rows.clear();
    m_rows.shrink_to_fit();
    // A stale texture whose upload fails stays stale, so the next bind tries again.
    if (uploaded) m_stale = false;
    return uploaded;
}

bool GLBitmapTexture::bind(GLDrawContext* context, uint32_t unit, int32_t, int32_t filter) {
    if (!m_bitmap || context != m_context) return false;
    if ((m_stale || !m_texture || !m_texture->isValid()) && !refresh()) return false;
    return m_texture->bind(m_context, unit, filter == kFilterNearest ? kFilterNearest : kFilterLinear);
}

void GLBitmapTexture::unbind(GLDrawContext* context, uint32_t unit) {
    if (m_texture) m_texture->unbind(context, unit);
}

void GLBitmapTexture::release() {
    if (m_texture) m_texture->releaseTexture(m_context, false);
    m_stale = true;
}

// A texture clamped to the driver's size holds the whole bitmap scaled, so samplers
// address it by the bitmap's own size.
uint32_t GLBitmapTexture::storageWidth() {
    return contentWidth();
}

uint32_t GLBitmapTexture::storageHeight() {
    return contentHeight();
}

uint32_t GLBitmapTexture::descriptionFlags(GLDrawContext*) {
    return m_bitmap && m_bitmap->transparent ? uint32_t(kTextureTranslucent) : 0u;
}

uint32_t GLBitmapTexture::contentWidth() {
    // Clamped before the cast: a width of -1 would otherwise become 4294967295. After detaching,
    // the size reads as 0.
    return m_bitmap ? uint32_t(std::max(m_bitmap->getWidth(), 0)) : 0u;
}

uint32_t GLBitmapTexture::contentHeight() {
    return m_bitmap ? uint32_t(std::max(m_bitmap->getHeight(), 0)) : 0u;
}

}  // namespace render
