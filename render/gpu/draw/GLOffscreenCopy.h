#pragma once
// A texture redrawn from a source texture through a quad program: the source (bound by
// `beginCopy` of a subclass, or by the caller) is drawn over the whole copy, which is
// stored at its requested size rounded up to multiples of 32. A copy runs only while
// `dirty` is set, and clears it. The copy keeps its own quad programs, so its draws
// never disturb the uniform caches of its display context's programs.
//
// Copying saves and restores the bound framebuffer, and leaves scissor, blending,
// depth, stencil and culling off and the colour mask open. Its owner releases its GL
// objects (`releaseGL`) before the display context goes.

#include <cstdint>
#include <memory>

#include "render/gpu/context/GLFunctions.h"

namespace render {

class GLES2DisplayContext;
class QuadProgramCache;

class GLOffscreenCopy {
public:
    GLOffscreenCopy() = default;
    virtual ~GLOffscreenCopy();
    GLOffscreenCopy(const GLOffscreenCopy&) = delete;
    GLOffscreenCopy& operator=(const GLOffscreenCopy&) = delete;

    // Called around the quad's draw with the copy's programs.
    virtual void beginCopy(QuadProgramCache& cache) {}
    virtual void endCopy(QuadProgramCache& cache) {}
    // Deletes the texture and framebuffer and lets the programs go; clears `dirty`.
    virtual void releaseGL();

    // Redraws the copy at width x height through program `kind`. Texture coordinates
    // are the copy's pixels scaled by (scaleU, scaleV), or spread over the whole source
    // when both are 1. False when the texture cannot be made.
    bool copy(int32_t width, int32_t height, GLES2DisplayContext* displayContext, float scaleU, float scaleV,
              const float* matrix, int32_t kind, float lumaOffset);

    int32_t allocWidth = 0;
    int32_t allocHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<QuadProgramCache> programs;
    GLuint texture = 0;
    GLenum textureTarget = GL_TEXTURE_2D;
    GLuint framebuffer = 0;
    bool dirty = false;

private:
    GLES2DisplayContext* m_displayContext = nullptr;
};

}  // namespace render
