/*
 * Keeps one CPU buffer big enough for the whole stage and uploads from it when a lock ends without
 * being discarded. Realizing allocates that buffer only when the bitmap base provided no pixels;
 * locking addresses the locked rectangle packed at its start, and unlocking sends that rectangle
 * to the texture. Because locks reuse the same start, the buffer holds a packed rectangle, not a
 * picture of the stage.
 */
#include "render/gpu/textures/GLScreenTexture.h"

#include <cstdlib>

#include "base/telemetry/TelemetrySpan.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLES2DisplayContext.h"

namespace render {

GLScreenTexture::~GLScreenTexture() {
    freeCpuPixels();
}

void GLScreenTexture::freeCpuPixels() {
    std::free(cpuPixels);
    cpuPixels = nullptr;
}

bool GLScreenTexture::realize() {
    if (!GLCanvasTexture::realize()) return false;
    const int32_t w = width.get(), h = height.get();
    if (w == 0 || h == 0 || baseAddress.get()) return true;
    freeCpuPixels();
    const size_t bytes = size_t(w) * size_t(h) * 4;
    cpuPixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (!cpuPixels) return false;
    // The row size depends on the locked rectangle, so it stays 0 until a lock sets it.
    rowBytes = 0;
    endAddress = cpuPixels + bytes;
    return true;
}

bool GLScreenTexture::mapPixels() {
    Zunder::TelemetrySpan span(displayContext->getView()->telemetry(), ".rend.gl.lock");
    if (cpuPixels) {
        if (usesExternalPixels()) setExternalPixels(cpuPixels);
        // The external-pixel hand-over points the base at the buffer's start; the lock
        // addresses the packed rectangle.
        addressLockedRect(cpuPixels, (lockRect.xmax - lockRect.xmin) * 4);
    }
    return baseAddress.get() != nullptr;
}

void GLScreenTexture::flushPixels(bool discard) {
    Zunder::TelemetrySpan span(displayContext->getView()->telemetry(), ".rend.gl.unlock");
    if (texture && !discard && displayContext->makeCurrent()) {
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        const int32_t rows = lockRect.ymax - lockRect.ymin;
        if (cpuPixels) {
            gl().glTexSubImage2D(GL_TEXTURE_2D, 0, lockRect.xmin, lockRect.ymin,
                                 lockRect.xmax - lockRect.xmin, rows, uploadFormat, GL_UNSIGNED_BYTE,
                                 cpuPixels);
            clearPixelAddresses();
        } else if (uint8_t* base = baseAddress.get()) {
            // Whole rows are sent, since a narrower upload would need a row length to skip the
            // rest of each row. With 400 bytes a row and ymin 3, reading starts at byte 1200.
            gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, lockRect.ymin, width.get(), rows, uploadFormat,
                                 GL_UNSIGNED_BYTE, base + size_t(rowBytes.get()) * size_t(lockRect.ymin));
        }
    }
    if (usesExternalPixels()) releaseBitmapContext();
}

int64_t GLScreenTexture::getByteSize() {
    if (cpuPixels) return int64_t(width.get()) * 4 * height.get();
    if (baseAddress.get()) return int64_t(rowBytes.get()) * height.get();
    return 0;
}

void GLScreenTexture::release() {
    freeCpuPixels();
    clearPixelAddresses();
    endAddress = nullptr;
    releaseTexture();
}

}  // namespace render
