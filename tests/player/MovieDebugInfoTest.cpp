// A legacy movie of a debugger runtime fetches its debug-information file from next to
// it through the player's URL queue, and the player's debugger takes the file: the URL
// rule, the request's kind and context, the wait that keeps a second registration from
// asking again, a file that never comes, and a movie that goes before its file arrives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devtools/debugger/PlayerDebugger.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/UrlRequestQueue.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/MovieTestPlayer.h"

namespace movietest {
namespace {

constexpr char kSettingsPage[] = "https://settings.example.test/page/";

TEST(MovieDebugInfo, TheFileIsTheMoviesUrlWithTheSwdExtensionBeforeAnyQuery) {
    const struct {
        const char* movie;
        const char* file;  // null: none is fetched
    } cases[] = {
        {"http://example.test/games/putt.swf", "http://example.test/games/putt.swd"},
        {"http://example.test/games/putt.swf?hole=3&par=4",
         "http://example.test/games/putt.swd?hole=3&par=4"},
        {"http://example.test/games/putt", "http://example.test/games/putt.swd"},
        {"http://example.test/games/putt?hole=3", "http://example.test/games/putt.swd?hole=3"},
        {"file:///app/putt.SWF", "file:///app/putt.SWF.swd"},
        {"http://example.test/swf", "http://example.test/swf.swd"},
        {"res://RESOURCE_ID_12", nullptr},
        {"https://settings.example.test/page/manager.swf", nullptr},
        {"", nullptr},
    };
    for (const auto& each : cases) {
        const std::optional<std::string> file = ScriptPlayer::debugInfoUrlFor(each.movie, kSettingsPage);
        EXPECT_EQ(file.has_value(), each.file != nullptr) << each.movie;
        if (file && each.file) {
            EXPECT_EQ(*file, each.file);
        }
    }
}

// A legacy movie with the EnableDebugger2 tag, played by a player of a debugger runtime
// (or of another runtime).
struct DebuggedMovie {
    explicit DebuggedMovie(bool debuggerRuntime) {
        globals.init();
        globals.isDebugger = debuggerRuntime;
        player.attachGlobals(globals);
        player.rootMovie = &movie;
        movie.url = "http://example.test/games/putt.swf?hole=3";
        MovieOptions options;
        options.version = 8;
        const Bytes file = movieFile(concat({tag(64, concat({u16(0), str("putt")})), showFrame()}), options);
        movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
        player.onStreamEnd(&movie);
    }
    PlayerDebugger& debugger() { return player.existingDebugger()->debugger(); }

    CoreGlobals globals;
    RecordingPlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
};

const Bytes kSwd = {'F', 'W', 'D', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'm', '.', 'a', 's', 0, 0};

TEST(MovieDebugInfo, ALegacyMovieOfADebuggerRuntimeFetchesItsFileAndTheDebuggerTakesIt) {
    {
        DebuggedMovie plain(false);
        EXPECT_EQ(plain.player.urlRequests.size(), 0u) << "no debugger, no fetch";
    }
    DebuggedMovie debugged(true);
    ASSERT_NE(debugged.player.existingDebugger(), nullptr);
    std::vector<QueuedUrlRequest> requests = debugged.player.urlRequests.takeAll();
    ASSERT_EQ(requests.size(), 1u);
    const QueuedUrlRequest& request = requests[0];
    EXPECT_EQ(request.url, "http://example.test/games/putt.swd?hole=3");
    EXPECT_EQ(request.kind, 1024u);
    EXPECT_EQ(request.securityContext, debugged.movie.securityContext);
    ASSERT_TRUE(request.targetObject);
    EXPECT_TRUE(request.targetObject->receivesData());
    EXPECT_GE(debugged.movie.debugRequestTime, 0);

    PlayerDebugger& debugger = debugged.debugger();
    const uint64_t identity = debugged.movie.debuggerIdentity();
    EXPECT_EQ(debugger.movieCount(), 1u) << "the loaded movie is listed";
    EXPECT_FALSE(debugger.debugInfoWanted(identity)) << "its file is on its way";
    debugged.player.existingDebugger()->registerLoadedMovies();
    EXPECT_EQ(debugged.player.urlRequests.size(), 0u) << "not asked for twice";

    request.targetObject->loadLength(int64_t(kSwd.size()), 200);
    request.targetObject->loadData(kSwd.data(), 10, nullptr);
    request.targetObject->loadData(kSwd.data() + 10, int32_t(kSwd.size() - 10), nullptr);
    request.targetObject->loadEnded(true, 200, nullptr);
    EXPECT_TRUE(debugger.hasDebugInfo(identity));
    EXPECT_FALSE(debugger.debugInfoWanted(identity));
    EXPECT_EQ(debugger.movieCount(), 1u) << "the same slot";
}

// A fetch that fails or is refused ends the wait, so the next registration asks again;
// a movie destroyed before its file arrives leaves the list and its file is dropped.
TEST(MovieDebugInfo, AFileThatNeverComesEndsTheWaitAndAGoneMovieDropsItsFile) {
    for (const char* ending : {"failed", "refused", "dropped"}) {
        DebuggedMovie debugged(true);
        std::vector<QueuedUrlRequest> requests = debugged.player.urlRequests.takeAll();
        ASSERT_EQ(requests.size(), 1u) << ending;
        const uint64_t identity = debugged.movie.debuggerIdentity();
        if (std::string(ending) == "failed")
            requests[0].targetObject->loadEnded(false, 404, nullptr);
        else if (std::string(ending) == "refused")
            requests[0].targetObject->requestRefused();
        else
            requests.clear();
        EXPECT_TRUE(debugged.debugger().debugInfoWanted(identity)) << ending;
        debugged.player.existingDebugger()->registerLoadedMovies();
        EXPECT_EQ(debugged.player.urlRequests.size(), 1u) << ending << ": asked again";
    }

    DebuggedMovie debugged(true);
    std::vector<QueuedUrlRequest> requests = debugged.player.urlRequests.takeAll();
    ASSERT_EQ(requests.size(), 1u);
    PlayerDebugger& debugger = debugged.debugger();
    const uint64_t identity = debugged.movie.debuggerIdentity();
    debugged.movie.destroy(true);
    requests[0].targetObject->loadData(kSwd.data(), int32_t(kSwd.size()), nullptr);
    requests[0].targetObject->loadEnded(true, 200, nullptr);
    EXPECT_FALSE(debugger.hasDebugInfo(identity));
}

}  // namespace
}  // namespace movietest
