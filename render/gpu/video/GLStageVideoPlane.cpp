/*
 * Draws video under the stage from two sources: whole pictures copied into the plane's ring of
 * frames, and the pictures of a frame sink laid over them. showPicture fills a free frame's
 * staging memory and makes it current; its textures are uploaded later, when the renderer binds
 * the frame. Once the frame's quad is drawn, planeDrawn calls drawSinkFrame, which uploads the
 * sink's current slot if needed and draws one quad for each rectangle pair. The sink's lock is
 * held over that whole step and over restore, as both change the slots' texture state.
 */
#include "render/gpu/video/GLStageVideoPlane.h"

#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/programs/QuadProgramCache.h"

namespace render {

namespace {

// The sink's pixels are B, G, R, A: the program that swaps red and blue draws them.
constexpr int32_t kSwappedQuadKind = 1;
constexpr uint32_t kPremultipliedBlend = 1;

}  // namespace

GLStageVideoPlane::GLStageVideoPlane(GLES2DisplayContext* displayContext)
    : GLVideoPlaneBase(displayContext), GpuResource(displayContext) {}

GLStageVideoPlane::~GLStageVideoPlane() {
    // Without an owner the display context is gone, and nothing here may touch it. Otherwise the
    // plane first takes itself off the context, and textures are deleted only if the context can
    // be made current.
    if (!getOwner()) return;
    if (displayContext->stageVideoPlane() == this) displayContext->setPlane(nullptr, 0);
    if (displayContext->makeCurrent()) {
        releaseFrames();
        sink.releaseTextures(displayContext->getGLContext()->gl());
    }
}

bool GLStageVideoPlane::restore() {
    Zunder::CriticalSectionLocker hold(&sink.lock());
    for (int32_t index = 0; index < 2; ++index) {
        sink.slot(index).texture = 0;
        // The stale mark makes bindSinkPicture upload the slot again even when its pixels have not
        // changed since the last upload.
        sink.slot(index).textureStale = true;
    }
    return true;
}

// The frame's staging planes take the picture; only a frame that is not RGBA yet (a
// new one) makes its textures, so only then is GL used, under the GPU lock.
bool GLStageVideoPlane::showPicture(const uint32_t* words, int32_t width, int32_t height) {
    if (!getOwner() || !words || width <= 0 || height <= 0) return false;
    // Each path from here on must hand the frame back through releaseBuffer, or the ring would run
    // out of free frames.
    auto* frame = static_cast<GLVideoFrameBuffer*>(acquireBuffer(width, height));
    if (!frame) return false;
    m_rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t at = 0, count = size_t(width) * size_t(height); at < count; ++at) {
        const uint32_t word = words[at];
        uint8_t* out = &m_rgba[at * 4];
        // Shifts rather than a byte copy make the result independent of the machine's byte order:
        // 0xFF102030 becomes the bytes 10, 20, 30, FF.
        out[0] = uint8_t(word >> 16);
        out[1] = uint8_t(word >> 8);
        out[2] = uint8_t(word);
        out[3] = uint8_t(word >> 24);
    }
    bool written = false;
    frame->lockForWriting(0);
    GLVideoTexture& planes = frame->planes();
    if (planes.layout() != GLVideoTexture::kLayoutRGBA) {
        // A change of layout deletes and makes textures, which needs the context current. A frame
        // that is RGBA already only has its staging memory written, with no GL call.
        DisplayGPULockScope gpu(displayContext->gpuLock, GpuLockOperation::Configuration, nullptr);
        written = displayContext->makeCurrent() && planes.setLayout(GLVideoTexture::kLayoutRGBA);
    } else {
        written = true;
    }
    if (written) planes.writeRGB(m_rgba.data(), size_t(width) * 4, true);
    frame->unlock();
    // The frame is selected after its lock is released and before it goes back to the ring. If
    // nothing was written, the current frame stays as it was.
    if (written) selectBuffer(frame);
    releaseBuffer(frame);
    return written;
}

bool GLStageVideoPlane::bindSinkPicture(VideoFrameSink::Slot& slot) {
    if (!slot.pixels || slot.width <= 0 || slot.height <= 0) return false;
    const GLFunctions& gl = displayContext->getGLContext()->gl();
    gl.glActiveTexture(GL_TEXTURE0);
    // A stale name is deleted and generated anew; a texture that is merely dirty keeps its name
    // and parameters and gets new pixels only.
    const bool remake = slot.textureStale || !slot.texture;
    if (remake) {
        if (slot.texture) gl.glDeleteTextures(1, &slot.texture);
        slot.texture = 0;
        gl.glGenTextures(1, &slot.texture);
        if (!slot.texture) return false;
        gl.glBindTexture(GL_TEXTURE_2D, slot.texture);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        gl.glBindTexture(GL_TEXTURE_2D, slot.texture);
    }
    if (remake || slot.dataDirty) {
        // Four-byte texels make the length of each row a multiple of 4, so this alignment adds no
        // padding between rows.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, slot.width, slot.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        slot.pixels.get());
        if (displayContext->drainGLErrors() != GL_NO_ERROR) {
            gl.glBindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
    }
    // Cleared only once the picture is in the texture; a failed upload returns earlier and leaves
    // both marks as they were.
    slot.textureStale = false;
    slot.dataDirty = false;
    return true;
}

void GLStageVideoPlane::drawSinkFrame(const Zunder::SRECT& destRect) {
    if (!getOwner()) return;
    Zunder::CriticalSectionLocker hold(&sink.lock());
    if (sink.rectCount() == 0) return;
    VideoFrameSink::Slot& slot = sink.currentSlot();
    if (!bindSinkPicture(slot)) return;
    const Projection& projection = displayContext->getProjection();
    const float proj[4] = {projection.scale[0], projection.scale[1], projection.offset[0],
                           projection.offset[1]};
    // Source rectangles are in picture pixels and are scaled to 0..1: in a slot 640 wide, x 320
    // becomes 0.5. bindSinkPicture has turned away a width or height of zero, so neither division
    // is by zero.
    const float uScale = 1.0f / float(slot.width), vScale = 1.0f / float(slot.height);
    for (int32_t index = 0; index < sink.rectCount(); ++index) {
        const Zunder::SRECT& to = sink.destinationRect(index);
        const Zunder::SRECT& from = sink.sourceRect(index);
        QuadVertex quad[4];
        // A destination starting at x 10 on a plane that landed at x 100 is drawn from x 110; the
        // rectangle is moved but not scaled.
        makeQuad(quad, float(to.xmin + destRect.xmin), float(to.ymin + destRect.ymin),
                 float(to.xmax + destRect.xmin), float(to.ymax + destRect.ymin), float(from.xmin) * uScale,
                 float(from.ymin) * vScale, float(from.xmax) * uScale, float(from.ymax) * vScale);
        displayContext->quadPrograms().drawQuad(proj, quad, nullptr, kPremultipliedBlend, kSwappedQuadKind,
                                                0);
    }
    displayContext->getGLContext()->gl().glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace render
