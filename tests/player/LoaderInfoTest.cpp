// What a movie tells the script loader that loaded it: a refused reload, legacy
// content refused by the loading switch, its content and context at the first-tag
// check, and a legacy movie's main display object after its first frame.
#include <gtest/gtest.h>

#include "api/display/LoaderInfo.h"
#include "player/script/PlayerErrorId.h"
#include "tests/player/MovieTestPlayer.h"
#include "vm/core/ErrorId.h"

using namespace movietest;

namespace {

class RecordingLoaderInfo : public LoaderInfo {
public:
    bool reload = false;
    bool fromBytes = false;
    // True by default, so accepted content is announced through handOverContent. With false, a
    // legacy movie still sends "set content" and "ready" but the "content" entry drops out.
    bool awaiting = true;
    // Null means the loader has no context of its own, which is a case the loading switch is
    // tested with.
    SecurityContext* context = nullptr;
    std::vector<std::string> calls;

    bool reloadRequested() const override { return reload; }
    SecurityContext* securityContext() const override { return context; }
    bool loadedFromBytes() const override { return fromBytes; }
    bool awaitsContent() const override { return awaiting; }
    void dispatchIOError(int32_t errorId) override { calls.push_back("ioError " + std::to_string(errorId)); }
    void dispatchSecurityError(int32_t errorId, const std::string&, const std::string&) override {
        calls.push_back("securityError " + std::to_string(errorId));
    }
    void throwSecurityError(int32_t errorId) override {
        // Logged before throwing, so the entry survives the unwinding and can be checked after the
        // exception is caught.
        calls.push_back("throw " + std::to_string(errorId));
        throw Quenvar::ScriptThrow{nullptr};
    }
    void stopLoad() override { calls.push_back("stop"); }
    void detachContent() override { calls.push_back("detach"); }
    void handOverContent(ScriptPlayer*, SecurityContext* given) override {
        // Only the presence of a context is logged, since its address differs from run to run.
        calls.push_back(given ? "content with context" : "content");
    }
    void setContent(SObject* object) override {
        // The depth identifies the object: the legacy root is expected at depth 0. The object must
        // not be null here.
        calls.push_back("set content " + std::to_string(object->depth));
    }
    void contentReady() override { calls.push_back("ready"); }
};

// Builds a version 10 movie whose header frame count matches its show-frame tags: with frames = 3
// the body is attributes, one shape, three show-frames and the end tag. Bit 0x08 in the attributes
// marks script content, and without it the movie is legacy; bit 0x01 asks for network access.
Bytes movieOf(uint32_t attributes, int frames = 2) {
    MovieOptions options;
    options.version = 10;
    options.frameCount = static_cast<uint16_t>(frames);
    Bytes body = concat({fileAttributesTag(attributes), shapeTag(1)});
    for (int i = 0; i < frames; ++i) body = concat({body, showFrame()});
    return movieFile(concat({body, endTag()}), options);
}

using Calls = std::vector<std::string>;

// Formats an error number just as the recorder does, so expected and recorded strings can be
// compared directly.
std::string id(int32_t errorId) {
    return std::to_string(errorId);
}

}  // namespace

TEST(LoaderInfo, AReloadOfAMovieThatForbidsItStopsTheLoad) {
    LoadedMovie loaded;
    RecordingLoaderInfo info;
    info.reload = true;
    loaded.movie.setLoaderInfo(&info);
    Bytes file = movieOf(0x01000008);
    bool aborted = false;
    loaded.movie.pushData(file.data() + 0, static_cast<int32_t>(file.size()), &aborted, true);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(info.calls, (Calls{"ioError " + id(Quenvar::ErrorId::ReloadingNotSupported), "stop"}));
    // The refusal comes before the first-tag check, so that check must not have run.
    EXPECT_FALSE(loaded.movie.firstTagChecked);
    // The flag is still true from the first push, so only the unchanged call count shows that this
    // second push did nothing.
    loaded.movie.pushData(file.data(), static_cast<int32_t>(file.size()), &aborted, true);
    EXPECT_EQ(info.calls.size(), 2u);  // a stopped load takes no more data
}

TEST(LoaderInfo, TheLegacyLoadingSwitchRefusesByOptionSettingAndLoader) {
    // The application context keeps its default sandbox type, which the table relies on being
    // treated as application; only the remote one is set explicitly.
    SecurityContext application, remote;
    remote.sandboxType = SecurityContext::kRemote;
    struct Case {
        const char* name;
        int32_t option;
        bool setting;
        SecurityContext* loader;
        bool refused;
    };
    // Under option 0 the setting alone decides. Option 1 refuses a remote or missing loader
    // context even with the setting off, and lets the setting decide for an application loader.
    // Option 2 accepts in both of its rows, one of them with the setting on.
    for (auto [name, option, setting, loader, refused] :
         {Case{"option 0, setting off", 0, false, &remote, false},
          Case{"option 0, setting on", 0, true, &application, true},
          Case{"option 1, remote loader", 1, false, &remote, true},
          Case{"option 1, application loader, setting off", 1, false, &application, false},
          Case{"option 1, application loader, setting on", 1, true, &application, true},
          Case{"option 2, remote loader", 2, false, &remote, false},
          Case{"option 1, no loader context", 1, false, nullptr, true},
          Case{"option 2, no loader context", 2, true, nullptr, false}}) {
        LoadedMovie loaded;
        loaded.player.disableAVM1LoadingOption = option;
        loaded.player.disableAVM1Loading = setting;
        RecordingLoaderInfo info;
        info.context = loader;
        loaded.movie.setLoaderInfo(&info);
        loaded.feed(movieOf(0));
        // On refusal the load is stopped and the content detached before the error is dispatched.
        // On acceptance the content is handed over first, then the root is set, then the loader is
        // told it is ready.
        Calls expected =
            refused ? Calls{"stop", "detach", "securityError " + id(Quenvar::ErrorId::AVM1LoadingDisabled)}
                    : Calls{"content with context", "set content 0", "ready"};
        EXPECT_EQ(info.calls, expected) << name;
        // A refused movie must let go of its loader and an accepted one must keep it; comparing
        // with the flag checks both directions.
        EXPECT_EQ(loaded.movie.loaderInfo == nullptr, refused) << name;
    }
}

TEST(LoaderInfo, ARefusedLoadFromBytesRaisesTheErrorInTheLoadingCode) {
    LoadedMovie loaded;
    loaded.player.disableAVM1Loading = true;
    RecordingLoaderInfo info;
    info.fromBytes = true;
    loaded.movie.setLoaderInfo(&info);
    Bytes file = movieOf(0);
    // The data goes straight to onStreamData so that the exception can reach the test.
    EXPECT_THROW(loaded.movie.onStreamData(file.data(), static_cast<int32_t>(file.size())),
                 Quenvar::ScriptThrow);
    // Same order as a dispatched refusal; only the last step differs, throwing instead of sending
    // an event.
    EXPECT_EQ(info.calls, (Calls{"stop", "detach", "throw " + id(Quenvar::ErrorId::AVM1LoadingDisabled)}));
}

TEST(LoaderInfo, ScriptContentIsHandedOverButNotItsFrames) {
    LoadedMovie loaded;
    RecordingLoaderInfo info;
    loaded.movie.setLoaderInfo(&info);
    loaded.feed(movieOf(0x08));
    loaded.advance(3);
    // Unlike a legacy movie, script content causes no "set content" or "ready", even after three
    // more frames. The recorder's own context is null here, so the context handed over is not the
    // loader's.
    EXPECT_EQ(info.calls, (Calls{"content with context"}));
}

// A local movie whose file the player already runs in the other local sandbox gets no
// context: its load stops and the loader hears "Load Never Completed".
TEST(LoaderInfo, ALocalMovieAskingForTheOtherLocalSandboxDoesNotRun) {
    for (uint32_t attributes : {0x08u, 0x09u}) {
        LoadedMovie loaded;
        loaded.movie.url = "file:///movies/m.swf";
        // Registers the same URL in the opposite sandbox first: attributes 0x09 have bit 0 set and
        // give 1, while 0x08 gives 2. The URL must already be assigned, because it is passed to
        // this lookup.
        SecurityContext* earlier =
            loaded.player.securityContexts.getContext(loaded.movie.url, 10, true, attributes & 1 ? 1 : 2);
        // Without this earlier context there would be no conflict, and the rest of the test would
        // prove nothing.
        ASSERT_NE(earlier, nullptr);
        RecordingLoaderInfo info;
        loaded.movie.setLoaderInfo(&info);
        Bytes file = movieOf(attributes);
        bool aborted = false;
        loaded.movie.pushData(file.data(), static_cast<int32_t>(file.size()), &aborted, true);
        EXPECT_TRUE(aborted) << attributes;
        EXPECT_EQ(loaded.movie.securityContext, nullptr) << attributes;
        // There is no "detach" here, unlike the sandbox and legacy refusals.
        EXPECT_EQ(info.calls, (Calls{"ioError " + id(coreplayer::PlayerErrorId::LoadNeverCompleted), "stop"}))
            << attributes;
    }
}

// The two local sandboxes never load each other, and application content is loaded
// only by application or runtime content: the loader hears SecurityError 2140 and the
// load stops. Bytes take their loader's context and know no such refusal.
TEST(LoaderInfo, TheSandboxesRefuseSomeContentTheirLoadersAskFor) {
    using S = SecurityContext;
    struct Case {
        int32_t loader;
        const char* url;
        uint32_t attributes;
        bool fromBytes;
        bool refused;
    };
    // The first row names Case so that the list's element type can be deduced; the bare braces
    // after it depend on that. The last row repeats the first with fromBytes set, and that alone
    // turns the refusal into acceptance.
    for (const Case& c : {Case{S::kLocalWithFile, "file:///movies/net.swf", 0x09, false, true},
                          {S::kLocalWithNetwork, "file:///movies/files.swf", 0x08, false, true},
                          {S::kLocalWithFile, "file:///movies/files.swf", 0x08, false, false},
                          {S::kLocalTrusted, "file:///movies/net.swf", 0x09, false, false},
                          {S::kLocalTrusted, "app:/main.swf", 0x08, false, true},
                          {S::kRemote, "app:/main.swf", 0x08, false, true},
                          {S::kApplication, "app:/main.swf", 0x08, false, false},
                          {S::kRuntime, "app:/main.swf", 0x08, false, false},
                          {S::kRemote, "http://a.test/m.swf", 0x08, false, false},
                          {S::kLocalWithFile, "file:///movies/net.swf", 0x09, true, false}}) {
        LoadedMovie loaded;
        loaded.movie.url = c.url;
        SecurityContext loader;
        loader.sandboxType = c.loader;
        // The loader's URL is the same in every row, so its sandbox type is what varies on the
        // loader's side.
        loader.url = "file:///movies/loader.swf";
        RecordingLoaderInfo info;
        info.context = &loader;
        info.fromBytes = c.fromBytes;
        // Loading from bytes is set up on both sides: the loader reports it and the movie gets
        // this mode before any data arrives.
        if (c.fromBytes) loaded.movie.securityMode = 2;
        loaded.movie.setLoaderInfo(&info);
        Bytes file = movieOf(c.attributes);
        bool aborted = false;
        loaded.movie.pushData(file.data(), static_cast<int32_t>(file.size()), &aborted, true);
        // The same error number is expected for mixed local sandboxes and for application content
        // refused to other loaders.
        const Calls refusal{"stop", "detach",
                            "securityError " + id(coreplayer::PlayerErrorId::LocalSandboxesMixed)};
        // Accepted rows need only differ from the refusal list; the abort flag below confirms that
        // their load went on.
        EXPECT_EQ(info.calls == refusal, c.refused) << c.url << " by " << c.loader;
        EXPECT_EQ(aborted, c.refused) << c.url << " by " << c.loader;
    }
}

TEST(LoaderInfo, ALegacyMovieHandsItsRootOverOnceAfterItsFirstFrame) {
    LoadedMovie loaded;
    RecordingLoaderInfo info;
    info.awaiting = false;
    loaded.movie.setLoaderInfo(&info);
    loaded.feed(movieOf(0, 3));
    EXPECT_EQ(info.calls, (Calls{"set content 0", "ready"}));
    loaded.advance(4);  // through the loop back to frame 0
    // Reaching frame 0 again must not set the root or report readiness a second time.
    EXPECT_EQ(info.calls.size(), 2u);
    EXPECT_TRUE(loaded.movie.isFirstFrameShown());
}
