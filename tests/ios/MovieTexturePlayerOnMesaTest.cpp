// A stream on a connection without a server whose viewer is the platform video texture
// plays an MP4 name through the texture's system player: the stream loads nothing
// itself, the scripted player's start and frames come back to the stream as its
// statuses, its metadata and the texture's notices at the stream's next step, and the
// numbered frames become the texture draws sample, in order, on a headless Mesa context.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVPlayerItemVideoOutput.h"
#include "ios/video/IOSVideoTextureImpl.h"
#include "ios/video/MovieTexturePlayer.h"
#include "tests/ios/AVPlaybackWorld.h"
#include "tests/stage3d/GLResourceWorld.h"
#include "tests/stream/StreamTestWorld.h"

namespace ios::testing {
namespace {

using stage3d::gltest::Rgba;

// Resolves names as they are and reads no file: every play here goes to the platform.
class NativeOnlyHost final : public coreplayer::FileStreamHost {
public:
    std::string resolveUrl(const std::string& name) override { return name; }
    bool allowUrl(const std::string&) override { return true; }
    std::string localPath(const std::string&) override { return {}; }
    void requestDownload(const std::string& url, bool) override { downloads.push_back(url); }
    void nativeMetaData(double duration, int32_t width, int32_t height) override {
        // The duration is cut to whole seconds, so a 10 second movie of 4 by 2 is recorded as "10
        // 4x2".
        metaData.push_back(std::to_string(int(duration)) + " " + std::to_string(width) + "x" +
                           std::to_string(height));
    }
    std::vector<std::string> downloads;
    std::vector<std::string> metaData;
};

// The script VideoTexture as the stream sees it: a texture consumer with the platform
// texture's player, recording the notices it is handed.
class TextureViewer final : public coreplayer::StreamViewer {
public:
    // The player works on the fixture's texture by reference, so the viewer has to be destroyed
    // before that texture is released.
    explicit TextureViewer(IOSVideoTextureImpl& texture) : player(texture, nullptr) {}
    bool isVideoObject() const override { return false; }
    void showFrame(const coreplayer::DecodedFrame&) override {}
    void clearImage() override {}
    bool isTextureConsumer() const override { return true; }
    coreplayer::VideoTexturePlayer* texturePlayer() override { return &player; }
    void nativeTextureStarted() override { notices.emplace_back("renderState"); }
    void nativeTextureFrame() override { notices.emplace_back("textureReady"); }

    MovieTexturePlayer player;
    std::vector<std::string> notices;
    // The stream is given the address of this slot when the viewer is attached, so the viewer must
    // stay in place and outlive the stream's use of it.
    coreplayer::VideoSource* source = nullptr;
};

class MovieTexturePlayerOnMesa : public stage3d::gltest::GLResourceWorld {
protected:
    MovieTexturePlayerOnMesa() : installed(clock) {}
    static void SetUpTestSuite() {
        // The heap is one per process: another suite in the same binary may have set it up
        // already, and then it is left as it is.
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
    void SetUp() override {
        GLResourceWorld::SetUp();
        // A skip in the base set-up only returns from that function, so it is checked here. The
        // pointers then stay null, which the tear-down copes with.
        if (IsSkipped()) return;
        egl.makeCurrent();
        texture =
            new IOSVideoTextureImpl(owner.get(), reinterpret_cast<host::EAGLContext*>(&contextIdentity));
        owner->registerResource(texture);
        viewer = std::make_unique<TextureViewer>(*texture);
        coreplayer::StreamEnvironment environment;
        environment.swfVersion = 17;
        stream = std::make_unique<coreplayer::NetStreamCore>(&connection, std::move(environment));
        stream->setScriptSide(&script);
        stream->setFileStreamHost(&host);
        stream->attachVideo(viewer.get(), &viewer->source, false);
    }
    void TearDown() override {
        // Users go before what they use: the stream holds the viewer, and the viewer's player
        // holds the texture. The texture is null when the set-up was skipped.
        stream.reset();
        viewer.reset();
        if (texture) texture->release();
        texture = nullptr;
        // Media and player items are kept in static registries, so they are cleared here;
        // otherwise itemsMade() could still list an earlier test's item.
        host::AVURLAsset::forgetMedia();
        host::AVPlayerItem::forgetItems();
        GLResourceWorld::TearDown();
    }
    void play(const char* name) {
        // The command's name sits second in the list and its own arguments start at the fourth
        // place, after a null; seek and pause below are laid out the same way.
        stream->call({coreplayer::CommandValue::null(), coreplayer::CommandValue::of(std::string("play")),
                      coreplayer::CommandValue::null(), coreplayer::CommandValue::of(std::string(name))});
    }
    void runFor(double seconds) { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + seconds); }
    // Plays a 4 x 2 movie through its load and start.
    void playToStart() {
        // 10'000 units at 1000 to the second make the 10 seconds that the metadata later reports.
        host::AVURLAsset::defineMedium(kMovieURL, {{videoTrack(4, 2)}, host::CMTimeMake(10'000, 1000), true});
        play(kMovieURL);
        // A failed assertion here leaves only this helper, not the calling test, which goes on
        // with a movie that has not started.
        ASSERT_TRUE(host::AVURLAsset::completePendingLoad());
        runFor(0);
        host::AVPlayerItem::itemsMade().back()->becomeReady();
        runFor(0);
    }
    // Delivers frame `number`, lets the display link take it, runs one step of the
    // stream and latches the frame as a draw would.
    uint32_t showFrame(uint32_t number) {
        // The order matters: the frame must be waiting at the output before the display link runs
        // for a sixtieth of a second, and the stream's step must follow, since the notices are
        // handed over there. Latching comes last, with the context made current again.
        texture->movieController()->videoOutput()->deliverFrame(number, 4, 2);
        texture->movieController()->resumeDisplayLink();
        runFor(1.0 / 60);
        stream->decodeStep();
        egl.makeCurrent();
        bool changed = false;
        return texture->latchFrame(&changed);
    }
    static Rgba texelOfFrame(uint32_t number) {
        // The frame's number is carried in green (high byte) and blue (low byte), so frame 5 reads
        // back as 0x80, 0, 5, 0xFF and a stale frame cannot pass for a new one.
        return Rgba{0x80, uint8_t(number >> 8), uint8_t(number), 0xFF};
    }

    // Members are destroyed in reverse order, so the clock outlives the scope that installs it,
    // and the connection, script side and host outlive the stream that points to them.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed;
    alignas(8) char contextIdentity = 0;
    TestStreamConnection connection{""};
    RecordingScriptSide script;
    NativeOnlyHost host;
    IOSVideoTextureImpl* texture = nullptr;
    std::unique_ptr<TextureViewer> viewer;
    std::unique_ptr<coreplayer::NetStreamCore> stream;
};

TEST_F(MovieTexturePlayerOnMesa, AStreamsMovieFramesReachTheTextureAndItsReportsReachTheStream) {
    playToStart();
    EXPECT_TRUE(stream->fileController()->nativePlayback());
    EXPECT_EQ(stream->fileController()->source(), nullptr) << "the engine reads nothing of the movie";
    EXPECT_TRUE(host.downloads.empty());
    EXPECT_TRUE(texture->isMovieStarted());
    EXPECT_TRUE(viewer->player.active);
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Play.Start"}));
    EXPECT_TRUE(viewer->notices.empty()) << "the start waits for the stream's step";

    std::vector<uint32_t> names;
    for (uint32_t number : {5u, 6u, 7u}) {
        ASSERT_EQ(showFrame(number), 1u) << number;
        names.push_back(texture->movieTextureName());
        // Eight texels cover the whole 4 by 2 picture, read before the next frame is delivered.
        EXPECT_EQ(readAttached(names.back(), GL_TEXTURE_2D, 0, 4, 2),
                  std::vector<Rgba>(8, texelOfFrame(number)))
            << number;
    }
    // The start is told once, ahead of the first frame's notice, although both arrive in the same
    // step.
    EXPECT_EQ(viewer->notices,
              (std::vector<std::string>{"renderState", "textureReady", "textureReady", "textureReady"}));
    EXPECT_EQ(host.metaData, (std::vector<std::string>{"10 4x2"}));
}

TEST_F(MovieTexturePlayerOnMesa, SeekPauseAndCloseGoToTheMovie) {
    playToStart();
    // Taking the statuses empties the record, so the start's status does not show up in the
    // comparison below.
    script.take();
    stream->call({coreplayer::CommandValue::null(), coreplayer::CommandValue::of(std::string("seek")),
                  coreplayer::CommandValue::null(), coreplayer::CommandValue::of(2000.0)});
    // The seek's statuses are compared only after the run loop has had a turn; the pause below is
    // checked without one.
    runFor(0);
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Seek.Notify",
                                                       "NetStream.SeekStart.Notify "
                                                       "Start Seeking 2000"}));
    stream->call({coreplayer::CommandValue::null(), coreplayer::CommandValue::of(std::string("pause")),
                  coreplayer::CommandValue::null()});
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Pause.Notify Pausing"}));
    EXPECT_EQ(texture->movieController()->m_avplayer()->rate(), 0.0f);
    stream->close();
    EXPECT_FALSE(texture->isMovieMode()) << "the stream's close stops the movie";
    EXPECT_TRUE(script.take().empty()) << "a closed stream hears nothing of the movie's stop";
    EXPECT_EQ(viewer->player.reports().stream(), nullptr) << "and the movie no longer reports to it";
}

TEST_F(MovieTexturePlayerOnMesa, AStreamThatGoesStopsItsMovieAndIsNoLongerReportedTo) {
    playToStart();
    // Destroying the stream without closing it first must also stop the movie and clear the
    // reports' pointer, because the viewer and texture live on and would otherwise report to a
    // destroyed stream.
    stream.reset();
    EXPECT_EQ(viewer->player.reports().stream(), nullptr);
    EXPECT_FALSE(texture->isMovieMode());
    EXPECT_EQ(texture->movieController(), nullptr);
}

}  // namespace
}  // namespace ios::testing
