#pragma once
// A headless GL ES context on Mesa with the program builder's entry points resolved
// from it, at the version Mesa gives or at one it is told: the fixture of the suites that compile, link and
// draw translated programs.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include "render/gpu/context/GLFunctions.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"

namespace stage3d::vessiktest {

class MesaShaderWorld : public ::testing::Test {
protected:
    // `glesVersion` overrides the version Mesa gives the context ("2.0"); null keeps it.
    explicit MesaShaderWorld(const char* glesVersion = nullptr) : versionOverride(glesVersion) {}
    void SetUp() override {
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
#define RESOLVE_ENTRY(type, name) gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));
        RENDER_GPU_CORE_GL_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
    }

    gputest::GLESVersionOverride versionOverride;
    gputest::HeadlessEGL egl{4, 4};
    render::GLFunctions gl;
};

}  // namespace stage3d::vessiktest
