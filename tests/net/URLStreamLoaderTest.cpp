// The loader's checks of a response's final URL, on a stream the test drives.
#include "net/url/URLStreamLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "display/swf/ScriptPlayer.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/PlayerEntry.h"
#include "tests/player/TestPlayer.h"

namespace net {
namespace {

class DrivenStream final : public URLStream {
public:
    using URLStream::URLStream;
    bool open() override { return true; }
    void setReadingPaused(bool paused) override { readingPaused = paused; }
    bool readingPaused = false;
};

class StreamingPlayer final : public playertest::TestPlayer {
public:
    StreamingPlayer(Zunder::VirtualClock& clock, Zunder::ASyncManager& registry)
        : TestPlayer(clock), m_registry(registry) {}
    URLStream* createURLStream(URLStreamCallback& client, const std::string& url) override {
        return new DrivenStream(m_registry, nullptr, &client, url);
    }

private:
    Zunder::ASyncManager& m_registry;
};

class CountingAccess final : public UrlStreamAccess {
public:
    RedirectAnswer mayRedirect(const URLStream&, const std::string&) override {
        return RedirectAnswer::Allowed;
    }
    void startPolicyCheck(const StreamPolicyRequest& check, Verdict verdict) override {
        checked.push_back(check.url);
        verdicts.push_back(std::move(verdict));
    }
    std::vector<std::string> checked;
    std::vector<Verdict> verdicts;
};

class URLStreamLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = new StreamingPlayer(clock, registry);
        player->urlStreamAccess = &access;
    }
    void TearDown() override {
        registry.cancelAll();
        registry.removeFinished(nullptr);
        player->requestShutdown();
        coreplayer::enterPlayer(*player, [] {});
    }
    URLStreamLoader* load(const std::string& url, int32_t kind, int32_t sandbox) {
        context.sandboxType = sandbox;
        URLStreamLoader::Request request;
        request.url = url;
        request.origin = std::make_unique<coreplayer::RequestOrigin>();
        request.origin->context = &context;
        request.origin->kind = kind;
        URLStreamLoader* loader = URLStreamLoader::create(*player, std::move(request));
        EXPECT_TRUE(loader && loader->start());
        return loader;
    }

    Zunder::VirtualClock clock;
    Zunder::ASyncManager registry;
    StreamingPlayer* player = nullptr;
    CountingAccess access;
    coreplayer::SecurityContext context;
};

constexpr int32_t kRemote = coreplayer::SecurityContext::kRemote;
constexpr int32_t kApplication = coreplayer::SecurityContext::kApplication;

TEST_F(URLStreamLoaderTest, AFinalUrlIsCheckedByTheRequestersKindBeforeItsDataCounts) {
    struct Case {
        const char* requested;
        const char* finalUrl;
        int32_t kind;
        int32_t sandbox;
        bool accepted;
        const char* movieUrl;  // for an accepted URL
        bool policyCheck;
    };
    const Case cases[] = {
        {"http://h.test/m.swf", "javascript:x", 2, kRemote, false, nullptr, false},
        {"http://h.test/m.swf", "java\tscript:x", 4, kRemote, false, nullptr, false},
        {"http://h.test/m.swf", "fscommand:quit", 2, kRemote, false, nullptr, false},
        {"http://h.test/m.swf", "http://h.test/a/%2e%2e/%2E%2E/b.swf", 2, kRemote, false, nullptr, false},
        {"http://h.test/m.swf", "file:///tmp/m.swf", 2, kRemote, false, nullptr, false},
        {"http://h.test/m.swf", "file:///tmp/m.swf", 2, kApplication, true, "file:///tmp/m.swf", false},
        {"http://h.test/m.swf?a=1", "http://h.test/n.swf", 2, kRemote, true, "http://h.test/n.swf?a=1",
         false},
        {"http://h.test/m.swf?a=1", "http://h.test/n.swf?b=2#f", 2, kRemote, true,
         "http://h.test/n.swf?a=1#f", false},
        {"http://h.test/m.swf", "mhtml:http://h.test/x.mht!part", 2, kRemote, true, "http://h.test/x.mht",
         false},
        {"http://h.test/m.swf", "http://other.test/n.swf", 1, kRemote, true, "http://other.test/n.swf", true},
        {"http://h.test/m.swf", "http://other.test/n.swf", 4, kRemote, true, "http://other.test/n.swf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.finalUrl) + " kind " + std::to_string(c.kind));
        access.checked.clear();
        URLStreamLoader* loader = load(c.requested, c.kind, c.sandbox);
        ASSERT_TRUE(loader);
        URLStream* stream = loader->stream();
        EXPECT_EQ(loader->onUrlChanged(c.finalUrl), c.accepted);
        EXPECT_EQ(loader->finished(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(player->rootMovie->url, c.movieUrl);
        }
        EXPECT_EQ(access.checked,
                  c.policyCheck ? std::vector<std::string>{c.movieUrl} : std::vector<std::string>{});
        const uint8_t bytes[] = {1, 2, 3};
        loader->onData(bytes, 3);
        EXPECT_EQ(loader->dataLength(), c.accepted && !c.policyCheck ? 3 : 0);
        EXPECT_EQ(loader->heldDataLength(), c.accepted && c.policyCheck ? 3u : 0u);
        stream->release();
    }
}

// A verdict's data comes through first, and a completion that came while waiting
// follows it; the reading that stopped at the bound goes on.
TEST_F(URLStreamLoaderTest, HeldDataGoesThroughOnceAllowedAndStopsTheStreamAtTheBound) {
    URLStreamLoader* loader = load("http://h.test/m.swf", 1, kRemote);
    ASSERT_TRUE(loader);
    auto* stream = static_cast<DrivenStream*>(loader->stream());
    ASSERT_TRUE(loader->onUrlChanged("http://h.test/m.swf"));
    const std::vector<uint8_t> block(65536, 7);
    for (int i = 0; i < 3; ++i) loader->onData(block.data(), int32_t(block.size()));
    EXPECT_FALSE(stream->readingPaused);
    loader->onData(block.data(), int32_t(block.size()));
    EXPECT_TRUE(stream->readingPaused) << "held data met its bound of " << URLStreamLoader::kHeldDataBound;
    loader->onComplete();
    EXPECT_FALSE(loader->finished()) << "the completion waits for the verdict";
    ASSERT_EQ(access.verdicts.size(), 1u);
    coreplayer::enterPlayer(*player, [&] { access.verdicts[0](true); });
    EXPECT_EQ(loader->dataLength(), 4 * 65536);
    EXPECT_EQ(loader->heldDataLength(), 0u);
    EXPECT_TRUE(loader->finished());
}

}  // namespace
}  // namespace net
