// A stage video on a GL-drawn stage, on Mesa: the view's display context is a GL one
// (direct or GPU mode) over a headless pbuffer, so `stage.stageVideos[0]` has the
// context's own stage video plane. A script NetStream appends an FLV made by ffmpeg's
// Spark encoder; its pictures land in the plane's ring, which the display context draws
// under the transparent stage. The drawable read back (and written as
// frames/stage-video-gl-<mode>.png beside this executable) holds, inside the viewport,
// one of the pictures the engine's own Spark decoder gives for the stream, one drawable
// pixel per picture pixel; the stage's opaque square stays in front of it, and outside
// the viewport the drawable is transparent. A later picture reaches the screen with no
// change of the stage.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/media/StageVideoObject.h"
#include "api/net/NetStreamObject.h"
#include "display/list/DisplayList.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/video/GLStageVideoPlane.h"
#include "tests/api/SparkPictures.h"
#include "tests/api/StageVideoWorld.h"
#include "tests/display/Picture.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/player/ClockedPlayer.h"

namespace Quenvar {
namespace stagevideogl {
namespace {

constexpr int32_t kStageWidth = 96, kStageHeight = 72;
constexpr int32_t kFrames = 6;
constexpr int32_t kFrameMs = 40;
constexpr int32_t kPictureWidth = 64, kPictureHeight = 48;
// The viewport, in stage pixels: the picture's own size.
constexpr int32_t kLeft = 16, kTop = 12;
// The stage's opaque square over the viewport's top left corner.
constexpr int32_t kSquare = 8;
constexpr uint32_t kSquareColour = 0xFF00FF00;

enum class Mode { kDirect, kGPU };

// Makes the view's display context: a GL one of the mode over the world's host view,
// whose GL context draws on Mesa into the pbuffer.
class GLViewClient final : public coreplayer::ViewClient {
public:
    GLViewClient(coreplayer::View* view, PlaneHostView* host, Mode mode)
        : ViewClient(view), host(host), mode(mode) {}
    void getContentRect(Zunder::SRECT* rect) override {
        *rect = Zunder::SRECT{0, kStageWidth, 0, kStageHeight};
    }
    render::DisplayContext* createDisplayContext(bool, uint32_t, const Zunder::SRECT&, int32_t,
                                                 int32_t) override {
        std::unique_ptr<render::GLES2DisplayContext> context;
        if (mode == Mode::kGPU)
            context = std::make_unique<render::GLES2GPUDisplayContext>(host, kStageWidth, kStageHeight,
                                                                       kStageWidth, kStageHeight);
        else
            context = std::make_unique<render::GLES2DirectDisplayContext>(host, kStageWidth, kStageHeight,
                                                                          kStageWidth, kStageHeight);
        auto* gl = dynamic_cast<gputest::FakeGLContext*>(context->getGLContext());
        if (!gl) return nullptr;
        gl->drawableWidth = kStageWidth;
        gl->drawableHeight = kStageHeight;
        if (!context->initGL()) return nullptr;
        made = context.get();
        return context.release();
    }

    PlaneHostView* host;
    Mode mode;
    render::GLES2DisplayContext* made = nullptr;
};

class StageVideoGLOnMesa : public StageVideoWorld<playertest::ClockedPlayer>,
                           public ::testing::WithParamInterface<Mode> {
protected:
    using World = StageVideoWorld<playertest::ClockedPlayer>;

    StageVideoGLOnMesa() {
        host.width = kStageWidth;
        host.height = kStageHeight;
        host.makeGLContext = [this] { return new gputest::MesaDrawGLContext(&glOwner, nullptr); };
    }
    void SetUp() override {
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
        World::SetUp();
    }
    void beforeStage() override {
        coreplayer::CorePlayer& owner = *player;
        view = coreplayer::View::create(&owner, &owner.displayList);
        owner.displayList.view = view;
        auto made = std::make_unique<GLViewClient>(view, &host, GetParam());
        glClient = made.get();
        view->setClient(std::move(made));
        coreplayer::ScriptPlayer* movie = useRootMovieOfVersion(30, "app:/stagevideo.swf");
        const Zunder::SRECT twips{0, kStageWidth * 20, 0, kStageHeight * 20};
        movie->frameRect = twips;
        owner.displayList.rootMovie = movie;
        owner.displayList.transparent = 1;
        owner.displayList.updateStageMatrix(twips, {0, kStageWidth, 0, kStageHeight}, 2,
                                            coreplayer::DisplayList::kExactFit);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        NetStreamObject::setEnvironmentHook(nullptr);
        World::TearDown();
    }

    // The drawable as ARGB words, row 0 at the top.
    rendertest::Picture drawable() {
        glClient->made->bindFramebuffer(0);
        std::vector<uint8_t> bytes(size_t(kStageWidth) * kStageHeight * 4);
        glClient->made->getGLContext()->gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gputest::mesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, kStageWidth, kStageHeight, GL_RGBA,
                                                                GL_UNSIGNED_BYTE, bytes.data());
        return rendertest::Picture{kStageWidth, kStageHeight,
                                   gputest::argbRowsTopFirst(bytes, kStageWidth, kStageHeight)};
    }
    static bool near(uint32_t shown, uint32_t expected) {
        for (int shift : {0, 8, 16}) {
            const int difference = int(shown >> shift & 0xFF) - int(expected >> shift & 0xFF);
            if (difference > 2 || difference < -2) return false;
        }
        return true;
    }
    // The index of the stream's picture the viewport shows around the square, -1 for none.
    static int shownPicture(const rendertest::Picture& frame,
                            const std::vector<std::vector<uint32_t>>& pictures) {
        for (size_t index = 0; index < pictures.size(); ++index) {
            bool matches = true;
            for (int32_t y = kTop; y < kTop + kPictureHeight && matches; ++y)
                for (int32_t x = kLeft; x < kLeft + kPictureWidth && matches; ++x) {
                    if (x < kLeft + kSquare && y < kTop + kSquare) continue;
                    matches =
                        near(frame.at(x, y), pictures[index][size_t((y - kTop) * kPictureWidth + x - kLeft)]);
                }
            if (matches) return int(index);
        }
        return -1;
    }
    static std::string modeName() { return GetParam() == Mode::kGPU ? "gpu" : "direct"; }

    gputest::HeadlessEGL egl{kStageWidth, kStageHeight};
    gputest::FakeConfigOwner glOwner;
    GLViewClient* glClient = nullptr;
};

TEST_P(StageVideoGLOnMesa, AStreamPlaysUnderTheTransparentStageBehindItsShape) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    SparkStream made;
    ASSERT_TRUE(makeSparkStream("stage-video-gl-" + modeName() + ".flv", kPictureWidth, kPictureHeight,
                                kFrames, made));
    const std::vector<std::vector<uint32_t>>& pictures = made.pictures;
    ASSERT_EQ(pictures.size(), size_t(kFrames));

    addSquare(kLeft, kTop, kSquare, kSquareColour);
    const Atom videos = get(stage, "stageVideos");
    ASSERT_NE(glClient->made, nullptr) << "asking for the stage videos made the display context";
    ASSERT_EQ(get(videos, "length"), intToAtom(1)) << "the GL display context offers one plane";
    const Atom video = keep(atomObject(videos)->getUintProperty(0));
    call(video, "addEventListener", {text("renderState"), listeners->listener("a")});
    set(video, "viewPort", rectangle(kLeft, kTop, kPictureWidth, kPictureHeight));
    appendedStream(made.file, video);
    auto* plane =
        dynamic_cast<render::GLStageVideoPlane*>(static_cast<StageVideoObject*>(atomObject(video))->plane());
    ASSERT_NE(plane, nullptr) << "the stage video shows in the context's own plane";
    ASSERT_TRUE(stepUntil([&] { return plane->currentFrame() != nullptr; }, kFrameMs));

    view->render();
    EXPECT_EQ(videoStates(), std::vector<std::string>{"software BT.601 null"});
    EXPECT_EQ(glClient->made->stageVideoPlane(), plane) << "the layout put the plane in the slot";
    EXPECT_EQ(plane->destRect.xmin, kLeft);
    EXPECT_EQ(plane->destRect.ymax, kTop + kPictureHeight);
    const rendertest::Picture frame = drawable();
    rendertest::writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/stage-video-gl-" + modeName() + ".png");

    const int shown = shownPicture(frame, pictures);
    EXPECT_GE(shown, 0) << "the viewport shows a picture of the stream";
    EXPECT_EQ(frame.at(kLeft + kPictureWidth / 2, kTop + kPictureHeight / 2) >> 24, 0xFFu)
        << "the picture is opaque";
    EXPECT_EQ(frame.at(kLeft + 2, kTop + 2), kSquareColour) << "the stage's shape stays in front";
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{kLeft - 1, kTop + 20}, std::pair{kLeft + kPictureWidth, kTop + 4},
          std::pair{kStageWidth - 1, kStageHeight - 1}})
        EXPECT_EQ(frame.at(x, y), 0u) << "outside the viewport at " << x << "," << y;

    // The stream goes on: a later picture is drawn with nothing of the stage changed.
    ASSERT_GE(shown, 0);
    int later = shown;
    ASSERT_TRUE(stepUntil(
        [&] {
            view->render();
            later = shownPicture(drawable(), pictures);
            return later > shown;
        },
        kFrameMs))
        << "still picture " << later;
    EXPECT_EQ(drawable().at(kLeft + 2, kTop + 2), kSquareColour);
}

INSTANTIATE_TEST_SUITE_P(Modes, StageVideoGLOnMesa, ::testing::Values(Mode::kDirect, Mode::kGPU),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::kGPU ? "GPU" : "Direct");
                         });

}  // namespace
}  // namespace stagevideogl
}  // namespace Quenvar
