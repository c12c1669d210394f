// The back buffer's read-back: the read rectangle, limited to the destination behind its
// offset and to the target, read from GL (resolved first when multisampled) as BGRA, or
// as RGBA with red and blue exchanged where GL cannot read BGRA, into the destination
// rows bottom row last.

#include <algorithm>
#include <cstring>
#include <memory>

#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/gles/GLRenderTarget.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace stage3d {

// Tries GL_BGRA_EXT first and reads again as GL_RGBA when GL reports an error. `swapped` tells
// readPixels whether red and blue still have to be exchanged, and it means something only when the
// result is true. `block` must hold w * h * 4 bytes.
bool GLRenderTarget::readBlock(uint8_t* block, int32_t x, int32_t y, uint32_t w, uint32_t h, bool& swapped) {
    const render::GLFunctions& gl = context->gl();
    // Clears errors left by earlier GL work; otherwise a stale flag would make a good BGRA read
    // look failed.
    noGLError(gl);
    gl.glReadPixels(x, y, GLsizei(w), GLsizei(h), GL_BGRA_EXT, GL_UNSIGNED_BYTE, block);
    swapped = false;
    if (noGLError(gl)) return true;
    gl.glReadPixels(x, y, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, block);
    swapped = true;
    return noGLError(gl);
}

void GLRenderTarget::readPixels(uint8_t* pixels, uint32_t dstWidth, uint32_t dstHeight, uint32_t rowBytes,
                                bool opaque) {
    if (!context) return;
    // A row of 2560 bytes for 640 pixels gives 4. A zero width takes 4 just to avoid the division,
    // and w then becomes 0 below, so nothing is read.
    const uint32_t bytesPerPixel = dstWidth ? rowBytes / dstWidth : 4;
    if (bytesPerPixel == 0 || bytesPerPixel > rowBytes) return;
    // A read size of 0, or one not smaller than the destination, means the destination's full
    // size.
    uint64_t w = readWidth && readWidth < dstWidth ? readWidth : dstWidth;
    uint64_t h = readHeight && readHeight < dstHeight ? readHeight : dstHeight;
    // With a destination 100 wide and an offset of 30, at most 70 pixels remain. Comparing before
    // subtracting keeps the unsigned difference from wrapping.
    w = std::min<uint64_t>(w, dstWidth > readOffsetX ? dstWidth - readOffsetX : 0);
    h = std::min<uint64_t>(h, dstHeight > readOffsetY ? dstHeight - readOffsetY : 0);
    // The sum is formed in 64 bits so it cannot wrap. A target 200 wide read from 150 with w = 70
    // leaves 50.
    if (uint64_t(readX) + w > width) w = width > readX ? width - readX : 0;
    if (uint64_t(readY) + h > height) h = height > readY ? height - readY : 0;
    // Each pixel is written as 4 bytes from the offset's byte, which must stay in the row
    // whatever the destination's pixel size.
    const uint64_t offsetBytes = uint64_t(readOffsetX) * bytesPerPixel;
    // For a 200-byte row of 2-byte pixels and an offset of 10, offsetBytes is 20; 90 pixels would
    // need 360 bytes, so w drops to 180 / 4 = 45.
    if (offsetBytes + 4 * w > rowBytes) w = offsetBytes < rowBytes ? (rowBytes - offsetBytes) / 4 : 0;
    if (!pixels || w == 0 || h == 0 || 4 * w > rowBytes) return;

    const render::GLFunctions& gl = context->gl();
    GLint remembered = 0;
    GLuint resolveFramebuffer = 0, resolveColor = 0;
    // glReadPixels cannot read a multisampled framebuffer, so its colour is first resolved into a
    // temporary single-sample renderbuffer of the drawable's size.
    if (multisampled && platformMode) {
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &remembered);
        const uint32_t drawableW = surface->drawableWidth(), drawableH = surface->drawableHeight();
        gl.glGenFramebuffers(1, &resolveFramebuffer);
        gl.glGenRenderbuffers(1, &resolveColor);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(drawableW), GLsizei(drawableH));
        gl.glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
        // Binding GL_FRAMEBUFFER above set both the read and the draw target, so they are split
        // here: the remembered framebuffer is the source, the temporary one the destination.
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(remembered));
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        if (surface->glMajorVersion() >= 3 && gl.blitFramebufferProc)
            gl.blitFramebufferProc(0, 0, GLint(drawableW), GLint(drawableH), 0, 0, GLint(drawableW),
                                   GLint(drawableH), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        else if (gl.resolveMultisampleProc)
            gl.resolveMultisampleProc();
        // Makes the resolved copy the read source for readBlock.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    }

    // The platform framebuffer holds the plane at the surface's origin; a framebuffer
    // object of its own holds the target alone.
    const bool onPlatform = platformMode != 0;
    const int32_t x = (onPlatform ? surface->originX() : 0) + int32_t(readX);
    // GL counts rows from the bottom, while readY counts from the top. With height 600, h = 100
    // and readY = 50, y is 450 before the origin is added.
    const int32_t y = int32_t(onPlatform ? surface->height() : height) - int32_t(h) - int32_t(readY) +
                      (onPlatform ? surface->originY() : 0);
    auto block = std::make_unique<uint8_t[]>(size_t(w * h * 4));
    bool swapped = false;
    const bool read = readBlock(block.get(), x, y, uint32_t(w), uint32_t(h), swapped);
    if (read) {
        for (uint64_t row = 0; row < h; ++row) {
            const uint8_t* in = block.get() + row * w * 4;
            // The limit on h above keeps this row index from going below zero: dstHeight 100, h =
            // 40 and readOffsetY 10 fill rows 50 to 89.
            uint8_t* out = pixels + uint64_t(dstHeight - h - readOffsetY + row) * rowBytes +
                           uint64_t(readOffsetX) * bytesPerPixel;
            if (!swapped) {
                std::memcpy(out, in, size_t(w * 4));
                continue;
            }
            for (uint64_t i = 0; i < w; ++i) {
                uint32_t p;
                std::memcpy(&p, in + 4 * i, 4);
                // Keeps bytes 1 and 3 and exchanges bytes 0 and 2: 0x11223344 becomes 0x11443322.
                // The memcpy calls allow rows that are not 4-byte aligned.
                p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
                std::memcpy(out + 4 * i, &p, 4);
            }
        }
    }

    // The old binding is restored last, because deleting the bound framebuffer resets the binding
    // to 0.
    if (resolveFramebuffer) {
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        gl.glDeleteRenderbuffers(1, &resolveColor);
        gl.glDeleteFramebuffers(1, &resolveFramebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(remembered));
    }
    // After a failed read the destination stays untouched, alpha included.
    if (!opaque || !read) return;
    for (uint64_t row = 0; row < h; ++row) {
        uint8_t* out = pixels + uint64_t(dstHeight - h - readOffsetY + row) * rowBytes +
                       uint64_t(readOffsetX) * bytesPerPixel;
        for (uint64_t i = 0; i < w; ++i) out[4 * i + 3] = 0xFF;
    }
}

}  // namespace stage3d
