// A Stage3D frame of 2,000 draws on Mesa's llvmpipe: each draw takes another of 16
// vertex buffers and new vertex and fragment constants (a position offset and a colour)
// and draws a small quad into a 256x256 back buffer.
// - Context3DFrame: through the GL Context3D backend (setVertexBufferAt,
//   setProgramConstantsFromFloats twice, drawTriangles), the frame cleared first.
// - PlainGLESFrame: the same work as plain GL ES calls on the same GL objects (the
//   program the backend linked, its buffers and framebuffer): per draw one buffer bind,
//   one attribute pointer, two uniforms and the draw call.
// Each frame is waited for with glFinish and timed by the wall. Aim: the Context3D frame
// at most 1.5 times the plain one.
//
// Mesa's threads are fixed at one (LP_NUM_THREADS=1 unless set); run under
// `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/RatioReporter.h"
#include "stage3d/gles/GLIndexBuffer.h"
#include "stage3d/gles/GLProgram3D.h"
#include "stage3d/gles/GLVertexBuffer.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/stage3d/MesaContext3D.h"
#include "tests/stage3d/MesaStage3DSurface.h"
#include "tests/stage3d/VessikAssembler.h"

namespace {

using namespace stage3d;
using namespace stage3d::vessiktest;

constexpr int kDrawsPerFrame = 2000;
constexpr int kBuffers = 16;
constexpr uint32_t kSide = 256;

struct Scene {
    Scene() {
        if (!egl.ready() || !egl.makeCurrent()) return;
        gl.resolve(reinterpret_cast<Stage3DGLFunctions::ProcAddress>(&eglGetProcAddress));
        finish = reinterpret_cast<PFNGLFINISHPROC>(eglGetProcAddress("glFinish"));
        surface = std::make_unique<MesaStage3DSurface>(egl, gl, 3);
        context = std::make_unique<gltest::MesaContext3D>(surface.get(), gl, uint32_t(Profile::Standard));
        if (!context->initialize() ||
            !context->configureBackBuffer(kSide, kSide, 0, false, BackBufferScale{}))
            return;
        VessikProgram vertex(kVertexProgram);
        vertex.op(kAdd, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));
        VessikProgram fragment(kFragmentProgram);
        fragment.op(kMov, out(kOutput, 0), reg(kConstant, 0));
        program = static_cast<GLProgram3D*>(context->createProgram());
        if (!program->uploadAndBind(vertex.data(), uint32_t(vertex.size()), fragment.data(),
                                    uint32_t(fragment.size()), nullptr))
            return;
        context->setProgram(program);
        for (int b = 0; b < kBuffers; ++b) {
            const float size = 0.02f + 0.001f * float(b);
            const float corners[12] = {0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0};
            auto* buffer = static_cast<GLVertexBuffer*>(context->createVertexBuffer(4, 3, 0, 0));
            buffer->uploadBytes(reinterpret_cast<const uint8_t*>(corners), 12, 0, 4);
            buffer->missing.markUploaded(0, 4);
            buffers.push_back(buffer);
        }
        indices = context->createIndexBuffer(6, 0);
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        indices->upload16(order, 0, 6);
        indices->missing.markUploaded(0, 6);
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            offsets.push_back(
                {-1.0f + 1.9f * float(d % 50) / 50.0f, -1.0f + 1.9f * float(d / 50) / 40.0f, 0, 0});
            colours.push_back({float(d % 7) / 7.0f, float(d % 11) / 11.0f, float(d % 13) / 13.0f, 1});
        }
        ready = contextFrame();
    }
    ~Scene() {
        if (!context) return;
        context->setProgram(nullptr);
        for (Resource3D* buffer : buffers) buffer->release();
        if (indices) indices->release();
        if (program) program->release();
        context.reset();
    }

    bool contextFrame() {
        if (!context->clear(0, kClearAll, false, 0, 0, 0, 1, 1)) return false;
        bool drawn = true;
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            context->setVertexBufferAt(0, buffers[size_t(d % kBuffers)], 0, uint32_t(VertexFormat::Float3),
                                       nullptr);
            context->setProgramConstantsFromFloats(0, offsets[size_t(d)].data(), 0, 1, nullptr);
            context->setProgramConstantsFromFloats(1, colours[size_t(d)].data(), 0, 1, nullptr);
            drawn &= context->drawTriangles(indices, 2, 0, false, 0, false);
        }
        finish();
        return drawn;
    }

    // The same frame as plain calls on the backend's GL objects.
    void plainFrame() {
        const VessikUniformTable& table = *program->glslProgram->vessikUniforms();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, context->backBuffer()->framebuffer);
        gl.glViewport(0, 0, kSide, kSide);
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glUseProgram(program->glslProgram->program());
        gl.glEnableVertexAttribArray(0);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLIndexBuffer*>(indices)->storage.bufferName);
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[size_t(d % kBuffers)]->storage.bufferName);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            gl.glUniform4fv(table.vertexConstants[0], 1, offsets[size_t(d)].data());
            gl.glUniform4fv(table.fragmentConstants[0], 1, colours[size_t(d)].data());
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        finish();
        // The backend's cache no longer matches GL.
        render::DisplayGPULockScope other(&surface->lock, render::GpuLockOperation::Presentation, this);
    }

    gputest::HeadlessEGL egl{4, 4};
    Stage3DGLFunctions gl;
    PFNGLFINISHPROC finish = nullptr;
    std::unique_ptr<MesaStage3DSurface> surface;
    std::unique_ptr<gltest::MesaContext3D> context;
    GLProgram3D* program = nullptr;
    std::vector<GLVertexBuffer*> buffers;
    IndexBufferCore* indices = nullptr;
    std::vector<std::array<float, 4>> offsets, colours;
    bool ready = false;
};

std::unique_ptr<Scene> s_scene;

void Context3DFrame(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(s_scene->contextFrame());
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(Context3DFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainGLESFrame(benchmark::State& state) {
    for (auto _ : state) s_scene->plainFrame();
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(PlainGLESFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_scene = std::make_unique<Scene>();
    int status = 0;
    if (!s_scene->context) {
        std::printf("no Mesa GLES context: nothing measured\n");
    } else if (!s_scene->ready) {
        std::printf("the Context3D frame did not draw\n");
        status = 1;
    } else {
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kWall);
        reporter.addPair("Context3D frame of 2,000 draws over the same plain GL ES calls",
                         "Context3DFrame/real_time", "PlainGLESFrame/real_time");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    s_scene.reset();
    benchmark::Shutdown();
    return status;
}
