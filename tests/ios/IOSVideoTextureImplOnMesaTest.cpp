// The platform video texture on a headless Mesa context: a movie played through the
// scripted system player becomes the texture draws sample, frame by frame, and the
// texture behaves as the GL video texture outside movie mode.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVPlayerItemVideoOutput.h"
#include "ios/video/IOSVideoTextureImpl.h"
#include "tests/ios/AVPlaybackWorld.h"
#include "tests/stage3d/GLResourceWorld.h"

namespace ios::testing {
namespace {

using stage3d::gltest::Rgba;

// Each test goes through the helpers in one order: make() creates the texture, playToStart() gives
// it a started movie, and showFrame() feeds that movie. showFrame() reaches through
// movieController() to its video output, so it can't be called before a movie has been played or
// after stopMovie(), which leaves the controller null.
class IOSVideoTextureImplOnMesa : public stage3d::gltest::GLResourceWorld {
protected:
    IOSVideoTextureImplOnMesa() : installed(clock) {}
    void SetUp() override {
        GLResourceWorld::SetUp();
        // A skip in the base SetUp() only returns from that function, so without this check the
        // code would go on to use a context that may not exist.
        if (IsSkipped()) return;
        egl.makeCurrent();
    }
    // Runs for skipped tests too, hence the null check. The texture is released before the base
    // takes its GL world down, and the registries of media and items are emptied so that
    // itemsMade().back() can't find an item of an earlier test.
    void TearDown() override {
        if (texture) texture->release();
        texture = nullptr;
        host::AVURLAsset::forgetMedia();
        host::AVPlayerItem::forgetItems();
        GLResourceWorld::TearDown();
    }

    IOSVideoTextureImpl* make(host::EAGLContext* context) {
        texture = new IOSVideoTextureImpl(owner.get(), context);
        owner->registerResource(texture);
        return texture;
    }
    // Plays a movie of the given video track up to its start.
    void playToStart(double width, double height) {
        // The duration is 10'000 units at 1000 a second, thus the 10 seconds that getDuration() is
        // checked against.
        host::AVURLAsset::defineMedium(kMovieURL,
                                       {{videoTrack(width, height)}, host::CMTimeMake(10'000, 1000), true});
        texture->playMovie(kMovieURL, &stream);
        ASSERT_TRUE(host::AVURLAsset::completePendingLoad());
        // Running up to the present moment lets work queued by the finished load go ahead without
        // moving time on. The player item has to exist after it, since back() on an empty list is
        // undefined.
        runFor(0);
        AVPlaybackWorld_lastItem()->becomeReady();
    }
    static std::shared_ptr<host::AVPlayerItem> AVPlaybackWorld_lastItem() {
        return host::AVPlayerItem::itemsMade().back();
    }
    void runFor(double seconds) { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + seconds); }
    // Delivers frame `number`, lets the link copy it, and latches it as a draw would.
    uint32_t showFrame(uint32_t number, size_t width, size_t height, bool* changed) {
        texture->movieController()->videoOutput()->deliverFrame(number, width, height);
        texture->movieController()->resumeDisplayLink();
        runFor(1.0 / 60);
        // The run loop has just run other code, so the headless context is made current again
        // before the latch creates a texture on it.
        egl.makeCurrent();
        return texture->latchFrame(changed);
    }
    // The frame number is split over the second and third bytes, so frame 0x107 reads 0x80, 0x01,
    // 0x07, 0xFF. Numbers 0x10000 apart would look the same.
    static Rgba texelOfFrame(uint32_t number) {
        return Rgba{0x80, uint8_t(number >> 8), uint8_t(number), 0xFF};
    }

    // Declared before the scope that installs it, so it is built first and destroyed last;
    // swapping the two would leave a dead clock installed during destruction.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed;
    // The texture cache keeps its context only to tell caches apart and makes its
    // textures on the context current at the call (the headless one here), so any
    // distinct address stands for the device's context.
    alignas(8) char contextIdentity = 0;
    host::EAGLContext* eaglContext() { return reinterpret_cast<host::EAGLContext*>(&contextIdentity); }
    StreamRecorder stream;
    IOSVideoTextureImpl* texture = nullptr;
};

TEST_F(IOSVideoTextureImplOnMesa, NumberedMovieFramesBecomeTheSampledTextureInOrder) {
    make(eaglContext());
    playToStart(1280, 720);
    EXPECT_TRUE(texture->isMovieMode());
    EXPECT_TRUE(texture->isMovieStarted());
    EXPECT_TRUE(texture->isValid());
    // True before any pixel buffer has been delivered, so in movie mode this does not promise a
    // texture name.
    EXPECT_TRUE(texture->hasFrame());
    EXPECT_EQ(stream.log.back(), "NetStream.Play.Start status");

    bool changed = false;
    // The delivered buffer is 4 by 2 although the track says 1280 by 720. The texture follows the
    // buffer, which is why 8 texels are read back.
    ASSERT_EQ(showFrame(5, 4, 2, &changed), 1u);
    EXPECT_TRUE(changed);
    const uint32_t first = texture->movieTextureName();
    ASSERT_NE(first, 0u);
    texture->updateSamplerName(0);
    EXPECT_EQ(texture->samplingName, first);
    EXPECT_EQ(texture->target, uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(readAttached(first, GL_TEXTURE_2D, 0, 4, 2), std::vector<Rgba>(8, texelOfFrame(5)));

    changed = false;
    ASSERT_EQ(showFrame(6, 4, 2, &changed), 1u);
    const uint32_t second = texture->movieTextureName();
    EXPECT_NE(second, first) << "a new texture for the new frame";
    EXPECT_EQ(readAttached(second, GL_TEXTURE_2D, 0, 4, 2), std::vector<Rgba>(8, texelOfFrame(6)));

    // A number above 255 also checks the high byte, and the smaller buffer checks that the size is
    // taken anew for each frame. GL may hand out a deleted name again, so this name is only
    // compared with 0.
    ASSERT_EQ(showFrame(0x107, 2, 2, &changed), 1u);
    const uint32_t third = texture->movieTextureName();
    EXPECT_NE(third, 0u);
    EXPECT_EQ(readAttached(third, GL_TEXTURE_2D, 0, 2, 2), std::vector<Rgba>(4, texelOfFrame(0x107)));
}

TEST_F(IOSVideoTextureImplOnMesa, WithoutAPixelBufferTheLatchUploadsNothing) {
    make(eaglContext());
    playToStart(640, 360);
    bool changed = false;
    EXPECT_EQ(texture->latchFrame(&changed), 0u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(texture->movieTextureName(), 0u);
}

TEST_F(IOSVideoTextureImplOnMesa, QueriesFollowTheControllerAndAnswerZeroWithoutOne) {
    make(eaglContext());
    // No movie has been played yet, so there is no controller to ask. Pausing in this state must
    // not switch movie mode on either.
    EXPECT_EQ(texture->getDuration(), 0.0f);
    EXPECT_EQ(texture->getVideoWidth(), 0);
    EXPECT_EQ(texture->getVideoHeight(), 0);
    EXPECT_EQ(texture->getTime(), 0.0f);
    EXPECT_EQ(texture->getBytesTotal(), 0);
    EXPECT_FALSE(texture->seekMovie(0));
    texture->pauseMovie(true);
    EXPECT_FALSE(texture->isMovieMode());

    // Fractional track sizes are cut, not rounded: 719.5 gives 719, where rounding would give 720.
    playToStart(1279.9, 719.5);
    EXPECT_EQ(texture->getVideoWidth(), 1279);
    EXPECT_EQ(texture->getVideoHeight(), 719);
    EXPECT_FLOAT_EQ(texture->getDuration(), 10.0f);
    EXPECT_EQ(texture->getBytesTotal(), 1000);
    EXPECT_TRUE(texture->seekMovie(2'500));
    EXPECT_EQ(stream.log.back(), "NetStream.Seek.Notify status");
}

TEST_F(IOSVideoTextureImplOnMesa, StopLeavesMovieModeAndReportsTheStop) {
    make(eaglContext());
    playToStart(4, 2);
    bool changed = false;
    ASSERT_EQ(showFrame(1, 4, 2, &changed), 1u);
    // Drops the start status, so the comparison below sees only what stopMovie() reports.
    stream.log.clear();
    texture->stopMovie();
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Play.Stop status"}));
    EXPECT_FALSE(texture->isMovieMode());
    EXPECT_EQ(texture->movieTextureName(), 0u);
    EXPECT_EQ(texture->movieController(), nullptr);
    EXPECT_FALSE(texture->hasFrame()) << "the GL video texture's own answer again";
    texture->stopMovie();
    EXPECT_EQ(stream.log.size(), 1u) << "a second stop does nothing";
}

TEST_F(IOSVideoTextureImplOnMesa, AnUnresolvableURLFailsThePlayButKeepsMovieMode) {
    make(eaglContext());
    // The failure is reported inside the call, as the run loop is not run before the log is read.
    // Movie mode alone therefore doesn't mean that a movie is playing.
    texture->playMovie("app:/missing.mp4", &stream);
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Play.Failed error"}));
    EXPECT_TRUE(texture->isMovieMode());
    EXPECT_FALSE(texture->isMovieStarted());
}

TEST_F(IOSVideoTextureImplOnMesa, WithoutATextureCacheFramesAreNeverUploaded) {
    // A null context leaves the texture without a cache, yet playback doesn't depend on one: the
    // start is still reported, and only the latch comes back with 0.
    make(nullptr);
    playToStart(4, 2);
    EXPECT_EQ(stream.log.back(), "NetStream.Play.Start status") << "the movie still starts";
    bool changed = false;
    EXPECT_EQ(showFrame(3, 4, 2, &changed), 0u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(texture->movieTextureName(), 0u);
}

}  // namespace
}  // namespace ios::testing
