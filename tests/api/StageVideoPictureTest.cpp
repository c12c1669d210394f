// A stage video shows a script NetStream's Spark pictures in its plane behind the
// display list. The stream is an FLV made by ffmpeg's Spark encoder and appended by the
// script; the player's clock is virtual. The frame the view presents holds, inside the
// viewport, one of the pictures the engine's own Spark decoder gives for the stream,
// scaled to the viewport by nearest pixels; the stage's own opaque shape stays in front
// of it, and outside the viewport the transparent stage shows nothing. The first
// picture makes the stage video report "renderState" as software in BT.601.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/media/StageVideoObject.h"
#include "api/net/NetStreamObject.h"
#include "render/gpu/video/MemoryVideoPlane.h"
#include "tests/api/SparkPictures.h"
#include "tests/api/StageVideoWorld.h"
#include "tests/player/ClockedPlayer.h"

namespace Quenvar {
namespace {

constexpr int32_t kFrames = 6;
constexpr int32_t kFrameMs = 40;
constexpr int32_t kPictureWidth = 64;
constexpr int32_t kPictureHeight = 48;
// The viewport, in stage pixels: half the picture's size on each side.
constexpr int32_t kLeft = 16, kTop = 8, kViewWidth = 32, kViewHeight = 24;
// The stage's opaque square over the viewport's top left corner.
constexpr int32_t kSquare = 8;
constexpr uint32_t kSquareColour = 0xFF00FF00;

using playertest::ClockedPlayer;

class StageVideoPictureTest : public StageVideoWorld<ClockedPlayer> {
protected:
    void TearDown() override {
        NetStreamObject::setEnvironmentHook(nullptr);
        StageVideoWorld<ClockedPlayer>::TearDown();
    }
    static bool sameColour(uint32_t a, uint32_t b) { return (a | 0xFF000000u) == (b | 0xFF000000u); }
};

TEST_F(StageVideoPictureTest, ThePictureShowsBehindTheStageInTheViewport) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    SparkStream made;
    ASSERT_TRUE(makeSparkStream("stage-video-picture.flv", kPictureWidth, kPictureHeight, kFrames, made));
    const std::vector<uint8_t>& file = made.file;
    const std::vector<std::vector<uint32_t>>& pictures = made.pictures;
    ASSERT_EQ(pictures.size(), size_t(kFrames));

    addSquare(kLeft, kTop, kSquare, kSquareColour);
    const Atom video = firstStageVideo();
    call(video, "addEventListener", {text("renderState"), listeners->listener("a")});
    set(video, "viewPort", rectangle(kLeft, kTop, kViewWidth, kViewHeight));
    const Atom stream = appendedStream(file, video);
    auto* plane =
        dynamic_cast<render::MemoryVideoPlane*>(static_cast<StageVideoObject*>(atomObject(video))->plane());
    ASSERT_NE(plane, nullptr);
    ASSERT_TRUE(stepUntil([&] { return plane->hasPicture(); }, kFrameMs));
    EXPECT_TRUE(videoStates().empty()) << "the render state waits for the layout";

    view->render();
    ASSERT_NE(display(), nullptr);
    ASSERT_GT(display()->presents, 0);
    EXPECT_EQ(videoStates(), std::vector<std::string>{"software BT.601 null"});
    EXPECT_EQ(plane->destRect.xmin, kLeft);
    EXPECT_EQ(plane->destRect.xmax, kLeft + kViewWidth);
    EXPECT_EQ(plane->destRect.ymin, kTop);
    EXPECT_EQ(plane->destRect.ymax, kTop + kViewHeight);
    EXPECT_EQ(get(video, "videoWidth"), intToAtom(kPictureWidth));
    EXPECT_EQ(get(video, "videoHeight"), intToAtom(kPictureHeight));

    // The picture shown is one of the stream's: every viewport pixel the square leaves
    // is its picture pixel at twice the coordinates.
    int shownIndex = -1;
    for (size_t index = 0; index < pictures.size() && shownIndex < 0; ++index) {
        bool matches = true;
        for (int32_t y = kTop; y < kTop + kViewHeight && matches; ++y)
            for (int32_t x = kLeft; x < kLeft + kViewWidth && matches; ++x) {
                if (x < kLeft + kSquare && y < kTop + kSquare) continue;
                const uint32_t expected =
                    pictures[index][size_t((y - kTop) * 2 * kPictureWidth + (x - kLeft) * 2)];
                matches = sameColour(display()->presentedAt(x, y), expected);
            }
        if (matches) shownIndex = int(index);
    }
    EXPECT_GE(shownIndex, 0) << "the viewport shows a picture of the stream";
    EXPECT_EQ(display()->presentedAt(kLeft + kViewWidth / 2, kTop + kViewHeight / 2) >> 24, 0xFFu)
        << "the picture is opaque";
    EXPECT_EQ(display()->presentedAt(kLeft + 2, kTop + 2), kSquareColour) << "the stage stays in front";
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kLeft - 1, kTop},
                               std::pair{kLeft + kViewWidth, kTop + 4}, std::pair{63, 47}})
        EXPECT_EQ(display()->presentedAt(x, y), 0u) << "outside the viewport at " << x << "," << y;

    // Zoom 2 with pan (-1, -1) shows the picture's top left quarter, one view pixel per
    // picture pixel.
    ASSERT_GE(shownIndex, 0);
    const Atom point = keep(construct(definition("Point", "vantor.geom"), {number(2), number(2)}));
    set(video, "zoom", point);
    set(video, "pan", keep(construct(definition("Point", "vantor.geom"), {number(-1), number(-1)})));
    view->render();
    int differing = 0;
    for (int32_t y = kTop; y < kTop + kViewHeight; ++y)
        for (int32_t x = kLeft + kSquare; x < kLeft + kViewWidth; ++x)
            if (!sameColour(display()->presentedAt(x, y),
                            pictures[size_t(shownIndex)][size_t((y - kTop) * kPictureWidth + (x - kLeft))]))
                ++differing;
    EXPECT_EQ(differing, 0) << "the zoomed part fills the viewport";

    call(video, "attachNetStream", {kNullObjectAtom});
    EXPECT_EQ(get(video, "videoWidth"), intToAtom(kPictureWidth)) << "the plane keeps its last picture";
    call(stream, "dispose");
    call(video, "attachNetStream", {stream});
    view->render();
    EXPECT_EQ(get(video, "videoWidth"), intToAtom(kPictureWidth))
        << "a disposed stream is kept but shows nothing";
}

}  // namespace
}  // namespace Quenvar
