// A stream shown by a stage video or a video texture, playing a file the platform's
// media player plays itself, goes to that player: a native view of the stage video, or
// the texture's own player. The viewers and players here record what the stream asks
// of them; the player's notices come back through the stream core's native hooks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/stream/NetStreamNativePlayback.h"
#include "media/stream/VideoTexturePlayer.h"
#include "tests/stream/FileStreamFixture.h"

namespace filestreamfixtures {
namespace {

using Log = std::vector<std::string>;

// Stands in for the platform's view and writes each order it gets into a log owned by the viewer.
// The destructor writes there too, so the log has to outlive the view; the "destroy" entry is how
// a test sees when the stream lets its view go.
class RecordingNativeView final : public NetStreamNativePlayback {
public:
    RecordingNativeView(NetStreamCore& stream, Log& log) : NetStreamNativePlayback(stream), m_log(log) {}
    ~RecordingNativeView() override { m_log.push_back("destroy"); }
    void play(const std::string& url) override { m_log.push_back("play " + url); }
    void seek(int32_t milliseconds) override { m_log.push_back("seek " + std::to_string(milliseconds)); }
    void pause(bool paused) override { m_log.push_back(paused ? "pause" : "resume"); }
    void stop() override { m_log.push_back("stop"); }
    // The getters give fixed values that differ from those of the texture player below, so a test
    // can tell whose answer came back: time 2.5 here against 1.25 there, duration 10 against 4.
    float time() const override { return 2.5f; }
    int64_t bytesTotal() const override { return 4096; }
    float duration() const override { return 10; }
    int32_t videoWidth() const override { return 640; }
    int32_t videoHeight() const override { return 360; }

private:
    Log& m_log;
};

// A stage video whose platform makes native views, unless `makesViews` is off.
class StageVideoViewer final : public RecordingViewer {
public:
    bool isVideoObject() const override { return false; }
    bool showsStageVideo() const override { return true; }
    std::unique_ptr<NetStreamNativePlayback> createNativePlayback(NetStreamCore& stream) override {
        // Logged before the check, so a viewer that refuses still shows that it was asked: with
        // `makesViews` off the log holds "create" and nothing more.
        log.push_back("create");
        if (!makesViews) return nullptr;
        auto view = std::make_unique<RecordingNativeView>(stream, log);
        // The view goes to the caller, and `made` is a plain pointer for looking at its flags. It
        // is not reset when the view is destroyed, so use it only while the stream still holds the
        // view.
        made = view.get();
        return view;
    }
    bool makesViews = true;
    RecordingNativeView* made = nullptr;
    Log log;
};

// The viewer owns this player and the stream gets a bare pointer, so its end cannot be seen from a
// destructor as with the native view. It shows as `stop(true)`, logged as "stop destroy".
class RecordingTexturePlayer final : public VideoTexturePlayer {
public:
    explicit RecordingTexturePlayer(Log& log) : m_log(log) {}
    bool play(const std::string& url, NetStreamCore& stream) override {
        m_log.push_back("play " + url);
        playedFor = &stream;
        return true;
    }
    void stop(bool destroy) override { m_log.push_back(destroy ? "stop destroy" : "stop"); }
    float duration() const override { return 4; }
    int32_t videoWidth() const override { return 1280; }
    int32_t videoHeight() const override { return 720; }
    void pause(bool paused) override { m_log.push_back(paused ? "pause" : "resume"); }
    bool seek(int32_t milliseconds) override {
        m_log.push_back("seek " + std::to_string(milliseconds));
        return true;
    }
    float time() const override { return 1.25f; }
    int64_t bytesTotal() const override { return 77; }

    NetStreamCore* playedFor = nullptr;

private:
    Log& m_log;
};

// A video texture, with a platform player unless `withPlayer` is off.
class TextureViewer final : public RecordingViewer {
public:
    bool isVideoObject() const override { return false; }
    bool isTextureConsumer() const override { return true; }
    // The switch is read at each call, so a test turns it off before the play.
    VideoTexturePlayer* texturePlayer() override { return withPlayer ? &player : nullptr; }
    void nativeTextureStarted() override { log.push_back("renderState accelerated"); }
    void nativeTextureFrame() override { log.push_back("textureReady"); }
    bool withPlayer = true;
    Log log;
    // The player writes into the same log as the texture's own notices, which lets one comparison
    // check the order of both.
    RecordingTexturePlayer player{log};
};

class NativeStreamPlaybackTest : public FileStreamTest {
protected:
    // The viewer is attached before any play, because the play looks at who shows the stream to
    // choose between the platform's player and the file. The default version, 17, lies above the
    // limit of 12 at which some notices change.
    NetStreamCore& shownBy(RecordingViewer& shower, int32_t swfVersion = 17) {
        NetStreamCore& stream = fileCore(swfVersion);
        stream.attachVideo(&shower, &shower.source, false);
        return stream;
    }
    // One playback step of the stream.
    void step() { core->decodeStep(); }
    void seek(double ms) { core->call(command("seek", {CommandValue::of(ms)})); }
    // No argument is sent, so the command toggles: a first call pauses and a second one resumes.
    void pause() { core->call(command("pause")); }

    StageVideoViewer stageVideo;
    TextureViewer texture;
};

TEST_F(NativeStreamPlaybackTest, TheNameChoosesThePlatformPlayerForAStageVideoOrATexture) {
    struct Case {
        const char* name;
        bool native;
    };
    // The ending is matched without regard to case, after the query is cut off, and needs a name
    // before its dot. So "clip.MP4?start=1" counts as "clip.MP4" and is native, "clip.flv?a.mp4"
    // counts as "clip.flv" and is not, and ".mp4" has nothing before the dot.
    const Case cases[] = {{"clip.MP4?start=1", true},
                          {"movie.mov", true},
                          {"a.m4v", true},
                          {"b.F4V", true},
                          {"c.3gp", true},
                          {"d.3g2", true},
                          {"e.m4a", true},
                          {"live.m3u8", true},
                          {"LIVE.M3U8?x", true},
                          {".mp4", false},
                          {".m3u8", false},
                          {"clip.flv", false},
                          {"clip.mp4.flv", false},
                          {"clip.flv?a.mp4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetStreamCore& stream = shownBy(stageVideo);
        // The viewer and its log serve all the cases. Clearing after the new stream is made leaves
        // just this play to compare.
        stageVideo.log.clear();
        play(c.name);
        ASSERT_NE(stream.fileController(), nullptr);
        EXPECT_EQ(stream.fileController()->nativePlayback(), c.native);
        EXPECT_EQ(stream.fileController()->source() == nullptr, c.native)
            << "no file source for the platform";
        // The query is left out of the choice only; the view gets the name whole, as in "play
        // clip.MP4?start=1".
        EXPECT_EQ(stageVideo.log, c.native ? Log({"create", std::string("play ") + c.name}) : Log{});
        stream.detachVideo(&stageVideo);
    }
}

// The platform's player downloads a file only once the policy file of its domain has
// answered (whatever it said); a local file needs none.
TEST_F(NativeStreamPlaybackTest, ADownloadWaitsForItsPolicyCheckAndALocalFileDoesNot) {
    host.holdPolicyChecks = true;
    shownBy(stageVideo);
    play("http://media.example/clip.mp4");
    EXPECT_EQ(stageVideo.log, Log{}) << "nothing plays before the policy file answered";
    ASSERT_EQ(host.policyChecks.size(), 1u);
    EXPECT_EQ(host.policyChecks[0].url, "http://media.example/clip.mp4");
    host.answerPolicyChecks();
    EXPECT_EQ(stageVideo.log, (Log{"create", "play http://media.example/clip.mp4"}));

    stageVideo.log.clear();
    play("clip.mp4");
    EXPECT_TRUE(host.policyChecks.empty());
    // The second play reuses the view of the first: it is stopped and given the new name, with no
    // second "create".
    EXPECT_EQ(stageVideo.log, (Log{"stop", "play clip.mp4"}));
}

TEST_F(NativeStreamPlaybackTest, APolicyCheckAnsweredAfterAPlayOfAnotherKindStartsNothing) {
    host.holdPolicyChecks = true;
    NetStreamCore& stream = shownBy(stageVideo);
    play("http://media.example/clip.mp4");
    // A host whose checks outlive the play: the answer comes after a play of a file
    // that the stream reads itself.
    std::vector<TestFileHost::PolicyCheck> late = std::move(host.policyChecks);
    play("clip.flv");
    // The continuation belongs to a play that has been replaced. If it did not notice that, it
    // would make a view and "create" would appear in the log.
    for (TestFileHost::PolicyCheck& check : late) check.then();
    EXPECT_EQ(stageVideo.log, Log{});
    EXPECT_FALSE(stream.fileController()->nativePlayback());
}

TEST_F(NativeStreamPlaybackTest, WithoutStageVideoOrTextureAPlatformNameIsReadFromItsFile) {
    NetStreamCore& stream = fileCore();
    // The same name goes to the platform in the table above; here no viewer is attached, and that
    // alone sends it to the file.
    play("clip.MP4?start=1");
    EXPECT_FALSE(stream.fileController()->nativePlayback());
    EXPECT_NE(stream.fileController()->source(), nullptr);
}

TEST_F(NativeStreamPlaybackTest, AStreamKeepsOneViewThatSeeksPausesAndGoesWhenTheStreamCloses) {
    NetStreamCore& stream = shownBy(stageVideo, 11);
    play("clip.mp4");
    play("other.mp4");
    // The view takes whole milliseconds, so 2500.4 arrives as 2500. The seek to -1 that follows
    // does not reach the view and leaves no entry in the log.
    seek(2500.4);
    seek(-1);
    pause();
    pause();
    EXPECT_EQ(stageVideo.log,
              (Log{"create", "play clip.mp4", "stop", "play other.mp4", "seek 2500", "pause", "resume"}));
    // Content below version 12 hears the pause notices of a platform playback.
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Pause.Notify Pausing",
                                                       "NetStream.Unpause.Notify Unpausing"}));
    EXPECT_EQ(*stream.fileController()->nativeTime(), 2.5);
    EXPECT_EQ(*stream.fileController()->nativeBytesTotal(), 4096);
    stageVideo.log.clear();
    stream.close();
    // A close stops the view first and then destroys it, unlike the destruction of the core in the
    // last test.
    EXPECT_EQ(stageVideo.log, (Log{"stop", "destroy"}));
    EXPECT_FALSE(stream.fileController()->nativePlayback());
}

TEST_F(NativeStreamPlaybackTest, ASeekOfNewerContentIsToldAsItStarts) {
    shownBy(stageVideo, 12);
    play("clip.mp4");
    script.take();
    seek(1000);
    // The version 11 test above seeks as well, and its script hears no such status.
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.SeekStart.Notify Start Seeking 1000"}));
}

TEST_F(NativeStreamPlaybackTest, TheVideoSizeBecomesMetaDataAtTheNextStepOnce) {
    NetStreamCore& stream = shownBy(stageVideo);
    play("clip.mp4");
    // The report only raises a flag on the view. The next step turns it into metadata, made of the
    // view's duration and the reported size, and the step after that finds nothing new to tell.
    stream.setNativeVideoSize(640, 360);
    EXPECT_TRUE(stageVideo.made->sizeChanged);
    EXPECT_TRUE(host.nativeMetaDataTold.empty()) << "told at the step, not in the platform's callback";
    step();
    step();
    EXPECT_EQ(host.nativeMetaDataTold, (Log{"10 640x360"}));
}

TEST_F(NativeStreamPlaybackTest, ThePlatformsNoticesSetTheViewsFlagsAndItsStatusesReachScript) {
    NetStreamCore& stream = shownBy(stageVideo);
    play("clip.mp4");
    stream.notifyNativePlaybackStarted();
    stream.notifyNativeFrameReady();
    EXPECT_TRUE(stageVideo.made->started);
    EXPECT_TRUE(stageVideo.made->newFrame);
    script.take();
    stream.postStatus("NetStream.Play.Start", "status");
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Play.Start"}));
    EXPECT_EQ(script.levels.back(), "status");
}

TEST_F(NativeStreamPlaybackTest, APlatformWithoutViewsLoadsNothing) {
    stageVideo.makesViews = false;
    NetStreamCore& stream = shownBy(stageVideo);
    play("clip.mp4");
    EXPECT_EQ(stageVideo.log, (Log{"create"}));
    // A missing view does not send the play back to the file: there is no source and no download.
    EXPECT_EQ(stream.fileController()->source(), nullptr);
    EXPECT_TRUE(host.downloads.empty());
    // With no view to act on, these calls have nothing to compare; getting through them is the
    // check.
    seek(100);
    pause();
    step();
}

TEST_F(NativeStreamPlaybackTest, ATexturesPlayerPlaysForTheStreamAndItsNoticesReachTheTexture) {
    NetStreamCore& stream = shownBy(texture);
    play("movie.mp4");
    EXPECT_EQ(texture.player.playedFor, &stream);
    // The recording player does not set this flag itself, so it shows that the play marked the
    // player as in use.
    EXPECT_TRUE(texture.player.active);
    stream.setNativeVideoSize(1280, 720);
    stream.notifyNativePlaybackStarted();
    stream.notifyNativeFrameReady();
    // Every play first stops what the texture's player played.
    EXPECT_EQ(texture.log, (Log{"stop", "play movie.mp4"})) << "notices wait for the step";
    step();
    step();
    // Both steps together give one entry for each notice, so a notice is used up by the step that
    // passes it on.
    EXPECT_EQ(texture.log, (Log{"stop", "play movie.mp4", "renderState accelerated", "textureReady"}));
    EXPECT_EQ(host.nativeMetaDataTold, (Log{"4 1280x720"}));
    texture.log.clear();
    seek(500);
    pause();
    EXPECT_EQ(*stream.fileController()->nativeTime(), 1.25);
    stream.close();
    EXPECT_EQ(texture.log, (Log{"seek 500", "pause", "stop destroy"}));
}

TEST_F(NativeStreamPlaybackTest, ATextureWithoutAPlayerTakesThePlayButShowsNothing) {
    texture.withPlayer = false;
    NetStreamCore& stream = shownBy(texture);
    play("movie.mp4");
    // The play still counts as native without a player, so no file is opened, and the time comes
    // back empty rather than as zero.
    EXPECT_TRUE(stream.fileController()->nativePlayback());
    EXPECT_EQ(stream.fileController()->source(), nullptr);
    EXPECT_FALSE(stream.fileController()->nativeTime());
    step();
    EXPECT_TRUE(texture.log.empty());
}

TEST_F(NativeStreamPlaybackTest, ThePlaysCompletionIsForContentOfVersion12AndLater) {
    for (int32_t version : {11, 12}) {
        // The host outlives each round, so the completions of version 11 must not be counted for
        // version 12.
        host.completions.clear();
        NetStreamCore& stream = shownBy(stageVideo, version);
        play("clip.mp4");
        stream.sendPlayStatusComplete();
        EXPECT_EQ(host.completions.size(), version >= 12 ? 1u : 0u) << version;
        stream.detachVideo(&stageVideo);
    }
}

// A stream core destroyed with its script object (a finalizer, where no script may run)
// ends the platform's playback without stopping it through a report.
TEST_F(NativeStreamPlaybackTest, ADestroyedStreamEndsItsPlatformPlaybackQuietly) {
    shownBy(stageVideo);
    play("clip.mp4");
    stageVideo.log.clear();
    core.reset();
    // There is no "stop" before "destroy" here, while `close()` gives both.
    EXPECT_EQ(stageVideo.log, (Log{"destroy"}));

    shownBy(texture);
    play("movie.mp4");
    texture.log.clear();
    core.reset();
    // The player belongs to the texture and lives on after the stream, so it has to be told to let
    // go, by a single `stop(true)`.
    EXPECT_EQ(texture.log, (Log{"stop destroy"}));
}

}  // namespace
}  // namespace filestreamfixtures
