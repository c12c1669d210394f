#pragma once
// What the GL context asks of the screen's render target: to draw into a given colour
// renderbuffer (re-attaching it when forced, since the renderbuffer's storage may have
// been replaced under the same name), and, after the context changed its sample count,
// to take the new count and rebuild before the next frame.

#include <cstdint>

#include "render/gpu/GLFunctions.h"

namespace render {

class GLRenderTarget {
public:
    virtual ~GLRenderTarget() = default;
    // False when the framebuffer with that attachment is not complete.
    virtual bool attachColorRenderbuffer(GLuint renderbuffer, bool force) = 0;
    virtual void setScreenSampleCount(int32_t samples) = 0;
    virtual void invalidate() = 0;
};

}  // namespace render
