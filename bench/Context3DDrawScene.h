#pragma once
// A Stage3D scene on Mesa's llvmpipe for the GPU benchmarks: a 256x256 back buffer, a
// program that offsets its vertices by a vertex constant and fills with a fragment
// constant, 16 small quads' vertex buffers and one index buffer. A frame is a clear and
// `drawsPerFrame` draws, each taking another vertex buffer and new constants, waited for
// with glFinish; `plainFrame` does the same work as plain GL ES calls on the backend's
// GL objects. `context` is null where Mesa makes no context, and `ready` false when the
// first frame did not draw.

#include <EGL/egl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "stage3d/gles/GLIndexBuffer.h"
#include "stage3d/gles/GLProgram3D.h"
#include "stage3d/gles/GLVertexBuffer.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/stage3d/MesaContext3D.h"
#include "tests/stage3d/MesaStage3DSurface.h"
#include "tests/stage3d/VessikAssembler.h"

namespace bench {

using namespace stage3d;
using namespace stage3d::vessiktest;

inline constexpr int kBuffers = 16;
inline constexpr uint32_t kSide = 256;

struct Context3DDrawScene {
    explicit Context3DDrawScene(int drawsPerFrame) : drawsPerFrame(drawsPerFrame) {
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
        for (int d = 0; d < drawsPerFrame; ++d) {
            offsets.push_back(
                {-1.0f + 1.9f * float(d % 50) / 50.0f, -1.0f + 1.9f * float(d / 50) / 40.0f, 0, 0});
            colours.push_back({float(d % 7) / 7.0f, float(d % 11) / 11.0f, float(d % 13) / 13.0f, 1});
        }
        ready = contextFrame();
    }
    ~Context3DDrawScene() {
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
        for (int d = 0; d < drawsPerFrame; ++d) {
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
        for (int d = 0; d < drawsPerFrame; ++d) {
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
    int drawsPerFrame;
    bool ready = false;
};

}  // namespace bench
