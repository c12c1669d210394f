// A Context3D and the display renderer share one GL context from two threads: each
// turn on it is taken under the display's one GPU lock, and a Context3D draw after the
// renderer's frame starts from a reset state cache, so the renderer's GL state never
// leaks into the Stage3D picture.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/stage3d/GLContext3DWorld.h"

#if defined(__SANITIZE_THREAD__)
// When the one GL context moves between threads, llvmpipe waits for its rasterizer
// threads' fences in code the thread sanitizer does not see, and reports the driver's
// own fence objects as raced. The turns themselves are checked below, directly.
extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\n";
}
#endif

namespace stage3d::gltest {
namespace {

class GLContext3DThreadsOnMesa : public GLContext3DWorld {};

TEST_F(GLContext3DThreadsOnMesa, TheRenderersFramesAndContext3DDrawsTakeTurnsUnderOneLock) {
    configure();
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    VertexBufferCore* quad = vertexBuffer({-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f}, 3);
    IndexBufferCore* indices = indexBuffer({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
    surface->releaseWhenDone = true;
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);

    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto occupy = [&] {
        if (inside.fetch_add(1) != 0) overlapped = true;
    };
    auto leave = [&] { inside.fetch_sub(1); };
    surface->onTurnStart = occupy;
    surface->onTurnEnd = leave;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    int renderer = 0;
    // The renderer's frame: its own program, buffers and masks, into the platform
    // framebuffer.
    std::thread display([&] {
        while (!stop) {
            render::DisplayGPULockScope frame(&surface->lock, render::GpuLockOperation::Presentation,
                                              &renderer);
            occupy();
            if (egl.makeCurrent()) {
                gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
                gl.glUseProgram(0);
                gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
                gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                gl.glDisable(GL_DEPTH_TEST);
                gl.glEnable(GL_BLEND);
                gl.glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
                gl.glViewport(0, 0, 4, 4);
                gl.glClearColor(0, 0, 1, 1);
                gl.glClear(GL_COLOR_BUFFER_BIT);
                gl.glFlush();
                eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            leave();
            ++frames;
        }
    });
    int wrong = 0;
    for (int frame = 0; frame < 60 || frames < 20; ++frame) {
        ASSERT_TRUE(context->clear(0, kClearAll, false, 1, 0, 0, 1, 1));
        ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
        if (text(pixelAt(16, 16)) != text({0, 255, 0, 255})) ++wrong;
        context->platformPresent();
    }
    stop = true;
    display.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(surface->lock.holdCount(), 0u);
    surface->onTurnStart = surface->onTurnEnd = nullptr;
    surface->releaseWhenDone = false;
    egl.makeCurrent();
}

}  // namespace
}  // namespace stage3d::gltest
