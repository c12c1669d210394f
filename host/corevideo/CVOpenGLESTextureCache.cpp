/*
 * Makes GL textures by copying pixel buffers, and deletes their names later. Creation checks the
 * request, converts and uploads the pixels, and records the new name beside a weak reference to
 * the texture object it returns. A flush uses that reference to find textures nobody holds any
 * more. The free functions check for a null context or cache and then forward to the cache object.
 */
#include "host/corevideo/CVOpenGLESTextureCache.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace host {

// Goes by name without looking at the weak references, so names of textures that callers still
// hold are deleted too.
CVOpenGLESTextureCache::~CVOpenGLESTextureCache() {
    for (const Held& held : m_names) glDeleteTextures(1, &held.name);
}

int32_t CVOpenGLESTextureCache::createTexture(const CVPixelBufferRef& buffer, uint32_t target,
                                              int32_t internalFormat, int32_t width, int32_t height,
                                              uint32_t format, uint32_t type, size_t planeIndex,
                                              CVOpenGLESTextureRef* out) {
    *out = nullptr;
    if (!buffer || buffer->pixelFormat() != kCVPixelFormatType_32BGRA || planeIndex != 0)
        return kCVReturnPixelBufferNotOpenGLCompatible;
    // The size must equal the buffer's because the upload reads width * height * 4 bytes from the
    // converted copy.
    if (target != GL_TEXTURE_2D || internalFormat != GL_RGBA || format != GL_BGRA_EXT ||
        type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0 || size_t(width) != buffer->width() ||
        size_t(height) != buffer->height())
        return kCVReturnInvalidArgument;
    std::vector<uint8_t> rgba(buffer->pixels(), buffer->pixels() + buffer->bytesPerRow() * buffer->height());
    // Swaps the first and third byte of each pixel: B, G, R, A = 10, 20, 30, 255 becomes 30, 20,
    // 10, 255. This happens in a copy, so the buffer keeps its BGRA order.
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return kCVReturnUnsupported;
    // A name handed out again was deleted by someone else; the entry is stale and must
    // not delete the new texture later.
    std::erase_if(m_names, [name](const Held& held) { return held.name == name; });
    // The caller's binding on the active texture unit is saved here and put back after the upload.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    *out = std::make_shared<CVOpenGLESTexture>(target, name);
    // Appending keeps the list in creation order, which the flush relies on to know the newest
    // name.
    m_names.push_back({*out, name});
    return kCVReturnSuccess;
}

void CVOpenGLESTextureCache::flush() {
    if (m_names.empty()) return;
    std::vector<Held> kept;
    // With names 5, 6 and 7 made in that order and only the texture of 6 still held, 5 is deleted;
    // 6 stays because it is in use and 7 because it is the newest.
    for (size_t i = 0; i < m_names.size(); ++i) {
        const bool newest = i + 1 == m_names.size();
        if (newest || !m_names[i].texture.expired())
            kept.push_back(m_names[i]);
        else
            glDeleteTextures(1, &m_names[i].name);
    }
    m_names = std::move(kept);
}

int32_t CVOpenGLESTextureCacheCreate(EAGLContext* context, CVOpenGLESTextureCacheRef* cacheOut) {
    *cacheOut = nullptr;
    if (!context) return kCVReturnInvalidArgument;
    *cacheOut = std::make_shared<CVOpenGLESTextureCache>(context);
    return kCVReturnSuccess;
}

int32_t CVOpenGLESTextureCacheCreateTextureFromImage(const CVOpenGLESTextureCacheRef& cache,
                                                     const CVPixelBufferRef& buffer, uint32_t target,
                                                     int32_t internalFormat, int32_t width, int32_t height,
                                                     uint32_t format, uint32_t type, size_t planeIndex,
                                                     CVOpenGLESTextureRef* textureOut) {
    *textureOut = nullptr;
    if (!cache) return kCVReturnInvalidArgument;
    return cache->createTexture(buffer, target, internalFormat, width, height, format, type, planeIndex,
                                textureOut);
}

void CVOpenGLESTextureCacheFlush(const CVOpenGLESTextureCacheRef& cache, uint64_t) {
    if (cache) cache->flush();
}

}  // namespace host
