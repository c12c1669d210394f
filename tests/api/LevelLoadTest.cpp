// Queued requests whose target names a level: a movie loads into that level through the
// player's stream, an empty URL unloads the level, and a URL longer than the longest a
// load accepts starts nothing.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "display/swf/ScriptPlayer.h"
#include "player/net/UrlRequestQueue.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

using coreplayer::QueuedUrlRequest;

// Writes a one-frame movie into a fresh temporary folder, makes that folder the player's appRoot
// and loads levels from it. One test goes through the queue, addUrlRequest and then doUrlRequests,
// and waits until the level's movie has loadDone set. The other hands requests straight to
// processUrlRequest, whose returned pointer tells whether a load began. Both build their requests
// with the same helper, so they run in the application sandbox.
class LevelLoadTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        // mkdtemp replaces the X's in place, so `folder` has to be a writable array and holds the
        // real path only from here on.
        ASSERT_NE(mkdtemp(folder), nullptr);
        player->appRoot = folder;
        swfwriter::MovieDescription movie;
        movie.version = 11;
        movie.frameSize = swfwriter::Rect{0, 2000, 0, 1000};
        movie.frames.push_back({});
        const std::vector<uint8_t> file = swfwriter::writeMovie(movie);
        // The stream is a temporary: it closes at the end of the statement, so the file is
        // complete before a test asks for it.
        std::ofstream(std::string(folder) + "/level.swf", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    void TearDown() override {
        unlink((std::string(folder) + "/level.swf").c_str());
        // rmdir removes only an empty folder, so the movie has to go first.
        rmdir(folder);
        LoopbackStageWorld::TearDown();
    }
    QueuedUrlRequest request(const std::string& url, const char* target) {
        QueuedUrlRequest made;
        made.url = url;
        made.target = target;
        made.securityContext = player->securityContexts.getContextInSandbox(
            "app:/main.swf", 30, true, coreplayer::SecurityContext::kApplication);
        return made;
    }
    bool levelLoaded(int32_t level) {
        coreplayer::ScriptPlayer* movie = player->findLevel(level);
        return movie && movie->loadDone;
    }
    char folder[32] = "/tmp/level-load-XXXXXX";
};

TEST_F(LevelLoadTest, AMovieLoadsIntoTheLevelItsTargetNamesAndAnEmptyUrlUnloadsIt) {
    ASSERT_TRUE(player->addUrlRequest(request("app:/level.swf", "_level2")));
    player->doUrlRequests(false);
    ASSERT_TRUE(runUntil([&] { return levelLoaded(2); }));
    EXPECT_EQ(player->findLevel(2)->depth, 2);
    EXPECT_EQ(player->findLevel(2)->url, "app:/level.swf");

    ASSERT_TRUE(player->addUrlRequest(request("", "_level2")));
    player->doUrlRequests(false);
    EXPECT_EQ(player->findLevel(2), nullptr);
}

TEST_F(LevelLoadTest, TheLongestLoadUrlStartsAndALongerOneDoesNot) {
    const std::string path = "app:/level.swf?";
    // The padding sits in the query: the path takes 15 characters and the rest, up to
    // kLongestLoadUrl, is 'a'.
    const std::string longest =
        path + std::string(coreplayer::CorePlayer::kLongestLoadUrl - path.size(), 'a');
    QueuedUrlRequest fits = request(longest, "_level3");
    EXPECT_NE(player->processUrlRequest(fits), nullptr);
    QueuedUrlRequest over = request(longest + "a", "_level4");
    EXPECT_EQ(player->processUrlRequest(over), nullptr);
    runFor(0.1);
    EXPECT_EQ(player->findLevel(4), nullptr);
}

}  // namespace
}  // namespace Quenvar
