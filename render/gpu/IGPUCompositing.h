#pragma once
// The compositor of a display list: it owns the canvas the stage is drawn into and
// frames each render between begin and end. A compositor that refuses a frame makes
// the display list redraw everything in the next one.

#include <cstdint>

namespace render {

class Canvas;

class IGPUCompositing {
public:
    virtual ~IGPUCompositing() = default;
    virtual Canvas* getCanvas() = 0;
    virtual bool beginFrame(int32_t antialiasScale) = 0;
    virtual void endFrame() = 0;
};

}  // namespace render
