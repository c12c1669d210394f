// Textures from scripts on the GL backend over Mesa: a 2 x 2 texture of four colours
// uploaded from a ByteArray, synchronously or on a worker thread whose own GL context
// shares the main context's objects, is sampled by a real draw onto the back buffer and
// read back into a BitmapData with drawToBitmapData. A video texture's picture, handed in
// as a camera hands its pictures, is drawn the same way once the next draw latched it,
// and so is a picture of a Spark stream a script appends to a NetStream shown by the
// texture.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display3D/Stage3DObject.h"
#include "api/display3D/Texture3DObject.h"
#include "api/display3D/TextureVideo3DObject.h"
#include "api/media/CameraObject.h"
#include "api/net/NetStreamObject.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "media/camera/CoreCamera.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "stage3d/core/TextureCore.h"
#include "tests/api/CameraWorld.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/ScriptVectors.h"
#include "tests/api/SparkPictures.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/stage3d/MesaContext3D.h"
#include "tests/stage3d/MesaStage3DSurface.h"
#include "tests/stage3d/VessikAssembler.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {
namespace {

using namespace stage3d::vessiktest;

// Upload workers get an EGL context in the share group of the context current on the
// main thread when the upload started; the context is released after its work finished.
class SharedContextPlayer : public coreplayer::CorePlayer {
public:
    using coreplayer::CorePlayer::CorePlayer;
    void prepareWorkerGLContext() override {
        display = eglGetCurrentDisplay();
        mainContext = eglGetCurrentContext();
        EGLint configId = 0;
        eglQueryContext(display, mainContext, EGL_CONFIG_ID, &configId);
        const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLint count = 0;
        eglChooseConfig(display, wanted, &config, 1, &count);
    }
    bool createWorkerGLContext() override {
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        worker = eglCreateContext(display, config, mainContext, attributes);
        return worker != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, worker);
    }
    void releaseWorkerGLContext() override {
        glFinishEntry();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, worker);
        worker = EGL_NO_CONTEXT;
    }
    void glFinishEntry() {
        using Finish = void (*)();
        reinterpret_cast<Finish>(eglGetProcAddress("glFinish"))();
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext mainContext = EGL_NO_CONTEXT, worker = EGL_NO_CONTEXT;
    EGLConfig config = nullptr;
};

class MesaStage3DPlatform final : public coreplayer::ComponentFactory {
public:
    MesaStage3DPlatform(render::Stage3DSurface* surface, stage3d::Stage3DGLFunctions& functions)
        : surface(surface), functions(functions) {}
    stage3d::Context3DCore* createContext3D(coreplayer::View*, uint32_t, int32_t profile, bool*,
                                            uint32_t) override {
        return new stage3d::gltest::MesaContext3D(
            surface, functions, profile < 0 ? uint32_t(stage3d::Profile::Standard) : uint32_t(profile));
    }
    render::Stage3DSurface* surface;
    stage3d::Stage3DGLFunctions& functions;
};

// The platform's cameras with the Mesa Stage3D devices.
class MesaCameraPlatform final : public coreplayer::ComponentFactory {
public:
    MesaCameraPlatform(render::Stage3DSurface* surface, stage3d::Stage3DGLFunctions& functions)
        : stage3D(surface, functions) {}
    coreplayer::CameraCompanion* createCameraCompanion(ClassClosure* cameraClass) override {
        return platform.createCameraCompanion(cameraClass);
    }
    stage3d::Context3DCore* createContext3D(coreplayer::View* view, uint32_t renderMode, int32_t profile,
                                            bool* pending, uint32_t index) override {
        return stage3D.createContext3D(view, renderMode, profile, pending, index);
    }
    ios::CTComponentFactory platform;
    MesaStage3DPlatform stage3D;
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class Stage3DTexturesOnMesa : public PlayerStageWorld<SharedContextPlayer> {
protected:
    void SetUp() override {
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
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
        surface.reset();
    }
    Atom readyContext() {
        const Atom target = get(get(stage, "stage3Ds"), "0");
        call(target, "addEventListener", {text("context3DCreate"), listeners->listener("describer")});
        call(target, "requestContext3D", {text("auto"), text("standard")});
        static_cast<Stage3DObject*>(atomObject(target))->createPendingContext(nullptr);
        const Atom context = get(target, "context3D");
        EXPECT_TRUE(isObjectAtom(context));
        call(context, "configureBackBuffer", {intToAtom(32), intToAtom(32), intToAtom(0), kTrueAtom});
        set(context, "enableErrorChecking", kTrueAtom);
        return context;
    }
    Atom bytes(const std::vector<uint8_t>& data) {
        const Atom array = keep(construct(definition("ByteArray", "vantor.utils")));
        set(array, "endian", text("littleEndian"));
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
        const Atom quad = call(context, "createVertexBuffer", {intToAtom(4), intToAtom(5)});
        call(quad, "uploadFromVector",
             {numbers({-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1, -1, -1, 0, 0, 1}), intToAtom(0),
              intToAtom(4)});
        const Atom triangles = call(context, "createIndexBuffer", {intToAtom(6)});
        call(triangles, "uploadFromVector", {indices({0, 1, 2, 0, 2, 3}), intToAtom(0), intToAtom(6)});
        VessikProgram vertex(kVertexProgram);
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
        call(context, "setVertexBufferAt", {intToAtom(1), quad, intToAtom(3), text("float2")});
        call(context, "setTextureAt", {intToAtom(0), texture});
        call(context, "clear");
        call(context, "drawTriangles", {triangles});
        const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                           {intToAtom(32), intToAtom(32), kTrueAtom, number(0)}));
        call(context, "drawToBitmapData", {bitmap});
        return static_cast<BitmapDataObject*>(atomObject(bitmap));
    }
    void expectFourQuarters(BitmapDataObject* bitmap) {
        render::BitmapDataCore& pixels = *bitmap->sharedCore();
        EXPECT_EQ(pixels.getPixel32(8, 8), kRed);
        EXPECT_EQ(pixels.getPixel32(24, 8), kGreen);
        EXPECT_EQ(pixels.getPixel32(8, 24), kBlue);
        EXPECT_EQ(pixels.getPixel32(24, 24), kWhite);
    }

    gputest::HeadlessEGL egl{4, 4};
    render::GLFunctions gl;
    stage3d::Stage3DGLFunctions functions;
    std::unique_ptr<stage3d::vessiktest::MesaStage3DSurface> surface;
};

TEST_F(Stage3DTexturesOnMesa, AByteArrayUploadIsSampledByADrawAndReadBack) {
    const Atom context = readyContext();
    const Atom texture =
        call(context, "createTexture", {intToAtom(2), intToAtom(2), text("bgra"), kFalseAtom, intToAtom(0)});
    call(texture, "uploadFromByteArray", {fourColours(), intToAtom(0)});
    expectFourQuarters(drawTextured(context, texture));
}

TEST_F(Stage3DTexturesOnMesa, AnUploadOnAWorkerContextIsSampledOnceReported) {
    const Atom context = readyContext();
    const Atom texture =
        call(context, "createTexture", {intToAtom(2), intToAtom(2), text("bgra"), kFalseAtom, intToAtom(0)});
    call(texture, "addEventListener", {text("textureReady"), listeners->listener("describer")});
    call(texture, "uploadFromByteArrayAsync", {fourColours(), intToAtom(0)});
    auto* object = static_cast<Texture3DObject*>(atomObject(texture));
    while (!object->uploadResultReady()) std::this_thread::yield();
    static_cast<Stage3DObject*>(atomObject(get(get(stage, "stage3Ds"), "0")))->createPendingContext(nullptr);
    EXPECT_EQ(object->uploadState(), Texture3DObject::kDone);
    expectFourQuarters(drawTextured(context, texture));
}

TEST_F(Stage3DTexturesOnMesa, AVideoTexturePictureIsLatchedByTheNextDrawAndReadBack) {
    const Atom context = readyContext();
    const Atom texture = call(context, "createVideoTexture");
    auto* object = static_cast<TextureVideo3DObject*>(atomObject(texture));
    // Red, green over blue, white, as the camera's 0xAARRGGBB words.
    const uint32_t first[] = {kRed, kGreen, kBlue, kWhite};
    object->viewer().showPicture(first, 2, 2);
    expectFourQuarters(drawTextured(context, texture));

    // The next picture replaces it at the next draw; a draw without a new picture keeps it.
    const uint32_t second[] = {kWhite, kBlue, kGreen, kRed};
    object->viewer().showPicture(second, 2, 2);
    for (int draw = 0; draw < 2; ++draw) {
        render::BitmapDataCore& pixels = *drawTextured(context, texture)->sharedCore();
        EXPECT_EQ(pixels.getPixel32(8, 8), kWhite) << draw;
        EXPECT_EQ(pixels.getPixel32(24, 8), kBlue) << draw;
        EXPECT_EQ(pixels.getPixel32(8, 24), kGreen) << draw;
        EXPECT_EQ(pixels.getPixel32(24, 24), kRed) << draw;
    }
    call(texture, "dispose");
}

// The FLV is ffmpeg's Spark encoding of 32 x 32 pictures; what the engine's own Spark
// decoder gives for them is the oracle of the sampled texels (nearest filtering, one
// back-buffer pixel per texel).
TEST_F(Stage3DTexturesOnMesa, AnAppendedSparkStreamIsSampledThroughAVideoTexture) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    constexpr int32_t kSide = 32, kFrames = 4;
    const auto flv = mediatest::scratchPath("video-texture-stream.flv");
    ASSERT_TRUE(mediatest::runFfmpeg("-f lavfi -i testsrc2=size=32x32:rate=25 -frames:v " +
                                     std::to_string(kFrames) + " -an -c:v flv -q:v 4 -g 4 " + flv.string()));
    const std::vector<uint8_t> file = mediatest::readFile(flv);
    std::vector<std::vector<uint8_t>> coded;
    for (const std::vector<uint8_t>& payload : mediatest::flvVideoPayloads(file))
        coded.emplace_back(payload.begin() + 1, payload.end());
    const auto pictures = sparkPictures(coded, kSide, kSide, 0);
    ASSERT_EQ(pictures.size(), size_t(kFrames));

    const Atom context = readyContext();
    const Atom texture = call(context, "createVideoTexture");
    auto* object = static_cast<TextureVideo3DObject*>(atomObject(texture));
    const Atom connection = keep(construct(definition("NetConnection", "vantor.net")));
    call(connection, "connect", {kNullObjectAtom});
    const Atom stream = keep(construct(definition("NetStream", "vantor.net"), {connection}));
    call(texture, "attachNetStream", {stream});
    call(stream, "play", {kNullObjectAtom});
    call(stream, "appendBytesAction", {text("resetBegin")});
    call(stream, "appendBytes", {bytes(file)});
    call(stream, "appendBytesAction", {text("endSequence")});

    // The decoder threads work on their own time: the player steps until the texture
    // took a picture.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (object->resource()->frameWidth == 0 && std::chrono::steady_clock::now() < giveUp) {
        player->processNetConnections();
        std::this_thread::yield();
    }
    ASSERT_EQ(object->resource()->frameWidth, uint32_t(kSide));
    EXPECT_EQ(get(texture, "videoWidth"), intToAtom(kSide));

    render::BitmapDataCore& drawn = *drawTextured(context, texture)->sharedCore();
    int shown = -1;
    for (size_t index = 0; index < pictures.size() && shown < 0; ++index) {
        bool matches = true;
        for (int32_t y = 0; y < kSide && matches; ++y)
            for (int32_t x = 0; x < kSide && matches; ++x)
                matches = (drawn.getPixel32(x, y) | 0xFF000000u) ==
                          (pictures[index][size_t(y * kSide + x)] | 0xFF000000u);
        if (matches) shown = int(index);
    }
    EXPECT_GE(shown, 0) << "the texture shows a picture of the stream";
    call(stream, "dispose");
    call(texture, "dispose");
}

class Stage3DCameraOnMesa : public CameraWorld<Stage3DTexturesOnMesa> {
protected:
    void beforeStage() override {
        CameraWorld<Stage3DTexturesOnMesa>::beforeStage();
        player->setComponentFactory(std::make_unique<MesaCameraPlatform>(surface.get(), functions));
    }
    // Moves the clock on by a frame interval until the camera list has taken a newer
    // frame; false when none came.
    bool takeNextFrame(coreplayer::CoreCamera& device) {
        const int32_t front = device.frontIndex();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const uint64_t before = device.lastFrameTime();
            clock.advance(67 * kMillisecond);
            while (device.lastFrameTime() == before && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            player->cameras().updateAll();
            if (device.frontIndex() != front) return true;
        }
        return false;
    }
};

// The capture stand-in's frame n has B = x, G = y and R = n at pixel (x, y): a camera
// frame sampled through a video texture shows one frame's red everywhere, with blue
// rising left to right and green rising top to bottom.
TEST_F(Stage3DCameraOnMesa, ACameraFrameIsSampledThroughAVideoTexture) {
    const Atom context = readyContext();
    const Atom texture = call(context, "createVideoTexture");
    auto* object = static_cast<TextureVideo3DObject*>(atomObject(texture));
    const Atom camera = keep(call(definition("Camera", "vantor.media"), "getCamera"));
    ASSERT_TRUE(isObjectAtom(camera));
    call(texture, "attachCamera", {camera});
    coreplayer::CoreCamera& device = *static_cast<CameraObject*>(atomObject(camera))->getDevice();
    player->cameras().updateAll();
    for (int frame = 0; frame < 3 && object->resource()->frameWidth == 0; ++frame)
        ASSERT_TRUE(takeNextFrame(device));
    ASSERT_GT(object->resource()->frameWidth, 0u);

    render::BitmapDataCore& drawn = *drawTextured(context, texture)->sharedCore();
    const uint32_t red = (drawn.getPixel32(0, 0) >> 16) & 0xFF;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t pixel = drawn.getPixel32(x, y);
            ASSERT_EQ((pixel >> 16) & 0xFF, red) << x << "," << y << ": one frame";
            EXPECT_EQ(pixel >> 24, 0xFFu);
            if (x > 0) {
                EXPECT_GT(pixel & 0xFF, drawn.getPixel32(x - 1, y) & 0xFF) << x << "," << y;
            }
            if (y > 0) {
                EXPECT_GT((pixel >> 8) & 0xFF, (drawn.getPixel32(x, y - 1) >> 8) & 0xFF) << x << "," << y;
            }
        }
    call(texture, "attachCamera", {kNullObjectAtom});
    call(texture, "dispose");
}

}  // namespace
}  // namespace Quenvar
