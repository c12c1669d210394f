// Legacy loads raise error 2096 through the script VM's context for a header or content
// type they may not send, and nothing of the block is kept.

#include <gtest/gtest.h>

#include <string>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/RequestHeaderBlock.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/PlayerStageWorld.h"

namespace Quenvar {
namespace {

// Runs the header block builder over a table of name, value and content type rows: a row marked
// refused must raise the player's error for the row, and the other row must give the finished
// block text.
class LegacyHeaderBlockTest : public PlayerStageWorld<> {};

TEST_F(LegacyHeaderBlockTest, RefusedHeadersRaiseWithAContext) {
    struct Case {
        const char* name;
        const char* value;
        const char* contentType;
        bool refused;
    };
    // Each refused row has a single bad part beside parts the accepted row shows to be fine, so a
    // failure points at one rule.
    const Case cases[] = {
        {"X-A", "1\r\nX-Injected: 2", nullptr, true},
        {"Content_Length", "5", nullptr, true},
        {"Sec-Fetch", "1", nullptr, true},
        {"X:A", "1", nullptr, true},
        {"X-A", "1", "text/plain\nX: y", true},
        {"X-A", "1", "text/plain", false},
    };
    for (const Case& c : cases) {
        avm1::ScriptObject* pairs = player->createArray(0);
        avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
        atom.setCString(player->strings(), c.name, 7);
        pairs->appendElement(atom, 0);
        atom.setCString(player->strings(), c.value, 7);
        pairs->appendElement(atom, 0);
        // The accepted row shows the layout: content type first, then "name: value" after a CR LF,
        // with none at the end.
        if (!c.refused) {
            EXPECT_EQ(avm1::buildRequestHeaderBlock(c.contentType, pairs->atom(), toplevel, nullptr, nullptr),
                      std::string("text/plain\r\nX-A: 1"));
            continue;
        }
        const Raised error = raised(
            [&] { avm1::buildRequestHeaderBlock(c.contentType, pairs->atom(), toplevel, nullptr, nullptr); });
        EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::RequestHeaderRefused) << c.name;
    }
}

}  // namespace
}  // namespace Quenvar
