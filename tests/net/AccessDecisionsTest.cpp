/*
 * Checks who may script or read whom, by building security contexts for chosen URLs, sandboxes and
 * content versions and asking the access functions about pairs of them. Direct access is tried
 * first from a table of pairs, where the target may grant a host or a wildcard, and then with
 * forced results. Reading media data goes further: its answer depends on what the policy file
 * manager has learned, so that test plays a fetch by hand and asks again after each step. The last
 * test covers which grants are refused and how a granted host is stored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/net/ASyncManager.h"
#include "net/security/AccessDecisions.h"
#include "net/security/PolicyFileManager.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "tests/net/VirtualClockPlayer.h"

namespace {
namespace access_decisions_test {

using coreplayer::SecurityContext;
using coreplayer::SecurityContextTable;

// Short names that keep the tables below readable.
constexpr int32_t kRemote = SecurityContext::kRemote;
constexpr int32_t kFile = SecurityContext::kLocalWithFile;
constexpr int32_t kNetwork = SecurityContext::kLocalWithNetwork;
constexpr int32_t kTrusted = SecurityContext::kLocalTrusted;
constexpr int32_t kApp = SecurityContext::kApplication;

// What the target grants before the check. InsecureDomain names a host as Domain does, but passes
// the insecure flag, which lets http content reach an https target.
enum class Grant { None, Domain, InsecureDomain, Wildcard };

// The three things a context is made from in these tests. The version matters because older
// content is judged by looser rules.
struct Content {
    const char* url;
    int32_t sandbox;
    int32_t version;
};

// Access from one content to another, after the target granted what the case names (the
// accessor's host, or "*").
TEST(AccessDecisions, SandboxPairsWithAndWithoutGrants) {
    // One row of the table. The host is read only for the two domain grants, since a wildcard row
    // passes "*" and leaves it empty.
    struct Case {
        const char* name;
        Content accessor, target;
        Grant grant;
        const char* grantedHost;
        bool allowed;
    };
    // The same hosts appear under several versions so that a pair of rows differs in one respect
    // only. Version 6 content on www and store reaches across without a grant, while version 7
    // content on the same two hosts is refused.
    const Content wwwV6{"http://www.example.test/a.swf", kRemote, 6};
    const Content storeV6{"http://store.example.test/b.swf", kRemote, 6};
    const Content wwwV9{"http://www.example.test/a.swf", kRemote, 9};
    const Content storeV9{"http://store.example.test/b.swf", kRemote, 9};
    const Content storeV7{"http://store.example.test/b.swf", kRemote, 7};
    const Content wwwV7{"http://www.example.test/a.swf", kRemote, 7};
    // The https contents share their host with the www ones, so only the scheme can explain a
    // refusal between them.
    const Content secureV9{"https://www.example.test/s.swf", kRemote, 9};
    const Content secureV6{"https://www.example.test/s.swf", kRemote, 6};
    const Content fileV9{"file:///home/u/f.swf", kFile, 9};
    const Content networkV9{"file:///home/u/n.swf", kNetwork, 9};
    const Content trustedV9{"file:///home/u/t.swf", kTrusted, 9};
    const Content appV9{"app:/content/main.swf", kApp, 9};
    // Rows are directional: https may read http on the same host, but http needs an insecure grant
    // to read https. A wildcard does not open everything either, since local-with-file,
    // local-with-network and application borders stay shut in the rows that try them.
    const Case cases[] = {
        {"one superdomain, old content", wwwV6, storeV6, Grant::None, "", true},
        {"one superdomain, newer content", wwwV7, storeV7, Grant::None, "", false},
        {"one superdomain, v9", wwwV9, storeV9, Grant::None, "", false},
        {"host granted, v9", wwwV9, storeV9, Grant::Domain, "www.example.test", true},
        {"host granted, v7 on its domain", wwwV7, storeV7, Grant::Domain, "www.example.test", true},
        {"other host granted", wwwV9, storeV9, Grant::Domain, "other.example.test", false},
        {"same host, same scheme", wwwV9, Content{"http://www.example.test/c.swf", kRemote, 9}, Grant::None,
         "", true},
        {"http to https refused", wwwV9, secureV9, Grant::None, "", false},
        {"http to https: a plain grant is not enough", wwwV9, secureV9, Grant::Domain, "www.example.test",
         false},
        {"http to https: insecure grant", wwwV9, secureV9, Grant::InsecureDomain, "www.example.test", true},
        {"http to https: grant of v6 content is insecure", wwwV7, secureV6, Grant::Domain, "www.example.test",
         true},
        {"https to http", secureV9, wwwV9, Grant::None, "", true},
        {"wildcard admits remote", wwwV9, storeV9, Grant::Wildcard, "", true},
        {"wildcard admits local", networkV9, storeV9, Grant::Wildcard, "", true},
        {"host grant admits only remote content", networkV9, storeV9, Grant::Domain, "www.example.test",
         false},
        {"local-with-file to remote", fileV9, storeV9, Grant::Wildcard, "", false},
        {"remote to local-with-file", storeV9, fileV9, Grant::Wildcard, "", false},
        {"local-with-network to local-with-file", networkV9, fileV9, Grant::Wildcard, "", false},
        {"local-with-file to local-with-network", fileV9, networkV9, Grant::Wildcard, "", false},
        {"local-trusted to remote", trustedV9, storeV9, Grant::None, "", true},
        {"local-trusted to application", trustedV9, appV9, Grant::Wildcard, "", false},
        {"application to remote", appV9, storeV9, Grant::None, "", true},
        {"remote to application", storeV9, appV9, Grant::Wildcard, "", false},
        {"two local-with-file files", fileV9, Content{"file:///tmp/g.swf", kFile, 9}, Grant::None, "", true},
    };
    for (const Case& c : cases) {
        // Each case gets its own table, so a grant made in one row cannot let a later row through.
        SecurityContextTable table;
        SecurityContext* accessor =
            table.getContextInSandbox(c.accessor.url, c.accessor.version, true, c.accessor.sandbox);
        SecurityContext* target =
            table.getContextInSandbox(c.target.url, c.target.version, true, c.target.sandbox);
        // The grant is put on the target, because the content being reached decides who may come
        // in. Adding it must succeed, or a refusal below could come from a missing grant.
        if (c.grant != Grant::None) {
            const std::string host = c.grant == Grant::Wildcard ? "*" : c.grantedHost;
            EXPECT_TRUE(net::addDomainGrants(target, {host}, c.grant == Grant::InsecureDomain)) << c.name;
        }
        EXPECT_EQ(net::canAccess(accessor, target), c.allowed) << c.name;
    }
}

// The pair is refused on its own, which is the baseline for the forced results that follow. A
// context reaches itself without a grant, and a missing target is refused.
TEST(AccessDecisions, ForcedResultsAndMissingTargets) {
    SecurityContextTable table;
    SecurityContext* accessor = table.getContextInSandbox("http://a.test/a.swf", 9, true, kRemote);
    SecurityContext* target = table.getContextInSandbox("http://b.test/b.swf", 9, true, kRemote);
    EXPECT_TRUE(net::canAccess(accessor, accessor));
    EXPECT_FALSE(net::canAccess(accessor, nullptr));
    EXPECT_FALSE(net::canAccess(accessor, target));
    // A forced result on the target replaces the normal decision: 1 admits the accessor although
    // no grant exists.
    target->forcedAccessResult = 1;
    EXPECT_TRUE(net::canAccess(accessor, target));
    // A forced value other than 1 is not taken as permission merely for being nonzero: 5 refuses.
    target->forcedAccessResult = 5;
    EXPECT_FALSE(net::canAccess(accessor, target));
}

// Only records the URLs it is asked for and never answers. The test can therefore look at the
// state while a request is open, and deliver the reply itself.
class HeldFetcher final : public net::HttpPolicyFetcher {
public:
    void fetch(const std::string& url) override { fetched.push_back(url); }
    std::vector<std::string> fetched;
};

// Reading another content's data: the content decides, unless it is media only a policy
// file opens; then the policy files decide at once, or not yet.
TEST(AccessDecisions, ContentAccessOfMediaWaitsForNoPolicyFile) {
    SecurityContextTable table;
    SecurityContext* accessor = table.getContextInSandbox("http://a.test/a.swf", 9, true, kRemote);
    SecurityContext* own = table.getContextInSandbox("http://a.test/b.swf", 9, true, kRemote);
    SecurityContext* other = table.getContextInSandbox("http://b.test/b.swf", 9, true, kRemote);
    SecurityContext* media = table.getContextInSandbox("http://media.test/v.flv", 9, true, kRemote);
    SecurityContext* localMedia = table.getContextInSandbox("file:///v.flv", 9, true, kFile);
    SecurityContext* withNetwork = table.getContextInSandbox("file:///n.swf", 9, true, kNetwork);
    // Marks these two as media, so the decision moves from the content's own grants to policy
    // files.
    media->needsPolicyCheck = localMedia->needsPolicyCheck = true;
    Zunder::ASyncManager registry;
    nettest::VirtualClockPlayer player;
    HeldFetcher fetcher;
    // Declared after the registry, player and fetcher it is given, so it is destroyed before them.
    net::PolicyFileManager manager(registry, &player, 843, &fetcher);

    EXPECT_EQ(net::checkContentAccess(accessor, nullptr, &manager), net::kAccessCannotAccess);
    EXPECT_EQ(net::checkContentAccess(accessor, own, &manager), net::kAccessAllowed);
    EXPECT_EQ(net::checkContentAccess(accessor, other, &manager), net::kAccessCannotAccess);
    // Here a forced result comes back as the answer itself, where canAccess would only give yes or
    // no.
    other->forcedAccessResult = net::kAccessLocalResource;
    EXPECT_EQ(net::checkContentAccess(accessor, other, &manager), net::kAccessLocalResource);
    // Media from a file: URL is answered as a local resource, with no policy file involved.
    EXPECT_EQ(net::checkContentAccess(withNetwork, localMedia, &manager), net::kAccessLocalResource);
    // Without a manager the answer is that a policy file is required, the same as with a manager
    // that knows of no file yet.
    EXPECT_EQ(net::checkContentAccess(accessor, media, nullptr), net::kAccessPolicyFileRequired);
    EXPECT_EQ(net::checkContentAccess(accessor, media, &manager), net::kAccessPolicyFileRequired)
        << "no file was asked for";

    // A load of the media asks for the file; its answer decides the reads after it.
    auto load = std::make_unique<net::UrlPolicyCheck>();
    load->requesterUrl = accessor->url;
    load->requesterSandbox = kRemote;
    load->targetUrl = media->url;
    load->callback = [](bool) {};
    // The check is moved into the manager, so load is empty from here on and must not be touched.
    manager.evaluate(std::move(load));
    manager.pump();
    // A fatal assertion, since the first entry is read below. The file asked for is
    // crossdomain.xml at the root of the media's host.
    ASSERT_EQ(fetcher.fetched, std::vector<std::string>{"http://media.test/crossdomain.xml"});
    // Asking for the file is not enough: until the reply arrives the answer stays the same as
    // before.
    EXPECT_EQ(net::checkContentAccess(accessor, media, &manager), net::kAccessPolicyFileRequired);
    // Delivers the reply under the very URL that was fetched. The policy names a.test alone, which
    // separates the next two checks.
    manager.onHttpPolicyLoaded(
        fetcher.fetched[0], fetcher.fetched[0], true,
        "<cross-domain-policy><allow-access-from domain=\"a.test\"/></cross-domain-policy>",
        "Content-Type: text/x-cross-domain-policy\r\n");
    EXPECT_EQ(net::checkContentAccess(accessor, media, &manager), net::kAccessAllowed);
    // The file is now known but does not name c.test, so this result differs from the one for a
    // file still awaited.
    SecurityContext* stranger = table.getContextInSandbox("http://c.test/c.swf", 9, true, kRemote);
    EXPECT_EQ(net::checkContentAccess(stranger, media, &manager), net::kAccessNoPolicyFileGranted);
}

// A grant is refused when the host list is empty, when there is no content, or when the content
// has no URL, as with the default-made context below.
TEST(AccessDecisions, GrantsNeedADomainAndAnArgument) {
    SecurityContextTable table;
    SecurityContext* content = table.getContextInSandbox("http://a.test/a.swf", 9, true, kRemote);
    EXPECT_FALSE(net::addDomainGrants(content, {}, false));
    EXPECT_FALSE(net::addDomainGrants(nullptr, {"*"}, false));
    SecurityContext bare;
    EXPECT_FALSE(net::addDomainGrants(&bare, {"*"}, false));
    // An IP literal is granted in its canonical form.
    EXPECT_TRUE(net::addDomainGrants(content, {"[0:0::1]"}, false));
    ASSERT_EQ(content->grants.size(), 1u);
    EXPECT_EQ(content->grants[0].url, "http://[::1]/");
    // Content loaded from the short spelling of the address matches the grant made with the long
    // one.
    SecurityContext* loopback = table.getContextInSandbox("http://[::1]/x.swf", 9, true, kRemote);
    EXPECT_TRUE(net::canAccess(loopback, content));
}

}  // namespace access_decisions_test
}  // namespace
