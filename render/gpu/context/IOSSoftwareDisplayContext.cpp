/*
 * Carries a memory canvas to the screen through fixed-function OpenGL ES. setupGL builds the
 * renderbuffer, framebuffer and texture; makeStageCanvas then makes the canvas with the texture
 * limit that setup read, and realizeCanvas gives it pixels. After that uploadRows fills the
 * texture and present draws it. Teardown runs the other way, canvas first, and resize is a full
 * teardown followed by the same three steps. The GL work goes through the host's shared EAGL
 * context, so it starts by making that context current.
 */
#include "render/gpu/context/IOSSoftwareDisplayContext.h"

#include "base/telemetry/TelemetrySpan.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/EAGLScreenHost.h"
#include "render/gpu/context/SurfaceSize.h"

namespace render {

IOSSoftwareDisplayContext::IOSSoftwareDisplayContext(DisplayContextView* view, EAGLScreenHost* host,
                                                     int32_t width, int32_t height, uint32_t kind)
    : DisplayContext(view),
      m_host(host),
      m_kind(kind == Canvas::kRGB555 ? uint32_t(Canvas::kOpaque32) : kind) {
    // The order matters: makeStageCanvas passes on maxTextureSize, which setupGL reads from the
    // driver. A failed setup still leaves a canvas object, but realizeCanvas refuses to realise
    // it.
    m_glReady = setupGL(width, height);
    makeStageCanvas(width, height);
    realizeCanvas();
}

IOSSoftwareDisplayContext::~IOSSoftwareDisplayContext() {
    stageCanvas.reset();
    deleteGLObjects();
    // The current context is cleared only if it is the host's, so a different context made current
    // elsewhere stays in place.
    if (host::EAGLContext* context = m_host ? m_host->eaglContext() : nullptr)
        if (host::EAGLContext::currentContext() == context) host::EAGLContext::setCurrentContext(nullptr);
}

void IOSSoftwareDisplayContext::makeStageCanvas(int32_t canvasWidth, int32_t canvasHeight) {
    stageCanvas = std::make_unique<IOSBitmapTexture>(this, nullptr, canvasWidth, canvasHeight, m_kind,
                                                     kStageCanvasFlags, maxTextureSize);
}

bool IOSSoftwareDisplayContext::realizeCanvas() {
    return m_glReady && stageCanvas && stageCanvas->realize();
}

void IOSSoftwareDisplayContext::releaseCanvas() {
    // The canvas object itself is kept, so realizeCanvas can be called on it again.
    if (stageCanvas) stageCanvas->releaseGraphics();
}

bool IOSSoftwareDisplayContext::makeCurrent() {
    host::EAGLContext* context = m_host ? m_host->eaglContext() : nullptr;
    return context && host::EAGLContext::setCurrentContext(context);
}

// Returns false at the first step that fails, leaving objects already generated in their fields
// for deleteGLObjects to free.
bool IOSSoftwareDisplayContext::setupGL(int32_t canvasWidth, int32_t canvasHeight) {
    host::CAEAGLLayer* layer = m_host ? m_host->stageLayer() : nullptr;
    if (!layer || !makeCurrent() || !m_gl.load(*m_host)) return false;
    host::EAGLContext* context = m_host->eaglContext();
    layer->setOpaque(true);
    // Set before the storage call below, because the layer's storage is allocated from these
    // properties.
    layer->setDrawableProperties({false, host::EAGLColorFormat::RGBA8});

    m_gl.glGenFramebuffersOES(1, &framebuffer);
    m_gl.glGenRenderbuffersOES(1, &colorRenderbuffer);
    m_gl.glBindFramebufferOES(GL_FRAMEBUFFER, framebuffer);
    m_gl.glBindRenderbufferOES(GL_RENDERBUFFER, colorRenderbuffer);
    m_gl.glFramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      colorRenderbuffer);
    if (!context->renderbufferStorage_fromDrawable(GL_RENDERBUFFER, layer)) return false;
    width = canvasWidth;
    height = canvasHeight;
    // The drawable's pixel size is read back from the renderbuffer, since the layer decides it; it
    // may differ from the canvas size, and the quad then scales.
    m_gl.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &drawableWidth);
    m_gl.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &drawableHeight);

    m_gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Held in 64 bits because the cover of a side above 2^30 is 2^31, which an int32_t cannot
    // hold. A 640 by 480 canvas gets a 1024 by 512 texture.
    const int64_t coverWidth = powerOfTwoCover(canvasWidth), coverHeight = powerOfTwoCover(canvasHeight);
    if (canvasWidth < 1 || canvasHeight < 1 || coverWidth > maxTextureSize || coverHeight > maxTextureSize)
        return false;
    textureWidth = int32_t(coverWidth);
    textureHeight = int32_t(coverHeight);
    m_gl.glDisable(GL_BLEND);
    m_gl.glGenTextures(1, &texture);
    m_gl.glBindTexture(GL_TEXTURE_2D, texture);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The quad is drawn in white, so the texture alone gives the colour; replacing
    // rather than modulating is the cheapest shading a software driver has.
    m_gl.glTexEnvi(kGLTextureEnv, kGLTextureEnvMode, kGLReplace);
    // Null pixels only allocate the texture; uploadRows fills it later.
    m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_BGRA_EXT,
                      GL_UNSIGNED_BYTE, nullptr);
    m_gl.glViewport(0, 0, drawableWidth, drawableHeight);
    // Any GL error still recorded at this point makes the whole setup fail.
    return m_gl.glGetError() == GL_NO_ERROR;
}

// Each object is unbound before it is deleted; the renderbuffer gives its drawable
// storage back first.
void IOSSoftwareDisplayContext::deleteGLObjects() {
    // When the context cannot be made current, nothing is deleted, yet the names are still zeroed
    // below, so a second call does nothing.
    const bool current = m_gl.hasEveryRequiredEntryPoint() && makeCurrent();
    if (current && texture) {
        m_gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_gl.glDeleteTextures(1, &texture);
    }
    if (current && framebuffer) {
        m_gl.glBindFramebufferOES(GL_FRAMEBUFFER, 0);
        m_gl.glDeleteFramebuffersOES(1, &framebuffer);
    }
    if (current && colorRenderbuffer) {
        m_gl.glBindRenderbufferOES(GL_RENDERBUFFER, colorRenderbuffer);
        m_host->eaglContext()->renderbufferStorage_fromDrawable(GL_RENDERBUFFER, nullptr);
        m_gl.glBindRenderbufferOES(GL_RENDERBUFFER, 0);
        m_gl.glDeleteRenderbuffersOES(1, &colorRenderbuffer);
    }
    texture = framebuffer = colorRenderbuffer = 0;
    m_glReady = false;
}

// The two drawable sizes are ignored because setupGL asks the new renderbuffer for them.
bool IOSSoftwareDisplayContext::resize(int32_t newWidth, int32_t newHeight, int32_t, int32_t) {
    stageCanvas.reset();
    deleteGLObjects();
    m_glReady = setupGL(newWidth, newHeight);
    makeStageCanvas(newWidth, newHeight);
    realizeCanvas();
    setResizeFlags(false, false);
    return isReady();
}

std::unique_ptr<Canvas> IOSSoftwareDisplayContext::createBitmapSurface(int32_t surfaceWidth,
                                                                       int32_t surfaceHeight, uint32_t kind,
                                                                       uint32_t flags) {
    // The screen flag is stripped so that only the stage canvas is created with it.
    return IOSBitmapTexture::create(this, nullptr, surfaceWidth, surfaceHeight, kind,
                                    flags & ~IOSBitmapSurface::kScreenCanvas, maxTextureSize);
}

void IOSSoftwareDisplayContext::uploadRows(const IOSBitmapTexture& canvas, int32_t first, int32_t end) {
    // Other canvases and empty row ranges are ignored. The range is not clamped, so the caller
    // keeps it within the canvas.
    if (!isReady() || &canvas != stageCanvas.get() || first >= end || !makeCurrent()) return;
    const uint8_t* pixels = canvas.baseAddress.get() + size_t(first) * size_t(canvas.rowBytes.get());
    m_gl.glBindTexture(GL_TEXTURE_2D, texture);
    // GL reads the rows as consecutive runs of width times 4 bytes, so the canvas's rowBytes has
    // to equal that.
    m_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, canvas.width.get(), end - first, GL_BGRA_EXT,
                         GL_UNSIGNED_BYTE, pixels);
}

void IOSSoftwareDisplayContext::present(uint32_t) {
    Zunder::TelemetrySpan span(view ? view->telemetry() : nullptr, ".rend.screen");
    if (!isReady() || !makeCurrent()) return;
    m_gl.glBindFramebufferOES(GL_FRAMEBUFFER, framebuffer);
    m_gl.glClearColor(0, 0, 0, 1);
    m_gl.glClear(GL_COLOR_BUFFER_BIT);

    // For a 640 by 480 canvas in a 1024 by 512 texture, right is 0.625 and bottom 0.9375, which
    // keeps the unused texels off the screen.
    const GLfloat right = GLfloat(width) / GLfloat(textureWidth);
    const GLfloat bottom = GLfloat(height) / GLfloat(textureHeight);
    static const GLfloat kVertices[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
    // Paired with the vertices in order top left, top right, bottom left, bottom right; v = 0 at
    // the top puts canvas row 0 there.
    const GLfloat coordinates[] = {0, 0, right, 0, 0, bottom, right, bottom};
    m_gl.glEnableClientState(kGLVertexArray);
    m_gl.glEnableClientState(kGLTextureCoordArray);
    m_gl.glMatrixMode(kGLProjection);
    m_gl.glLoadIdentity();
    m_gl.glEnable(GL_TEXTURE_2D);
    m_gl.glBindTexture(GL_TEXTURE_2D, texture);
    m_gl.glVertexPointer(3, GL_FLOAT, 0, kVertices);
    m_gl.glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    m_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_gl.glDisableClientState(kGLVertexArray);
    m_gl.glDisableClientState(kGLTextureCoordArray);

    m_gl.glBindFramebufferOES(GL_FRAMEBUFFER, framebuffer);
    if (m_gl.discardFramebufferProc) {
        const GLenum depth = GL_DEPTH_ATTACHMENT;
        m_gl.discardFramebufferProc(GL_FRAMEBUFFER, 1, &depth);
    }
    // presentRenderbuffer shows whichever renderbuffer is bound, so this binding must come first.
    m_gl.glBindRenderbufferOES(GL_RENDERBUFFER, colorRenderbuffer);
    m_host->eaglContext()->presentRenderbuffer(GL_RENDERBUFFER);
    m_gl.glBindRenderbufferOES(GL_RENDERBUFFER, 0);
    m_gl.glBindFramebufferOES(GL_FRAMEBUFFER, 0);
}

bool IOSSoftwareDisplayContext::drawsNextFrame() {
    host::EAGLContext* context = m_host ? m_host->eaglContext() : nullptr;
    // Without a context the answer is true.
    return !context || context->wantsNextFrame();
}

void IOSSoftwareDisplayContext::presentUndrawn() {
    if (!isReady()) return;
    // m_host needs no null check here, as isReady holds only after setupGL got a layer from it.
    if (host::EAGLContext* context = m_host->eaglContext()) context->presentUndrawn();
}

}  // namespace render
