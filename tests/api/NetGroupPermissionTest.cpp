// The player's peer-to-peer permission on NetGroups: a group whose specifier allows
// peer-to-peer use asks it (kind 1, for its connection object) before it joins and before
// each command; a check that had to ask the user rejects the connect, a denial keeps the
// group out and makes its commands raise Error 2154. A specifier that disables
// peer-to-peer use never asks. The player's own answer denies nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/groups/ParsedGroupText.h"
#include "tests/api/NetGroupWorld.h"

namespace Quenvar::sharedobjecttest {
namespace {

// Routing, with the option that disables peer-to-peer use.
constexpr char kPeerToPeerDisabledSpecifier[] = "G:0100010d00";

class NetGroupPermissionTest : public NetGroupWorld {
protected:
    std::vector<PeerToPeerQuestion>& questions() { return containerPeerToPeerQuestions(); }
    // Frame steps until a group that joins nothing was told its failure: every status
    // queued before it has been delivered by then.
    void deliverQueuedStatuses(Atom connection) {
        const size_t failures = countOf("NetGroup.Connect.Failed");
        const Atom marker = group(connection, "x");
        EXPECT_TRUE(frames([&] { return countOf("NetGroup.Connect.Failed") > failures; }));
        call(marker, "close");
    }
};

// Not denied: the group joins, having asked once for its connection object, and asks
// again before each command; the specifier that disables peer-to-peer use asks nothing.
TEST_F(NetGroupPermissionTest, AGroupThatUsesPeerToPeerAsksBeforeItJoinsAndBeforeEachCommand) {
    ASSERT_EQ(net::p2p::classifyGroupSpecifier(kGroupSpecifier), net::p2p::kPeerToPeerSpecifier);
    ASSERT_EQ(net::p2p::classifyGroupSpecifier(kPeerToPeerDisabledSpecifier),
              net::p2p::kPeerToPeerDisabledSpecifier);
    const Atom connection = rtmfpConnection();
    questions().clear();
    const Atom netGroup = group(connection);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].kind, 1u);
    EXPECT_EQ(questions()[0].requester, atomObject(connection));
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Connect.Success"); }));
    EXPECT_FALSE(heard("NetGroup.Connect.Rejected"));
    get(netGroup, "receiveMode");
    call(netGroup, "post", {text("hello")});
    EXPECT_EQ(questions().size(), 3u) << "one question a command";
    call(netGroup, "close");
    EXPECT_EQ(questions().size(), 3u) << "close asks nothing";

    questions().clear();
    const Atom withoutPeers = group(connection, kPeerToPeerDisabledSpecifier);
    get(withoutPeers, "receiveMode");
    EXPECT_TRUE(questions().empty());
    call(withoutPeers, "close");
}

// Each answer of the check: a pending prompt tells "NetGroup.Connect.Rejected" to the
// connection; a denial joins nothing, and every command but close raises 2154.
TEST_F(NetGroupPermissionTest, TheChecksAnswerDecidesTheJoinAndTheCommands) {
    struct Case {
        bool denied, promptPending;
        bool rejected, joined;
    };
    for (const Case c :
         {Case{true, true, true, false}, Case{true, false, false, false}, Case{false, true, true, true}}) {
        const std::string label =
            std::string(c.denied ? "denied" : "allowed") + (c.promptPending ? ", prompt pending" : "");
        containerPeerToPeerAnswer() = PeerToPeerAnswer{c.denied, c.promptPending};
        const Atom connection = rtmfpConnection();
        members().clear();
        const Atom netGroup = group(connection);
        deliverQueuedStatuses(connection);
        EXPECT_EQ(heard("NetGroup.Connect.Rejected group=[object NetGroup]"), c.rejected) << label;
        EXPECT_EQ(heard("NetGroup.Connect.Success"), c.joined) << label;
        EXPECT_EQ(countOf("NetGroup.Connect.Failed"), 1u) << label << ": only the marker's";
        if (c.denied) {
            EXPECT_EQ(raised([&] { call(netGroup, "post", {text("hello")}); }).errorId, 2154) << label;
            EXPECT_EQ(raised([&] { get(netGroup, "neighborCount"); }).errorId, 2154) << label;
        } else {
            EXPECT_EQ(textOf(call(netGroup, "post", {text("hello")})).size(), 64u) << label;
        }
        call(netGroup, "close");
        call(connection, "close");
    }
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
