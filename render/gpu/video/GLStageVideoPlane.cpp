#include "render/gpu/video/GLStageVideoPlane.h"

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
        sink.slot(index).textureStale = true;
    }
    return true;
}

bool GLStageVideoPlane::bindSinkPicture(VideoFrameSink::Slot& slot) {
    if (!slot.pixels || slot.width <= 0 || slot.height <= 0) return false;
    const GLFunctions& gl = displayContext->getGLContext()->gl();
    gl.glActiveTexture(GL_TEXTURE0);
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
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, slot.width, slot.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        slot.pixels.get());
        if (displayContext->drainGLErrors() != GL_NO_ERROR) {
            gl.glBindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
    }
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
    const float uScale = 1.0f / float(slot.width), vScale = 1.0f / float(slot.height);
    for (int32_t index = 0; index < sink.rectCount(); ++index) {
        const Zunder::SRECT& to = sink.destinationRect(index);
        const Zunder::SRECT& from = sink.sourceRect(index);
        QuadVertex quad[4];
        makeQuad(quad, float(to.xmin + destRect.xmin), float(to.ymin + destRect.ymin),
                 float(to.xmax + destRect.xmin), float(to.ymax + destRect.ymin), float(from.xmin) * uScale,
                 float(from.ymin) * vScale, float(from.xmax) * uScale, float(from.ymax) * vScale);
        displayContext->quadPrograms().drawQuad(proj, quad, nullptr, kPremultipliedBlend, kSwappedQuadKind,
                                                0);
    }
    displayContext->getGLContext()->gl().glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace render
