// A 1024 x 1024 BGRA texture uploaded once a frame while a Stage3D drawing loop runs (a
// clear and 500 draws a frame into a 256x256 back buffer) on Mesa's llvmpipe.
// - DrawLoopFrame: the frame alone.
// - Context3DUploadFrame: the synchronous upload first (the core's `uploadPixels` on the
//   main thread, as uploadFromByteArray does: the BGRA level converted and written).
// - PlainGLESUploadFrame, the peer: the same pixels, already in GL's RGBA order, written
//   with one glTexSubImage2D into a texture of the same size, then the frame.
// - AsyncUploadFrame: the caller's part of an asynchronous upload, as
//   uploadFromByteArrayAsync takes it: the pixels copied for the job and handed to a
//   worker whose GL context shares the main one's objects, then the frame; the worker
//   converts and writes the level beside the loop. The wait for the worker is not timed.
// Frames are waited for with glFinish and timed by the wall. The asynchronous frame
// over the frame alone is what the caller pays for an upload it does not wait for.
//
// Mesa's threads are fixed at one (LP_NUM_THREADS=1 unless set); run under
// `taskset -c 0` for the one-core figure, where the worker and the loop share the core.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Context3DDrawScene.h"
#include "bench/RatioReporter.h"
#include "stage3d/core/Context3DTypes.h"
#include "stage3d/core/TextureCore.h"

namespace {

using bench::Context3DDrawScene;

constexpr int kDrawsPerFrame = 500;
constexpr uint32_t kTextureSide = 1024;
constexpr int64_t kRowBytes = int64_t(kTextureSide) * 4;

// An uploader thread with its own context in the main context's share group: each job
// is one level written as a worker upload writes it, then waited for with glFinish.
class UploadWorker {
public:
    UploadWorker(stage3d::Texture2DCore* texture) : m_texture(texture) {
        m_display = eglGetCurrentDisplay();
        EGLContext shared = eglGetCurrentContext();
        EGLint configId = 0;
        eglQueryContext(m_display, shared, EGL_CONFIG_ID, &configId);
        const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(m_display, wanted, &config, 1, &count);
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        m_context = eglCreateContext(m_display, config, shared, attributes);
        m_finish = reinterpret_cast<PFNGLFINISHPROC>(eglGetProcAddress("glFinish"));
        if (m_context != EGL_NO_CONTEXT) m_thread = std::thread([this] { run(); });
    }
    ~UploadWorker() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    }
    bool ready() const { return m_thread.joinable(); }
    // The caller's part: the pixels copied for the job, and the worker woken.
    void post(const std::vector<uint8_t>& pixels) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_job.assign(pixels.begin(), pixels.end());
        m_pending = true;
        m_changed.notify_all();
    }
    bool waitDone() {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return !m_pending; });
        return m_uploaded;
    }

private:
    void run() {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        std::unique_lock<std::mutex> hold(m_mutex);
        for (;;) {
            m_changed.wait(hold, [this] { return m_pending || m_stopping; });
            if (m_stopping) break;
            hold.unlock();
            m_texture->uploadLevel = 0;
            const bool uploaded =
                m_texture->uploadPixels(m_job.data(), kRowBytes, stage3d::kFormatBgra, int32_t(kTextureSide),
                                        int32_t(kTextureSide), false, true);
            m_finish();
            hold.lock();
            m_uploaded = uploaded;
            m_pending = false;
            m_changed.notify_all();
        }
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    stage3d::Texture2DCore* m_texture;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    PFNGLFINISHPROC m_finish = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_job;
    bool m_pending = false, m_stopping = false, m_uploaded = false;
    std::thread m_thread;
};

struct UploadScene {
    UploadScene() : draws(kDrawsPerFrame), bgra(size_t(kRowBytes) * kTextureSide), rgba(bgra.size()) {
        if (!draws.ready) return;
        for (size_t i = 0; i < bgra.size(); i += 4) {
            const uint32_t pixel = uint32_t(i / 4);
            bgra[i] = uint8_t(pixel);
            bgra[i + 1] = uint8_t(pixel >> 8);
            bgra[i + 2] = uint8_t(pixel >> 16);
            bgra[i + 3] = 255;
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = 255;
        }
        texture = draws.context->createTexture(kTextureSide, kTextureSide, stage3d::kFormatBgra, false, 0);
        if (!texture || !contextUpload()) return;
        const render::GLFunctions& gl = draws.gl;
        gl.glGenTextures(1, &peerTexture);
        gl.glBindTexture(GL_TEXTURE_2D, peerTexture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
        forgetGLState();
        worker = std::make_unique<UploadWorker>(texture);
        ready = worker->ready();
    }
    ~UploadScene() {
        worker.reset();
        if (peerTexture) draws.gl.glDeleteTextures(1, &peerTexture);
        if (texture) texture->release();
    }
    bool contextUpload() {
        texture->uploadLevel = 0;
        return texture->uploadPixels(bgra.data(), kRowBytes, stage3d::kFormatBgra, int32_t(kTextureSide),
                                     int32_t(kTextureSide), false, false);
    }
    void plainUpload() {
        const render::GLFunctions& gl = draws.gl;
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, peerTexture);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureSide, kTextureSide, GL_RGBA, GL_UNSIGNED_BYTE,
                           rgba.data());
        forgetGLState();
    }
    // The backend's state cache no longer matches GL after plain calls.
    void forgetGLState() {
        render::DisplayGPULockScope other(&draws.surface->lock, render::GpuLockOperation::Presentation, this);
    }

    Context3DDrawScene draws;
    std::vector<uint8_t> bgra, rgba;
    stage3d::Texture2DCore* texture = nullptr;
    GLuint peerTexture = 0;
    std::unique_ptr<UploadWorker> worker;
    bool ready = false;
};

std::unique_ptr<UploadScene> s_scene;

void DrawLoopFrame(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(s_scene->draws.contextFrame());
}
BENCHMARK(DrawLoopFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void Context3DUploadFrame(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(s_scene->contextUpload());
        benchmark::DoNotOptimize(s_scene->draws.contextFrame());
    }
}
BENCHMARK(Context3DUploadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainGLESUploadFrame(benchmark::State& state) {
    for (auto _ : state) {
        s_scene->plainUpload();
        benchmark::DoNotOptimize(s_scene->draws.contextFrame());
    }
}
BENCHMARK(PlainGLESUploadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void AsyncUploadFrame(benchmark::State& state) {
    for (auto _ : state) {
        s_scene->worker->post(s_scene->bgra);
        benchmark::DoNotOptimize(s_scene->draws.contextFrame());
        state.PauseTiming();
        if (!s_scene->worker->waitDone()) state.SkipWithError("the worker's upload failed");
        state.ResumeTiming();
    }
}
BENCHMARK(AsyncUploadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_scene = std::make_unique<UploadScene>();
    int status = 0;
    if (!s_scene->draws.context) {
        std::printf("no Mesa GLES context: nothing measured\n");
    } else if (!s_scene->ready) {
        std::printf("the scene did not draw or the texture did not upload\n");
        status = 1;
    } else {
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kWall);
        reporter.addPair("frame with a 1024x1024 Context3D upload over the same with one glTexSubImage2D",
                         "Context3DUploadFrame/real_time", "PlainGLESUploadFrame/real_time");
        reporter.addPair("frame with an asynchronous upload's part of the caller over the frame alone",
                         "AsyncUploadFrame/real_time", "DrawLoopFrame/real_time");
        reporter.addPair("frame with a synchronous upload over the frame alone",
                         "Context3DUploadFrame/real_time", "DrawLoopFrame/real_time");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    s_scene.reset();
    benchmark::Shutdown();
    return status;
}
