#pragma once
// The platform side of the software display context for the tests: an OpenGL ES 1
// context of the EAGL stand-in on Mesa's software driver, a stage layer of a given size
// in points and contents scale, and its entry points, of which a test may hide some and
// record the calls of others (the recorded calls still reach the driver).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/eagl/EAGLContext.h"
#include "host/quartzcore/CAEAGLLayer.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/EAGLScreenHost.h"
#include "render/gpu/context/GLES1Functions.h"

namespace gputest {

struct RecordedGLCall {
    std::string name;
    std::vector<double> args;
    // The array a pointer call handed over, read at the call.
    std::vector<float> floats;
};

// The calls made through the entry points it wraps while it is current.
class GLCallRecorder {
public:
    GLCallRecorder() {
        realTexImage2D =
            reinterpret_cast<PFNGLTEXIMAGE2DPROC>(host::EAGLContext::getProcAddress("glTexImage2D"));
        realTexSubImage2D =
            reinterpret_cast<PFNGLTEXSUBIMAGE2DPROC>(host::EAGLContext::getProcAddress("glTexSubImage2D"));
        realTexCoordPointer = reinterpret_cast<render::PFNGLES1POINTERPROC>(
            host::EAGLContext::getProcAddress("glTexCoordPointer"));
        current = this;
    }
    ~GLCallRecorder() { current = nullptr; }

    using GLProc = void (*)();
    GLProc wrap(const std::string& name) const {
        if (name == "glTexImage2D") return reinterpret_cast<GLProc>(&texImage2D);
        if (name == "glTexSubImage2D") return reinterpret_cast<GLProc>(&texSubImage2D);
        if (name == "glTexCoordPointer") return reinterpret_cast<GLProc>(&texCoordPointer);
        return nullptr;
    }
    size_t countOf(const std::string& name) const {
        size_t count = 0;
        for (const RecordedGLCall& call : calls) count += call.name == name;
        return count;
    }
    const RecordedGLCall* last(const std::string& name) const {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->name == name) return &*call;
        return nullptr;
    }

    std::vector<RecordedGLCall> calls;
    static inline GLCallRecorder* current = nullptr;

private:
    static void GL_APIENTRY texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                       GLsizei height, GLint border, GLenum format, GLenum type,
                                       const void* data) {
        current->calls.push_back({"glTexImage2D",
                                  {double(target), double(level), double(internalFormat), double(width),
                                   double(height), double(border), double(format), double(type)},
                                  {}});
        current->realTexImage2D(target, level, internalFormat, width, height, border, format, type, data);
    }
    static void GL_APIENTRY texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                          GLsizei height, GLenum format, GLenum type, const void* data) {
        current->calls.push_back({"glTexSubImage2D",
                                  {double(target), double(level), double(x), double(y), double(width),
                                   double(height), double(format), double(type)},
                                  {}});
        current->realTexSubImage2D(target, level, x, y, width, height, format, type, data);
    }
    static void GL_APIENTRY texCoordPointer(GLint size, GLenum type, GLsizei stride, const void* data) {
        const float* values = static_cast<const float*>(data);
        current->calls.push_back({"glTexCoordPointer",
                                  {double(size), double(type), double(stride)},
                                  std::vector<float>(values, values + 4 * size)});
        current->realTexCoordPointer(size, type, stride, data);
    }

    PFNGLTEXIMAGE2DPROC realTexImage2D = nullptr;
    PFNGLTEXSUBIMAGE2DPROC realTexSubImage2D = nullptr;
    render::PFNGLES1POINTERPROC realTexCoordPointer = nullptr;
};

class EAGLTestHost final : public render::EAGLScreenHost {
public:
    // A layer of `width` x `height` pixels at `contentsScale` pixels per point.
    EAGLTestHost(int32_t width, int32_t height, double contentsScale = 1)
        : context(host::EAGLContext::initWithAPI(host::kEAGLRenderingAPIOpenGLES1)) {
        setLayerPixels(width, height, contentsScale);
    }
    ~EAGLTestHost() {
        if (host::EAGLContext::currentContext() == context.get())
            host::EAGLContext::setCurrentContext(nullptr);
    }

    void setLayerPixels(int32_t width, int32_t height, double contentsScale) {
        layer.setContentsScale(contentsScale);
        layer.setBounds({{0, 0}, {width / contentsScale, height / contentsScale}});
    }
    bool ready() const { return context != nullptr; }

    host::EAGLContext* eaglContext() override { return context.get(); }
    host::CAEAGLLayer* stageLayer() override { return &layer; }
    GLProc glProcAddress(const char* name) override {
        if (hidden.count(name)) return nullptr;
        if (recorder)
            if (GLProc wrapped = recorder->wrap(name)) return wrapped;
        return host::EAGLContext::getProcAddress(name);
    }

    std::shared_ptr<host::EAGLContext> context;
    host::CAEAGLLayer layer;
    std::set<std::string> hidden;
    GLCallRecorder* recorder = nullptr;
};

// A stage view with nothing to say: windowed, no display list, no telemetry.
class QuietDisplayContextView final : public render::DisplayContextView {
public:
    render::GLContext* createGLContext() override { return nullptr; }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return false; }
    void viewPixelSize(int32_t* width, int32_t* height) override { *width = *height = 0; }
    int32_t antialiasScale() override { return 1; }
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return true; }
    void runGpuOutOfMemoryHandler() override {}
};

}  // namespace gputest
