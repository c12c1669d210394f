#pragma once
// The OpenGL ES 2 base of the GL display contexts: it owns the platform GL context,
// keeps the GPU resources registered for its view (as their `GpuResourceList`), and
// caches the GL state it sets between frames.
//
// The state cache: `boundFramebuffer`, `viewportRect`/`viewportScale` and the scissor
// fields hold what GL was last told through this object, and each `dirtyBits` bit
// says its field may disagree with GL (kDirtyFramebuffer, kDirtyViewportScale,
// kDirtyViewportRect, kDirtyScissor). A write whose value matches its field while the
// bit is clear issues no GL call. Code that changes GL state behind the cache calls
// `invalidateStateCache`, which marks every field dirty.
//
// Presentation runs under the GPU lock. The lock's operation and holder tell `present`
// whether anyone else used GL since this context's last present; only then is the GL
// state reset to what the renderer assumes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "render/gpu/context/DisplayConfig.h"
#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/GpuResourceList.h"

namespace render {

class GLContext;
class GLDrawContext;
class GLRenderTarget;
class GLStage3DPlane;
class QuadProgramCache;

enum StateCacheBit : uint32_t {
    kDirtyFramebuffer = 1,
    kDirtyViewportScale = 2,
    kDirtyViewportRect = 4,
    kDirtyScissor = 8,
    kDirtyAll = 15,
};

struct Projection {
    float scale[2] = {0, 0};  // 2/width and -2/height of the drawable
    float offset[2] = {-1.0f, 1.0f};
};

class GLES2DisplayContext : public DisplayContext, public GpuResourceList {
public:
    // Surfaces of this flag are video textures: no bitmap surface is made for it, and
    // only a video texture asked for with it is.
    static constexpr uint32_t kVideoSurface = 0x1000;
    static constexpr int32_t kStageVideoSlots = 1;

    GLES2DisplayContext(DisplayContextView* view, int32_t width, int32_t height);
    ~GLES2DisplayContext() override;

    bool needsResize(int32_t width, int32_t height) override;
    void updateRegion(int32_t x, int32_t y, int32_t width, int32_t height) override {}
    void present(uint32_t flags) override;
    bool preservesContents() override { return m_preservesContents; }
    void setPreservesContents(bool preserves) override { m_preservesContents = preserves; }
    bool isHardwareAccelerated() override { return true; }
    bool getInfoString(std::string& text) override;
    // A video texture of the frame size registered with this context, for the video
    // surface flag and a size with area; null otherwise or when it cannot be made.
    std::unique_ptr<GLVideoTexture> createVideoTexture(int32_t width, int32_t height,
                                                       uint32_t flags) override;

    // A stage video plane of this context, registered as one of its resources.
    std::unique_ptr<VideoPlane> createStageVideoPlane() override;
    // One slot, the stage video plane's, drawn under the stage: the view makes one
    // stage video for it.
    int32_t videoPlaneCount() override { return kStageVideoSlots; }
    // The plane in the slot has a frame it has not drawn yet.
    bool hasVideoPlaneUpdate() override;
    // Index 0 is the stage video plane's slot.
    bool setPlane(VideoPlane* plane, int32_t index) override;
    VideoPlane* stageVideoPlane() const { return videoPlane; }
    bool hasVisiblePlanes() override;
    // The stage video plane, when it is visible and shows anything, through the quad
    // programs over the drawable's projection.
    bool drawPlanes() override;

    // Releases every registered resource (the GL context is current).
    void releaseAll() override;
    bool restoreAll() override { return restoreEachResource(); }

    GLContext* getGLContext() const { return glContext; }
    DisplayContextView* getView() const { return view; }
    const Projection& getProjection() const { return projection; }
    // Clears the drawable to the background colour; a transparent stage clears to zero.
    void clear();
    void clearBuffers(float red, float green, float blue, float alpha, float depth, bool clearDepth,
                      int32_t stencil, bool clearStencil);
    // Binds the drawable and takes its size; false without a GL context or display
    // configuration, or when resources cannot be restored.
    virtual bool initGL();
    virtual void releaseGL();
    bool makeCurrent();

    void setLogicalSize(int32_t width, int32_t height, bool enabled);
    void bindFramebuffer(GLuint name);
    void setViewport(const Zunder::SRECT& rect, float scale);
    // Null turns the scissor test off.
    void setScissor(const Zunder::SRECT* rect);
    void forgetFramebuffer(GLuint name);
    void invalidateStateCache() { dirtyBits = kDirtyAll; }
    void resetGLState();
    // The state a quad copy draws in: no scissor, blending, depth, stencil or culling,
    // every colour channel written, vertices and indices from client memory.
    void prepareQuadCopy();
    // Someone drew behind the state caches: this context's and, in the GPU mode, the
    // drawing context's forget what they know.
    virtual void forgetDrawingState() { invalidateStateCache(); }
    // Binds what frames are drawn into: the offscreen target when one is in use (given
    // the drawable's size and handed to the GL context as its screen target when
    // `useTarget`), else the drawable (framebuffer 0); when asked, the viewport becomes
    // the rectangle or the whole drawable.
    bool bindFrame(bool useTarget, const Zunder::SRECT* viewport, bool setViewportToo);

    // The drawable configuration. Each antialiasing level, and the depth-and-stencil
    // surface the offscreen target draws over, gets the best-scoring pixel format of
    // those the GL context offers for the surface (windowed, full screen or hidden);
    // antialiasing then happens in the drawable itself or, when the GL context takes
    // targets, in an offscreen target resolved into the drawable at present.
    struct ChosenFormat {
        int32_t index = -1;  // into the GL context's records; -1 when none qualified
        uint32_t record[GLContext::kPixelFormatWords] = {};
    };
    // The level for the rasterizer's antialiasing scale (0 below 2, 1 at 2, else 2),
    // capped by the GL context; a new level with `apply` configures again.
    virtual bool setAntialiasLevel(uint32_t aaScale, bool apply);
    // Releases everything first with `release`, chooses the formats again with
    // `reselect`, applies the choice and creates the surfaces.
    bool selectConfig(bool reselect, bool release);
    bool chooseConfigs();
    // The best record for the level (or for the depth-and-stencil surface), -1 for none.
    int32_t scoreFormats(const uint32_t* records, uint32_t count, int32_t level, bool stencilPass);
    bool applyConfig();
    GLRenderTarget* getOffscreenTarget() const { return offscreenTarget.get(); }
    // The frame is drawn into the screen target's own multisampled colour, which keeps
    // the last frame at the drawable's size, and no plane is drawn over the stage: a
    // frame need only draw what changed since the one before.
    bool keepsDrawnFrame() const;
    // The area (y down, in a surface of that size) the stage frame being drawn covers;
    // null when it ended. Binding the frame outside a stage frame, or for a surface
    // not of the drawable's size, tells the offscreen target that anything was drawn.
    void setFrameArea(const Zunder::SRECT* area, int32_t width, int32_t height);

    // The GPU render interface that draws the frames of the GPU mode; none in the other
    // modes.
    virtual GLDrawContext* gpuRenderInterface() { return nullptr; }
    // The textured-quad programs of this context, made on first use and registered as
    // one of its resources.
    QuadProgramCache& quadPrograms();

    // Offscreen targets lent to render-target textures while they are drawn into. A
    // simple request takes the first pooled simple target; otherwise the pooled target
    // that wastes least (its growth counting twice) is taken. Either way it gets the
    // size, the simple flag and the requested antialiasing level.
    GLRenderTarget* acquireTarget(bool simple, int32_t width, int32_t height);
    // Takes a lent target back into the pool. Its borrower has resolved the drawing into
    // its texture and detached that first, so the pooled target holds no one's texture.
    void releaseTarget(GLRenderTarget* target);
    const std::vector<std::unique_ptr<GLRenderTarget>>& pooledTargets() const { return targetPool; }

    // A texture that only grows, for copies of framebuffer areas: at least width x
    // height after a true answer. A size above the largest surface is refused before
    // anything is made; a failed storage leaves no texture.
    bool ensureScratchTexture(int32_t width, int32_t height);
    GLuint scratchTexture = 0;
    float scratchInvSize[2] = {0, 0};
    int32_t scratchWidth = 0;
    int32_t scratchHeight = 0;

    // Reads GL errors until none is left; an out-of-memory error runs the player's
    // handler once per player. Answers the last error read (0 for none).
    GLenum drainGLErrors();
    bool noGLErrorPending();

    GLContext* glContext = nullptr;
    DisplayConfig config;
    bool contextCanAttachTargets = false;
    int32_t surfaceIndex = -1;
    uint32_t aaLevelRequested = 0;
    uint32_t aaLevel = 0;
    bool contentsScaled = false;
    ChosenFormat levelConfigs[GLContext::kQualityLevels];
    ChosenFormat stencilConfig;
    bool usesOffscreenTarget = false;
    // A rectangle the offscreen target copies back from the drawable at the next bind.
    bool resolvePending = false;
    Zunder::SRECT resolveRect;
    Projection projection;
    int32_t drawableWidth;
    int32_t drawableHeight;
    int32_t logicalWidth = 0;
    int32_t logicalHeight = 0;
    bool logicalScaling = false;
    uint32_t dirtyBits = kDirtyAll;
    GLuint boundFramebuffer = 0;
    float viewportScale = 1.0f;
    Zunder::SRECT viewportRect;
    Zunder::SRECT scissorRect;
    bool scissorOn = false;
    bool scissorEmpty = false;
    bool stage3DPresents = false;
    // The plane in the stage video slot, and how many slots hold one (0 or 1).
    VideoPlane* videoPlane = nullptr;
    uint32_t videoPlanesSet = 0;
    // The stage's Stage3D plane, which registers itself, and whether it asked for
    // antialiasing.
    GLStage3DPlane* stage3DPlane = nullptr;
    uint32_t stage3DPlaneCount = 0;
    bool stage3DAntialias = false;

    // The two frame hooks of `present`, for the Stage3D plane, which presents the
    // drawable itself.
    void clearAndDrawPlanes() { beginPresentedFrame(); }
    void drawStageOverPlanes() { finishPresentedFrame(); }

protected:
    // Called by `present` after the bind and before the swap, in this order.
    virtual void beginPresentedFrame() = 0;
    virtual void finishPresentedFrame() = 0;

    // The start of every resize: takes the display configuration (false when there is
    // none), binds the drawable at the new size when it has area, clears it and reads
    // its size again.
    bool reconfigure(int32_t newDrawableWidth, int32_t newDrawableHeight);
    // A CPU bitmap surface for memory-backed flags (`Canvas::kMemoryBacked`), realized;
    // null otherwise or when it cannot be realized.
    std::unique_ptr<Canvas> memoryBitmapSurface(int32_t width, int32_t height, uint32_t kind, uint32_t flags);
    // Takes the GL context's drawable size; a size above the largest surface is refused.
    bool readDrawableSize();
    void updateProjection();

    const GLFunctions& gl() const;

private:
    void backgroundClearColor(float rgba[4]);

    bool m_preservesContents = false;
    bool frameAreaSet = false;
    Zunder::SRECT frameArea;
    std::unique_ptr<QuadProgramCache> m_quadPrograms;
    std::unique_ptr<GLRenderTarget> offscreenTarget;
    std::vector<std::unique_ptr<GLRenderTarget>> targetPool;
    // Targets lent out by `acquireTarget`, owned here until they come back.
    std::vector<std::unique_ptr<GLRenderTarget>> lentTargets;
};

}  // namespace render
