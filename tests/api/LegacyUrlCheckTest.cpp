// The legacy URL check (class id 15) in a player with the network registry: the
// verdict of the security layer reaches the object's own broadcastMessage as
// "onResolveSuccess" with the URL. (A refusal, in a player without the registry, is in
// tests/avm1/SelectionNativesTest.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "tests/api/LegacyNativeCalls.h"
#include "tests/api/NetworkWorld.h"

namespace Quenvar::urlchecktest {

using coreplayer::SecurityContext;

std::vector<std::string>& heard() {
    static std::vector<std::string> calls;
    return calls;
}

void recordBroadcast(avm1::NativeCallInfo& call) {
    std::string line = "broadcastMessage(";
    for (uint32_t i = 0; i < call.argc; ++i)
        line += (i ? "," : "") + avm1::textOfAtom(call.player, call.args[i]);
    heard().push_back(line + ")");
}

class LegacyUrlCheckTest : public NetworkWorld {
protected:
    void SetUp() override {
        NetworkWorld::SetUp();
        heard().clear();
    }
    avm1::ScriptAtom url(const char* text) {
        avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
        value.setCString(player->strings(), text, 10);
        return value;
    }
    int m_kept = 0;
};

TEST_F(LegacyUrlCheckTest, TheVerdictReachesBroadcastMessageWithTheUrl) {
    struct Case {
        int32_t sandbox;
        const char* target;
        const char* event;
    } cases[] = {
        {SecurityContext::kApplication, "http://elsewhere.example/data.txt", "onResolveSuccess"},
        // Local content decides without a policy file.
        {SecurityContext::kLocalWithFile, "http://elsewhere.example/data.txt", "onResolveSuccess"},
        {SecurityContext::kLocalTrusted, "file:///content/data.txt", "onResolveSuccess"},
    };
    for (const Case& c : cases) {
        heard().clear();
        avm1::ScriptObject* checker =
            keptLegacyObject(*player, m_kept, {"broadcastMessage"}, recordBroadcast);
        callLegacyNative(*player, avm1::urlCheckNativeHandler, checker, 0, {url(c.target)}, c.sandbox);
        EXPECT_EQ(heard(), (std::vector<std::string>{std::string("broadcastMessage(") + c.event + "," +
                                                     c.target + ")"}))
            << c.sandbox;
    }
}

}  // namespace Quenvar::urlchecktest
