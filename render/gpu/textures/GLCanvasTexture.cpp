/*
 * Gives a canvas its GL texture and carries CPU-written pixels into it. Realizing checks the size,
 * lets the bitmap base provide pixels where wanted, rounds the storage size up and creates the
 * texture. A lock then allocates a block for just the locked rectangle, and the unlock uploads and
 * frees it, so `lockRect` must not change between the two. Binding for sampling sets the filter
 * only when it differs from the cached one. Where the render interface makes the storage in the
 * GPU mode, `texture` stays 0 and locking succeeds without mapping anything.
 */
#include "render/gpu/textures/GLCanvasTexture.h"

#include <cstdlib>
#include <cstring>

#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/SurfaceSize.h"

namespace render {

namespace {

// Runs while the base class is being constructed, before the `displayContext` member is set, so it
// takes the constructor's argument. Without a context the limit is 0.
int32_t largestSurfaceOf(GLES2DisplayContext* displayContext) {
    GLContext* context = displayContext ? displayContext->getGLContext() : nullptr;
    return context ? context->maxSurfaceSize : 0;
}

}  // namespace

GLCanvasTexture::GLCanvasTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height,
                                 uint32_t flags)
    : IOSBitmapTexture(nullptr, nullptr, width, height, kAlpha32, flags, largestSurfaceOf(displayContext)),
      GpuResource(displayContext),
      displayContext(displayContext) {}

GLCanvasTexture::~GLCanvasTexture() {
    freeStaging();
    // glDeleteTextures works on the current context, so the name is deleted only once its own
    // context is current.
    if (texture && displayContext && displayContext->makeCurrent()) gl().glDeleteTextures(1, &texture);
}

const GLFunctions& GLCanvasTexture::gl() const {
    return displayContext->getGLContext()->gl();
}

bool GLCanvasTexture::inGPUMode() const {
    return displayContext && displayContext->gpuRenderInterface() != nullptr;
}

// The size is checked before any memory or GL storage is asked for; the CPU pixels
// come from the bitmap surface base unless the canvas has none or borrows them.
bool GLCanvasTexture::realize() {
    const int32_t w = width.get(), h = height.get();
    if (w == 0 || h == 0) return true;
    GLContext* context = displayContext ? displayContext->getGLContext() : nullptr;
    if (!context || !fitsSurface(w, h, context->maxSurfaceSize) || w < 0 || h < 0) return false;

    if (flags & kNoCpuPixels) {
        clearPixelAddresses();
        endAddress = nullptr;
    } else {
        if (displayContext->getRenderKind() == kDirectRender &&
            GLContext::listsExtension(reinterpret_cast<const char*>(gl().glGetString(GL_EXTENSIONS)),
                                      "GL_APPLE_texture_format_BGRA8888"))
            uploadFormat = kGLBGRA;
        if (!IOSBitmapSurface::realize()) return false;
    }

    uint32_t storageWidth = uint32_t(w), storageHeight = uint32_t(h);
    // Without the power-of-two need, 100 x 300 becomes 128 x 320; with it, 128 x 512, which the
    // rounding to 32 leaves alone. A width of 5 goes to 8 and then to 32.
    if (context->needsPowerOfTwoTextures) {
        storageWidth = uint32_t(powerOfTwoCover(w));
        storageHeight = uint32_t(powerOfTwoCover(h));
    }
    allocWidth = uint32_t(roundUpTo32(storageWidth));
    allocHeight = uint32_t(roundUpTo32(storageHeight));
    if (inGPUMode() && (flags & kStorageByRenderInterface)) return true;

    if (!texture) gl().glGenTextures(1, &texture);
    if (!texture) return false;
    gl().glBindTexture(GL_TEXTURE_2D, texture);
    GLenum type = GL_UNSIGNED_BYTE;
    if (inGPUMode()) {
        if (flags & kStore4444) type = GL_UNSIGNED_SHORT_4_4_4_4;
    } else {
        gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(allocWidth), GLsizei(allocHeight), 0, uploadFormat,
                      type, nullptr);
    if (displayContext->drainGLErrors() != GL_NO_ERROR) return false;
    // GL's default minifying filter expects mipmaps, and this texture has one level only, so a
    // filter must be set. Using the cached value keeps `bindTexture` right in skipping the call
    // when nothing changed.
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void GLCanvasTexture::releaseTexture() {
    // The display context needs no null check here: `realize` makes a texture only when there is
    // one. The fields below are cleared even if the context cannot be made current.
    if (texture && displayContext->makeCurrent()) gl().glDeleteTextures(1, &texture);
    texture = 0;
    allocWidth = 0;
    allocHeight = 0;
    width = 0;
    height = 0;
}

bool GLCanvasTexture::bindTexture(uint32_t target, uint32_t unit, uint32_t mode, int32_t quality) {
    if (!texture) return false;
    gl().glActiveTexture(GL_TEXTURE0 + unit);
    gl().glBindTexture(target, texture);
    const uint32_t wanted = quality == 2 ? GL_LINEAR : GL_NEAREST;
    // glTexParameteri changes the texture bound to the active unit, hence the order: unit,
    // texture, filter.
    if (wanted != filter) {
        filter = wanted;
        gl().glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(filter));
        gl().glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(filter));
    }
    return true;
}

void GLCanvasTexture::unbindTexture(uint32_t target, uint32_t unit) {
    gl().glActiveTexture(GL_TEXTURE0 + unit);
    gl().glBindTexture(target, 0);
}

void GLCanvasTexture::dropTexture(bool keep) {
    if (!keep) releaseTexture();
}

uint32_t GLCanvasTexture::texCoordMode() {
    const bool exact = allocWidth == uint32_t(width.get()) && allocHeight == uint32_t(height.get());
    return exact ? kTexCoordsExact : kTexCoordsScaled;
}

bool GLCanvasTexture::hasPixels() {
    if (inGPUMode() && (flags & kStorageByRenderInterface)) return true;
    return texture != 0;
}

// The base address is computed in integers: it points before the buffer whenever the
// locked rectangle does not start at the origin, and only addresses inside the
// rectangle are ever formed from it.
void GLCanvasTexture::addressLockedRect(uint8_t* pixels, int32_t stride) {
    // For a rectangle from (10, 5), 20 pixels wide, the stride is 80 and the base lies 40 + 400
    // bytes before `pixels`; pixel (10, 5), at base + 5 * 80 + 10 * 4, is then the first one in
    // the buffer.
    const uintptr_t start = reinterpret_cast<uintptr_t>(pixels) - uintptr_t(lockRect.xmin) * 4 -
                            uintptr_t(lockRect.ymin) * uintptr_t(stride);
    rowBytes = stride;
    baseAddress = reinterpret_cast<uint8_t*>(start);
}

void GLCanvasTexture::clearPixelAddresses() {
    baseAddress = nullptr;
    rowBytes = 0;
}

void GLCanvasTexture::freeStaging() {
    std::free(staging);
    staging = nullptr;
}

bool GLCanvasTexture::mapPixels() {
    if (inGPUMode() && (flags & (kNoCpuPixels | kStorageByRenderInterface))) return true;
    const size_t stride = size_t(lockRect.xmax - lockRect.xmin) * 4;
    const size_t bytes = size_t(lockRect.ymax - lockRect.ymin) * stride;
    freeStaging();
    staging = static_cast<uint8_t*>(std::malloc(bytes));
    if (!staging) return false;
    addressLockedRect(staging, int32_t(stride));
    endAddress = staging + bytes;
    return true;
}

void GLCanvasTexture::flushPixels(bool discard) {
    if (!staging) return;
    if (!discard && texture) {
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        // Staging rows are packed at 4 bytes a pixel, so at an alignment of 4 GL skips no padding
        // between them.
        gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl().glTexSubImage2D(GL_TEXTURE_2D, 0, lockRect.xmin, lockRect.ymin, lockRect.xmax - lockRect.xmin,
                             lockRect.ymax - lockRect.ymin, uploadFormat, GL_UNSIGNED_BYTE, staging);
    }
    freeStaging();
    clearPixelAddresses();
    endAddress = nullptr;
}

}  // namespace render
