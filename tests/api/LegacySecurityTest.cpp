// The legacy System.security natives (12) as remote content calls them: the grants of
// allowDomain and allowInsecureDomain decide who may access the caller afterwards, and
// loadPolicyFile registers a web URL with the player's policy files and nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "net/security/AccessDecisions.h"
#include "net/security/PolicyFileManager.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/api/LoopbackStageWorld.h"

namespace Quenvar {
namespace legacysecuritytest {

enum : uint64_t { kAllowDomain = 0, kAllowInsecureDomain = 1, kLoadPolicyFile = 2 };

class LegacySecurityTest : public LoopbackStageWorld {
protected:
    coreplayer::SecurityContext* remote(const std::string& url, int32_t version = 10) {
        return player->securityContexts.getContext(url, version, false, 1);
    }
    void callAs(coreplayer::SecurityContext* caller, uint64_t index, const std::vector<std::string>& texts) {
        std::vector<avm1::ScriptAtom> arguments;
        for (const std::string& entry : texts) {
            avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
            atom.setCString(player->strings(), entry.c_str(), 10);
            arguments.push_back(atom);
        }
        avm1::NativeCallInfo info{};
        info.player = player.get();
        info.argc = uint32_t(arguments.size());
        info.args = arguments.data();
        info.result = avm1::ScriptAtom::undefined();
        info.thisValue = avm1::ScriptAtom::undefined();
        info.nativeData = index;
        coreplayer::RunningSecurityContextScope scope(player.get(), caller);
        avm1::securityNativeHandler(info);
        EXPECT_TRUE(info.result.isUndefined());
    }
};

TEST_F(LegacySecurityTest, GrantsDecideWhoMayAccessTheCaller) {
    struct Case {
        const char* what;
        const char* caller;
        uint64_t method;
        std::vector<std::string> domains;
        const char* accessor;
        bool allowed;
    };
    const Case cases[] = {
        {"no grant", "http://a.example/m.swf", kAllowDomain, {}, "http://other.example/m.swf", false},
        {"a granted host",
         "http://b.example/m.swf",
         kAllowDomain,
         {"other.example"},
         "http://other.example/m.swf",
         true},
        {"another host",
         "http://c.example/m.swf",
         kAllowDomain,
         {"other.example"},
         "http://third.example/m.swf",
         false},
        {"every domain", "http://d.example/m.swf", kAllowDomain, {"*"}, "http://third.example/m.swf", true},
        {"plain content to a secure caller",
         "https://e.example/m.swf",
         kAllowDomain,
         {"plain.example"},
         "http://plain.example/m.swf",
         false},
        {"an insecure grant",
         "https://f.example/m.swf",
         kAllowInsecureDomain,
         {"plain.example"},
         "http://plain.example/m.swf",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coreplayer::SecurityContext* caller = remote(c.caller);
        coreplayer::SecurityContext* accessor = remote(c.accessor);
        ASSERT_TRUE(caller && accessor);
        callAs(caller, c.method, c.domains);
        EXPECT_EQ(net::canAccess(accessor, caller), c.allowed);
    }
}

TEST_F(LegacySecurityTest, LoadPolicyFileRegistersAWebUrlOnly) {
    coreplayer::SecurityContext* caller = remote("http://home.example/m.swf");
    net::PolicyFileManager* policyFiles = player->policyFileManager();
    ASSERT_NE(policyFiles, nullptr);
    callAs(caller, kLoadPolicyFile, {"http://files.example/policy.xml"});
    EXPECT_TRUE(policyFiles->fileState("http://files.example/policy.xml").has_value());
    for (const char* refused : {"", "app:/policy.xml", "undefined"}) {
        SCOPED_TRACE(refused);
        callAs(caller, kLoadPolicyFile, {refused});
        EXPECT_FALSE(policyFiles->fileState(refused).has_value());
    }
    callAs(caller, kLoadPolicyFile, {});
    callAs(caller, 3, {"http://files.example/other.xml"});
    EXPECT_FALSE(policyFiles->fileState("http://files.example/other.xml").has_value()) << "no method 3";
}

}  // namespace legacysecuritytest
}  // namespace Quenvar
