// NetGroup over "rtmfp:" NetConnections of one player: the constructor's refusals, two
// members of one group that see each other, post, route to each other and replicate
// objects, the statuses each hears and when, and close.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/NetGroupWorld.h"
#include "tests/support/QuietDebugger.h"

namespace Quenvar::sharedobjecttest {
namespace {

class NetGroupScriptTest : public NetGroupWorld {};

TEST_F(NetGroupScriptTest, TheEnumerationsHoldTheirNames) {
    struct Constant {
        const char* className;
        const char* name;
        const char* value;
    };
    const Constant constants[] = {
        {"NetGroupReceiveMode", "EXACT", "exact"},
        {"NetGroupReceiveMode", "NEAREST", "nearest"},
        {"NetGroupSendMode", "NEXT_INCREASING", "nextIncreasing"},
        {"NetGroupSendMode", "NEXT_DECREASING", "nextDecreasing"},
        {"NetGroupSendResult", "ERROR", "error"},
        {"NetGroupSendResult", "NO_ROUTE", "no route"},
        {"NetGroupSendResult", "SENT", "sent"},
        {"NetGroupReplicationStrategy", "RAREST_FIRST", "rarestFirst"},
        {"NetGroupReplicationStrategy", "LOWEST_FIRST", "lowestFirst"},
    };
    for (const Constant& constant : constants)
        EXPECT_EQ(textOf(get(definition(constant.className, "vantor.net"), constant.name)), constant.value)
            << constant.className << "." << constant.name;
}

// Refused before any group exists: no connection, one not connected, one that is not
// peer-to-peer (the error names the specifier's identity, never its passwords).
TEST_F(NetGroupScriptTest, TheConstructorRefusesWhatCannotCarryAGroup) {
    // Messages carry the player's templates, as with a debugger attached.
    testsupport::KeptDebugger debugger;
    core->debugger = debugger.attach(core);
    const Atom netGroup = definition("NetGroup", "vantor.net");
    EXPECT_EQ(raised([&] { construct(netGroup, {kNullObjectAtom, text(kGroupSpecifier)}); }).errorId, 2007);
    const Atom idle = keep(construct(definition("NetConnection", "vantor.net")));
    EXPECT_EQ(raised([&] { construct(netGroup, {idle, text(kGroupSpecifier)}); }).errorId, 2126);
    const Atom plain = keep(construct(definition("NetConnection", "vantor.net")));
    call(plain, "connect", {kNullObjectAtom});
    const Atom specifier = keep(construct(definition("GroupSpecifier", "vantor.net"), {text("chat")}));
    call(specifier, "setPostingPassword", {text("secret"), text("salt")});
    const std::string withAuthorizations = textOf(call(specifier, "groupspecWithAuthorizations"));
    const std::string authorizations = textOf(call(specifier, "authorizations"));
    ASSERT_FALSE(authorizations.empty());
    const Raised withText = raised([&] { construct(netGroup, {plain, text(withAuthorizations.c_str())}); });
    EXPECT_EQ(withText.errorId, 2129);
    EXPECT_NE(withText.message.find(textOf(call(specifier, "groupspecWithoutAuthorizations"))),
              std::string::npos)
        << withText.message;
    EXPECT_EQ(withText.message.find(authorizations), std::string::npos) << "the authorizations stay out";
    const Raised withNull = raised([&] { construct(netGroup, {plain, kNullObjectAtom}); });
    EXPECT_EQ(withNull.errorId, 2129);
    EXPECT_NE(withNull.message.find("null"), std::string::npos) << withNull.message;
    core->debugger = nullptr;
    debugger.release();
}

// A text that is no group specifier makes a group that joins nothing: the connection
// hears "NetGroup.Connect.Failed" with the group at its next frame, and every operation
// answers its empty value.
TEST_F(NetGroupScriptTest, ANonSpecifierJoinsNothingAndTheConnectionHearsItFailed) {
    const Atom connection = rtmfpConnection();
    statuses().clear();
    const Atom netGroup = group(connection, "x");
    EXPECT_TRUE(statuses().empty()) << "told at the next frame";
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Connect.Failed"); }));
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetGroup.Connect.Failed error"});
    EXPECT_EQ(members().back(), "NetGroup.Connect.Failed group=[object NetGroup]");
    EXPECT_TRUE(isNullAtom(call(netGroup, "post", {text("hello")})));
    EXPECT_EQ(get(netGroup, "estimatedMemberCount"), core->doubleToAtom(0));
    EXPECT_EQ(get(netGroup, "neighborCount"), core->doubleToAtom(0));
    EXPECT_EQ(textOf(get(netGroup, "receiveMode")), "");
    EXPECT_EQ(textOf(get(netGroup, "replicationStrategy")), "error");
    EXPECT_EQ(call(netGroup, "addNeighbor", {text("00")}), kFalseAtom);
    EXPECT_EQ(textOf(call(netGroup, "sendToNeighbor", {text("m"), text("sideways")})), "error");
    const Atom info = get(netGroup, "info");
    for (const char* rate : {"postingSendDataBytesPerSecond", "objectReplicationReceiveBytesPerSecond"})
        EXPECT_EQ(get(info, rate), core->doubleToAtom(0)) << rate;
    call(netGroup, "close");
}

// The object ranges: 0 to 2^53 pass (also start above end, and NaN), anything outside
// raises RangeError 2006 and sends nothing.
TEST_F(NetGroupScriptTest, ObjectRangesOutsideZeroToTwoToThe53RaiseRangeError) {
    const Atom connection = rtmfpConnection();
    const Atom netGroup = group(connection);
    struct Range {
        double start, end;
        bool passes;
    };
    const double nan = std::nan("");
    const Range ranges[] = {{0, 0, true},    {0, 9007199254740992.0, true},
                            {5, 2, true},    {nan, 3, true},
                            {-1, 3, false},  {0, 1e16, false},
                            {1e16, 0, false}};
    for (const char* method : {"addHaveObjects", "removeHaveObjects", "addWantObjects", "removeWantObjects"})
        for (const Range& range : ranges) {
            const auto use = [&] { call(netGroup, method, {number(range.start), number(range.end)}); };
            if (range.passes)
                use();
            else
                EXPECT_EQ(raised(use).errorId, 2006) << method << " " << range.start << ".." << range.end;
        }
    call(netGroup, "close");
}

// Two connections join one group and become neighbours; a post reaches the other once,
// with the poster's id; the neighbour sends answer by result code; close is told to the
// connection at once and the group hears nothing more.
TEST_F(NetGroupScriptTest, TwoMembersSeeEachOtherPostAndRouteOnce) {
    const Neighbours pair = neighbours();
    ASSERT_TRUE(pair.met);
    const Atom first = pair.firstConnection, second = pair.secondConnection, a = pair.first, b = pair.second;
    const std::string firstId = textOf(get(first, "nearID"));
    const std::string secondId = textOf(get(second, "nearID"));
    const std::string addressOfFirst =
        textOf(call(b, "convertPeerIDToGroupAddress", {text(firstId.c_str())}));
    EXPECT_EQ(addressOfFirst.size(), 64u);
    EXPECT_TRUE(heard("NetGroup.Neighbor.Connect neighbor=" + addressOfFirst + " peerID=" + firstId));
    EXPECT_EQ(get(a, "neighborCount"), core->doubleToAtom(1));
    EXPECT_EQ(get(b, "estimatedMemberCount"), core->doubleToAtom(2));

    members().clear();
    const std::string messageId = textOf(call(a, "post", {text("hello group")}));
    EXPECT_EQ(messageId.size(), 64u);
    EXPECT_EQ(textOf(call(a, "post", {text("hello group")})), messageId) << "the id is the bytes' digest";
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Posting.Notify"); }));
    for (int i = 0; i < 20; ++i) frames([] { return true; });
    EXPECT_EQ(countOf("NetGroup.Posting.Notify"), 1u) << "once, whatever was posted twice";
    EXPECT_TRUE(heard("NetGroup.Posting.Notify message=hello group messageID=" + messageId));

    members().clear();
    struct Send {
        const char* mode;
        const char* result;
    };
    for (const Send& send :
         {Send{"nextIncreasing", "sent"}, Send{"nextDecreasing", "sent"}, Send{"upward", "error"}})
        EXPECT_EQ(textOf(call(a, "sendToNeighbor", {text("to you"), text(send.mode)})), send.result)
            << send.mode;
    EXPECT_EQ(textOf(call(b, "sendToAllNeighbors", {text("to all")})), "sent");
    ASSERT_TRUE(frames([&] { return countOf("NetGroup.SendTo.Notify") == 3; }));
    EXPECT_TRUE(heard("NetGroup.SendTo.Notify message=to all from=" +
                      textOf(call(a, "convertPeerIDToGroupAddress", {text(secondId.c_str())})) +
                      " fromLocal=false"));

    // Routed to the member nearest an address: the first's own address reaches it.
    members().clear();
    EXPECT_EQ(textOf(call(b, "sendToNearest", {text("near you"), text(addressOfFirst.c_str())})), "sent");
    EXPECT_EQ(textOf(call(b, "sendToNearest", {text("nowhere"), text("not an address")})), "error");
    ASSERT_TRUE(frames([&] { return heard("NetGroup.SendTo.Notify message=near you"); }));

    // The modes and strategies the group takes, and the ones it ignores.
    set(a, "receiveMode", text("nearest"));
    EXPECT_EQ(textOf(get(a, "receiveMode")), "nearest");
    set(a, "receiveMode", text("sideways"));
    EXPECT_EQ(textOf(get(a, "receiveMode")), "nearest");
    set(a, "replicationStrategy", text("rarestFirst"));
    EXPECT_EQ(textOf(get(a, "replicationStrategy")), "rarestFirst");
    set(a, "replicationStrategy", text("highestFirst"));
    EXPECT_EQ(textOf(get(a, "replicationStrategy")), "rarestFirst");

    members().clear();
    statuses().clear();
    call(a, "close");
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetGroup.Connect.Closed status"}) << "at once";
    EXPECT_EQ(members().back(), "NetGroup.Connect.Closed group=[object NetGroup]");
    EXPECT_TRUE(isNullAtom(call(a, "post", {text("after close")})));
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Neighbor.Disconnect"); }));
    call(b, "close");
    call(first, "close");
    call(second, "close");
}

constexpr uint8_t kDataMessage[] = {0x12, 0, 0, 0, 0, 'a', 'b', 'c'};

// A stream published into the group by one member's membership is announced to the
// other member's NetGroup by name, once however often it is announced.
TEST_F(NetGroupScriptTest, AStreamPublishedInTheGroupIsAnnouncedToTheOtherMemberByName) {
    const Neighbours pair = neighbours(kStreamGroupSpecifier);
    ASSERT_TRUE(pair.met);
    members().clear();
    bool published = false;
    static_cast<NetGroupObject*>(atomObject(pair.first))
        ->groupCore()
        ->withHandle([&](net::p2p::GroupHandle& handle) {
            published = handle.publish("live") && handle.writeStream(kDataMessage, sizeof kDataMessage);
        });
    ASSERT_TRUE(published);
    ASSERT_TRUE(frames([&] { return heard("NetGroup.MulticastStream.PublishNotify"); }));
    for (int i = 0; i < 20; ++i) frames([] { return true; });
    EXPECT_EQ(countOf("NetGroup.MulticastStream.PublishNotify"), 1u);
    EXPECT_TRUE(heard("NetGroup.MulticastStream.PublishNotify name=live"));
    call(pair.first, "close");
    call(pair.second, "close");
    call(pair.firstConnection, "close");
    call(pair.secondConnection, "close");
}

// Objects the first member has reach the second that wants them: it is asked, writes
// each, and the second hears each fetch's result with its index; a denied one fails.
TEST_F(NetGroupScriptTest, WantedObjectsAreRequestedWrittenAndFetched) {
    const Neighbours pair = neighbours();
    ASSERT_TRUE(pair.met);
    const Atom first = pair.firstConnection, second = pair.secondConnection, holder = pair.first,
               wanter = pair.second;
    call(holder, "addHaveObjects", {core->doubleToAtom(0), core->doubleToAtom(2)});
    call(wanter, "addWantObjects", {core->doubleToAtom(0), core->doubleToAtom(2)});
    std::vector<std::string> answered;
    const auto requestsAnswered = [&] {
        for (const std::string& line : members()) {
            if (!line.starts_with("NetGroup.Replication.Request") ||
                std::find(answered.begin(), answered.end(), line) != answered.end())
                continue;
            answered.push_back(line);
            const size_t index = line.find("index=");
            const size_t request = line.find("requestID=");
            const int32_t requestId = std::stoi(line.substr(request + 10));
            const std::string objectIndex = line.substr(index + 6, line.find(' ', index) - index - 6);
            if (objectIndex == "1")
                call(holder, "denyRequestedObject", {number(requestId)});
            else
                call(holder, "writeRequestedObject",
                     {number(requestId), text(("object " + objectIndex).c_str())});
        }
        return countOf("NetGroup.Replication.Fetch.Result") == 2 &&
               heard("NetGroup.Replication.Fetch.Failed");
    };
    ASSERT_TRUE(frames(requestsAnswered));
    EXPECT_TRUE(heard("NetGroup.Replication.Fetch.Result index=0 object=object 0"));
    EXPECT_TRUE(heard("NetGroup.Replication.Fetch.Result index=2 object=object 2"));
    EXPECT_TRUE(heard("NetGroup.Replication.Fetch.Failed index=1"));
    EXPECT_TRUE(heard("NetGroup.Replication.Fetch.SendNotify index=0"));
    call(holder, "close");
    call(wanter, "close");
    call(first, "close");
    call(second, "close");
}

// A close asked for while the group's own status dispatch runs waits for the
// connection's next frame, and comes then once.
TEST_F(NetGroupScriptTest, ACloseInsideTheGroupsOwnDispatchIsToldAtTheNextFrame) {
    const Atom connection = rtmfpConnection();
    const Atom netGroup = group(connection);
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Connect.Success"); }));
    NetGroupCore& groupCore = *static_cast<NetGroupObject*>(atomObject(netGroup))->groupCore();
    groupCore.inStatusDispatch = true;
    members().clear();
    call(netGroup, "close");
    groupCore.inStatusDispatch = false;
    EXPECT_TRUE(members().empty()) << "not inside the dispatch";
    player->processNetConnections();
    EXPECT_EQ(members(), std::vector<std::string>{"NetGroup.Connect.Closed group=[object NetGroup]"});
    player->processNetConnections();
    EXPECT_EQ(members().size(), 1u);
    call(connection, "close");
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
