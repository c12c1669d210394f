#include "stage3d/gles/GLContext3D.h"

#include <algorithm>

#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/gles/GLCubeTexture.h"
#include "stage3d/gles/GLIndexBuffer.h"
#include "stage3d/gles/GLProgram3D.h"
#include "stage3d/gles/GLRectangleTexture.h"
#include "stage3d/gles/GLRenderTarget.h"
#include "stage3d/gles/GLTexture.h"
#include "stage3d/gles/GLVertexBuffer.h"
#include "stage3d/gles/GLVideoTexture.h"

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
    if (auto* backBuffer = static_cast<GLRenderTarget*>(backBufferTarget()))
        backBuffer->restoreDefaultFramebuffer();
    purgePool = true;
}

void GLContext3D::setReadRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (auto* backBuffer = static_cast<GLRenderTarget*>(backBufferTarget()))
        backBuffer->setReadRectangle(x, y, width, height);
}

void GLContext3D::setReadOffset(uint32_t x, uint32_t y) {
    if (auto* backBuffer = static_cast<GLRenderTarget*>(backBufferTarget())) backBuffer->setReadOffset(x, y);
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

// The plane puts the back buffer on the view itself where it can; its present draws
// behind this context's state cache, so the next command starts from a reset one.
bool GLContext3D::presentToDisplay() {
    if (!m_surface || !m_surface->present()) return false;
    m_foreignUseSeen = true;
    return true;
}

// The back buffer's read rectangle into a 32-bit canvas. The target writes rows in GL's
// order (bottom row first), so a top-down canvas is turned over around the read, which
// leaves the pixels outside the copied block where they were. The read binds
// framebuffers behind the cache, so the next command starts from a reset one.
bool GLContext3D::drawToBitmap(render::Canvas* canvas) {
    if (!canvas || !m_surface || !m_surface->readBackAllowed(*canvas)) return false;
    auto* backBuffer = static_cast<GLRenderTarget*>(backBufferTarget());
    const uint32_t kind = canvas->kind.get();
    if (!backBuffer || render::Canvas::bitsPerPixel(kind) != 32) return false;
    WorkScope scope(*this);
    if (!scope.usable() || !canvas->lock(nullptr, 0)) return false;
    uint8_t* pixels = canvas->getBaseAddress();
    const int32_t rowBytes = canvas->getRowBytes();
    const int32_t width = canvas->width.get(), height = canvas->height.get();
    if (!pixels || rowBytes <= 0 || width <= 0 || height <= 0) {
        canvas->unlock(0);
        return false;
    }
    const bool turnOver = !canvas->isBottomUp();
    auto turnRows = [&] { flipRowsVertically(reinterpret_cast<uint32_t*>(pixels), width, height, rowBytes); };
    if (turnOver) turnRows();
    backBuffer->bindForDrawing();
    backBuffer->readPixels(pixels, uint32_t(width), uint32_t(height), uint32_t(rowBytes),
                           kind == render::Canvas::kOpaque32);
    if (turnOver) turnRows();
    canvas->unlock(0);
    m_foreignUseSeen = true;
    return true;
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

// ---- the GL state cache entries the resources and render targets write

void GLContext3D::invalidateViewport() {
    m_cache.viewportWidth = m_cache.viewportHeight = uint32_t(GLStateCache::kUnknownScissor);
}

void GLContext3D::setCachedScissorBox(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_cache.scissorX = x;
    m_cache.scissorY = y;
    m_cache.scissorWidth = width;
    m_cache.scissorHeight = height;
}

void GLContext3D::noteFullWriteMasks() {
    m_cache.colorMask = 0xF;
    m_cache.depthWrite = 1;
    m_cache.stencilWriteMask = 0xFF;
}

// ---- render targets and textures

Texture2DCore* GLContext3D::createTexture(uint32_t width, uint32_t height, uint32_t format,
                                          bool optimizeForRenderToTexture, uint32_t streamingLevels) {
    auto* texture = new GLTexture(this, width, height, format, optimizeForRenderToTexture, streamingLevels);
    registerResource(texture);
    return texture;
}

CubeTextureCore* GLContext3D::createCubeTexture(uint32_t size, uint32_t format,
                                                bool optimizeForRenderToTexture, uint32_t streamingLevels) {
    auto* texture = new GLCubeTexture(this, size, format, optimizeForRenderToTexture, streamingLevels);
    registerResource(texture);
    return texture;
}

RectangleTextureCore* GLContext3D::createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                                          bool optimizeForRenderToTexture) {
    auto* texture = new GLRectangleTexture(this, width, height, format, optimizeForRenderToTexture);
    registerResource(texture);
    return texture;
}

VideoTextureCore* GLContext3D::createVideoTexture() {
    auto* texture = new GLVideoTexture(this);
    registerResource(texture);
    return texture;
}

std::unique_ptr<RenderTarget3D> GLContext3D::createRenderTarget(bool backBuffer) {
    return std::make_unique<GLRenderTarget>(this, m_surface, backBuffer);
}

}  // namespace stage3d
