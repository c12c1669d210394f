#pragma once
// The compositor of a display list: it owns the canvas the stage is drawn into and
// frames each render between begin and end. A compositor that refuses a frame makes
// the display list redraw everything in the next one.
//
// A compositor of the GPU render mode also answers the drawing context and the surface
// the stage is drawn on through it; the display list then draws its tree with the GPU
// instead of the rasterizer.

#include <cstdint>

namespace render {

class Canvas;
class DrawSurface;
class GLDrawContext;

class IGPUCompositing {
public:
    virtual ~IGPUCompositing() = default;
    virtual Canvas* getCanvas() = 0;
    virtual bool beginFrame(int32_t antialiasScale) = 0;
    virtual void endFrame() = 0;
    // Null for a compositor whose stage is rasterized.
    virtual GLDrawContext* gpuRenderInterface() { return nullptr; }
    virtual DrawSurface* gpuDrawSurface() { return nullptr; }
    // The surface keeps the frame drawn last: the next frame draws only its dirty
    // rectangles over it. Otherwise every frame with anything dirty is drawn whole.
    virtual bool gpuKeepsFrame() { return false; }
    // A region's clears are done and its tree is drawn next: what the compositor shows
    // under the stage (its video planes) is drawn now.
    virtual void composeRegion() {}
};

}  // namespace render
