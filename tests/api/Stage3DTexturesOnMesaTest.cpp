// Textures from scripts on the GL backend over Mesa: a 2 x 2 texture of four colours
// uploaded from a ByteArray, synchronously or on a worker thread whose own GL context
// shares the main context's objects, is sampled by a real draw onto the back buffer and
// read back into a BitmapData with drawToBitmapData. A video texture's picture, handed in
// as a camera hands its pictures, is drawn the same way once the next draw latched it,
// and so is a picture of a Spark stream a script appends to a NetStream shown by the
// texture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/display3D/Texture3DObject.h"
#include "api/display3D/TextureVideo3DObject.h"
#include "api/media/CameraObject.h"
#include "api/net/NetStreamObject.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "media/camera/CoreCamera.h"
#include "stage3d/core/TextureCore.h"
#include "tests/api/CameraWorld.h"
#include "tests/api/SparkPictures.h"
#include "tests/api/Stage3DMesaWorld.h"
#include "tests/media/FfmpegOracle.h"

namespace Quenvar {
namespace {

using namespace stage3d::vessiktest;
using mesastage3d::kBlue;
using mesastage3d::kGreen;
using mesastage3d::kRed;
using mesastage3d::kWhite;
using mesastage3d::MesaStage3DPlatform;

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

class Stage3DTexturesOnMesa : public mesastage3d::Stage3DMesaWorld {};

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

// A 1024 x 1024 texture uploads on its worker while the main thread goes on drawing
// with another texture; once reported it samples as uploaded: texel (u, v) has blue
// u mod 256, green v mod 256 and red the high bits of both, and each back-buffer pixel
// (x, y) shows texel (32 x + 16, 32 y + 16).
TEST_F(Stage3DTexturesOnMesa, ALargeTextureUploadsOnAWorkerWhileTheMainThreadDraws) {
    constexpr uint32_t kLarge = 1024;
    auto texel = [](uint32_t u, uint32_t v) {
        return 0xFF000000u | ((u >> 8) << 4 | (v >> 8)) << 16 | (v & 0xFF) << 8 | (u & 0xFF);
    };
    const Atom context = readyContext();
    const Atom small =
        call(context, "createTexture", {intToAtom(2), intToAtom(2), text("bgra"), kFalseAtom, intToAtom(0)});
    call(small, "uploadFromByteArray", {fourColours(), intToAtom(0)});
    const Atom large = call(context, "createTexture",
                            {intToAtom(kLarge), intToAtom(kLarge), text("bgra"), kFalseAtom, intToAtom(0)});
    call(large, "addEventListener", {text("textureReady"), listeners->listener("describer")});
    std::vector<uint8_t> pixels(size_t(kLarge) * kLarge * 4);
    for (uint32_t v = 0; v < kLarge; ++v)
        for (uint32_t u = 0; u < kLarge; ++u) {
            const uint32_t word = texel(u, v);
            std::memcpy(&pixels[(size_t(v) * kLarge + u) * 4], &word, 4);
        }
    call(large, "uploadFromByteArrayAsync", {bytes(pixels), intToAtom(0)});
    auto* object = static_cast<Texture3DObject*>(atomObject(large));
    int frames = 0;
    do {
        expectFourQuarters(drawTextured(context, small));
        ++frames;
    } while (!object->uploadResultReady());
    static_cast<Stage3DObject*>(atomObject(get(get(stage, "stage3Ds"), "0")))->createPendingContext(nullptr);
    EXPECT_EQ(object->uploadState(), Texture3DObject::kDone) << frames << " frames";
    const std::vector<std::string>& heard = ListenerLog::ofThisThread().descriptions;
    EXPECT_EQ(
        std::count_if(heard.begin(), heard.end(),
                      [](const std::string& line) { return line.find("textureReady") != std::string::npos; }),
        1);

    render::BitmapDataCore& drawn = *drawTextured(context, large)->sharedCore();
    int wrong = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) wrong += drawn.getPixel32(x, y) != texel(32 * x + 16, 32 * y + 16);
    EXPECT_EQ(wrong, 0);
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
