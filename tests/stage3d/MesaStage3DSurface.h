#pragma once
// The plane's surface on the headless Mesa context: it reports the version it is told and
// the context's extensions (or only those of `kept` when given), the plane's origin in
// the framebuffer and a lost flag, and remembers the Context3D registered with it.
// With `releaseWhenDone` the context is made current for each outermost scope and
// released after it, so that another thread can take its turn under the lock.

#include <EGL/egl.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/Stage3DSurface.h"
#include "tests/gpu/HeadlessEGL.h"

namespace stage3d::vessiktest {

class MesaStage3DSurface final : public render::Stage3DSurface {
public:
    MesaStage3DSurface(gputest::HeadlessEGL& egl, const render::GLFunctions& gl, uint32_t major,
                       std::vector<std::string> kept = {}, bool all = true)
        : egl(egl), major(major), kept(std::move(kept)), all(all) {
        std::istringstream words(reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)));
        for (std::string word; words >> word;) extensions.push_back(word);
    }
    bool isValid() override { return valid; }
    void release() override {}
    bool ensureReady() override { return true; }
    bool makeCurrent(bool changed) override {
        if (changed) ++changes;
        if (lost) return false;
        if (depth++ == 0) {
            if (!egl.makeCurrent()) {
                --depth;
                return false;
            }
            if (onTurnStart) onTurnStart();
        }
        return true;
    }
    void done() override {
        if (--depth != 0) return;
        if (onTurnEnd) onTurnEnd();
        if (releaseWhenDone)
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    uint32_t textureTarget() override { return GL_TEXTURE_2D; }
    bool needsPowerOfTwo() override { return false; }
    bool hasExtension(const char* name) override {
        auto listed = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), name) != list.end();
        };
        return listed(extensions) && (all || listed(kept));
    }
    uint32_t glMajorVersion() override { return major; }
    render::DisplayGPULock* gpuLock() override { return &lock; }
    int32_t originX() override { return origin[0]; }
    int32_t originY() override { return origin[1]; }
    bool isLost() override { return lost; }
    void registerContext(stage3d::Context3DCore* context) override { registered = context; }
    void unregisterContext(stage3d::Context3DCore* context) override {
        if (registered == context) registered = nullptr;
    }

    gputest::HeadlessEGL& egl;
    uint32_t major;
    std::vector<std::string> kept;
    bool all;
    bool valid = true;
    bool lost = false;
    bool releaseWhenDone = false;
    int depth = 0;
    // Called as the outermost scope starts and ends its turn on the context.
    std::function<void()> onTurnStart, onTurnEnd;
    int changes = 0;
    int32_t origin[2] = {0, 0};
    stage3d::Context3DCore* registered = nullptr;
    std::vector<std::string> extensions;
    render::DisplayGPULock lock{nullptr};
};

}  // namespace stage3d::vessiktest
