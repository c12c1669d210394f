/*
 * Makes the OpenGL ES contexts the player draws and uploads with, and describes the stage's
 * surface to the renderer. The main context has to come first, because it settles glEngine, and
 * the shared and worker contexts are then made in its sharegroup under the API choices glEngine
 * allows. A worker's context sits in a thread-local slot, so it must be released on the thread
 * that created it. When a GPU engine gets no context, the player falls back to kEngineCPU and logs
 * that once.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "host/foundation/NSLog.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/view/CTUtilities.h"
#include "render/gpu/context/DisplayConfig.h"

namespace ios {

using host::EAGLContext;
using host::EAGLRenderingAPI;
using host::kEAGLRenderingAPIOpenGLES1;
using host::kEAGLRenderingAPIOpenGLES2;
using host::kEAGLRenderingAPIOpenGLES3;

namespace {

constexpr GLsizei kSharedFramebufferSide = 200;

// Each upload worker's own context; no other thread sees it.
thread_local std::shared_ptr<EAGLContext> workerGLContext;

// Checks that a colour and depth framebuffer can be made in the current context; the
// names go again, so a context made for every upload session leaves none behind.
void probeSharedFramebuffer() {
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSharedFramebufferSide, kSharedFramebufferSide);
    // The depth storage takes the size read back from the colour buffer, not the constant, so both
    // attachments agree with what was really allocated; OpenGL ES 2 calls a framebuffer with
    // differing attachment sizes incomplete.
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);  // incompleteness is not reported
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
}

}  // namespace

// Tries the APIs in order of preference and keeps the first context that can be made.
// kEngineDirect accepts ES 3 or ES 2, and glEngine stays kEngineDirect in both cases, so it does
// not tell which API was obtained.
void CTPlayer::createMainGLContext(int32_t engine) {
    auto make = [this](EAGLRenderingAPI api) {
        glContext = m_glContexts->contextWithAPI(api, nullptr);
        return glContext != nullptr;
    };
    const bool gpuContext =
        (engine == CTPlayerConfiguration::kEngineGPU && make(kEAGLRenderingAPIOpenGLES2)) ||
        (engine == CTPlayerConfiguration::kEngineDirect &&
         (make(kEAGLRenderingAPIOpenGLES3) || make(kEAGLRenderingAPIOpenGLES2)));
    if (gpuContext) {
        EAGLContext::setCurrentContext(glContext.get());
        glEngine = engine;
        setRenderMode(kRenderGpu);
        return;
    }
    // An engine that was kEngineCPU from the start is no fallback and is not reported.
    if (engine == CTPlayerConfiguration::kEngineGPU || engine == CTPlayerConfiguration::kEngineDirect)
        reportSoftwareFallback("no OpenGL ES 2 context");
    glEngine = CTPlayerConfiguration::kEngineCPU;
    // The CPU engine still gets an ES 1 context where possible. If that fails too, glContext is
    // null, and later requests for a context in its group return null.
    if (make(kEAGLRenderingAPIOpenGLES1)) EAGLContext::setCurrentContext(glContext.get());
}

// Textures are shared only within one sharegroup, so the new context joins the main one's. With
// kEngineCPU neither condition holds and the result is null, even though an ES 1 glContext may
// exist.
std::shared_ptr<EAGLContext> CTPlayer::makeContextInMainGroup() {
    if (!glContext) return nullptr;
    host::EAGLSharegroup* group = glContext->sharegroup();
    std::shared_ptr<EAGLContext> made;
    auto make = [&](EAGLRenderingAPI api) {
        made = m_glContexts->contextWithAPI(api, group);
        return made != nullptr;
    };
    if ((glEngine == CTPlayerConfiguration::kEngineGPU && make(kEAGLRenderingAPIOpenGLES2)) ||
        (glEngine == CTPlayerConfiguration::kEngineDirect &&
         (make(kEAGLRenderingAPIOpenGLES3) || make(kEAGLRenderingAPIOpenGLES2))))
        return made;
    return nullptr;
}

// Leaves the new context current on the calling thread. The result tells only whether the context
// was made; failing to make it current just skips the probe.
bool CTPlayer::createSharedGLContext() {
    sharedGLContext = makeContextInMainGroup();
    if (!sharedGLContext) return false;
    if (EAGLContext::setCurrentContext(sharedGLContext.get())) probeSharedFramebuffer();
    return true;
}

bool CTPlayer::createWorkerGLContext() {
    workerGLContext = makeContextInMainGroup();
    // Unlike the shared context, a worker context that cannot be made current counts as a failure
    // and is dropped at once, so the thread-local slot holds only one that was usable.
    if (!workerGLContext || !EAGLContext::setCurrentContext(workerGLContext.get())) {
        workerGLContext.reset();
        return false;
    }
    probeSharedFramebuffer();
    return true;
}

// The main context sees the worker's textures once their commands have completed.
void CTPlayer::releaseWorkerGLContext() {
    // glFinish acts on the current context, so it has to run before the context is cleared and the
    // last step drops this slot's reference.
    if (workerGLContext) glFinish();
    EAGLContext::setCurrentContext(nullptr);
    workerGLContext.reset();
}

void CTPlayer::reportSoftwareFallback(const char* reason) {
    if (softwareFallbackReported) return;
    softwareFallbackReported = true;
    host::NSLog("GPU rendering is not available (%s): the stage is drawn in software", reason);
}

// Without a stage view the result is false and the caller's structure is left untouched.
bool CTPlayer::getDisplayConfig(render::DisplayConfig* out) {
    if (!stageView) return false;
    const host::CGRect bounds = stageView->bounds();
    const double scale = CTUtilities::scale();
    *out = render::DisplayConfig{};
    out->surfaceKind = 0;
    out->view = stageView;
    // View bounds are in points and the surface size is in pixels; the cast drops any fraction, so
    // a width of 187.5 at scale 3 is 562.5 and becomes 562.
    out->width = int32_t(bounds.size.width * scale);
    out->height = int32_t(bounds.size.height * scale);
    out->visible = 1;
    out->fullScreen = stageView->isFullScreen() ? 1 : 0;
    for (uint32_t& bits : out->surfaceParams) bits = 8;
    out->depthAndStencil = getAppDepthAndStencil() ? 1 : 0;
    out->forceUpdate = 0;
    const uint8_t gpuMode = renderMode == kRenderGpu ? 1 : 0;
    out->gpuModeA = out->gpuModeC = out->gpuModeB = gpuMode;
    return true;
}

// Only the calling thread's current context is cleared; the player goes on holding its context
// objects.
void CTPlayer::releaseGLContext() {
    EAGLContext::setCurrentContext(nullptr);
}

}  // namespace ios
