#pragma once
// A GL display context for the render-target and drawing-context cases: a view whose GL
// context is over the recording driver, or over Mesa when `mesa` is set, and a GPU-mode
// display context over it that presents nothing.

#include <cstdint>

#include "base/geom/SRECT.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/MesaDrawWorld.h"

namespace gputest {

class TestDisplayView final : public render::DisplayContextView {
public:
    render::GLContext* createGLContext() override {
        if (mesa) return new MesaDrawGLContext(&owner, nullptr);
        return new FakeGLContext(&owner, FakeGLDriver::current);
    }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return false; }
    void viewPixelSize(int32_t* width, int32_t* height) override { *width = *height = 64; }
    // The stage's anti-alias scale, as the shell's view tells its display list's.
    int32_t antialiasScale() override { return aaScale; }
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return outOfMemoryRuns > 0; }
    void runGpuOutOfMemoryHandler() override { ++outOfMemoryRuns; }

    FakeConfigOwner owner;
    bool mesa = false;
    int32_t aaScale = 1;
    int outOfMemoryRuns = 0;
};

class TestGLES2Display final : public render::GLES2DisplayContext {
public:
    using GLES2DisplayContext::GLES2DisplayContext;
    render::Canvas* getCanvas() override { return nullptr; }
    uint32_t getRenderKind() override { return render::kGPURender; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return false; }

protected:
    void beginPresentedFrame() override {}
    void finishPresentedFrame() override {}
};

}  // namespace gputest
