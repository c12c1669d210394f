// The GPU tests skip where no GL context can be made, and a skip counts as a pass. Under
// CI (CI=true) a missing context fails here instead, once and with its reason, so a
// machine without Mesa's EGL and GLES cannot pass the GPU tests unseen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/eagl/EGLPlatform.h"
#include "tests/gpu/HeadlessEGL.h"

namespace {

bool underCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

TEST(GLContextOnMesa, TheGpuTestsContextsCanBeMadeAndUnderCIMustBe) {
    const host::EGLPlatform& platform = host::EGLPlatform::shared();
    const gputest::HeadlessEGL headless(16, 16);
    EGLContext context = platform.isAvailable() ? platform.createContext(2, EGL_NO_CONTEXT) : EGL_NO_CONTEXT;
    const bool made = headless.ready() && context != EGL_NO_CONTEXT;
    if (context != EGL_NO_CONTEXT) platform.destroyContext(context);
    if (made) return;
    const std::string reason = !platform.isAvailable() ? platform.failureReason()
                               : !headless.ready()     ? "the surfaceless EGL display makes no context"
                                                       : "EGL refuses an OpenGL ES 2 context";
    if (!underCI()) GTEST_SKIP() << "no GL context (" << reason << "): the GPU tests skip";
    FAIL() << "no GL context, so every GPU test would skip: " << reason;
}

}  // namespace
