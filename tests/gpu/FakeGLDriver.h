#pragma once
// A GL driver made of tables: the strings and integers a test gives it, GL errors
// queued by the test or raised by storage it refuses, and a log of every call made
// through the entry points it hands out. One driver is current at a time.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/gpu/context/GLContext.h"

namespace gputest {

struct GLCall {
    std::string name;
    std::vector<double> args;
};

class FakeGLDriver {
public:
    FakeGLDriver();
    ~FakeGLDriver();

    // The entry point of that name, null when absent or listed in `missing`.
    render::GLContext::GLProc procAddress(const char* name) const;

    size_t countOf(const std::string& name) const;
    // The calls from `start` on, by name only.
    std::vector<std::string> namesSince(size_t start) const;
    void clearLog() { calls.clear(); }

    std::string version = "OpenGL ES 2.0 FakeDriver";
    std::string vendor = "Fake Vendor";
    std::string renderer = "Fake Renderer";
    std::string extensions;
    bool noExtensionString = false;
    std::map<GLenum, std::vector<GLint>> integers;
    std::vector<GLenum> pendingErrors;  // returned first to last
    GLenum stuckError = GL_NO_ERROR;    // returned on every read once the queue is empty
    std::set<int> refusedSampleCounts;  // multisample storage with these counts raises an error
    std::set<std::string> missing;
    bool failLinks = false;
    std::vector<std::string> activeUniforms;                   // a uniform's location is its index here
    std::vector<std::string> activeAttributes{"pos", "tex0"};  // likewise for attributes
    GLuint lastObjectName = 0;
    // Clear: calls are answered as before but not logged, a driver that costs next to
    // nothing (for timing the engine's side of a frame).
    bool recording = true;
    std::vector<GLCall> calls;

    static FakeGLDriver* current;
};

// A GL context over the current fake driver with scriptable platform answers.
class FakeGLContext : public render::GLContext {
public:
    explicit FakeGLContext(render::GLContextOwner* owner, FakeGLDriver* driver)
        : GLContext(owner), driver(driver) {}

    // One RGBA8 format without depth and stencil and one with them, neither multisampled.
    const uint32_t* pixelFormats(uint32_t, uint32_t* count) override {
        static constexpr uint32_t kFakeFormats[2][kPixelFormatWords] = {{8, 8, 8, 8, 32, 0, 0, 0, 0, 0, 0},
                                                                        {8, 8, 8, 8, 32, 24, 8, 0, 0, 0, 1}};
        *count = 2;
        return &kFakeFormats[0][0];
    }
    bool setPixelFormat(uint32_t surface, uint32_t index) override {
        pixelFormatSurface = int32_t(surface);
        pixelFormatIndex = int32_t(index);
        return true;
    }
    bool createSurfaces() override { return true; }
    void destroySurfaces() override { ++surfacesDestroyed; }
    bool makeCurrent() override {
        ++madeCurrent;
        return currentSucceeds;
    }
    bool queryB() override { return false; }
    bool present() override {
        ++presents;
        return true;
    }
    bool drawableSize(int32_t* width, int32_t* height) override {
        *width = drawableWidth;
        *height = drawableHeight;
        return true;
    }
    bool attachToView() override { return attaches; }
    bool applyPlatformCapabilities() override { return true; }
    GLProc procAddress(const char* name) override { return driver->procAddress(name); }
    void requestSampleCount(int32_t count) override { requestedSamples = count; }
    bool shutdown() override {
        ++shutdowns;
        return true;
    }

    FakeGLDriver* driver;
    bool attaches = true;
    bool currentSucceeds = true;
    int32_t drawableWidth = 320;
    int32_t drawableHeight = 240;
    int madeCurrent = 0, presents = 0, shutdowns = 0, surfacesDestroyed = 0;
    // The last sample count asked for, -1 before any.
    int32_t requestedSamples = -1;
    // The last pixel format set, -1 before any.
    int32_t pixelFormatSurface = -1, pixelFormatIndex = -1;
};

// An owner whose configuration the test sets.
class FakeConfigOwner : public render::GLContextOwner {
public:
    bool getDisplayConfig(render::DisplayConfig* out) override {
        if (!available) return false;
        *out = config;
        return true;
    }
    render::DisplayConfig config{.width = 320, .height = 240, .visible = 1, .surfaceParams = {8, 8, 8, 8}};
    bool available = true;
};

}  // namespace gputest
