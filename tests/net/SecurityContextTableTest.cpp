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
