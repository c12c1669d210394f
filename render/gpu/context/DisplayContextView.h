#pragma once
// What a display context reads of the stage view it draws for, and of that view's
// player. The view implements it; the display context never outlives its view.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace Zunder {
class Telemetry;
}

namespace render {

class GLContext;

// The view's pixel format whose stage is transparent.
constexpr int32_t kTransparentPixelFormat = 5;

class DisplayContextView {
public:
    // A new GL context for the view's player, or null (the view client makes it).
    virtual GLContext* createGLContext() = 0;
    virtual int32_t pixelFormat() = 0;
    // The display list's background colour, red, green and blue in bytes 2, 1 and 0;
    // false when the view has no display list.
    virtual bool backgroundColor(uint32_t* rgb) = 0;
    virtual bool isFullScreen() = 0;
    // The stage view's size in device pixels.
    virtual void viewPixelSize(int32_t* width, int32_t* height) = 0;
    // The antialiasing scale of the rasterizer of the view's display list (1 without
    // one): the display context's antialiasing level follows it.
    virtual int32_t antialiasScale() = 0;
    // The part of the stage shown full screen, in pixels; false when the player has none.
    virtual bool fullScreenSourceRect(Zunder::SRECT* rect) = 0;
    // The player's telemetry, null when it has gone.
    virtual Zunder::Telemetry* telemetry() = 0;
    // The player's GPU out-of-memory handler runs at most once per player: the view
    // answers whether it already ran, and `runGpuOutOfMemoryHandler` sets that before
    // it runs the handler.
    virtual bool gpuOutOfMemoryHandled() = 0;
    virtual void runGpuOutOfMemoryHandler() = 0;

protected:
    ~DisplayContextView() = default;
};

}  // namespace render
