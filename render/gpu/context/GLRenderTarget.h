#pragma once
// A drawing destination of the display renderer built from GL framebuffer objects: the
// screen (whose colour may be a renderbuffer the platform context hands in), an
// offscreen surface with its own textures, or a texture owned by someone else that
// receives the result.
//
// From the requested size, antialiasing level and options, `rebuild` derives a chain of
// up to three framebuffers, three colour textures and seven renderbuffers, and up to
// two resolve steps (a blit, a multisample resolve, a copy into a texture, or a
// downsampling draw through the target's own blit program) that `resolve` runs to turn
// what was drawn into the final image. The sample counts come from the GL context's
// antialiasing table (level `quality`, row 1 for the screen, 0 otherwise). Existing GL
// objects are kept across rebuilds while their size and sample counts still fit;
// offscreen sizes round up to multiples of 32 so that small changes keep them.
//
// Setters only record what they ask for and mark the target for rebuilding; the build
// happens at the next `bindForDrawing`, `bindOutputTexture` or
// `attachColorRenderbuffer`. A failed build (no renderbuffer name, no storage format
// accepted, a size above the context's largest surface, running out of memory, an
// incomplete framebuffer) fails that operation, and, past the first case, releases
// every GL object, so nothing is drawn from a half-made target.
//
// It is a `GpuResource` of its display context: released with the context's resources
// and rebuilt on next use.

#include <cstdint>

#include "base/geom/SRECT.h"
#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/GpuResource.h"

namespace render {

class GLContext;
class GLES2DisplayContext;

class GLRenderTarget : public GpuResource {
public:
    static constexpr int32_t kMaxFramebuffers = 3;
    static constexpr int32_t kMaxTextures = 3;
    static constexpr int32_t kRenderbufferKinds = 7;

    // Renderbuffer kinds.
    enum : int32_t {
        kMultisampleColor = 0,
        kExternalColor = 1,
        kDepth = 2,
        kStencil = 3,
        kDepthStencil = 4,
        kCoverage = 5,
        kExternalTextureColor = 6,
    };
    // Resolve step kinds.
    enum : int32_t { kBlitStep = 0, kMultisampleResolveStep = 1, kCopyStep = 2, kDownsampleStep = 3 };

    struct ResolveStep {
        int32_t kind = 0;
        int32_t source = -1;
        int32_t destination = -1;
        int32_t texture = -1;
    };
    struct Size {
        int32_t width = 0;
        int32_t height = 0;
    };

    explicit GLRenderTarget(GLES2DisplayContext* displayContext);
    ~GLRenderTarget() override;

    void release() override { releaseGL(); }
    // Nothing to rebuild at once: the release marked the target, the next use rebuilds.
    bool restore() override { return true; }

    void setScreenSize(int32_t w, int32_t h);
    void setOffscreenSize(int32_t w, int32_t h);
    void setExternalTexture(GLuint texture, int32_t w, int32_t h, bool direct);
    void setQuality(int32_t q);
    void setSimple(bool b);
    void setDepthStencil(bool b);
    void setCopyBackRect(const Zunder::SRECT& rect);

    // Builds when needed and binds the first framebuffer; the viewport becomes
    // `viewport`, or without one the whole allocated size.
    bool bindForDrawing(const Zunder::SRECT* viewport, bool setViewport);
    bool rebuild();
    // Binds the result texture to `unit`: GL_LINEAR for filter mode 2, else GL_NEAREST.
    bool bindOutputTexture(uint32_t unit, int32_t filterMode);
    void detachExternalTexture();
    // What the GL context asks of the screen's target: after it changed its sample
    // count, to take the new count and rebuild before the next frame, and to draw into
    // a given colour renderbuffer (re-attaching it when forced, since its storage may
    // have been replaced under the same name). False when the framebuffer with that
    // attachment is not complete.
    virtual void invalidate(bool rebuildNeeded);
    virtual void setScreenSampleCount(int32_t samples);
    virtual bool attachColorRenderbuffer(GLuint renderbuffer, bool force);
    // Runs the resolve steps over `rect` (null: the whole requested size).
    bool resolve(const Zunder::SRECT* rect);
    // A screen drawn into its own multisampled colour renderbuffer keeps what was drawn
    // there from one frame to the next (its depth and stencil are discarded after each
    // resolve, its colour never is): true once a frame was resolved from the
    // renderbuffer built now, so the next frame need only draw what changed over it.
    bool keepsFrame() const;
    // What was drawn into the target since its last resolve: `rect` (framebuffer
    // coordinates) joins it, null means everything. A screen that keeps a
    // single-sample copy of its frame resolves only that into the copy, which then
    // goes whole to the platform's colour renderbuffer.
    void noteDrawn(const Zunder::SRECT* rect);
    void releaseGL();

    GLContext* context = nullptr;
    GLES2DisplayContext* displayContext = nullptr;
    uint8_t needsRebuild = 1;
    uint8_t isScreen = 0;
    uint8_t directExternalTexture = 0;
    uint8_t directTextures = 0;
    GLuint externalTexture = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t allocWidth = 0;
    int32_t allocHeight = 0;
    float scale = 1.0f;
    int32_t quality = 0;
    int32_t builtQuality = 0;
    uint8_t simple = 1;
    uint8_t builtSimple = 1;
    uint8_t depthStencil = 0;
    uint8_t builtDepthStencil = 0;
    uint8_t copyBackPending = 0;
    Zunder::SRECT copyBackRect;
    int32_t framebufferCount = 0;
    int32_t textureCount = 0;
    int32_t framebufferTexture[kMaxFramebuffers] = {-1, -1, -1};
    GLuint framebuffers[kMaxFramebuffers] = {};
    GLuint textures[kMaxTextures] = {};
    GLuint renderbuffers[kRenderbufferKinds] = {};
    Size textureSize[kMaxTextures];
    Size renderbufferSize[kRenderbufferKinds];
    int32_t renderbufferColorSamples[kRenderbufferKinds] = {};
    int32_t renderbufferCoverageSamples[kRenderbufferKinds] = {};
    int32_t resolveStepCount = 0;
    ResolveStep resolveSteps[2];
    uint8_t sampleCountChanged = 0;
    GLenum textureFilter = 0;
    GLuint blitProgram = 0;
    GLuint blitVertexShader = 0;
    GLuint blitFragmentShader = 0;
    GLint blitPositionLocation = -1;
    GLint blitTextureLocation = -1;
    GLint blitImageLocation = -1;
    uint8_t attachingExternalColor = 0;
    // A frame was resolved since the last build or release.
    uint8_t frameResolved = 0;
    // Drawn since the last resolve: everything, else `changedArea`.
    uint8_t changedAll = 1;
    Zunder::SRECT changedArea;

protected:
    // A target of no display context, for stand-ins that draw by themselves.
    GLRenderTarget();

private:
    const GLFunctions& gl() const;
    void takeSize(int32_t w, int32_t h);
    // Reads GL errors until none is left (through the display context, which reports
    // running out of memory); the last one read.
    GLenum drainGLErrors();
    bool colorToTextures() const;
    bool exactSize() const;
    // The framebuffer name of an index; `framebufferCount` stands for framebuffer 0.
    GLuint framebufferName(int32_t index) const;
    GLuint stepTexture(int32_t index) const;
    int32_t newTexture() { return textureCount++; }
    bool buildRenderbuffer(int32_t kind, Size wanted, int32_t colorSamples, int32_t coverageSamples,
                           bool exact);
    bool buildTexture(int32_t index, Size wanted, bool exact);
    // Copies the scaled rectangle of the bound read framebuffer into the bound texture.
    void copyIntoTexture(const Zunder::SRECT& scaled);
    bool ensureBlitProgram();
    void drawDownsampled(const Zunder::SRECT& rect, const Zunder::SRECT& scaled, int32_t sourceTexture);
    void markDisplayDirty();
    // The first of two blits fills the single-sample copy that the second sends whole
    // to the platform's colour renderbuffer.
    bool keepsSingleSampleCopy() const;
};

}  // namespace render
