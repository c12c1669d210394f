#include "stage3d/gles/GLContext3D.h"

#include <algorithm>

#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/gles/GLIndexBuffer.h"
#include "stage3d/gles/GLProgram3D.h"
#include "stage3d/gles/GLVertexBuffer.h"

namespace stage3d {

GLContext3D::GLContext3D(render::Stage3DSurface* surface, const Stage3DGLFunctions& gl, uint32_t profile)
    : Context3DCore(profile), m_surface(surface), m_gl(gl) {
    if (m_surface) m_surface->registerContext(this);
}

// The resources go first (each deletes its GL objects in a scope of its own), then the
// render-target objects inside one destruction scope, whether or not it can be used:
// their C++ objects go either way.
GLContext3D::~GLContext3D() {
    shutdown();
    if (!m_surface) {
        releaseRenderTargetPool();
        m_retiredPrograms.clear();
        return;
    }
    {
        GPUContextScope scope(m_surface, GPUUser::Context3DDestroyed, this, GPUUser::NoLock, nullptr, false,
                              false);
        releaseRenderTargetPool();
        m_retiredPrograms.clear();
    }
    m_surface->unregisterContext(this);
}

// The work scope keeps the record when it shows this context's command; any other
// record it replaces with its own.
GLContext3D::WorkScope::WorkScope(GLContext3D& context, bool mayRaise)
    : scope(context.m_surface, GPUUser::Context3DWork, &context, GPUUser::Context3DCommand, &context, false,
            mayRaise) {
    const bool keptCommand =
        scope.lock && scope.lock->operation == GPUUser::Context3DCommand && scope.lock->holder == &context;
    if (scope.changed && !keptCommand) context.m_foreignUseSeen = true;
}

// An automatic request (0xFFFFFFFF) becomes the best profile the device runs.
bool GLContext3D::initialize() {
    int32_t requested = int32_t(profile());
    if (!initializeGLDevice(m_surface, m_gl, requested, m_device)) return false;
    setProfile(uint32_t(requested));
    return true;
}

void GLContext3D::platformPresent() {
    WorkScope scope(*this);
    if (!scope.usable()) return;
    deleteRetiredPrograms();
    if (RenderTarget3D* backBuffer = backBufferTarget()) restoreDefaultFramebuffer(backBuffer);
    purgePool = true;
}

void GLContext3D::setReadRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (RenderTarget3D* backBuffer = backBufferTarget())
        setBackBufferReadRectangle(backBuffer, x, y, width, height);
}

void GLContext3D::setReadOffset(uint32_t x, uint32_t y) {
    if (RenderTarget3D* backBuffer = backBufferTarget()) setBackBufferReadOffset(backBuffer, x, y);
}

ProgramCore* GLContext3D::createProgram() {
    auto* program = new GLProgram3D(this);
    registerResource(program);
    return program;
}

// The storage is allocated at once; a buffer whose storage failed is returned all the
// same and answers false to `isValid`, for the natives to report.
IndexBufferCore* GLContext3D::createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) {
    auto* buffer = new GLIndexBuffer(this, bufferUsage);
    buffer->allocate(numIndices);
    registerResource(buffer);
    return buffer;
}

VertexBufferCore* GLContext3D::createVertexBuffer(uint32_t numVertices, uint32_t dwordsPerVertex,
                                                  uint32_t bufferUsage, uint32_t instancesPerElement) {
    auto* buffer = new GLVertexBuffer(this, bufferUsage, instancesPerElement);
    buffer->allocate(numVertices, dwordsPerVertex);
    registerResource(buffer);
    return buffer;
}

bool GLContext3D::presentToDisplay() {
    if (!m_surface) return false;
    return presentBackBuffer(backBufferTarget());
}

bool GLContext3D::drawToBitmap(render::Canvas* canvas) {
    if (!canvas || !m_surface) return false;
    return readBackBuffer(backBufferTarget(), canvas);
}

void GLContext3D::getDriverInfo(std::string& info) {
    info = "OpenGL";
    WorkScope scope(*this);
    if (!scope.usable()) info += " (Context Failed)";
}

bool GLContext3D::isContextLost(bool) {
    return m_surface && m_surface->isLost();
}

int GLContext3D::maxAttributes() {
    if (m_maxAttributes < 0) {
        GLint attributes = 0;
        m_gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        m_maxAttributes = std::min<int>(std::max<GLint>(attributes, 0), GLStateCache::kAttributes);
    }
    return m_maxAttributes;
}

void GLContext3D::deleteRetiredPrograms() {
    if (!m_retiredPrograms.empty()) m_surface->ensureReady();
    m_retiredPrograms.clear();
}

// ---- render targets and textures: not available until their classes are wired in.

Texture2DCore* GLContext3D::createTexture(uint32_t, uint32_t, uint32_t, bool, uint32_t) {
    return nullptr;
}

CubeTextureCore* GLContext3D::createCubeTexture(uint32_t, uint32_t, bool, uint32_t) {
    return nullptr;
}

RectangleTextureCore* GLContext3D::createRectangleTexture(uint32_t, uint32_t, uint32_t, bool) {
    return nullptr;
}

std::unique_ptr<RenderTarget3D> GLContext3D::createRenderTarget(bool) {
    return nullptr;
}

void GLContext3D::bindTargetForDrawing(RenderTarget3D*) {}

void GLContext3D::restoreDefaultFramebuffer(RenderTarget3D*) {}

void GLContext3D::setBackBufferReadRectangle(RenderTarget3D*, uint32_t, uint32_t, uint32_t, uint32_t) {}

void GLContext3D::setBackBufferReadOffset(RenderTarget3D*, uint32_t, uint32_t) {}

bool GLContext3D::presentBackBuffer(RenderTarget3D*) {
    return false;
}

bool GLContext3D::readBackBuffer(RenderTarget3D*, render::Canvas*) {
    return false;
}

void GLContext3D::applySamplers(const RenderState3D&) {}

}  // namespace stage3d
