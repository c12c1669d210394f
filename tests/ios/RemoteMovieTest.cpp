// Movies loaded over the network by the player's URL loader on the platform stream: a
// root movie from a loopback server, played; the final URL of a redirect checked again;
// data held while a verdict is pending, within its bound; a verdict for a load that has
// gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/NSURLConnection.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/net/CocoaURLStreamProvider.h"
#include "ios/shell/player/CTPlayer.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/PlayerEntry.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tools/swf/MovieWriter.h"

namespace ios::testing {
namespace {

using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

// Redirects pass; policy checks wait for the test's verdict.
class PendingAccess final : public net::UrlStreamAccess {
public:
    RedirectAnswer mayRedirect(const net::URLStream&, const std::string&) override {
        return RedirectAnswer::Allowed;
    }
    void startPolicyCheck(const net::StreamPolicyRequest& check, Verdict verdict) override {
        checks.push_back(check);
        verdicts.push_back(std::move(verdict));
    }
    std::vector<net::StreamPolicyRequest> checks;
    std::vector<Verdict> verdicts;
};

// Three frames of 320 by 240 pixels; with `padding`, a long tag of a code the player
// does not know, that many bytes, before the first frame ends.
std::vector<uint8_t> threeFrameMovie(uint32_t padding = 0) {
    swfwriter::MovieDescription description;
    description.frameSize = {0, 320 * 20, 0, 240 * 20};
    for (int f = 0; f < 3; ++f) description.frames.push_back({});
    std::vector<uint8_t> movie = swfwriter::writeMovie(description);
    if (padding == 0) return movie;
    std::vector<uint8_t> tag = {0xFF, 0x3F};
    for (int i = 0; i < 4; ++i) tag.push_back(uint8_t(padding >> (8 * i)));
    tag.resize(tag.size() + padding, 0x5A);
    // After the signature, version and length come the frame rectangle (five bits of
    // field size, then four fields), the frame rate and the frame count.
    const size_t rectangleBits = 5 + 4 * (size_t(movie[8]) >> 3);
    const size_t bodyStart = 8 + (rectangleBits + 7) / 8 + 4;
    movie.insert(movie.begin() + ptrdiff_t(bodyStart), tag.begin(), tag.end());
    const uint32_t length = uint32_t(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + size_t(i)] = uint8_t(length >> (8 * i));
    return movie;
}

class RemoteMovieTest : public CTPlayerWorld {
protected:
    void SetUp() override {
        CTPlayerWorld::SetUp();
        installBundle({});
        player = makePlayer();
    }
    // Loads `url` into level 0, as content of `sandbox` asking with check `kind` would.
    net::URLStreamLoader* load(const std::string& url,
                               int32_t kind = coreplayer::RequestOrigin::kPlayerRequest) {
        auto origin = std::make_unique<coreplayer::RequestOrigin>();
        requester.sandboxType = coreplayer::SecurityContext::kRemote;
        requester.url = "http://127.0.0.1/requester.swf";
        origin->context = &requester;
        origin->kind = kind;
        net::URLStreamLoader* loader = nullptr;
        coreplayer::enterPlayer(*player, [&] { loader = player->loadMovie(url, origin); });
        return loader;
    }
    // Turns the main run loop until `done` or ten seconds have gone by.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
        return done();
    }
    void runFor(double seconds) {
        const double end = host::RunLoop::now() + seconds;
        while (host::RunLoop::now() < end) host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
    }
    void verdict(size_t check, bool allowed) {
        coreplayer::enterPlayer(*player, [&] { access.verdicts.at(check)(allowed); });
    }

    CTPlayer* player = nullptr;
    coreplayer::SecurityContext requester;
    PendingAccess access;
};

TEST_F(RemoteMovieTest, ARootMovieLoadsOverHttpThroughARedirectAndPlays) {
    const std::vector<uint8_t> movie = threeFrameMovie();
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        if (request.path == "/go")
            write(answer(302, "Location: /movies/three.swf\r\n", ""));
        else
            write(answer(200, "X-Kind: movie\r\n", std::string(movie.begin(), movie.end())));
    });
    ASSERT_TRUE(server.listening());
    ASSERT_NE(load(server.url("/go")), nullptr);
    coreplayer::ScriptPlayer* root = player->rootMovie;
    ASSERT_TRUE(runUntil([&] { return root->loadDone; }));
    EXPECT_TRUE(root->isFileComplete());
    EXPECT_EQ(root->bytesTotal, movie.size());
    EXPECT_EQ(root->url, server.url("/movies/three.swf")) << "the movie's URL is the final one";
    EXPECT_NE(root->responseHeaders.find("X-Kind: movie\r\n"), std::string::npos);
    EXPECT_EQ(root->frameRect.xmax, 320 * 20);
    for (int frame = 1; frame <= 2; ++frame) {
        coreplayer::enterPlayer(*player, [&] { player->doPlay(false); });
        EXPECT_EQ(root->currentFrame, frame);
    }
}

// A response that names no length (it ends when the server closes) gives the movie the
// length that arrived.
TEST_F(RemoteMovieTest, AMovieWhoseResponseNamesNoLengthTakesTheLengthThatArrived) {
    const std::vector<uint8_t> movie = threeFrameMovie();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(movie.begin(), movie.end()));
    });
    ASSERT_TRUE(server.listening());
    net::URLStreamLoader* loader = load(server.url("/unsized.swf"));
    ASSERT_NE(loader, nullptr);
    coreplayer::ScriptPlayer* root = player->rootMovie;
    ASSERT_TRUE(runUntil([&] { return root->loadDone; }));
    EXPECT_EQ(root->bytesTotal, movie.size());
    EXPECT_TRUE(root->isFileComplete());
}

// The final URL of every response is checked, after a redirect too: the data of the
// response waits for the verdict, and a refusal fails the load with none of it.
TEST_F(RemoteMovieTest, TheFinalUrlOfARedirectIsCheckedAgainBeforeItsDataCounts) {
    const std::vector<uint8_t> movie = threeFrameMovie();
    LoopbackServer other(true, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", std::string(movie.begin(), movie.end())));
    });
    if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(302, "Location: " + other.url("/elsewhere.swf") + "\r\n", ""));
    });
    ASSERT_TRUE(server.listening());
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        player = makePlayer();
        player->urlStreamAccess = &access;
        access.checks.clear();
        access.verdicts.clear();
        net::URLStreamLoader* loader = load(server.url("/go"), 1);
        ASSERT_NE(loader, nullptr);
        coreplayer::ScriptPlayer* root = player->rootMovie;
        ASSERT_TRUE(
            runUntil([&] { return !access.checks.empty() && loader->heldDataLength() == movie.size(); }));
        ASSERT_EQ(access.checks.size(), 1u);
        EXPECT_EQ(access.checks[0].url, other.url("/elsewhere.swf"));
        EXPECT_EQ(access.checks[0].context, &requester);
        EXPECT_EQ(loader->dataLength(), 0) << "no data reaches the movie before the verdict";
        EXPECT_FALSE(root->loadDone);
        verdict(0, allowed);
        ASSERT_TRUE(runUntil([&] { return root->loadDone; }));
        EXPECT_EQ(root->isFileComplete(), allowed);
        EXPECT_EQ(loader->dataLength(), allowed ? int64_t(movie.size()) : 0);
    }
}

// A large response while the verdict is pending: the loader stops the stream's reading
// at its bound, the sender is held back, and everything arrives once allowed.
TEST_F(RemoteMovieTest, DataHeldForAVerdictStopsReadingAtItsBound) {
    const std::vector<uint8_t> movie = threeFrameMovie(32 << 20);
    std::atomic<size_t> written{0};
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(movie.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        if (!write(head)) return;
        for (size_t at = 0; at < movie.size(); at += 65536) {
            const size_t count = std::min<size_t>(65536, movie.size() - at);
            if (!write(std::string(reinterpret_cast<const char*>(movie.data() + at), count))) return;
            written += count;
        }
    });
    ASSERT_TRUE(server.listening());
    player->urlStreamAccess = &access;
    net::URLStreamLoader* loader = load(server.url("/large.swf"), 1);
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(runUntil([&] { return loader->heldDataLength() >= net::URLStreamLoader::kHeldDataBound; }));
    size_t settled = 0;
    for (int i = 0; i < 50 && (settled == 0 || written != settled); ++i) {
        settled = written;
        runFor(0.05);
    }
    // Besides the loader's bound, only what was on its way to the player: at most the
    // stream's bound of posted bytes and the connection's pass that crossed it.
    EXPECT_LE(loader->heldDataLength(), net::URLStreamLoader::kHeldDataBound +
                                            CocoaURLStreamProvider::kBytesInFlightBound +
                                            2 * host::NSURLConnection::kMaximumPassBytes)
        << loader->heldDataLength();
    EXPECT_LT(written.load(), movie.size()) << "the sender is held back";
    EXPECT_EQ(loader->dataLength(), 0);
    ASSERT_EQ(access.verdicts.size(), 1u);
    verdict(0, true);
    coreplayer::ScriptPlayer* root = player->rootMovie;
    ASSERT_TRUE(runUntil([&] { return root->loadDone; }));
    EXPECT_TRUE(root->isFileComplete());
    EXPECT_EQ(loader->dataLength(), int64_t(movie.size()));
}

TEST_F(RemoteMovieTest, AVerdictForALoadThatHasGoneDoesNothing) {
    const std::vector<uint8_t> movie = threeFrameMovie();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", std::string(movie.begin(), movie.end())));
    });
    ASSERT_TRUE(server.listening());
    player->urlStreamAccess = &access;
    for (bool allowed : {false, true}) {
        access.verdicts.clear();
        net::URLStreamLoader* loader = load(server.url("/movie.swf"), 1);
        ASSERT_NE(loader, nullptr);
        ASSERT_TRUE(runUntil([&] { return !access.verdicts.empty(); }));
        coreplayer::enterPlayer(*player, [&] { loader->cancel(); });
        runFor(0.05);
        // The next load purges the finished transfers: the loader is deleted with its stream.
        coreplayer::enterPlayer(*player, [&] {
            if (player->globals() && player->globals()->asyncManager)
                player->globals()->asyncManager->removeFinished(nullptr);
        });
        const uint32_t total = player->rootMovie->bytesTotal;
        verdict(0, allowed);
        runFor(0.05);
        EXPECT_EQ(player->rootMovie->bytesTotal, total) << allowed;
    }
}

}  // namespace
}  // namespace ios::testing
