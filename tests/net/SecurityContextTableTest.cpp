#include "net/security/SecurityContextTable.h"

#include <gtest/gtest.h>

#include "base/memory/GCHeapConfig.h"
#include "net/url/UrlResolution.h"
#include "player/globals/CoreGlobals.h"

namespace {

using coreplayer::CoreGlobals;
using coreplayer::SecurityContext;
using coreplayer::SecurityContextTable;

TEST(SecurityContextTable, RuntimeUrlIsOfTheRuntimeSandboxAndContentOfTheApplicationSandbox) {
    SecurityContextTable table;
    SecurityContext* runtime =
        table.getContext(net::UrlResolution(SecurityContextTable::kRuntimeUrl), 28, true, 1);
    SecurityContext* content = table.getContext(net::UrlResolution("app:/content/main.swf"), 39, true, 1);
    EXPECT_EQ(runtime->sandboxType, SecurityContext::kRuntime);
    EXPECT_EQ(content->sandboxType, SecurityContext::kApplication);
    EXPECT_NE(runtime->domain, content->domain);
    EXPECT_EQ(table.getContext(SecurityContextTable::kRuntimeUrl, 28, true, 1), runtime);
}

// What the globals hold about local trust: local security as the set-up leaves it
// (enforced), turned off, a trusted path, the legacy trust of old local content.
enum class Trust { Enforced, NotEnforced, TrustedPath, LegacyTrusted };

struct ProcessGlobals {
    ProcessGlobals() {
        globals.heapConfiguration = &heap;
        globals.init();
    }
    ~ProcessGlobals() { globals.shutdown(); }
    Zunder::GCHeapConfig heap;
    CoreGlobals globals;
};

TEST(SecurityContextTable, TheUrlsKindDerivesTheSandbox) {
    struct Case {
        const char* url;
        int32_t version;
        int32_t hint;
        Trust trust;
        int32_t sandbox;
    };
    constexpr int32_t kRemote = SecurityContext::kRemote, kFile = SecurityContext::kLocalWithFile,
                      kNetwork = SecurityContext::kLocalWithNetwork,
                      kTrusted = SecurityContext::kLocalTrusted, kApp = SecurityContext::kApplication;
    for (auto [url, version, hint, trust, sandbox] : {
             Case{"app:/main.swf", 30, 1, Trust::Enforced, kApp},
             {"app:/main.swf", 30, 2, Trust::NotEnforced, kApp},
             {"http://a.test/m.swf", 30, 1, Trust::Enforced, kRemote},
             {"https://a.test/m.swf", 30, 2, Trust::Enforced, kRemote},
             {"http://a.test/m.swf", 30, 1, Trust::NotEnforced, kRemote},
             {"ftp://a.test/m.swf", 30, 1, Trust::Enforced, kRemote},
             {"rtmp://a.test/m", 30, 1, Trust::Enforced, kRemote},
             {"\\\\a.test\\share\\m.swf", 30, 1, Trust::Enforced, kRemote},
             {"ad://a.test/m.swf", 30, 1, Trust::Enforced, kRemote},
             {"file:///movies/m.swf", 30, 1, Trust::Enforced, kFile},
             {"file:///movies/m.swf", 30, 2, Trust::Enforced, kNetwork},
             {"movies/m.swf", 30, 1, Trust::Enforced, kFile},
             {"app-storage:/m.swf", 30, 1, Trust::Enforced, kFile},
             {"app-storage:/m.swf", 30, 2, Trust::Enforced, kNetwork},
             {"file:///movies/m.swf", 30, 2, Trust::NotEnforced, kTrusted},
             {"app-storage:/m.swf", 30, 1, Trust::NotEnforced, kTrusted},
             {"file:///trusted/m.swf", 30, 2, Trust::TrustedPath, kTrusted},
             {"file:///trusted%20dir/m.swf", 30, 1, Trust::TrustedPath, kTrusted},
             {"file:///trustedx/m.swf", 30, 1, Trust::TrustedPath, kFile},
             {"app-storage:/trusted/m.swf", 30, 1, Trust::TrustedPath, kFile},
             {"file:///movies/m.swf", 7, 1, Trust::LegacyTrusted, kTrusted},
             {"app-storage:/m.swf", 7, 1, Trust::LegacyTrusted, kTrusted},
             {"file:///movies/m.swf", 7, 2, Trust::LegacyTrusted, kNetwork},
             {"file:///movies/m.swf", 8, 1, Trust::LegacyTrusted, kFile},
             {"file:///movies/m.swf", 7, 1, Trust::Enforced, kFile},
         }) {
        ProcessGlobals process;
        CoreGlobals& globals = process.globals;
        globals.addPlayerRef();
        globals.localSecurityEnforcement.enforced = trust != Trust::NotEnforced;
        if (trust == Trust::TrustedPath) {
            globals.adminTrustedPaths.push_front("/trusted");
            globals.adminTrustedPaths.push_front("/trusted dir");
        }
        if (trust == Trust::LegacyTrusted) globals.legacyLocalTrust = 3;
        SecurityContextTable table;
        table.setLocalTrust(&globals);
        EXPECT_EQ(table.deriveSandboxType(url, version, hint), sandbox)
            << url << " " << version << " " << hint;
        SecurityContext* context = table.getContext(url, version, true, hint);
        EXPECT_EQ(context->sandboxType, sandbox) << url;
        // Only a local sandbox's derivation locks the enforcement.
        const bool local = sandbox != kRemote && sandbox != kApp;
        EXPECT_EQ(globals.localSecurityEnforcement.used, local) << url;
        EXPECT_EQ(globals.localSecurityEnforcement.locked, local) << url;
        globals.releasePlayerRef();
    }
}

TEST(SecurityContextTable, LocalSecurityIsEnforcedFromTheSetUpUntilTheTeardown) {
    ProcessGlobals process;
    CoreGlobals& globals = process.globals;
    EXPECT_FALSE(globals.localSecurityEnforcement.enforced);
    globals.addPlayerRef();
    EXPECT_TRUE(globals.localSecurityEnforcement.enforced);
    SecurityContextTable table;
    table.setLocalTrust(&globals);
    EXPECT_EQ(table.getContext("file:///m.swf", 30, true, 1)->sandboxType, SecurityContext::kLocalWithFile);
    globals.releasePlayerRef();
    EXPECT_FALSE(globals.localSecurityEnforcement.enforced);
    EXPECT_FALSE(globals.localSecurityEnforcement.used);
    // Without globals local security counts as enforced.
    SecurityContextTable alone;
    EXPECT_EQ(alone.deriveSandboxType("file:///m.swf", 30, 2), SecurityContext::kLocalWithNetwork);
}

// A local file is content of one local sandbox: asked for with the other network hint
// it has no context, asked again with its own it keeps its context. A remote URL and a
// trusted file know no conflict.
TEST(SecurityContextTable, ALocalFileAskedWithTheOtherNetworkHintHasNoContext) {
    struct Case {
        const char* url;
        int32_t firstHint;
        int32_t secondHint;
        bool enforced;
        bool refused;
    };
    for (const Case& c : {Case{"file:///movies/m.swf", 1, 2, true, true},
                          {"file:///movies/m.swf", 2, 1, true, true},
                          {"file:///movies/m.swf", 2, 2, true, false},
                          {"app-storage:/m.swf", 2, 1, true, true},
                          {"app-storage:/m.swf", 1, 2, true, true},
                          {"http://a.test/m.swf", 1, 2, true, false},
                          {"file:///movies/m.swf", 1, 2, false, false}}) {
        ProcessGlobals process;
        CoreGlobals& globals = process.globals;
        globals.addPlayerRef();
        globals.localSecurityEnforcement.enforced = c.enforced;
        SecurityContextTable table;
        table.setLocalTrust(&globals);
        SecurityContext* first = table.getContext(c.url, 30, true, c.firstHint);
        ASSERT_NE(first, nullptr) << c.url;
        SecurityContext* second = table.getContext(c.url, 30, true, c.secondHint);
        EXPECT_EQ(second == nullptr, c.refused) << c.url << " " << c.firstHint << " then " << c.secondHint;
        EXPECT_EQ(table.getContext(c.url, 30, true, c.firstHint), first)
            << "the first hint keeps its context";
        globals.releasePlayerRef();
    }
}

// An image or a sound is of the sandbox its URL gives, as a movie asking for no network.
TEST(SecurityContextTable, MediaIsOfTheSandboxItsUrlGives) {
    struct Case {
        const char* url;
        int32_t version;
        int32_t sandbox;
    };
    for (auto [url, version, sandbox] : {Case{"http://a.test/i.png", 10, SecurityContext::kRemote},
                                         {"app:/i.png", 10, SecurityContext::kApplication},
                                         {"file:///i.png", 10, SecurityContext::kLocalWithFile},
                                         {"app-storage:/s.mp3", 0, SecurityContext::kLocalWithFile}}) {
        SecurityContextTable table;
        EXPECT_EQ(table.getMediaContext(url, version)->sandboxType, sandbox) << url;
    }
}

// Content is filed under its server's host and the port written after it: user
// information names no domain.
TEST(SecurityContextTable, SecurityDomainsAreTheSchemeAndServerHost) {
    struct Case {
        const char* url;
        const char* domain;
    };
    for (auto [url, domain] : {Case{"http://Example.com/a.swf", "http://example.com"},
                               {"http://u:p@Example.com:8080/a.swf", "http://example.com:8080"},
                               {"http://u:8080@Example.com/a.swf", "http://example.com"},
                               {"http://victim.test:x@evil.test/a.swf", "http://evil.test"},
                               {"https://[0:0::1]:443/a.swf", "https://[::1]:443"},
                               {"ftp://h/f", "ftp://h"},
                               {"app:/content/main.swf", "app:/content/main.swf"},
                               {"App-Storage://store/a.swf", "app-storage://store"},
                               {"file:///home/a.swf", "file://"}})
        EXPECT_EQ(SecurityContextTable::securityDomainOf(url), domain) << url;
}

TEST(SecurityContextTable, SandboxNamesByKind) {
    struct Case {
        int32_t kind;
        const char* name;
    };
    for (auto [kind, name] : {Case{0, "remote"},
                              {1, "localWithFile"},
                              {2, "localWithNetwork"},
                              {3, "localTrusted"},
                              {4, "runtime"},
                              {5, "application"},
                              {6, nullptr},
                              {-1, nullptr}}) {
        const char* answer = SecurityContextTable::sandboxName(kind);
        EXPECT_STREQ(answer, name) << kind;
    }
}

// What one request finds after the requests before it: the context of the last of them
// reused (claimed, raised or moved), a new one, or none; the sandbox and the domains the
// answer is filed under.
TEST(SecurityContextTable, ARequestFindsClaimsRaisesOrMakesTheUrlsContext) {
    struct Request {
        const char* url;
        int32_t version;
        bool script3 = true;
        int32_t hint = 1;
        bool hostPage = false;
    };
    enum class Answer { None, Reused, Made };
    struct Case {
        const char* name;
        std::vector<Request> before;
        Request request;
        Trust trust;
        Answer answer;
        int32_t sandbox = 0;
        int32_t version = 0;
        bool inexact = false;
    };
    constexpr int32_t kRemote = SecurityContext::kRemote, kFile = SecurityContext::kLocalWithFile,
                      kNetwork = SecurityContext::kLocalWithNetwork,
                      kTrusted = SecurityContext::kLocalTrusted;
    const char* const file = "file:///movies/m.swf";
    const char* const web = "http://www.a.test/m.swf";
    // clang-format off
    const Case cases[] = {
        {"nothing known, made", {}, {web, 9}, Trust::Enforced, Answer::Made, kRemote, 9, false},
        {"old content gets an inexact domain", {}, {web, 6, false}, Trust::Enforced, Answer::Made, kRemote, 6, true},
        {"no version only finds", {}, {web, 0}, Trust::Enforced, Answer::None},
        {"no hint only finds", {}, {web, 9, true, 0}, Trust::Enforced, Answer::None},
        {"another URL of the host has its own", {{web, 9}}, {"http://www.a.test/n.swf", 9}, Trust::Enforced,
         Answer::Made, kRemote, 9, false},
        {"the same request", {{web, 9}}, {web, 9}, Trust::Enforced, Answer::Reused, kRemote, 9, false},
        {"a newer version raises it", {{web, 6, false}}, {web, 9, false}, Trust::Enforced, Answer::Reused,
         kRemote, 9, true},
        {"an older version finds it as it is", {{web, 6, false}, {web, 9, false}}, {web, 5, false},
         Trust::Enforced, Answer::Reused, kRemote, 9, true},
        {"the other script kind is refused", {{web, 9, true}}, {web, 9, false}, Trust::Enforced, Answer::None},
        {"finding ignores the script kind", {{web, 9, true}}, {web, 0, false}, Trust::Enforced, Answer::Reused,
         kRemote, 9, false},
        {"files, then the network hint", {{file, 9, true, 1}}, {file, 9, true, 2}, Trust::Enforced, Answer::None},
        {"the network, then no network", {{file, 9, true, 2}}, {file, 9, true, 1}, Trust::Enforced, Answer::None},
        {"the page's placeholder", {}, {file, 5, false, 1, true}, Trust::Enforced, Answer::Made, kFile, 5, true},
        {"the page asks again", {{file, 5, false, 1, true}}, {file, 5, false, 1, true}, Trust::Enforced,
         Answer::Reused, kFile, 5, true},
        {"the page finds real content", {{file, 9}}, {file, 5, false, 1, true}, Trust::Enforced, Answer::Reused,
         kFile, 9, false},
        {"a claim takes version and kind", {{file, 5, false, 1, true}}, {file, 9, true, 1}, Trust::Enforced,
         Answer::Reused, kFile, 9, true},
        {"a claim with the network moves", {{file, 5, false, 1, true}}, {file, 9, true, 2}, Trust::Enforced,
         Answer::Reused, kNetwork, 9, false},
        {"an old claim with the network moves both", {{file, 5, false, 1, true}}, {file, 6, false, 2},
         Trust::Enforced, Answer::Reused, kNetwork, 6, true},
        {"a newer claim leaves the legacy trust", {{file, 5, false, 1, true}}, {file, 9, true, 1},
         Trust::LegacyTrusted, Answer::Reused, kFile, 9, false},
        {"an older claim keeps the legacy trust", {{file, 5, false, 1, true}}, {file, 8, false, 1},
         Trust::LegacyTrusted, Answer::Reused, kTrusted, 8, true},
        {"a newer claim stays trusted while not enforced", {{file, 5, false, 1, true}}, {file, 9, true, 2},
         Trust::NotEnforced, Answer::Reused, kTrusted, 9, true},
        {"finding claims nothing", {{file, 5, false, 1, true}}, {file, 0, true, 1}, Trust::Enforced,
         Answer::Reused, kFile, 5, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        ProcessGlobals process;
        CoreGlobals& globals = process.globals;
        globals.addPlayerRef();
        globals.localSecurityEnforcement.enforced = c.trust != Trust::NotEnforced;
        if (c.trust == Trust::LegacyTrusted) globals.legacyLocalTrust = 3;
        SecurityContextTable table;
        table.setLocalTrust(&globals);
        auto ask = [&](const Request& r) {
            return r.hostPage ? table.getHostPageContext(r.url)
                              : table.getContext(r.url, r.version, r.script3, r.hint);
        };
        SecurityContext* last = nullptr;
        for (const Request& r : c.before) ASSERT_NE(last = ask(r), nullptr) << c.name;
        SecurityContext* answer = ask(c.request);
        if (c.answer == Answer::None) {
            EXPECT_EQ(answer, nullptr) << c.name;
        } else {
            ASSERT_NE(answer, nullptr) << c.name;
            EXPECT_EQ(answer == last, c.answer == Answer::Reused) << c.name;
            EXPECT_EQ(answer->url, c.request.url) << c.name;
            EXPECT_EQ(answer->sandboxType, c.sandbox) << c.name;
            EXPECT_EQ(answer->swfVersion, c.version) << c.name;
            ASSERT_NE(answer->exactDomain, nullptr) << c.name;
            EXPECT_EQ(answer->exactDomain->sandboxType, c.sandbox) << c.name;
            EXPECT_TRUE(answer->exactDomain->exact) << c.name;
            EXPECT_EQ(answer->inexactDomain != nullptr, c.inexact) << c.name;
            if (answer->inexactDomain) {
                EXPECT_FALSE(answer->inexactDomain->exact) << c.name;
                if (answer == last) {
                    EXPECT_EQ(answer->inexactDomain->sandboxType, c.sandbox)
                        << c.name << ": both domains move";
                }
            }
            EXPECT_EQ(answer->exactSettings, c.version > 7) << c.name;
            if (c.request.version != 0 && !c.request.hostPage) {
                EXPECT_FALSE(answer->placeholder) << c.name << ": a real request claims";
                if (c.version == c.request.version) {
                    EXPECT_EQ(answer->script3, c.request.script3) << c.name;
                }
            }
        }
        globals.releasePlayerRef();
    }
}

// The contexts of one host share its exact domain, and content before version 7 of one
// superdomain its inexact domain.
TEST(SecurityContextTable, ContextsOfOneHostShareItsDomains) {
    SecurityContextTable table;
    SecurityContext* first = table.getContext("http://www.a.test/m.swf", 6, false, 1);
    SecurityContext* second = table.getContext("http://www.a.test/n.swf", 6, false, 1);
    SecurityContext* store = table.getContext("http://store.a.test/m.swf", 6, false, 1);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->exactDomain, second->exactDomain);
    EXPECT_NE(first->exactDomain, store->exactDomain);
    EXPECT_EQ(first->inexactDomain, store->inexactDomain);
    EXPECT_EQ(first->domain, second->domain);
}

// Content under the settings site's URL runs in the one settings-site context, however it
// is asked for; other content of that host does not.
TEST(SecurityContextTable, TheSettingsSiteHasOneContext) {
    SecurityContextTable table;
    EXPECT_EQ(table.getSettingsSiteContext(), nullptr) << "no settings site set";
    table.setSettingsSiteUrl("https://settings.test/site/");
    SecurityContext* site = table.getSettingsSiteContext();
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->swfVersion, 7);
    EXPECT_FALSE(site->script3);
    EXPECT_EQ(site->sandboxType, SecurityContext::kRemote);
    ASSERT_NE(site->exactDomain, nullptr);
    EXPECT_TRUE(site->exactDomain->isSettingsSite);
    EXPECT_EQ(site->inexactDomain, nullptr);
    EXPECT_TRUE(site->usesExactDomain());
    EXPECT_EQ(table.getContext("https://settings.test/site/panel.swf", 9, true, 1), site);
    EXPECT_EQ(table.getContext("  HTTPS://Settings.test/site/panel.swf", 5, false, 2), site);
    EXPECT_EQ(table.getContext("https://settings.test/site/x.swf", 0, false, 0), site) << "even only finding";
    EXPECT_EQ(table.getHostPageContext("https://settings.test/site/page.html"), site);
    EXPECT_EQ(table.getContextForUrl("https://settings.test/site/"), site);
    EXPECT_EQ(table.getMediaContext("https://settings.test/site/i.png", 9), site);
    EXPECT_EQ(site->swfVersion, 7) << "no request changes it";
    SecurityContext* other = table.getContext("https://settings.test/other.swf", 9, true, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, site);
    EXPECT_EQ(table.getContext("https://settings.test/site", 9, true, 1) == site, false) << "a shorter URL";
}

// The page's context waits as a version 5 placeholder; the URL's first request that may
// make a context claims it, a version 5 one too.
TEST(SecurityContextTable, PageAndUrlContextsAreVersionFiveContentOfFiles) {
    SecurityContextTable table;
    SecurityContext* page = table.getHostPageContext("http://a.test/page.html");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->placeholder);
    EXPECT_EQ(page->swfVersion, 5);
    EXPECT_EQ(table.getContext("http://a.test/page.html", 10, true, 1), page);
    EXPECT_FALSE(page->placeholder);
    EXPECT_EQ(page->swfVersion, 10);
    EXPECT_TRUE(page->script3);
    EXPECT_EQ(table.getHostPageContext("http://a.test/page.html"), page) << "the page finds its content";

    SecurityContext* waiting = table.getHostPageContext("http://a.test/other.html");
    EXPECT_EQ(table.getContextForUrl("http://a.test/other.html"), waiting);
    EXPECT_FALSE(waiting->placeholder);
    SecurityContext* plain = table.getContextForUrl("http://a.test/m.swf");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->placeholder);
    EXPECT_EQ(plain->swfVersion, 5);
    // Media finds the context of its URL's content.
    EXPECT_EQ(table.getMediaContext("http://a.test/page.html", 5), page);
}

// Where `Security.exactSettings` lives by version: the context's own from version 8,
// the exact domain's for 7 (shared by the host's content), the inexact domain's before
// (shared by the superdomain's content); the settings site's old content its exact one.
TEST(SecurityContextTable, ExactSettingsLiveWhereTheVersionSays) {
    SecurityContextTable table;
    table.setSettingsSiteUrl("http://settings.test/");
    SecurityContext* v9 = table.getContext("http://www.a.test/nine.swf", 9, true, 1);
    SecurityContext* v7 = table.getContext("http://www.a.test/seven.swf", 7, false, 1);
    SecurityContext* v7b = table.getContext("http://www.a.test/seven-b.swf", 7, false, 1);
    SecurityContext* v6 = table.getContext("http://www.a.test/six.swf", 6, false, 1);
    SecurityContext* v6store = table.getContext("http://store.a.test/six.swf", 6, false, 1);
    SecurityContext* site = table.getSettingsSiteContext();
    EXPECT_TRUE(v9->getExactSettings());
    EXPECT_TRUE(v7->getExactSettings()) << "an exact domain starts exact";
    EXPECT_FALSE(v6->getExactSettings()) << "an inexact domain starts inexact";
    EXPECT_TRUE(site->getExactSettings());

    v9->setExactSettings(false);
    EXPECT_EQ(v9->exactSettings, 0);
    EXPECT_TRUE(v9->exactDomain->exactSettings) << "the domain keeps its own";

    v7->setExactSettings(false);
    EXPECT_EQ(v7->exactDomain->exactSettings, 0);
    EXPECT_FALSE(v7b->getExactSettings()) << "the host's content shares it";
    EXPECT_FALSE(v9->getExactSettings());
    EXPECT_TRUE(v6->exactDomain->exactSettings == 0)
        << "version 6 content of the host shares the exact domain";

    v6->setExactSettings(true);
    EXPECT_EQ(v6->inexactDomain->exactSettings, 1);
    EXPECT_TRUE(v6store->getExactSettings()) << "the superdomain's content shares it";

    v6->lockExactSettings();
    EXPECT_TRUE(v6store->isExactSettingsLocked());
    v6store->setExactSettings(false);
    EXPECT_TRUE(v6->getExactSettings()) << "a locked value does not change";
    EXPECT_FALSE(v7->isExactSettingsLocked());
    EXPECT_FALSE(v9->isExactSettingsLocked());

    // The settings site's version 6 and older content has its exact domain only.
    SecurityContext oldOnSite;
    oldOnSite.swfVersion = 6;
    oldOnSite.exactDomain = site->exactDomain;
    oldOnSite.setExactSettings(false);
    EXPECT_EQ(site->exactDomain->exactSettings, 0);

    // Raising a context's version moves its value to the context, exact from version 8.
    EXPECT_EQ(table.getContext("http://www.a.test/six.swf", 9, false, 1), v6);
    EXPECT_TRUE(v6->getExactSettings());
    EXPECT_FALSE(v6->isExactSettingsLocked());
}

// Filing a URL under a domain for a requester uses the requester's exact settings and
// locks them, unless exactness is forced or the URL is local; application content files
// by superdomain and locks nothing.
TEST(SecurityContextTable, FilingAUrlForARequesterLocksItsExactSettings) {
    SecurityContextTable table;
    struct Case {
        const char* url;
        const char* requester;
        int32_t version;
        bool exactSettings;
        bool forceExact;
        const char* domain;
        bool locks;
    };
    for (const Case& c : {
             Case{"http://www.b.test/data.xml", "http://a.test/m.swf", 9, true, false, "www.b.test", true},
             {"http://www.b.test/data.xml", "http://c.test/m.swf", 9, false, false, "b.test", true},
             {"http://www.b.test/data.xml", "http://d.test/m.swf", 9, false, true, "www.b.test", false},
             {"http://www.b.test/data.xml", "http://e.test/m.swf", 7, false, false, "b.test", true},
             {"file:///data.xml", "http://f.test/m.swf", 9, true, false, "local", false},
             {"http://www.b.test/data.xml", "app:/main.swf", 9, true, false, "b.test", false},
         }) {
        SecurityContext* requester = table.getContext(c.requester, c.version, c.version > 8, 1);
        requester->setExactSettings(c.exactSettings);
        const std::string domain = net::UrlResolution(c.url).getSecurityDomain(requester, c.forceExact);
        EXPECT_NE(domain.find(c.domain), std::string::npos)
            << c.url << " for " << c.requester << ": " << domain;
        if (std::string(c.domain) == "b.test") {
            EXPECT_EQ(domain.find("www."), std::string::npos) << domain;
        }
        EXPECT_EQ(requester->isExactSettingsLocked(), c.locks) << c.requester;
    }
}

}  // namespace
