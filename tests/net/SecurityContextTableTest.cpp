#include "net/security/SecurityContextTable.h"

#include <gtest/gtest.h>

namespace {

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
