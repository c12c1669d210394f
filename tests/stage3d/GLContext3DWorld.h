/*
 * Gives Stage3D tests a ready context and short helpers for buffers, programs, draws and pixel
 * reads. SetUp resolves a GL table, swaps its listed entries for counting wrappers, and only then
 * builds the surface and the context that uses the table. A test calls configure, sets a program,
 * draws, and reads the result with pixelAt; whatever the helpers create goes through keep and is
 * released before the context and surface go. Counters and injected errors are statics shared by
 * the whole process, cleared when the table is installed. Calls made through the inherited gl
 * table bypass the counters.
 */
#pragma once
// A GL Context3D on the headless Mesa context. Its back buffer is a framebuffer object
// of the test (colour, depth and stencil renderbuffers of the configured size) standing
// for the plane's part of the platform framebuffer; everything else is the backend's.
// The GL table counts the calls of the entry points that state changes and draws make,
// and can be told which errors GL reports next.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "stage3d/core/BufferCores.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/gles/GLContext3D.h"
#include "tests/stage3d/MesaContext3D.h"
#include "tests/stage3d/MesaShaderWorld.h"
#include "tests/stage3d/MesaStage3DSurface.h"
#include "tests/stage3d/VessikAssembler.h"

namespace stage3d::gltest {

using namespace stage3d::vessiktest;

// Wraps an entry point of the table with a counter; the original stays callable.
template <auto Member>
struct CountedEntry;
// Matches members that are plain function pointers; the primary template has no body, so another
// kind of member does not compile. Each member gets its own statics, which is what lets a
// captureless function stand in the table.
template <typename Owner, typename R, typename... A, R (*Owner::*Member)(A...)>
struct CountedEntry<Member> {
    static inline R (*original)(A...) = nullptr;
    static inline int count = 0;
    static R call(A... arguments) {
        ++count;
        return original(arguments...);
    }
};

// The one list behind wrapping, reading and resetting, so an entry added here is handled by all
// three. It must be a function pointer member of Stage3DGLFunctions.
#define STAGE3D_TEST_COUNTED_GL_CALLS(X) \
    X(glEnable)                          \
    X(glDisable)                         \
    X(glBlendFunc)                       \
    X(glCullFace)                        \
    X(glDepthFunc)                       \
    X(glDepthMask)                       \
    X(glStencilFunc)                     \
    X(glStencilFuncSeparate)             \
    X(glStencilOp)                       \
    X(glStencilOpSeparate)               \
    X(glStencilMask)                     \
    X(glColorMask)                       \
    X(glVertexAttrib4f)                  \
    X(glEnableVertexAttribArray)         \
    X(glDisableVertexAttribArray)        \
    X(glVertexAttribPointer)             \
    X(glBindBuffer)                      \
    X(glBufferData)                      \
    X(glBufferSubData)                   \
    X(glUseProgram)                      \
    X(glUniform4fv)                      \
    X(glUniform1f)                       \
    X(glScissor)                         \
    X(glViewport)                        \
    X(glDrawElements)                    \
    X(glClear)                           \
    X(glActiveTexture)                   \
    X(glBindTexture)                     \
    X(glTexParameteri)                   \
    X(glGenerateMipmap)                  \
    X(glCreateShader)

// The errors GL reports before its own.
inline std::deque<GLenum>& injectedGLErrors() {
    static std::deque<GLenum> errors;
    return errors;
}
// Hands out queued errors first, oldest first, one for each call, and asks the real GL only when
// the queue is empty. A caller that loops until GL_NO_ERROR therefore drains the queue before it
// sees the driver's own errors.
inline GLenum injectedGetError() {
    std::deque<GLenum>& errors = injectedGLErrors();
    if (errors.empty()) return CountedEntry<&render::GLFunctions::glGetError>::original();
    const GLenum error = errors.front();
    errors.pop_front();
    return error;
}

struct GLCallCounts {
    std::vector<std::pair<std::string, int>> calls;
    int of(const std::string& name) const {
        for (const auto& [entry, count] : calls)
            if (entry == name) return count;
        // A name outside the counted list also gives 0, so expecting 0 says something only for a
        // listed entry.
        return 0;
    }
    int total() const {
        int sum = 0;
        for (const auto& entry : calls) sum += entry.second;
        return sum;
    }
    // The entries called, with their counts, as one line.
    std::string text() const {
        std::string line;
        for (const auto& [entry, count] : calls)
            if (count) line += entry + " x" + std::to_string(count) + " ";
        return line;
    }
};

// Needs a freshly resolved table: on a table already wrapped, `original` would become the wrapper
// itself and the first call would recurse without end.
inline void installCountedGL(Stage3DGLFunctions& gl) {
#define STAGE3D_TEST_WRAP(name)                                   \
    CountedEntry<& Stage3DGLFunctions::name>::original = gl.name; \
    CountedEntry<& Stage3DGLFunctions::name>::count = 0;          \
    gl.name = &CountedEntry<&Stage3DGLFunctions::name>::call;
    STAGE3D_TEST_COUNTED_GL_CALLS(STAGE3D_TEST_WRAP)
#undef STAGE3D_TEST_WRAP
    CountedEntry<& render::GLFunctions::glGetError>::original = gl.glGetError;
    gl.glGetError = &injectedGetError;
    injectedGLErrors().clear();
}

// Takes a snapshot; later calls do not change it. The names are the macro arguments as text, such
// as "glBindTexture".
inline GLCallCounts countedGLCalls() {
    GLCallCounts counts;
#define STAGE3D_TEST_READ(name) \
    counts.calls.emplace_back(#name, CountedEntry<&Stage3DGLFunctions::name>::count);
    STAGE3D_TEST_COUNTED_GL_CALLS(STAGE3D_TEST_READ)
#undef STAGE3D_TEST_READ
    return counts;
}

inline void resetGLCallCounts() {
#define STAGE3D_TEST_RESET(name) CountedEntry<& Stage3DGLFunctions::name>::count = 0;
    STAGE3D_TEST_COUNTED_GL_CALLS(STAGE3D_TEST_RESET)
#undef STAGE3D_TEST_RESET
}

using Pixel = std::array<int, 4>;

// Tests derive from this and work on one context per test.
class GLContext3DWorld : public MesaShaderWorld {
protected:
    // The smallest back buffer the core allows.
    static constexpr uint32_t kSide = 32;

    void SetUp() override {
        MesaShaderWorld::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be checked
        // here before GL is touched.
        if (IsSkipped()) return;
        functions.resolve(reinterpret_cast<Stage3DGLFunctions::ProcAddress>(&eglGetProcAddress));
        ASSERT_TRUE(functions.complete());
        // Wrapped before the context is given the table, so that its calls, including those made
        // while it initializes, pass through the counters.
        installCountedGL(functions);
        surface = std::make_unique<MesaStage3DSurface>(egl, gl, 3);
        context = std::make_unique<MesaContext3D>(surface.get(), functions, uint32_t(kBestProfile));
        ASSERT_TRUE(context->initialize());
    }
    void TearDown() override {
        // The order matters: resources are released while their context lives, and the context
        // goes before the surface it holds by raw pointer. After a skipped SetUp all of this does
        // nothing.
        releaseResources();
        context.reset();
        surface.reset();
    }
    void releaseResources() {
        for (Resource3D* resource : resources) resource->release();
        // Emptied so that TearDown does not release the same resources again when a test has
        // called this between rounds.
        resources.clear();
    }
    template <typename Resource>
    Resource* keep(Resource* resource) {
        // Every pointer kept here is owed exactly one release().
        resources.push_back(resource);
        return resource;
    }

    // A buffer of `values` floats, `dwords` per vertex, all marked uploaded.
    VertexBufferCore* vertexBuffer(const std::vector<float>& values, uint32_t dwords, uint32_t usage = 0) {
        // 20 floats at 5 per vertex make 4 vertices with a stride of 20 bytes.
        const uint32_t vertices = uint32_t(values.size() / dwords);
        VertexBufferCore* buffer = keep(context->createVertexBuffer(vertices, dwords, usage, 0));
        EXPECT_TRUE(
            buffer->uploadBytes(reinterpret_cast<const uint8_t*>(values.data()), dwords * 4, 0, vertices));
        buffer->missing.markUploaded(0, vertices);
        return buffer;
    }
    IndexBufferCore* indexBuffer(const std::vector<uint16_t>& indices) {
        IndexBufferCore* buffer = keep(context->createIndexBuffer(uint32_t(indices.size()), 0));
        EXPECT_TRUE(buffer->upload16(indices.data(), 0, uint32_t(indices.size())));
        buffer->missing.markUploaded(0, uint32_t(indices.size()));
        return buffer;
    }
    ProgramCore* program(const VessikProgram& vertex, const VessikProgram& fragment) {
        ProgramCore* made = keep(context->createProgram());
        EXPECT_TRUE(made->uploadAndBind(vertex.data(), uint32_t(vertex.size()), fragment.data(),
                                        uint32_t(fragment.size()), nullptr));
        return made;
    }
    // Position from va0 (x, y, z), colour from fc0.
    ProgramCore* flatProgram() {
        VessikProgram fragment(kFragmentProgram);
        fragment.op(kMov, out(kOutput, 0), reg(kConstant, 0));
        return program(minimalVertex(), fragment);
    }
    void configure(bool depthAndStencil = true, uint32_t side = kSide) {
        ASSERT_TRUE(context->configureBackBuffer(side, side, 0, depthAndStencil, BackBufferScale{}));
    }
    // Fills fc0, the one constant that flatProgram reads.
    void setColor(float r, float g, float b, float a) {
        const float color[4] = {r, g, b, a};
        context->setProgramConstantsFromFloats(1, color, 0, 1, nullptr);
    }
    // A quad in clip space [x0, x1] x [y0, y1] at depth z, wound counter-clockwise on screen.
    void drawQuad(float x0, float y0, float x1, float y1, float z, bool clockwise = false) {
        // The corners run bottom left, bottom right, top right, top left. The clockwise form keeps
        // them and only reverses the index order of both triangles. The program and constants in
        // force are used, and stream 0 stays bound to this quad afterwards.
        VertexBufferCore* quad = vertexBuffer({x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z}, 3);
        IndexBufferCore* indices =
            clockwise ? indexBuffer({0, 2, 1, 0, 3, 2}) : indexBuffer({0, 1, 2, 0, 2, 3});
        ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
        EXPECT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    }
    void drawWholeTarget(float z = 0.0f) { drawQuad(-1, -1, 1, 1, z); }

    // The back buffer's pixel at (x, y), y counted from the top as scripts see it.
    Pixel pixelAt(uint32_t x, uint32_t y) {
        // Held until the return, so the bind and the read happen within one turn on the GL
        // context.
        GLContext3D::WorkScope scope(*context);
        EXPECT_TRUE(scope.usable());
        uint8_t rgba[4] = {};
        GLRenderTarget* target = context->backBuffer();
        // No byte read from GL can be -1, so this never matches an expected colour.
        if (!target) return {-1, -1, -1, -1};
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        // The bind above went past the context's state cache; without this the cache could skip a
        // bind that the next draw needs.
        context->setCachedFramebuffer(target->framebuffer);
        // GL counts rows from the bottom: in a target 32 high, y = 8 reads row 23.
        gl.glReadPixels(GLint(x), GLint(target->height - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    Stage3DGLFunctions functions;
    std::unique_ptr<MesaStage3DSurface> surface;
    std::unique_ptr<MesaContext3D> context;
    std::vector<Resource3D*> resources;
};

// Channels within one step of rounding.
inline bool near(const Pixel& a, const Pixel& b) {
    // Alpha is compared too. A difference of 2 still passes and 3 does not: 128 is near 130 but
    // not 131.
    for (int c = 0; c < 4; ++c)
        if (std::abs(a[c] - b[c]) > 2) return false;
    return true;
}

// Tests compare pixels through this so that a failure prints them readably, as in "(255,0,0,255)".
inline std::string text(const Pixel& p) {
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]) + ")";
}

}  // namespace stage3d::gltest
