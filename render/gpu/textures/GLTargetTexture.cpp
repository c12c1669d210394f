/*
 * Makes a canvas texture a drawing destination, reads it back and moves its contents. A draw
 * borrows a render target, attaches the texture, and keeps the target in `renderTarget` until
 * `endDraw` resolves it and returns it to the display context. Reading back and scratch copies
 * begin a draw too but do not end it, so their callers must finish with `endDraw` or
 * `returnRenderTarget`, as `shiftContents` and `syncToBitmap` do. `gpuDirty` links drawing to
 * read-back: it decides whether a bitmap that already has pixels is read again.
 */
#include "render/gpu/textures/GLTargetTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/programs/QuadProgramCache.h"

namespace render {

GLTargetTexture::GLTargetTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height,
                                 uint32_t flags)
    : GLCanvasTexture(displayContext, width, height, flags) {}

GLTargetTexture::~GLTargetTexture() {
    // The texture is detached before any name is deleted; the base destructor deletes `texture`
    // afterwards.
    returnRenderTarget();
    if (renderTexture && displayContext->makeCurrent()) deleteRenderTexture();
}

void GLTargetTexture::deleteRenderTexture() {
    // `renderTexture` can be the same name as `texture`; that one belongs to the base class, which
    // deletes it, so here it is only forgotten.
    if (renderTexture && renderTexture != texture) gl().glDeleteTextures(1, &renderTexture);
    renderTexture = 0;
}

// A borrowed target keeps this texture attached while drawing; it goes back detached.
void GLTargetTexture::returnRenderTarget() {
    if (!renderTarget) return;
    renderTarget->detachExternalTexture();
    displayContext->releaseTarget(renderTarget);
    renderTarget = nullptr;
}

bool GLTargetTexture::realize() {
    if (width.get() == 0 || height.get() == 0) return true;
    gpuDirty = true;
    if (!GLCanvasTexture::realize()) return false;
    // The scale divides by the allocated size, not the canvas size: in storage 128 wide, x = 64
    // maps to 0.5 even if the canvas is 100 wide.
    coordScale[0] = 1.0f / float(allocWidth);
    coordScale[1] = 1.0f / float(allocHeight);
    if (flags & kDrawsThroughTarget) {
        if (flags & kNoCpuPixels) {
            // With 0 here `bindForSampling` falls back to `texture`.
            renderTexture = 0;
        } else if (!(flags & kStorageByRenderInterface)) {
            if (!renderTexture) gl().glGenTextures(1, &renderTexture);
            if (!renderTexture) {
                releaseTexture();
                return false;
            }
            gl().glBindTexture(GL_TEXTURE_2D, renderTexture);
            gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(allocWidth), GLsizei(allocHeight), 0,
                              GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (displayContext->drainGLErrors() != GL_NO_ERROR) {
                releaseTexture();
                return false;
            }
        }
        renderTexScale[0] = coordScale[0];
        renderTexScale[1] = coordScale[1];
    } else if (flags & kDrawsIntoItself) {
        renderTexture = texture;
        renderTexScale[0] = coordScale[0];
        renderTexScale[1] = coordScale[1];
    }
    return true;
}

void GLTargetTexture::releaseTexture() {
    // This must come before the base call: `deleteRenderTexture` compares with `texture`, which
    // the base sets to 0, and a shared name would then be deleted a second time.
    if (renderTarget || renderTexture) {
        returnRenderTarget();
        if (renderTexture && displayContext->makeCurrent()) deleteRenderTexture();
        renderTexture = 0;
    }
    GLCanvasTexture::releaseTexture();
}

bool GLTargetTexture::hasPixels() {
    if (flags & kStorageByRenderInterface) return true;
    return texture != 0;
}

bool GLTargetTexture::beginDraw(const Zunder::SRECT* rect, bool simple) {
    // On this path `renderTarget` stays null, so the matching `endDraw` does nothing.
    if (flags & kStorageByRenderInterface) return displayContext->bindFrame(true, rect, true);
    if (!(flags & kDrawsThroughTarget) || !texture) return false;
    // A target still held from an earlier draw is reused only if it is of the same kind.
    if (renderTarget && renderTargetSimple != simple) returnRenderTarget();
    if (!renderTarget) {
        renderTarget = displayContext->acquireTarget(simple, int32_t(allocWidth), int32_t(allocHeight));
        if (!renderTarget) return false;
        renderTargetSimple = simple;
    }
    renderTarget->setExternalTexture(texture, int32_t(allocWidth), int32_t(allocHeight), false);
    const Zunder::SRECT whole{0, width.get(), 0, height.get()};
    return renderTarget->bindForDrawing(rect ? rect : &whole, true);
}

void GLTargetTexture::endDraw(const Zunder::SRECT* rect) {
    if (!renderTarget) return;
    renderTarget->resolve(rect);
    returnRenderTarget();
}

bool GLTargetTexture::beginGpuDraw(uint32_t mode, const Zunder::SRECT* rect) {
    drawMode = mode;
    if (displayContext->gpuRenderInterface()) return true;
    const int32_t h = height.get();
    Zunder::SRECT viewport{0, width.get(), 0, h};
    if (rect) {
        // Flips y for GL: with h = 100, rows 10 to 30 from the top become 70 to 90 from the
        // bottom.
        viewport = Zunder::SRECT{rect->xmin, rect->xmax, h - rect->ymax, h - rect->ymin};
        // Maps the rectangle onto -1 to 1. For x from 20 to 60 the scale is 0.05 and the offset
        // -2, so 20 gives -1 and 60 gives 1; the negative y scale puts ymin at the top, 1. The
        // rectangle must have area, or this divides by zero.
        const float scaleX = 2.0f / float(rect->xmax - rect->xmin);
        const float scaleY = -2.0f / float(rect->ymax - rect->ymin);
        drawProj[0] = scaleX;
        drawProj[1] = scaleY;
        drawProj[2] = -1.0f - float(rect->xmin) * scaleX;
        drawProj[3] = -1.0f - float(rect->ymax) * scaleY;
    } else {
        const Projection& projection = displayContext->getProjection();
        drawProj[0] = projection.scale[0];
        drawProj[1] = projection.scale[1];
        drawProj[2] = projection.offset[0];
        drawProj[3] = projection.offset[1];
    }
    return beginDraw(&viewport, true);
}

bool GLTargetTexture::fillRect(const Zunder::SRECT* rect, uint32_t argb) {
    GLDrawContext* renderInterface = displayContext->gpuRenderInterface();
    if (!renderInterface) return true;
    if (rect) {
        renderInterface->fillRect(*rect, argb);
    } else {
        renderInterface->requestColorClear(nullptr, argb);
    }
    return true;
}

bool GLTargetTexture::readPixels(uint8_t* destination, int32_t destinationRowBytes, int32_t x, int32_t y,
                                 int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return true;
    // Written as a subtraction because x + w could overflow, while the canvas width minus a
    // positive w cannot.
    if (x < 0 || y < 0 || x > width.get() - w || y > height.get() - h) return false;
    if (!beginDraw(nullptr, true)) return false;
    gl().glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t rowBytes = size_t(w) * 4;
    std::vector<uint8_t> pixels(rowBytes * size_t(h));
    gl().glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint8_t* row = destination + ptrdiff_t(h - 1) * destinationRowBytes;
    for (int32_t line = 0; line < h; ++line, row -= destinationRowBytes) {
        const uint8_t* source = pixels.data() + size_t(line) * rowBytes;
        for (int32_t column = 0; column < w; ++column) {
            const uint8_t* in = source + size_t(column) * 4;
            uint8_t* out = row + size_t(column) * 4;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return true;
}

bool GLTargetTexture::copyToScratch(const Zunder::SRECT& rect) {
    const Zunder::SRECT area{std::max(rect.xmin, 0), std::min(rect.xmax, width.get()), std::max(rect.ymin, 0),
                             std::min(rect.ymax, height.get())};
    if (area.xmin >= area.xmax || area.ymin >= area.ymax) return true;
    // glCopyTexSubImage2D reads from the bound framebuffer, so the texture is made the drawing
    // destination first, and stays so on return.
    if (!beginDraw(nullptr, true)) return false;
    if (!displayContext->ensureScratchTexture(width.get(), height.get())) return false;
    gl().glBindTexture(GL_TEXTURE_2D, displayContext->scratchTexture);
    gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, area.xmin, area.ymin, area.xmin, area.ymin,
                             area.xmax - area.xmin, area.ymax - area.ymin);
    return true;
}

// The destination is the area moved and clipped to the canvas; the source is what lands
// there, clipped to the canvas too, which trims the destination by as much. In GL the
// canvas's rows run bottom first, so both rectangles are flipped before the copy.
bool GLTargetTexture::shiftContents(int32_t dx, int32_t dy, int32_t areaWidth, int32_t areaHeight) {
    // 64-bit values keep the sums with dx and dy from overflowing. On a 100 x 80 canvas, moving 50
    // x 60 by (10, -20) gives left 10, right 60, top 0, bottom 40; `toGL` is then x 10 to 60, y 40
    // to 80, and `fromGL` x 0 to 50, y 20 to 60.
    const int64_t w = width.get(), h = height.get();
    auto clip = [](int64_t value, int64_t most) { return std::clamp<int64_t>(value, 0, most); };
    const int64_t left = std::max<int64_t>(clip(std::min(0, areaWidth) + int64_t(dx), w), dx);
    const int64_t right = std::min<int64_t>(clip(std::max(0, areaWidth) + int64_t(dx), w), w + dx);
    const int64_t top = std::max<int64_t>(clip(std::min(0, areaHeight) + int64_t(dy), h), dy);
    const int64_t bottom = std::min<int64_t>(clip(std::max(0, areaHeight) + int64_t(dy), h), h + dy);
    if (left >= right || top >= bottom) return true;
    const Zunder::SRECT toGL{int32_t(left), int32_t(right), int32_t(h - bottom), int32_t(h - top)};
    const Zunder::SRECT fromGL{int32_t(left - dx), int32_t(right - dx), int32_t(h - bottom + dy),
                               int32_t(h - top + dy)};
    if (!copyToScratch(fromGL)) return false;
    displayContext->prepareQuadCopy();
    displayContext->setViewport(Zunder::SRECT{0, int32_t(w), 0, int32_t(h)}, 1.0f);
    gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindTexture(GL_TEXTURE_2D, displayContext->scratchTexture);
    const float* texel = displayContext->scratchInvSize;
    QuadVertex quad[4];
    // `copyToScratch` left the texture bound as the destination and put the pixels at the same
    // coordinates in the scratch texture, so `fromGL` times the inverse scratch size gives the
    // texture coordinates.
    makeQuad(quad, float(toGL.xmin), float(toGL.ymin), float(toGL.xmax), float(toGL.ymax),
             float(fromGL.xmin) * texel[0], float(fromGL.ymin) * texel[1], float(fromGL.xmax) * texel[0],
             float(fromGL.ymax) * texel[1]);
    // GL pixels, y up.
    const float proj[4] = {2.0f / float(w), 2.0f / float(h), -1.0f, -1.0f};
    const bool drawn = displayContext->quadPrograms().drawQuad(proj, quad, nullptr, 0, 0, 0);
    gl().glBindTexture(GL_TEXTURE_2D, 0);
    // Runs whether or not the quad was drawn, so the borrowed target is given back either way.
    endDraw(&toGL);
    displayContext->forgetDrawingState();
    if (drawn) gpuDirty = true;
    return drawn && displayContext->drainGLErrors() == GL_NO_ERROR;
}

// A bitmap smaller than the texture, or of another pixel layout, is refused: the read
// writes width x height 32-bit pixels through its rows.
bool GLTargetTexture::syncToBitmap(SBitmapCore& bitmap) {
    const int32_t w = width.get(), h = height.get();
    // A bitmap that has just got its pixels is read whatever `gpuDirty` says, as they hold nothing
    // of the texture yet.
    if (!bitmap.bits.get()) {
        if (!bitmap.allocBits(SBitmapCore::kARGB32, w, h, nullptr, false, true)) return false;
    } else if (!gpuDirty) {
        return true;
    }
    if (bitmap.format.get() != SBitmapCore::kARGB32 || bitmap.width.get() < w || bitmap.height.get() < h)
        return false;
    bitmap.lockBits(true);
    const bool read = readPixels(bitmap.getBits(), bitmap.rowBytes.get(), 0, 0, w, h);
    bitmap.unlockBits();
    // Nothing was drawn: the target goes back without a resolve.
    returnRenderTarget();
    // After a failed read the flag stays set, so the next call tries again.
    if (read) gpuDirty = false;
    return read;
}

const float* GLTargetTexture::samplingScale() const {
    return (flags & (kDrawsIntoItself | kDrawsThroughTarget)) ? coordScale : renderTexScale;
}

void GLTargetTexture::bindForSampling() {
    gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindTexture(GL_TEXTURE_2D, renderTexture ? renderTexture : texture);
}

}  // namespace render
