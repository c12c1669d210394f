#pragma once
// The display context of the software render mode: the rasterizer draws the stage into
// a memory canvas (`IOSBitmapTexture`, the stage canvas), each unlock uploads the rows
// it changed into a GL texture, and `present` draws that texture over the whole
// drawable with one OpenGL ES 1 quad and presents the stage layer's renderbuffer. The
// canvas's first row is the top of the screen.
//
// The stage canvas is 32-bit: the upload reads 4-byte BGRA pixels, so a 16-bit kind
// asked for is made as the 32-bit opaque kind. The texture is the smallest power of two
// not below the canvas on each side, and the quad samples only the canvas's part of it.
//
// The context is ready (`isReady`) once the host gave an EAGL context and a layer, every
// required GL entry point was found, the renderbuffer took the layer's storage, the
// texture was made and the stage canvas was realised; a context that is not ready
// uploads and presents nothing. Sizes above the driver's largest texture are refused.

#include <cstdint>
#include <memory>

#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/GLES1Functions.h"
#include "render/gpu/context/IOSBitmapSurface.h"

namespace render {

class EAGLScreenHost;

class IOSSoftwareDisplayContext final : public DisplayContext {
public:
    static constexpr uint32_t kStageCanvasFlags =
        0x4000 | IOSBitmapSurface::kScreenCanvas | Canvas::kMemoryBacked;

    IOSSoftwareDisplayContext(DisplayContextView* view, EAGLScreenHost* host, int32_t width, int32_t height,
                              uint32_t kind);
    ~IOSSoftwareDisplayContext() override;

    Canvas* getCanvas() override { return stageCanvas.get(); }
    uint32_t getRenderKind() override { return kSoftwareCompositing; }
    bool resize(int32_t width, int32_t height, int32_t drawableWidth, int32_t drawableHeight) override;
    void updateRegion(int32_t, int32_t, int32_t, int32_t) override {}
    void present(uint32_t flags) override;
    // Asked of the host's EAGL context (`EAGLContext::wantsNextFrame`).
    bool drawsNextFrame() override;
    void presentUndrawn() override;
    std::unique_ptr<Canvas> createBitmapSurface(int32_t width, int32_t height, uint32_t kind,
                                                uint32_t flags) override;
    bool realizeCanvas();
    void releaseCanvas();

    bool isReady() override { return m_glReady && stageCanvas && stageCanvas->hasPixels(); }
    // Uploads rows [first, end) of the stage canvas into the texture.
    void uploadRows(const IOSBitmapTexture& canvas, int32_t first, int32_t end);
    const GLES1Functions& gl() const { return m_gl; }

    std::unique_ptr<IOSBitmapTexture> stageCanvas;
    GLuint framebuffer = 0;
    GLuint colorRenderbuffer = 0;
    GLuint texture = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t maxTextureSize = 0;

private:
    bool setupGL(int32_t width, int32_t height);
    void deleteGLObjects();
    bool makeCurrent();
    void makeStageCanvas(int32_t width, int32_t height);

    EAGLScreenHost* const m_host;
    const uint32_t m_kind;
    GLES1Functions m_gl;
    bool m_glReady = false;
};

}  // namespace render
