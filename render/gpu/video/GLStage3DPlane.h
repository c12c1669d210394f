#pragma once
// The Stage3D plane of a GL display context: where a Context3D's back buffer shows on
// the stage view. The back buffer is the plane's part of the drawable itself, so the
// plane presents directly: the display context never draws it as a quad, and while the
// plane's landing rectangle has area (`stage3DPresents` of the display context) the
// Context3D's present is the one that puts frames on screen and the display context's
// own present does nothing.
//
// The plane's viewport is in view pixels, y down; GL sees it from the drawable's
// bottom-left corner (`viewportX`, `viewportY`). A present leaves `clearPending` set,
// so that the first use of GL in the next frame clears the drawable around the
// viewport (or, with other planes to show, clears all and draws them) before the
// Context3D draws again.
//
// A disabled plane, and one whose display context has gone, answers false or nothing
// to every question and reports itself lost, so that its Context3D replaces itself.
// Every GL sequence runs under the display context's `DisplayGPULock` as a
// presentation, which also makes the display context's next present reset GL state.

#include <cstdint>

#include "render/gpu/context/Stage3DSurface.h"
#include "render/gpu/video/VideoPlane.h"
#include "stage3d/gles/Stage3DGLFunctions.h"

namespace render {

class Canvas;
class GLES2DisplayContext;

class GLStage3DPlane final : public VideoPlane, public Stage3DSurface {
public:
    // The stage's main Stage3D plane, which registers with its display context.
    static constexpr uint32_t kStagePlane = 0;

    GLStage3DPlane(GLES2DisplayContext* displayContext, uint32_t planeKind);
    ~GLStage3DPlane() override;

    // ---- the plane on the view
    uint32_t getPlaneFlags(const Zunder::SRECT*, const Zunder::SRECT*, bool) override {
        return kViewportInViewPixels;
    }
    // Whether the plane presents: its landing rectangle has area in both dimensions.
    void onRectsChanged() override;
    static bool presentsDirectly() { return true; }
    // The back buffer's size is the size of the frame the plane shows; the rectangles
    // follow it.
    bool setFrameSize(int32_t width, int32_t height);
    // The viewport as GL sees it: x from the left, y from the drawable's bottom.
    int32_t viewportX() const { return viewport.xmin; }
    int32_t viewportY() const;
    int32_t viewportWidth() const { return viewport.xmax - viewport.xmin; }
    int32_t viewportHeight() const { return viewport.ymax - viewport.ymin; }

    // ---- what the Stage3D device asks of the plane
    // Clears the display context's GL state and draws its planes, then holds the device.
    bool attachContext(stage3d::Context3DCore* context);
    // The player's depth-and-stencil setting decides whether the plane presents.
    bool setEnabled(bool enabled, bool depthAndStencil);
    // 2^level samples for a positive level, at most 4; the level itself otherwise.
    bool setAntialias(int32_t level);
    // The first GL use after a present: the stage around the viewport is cleared (with
    // `force`, the display context's GL state cache is forgotten first).
    bool clearOutsideViewport(bool force);
    void rebindFrame();
    // The device's frame on screen: the stage's own content drawn over it, then the
    // drawable presented.
    bool present() override;
    bool isDisabled() const { return disabled; }
    void disable() { disabled = true; }
    // The display context is being destroyed; the plane touches it no more.
    void forgetDisplayContext();
    GLES2DisplayContext* getDisplayContext() const { return displayContext; }
    stage3d::Context3DCore* attachedContext() const { return context3D; }
    bool isEnabled() const { return enabled; }
    uint32_t kind() const { return planeKind; }

    // ---- Stage3DSurface
    bool isValid() override { return !disabled && displayContext; }
    void release() override {}
    bool ensureReady() override { return true; }
    bool makeCurrent(bool changed) override;
    void done() override {}
    uint32_t textureTarget() override;
    bool needsPowerOfTwo() override;
    bool hasExtension(const char* name) override;
    uint32_t glMajorVersion() override;
    DisplayGPULock* gpuLock() override;
    int32_t originX() override { return viewportX(); }
    int32_t originY() override { return viewportY(); }
    bool hasPlatformFramebuffer() override { return true; }
    bool configurePlatformBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                                     bool depthAndStencil) override;
    void setPlatformSamples(uint32_t antiAlias) override { setAntialias(int32_t(antiAlias)); }
    bool bindPlatformFramebuffer() override;
    uint32_t height() override { return uint32_t(viewportHeight() > 0 ? viewportHeight() : 0); }
    uint32_t drawableWidth() override;
    uint32_t drawableHeight() override;
    bool isLost() override { return disabled || !displayContext; }
    bool readBackAllowed(Canvas& canvas) override;
    void registerContext(stage3d::Context3DCore* context) override { attachContext(context); }
    void unregisterContext(stage3d::Context3DCore* context) override;

    // The GL entry points of the device drawing into the plane, from the display
    // context's GL context.
    const stage3d::Stage3DGLFunctions& glFunctions() const { return m_gl; }
    bool clearIsPending() const { return clearPending; }

private:
    bool usable() const { return !disabled && displayContext && context3D; }
    void clearStrip(int32_t x, int32_t y, int32_t width, int32_t height);

    stage3d::Context3DCore* context3D = nullptr;
    GLES2DisplayContext* displayContext;
    uint32_t planeKind;
    bool disabled = false;
    bool enabled = false;
    bool clearPending = false;
    DisplayGPULock* m_gpuLock;
    stage3d::Stage3DGLFunctions m_gl;
};

}  // namespace render
