// The stage view's GL context in the GPU and direct engines, on Mesa: the display
// context a player of those engines gets draws through an `IOSGLContext` over the
// player's OpenGL ES context and the view's layer, and presents frames read back from
// the layer's storage; without a usable OpenGL ES 2 context the stage is drawn in
// software and the player says so once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/eagl/PresentedFrame.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIWindow.h"
#include "ios/demo/DemoBlocks.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/player/IOSGLContext3D.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTViewClient.h"
#include "player/view/View.h"
#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/context/IOSGLContext.h"
#include "render/gpu/video/GLStage3DPlane.h"
#include "stage3d/core/Context3DCore.h"
#include "tests/display/WriterPlacement.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/render/MemoryCanvas.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace ios::testing {
namespace {

const std::set<host::EAGLRenderingAPI> kStageGLEveryAPI = {
    host::kEAGLRenderingAPIOpenGLES1, host::kEAGLRenderingAPIOpenGLES2, host::kEAGLRenderingAPIOpenGLES3};

namespace sw = swfwriter;

// A 200 x 150 stage on a blue background: a red square with a black outline, and over
// it a translucent green square.
sw::MovieDescription stageGLMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 200 * 20, 0, 150 * 20};
    sw::Shape square = sw::solidShape(1, sw::Rgba{255, 0, 0, 255}, 60, sw::Rgba{0, 0, 0, 255});
    square.path.moveTo(0, 0).lineTo(1600, 0).lineTo(1600, 1200).lineTo(0, 1200).lineTo(0, 0);
    sw::Shape glass = sw::solidShape(2, sw::Rgba{0, 200, 0, 128});
    glass.path.moveTo(0, 0).lineTo(1000, 0).lineTo(1000, 1000).lineTo(0, 1000).lineTo(0, 0);
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{0x33, 0x66, 0x99, 255}}, square, glass,
                   rendertest::placement(1, 1, 400, 400), rendertest::placement(2, 2, 1400, 1000)}});
    return movie;
}

// A player of the render mode over the movie, on a stage view shown in a window of the
// movie's size, on virtual time; the frames the view presents are kept.
class StageViewGLWorld : public CTPlayerWorld {
protected:
    void TearDown() override { close(); }

    // The player's display context draws for the view: the player ends first. Nothing
    // moves the virtual clock once the play is over, so the threads winding down wait on
    // the system clock.
    void close() {
        installedClock.reset();
        CTPlayerWorld::TearDown();
        if (view) view->setPlayer(nullptr);
        view.reset();
        window.reset();
        if (!hadRuntime) HeskRuntime::tearDownOnce();
    }

    void open(const char* renderMode, std::set<host::EAGLRenderingAPI> offered = kStageGLEveryAPI) {
        openMovie(renderMode, swfwriter::writeMovie(stageGLMovie()), 200, 150, std::move(offered));
    }
    // The movie `bytes` on a stage view of `width` x `height` points.
    void openMovie(const char* renderMode, const std::vector<uint8_t>& bytes, double width, double height,
                   std::set<host::EAGLRenderingAPI> offered = kStageGLEveryAPI) {
        hadRuntime = HeskRuntime::existingInstance() != nullptr;
        frames.clear();
        // The display link takes its first refresh from the clock: the clock comes first.
        installedClock.reset();
        installedClock.emplace(clocks.emplace_back());
        installBundle({{"renderMode", std::string(renderMode)}});
        player = makePlayer(std::move(offered));
        const std::string moviePath = container().root() + "/stage.swf";
        FILE* file = std::fopen(moviePath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);

        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {width, height}});
        view = std::make_shared<CTStageView>(host::CGRect{{0, 0}, {width, height}}, nullptr);
        view->setContentSize({width, height});
        window->addSubview(view);
        window->makeKeyAndVisible();
        view->setPlayer(player);
        view->setFrameSink([this](const host::PresentedFrame& frame) { frames.push_back(frame); }, wanted);
        player->attachStageView(*view);
        ASSERT_TRUE(player->openRootMovie(moviePath));
    }

    // Plays half a second of virtual time and answers the last frame presented.
    host::PresentedFrame playAndTakeFrame() {
        host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.5);
        return frames.empty() ? host::PresentedFrame{} : frames.back();
    }

    render::DisplayContext* displayContext() const { return view ? view->displayContext() : nullptr; }
    // The GL context of the view's display context when it draws through one.
    render::IOSGLContext* iosGLContext() const {
        auto* gl = dynamic_cast<render::GLES2DisplayContext*>(displayContext());
        return gl ? dynamic_cast<render::IOSGLContext*>(gl->getGLContext()) : nullptr;
    }

    // Without it the frame clock would run on the system clock, where a slow build (the
    // thread sanitizer's) draws fewer frames in half a second than the tests compare. A
    // player's threads may still wait on the clock of its play as they end: each play's
    // clock lives as long as the world.
    std::deque<Zunder::VirtualClock> clocks;
    std::optional<Zunder::ScopedClockSource> installedClock;
    CTPlayer* player = nullptr;
    std::shared_ptr<host::UIWindow> window;
    std::shared_ptr<CTStageView> view;
    std::vector<host::PresentedFrame> frames;
    // Asked before each frame is put on screen, when set before `open`.
    host::FrameWanted wanted;
    bool hadRuntime = false;
};

// The movie's square moving 10 pixels a frame: every frame presents a change.
sw::MovieDescription movingSquareMovie() {
    sw::MovieDescription movie = stageGLMovie();
    for (int32_t step = 1; step <= 6; ++step) {
        swfwriter::PlaceObject moved = rendertest::placement(1, 1, 400 + step * 200, 400);
        moved.move = true;
        moved.characterId.reset();
        movie.frames.push_back(sw::Frame{std::nullopt, {moved}});
    }
    return movie;
}

// Surfaces that keep their pixels from frame to frame: a glowing sprite whose shape
// moves inside it, and a cached copy that moves by whole pixels, first while its shape
// moves, then while it is still. Then a shape shown for one frame, whose removal is all
// that changes in the frame after it; nothing changes in the frames that follow.
sw::MovieDescription keptSurfacesMovie() {
    sw::MovieDescription movie = stageGLMovie();
    constexpr uint16_t kGlass = 2, kSprite = 3;
    const auto moved = [](uint16_t id, uint16_t depth, int32_t x, int32_t y) {
        swfwriter::PlaceObject place = rendertest::placement(id, depth, x, y);
        place.move = true;
        place.characterId.reset();
        return place;
    };
    constexpr int kFrames = 14;
    sw::Sprite sprite{kSprite, {sw::Frame{std::nullopt, {rendertest::placement(kGlass, 1, 0, 0)}}}};
    for (int32_t step = 1; step <= 5; ++step)
        sprite.frames.push_back(sw::Frame{std::nullopt, {moved(kGlass, 1, step * 60, step * 20)}});
    sprite.frames.resize(kFrames);
    swfwriter::PlaceObject glowing = rendertest::placement(kSprite, 3, 200, 1800);
    sw::Filter glow;
    glow.kind = sw::Filter::Kind::Glow;
    glow.color = sw::Rgba{255, 255, 0, 255};
    glowing.version = 3;
    glowing.filters = std::vector<sw::Filter>{glow};
    swfwriter::PlaceObject cached = rendertest::placement(kSprite, 4, 2200, 1600);
    cached.version = 3;
    cached.cacheAsBitmap = 1;
    movie.frames[0].tags.push_back(sprite);
    movie.frames[0].tags.push_back(glowing);
    movie.frames[0].tags.push_back(cached);
    for (int32_t frame = 2; frame <= kFrames; ++frame) {
        sw::Frame next;
        if (frame <= 10) next.tags.push_back(moved(kSprite, 4, 2200 + frame * 20, 1600 - frame * 20));
        if (frame == 7) next.tags.push_back(rendertest::placement(kGlass, 5, 2600, 200));
        if (frame == 8) next.tags.push_back(sw::RemoveObject{5, std::nullopt});
        movie.frames.push_back(next);
    }
    return movie;
}

// A frame nobody wants is gone through as if drawn but neither drawn, put on screen nor
// read back: it reaches the sink without pixels, in its place among the others, and the
// frames that are wanted are those of a run that wants every frame.
TEST_F(StageViewGLWorld, AFrameNobodyWantsIsPresentedWithoutPixelsAndTheOthersAreUnchanged) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    const struct {
        const char* name;
        sw::MovieDescription movie;
    } cases[] = {{"a square moving every frame", movingSquareMovie()},
                 {"kept surfaces and a shape shown for one frame", keptSurfacesMovie()}};
    for (const auto& movieCase : cases) {
        SCOPED_TRACE(movieCase.name);
        if (view) close();
        const std::vector<uint8_t> bytes = swfwriter::writeMovie(movieCase.movie);
        wanted = nullptr;
        openMovie("cpu", bytes, 200, 150);
        playAndTakeFrame();
        const std::vector<host::PresentedFrame> every = frames;
        close();
        ASSERT_GE(every.size(), 8u) << "the movie changes in every frame up to its eighth";

        wanted = [this](size_t pending) { return (frames.size() + pending) % 3 == 2; };
        openMovie("cpu", bytes, 200, 150);
        playAndTakeFrame();
        ASSERT_EQ(frames.size(), every.size()) << "every frame is presented, wanted or not";
        for (size_t index = 0; index < frames.size(); ++index) {
            SCOPED_TRACE("frame " + std::to_string(index));
            const bool isWanted = index % 3 == 2;
            EXPECT_EQ(frames[index].drawn(), isWanted);
            if (isWanted) {
                EXPECT_TRUE(frames[index].rgba == every[index].rgba) << "the wanted frame differs";
            }
        }
    }
}

// The software rasterizer draws the direct engine's stage too, and its frame reaches the
// layer through the view's GL context unchanged: the same bytes as the CPU engine's
// frame, on every run.
TEST_F(StageViewGLWorld, TheDirectEnginePresentsThroughTheViewsGLContextTheCPUEnginesFrame) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    open("cpu");
    const host::PresentedFrame software = playAndTakeFrame();
    ASSERT_FALSE(software.rgba.empty());
    EXPECT_EQ(software.pixel(10, 10), 0x336699FFu) << "the stage background";
    EXPECT_EQ(software.pixel(40, 40), 0xFF0000FFu) << "the red square";
    close();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("direct run " + std::to_string(run));
        open("direct");
        const host::PresentedFrame direct = playAndTakeFrame();
        EXPECT_EQ(player->glEngine, CTPlayerConfiguration::kEngineDirect);
        ASSERT_NE(displayContext(), nullptr);
        EXPECT_EQ(displayContext()->getRenderKind(), render::kDirectRender);
        render::IOSGLContext* gl = iosGLContext();
        ASSERT_NE(gl, nullptr);
        EXPECT_EQ(gl->eaglContext, player->glContext.get());
        EXPECT_NE(gl->colorRenderbuffer, 0u) << "the layer's storage";
        uint32_t background = 0;
        ASSERT_TRUE(view->displayContextView()->backgroundColor(&background));
        EXPECT_EQ(background, 0x336699u) << "the GL clear takes the stage's background";
        EXPECT_EQ(direct.width, software.width);
        EXPECT_EQ(direct.height, software.height);
        EXPECT_TRUE(direct.rgba == software.rgba) << "the direct frame differs from the CPU frame";
        close();
    }
}

// A Context3D of the direct engine is the OpenGL ES backend on the stage's Stage3D plane
// of the view's display context, for the render modes auto, opengl and opengles2; its
// present puts its back buffer on screen through the view's GL context, with the stage
// drawn in software around it. Without a view the request waits; other render modes,
// other Stage3Ds and the GPU engine get none.
TEST_F(StageViewGLWorld, TheDirectEngineMakesContext3DsOnTheStagesPlaneAndPresentsThem) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    open("direct");
    playAndTakeFrame();
    coreplayer::View* stageView = player->displayList.view.get();
    ASSERT_NE(stageView, nullptr);
    coreplayer::ComponentFactory* factory = player->componentFactory();
    bool pending = false;
    EXPECT_EQ(factory->createContext3D(nullptr, 0, -1, &pending, 0), nullptr);
    EXPECT_TRUE(pending) << "no view yet: the request stays open";
    struct Refused {
        uint32_t renderMode, index;
    };
    for (auto [renderMode, index] : {Refused{1, 0}, {3, 0}, {6, 0}, {0, 1}}) {
        EXPECT_EQ(factory->createContext3D(stageView, renderMode, -1, &pending, index), nullptr)
            << renderMode << ", " << index;
        EXPECT_FALSE(pending);
    }
    auto* display = dynamic_cast<render::GLES2DisplayContext*>(displayContext());
    ASSERT_NE(display, nullptr);
    for (uint32_t renderMode : {0u, 2u, 4u}) {
        std::unique_ptr<stage3d::Context3DCore> made(
            factory->createContext3D(stageView, renderMode, -1, &pending, 0));
        auto* device = dynamic_cast<IOSGLContext3D*>(made.get());
        ASSERT_NE(device, nullptr) << renderMode;
        EXPECT_EQ(display->stage3DPlane, device->plane());
        EXPECT_EQ(device->displayContext(), display);
        EXPECT_TRUE(device->initialize());
        made.reset();
        EXPECT_EQ(display->stage3DPlane, nullptr) << "the plane goes with its device";
    }

    std::unique_ptr<stage3d::Context3DCore> made(factory->createContext3D(stageView, 0, -1, &pending, 0));
    auto* device = static_cast<IOSGLContext3D*>(made.get());
    ASSERT_TRUE(device->initialize());
    device->plane()->setViewport(Zunder::SRECT{0, 64, 0, 64});
    ASSERT_TRUE(device->configureBackBuffer(64, 64, 0, false, stage3d::BackBufferScale{}));
    ASSERT_TRUE(device->clear(0, 0xFF, false, 1, 0, 0, 1, 1));
    render::TestCanvasFactory canvases;
    render::MemoryCanvas canvas(&canvases, 64, 64, render::Canvas::kAlpha32);
    ASSERT_TRUE(device->drawToBitmap(&canvas));
    EXPECT_EQ(canvas.wordAt(10, 10), 0xFFFF0000u)
        << "the back buffer reads back from the plane's part of the drawable";
    bool first = false;
    ASSERT_TRUE(device->present(false, nullptr, &first));
    player->glContext->takePresentedFrames();
    ASSERT_TRUE(device->presentToDisplay());
    const std::vector<host::PresentedFrame> presented = player->glContext->takePresentedFrames();
    ASSERT_EQ(presented.size(), 1u) << "the device's present put a frame on screen";
    // The software stage is drawn over the device's picture; it is opaque here, as no
    // hole is left in it for the Stage3D layer.
    EXPECT_EQ(presented.back().pixel(150, 120), 0x336699FFu);
    made.reset();

    close();
    open("gpu");
    playAndTakeFrame();
    EXPECT_EQ(player->componentFactory()->createContext3D(player->displayList.view.get(), 0, -1, &pending, 0),
              nullptr)
        << "the GPU engine's frames belong to its GPU render interface";
}

// The largest channel difference between two frames of one size over the pixels where
// `want` is smooth (no neighbour differs by more than 8 in a channel); -1 for frames
// of different sizes or fewer than half the pixels compared.
int stageGLWorstOnSmoothPixels(const host::PresentedFrame& want, const host::PresentedFrame& got) {
    if (want.width != got.width || want.height != got.height || want.rgba.size() != got.rgba.size())
        return -1;
    auto channel = [](uint32_t rgba, int c) { return int(rgba >> (24 - 8 * c)) & 255; };
    int worst = 0, compared = 0;
    for (int32_t y = 1; y + 1 < want.height; ++y)
        for (int32_t x = 1; x + 1 < want.width; ++x) {
            const uint32_t centre = want.pixel(x, y);
            int rough = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int c = 0; c < 3; ++c)
                        rough = std::max(
                            rough, std::abs(channel(want.pixel(x + dx, y + dy), c) - channel(centre, c)));
            if (rough > 8) continue;
            ++compared;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(channel(got.pixel(x, y), c) - channel(centre, c)));
        }
    return compared * 2 > want.width * want.height ? worst : -1;
}

// The GPU engine draws its stage through the GPU display context over the view's GL
// context: its frames are the CPU engine's within one unit on solid interiors (edges
// are sampled differently), and keep coming at the layer's size after the view changes
// size.
TEST_F(StageViewGLWorld, TheGPUEnginePresentsThroughTheViewsGLContextAcrossAResize) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    open("cpu");
    const host::PresentedFrame software = playAndTakeFrame();
    ASSERT_FALSE(software.rgba.empty());
    close();

    open("gpu");
    const host::PresentedFrame first = playAndTakeFrame();
    EXPECT_EQ(player->glEngine, CTPlayerConfiguration::kEngineGPU);
    ASSERT_NE(displayContext(), nullptr);
    render::IOSGLContext* gl = iosGLContext();
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->eaglContext, player->glContext.get());
    auto* display = static_cast<render::GLES2DisplayContext*>(displayContext());
    EXPECT_TRUE(display->usesOffscreenTarget) << "the context takes the screen target";
    // The stage rasterizes at twice its size in each direction: antialiasing level 1,
    // the screen target drawn at that level's sample count and resolved onto the layer.
    EXPECT_EQ(view->displayContextView()->antialiasScale(), 2);
    EXPECT_EQ(display->aaLevel, 1u);
    EXPECT_EQ(display->getOffscreenTarget()->quality, 1);
    EXPECT_NE(dynamic_cast<render::GLES2GPUDisplayContext*>(displayContext()), nullptr)
        << "the GPU engine draws through the GPU display context";
    const int worst = stageGLWorstOnSmoothPixels(software, first);
    EXPECT_GE(worst, 0) << "the frames have one size and are mostly solid";
    EXPECT_LE(worst, 1) << "the GPU engine's frame differs from the CPU frame";

    // A smaller view keeps the stage's layer: the drawable is given its storage again.
    const size_t presented = frames.size();
    view->setFrame({{0, 0}, {100, 75}});
    player->displayList.invalidateAll();
    const host::PresentedFrame resized = playAndTakeFrame();
    EXPECT_GT(frames.size(), presented);
    EXPECT_EQ(resized.width, display->drawableWidth);
    EXPECT_EQ(resized.height, display->drawableHeight);
    const int worstResized = stageGLWorstOnSmoothPixels(software, resized);
    EXPECT_GE(worstResized, 0);
    EXPECT_LE(worstResized, 1) << "the frame after the resize differs";
}

// The largest channel difference of `got` from `want` where `want` is solid (a pixel
// and its eight neighbours alike), looked at until it exceeds `limit`; 256 when the
// sizes differ or less than half of `want` is solid.
int demoWorstOnSolidInteriors(const host::PresentedFrame& want, const host::PresentedFrame& got, int limit) {
    if (want.width != got.width || want.height != got.height) return 256;
    auto channel = [](uint32_t rgba, int c) { return int(rgba >> (24 - 8 * c)) & 255; };
    int worst = 0, solid = 0;
    for (int32_t y = 1; y + 1 < want.height && worst <= limit; ++y)
        for (int32_t x = 1; x + 1 < want.width; ++x) {
            const uint32_t centre = want.pixel(x, y);
            bool alike = true;
            for (int dy = -1; dy <= 1 && alike; ++dy)
                for (int dx = -1; dx <= 1 && alike; ++dx) alike = want.pixel(x + dx, y + dy) == centre;
            if (!alike) continue;
            ++solid;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(channel(got.pixel(x, y), c) - channel(centre, c)));
        }
    return worst <= limit && solid <= want.width * want.height / 2 ? 256 : worst;
}

// The best match of `got` among the CPU frames.
int demoBestOnSolidInteriors(const std::vector<host::PresentedFrame>& software,
                             const host::PresentedFrame& got) {
    int best = 256;
    for (const host::PresentedFrame& want : software)
        best = std::min(best, demoWorstOnSolidInteriors(want, got, std::min(best, 1)));
    return best;
}

// The demo bundle's movie (rectangles, gradients, bitmaps, strokes) in the GPU engine:
// where the CPU engine's frame is solid, the GPU engine's frame is within one unit of
// it. The GPU frames after the first draw only what the animation dirtied over the
// multisampled frame kept from the one before, so later frames are compared too: a
// redraw that lost or doubled what it did not draw again matches no CPU frame.
TEST_F(StageViewGLWorld, TheDemoMoviesGPUFramesMatchItsCPUFramesOnSolidInteriors) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    demo::registerDemoBlocks();
    std::ifstream in(DEMO_MOVIE_PATH, std::ios::binary);
    const std::vector<uint8_t> demo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(demo.empty());
    // The movie animates, and the two engines need not present alike many frames in a
    // given time: each GPU frame is compared with each CPU frame, and one of them must
    // match it.
    openMovie("cpu", demo, 1024, 768);
    playAndTakeFrame();
    ASSERT_FALSE(frames.empty());
    const std::vector<host::PresentedFrame> software = frames;
    close();
    openMovie("gpu", demo, 1024, 768);
    playAndTakeFrame();
    ASSERT_GE(frames.size(), 6u);
    auto* gpuContext = dynamic_cast<render::GLES2GPUDisplayContext*>(displayContext());
    ASSERT_NE(gpuContext, nullptr);
    EXPECT_TRUE(gpuContext->keepsDrawnFrame()) << "the demo's multisampled frame is kept between frames";
    EXPECT_LE(demoBestOnSolidInteriors(software, frames.front()), 1) << "the first GPU frame";
    for (size_t i = frames.size() - 4; i < frames.size(); ++i)
        EXPECT_LE(demoBestOnSolidInteriors(software, frames[i]), 1) << "GPU frame " << i;
}

// A player of the GPU or direct engine without an OpenGL ES 2 context renders in the CPU
// engine, and so does one whose view gives no GL context that initialises; either says
// so in the log the first time only.
TEST_F(StageViewGLWorld, WithoutAUsableGLContextTheStageIsDrawnInSoftwareAndTheLogSaysSoOnce) {
    if (!eglOffersContexts()) GTEST_SKIP() << "no EGL display for OpenGL ES contexts";
    for (const char* mode : {"gpu", "direct"}) {
        SCOPED_TRACE(mode);
        host::takeCapturedLog();
        open(mode, {host::kEAGLRenderingAPIOpenGLES1});
        const host::PresentedFrame frame = playAndTakeFrame();
        EXPECT_EQ(player->glEngine, CTPlayerConfiguration::kEngineCPU);
        ASSERT_NE(displayContext(), nullptr);
        EXPECT_EQ(displayContext()->getRenderKind(), render::kSoftwareCompositing);
        ASSERT_FALSE(frame.rgba.empty());
        EXPECT_EQ(frame.pixel(40, 40), 0xFF0000FFu);
        EXPECT_EQ(
            host::takeCapturedLog(),
            (std::vector<std::string>{
                "GPU rendering is not available (no OpenGL ES 2 context): the stage is drawn in software"}));
        close();
    }

    // The engine says GPU but the player's context runs no OpenGL ES 2 programs.
    host::takeCapturedLog();
    open("cpu", {host::kEAGLRenderingAPIOpenGLES1});
    player->glEngine = CTPlayerConfiguration::kEngineGPU;
    auto* client = static_cast<CTViewClient*>(player->displayList.view->getClient());
    for (int ask = 0; ask < 2; ++ask) {
        std::unique_ptr<render::DisplayContext> made(
            client->createDisplayContext(true, 0, Zunder::SRECT{0, 200, 0, 150}, 200, 150));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getRenderKind(), render::kSoftwareCompositing);
        view->setDisplayContext(nullptr);
    }
    EXPECT_EQ(host::takeCapturedLog(),
              (std::vector<std::string>{"GPU rendering is not available (its GL context did not initialise): "
                                        "the stage is drawn in software"}));
}

}  // namespace
}  // namespace ios::testing
