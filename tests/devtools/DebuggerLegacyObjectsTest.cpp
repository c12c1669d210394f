// A client inspecting a player's legacy objects: members by id, assignment and watches;
// an id the table does not hold names nothing, and an object that ended leaves it. The
// player's teardown detaches its debugger, so objects reaped after it reach nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptObjectObserver.h"
#include "avm1/natives/NativeCallInfo.h"
#include "base/memory/GC.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/globals/CoreGlobals.h"
#include "tests/base/GCTestSupport.h"
#include "tests/devtools/DebuggerPlayerSession.h"

namespace debuggersession {

using debuggertest::concat;
using debuggertest::Reader;
using debuggertest::readRecords;
using debuggertest::Record;
using debuggertest::u16Bytes;
using debuggertest::u64Bytes;

namespace {

std::map<std::string, Record> readVariables(const Bytes& payload) {
    Reader in{payload};
    return readRecords(in);
}

// Hands the runtime's objects to the session's debugger, as the player's own debugger
// does with its own.
struct ForwardingObserver : avm1::ScriptObjectObserver {
    PlayerDebugger* debugger = nullptr;
    void objectCreated(avm1::ScriptObject* object) override {
        debugger->objectCreated(object->debugId(), object, true);
    }
    void objectEnded(uint64_t id, bool) override { debugger->objectDestroyed(id); }
};

// The objects the getters below were called on, by id.
std::vector<uint64_t> getterReceivers;

void answerAsGetter(avm1::NativeCallInfo& call, int32_t answer) {
    avm1::ScriptObject* self = avm1::objectOf(call.thisValue);
    getterReceivers.push_back(self ? self->debugId() : 0);
    call.result.setInt(call.player->collector(), answer);
}

}  // namespace

// The session's debugger inspects through the inspector of a debugger runtime's player
// whose legacy runtime lives in the test's collector.
class DebuggerLegacyObjectsTest : public DebuggerPlayerSessionTest {
protected:
    void SetUp() override {
        DebuggerPlayerSessionTest::SetUp();
        front = player->debuggerFront();
        ASSERT_NE(front, nullptr);
        host.legacy = front;
        forwarder.debugger = debugger.get();
        player->setObjectObserver(&forwarder);
        context.swfVersion = 8;
        player->rootSwfVersion = 8;
        player->enterCode(&context, true);
    }
    void TearDown() override {
        host.legacy = nullptr;
        front = nullptr;
        DebuggerPlayerSessionTest::TearDown();
    }

    avm1::ScriptAtom name(const char* text) { return player->nameOf(text); }
    // Connected, with squelching off.
    void connectUnsquelched() {
        connectClient();
        expectHello();
        expectSquelchAnswerNext();
    }
    Message ask(DebuggerRequest code, const Bytes& payload) {
        sendToPlayer(request(code, payload));
        return next();
    }
    Bytes getVariable(uint64_t id, const char* member, uint32_t flags) {
        return concat({u64Bytes(id), textBytes(member), u32Bytes(flags)});
    }

    CorePlayerDebugger* front = nullptr;
    ForwardingObserver forwarder;
    avm1::CodeVersion context;
};

TEST_F(DebuggerLegacyObjectsTest, AnObjectOfTheTableListsItsMembersAndAnUnknownIdNamesNothing) {
    avm1::ScriptObject* object = player->createObject(4);
    avm1::ScriptObject* child = player->createObject(0);
    avm1::ScriptAtom text = avm1::ScriptAtom::undefined();
    text.setCString(player->strings(), "hi", 8);
    object->setMember(name("a"), avm1::ScriptAtom::fromInt(gc, 3), 0);
    object->setMember(name("s"), text, 0);
    object->setMember(name("child"), child->atom(), 0);
    const uint64_t id = object->debugId();
    connectUnsquelched();

    Message listed = ask(DebuggerRequest::GetVariable, getVariable(id, "", 2));
    ASSERT_EQ(listed.code, uint32_t(PlayerMessage::VariableList));
    std::map<std::string, Record> records = readVariables(listed.payload);
    ASSERT_EQ(records.size(), 4u) << "the object itself and its three members";
    EXPECT_EQ(records[""].type, uint16_t(DebugValueType::Object));
    EXPECT_EQ(records["a"].value, "3");
    EXPECT_EQ(records["a"].parentId, id);
    EXPECT_EQ(records["s"].value, "hi");
    EXPECT_EQ(records["child"].objectId, child->debugId());

    Message one = ask(DebuggerRequest::GetVariable, getVariable(id, "child", 0));
    records = readVariables(one.payload);
    ASSERT_EQ(records.size(), 1u) << "without the list bit only the value";
    EXPECT_EQ(records["child"].type, uint16_t(DebugValueType::Object));

    // An id that is no object's, and an address the table never held, answer nothing.
    for (uint64_t unknown : {uint64_t(0x1234), id + 8}) {
        Message empty = ask(DebuggerRequest::GetVariable, getVariable(unknown, "a", 2));
        EXPECT_EQ(empty.code, uint32_t(PlayerMessage::VariableList));
        EXPECT_TRUE(empty.payload.empty()) << unknown;
    }

    // An object that ends is withdrawn and its id names nothing any more.
    const uint64_t childId = child->debugId();
    child->release();
    Message removed = next();
    EXPECT_EQ(removed.code, uint32_t(PlayerMessage::RemoveObject));
    EXPECT_EQ(removed.payload, u64Bytes(childId));
    EXPECT_FALSE(debugger->knowsObject(childId));
    EXPECT_TRUE(ask(DebuggerRequest::GetVariable, getVariable(childId, "", 2)).payload.empty());
}

// A getter is called only when the client asks for getters: otherwise the member names
// its accessor functions with the accessor flags.
TEST_F(DebuggerLegacyObjectsTest, GettersAreCalledOnlyWhenTheClientAsksForThem) {
    static int calls;
    calls = 0;
    avm1::ScriptObject* getter = player->createObject(0);
    getter->setNativeHandler([](avm1::NativeCallInfo& call) {
        ++calls;
        call.result.setInt(call.player->collector(), 42);
    });
    avm1::ScriptObject* setter = player->createObject(0);
    setter->setNativeHandler([](avm1::NativeCallInfo&) {});
    avm1::ScriptObject* object = player->createObject(4);
    ASSERT_TRUE(object->addProperty(name("p"), getter->atom(), setter->atom(), 0));
    object->setMember(name("plain"), avm1::ScriptAtom::fromInt(gc, 7), 0);
    const uint64_t id = object->debugId();
    connectUnsquelched();

    struct Case {
        DebuggerRequest request;
        uint32_t flags;
        bool called;
    };
    for (const Case& c :
         {Case{DebuggerRequest::GetVariable, 2, false}, Case{DebuggerRequest::GetVariable, 3, true},
          Case{DebuggerRequest::GetVariableViaGetter, 2, true}}) {
        calls = 0;
        std::map<std::string, Record> listed =
            readVariables(ask(c.request, getVariable(id, "", c.flags)).payload);
        ASSERT_EQ(listed.count("p"), 1u) << c.flags;
        EXPECT_EQ(listed["plain"].value, "7");
        if (c.called) {
            EXPECT_EQ(calls, 1) << c.flags;
            EXPECT_EQ(listed["p"].type, uint16_t(DebugValueType::Number));
            EXPECT_EQ(listed["p"].value, "42");
            EXPECT_EQ(listed["p"].flags & 0x180000u, 0u);
        } else {
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(listed["p"].type, uint16_t(DebugValueType::Object)) << "the getter function";
            EXPECT_EQ(listed["p"].objectId, getter->debugId());
            EXPECT_EQ(listed["p"].flags & 0x180000u, 0x180000u) << "a getter and a setter";
        }
    }
    calls = 0;
    std::map<std::string, Record> one =
        readVariables(ask(DebuggerRequest::GetVariableViaGetter, getVariable(id, "p", 0)).payload);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(one["p"].value, "42");
    one = readVariables(ask(DebuggerRequest::GetVariable, getVariable(id, "p", 0)).payload);
    EXPECT_EQ(calls, 1) << "a plain read calls nothing";
    EXPECT_NE(one["p"].value, "42");
    EXPECT_FALSE(debugger->inDebuggerCall()) << "restored after each request";
}

// An announced object's members are followed by its accessors' values, its own and then
// its prototype's, each getter called on the object itself. An accessor only SWF 8 and
// later see is skipped while older code runs, and stays whole; a squelched client hears
// none, and no getter is called for it.
TEST_F(DebuggerLegacyObjectsTest, AnAnnouncedObjectsAccessorsAreReportedWithTheirGettersAnswers) {
    const auto getter = [&](avm1::NativeHandler handler) {
        avm1::ScriptObject* function = player->createObject(0);
        function->setNativeHandler(handler);
        return function->atom();
    };
    avm1::ScriptAtom none;
    none.setNull();
    avm1::ScriptObject* prototype = player->createObject(4);
    ASSERT_TRUE(prototype->addProperty(
        name("inherited"), getter([](avm1::NativeCallInfo& call) { answerAsGetter(call, 7); }), none, 0));
    avm1::ScriptObject* object = player->createObject(4);
    object->setMember(name("__proto__"), prototype->atom(), 0);
    ASSERT_TRUE(object->addProperty(
        name("own"), getter([](avm1::NativeCallInfo& call) { answerAsGetter(call, 42); }), none, 0));
    ASSERT_TRUE(object->addProperty(name("newer"),
                                    getter([](avm1::NativeCallInfo& call) { answerAsGetter(call, 8); }), none,
                                    avm1::kMemberSwf8AndLater));
    object->setMember(name("plain"), avm1::ScriptAtom::fromInt(gc, 1), 0);
    player->getGlobalObject();
    connectUnsquelched();

    struct Case {
        int swfVersion;
        bool squelched;
        std::vector<std::pair<std::string, std::string>> answers;
    };
    const Case cases[] = {{8, false, {{"own", "42"}, {"newer", "8"}, {"inherited", "7"}}},
                          {7, false, {{"own", "42"}, {"inherited", "7"}}},
                          {8, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SWF " << c.swfVersion << (c.squelched ? " squelched" : ""));
        context.swfVersion = c.swfVersion;
        if (c.squelched)
            ASSERT_EQ(ask(DebuggerRequest::Squelch, u32Bytes(1)).code, uint32_t(PlayerMessage::SquelchState));
        getterReceivers.clear();
        debugger->announceMembers(object);
        // Everything announced has arrived once the reply to a later request does.
        sendToPlayer(request(DebuggerRequest::GetVariable, getVariable(object->debugId(), "plain", 0)));
        std::vector<std::pair<std::string, std::string>> answers;
        for (Message message = next(); message.code != uint32_t(PlayerMessage::VariableList);
             message = next()) {
            ASSERT_NE(message.code, UINT32_MAX);
            ASSERT_EQ(message.code, uint32_t(PlayerMessage::MemberValue));
            Reader in{message.payload};
            EXPECT_EQ(in.number(8), object->debugId());
            const std::string member = in.text();
            const bool number = in.number(2) == uint16_t(DebugValueType::Number);
            in.skip(4);
            if (!number || member == "plain") continue;
            const uint64_t bits = in.number(8);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            answers.emplace_back(member, std::to_string(int(value)));
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(getterReceivers, std::vector<uint64_t>(c.answers.size(), object->debugId()))
            << "called on the object";
        EXPECT_FALSE(object->flags & avm1::ScriptObject::kReportingToDebugger) << "the mark is cleared";
        if (c.squelched) expectSquelchAnswerNext();
    }
    avm1::ScriptAccessor* newer = object->getAccessor(name("newer"));
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->getter.get().kind(), avm1::kObjectKind) << "a skipped accessor keeps its getter";
}

TEST_F(DebuggerLegacyObjectsTest, AssignmentsReachOnlyObjectsOfTheTable) {
    avm1::ScriptObject* object = player->createObject(4);
    object->setMember(name("a"), avm1::ScriptAtom::fromInt(gc, 1), 0);
    const uint64_t id = object->debugId();
    connectUnsquelched();

    const auto setVariable = [&](uint64_t target, const char* type, const char* value) {
        sendToPlayer(request(DebuggerRequest::SetVariable,
                             concat({u64Bytes(target), textBytes("a"), textBytes(type), textBytes(value)})));
    };
    setVariable(id, "Number", "5");
    setVariable(0x1234, "Number", "9");
    Message reply = ask(DebuggerRequest::GetVariable, getVariable(id, "a", 0));
    EXPECT_EQ(reply.code, uint32_t(PlayerMessage::VariableList));
    std::map<std::string, Record> records = readVariables(reply.payload);
    EXPECT_EQ(records["a"].value, "5") << "the assignment to an unknown id went nowhere";
    setVariable(id, "String", "text");
    records = readVariables(ask(DebuggerRequest::GetVariable, getVariable(id, "a", 0)).payload);
    EXPECT_EQ(records["a"].type, uint16_t(DebugValueType::String));
    EXPECT_EQ(records["a"].value, "text");
    // A type the protocol does not name assigns undefined.
    setVariable(id, "Object", "77");
    records = readVariables(ask(DebuggerRequest::GetVariable, getVariable(id, "a", 0)).payload);
    EXPECT_EQ(records["a"].type, uint16_t(DebugValueType::Undefined));
}

TEST_F(DebuggerLegacyObjectsTest, AWatchIsKeptInTheMemberAndItsRemovalReportsTheOldMaskAndTag) {
    avm1::ScriptObject* object = player->createObject(4);
    object->setMember(name("a"), avm1::ScriptAtom::fromInt(gc, 1), 0);
    const uint64_t id = object->debugId();
    connectUnsquelched();

    struct Answer {
        uint16_t done, oldMask, oldTag;
    };
    const auto watch = [&](uint64_t target, const char* member, uint16_t mask, uint16_t tag, bool remove) {
        const Bytes payload =
            remove ? concat({u64Bytes(target), textBytes(member)})
                   : concat({u64Bytes(target), textBytes(member), u16Bytes(mask), u16Bytes(tag)});
        Message reply = ask(remove ? DebuggerRequest::RemoveWatch64 : DebuggerRequest::AddWatch64, payload);
        EXPECT_EQ(reply.code, uint32_t(PlayerMessage::WatchResult64));
        Reader in{reply.payload};
        Answer answer{uint16_t(in.number(2)), uint16_t(in.number(2)), uint16_t(in.number(2))};
        return answer;
    };
    Answer added = watch(id, "a", 2, 7, false);
    EXPECT_EQ(added.done, 1);
    EXPECT_EQ(added.oldMask, 0);
    EXPECT_TRUE(debugger->nameIsWatched("a"));
    Answer removed = watch(id, "a", 0, 0, true);
    EXPECT_EQ(removed.done, 1);
    EXPECT_EQ(removed.oldMask, 2);
    EXPECT_EQ(removed.oldTag, 7);
    EXPECT_FALSE(debugger->nameIsWatched("a"));
    EXPECT_EQ(watch(id, "missing", 2, 1, false).done, 0) << "no such member";
    EXPECT_EQ(watch(0x1234, "a", 2, 1, false).done, 0) << "no such object";
}

// Display properties go out only for a focused object of the table that stands for a
// placed display object; a property set without such a focus changes and sends nothing.
TEST_F(DebuggerLegacyObjectsTest, WithoutAPlacedFocusedObjectNoPropertyIsSentOrSet) {
    avm1::ScriptObject* plain = player->createObject(0);
    connectUnsquelched();
    const Bytes setX = concat({u64Bytes(0), u16Bytes(0), textBytes("Number"), textBytes("10")});
    sendToPlayer(request(DebuggerRequest::SetProperty, setX));
    for (uint64_t focus : {plain->debugId(), uint64_t(0x1234)}) {
        sendToPlayer(request(DebuggerRequest::SetFocus, u64Bytes(focus)));
        sendToPlayer(request(DebuggerRequest::SetProperty, setX));
    }
    // The next message is the reply to this request: nothing went out before it.
    Message reply = ask(DebuggerRequest::GetVariable, getVariable(plain->debugId(), "", 0));
    EXPECT_EQ(reply.code, uint32_t(PlayerMessage::VariableList));
    EXPECT_EQ(debugger->focusId(), 0x1234u);
}

// The player's own debugger: each new object enters its table and each end leaves it;
// the player goes while objects live on in the collector, and their later ends reach
// neither the player nor its debugger.
class PlayerDebuggerTeardownTest : public Zunder::GCTest {};

TEST_F(PlayerDebuggerTeardownTest, ObjectsReapedAfterTheirPlayerReachNothing) {
    CoreGlobals globals;
    globals.init();
    globals.isDebugger = true;
    Zunder::ASyncManager registry;
    globals.debuggerAgent = std::make_shared<PlayerDebuggerAgent>(registry);
    auto player = std::make_unique<CorePlayer>(gc);
    player->attachGlobals(globals);
    CorePlayerDebugger* front = player->debuggerFront();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(player->objectObserver(), front);
    avm1::ScriptObject* ended = player->createObject(0);
    avm1::ScriptObject* survivor = player->createObject(4);
    survivor->setMember(player->nameOf("x"), avm1::ScriptAtom::fromInt(gc, 1), 0);
    const uint64_t endedId = ended->debugId();
    EXPECT_TRUE(front->debugger().knowsObject(endedId));
    EXPECT_TRUE(front->debugger().knowsObject(survivor->debugId()));
    ended->release();
    EXPECT_FALSE(front->debugger().knowsObject(endedId));

    player.reset();
    survivor->release();
    gc->collect(false, true);
}

}  // namespace debuggersession
