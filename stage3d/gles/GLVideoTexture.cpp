#include "stage3d/gles/GLVideoTexture.h"

#include <optional>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GLLevelPixels.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace stage3d {

GLVideoTexture::GLVideoTexture(GLResourceOwner* owner)
    : VideoTextureCore(owner->core()), GLTextureBinding(GL_TEXTURE_2D, owner) {}

GLVideoTexture::~GLVideoTexture() {
    releaseGL();
}

void GLVideoTexture::detachContext() {
    releaseGL();
    VideoTextureCore::detachContext();
}

void GLVideoTexture::releaseGL() {
    deleteFrameName();
    Zunder::CriticalSectionLocker hold(&frameLock);
    forgetGLNames();
    releaseAccounting();
    m_picture.clear();
    m_frameLatched = false;
    format = 0;
}

// Without an owner the name went with the GL context. The GL scope (the display's GPU
// lock) is entered before the frame lock is taken, the order of a draw, which latches
// the frame inside its scope.
void GLVideoTexture::deleteFrameName() {
    {
        Zunder::CriticalSectionLocker hold(&frameLock);
        if (!m_frameName) return;
    }
    GLResourceOwner* glOwner = owner();
    std::optional<ContextWorkScope> scope;
    if (glOwner) scope.emplace(*glOwner);
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (!m_frameName) return;
    if (glOwner) {
        if (scope->usable()) glOwner->gl().glDeleteTextures(1, &m_frameName);
        glOwner->setCachedUnitTexture(0, 0);
    }
    m_frameName = 0;
    samplingName = 0;
}

bool GLVideoTexture::isValid() const {
    return isValidFormat(format) && m_frameName != 0 && (m_frameLatched || !m_picture.empty());
}

bool GLVideoTexture::setVideoSize(uint32_t w, uint32_t h) {
    return VideoTextureCore::setVideoSize(w, h);
}

// The GL scope comes before the frame lock, as in `deleteFrameName`.
bool GLVideoTexture::createFrameSource() {
    GLResourceOwner* glOwner = owner();
    if (!glOwner) return false;
    {
        Zunder::CriticalSectionLocker hold(&frameLock);
        if (m_frameName) return true;
    }
    ContextWorkScope scope(*glOwner);
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (m_frameName) return true;
    if (!scope.usable()) return false;
    const render::GLFunctions& gl = glOwner->gl();
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glGenTextures(1, &m_frameName);
    if (!m_frameName) return false;
    gl.glBindTexture(GL_TEXTURE_2D, m_frameName);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    glOwner->setCachedUnitTexture(0, 0);
    resetSamplerState();
    return noGLError(gl);
}

void GLVideoTexture::destroyFrameSource() {
    deleteFrameName();
    Zunder::CriticalSectionLocker hold(&frameLock);
    m_frameLatched = false;
}

bool GLVideoTexture::takePicture(const uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height) {
    const int64_t rowSpan = rowBytes < 0 ? -rowBytes : rowBytes;
    if (!pixels || width <= 0 || height <= 0 || rowSpan < int64_t(width) * 4) return false;
    if (!createFrameSource()) return false;
    Zunder::CriticalSectionLocker hold(&frameLock);
    GLLevelPixels copy(pixels, rowBytes, kFormatBgra, uint32_t(width), uint32_t(height));
    copy.fitToLevel(4, uint32_t(width), uint32_t(height), false, true);
    m_picture.assign(copy.data, copy.data + size_t(width) * size_t(height) * 4);
    m_pictureWidth = uint32_t(width);
    m_pictureHeight = uint32_t(height);
    setVideoSize(uint32_t(width), uint32_t(height));
    markFrameDirty();
    return true;
}

// Runs inside the draw's GL scope.
uint32_t GLVideoTexture::latchFrame(void* changed) {
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (!m_frameDirty) return 1;
    GLResourceOwner* glOwner = owner();
    if (!m_frameName || !glOwner) return 0;
    m_frameDirty = false;
    if (m_picture.empty()) return m_frameLatched ? 1 : 0;
    const render::GLFunctions& gl = glOwner->gl();
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glBindTexture(GL_TEXTURE_2D, m_frameName);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(m_pictureWidth), GLsizei(m_pictureHeight), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, m_picture.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    glOwner->setCachedUnitTexture(0, 0);
    m_picture.clear();
    m_frameLatched = true;
    if (changed) *static_cast<bool*>(changed) = true;
    return 1;
}

// While no source is attached (`width` 0) draws get no name, so the slot stays empty.
void GLVideoTexture::updateSamplerName(uint32_t) {
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (width == 0) {
        samplingName = 0;
        return;
    }
    if (!hasFrame()) return;
    target = GL_TEXTURE_2D;
    samplingName = m_frameName;
}

}  // namespace stage3d
