// The player's decisions on a transfer's redirect, through a stream that records what it
// is asked to issue again. The player has no policy file manager here, so a redirect
// that waits for the header check is refused by it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/memory/GCHeap.h"
#include "base/net/ASyncManager.h"
#include "net/url/URLStream.h"
#include "player/core/CorePlayer.h"
#include "tests/net/RecordingUrlStream.h"

namespace coreplayer {
namespace {

using nettest::RecordingClient;
using nettest::RecordingStream;

// Each case lists the calls the stream should record and the events its client should hear. Only
// the second case shows the wait: the first transfer is stopped, then the client gets the denied
// target and an error. The last three are refused with an error alone and nothing is issued again.
TEST(PlayerRedirectAccess, OnlyARefusalForCustomHeadersToAnotherOriginWaitsForTheHeaderCheck) {
    // The heap is shared by the whole process, so it is made only if no earlier test has made it.
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    struct Case {
        const char* name;
        int32_t sandbox;
        const char* requester;
        const char* target;
        std::vector<std::string> resent;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"the requester's origin",
         SecurityContext::kRemote,
         "http://www.example.test/movie.swf",
         "http://www.example.test/b",
         {"follow http://www.example.test/b"},
         {}},
        {"another origin, its headers checked",
         SecurityContext::kRemote,
         "http://www.example.test/movie.swf",
         "http://other.test/b",
         {"stop http://www.example.test/a"},
         {"denied http://other.test/b", "error"}},
        {"a restricted port of the requester's host",
         SecurityContext::kRemote,
         "http://www.example.test/movie.swf",
         "http://www.example.test:25/b",
         {},
         {"error"}},
        {"the network from local content that may not reach it",
         SecurityContext::kLocalWithFile,
         "file:///content/movie.swf",
         "http://other.test/b",
         {},
         {"error"}},
        {"a local file for local content with the network",
         SecurityContext::kLocalWithNetwork,
         "file:///content/movie.swf",
         "file:///content/data.txt",
         {},
         {"error"}},
    };
    // Declared before the registry, so the player, whose access object the streams use, is
    // destroyed after it.
    CorePlayer player;
    Zunder::ASyncManager registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request holds only a pointer to this context, so it has to live as long as the
        // case's stream uses it.
        SecurityContext requester;
        requester.sandboxType = c.sandbox;
        requester.url = c.requester;
        RecordingClient client;
        auto* stream = new RecordingStream(registry, nullptr, &client, "http://www.example.test/a");
        net::URLStream::Request request;
        // Every case sends the same custom header, X-Score, so the first two cases differ in their
        // target alone: the requester's own origin is followed, another origin has to wait.
        request.headerText = "text/plain\r\nX-Score: 12";
        request.security = std::make_unique<net::UrlStreamSecurity>();
        request.security->context = &requester;
        request.playerSwfVersion = 10;
        stream->setRequest(std::move(request));
        stream->setAccess(&player.streamAccess());
        stream->checkRedirect(c.target);
        // Read before release(), which gives up the test's reference and may end the stream.
        EXPECT_EQ(stream->resent, c.resent);
        EXPECT_EQ(client.events, c.events);
        stream->release();
    }
    registry.cancelAll();
    registry.removeFinished(nullptr);
}

}  // namespace
}  // namespace coreplayer
