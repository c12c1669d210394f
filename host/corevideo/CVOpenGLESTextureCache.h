#pragma once
// A cache that turns pixel buffers into GL textures for one EAGL context. There is no
// texture sharing with the buffer here: each texture is a GL texture of the context
// current at the call (which must be the cache's context or share its group), its
// level 0 defined from the buffer's pixels (BGRA turned into GL's RGBA byte order).
//
// A texture object owns its GL name until it is released and the cache is flushed
// after that: a flush deletes the names of released textures except the newest one
// made, so the name a caller took from its last texture stays drawable until a later
// texture replaces it. Releasing the cache deletes every name it still holds; that too
// needs the context current.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/corevideo/CVPixelBuffer.h"

namespace host {

class EAGLContext;

inline constexpr int32_t kCVReturnPixelBufferNotOpenGLCompatible = -6683;

class CVOpenGLESTexture;
using CVOpenGLESTextureRef = std::shared_ptr<CVOpenGLESTexture>;

class CVOpenGLESTextureCache {
public:
    explicit CVOpenGLESTextureCache(EAGLContext* context) : m_context(context) {}
    ~CVOpenGLESTextureCache();
    CVOpenGLESTextureCache(const CVOpenGLESTextureCache&) = delete;
    CVOpenGLESTextureCache& operator=(const CVOpenGLESTextureCache&) = delete;

    EAGLContext* context() const { return m_context; }
    int32_t createTexture(const CVPixelBufferRef& buffer, uint32_t target, int32_t internalFormat,
                          int32_t width, int32_t height, uint32_t format, uint32_t type, size_t planeIndex,
                          CVOpenGLESTextureRef* out);
    void flush();
    // GL names the cache still holds.
    size_t namesHeld() const { return m_names.size(); }

private:
    struct Held {
        std::weak_ptr<CVOpenGLESTexture> texture;
        uint32_t name;
    };
    EAGLContext* m_context;
    std::vector<Held> m_names;
};

class CVOpenGLESTexture {
public:
    CVOpenGLESTexture(uint32_t target, uint32_t name) : m_target(target), m_name(name) {}
    uint32_t target() const { return m_target; }
    uint32_t name() const { return m_name; }

private:
    uint32_t m_target;
    uint32_t m_name;
};

using CVOpenGLESTextureCacheRef = std::shared_ptr<CVOpenGLESTextureCache>;

// kCVReturnInvalidArgument without a context.
int32_t CVOpenGLESTextureCacheCreate(EAGLContext* context, CVOpenGLESTextureCacheRef* cacheOut);
// Only BGRA buffers of the requested size, as RGBA textures of GL_TEXTURE_2D with byte
// components, from plane 0: anything else is refused.
int32_t CVOpenGLESTextureCacheCreateTextureFromImage(const CVOpenGLESTextureCacheRef& cache,
                                                     const CVPixelBufferRef& buffer, uint32_t target,
                                                     int32_t internalFormat, int32_t width, int32_t height,
                                                     uint32_t format, uint32_t type, size_t planeIndex,
                                                     CVOpenGLESTextureRef* textureOut);
void CVOpenGLESTextureCacheFlush(const CVOpenGLESTextureCacheRef& cache, uint64_t options);
inline uint32_t CVOpenGLESTextureGetName(const CVOpenGLESTextureRef& texture) {
    return texture ? texture->name() : 0;
}

}  // namespace host
