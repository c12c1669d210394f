/*
 * Lets script-level tests check real rendered pixels instead of a mocked GL. SetUp fills the GL
 * function tables and makes the surface before the base world starts, because beforeStage passes
 * both to the component factory as borrowed references. A script request for a 3D context then
 * ends in a MesaContext3D on that surface, and the quad helpers drive it through script calls.
 * Teardown runs in the opposite order, so the surface outlives the player that draws on it.
 */
#pragma once
// Scripts over the Stage3D GL backend on a headless Mesa context: the player's Context3D
// is a Mesa context on a Stage3D surface of the test's EGL context, and texture upload
// workers get EGL contexts in its share group. Helpers draw a texture over the whole
// back buffer and read it back into a BitmapData.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display3D/Stage3DObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/ScriptVectors.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/stage3d/MesaContext3D.h"
#include "tests/stage3d/MesaStage3DSurface.h"
#include "tests/stage3d/VessikAssembler.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {
namespace mesastage3d {

using namespace stage3d::vessiktest;

// Upload workers get an EGL context in the share group of the context current on the
// main thread when the upload started; the context is released after its work finished.
class SharedContextPlayer : public coreplayer::CorePlayer {
public:
    using coreplayer::CorePlayer::CorePlayer;
    // Has to run on the thread that owns the main context, because EGL's current display and
    // context are per thread.
    void prepareWorkerGLContext() override {
        display = eglGetCurrentDisplay();
        mainContext = eglGetCurrentContext();
        EGLint configId = 0;
        eglQueryContext(display, mainContext, EGL_CONFIG_ID, &configId);
        // Matching on the config id selects exactly the config of the main context, so the
        // worker's context is created with the same one and can share with it.
        const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLint count = 0;
        eglChooseConfig(display, wanted, &config, 1, &count);
    }
    bool createWorkerGLContext() override {
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        worker = eglCreateContext(display, config, mainContext, attributes);
        // No surface is bound because a worker only uploads and never draws to a window or
        // pbuffer. A failure in either step is reported as false.
        return worker != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, worker);
    }
    void releaseWorkerGLContext() override {
        // Waits until the upload commands have completed while the context is still current.
        // Without it the main thread could sample the shared texture before its pixels arrive.
        glFinishEntry();
        // Unbinding comes first because EGL defers the destruction of a context that is still
        // current on a thread.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, worker);
        worker = EGL_NO_CONTEXT;
    }
    void glFinishEntry() {
        using Finish = void (*)();
        reinterpret_cast<Finish>(eglGetProcAddress("glFinish"))();
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    // There is one worker slot, so a worker's context must be released before the next one is
    // created.
    EGLContext mainContext = EGL_NO_CONTEXT, worker = EGL_NO_CONTEXT;
    EGLConfig config = nullptr;
};

class MesaStage3DPlatform final : public coreplayer::ComponentFactory {
public:
    // Both arguments are borrowed and must outlive the factory and the contexts it creates.
    MesaStage3DPlatform(render::Stage3DSurface* surface, stage3d::Stage3DGLFunctions& functions)
        : surface(surface), functions(functions) {}
    stage3d::Context3DCore* createContext3D(coreplayer::View*, uint32_t, int32_t profile, bool*,
                                            uint32_t) override {
        // A negative profile means none was chosen and becomes Standard, while zero and above pass
        // through unchanged: -1 gives Standard, 2 stays 2.
        return new stage3d::gltest::MesaContext3D(
            surface, functions, profile < 0 ? uint32_t(stage3d::Profile::Standard) : uint32_t(profile));
    }
    render::Stage3DSurface* surface;
    stage3d::Stage3DGLFunctions& functions;
};

// Opaque colours as 0xAARRGGBB, the layout getPixel32 returns.
inline constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class Stage3DMesaWorld : public PlayerStageWorld<SharedContextPlayer> {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so the base world is never set up; TearDown checks
        // for this.
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
// Stores each listed entry point in the member of gl that has the same name, looked up by that
// name as a string.
#define RESOLVE_ENTRY(type, name) gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));
        RENDER_GPU_CORE_GL_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
        functions.resolve(reinterpret_cast<stage3d::Stage3DGLFunctions::ProcAddress>(&eglGetProcAddress));
        ASSERT_TRUE(functions.complete());
        surface = std::make_unique<stage3d::vessiktest::MesaStage3DSurface>(egl, gl, 3);
        PlayerStageWorld::SetUp();
    }
    void beforeStage() override {
        player->setComponentFactory(std::make_unique<MesaStage3DPlatform>(surface.get(), functions));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        PlayerStageWorld::TearDown();
        // Only after the base teardown, since the factory and its contexts hold the raw pointer.
        surface.reset();
    }
    Atom readyContext() {
        const Atom target = get(get(stage, "stage3Ds"), "0");
        // Added before the request, so the creation event cannot be missed.
        call(target, "addEventListener", {text("context3DCreate"), listeners->listener("describer")});
        call(target, "requestContext3D", {text("auto"), text("standard")});
        // Completes the request directly, so the context exists on the next line without waiting
        // for the player to get to it.
        static_cast<Stage3DObject*>(atomObject(target))->createPendingContext(nullptr);
        const Atom context = get(target, "context3D");
        EXPECT_TRUE(isObjectAtom(context));
        // 32 x 32 without antialiasing, with depth and stencil. drawTextured and
        // expectFourQuarters rely on this size.
        call(context, "configureBackBuffer", {intToAtom(32), intToAtom(32), intToAtom(0), kTrueAtom});
        set(context, "enableErrorChecking", kTrueAtom);
        return context;
    }
    Atom bytes(const std::vector<uint8_t>& data) {
        const Atom array = keep(construct(definition("ByteArray", "vantor.utils")));
        set(array, "endian", text("littleEndian"));
        // Writes to the native array directly, so the data goes in as raw bytes whatever the
        // endian setting.
        static_cast<ByteArrayObject*>(atomObject(array))
            ->byteArray()
            .write(data.data(), uint32_t(data.size()));
        return array;
    }
    Atom numbers(const std::vector<double>& values) {
        return keep(numberVectorAtom(toplevel, values));
    }
    Atom indices(const std::vector<uint32_t>& values) {
        return keep(uintVectorAtom(toplevel, values));
    }
    // Red, green over blue, white, as blue, green, red, alpha bytes.
    Atom fourColours() {
        return bytes({0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255});
    }
    // Draws the whole back buffer with sampler 0 showing `texture`, texture coordinate
    // (0, 0) at the top-left, and reads it into a 32 x 32 BitmapData.
    BitmapDataObject* drawTextured(Atom context, Atom texture) {
        // Stage3D refuses to draw into a back buffer that has not been cleared since the last
        // present.
        call(context, "clear");
        drawTexturedQuad(context, texture, -1, 1, 1, -1);
        // Starts as transparent black, so a pixel the read-back misses matches none of the
        // expected colours.
        const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                           {intToAtom(32), intToAtom(32), kTrueAtom, number(0)}));
        call(context, "drawToBitmapData", {bitmap});
        return static_cast<BitmapDataObject*>(atomObject(bitmap));
    }
    // Draws the rectangle from (`left`, `top`) to (`right`, `bottom`) in clip
    // coordinates with sampler 0 showing `texture` (nearest, no mipmaps), texture
    // coordinate (0, 0) at the top-left.
    void drawTexturedQuad(Atom context, Atom texture, double left, double top, double right, double bottom) {
        // Four corners of five numbers each: x, y, z, then u, v. This method does not clear, so
        // several quads can be drawn after one clear.
        const Atom quad = call(context, "createVertexBuffer", {intToAtom(4), intToAtom(5)});
        call(quad, "uploadFromVector",
             {numbers(
                  {left, top, 0, 0, 0, right, top, 0, 1, 0, right, bottom, 0, 1, 1, left, bottom, 0, 0, 1}),
              intToAtom(0), intToAtom(4)});
        const Atom triangles = call(context, "createIndexBuffer", {intToAtom(6)});
        // Two triangles that share the diagonal from top-left to bottom-right.
        call(triangles, "uploadFromVector", {indices({0, 1, 2, 0, 2, 3}), intToAtom(0), intToAtom(6)});
        VessikProgram vertex(kVertexProgram);
        // The position goes through without a matrix, which is why the corners are given in clip
        // coordinates.
        vertex.op(kMov, out(kOutput, 0), reg(kAttribute, 0));
        vertex.op(kMov, out(kVarying, 0), reg(kAttribute, 1));
        VessikProgram fragment(kFragmentProgram);
        fragment.op(kTex, out(kTemporary, 0), reg(kVarying, 0),
                    sampler({.number = 0, .mipmapping = 0, .filter = 0}));
        fragment.op(kMov, out(kOutput, 0), reg(kTemporary, 0));
        const Atom program = call(context, "createProgram");
        call(program, "upload", {bytes(vertex.bytes), bytes(fragment.bytes)});
        call(context, "setProgram", {program});
        call(context, "setVertexBufferAt", {intToAtom(0), quad, intToAtom(0), text("float3")});
        // The offset counts in numbers, not bytes: u and v follow the three position values.
        call(context, "setVertexBufferAt", {intToAtom(1), quad, intToAtom(3), text("float2")});
        // The texture, buffers and program stay set on the context after the draw.
        call(context, "setTextureAt", {intToAtom(0), texture});
        call(context, "drawTriangles", {triangles});
    }
    // Samples the middle of each 16-pixel quarter, away from the texel borders. With a 2 x 2
    // texture, pixel 8 has u = 8.5 / 32, about 0.27, in the first texel; pixel 24 has about 0.77,
    // in the second.
    void expectFourQuarters(BitmapDataObject* bitmap) {
        render::BitmapDataCore& pixels = *bitmap->sharedCore();
        EXPECT_EQ(pixels.getPixel32(8, 8), kRed);
        EXPECT_EQ(pixels.getPixel32(24, 8), kGreen);
        EXPECT_EQ(pixels.getPixel32(8, 24), kBlue);
        EXPECT_EQ(pixels.getPixel32(24, 24), kWhite);
    }

    // Declared first so that it is destroyed last, after the surface built on it.
    gputest::HeadlessEGL egl{4, 4};
    render::GLFunctions gl;
    stage3d::Stage3DGLFunctions functions;
    std::unique_ptr<stage3d::vessiktest::MesaStage3DSurface> surface;
};

}  // namespace mesastage3d
}  // namespace Quenvar
