#include "net/security/SecurityContextTable.h"

#include <gtest/gtest.h>

#include "base/memory/GCHeapConfig.h"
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

}  // namespace
