#pragma once
// A headless GL ES context on Mesa with the program builder's entry points resolved
// from it: the fixture of the suites that compile, link and draw translated programs.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include "render/gpu/context/GLFunctions.h"
#include "tests/gpu/HeadlessEGL.h"

namespace stage3d::vessiktest {

class MesaShaderWorld : public ::testing::Test {
protected:
    void SetUp() override {
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
#define RESOLVE_ENTRY(type, name) gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));
        RENDER_GPU_CORE_GL_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
    }

    gputest::HeadlessEGL egl{4, 4};
    render::GLFunctions gl;
};

}  // namespace stage3d::vessiktest
