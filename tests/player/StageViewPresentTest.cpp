// Writer movies played by the test player, laid out by a stage view and shown through
// the software display context: every presented frame is the stage canvas bit for bit
// (after the channel order) in each scale mode, alignment and content scale, and at one
// pixel per 20 twips also the frame's SVG picture within the rasterizer's sampling
// bound; the presented frames are written as PNG files into the build tree. The view
// asks its client for a context of the right kind and mode, resizes it with the view,
// and an empty view asks for none.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "host/eagl/PresentedFramePNG.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerActivity.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "render/gpu/context/IOSSoftwareDisplayContext.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "tests/gpu/EAGLTestHost.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/TestViewClient.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneSvg.h"

namespace {

using coreplayer::DisplayList;
using coreplayer::ScriptPlayer;
using coreplayer::View;
using render::Canvas;
using render::IOSSoftwareDisplayContext;
using Zunder::SRECT;

// The platform's stage view: its content is the display rectangle, it makes software
// display contexts only, and it draws the first frame itself.
class SoftwareStageClient final : public coreplayer::ViewClient, public render::DisplayContextView {
public:
    struct Request {
        bool hardware;
        uint32_t renderMode;
        bool operator==(const Request&) const = default;
    };

    SoftwareStageClient(View* view, SRECT content, double contentsScale)
        : ViewClient(view), content(content), contentsScale(contentsScale), host(1, 1, contentsScale) {}

    void getContentRect(SRECT* rect) override { *rect = content; }
    render::DisplayContext* createDisplayContext(bool hardware, uint32_t renderMode, const SRECT& rect,
                                                 int32_t, int32_t) override {
        requests.push_back({hardware, renderMode});
        if (hardware) return nullptr;
        const int32_t width = rect.xmax - rect.xmin, height = rect.ymax - rect.ymin;
        host.setLayerPixels(width, height, contentsScale);
        return new IOSSoftwareDisplayContext(this, &host, width, height, Canvas::kOpaque32);
    }
    bool takeFirstFrame() override { return !std::exchange(firstFrameTaken, true); }

    render::GLContext* createGLContext() override { return nullptr; }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return false; }
    void viewPixelSize(int32_t* width, int32_t* height) override {
        *width = content.xmax - content.xmin;
        *height = content.ymax - content.ymin;
    }
    int32_t antialiasScale() override { return 1; }
    bool fullScreenSourceRect(SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return true; }
    void runGpuOutOfMemoryHandler() override {}

    SRECT content;
    double contentsScale;
    gputest::EAGLTestHost host;
    std::vector<Request> requests;
    bool firstFrameTaken = false;
};

namespace sw = swfwriter;

// The solid shapes' movie with a third frame, in which the translucent blob moves again.
sw::MovieDescription blobMovingTwice() {
    sw::MovieDescription movie = rendertest::solidsAndStrokes();
    sw::PlaceObject move;
    move.move = true;
    move.depth = 2;
    move.matrix = sw::Matrix{};
    move.matrix->tx = 700;
    move.matrix->ty = 2300;
    movie.frames.push_back(sw::Frame{std::nullopt, {move}});
    return movie;
}

struct MovieCase {
    const char* name;
    sw::MovieDescription (*make)();
};

struct LayoutCase {
    const char* name;
    uint32_t layoutFlags;
    SRECT content;  // device pixels
    double contentsScale;
    bool svgTwin;  // one pixel per 20 twips: the SVG picture is the frame too
};

constexpr uint32_t kTopLeft = DisplayList::kAlignTop | DisplayList::kAlignLeft;

class StageViewPresent : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gputest::EAGLTestHost(1, 1).ready()) GTEST_SKIP() << "no OpenGL ES 1 context";
    }
    // A new player for each movie, so that nothing of an earlier one shows.
    SoftwareStageClient& play(const sw::MovieDescription& description, const LayoutCase& layout) {
        view = nullptr;
        playerHolder.reset();
        playerHolder = std::make_unique<playertest::TestPlayer>(clock);
        DisplayList& list = this->list();
        file = sw::writeMovie(description);
        movie = player().getOrCreateLevel(list, 0, false, false);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        view = View::create(&player(), &list);
        list.view = view;
        view->setClient(std::make_unique<SoftwareStageClient>(view, layout.content, layout.contentsScale));
        list.layoutFlags = layout.layoutFlags;
        list.scaleFactors.set(0, float(layout.contentsScale));
        list.stageSurface->antialiasScale = rendertest::kScale;
        list.recalculateViewLayout();
        return static_cast<SoftwareStageClient&>(*view->getClient());
    }
    IOSSoftwareDisplayContext* context() const {
        return static_cast<IOSSoftwareDisplayContext*>(view->displayContext);
    }
    // The canvas as ARGB words, for the SVG comparison.
    rendertest::Picture canvasPicture() const {
        Canvas& canvas = *context()->getCanvas();
        rendertest::Picture picture{canvas.width.get(), canvas.height.get(), {}};
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                uint32_t word;
                std::memcpy(&word,
                            canvas.baseAddress.get() + size_t(y) * canvas.getRowBytes() + size_t(x) * 4, 4);
                picture.pixels.push_back(word | 0xFF000000u);
            }
        return picture;
    }

    playertest::TestPlayer& player() const { return *playerHolder; }
    DisplayList& list() const { return playerHolder->displayList; }

    Zunder::VirtualClock clock;
    std::unique_ptr<playertest::TestPlayer> playerHolder;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    View* view = nullptr;
};

void expectFrameIsCanvas(const host::PresentedFrame& frame, const Canvas& canvas, const std::string& name) {
    ASSERT_EQ(frame.width, canvas.width.get()) << name;
    ASSERT_EQ(frame.height, canvas.height.get()) << name;
    Canvas& readable = const_cast<Canvas&>(canvas);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t* bgra =
                readable.baseAddress.get() + size_t(y) * readable.getRowBytes() + size_t(x) * 4;
            const uint32_t expected =
                uint32_t(bgra[2]) << 24 | uint32_t(bgra[1]) << 16 | uint32_t(bgra[0]) << 8 | bgra[3];
            ASSERT_EQ(frame.pixel(x, y), expected) << name << " at " << x << "," << y;
        }
}

TEST_F(StageViewPresent, EveryPresentedFrameIsTheStageCanvasAndAtOnePixelPer20TwipsItsSvgPicture) {
    std::filesystem::create_directories(PRESENTED_FRAMES_DIR);
    const MovieCase movies[] = {{"BlobMovingTwice", blobMovingTwice},
                                {"NestedSprites", rendertest::nestedSprites}};
    const LayoutCase layouts[] = {
        {"ExactFit1x", DisplayList::kExactFit, {0, 200, 0, 150}, 1, true},
        {"ShowAllCentred", DisplayList::kShowAll, {0, 320, 0, 150}, 1, false},
        {"NoBorderTopLeft", DisplayList::kNoBorder | kTopLeft, {0, 240, 0, 120}, 1, false},
        {"ShowAll2x", DisplayList::kShowAll, {0, 480, 0, 320}, 2, false},
        {"NoScale2x", DisplayList::kNoScale, {0, 400, 0, 300}, 2, false},
    };
    for (const MovieCase& movieCase : movies)
        for (const LayoutCase& layout : layouts) {
            SCOPED_TRACE(std::string(movieCase.name) + " " + layout.name);
            const sw::MovieDescription description = movieCase.make();
            const std::vector<std::string> svgs = sw::frameSvgs(description);
            SoftwareStageClient& client = play(description, layout);
            for (size_t frame = 0; frame < svgs.size(); ++frame) {
                if (frame > 0) movie->advance();
                view->render();
                ASSERT_FALSE(player().resourceLimitHit);
                ASSERT_NE(context(), nullptr);
                const auto& presented = client.host.context->presentedFrames();
                ASSERT_EQ(presented.size(), frame + 1) << "one present per frame";
                const std::string name =
                    std::string(movieCase.name) + "-" + layout.name + "-" + std::to_string(frame + 1);
                host::writePresentedFramePNG(presented.back(),
                                             std::string(PRESENTED_FRAMES_DIR) + "/" + name + ".png");
                expectFrameIsCanvas(presented.back(), *context()->getCanvas(), name);
                if (!layout.svgTwin) continue;
                const rendertest::Picture svg = rendertest::renderSvg(svgs[frame], "presented-" + name);
                ASSERT_FALSE(svg.pixels.empty()) << name;
                rendertest::expectWithinSamplingBound(canvasPicture(), svg, name);
            }
        }
}

TEST_F(StageViewPresent, TheViewAsksForAContextOfTheModeWithGpuAskedAsDirectAndHardwareFirstOnlyForDirect) {
    struct Case {
        uint32_t renderMode;
        std::vector<SoftwareStageClient::Request> requests;
    };
    const Case cases[] = {
        {0, {{false, 0}}}, {1, {{false, 1}}}, {2, {{true, 3}, {false, 3}}}, {3, {{true, 3}, {false, 3}}},
        {4, {{false, 4}}},
    };
    SoftwareStageClient& client =
        play(blobMovingTwice(), {"", DisplayList::kShowAll, {0, 200, 0, 150}, 1, false});
    for (const Case& c : cases) {
        view->releaseDisplayContext();
        client.requests.clear();
        view->renderMode = c.renderMode;
        ASSERT_TRUE(view->createDisplay(false)) << c.renderMode;
        EXPECT_EQ(client.requests, c.requests) << c.renderMode;
        EXPECT_EQ(view->displayContext->getRenderKind(), uint32_t(render::kSoftwareCompositing));
    }
}

TEST_F(StageViewPresent, AViewThatGrowsResizesItsContextAndPresentsTheNewSize) {
    SoftwareStageClient& client =
        play(blobMovingTwice(), {"", DisplayList::kShowAll, {0, 200, 0, 150}, 1, false});
    view->render();
    ASSERT_NE(context(), nullptr);
    IOSSoftwareDisplayContext* first = context();
    client.content = {0, 480, 0, 320};
    client.host.setLayerPixels(480, 320, 1);
    list().recalculateViewLayout();
    list().invalidateAll();
    view->render();
    EXPECT_EQ(context(), first) << "resized in place";
    EXPECT_EQ(context()->getCanvas()->width.get(), 480);
    EXPECT_EQ(context()->textureWidth, 512);
    const auto& presented = client.host.context->presentedFrames();
    ASSERT_EQ(presented.size(), 2u);
    expectFrameIsCanvas(presented.back(), *context()->getCanvas(), "resized");
    // A surface for temporary drawing now comes from the context.
    EXPECT_NE(view->createBitmapSurface(8, 8, Canvas::kAlpha32, Canvas::kMemoryBacked), nullptr);
}

// No display rectangle, no context: nothing is asked, drawn or presented, and the zoom
// commands find nothing to divide by.
TEST_F(StageViewPresent, AnEmptyViewAsksForNoContextAndZoomsWithoutDividingByZero) {
    SoftwareStageClient& client =
        play(blobMovingTwice(), {"", DisplayList::kShowAll, {0, 0, 0, 0}, 1, false});
    view->render();
    view->render();
    for (const char* command : {"ZOOMIN", "ZOOMOUT", "ZOOM100"}) EXPECT_TRUE(list().runZoomCommand(command));
    view->render();
    EXPECT_TRUE(client.requests.empty());
    EXPECT_EQ(view->displayContext, nullptr);
    EXPECT_TRUE(client.host.context->presentedFrames().empty());
    EXPECT_EQ(playertest::pointInView(list(), {2000, 1000}).x, 100) << "one pixel per 20 twips";
}

// The frame loop's render slice goes through the view, so a frame played by the player
// reaches the screen.
TEST_F(StageViewPresent, TheFrameLoopsRenderSliceRendersThroughTheViewAndPresents) {
    SoftwareStageClient& client =
        play(blobMovingTwice(), {"", DisplayList::kShowAll, {0, 200, 0, 150}, 1, false});
    player().renderViews();
    ASSERT_EQ(client.host.context->presentedFrames().size(), 1u);
    movie->advance();
    player().renderViews();
    ASSERT_EQ(client.host.context->presentedFrames().size(), 2u);
    expectFrameIsCanvas(client.host.context->presentedFrames().back(), *context()->getCanvas(),
                        "second frame");
    player().renderViews();
    EXPECT_EQ(client.host.context->presentedFrames().size(), 2u) << "nothing changed: nothing presented";
}

// Each row: a life-cycle hold of the player. While it holds, the render slice presents
// nothing though the movie moved; once it ends, the next render presents the frame.
TEST_F(StageViewPresent, APlayerHeldByItsLifeCyclePresentsNothingUntilItIsReleased) {
    struct Case {
        const char* name;
        void (coreplayer::PlayerActivity::*set)(bool);
    };
    for (const Case& c : {Case{"offscreen", &coreplayer::PlayerActivity::setOffscreen},
                          Case{"background", &coreplayer::PlayerActivity::setInBackground},
                          Case{"forced pause", &coreplayer::PlayerActivity::setForcedPaused}}) {
        SoftwareStageClient& client =
            play(blobMovingTwice(), {"", DisplayList::kShowAll, {0, 200, 0, 150}, 1, false});
        (player().activity.*c.set)(true);
        player().renderViews();
        EXPECT_TRUE(client.host.context->presentedFrames().empty()) << c.name << ": not even the first frame";
        (player().activity.*c.set)(false);
        player().renderViews();
        ASSERT_EQ(client.host.context->presentedFrames().size(), 1u) << c.name;
        (player().activity.*c.set)(true);
        movie->advance();
        player().renderViews();
        EXPECT_EQ(client.host.context->presentedFrames().size(), 1u) << c.name;
        (player().activity.*c.set)(false);
        player().renderViews();
        EXPECT_EQ(client.host.context->presentedFrames().size(), 2u) << c.name << ": the moved frame";
    }
}

// A debugger stop while the actions thread is in use shows the stage as the stop left it
// before the hold begins (the player's loop draws nothing while it is held); without the
// thread the hold begins at once.
TEST_F(StageViewPresent, ADebuggerHoldWithTheActionsThreadFirstPresentsTheStagesLastFrame) {
    coreplayer::CoreGlobals globals;
    globals.init();
    globals.isDebugger = true;
    SoftwareStageClient& client =
        play(blobMovingTwice(), {"", DisplayList::kShowAll, {0, 200, 0, 150}, 1, false});
    player().attachGlobals(globals);
    coreplayer::CorePlayerDebugger* front = player().debuggerFront();
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(front->actions().isUsingThread());
    const auto& presented = client.host.context->presentedFrames();
    const auto stopHere = [this] {
        coreplayer::enterPlayer(player(), [this] { player().holdForDebugger(); });
    };
    player().renderViews();
    ASSERT_EQ(presented.size(), 1u);
    movie->advance();
    stopHere();
    ASSERT_EQ(presented.size(), 2u) << "the moved frame is on the screen";
    expectFrameIsCanvas(presented.back(), *context()->getCanvas(), "the stopped frame");
    EXPECT_FALSE(player().scriptsSuspended) << "without a client the hold ends at once";

    front->setActionsThreadUsed(false);
    movie->advance();
    stopHere();
    EXPECT_EQ(presented.size(), 2u) << "without the thread nothing is drawn first";
    front->setActionsThreadUsed(true);
    view = nullptr;
    playerHolder.reset();
}

}  // namespace
