// The legacy NetGroup natives (class 2108) on the legacy peers of two NetGroups that have
// met: each command, called as a legacy native function through the dispatch table,
// acts on the same group core as the script VM's methods, a legacy post reaches the
// other member with the id the script VM's post of the same message gives, and calls
// with the wrong arguments or on objects that are no group do nothing.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "player/core/ActionScriptStack.h"
#include "tests/api/NetGroupWorld.h"

namespace Quenvar::sharedobjecttest {
namespace {

using LegacyAtom = avm1::ScriptAtom;
using Command = NetGroupCore::Command;

class NetGroupLegacyNativesTest : public NetGroupWorld {
protected:
    static avm1::ScriptObject* peerOf(Atom group) {
        return static_cast<NetGroupObject*>(atomObject(group))->peer();
    }
    LegacyAtom legacyCall(avm1::ScriptObject* receiver, uint32_t command,
                          std::initializer_list<LegacyAtom> arguments = {}) {
        LegacyAtom function = LegacyAtom::undefined();
        player->createNativeFunction(2108, command, false, function);
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callFunction(receiver ? receiver->atom() : LegacyAtom::undefined(), nullptr,
                             LegacyAtom::undefined(), uint32_t(arguments.size()), avm1::objectOf(function));
        return stack.pop();
    }
    LegacyAtom legacyText(const char* value) {
        LegacyAtom atom;
        atom.setCString(player->strings(), value, 10);
        return atom;
    }
    LegacyAtom legacyNumber(double value) {
        LegacyAtom atom;
        atom.setNumber(player->collector(), value);
        return atom;
    }
    std::string shown(LegacyAtom value) {
        return value.isUndefined() ? "undefined" : avm1::textOfAtom(player.get(), value);
    }
};

TEST_F(NetGroupLegacyNativesTest, TwoPeersMeetPostAndSendOverTheSameGroups) {
    const Neighbours pair = neighbours();
    ASSERT_TRUE(pair.met);
    avm1::ScriptObject* first = peerOf(pair.first);
    avm1::ScriptObject* second = peerOf(pair.second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, avm1::kNetGroupPeerKind);
    EXPECT_EQ(NetGroupObject::ofPeer(first), atomObject(pair.first));

    EXPECT_EQ(shown(legacyCall(first, Command::kGetNeighborCount)), "1");
    EXPECT_EQ(shown(legacyCall(second, Command::kGetEstimatedMemberCount)), "2");
    const std::string firstId = textOf(get(pair.firstConnection, "nearID"));
    EXPECT_EQ(shown(legacyCall(second, Command::kAddNeighbor, {legacyText(firstId.c_str())})),
              shown(legacyCall(second, Command::kAddNeighbor, {legacyText(firstId.c_str())})))
        << "a boolean either way";

    // One core behind both faces: what the legacy side sets, the script VM reads.
    legacyCall(first, Command::kSetReceiveMode, {legacyText("nearest")});
    EXPECT_EQ(textOf(get(pair.first, "receiveMode")), "nearest");
    legacyCall(first, Command::kSetReceiveMode, {legacyText("sideways")});
    EXPECT_EQ(shown(legacyCall(first, Command::kGetReceiveMode)), "nearest");
    set(pair.first, "replicationStrategy", text("rarestFirst"));
    EXPECT_EQ(shown(legacyCall(first, Command::kGetReplicationStrategy)), "rarestFirst");

    members().clear();
    const std::string messageId = shown(legacyCall(first, Command::kPost, {legacyText("hello group")}));
    ASSERT_EQ(messageId.size(), 64u);
    EXPECT_EQ(textOf(call(pair.first, "post", {text("hello group")})), messageId)
        << "both coders write the message's bytes alike";
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Posting.Notify"); }));
    EXPECT_TRUE(heard("NetGroup.Posting.Notify message=hello group messageID=" + messageId));

    members().clear();
    EXPECT_EQ(shown(legacyCall(second, Command::kSendToNeighbor,
                               {legacyText("to all"), legacyText("allNeighbors")})),
              "sent");
    EXPECT_EQ(
        shown(legacyCall(second, Command::kSendToNeighbor, {legacyText("to all"), legacyText("upward")})),
        "error");
    ASSERT_TRUE(frames([&] { return heard("NetGroup.SendTo.Notify message=to all"); }));

    // Calls whose arguments differ from the command's leave the result undefined.
    struct Mismatch {
        uint32_t command;
        std::vector<LegacyAtom> arguments;
    };
    const std::vector<Mismatch> mismatches = {
        {Command::kPost, {}},
        {Command::kPost, {legacyText("a"), legacyText("b")}},
        {Command::kSendToNeighbor, {legacyText("m"), legacyNumber(2)}},
        {Command::kSendToNearest, {legacyText("m"), legacyText("00")}},
        {Command::kAddNeighbor, {legacyNumber(7)}},
        {Command::kUpdateHaveBlocks, {legacyNumber(1), legacyNumber(0), legacyNumber(3)}},
        {Command::kDenyRequestedBlock, {legacyNumber(1.5)}},
        {351, {}},
        {999, {}},
    };
    for (const Mismatch& mismatch : mismatches) {
        LegacyAtom function = LegacyAtom::undefined();
        player->createNativeFunction(2108, mismatch.command, false, function);
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = mismatch.arguments.rbegin(); it != mismatch.arguments.rend(); ++it) stack.push(*it);
        player->callFunction(first->atom(), nullptr, LegacyAtom::undefined(),
                             uint32_t(mismatch.arguments.size()), avm1::objectOf(function));
        EXPECT_TRUE(stack.pop().isUndefined()) << mismatch.command << " with " << mismatch.arguments.size();
    }

    // The legacy close is the group's close: the connection hears it at once.
    statuses().clear();
    legacyCall(first, Command::kClose);
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetGroup.Connect.Closed status"});
    EXPECT_TRUE(legacyCall(first, Command::kPost, {legacyText("after close")}).isNull());
    EXPECT_EQ(shown(legacyCall(first, Command::kGetNeighborCount)), "0");
    call(pair.second, "close");
    call(pair.firstConnection, "close");
    call(pair.secondConnection, "close");
}

// A legacy script that constructs a NetGroup itself gets no group, and objects that are
// no group's peer answer nothing.
TEST_F(NetGroupLegacyNativesTest, LegacyConstructionMakesNoGroupAndOtherObjectsAnswerNothing) {
    const Atom connection = rtmfpConnection();
    avm1::ScriptObject* plain = player->createObject(0);
    player->getGlobalObject()->setMember(player->nameOf("keptGroup"), plain->atom(), 0);
    legacyCall(plain, Command::kConstruct, {legacyText(kGroupSpecifier)});
    legacyCall(nullptr, Command::kConstruct, {plain->atom(), legacyText(kGroupSpecifier)});
    EXPECT_EQ(plain->kind, avm1::kPlainObjectKind);
    EXPECT_TRUE(legacyCall(plain, Command::kPost, {legacyText("m")}).isUndefined());
    plain->kind = avm1::kNetGroupPeerKind;
    EXPECT_TRUE(legacyCall(plain, Command::kGetNeighborCount).isUndefined()) << "a kind without a group";
    plain->kind = avm1::kPlainObjectKind;
    for (int i = 0; i < 5; ++i) frames([] { return true; });
    EXPECT_FALSE(heard("NetGroup.Connect")) << "nothing joined, nothing told";

    // A group whose connection closed has left it: both faces answer the empty values.
    const Atom group = this->group(connection);
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Connect.Success"); }));
    avm1::ScriptObject* peer = peerOf(group);
    EXPECT_EQ(shown(legacyCall(peer, Command::kGetEstimatedMemberCount)), "1");
    call(connection, "close");
    EXPECT_EQ(shown(legacyCall(peer, Command::kGetEstimatedMemberCount)), "0");
    EXPECT_EQ(get(group, "estimatedMemberCount"), core->doubleToAtom(0));
    EXPECT_TRUE(legacyCall(peer, Command::kPost, {legacyText("m")}).isNull());
}

// A command the player's peer-to-peer permission refuses does nothing on the legacy side
// either: no error, the result left undefined; close needs no permission.
TEST_F(NetGroupLegacyNativesTest, ACommandThePermissionRefusesAnswersNothing) {
    const Atom connection = rtmfpConnection();
    const Atom group = this->group(connection);
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Connect.Success"); }));
    avm1::ScriptObject* peer = peerOf(group);
    EXPECT_EQ(shown(legacyCall(peer, Command::kGetEstimatedMemberCount)), "1");
    containerPeerToPeerAnswer() = PeerToPeerAnswer{true, false};
    EXPECT_TRUE(legacyCall(peer, Command::kGetEstimatedMemberCount).isUndefined());
    EXPECT_TRUE(legacyCall(peer, Command::kPost, {legacyText("m")}).isUndefined());
    statuses().clear();
    legacyCall(peer, Command::kClose);
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetGroup.Connect.Closed status"});
    call(connection, "close");
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
