/*
 * Redraws a source texture into a texture of its own through a quad program. `copy` creates or
 * resizes the texture as needed, attaches it to its framebuffer, and draws one quad between the
 * `beginCopy` and `endCopy` hooks. The GL objects are kept between copies until `releaseGL`, which
 * uses the display context remembered by the last `copy` that got past its early checks.
 */
#include "render/gpu/draw/GLOffscreenCopy.h"

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/programs/QuadProgramCache.h"

namespace render {

// The owner calls `releaseGL` while its display context lives; the destructor touches
// no GL, since the context may already be gone.
GLOffscreenCopy::~GLOffscreenCopy() = default;

void GLOffscreenCopy::releaseGL() {
    dirty = false;
    if (!m_displayContext || !m_displayContext->getGLContext()) return;
    const GLFunctions& gl = m_displayContext->getGLContext()->gl();
    if (texture) gl.glDeleteTextures(1, &texture);
    texture = 0;
    if (framebuffer) {
        // GL may hand a deleted name out again, so the display context is told to drop it first.
        m_displayContext->forgetFramebuffer(framebuffer);
        gl.glDeleteFramebuffers(1, &framebuffer);
    }
    framebuffer = 0;
    if (programs) programs->releaseGL();
}

bool GLOffscreenCopy::copy(int32_t w, int32_t h, GLES2DisplayContext* displayContext, float scaleU,
                           float scaleV, const float* matrix, int32_t kind, float lumaOffset) {
    // Having nothing to do counts as success. With an empty size or no context `dirty` stays set,
    // so a later call can still make the copy.
    if (!dirty || w == 0 || h == 0 || !displayContext || !displayContext->getGLContext()) return true;
    dirty = false;
    GLContext* context = displayContext->getGLContext();
    if (!fitsSurface(w, h, context->maxSurfaceSize)) return false;
    m_displayContext = displayContext;
    const GLFunctions& gl = context->gl();

    // A new size drops the texture but keeps the framebuffer. A request of 100 by 50 is stored as
    // 128 by 64.
    if (w != width || h != height) {
        if (texture) gl.glDeleteTextures(1, &texture);
        texture = 0;
        width = w;
        height = h;
        allocWidth = int32_t(roundUpTo32(uint32_t(w)));
        allocHeight = int32_t(roundUpTo32(uint32_t(h)));
    }
    bool attach = false;
    if (!texture) {
        gl.glGenTextures(1, &texture);
        if (!texture) return false;
        gl.glBindTexture(textureTarget, texture);
        // The default minifying filter expects mipmaps, and this texture has just one level.
        gl.glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTexImage2D(textureTarget, 0, GL_RGBA, allocWidth, allocHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
        // A texture without storage is deleted at once, so that the next copy starts afresh
        // instead of drawing into it.
        if (displayContext->drainGLErrors() != GL_NO_ERROR) {
            gl.glDeleteTextures(1, &texture);
            texture = 0;
            return false;
        }
        attach = true;
    }

    GLint remembered = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &remembered);
    if (!framebuffer) {
        gl.glGenFramebuffers(1, &framebuffer);
        attach = true;
    }
    displayContext->bindFramebuffer(framebuffer);
    // Needed when either the texture or the framebuffer is new; otherwise the earlier attachment
    // still holds.
    if (attach) gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textureTarget, texture, 0);

    if (!programs) {
        programs = std::make_unique<QuadProgramCache>(context, nullptr);
        programs->forget();
    }
    displayContext->prepareQuadCopy();
    displayContext->setViewport(Zunder::SRECT{0, allocWidth, 0, allocHeight}, 1.0f);

    beginCopy(*programs);
    // With both scales at 1 and a stored width of 128, `u` is 1/128 and the quad's coordinates run
    // from 0 to 1. Otherwise they run to 128 times `scaleU`.
    const float u = scaleU == 1.0f && scaleV == 1.0f ? 1.0f / float(allocWidth) : scaleU;
    const float v = scaleU == 1.0f && scaleV == 1.0f ? 1.0f / float(allocHeight) : scaleV;
    QuadVertex quad[4];
    makeQuad(quad, 0, 0, float(allocWidth), float(allocHeight), 0, 0, float(allocWidth) * u,
             float(allocHeight) * v);
    // Scales followed by offsets: x from 0 to 128 maps to -1 to 1, while y from 0 to 64 maps to 1
    // down to -1.
    const float proj[4] = {2.0f / float(allocWidth), -2.0f / float(allocHeight), -1.0f, 1.0f};
    programs->drawQuad(proj, quad, matrix, 0, kind, lumaOffset);
    endCopy(*programs);

    displayContext->bindFramebuffer(0);
    displayContext->bindFramebuffer(GLuint(remembered));
    return true;
}

}  // namespace render
