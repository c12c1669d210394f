#pragma once
// The display context of a stage view: it owns the surface the stage is drawn into and
// puts each finished frame on screen. The view drives it every frame (begin, the
// display list's draws, compose, end, present) and resizes it whenever `needsResize`
// answers true. Everything that touches GL for the view enters `gpuLock` first.
//
// Full screen, the stage's source rectangle is scaled by one factor into the view and
// centred (letterboxed); the uncovered strips are the bars. A source rectangle without
// area maps one pixel to one pixel (20 twips), so no scale divides by zero.

#include <cstdint>
#include <memory>
#include <string>

#include "base/geom/SRECT.h"
#include "render/gpu/context/DisplayGPULock.h"

namespace render {

class Canvas;
class DisplayContextView;
class IGPUCompositing;
// The video subsystem's decoder, which is not built: no context or client makes one.
class VideoDecoder;
class GLVideoTexture;
class VideoPlane;

enum RenderKind : uint32_t { kSoftwareCompositing = 0, kDirectRender = 1, kGPURender = 2 };

class DisplayContext {
public:
    explicit DisplayContext(DisplayContextView* view);
    virtual ~DisplayContext();
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    virtual Canvas* getCanvas() = 0;
    virtual uint32_t getRenderKind() = 0;
    // Ready once initialised: the view installs only a ready context and drops one that
    // stopped being ready.
    virtual bool isReady() { return getCanvas() != nullptr; }
    // A canvas for temporary drawing, or none.
    virtual std::unique_ptr<Canvas> createBitmapSurface(int32_t width, int32_t height, uint32_t kind,
                                                        uint32_t flags);
    // A decoder that draws into the context's video planes, or none.
    virtual VideoDecoder* createVideoDecoder(int32_t /*codec*/, uint32_t /*flags*/) { return nullptr; }
    // Textures a video frame is written into for the display list to draw, or none.
    virtual std::unique_ptr<GLVideoTexture> createVideoTexture(int32_t width, int32_t height, uint32_t flags);
    // A plane for a stage video of the view, or none; the view asks for as many as the
    // context has video plane slots.
    virtual std::unique_ptr<VideoPlane> createStageVideoPlane();
    virtual int32_t videoPlaneCount() { return 0; }
    // A plane holds a picture not presented yet.
    virtual bool hasVideoPlaneUpdate() { return false; }
    // Puts `plane` (null: none) in the video plane slot; false when there is no slot.
    virtual bool setPlane(VideoPlane* plane, int32_t index) { return false; }
    virtual bool hasVisiblePlanes() { return false; }
    // The context composites the stage over native planes by the rectangles that cover
    // the stage's visible objects (`DisplayList::coveredRects`).
    virtual bool wantsCoveredRects() { return false; }
    // Draws the planes under the stage; true when anything was drawn.
    virtual bool drawPlanes() { return false; }
    // True when a resize is pending or the canvas differs from the size.
    virtual bool needsResize(int32_t width, int32_t height);
    virtual bool resize(int32_t width, int32_t height, int32_t drawableWidth, int32_t drawableHeight) = 0;
    // The display list fills each dirty rectangle with transparent black before drawing it.
    virtual bool clearsDirtyRegions() { return true; }
    // Where the stage's source rectangle lands in the view; answers how many bars
    // (uncovered strips, room for two) it wrote. Any output may be null.
    virtual uint32_t getContentRects(Zunder::SRECT* source, Zunder::SRECT* dest, Zunder::SRECT* bars,
                                     int32_t* viewSize);
    virtual void composeRegion() {}
    virtual void updateRegion(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void present(uint32_t flags) = 0;
    // False makes the display list drop its dirty regions and draw nothing this frame.
    virtual bool beginFrame(int32_t antialiasScale) { return true; }
    virtual void endFrame() {}
    virtual bool preservesContents() { return true; }
    virtual void setPreservesContents(bool preserves) {}
    virtual bool isHardwareAccelerated() { return false; }
    virtual bool getColorSpace(uint32_t index, uint32_t& code);
    virtual bool getInfoString(std::string& text) { return false; }
    virtual bool canPresent() { return true; }
    virtual void afterPresent() {}
    // Whether anybody takes the next frame's pixels; when nobody does, the view presents
    // it undrawn (`presentUndrawn`): its canvas is drawn, but nothing is put on screen.
    virtual bool drawsNextFrame() { return true; }
    virtual void presentUndrawn() {}

    void setActiveCompositing(IGPUCompositing* target, int32_t antialiasScale, const Zunder::SRECT* rect);
    void setResizeFlags(bool resize, bool recreate) {
        resizePending = resize;
        recreatePending = recreate;
    }
    // Codes 0 to 3 for the colour-space kinds 0 to 3, plus 16 when full range; 5 otherwise.
    static uint32_t colorSpaceCode(uint32_t kind, bool fullRange);

    IGPUCompositing* compositing = nullptr;
    Zunder::SRECT compositingRect;
    int32_t compositingMode = 0;
    bool hasCompositingRect = false;
    IGPUCompositing* activeCompositing = nullptr;
    Zunder::SRECT activeRect;
    int32_t activeScale = 0;
    bool hasActiveRect = false;
    DisplayContextView* const view;
    bool resizePending = false;
    bool recreatePending = false;
    DisplayGPULock* gpuLock;
    double unusedTime = -1.0;

private:
    struct ContentLayout {
        Zunder::SRECT source, dest;
        int32_t viewWidth = 0, viewHeight = 0;
        bool letterboxed = false;
        bool barsTopAndBottom = false;
    };

    void canvasSize(int32_t* width, int32_t* height);
    ContentLayout contentLayout();
    static void letterbox(ContentLayout& layout, int32_t sourceWidth, int32_t sourceHeight);
};

}  // namespace render
