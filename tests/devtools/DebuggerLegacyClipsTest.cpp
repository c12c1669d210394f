// A client of a debugger runtime's player that shows the nested clips of
// NestedClipsMovie.h: the hello
// places every clip under its target path, a clip lists its children, display
// properties and parent beside its members, variables of the running code are read and
// written by path, a watched member's write stops the player for a watchpoint, and a
// clip that leaves the display list is withdrawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/globals/CoreGlobals.h"
#include "storage/settings/SettingsManager.h"
#include "tests/avm1/NestedClipsMovie.h"
#include "tests/devtools/DebuggerPlayerSession.h"
#include "tools/swf/MovieWriter.h"

namespace debuggersession {

using debuggertest::concat;
using debuggertest::Reader;
using debuggertest::Record;
using debuggertest::u16Bytes;
using debuggertest::u64Bytes;

// The player's own debugger is the one connected: its settings name the client.
class DebuggerLegacyClipsTest : public DebuggerPlayerSessionTest {
protected:
    void SetUp() override {
        DebuggerPlayerSessionTest::SetUp();
        globals.debuggerAgent = agent;
        player->settings().setSetting("debuggerMachine", host.settings.machine);
        player->settings().setIntSetting("debuggerConnectPort", int32_t(host.settings.connectPort));
        front = player->debuggerFront();
        ASSERT_NE(front, nullptr);
        movie = ScriptPlayer::create(player.get());
        player->rootMovie = movie;
        const std::vector<uint8_t> file = swfwriter::writeMovie(cliptree::nestedClips(8));
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
    }
    void TearDown() override {
        movie = nullptr;
        front = nullptr;
        DebuggerPlayerSessionTest::TearDown();
    }

    PlayerDebugger& own() { return front->debugger(); }
    Message nextOwn() { return next(&own()); }
    // Connects; the places the hello sent (id and path) in order; squelching off.
    std::vector<std::pair<uint64_t, std::string>> connectAndTakeHello() {
        player->setDebuggerPassword("secret");
        EXPECT_TRUE(own().isDebugging());
        peer = testsupport::acceptWithin(listener);
        EXPECT_GE(peer, 0);
        std::vector<std::pair<uint64_t, std::string>> places;
        for (Message message = nextOwn(); message.code != uint32_t(PlayerMessage::AskBreakpoints);
             message = nextOwn()) {
            if (message.code == UINT32_MAX) break;
            if (message.code != uint32_t(PlayerMessage::PlaceObject) || message.payload.size() < 8) continue;
            // "_global" goes with a 32-bit id.
            const bool global =
                message.payload[0] == 0xFE && message.payload[3] == 0xFF &&
                std::string(message.payload.begin() + 4, message.payload.end() - 1) == "_global";
            Reader in{message.payload};
            const uint64_t id = in.number(global ? 4 : 8);
            places.emplace_back(id, in.text());
        }
        sendToPlayer(request(DebuggerRequest::Squelch, u32Bytes(0)));
        while (nextOwn().code != uint32_t(PlayerMessage::SquelchState)) {
        }
        return places;
    }
    // The reply to a request, skipping the object notices that came before it.
    Message ask(DebuggerRequest code, const Bytes& payload, PlayerMessage reply) {
        sendToPlayer(request(code, payload));
        for (;;) {
            Message message = nextOwn();
            if (message.code == uint32_t(reply) || message.code == UINT32_MAX) return message;
        }
    }
    std::vector<std::pair<std::string, Record>> variables(uint64_t parentId, const char* name,
                                                          uint32_t flags) {
        const Message reply =
            ask(DebuggerRequest::GetVariable, concat({u64Bytes(parentId), textBytes(name), u32Bytes(flags)}),
                PlayerMessage::VariableList);
        Reader in{reply.payload};
        return debuggertest::readRecordList(in);
    }
    void setVariable(uint64_t parentId, const char* name, const char* type, const char* value) {
        sendToPlayer(request(DebuggerRequest::SetVariable, concat({u64Bytes(parentId), textBytes(name),
                                                                   textBytes(type), textBytes(value)})));
    }
    SObject* child(SObject* parent, const std::string& name) {
        for (SObject* at = parent ? parent->firstChild.get() : nullptr; at; at = at->nextSibling)
            if (at->name == name) return at;
        return nullptr;
    }
    uint64_t idOf(SObject* clip) { return player->scriptObjectOf(clip, true)->debugId(); }

    CorePlayerDebugger* front = nullptr;
    ScriptPlayer* movie = nullptr;
};

// The hello walks the display tree: each clip (not the shape) is placed with its target
// path, parents before children, and stays known to the client. An internal level of the
// application's own domain is not shown.
TEST_F(DebuggerLegacyClipsTest, TheHelloPlacesEveryClipUnderItsTargetPath) {
    ScriptPlayer* internal =
        player->getOrCreateLevel(player->displayList, CorePlayer::kFirstAppRootDomainLevel, true, true);
    ASSERT_NE(internal, nullptr);
    const std::vector<uint8_t> file = swfwriter::writeMovie(cliptree::nestedClips(8));
    internal->onStreamData(file.data(), int32_t(file.size()));
    internal->onStreamComplete();
    internal->seekFrame(0, false);
    ASSERT_NE(internal->rootObject.get(), nullptr);
    ASSERT_EQ(movie->nextLevel.get(), internal);
    const std::vector<std::pair<uint64_t, std::string>> places = connectAndTakeHello();
    SObject* root = movie->rootObject;
    const std::string longName = cliptree::longName();
    std::vector<std::pair<uint64_t, std::string>> expected = {{idOf(root), "/"}};
    for (const std::string& name : {std::string("outer"), std::string("Other"), longName}) {
        SObject* clip = child(root, name);
        ASSERT_NE(clip, nullptr) << name;
        expected.emplace_back(idOf(clip), "/" + name);
        expected.emplace_back(idOf(child(clip, "inner")), "/" + name + "/inner");
    }
    expected.emplace_back(0xFFFFFFFEu, "_global");
    EXPECT_EQ(places, expected);
    for (size_t i = 0; i + 1 < expected.size(); ++i) EXPECT_TRUE(own().knowsObject(expected[i].first)) << i;
}

// With the list bit a clip gives its members, then its clip children by instance name,
// then its readable display properties with a second underscore, then its parent; without
// it only the clip itself.
TEST_F(DebuggerLegacyClipsTest, AClipListsItsChildrenDisplayPropertiesAndParent) {
    SObject* root = movie->rootObject;
    SObject* outer = child(root, "outer");
    ASSERT_NE(outer, nullptr);
    avm1::ScriptObject* outerObject = player->scriptObjectOf(outer, true);
    outerObject->setMember(player->nameOf("speed"), avm1::ScriptAtom::fromInt(gc, 3), 0);
    connectAndTakeHello();
    const uint64_t rootId = idOf(root), outerId = idOf(outer);

    const auto single = variables(rootId, "outer", 0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].second.type, uint16_t(DebugValueType::MovieClip));
    EXPECT_EQ(single[0].second.objectId, outerId);

    const auto listed = variables(rootId, "outer", 2);
    std::vector<std::string> names;
    for (const auto& [name, record] : listed) names.push_back(name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "outer");
    const auto at = [&](const std::string& name) {
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].first == name) return int(i);
        return -1;
    };
    ASSERT_GE(at("speed"), 1);
    ASSERT_GE(at("inner"), 0);
    EXPECT_LT(at("speed"), at("inner")) << "members first";
    EXPECT_EQ(listed[at("inner")].second.objectId, idOf(child(outer, "inner")));
    EXPECT_EQ(listed[at("inner")].second.parentId, outerId);
    ASSERT_GE(at("__x"), 0);
    EXPECT_LT(at("inner"), at("__x")) << "children before display properties";
    ASSERT_GE(at("__name"), 0);
    EXPECT_EQ(listed[at("__name")].second.value, "outer");
    EXPECT_EQ(listed[at("__target")].second.value, "/outer");
    EXPECT_EQ(names.back(), "_parent");
    EXPECT_EQ(listed.back().second.objectId, rootId);
    EXPECT_TRUE(own().knowsObject(listed[at("inner")].second.objectId)) << "the child may be asked for next";

    // The root lists its clips, not its shape, and has no parent.
    std::vector<std::string> rootNames;
    for (const auto& [name, record] : variables(rootId, "", 2)) rootNames.push_back(name);
    for (const std::string& name : {std::string("outer"), std::string("Other"), cliptree::longName()})
        EXPECT_EQ(std::count(rootNames.begin(), rootNames.end(), name), 1) << name;
    EXPECT_EQ(std::count(rootNames.begin(), rootNames.end(), "shape"), 0) << "a shape has no script object";
    EXPECT_EQ(std::count(rootNames.begin(), rootNames.end(), "_parent"), 0);
}

// Parent id 0 names a variable of the running code: a variable path from the root movie.
// No action block runs, so there is no frame at any depth.
TEST_F(DebuggerLegacyClipsTest, FrameVariablesAreReadAndWrittenAsVariablePaths) {
    connectAndTakeHello();
    for (uint32_t depth : {0u, 1u})
        EXPECT_EQ(ask(DebuggerRequest::GetFrame, u32Bytes(depth), PlayerMessage::Frame).payload,
                  u32Bytes(0xFFFFFFFF))
            << depth;
    setVariable(0, "score", "Number", "12");
    setVariable(0, "/outer:speed", "String", "fast");
    auto score = variables(0, "score", 0);
    ASSERT_EQ(score.size(), 1u);
    EXPECT_EQ(score[0].second.parentId, 0u);
    EXPECT_EQ(score[0].second.value, "12");

    avm1::ScriptAtom stored = avm1::ScriptAtom::undefined();
    SObject* outer = child(movie->rootObject, "outer");
    ASSERT_TRUE(player->getMemberByName(player->scriptObjectOf(outer, true), "speed", stored, 0));
    char* text = stored.newUtf8Copy();
    EXPECT_STREQ(text, "fast") << "the path named the clip's variable";
    Zunder::systemFree(text);
    auto speed = variables(0, "outer.speed", 0);
    ASSERT_EQ(speed.size(), 1u);
    EXPECT_EQ(speed[0].second.value, "fast");
    EXPECT_TRUE(variables(0, "missing", 0).empty());
    auto clip = variables(0, "outer", 2);
    ASSERT_FALSE(clip.empty());
    EXPECT_EQ(clip[0].second.type, uint16_t(DebugValueType::MovieClip));
    EXPECT_GT(clip.size(), 2u) << "a clip variable lists as any clip does";
}

// A write to a member whose slot carries a write watch stops the player for a
// watchpoint; a write without one, or after the watch went, does not.
TEST_F(DebuggerLegacyClipsTest, AWatchedMembersWriteStopsThePlayerForAWatchpoint) {
    avm1::ScriptObject* object = player->createObject(4);
    object->setMember(player->nameOf("lives"), avm1::ScriptAtom::fromInt(gc, 3), 0);
    object->setMember(player->nameOf("other"), avm1::ScriptAtom::fromInt(gc, 1), 0);
    connectAndTakeHello();
    const auto watch = [&](uint16_t mask) {
        const Bytes payload =
            mask ? concat({u64Bytes(object->debugId()), textBytes("lives"), u16Bytes(mask), u16Bytes(9)})
                 : concat({u64Bytes(object->debugId()), textBytes("lives")});
        Message reply = ask(mask ? DebuggerRequest::AddWatch64 : DebuggerRequest::RemoveWatch64, payload,
                            PlayerMessage::WatchResult64);
        Reader in{reply.payload};
        return in.number(2);
    };
    ASSERT_EQ(watch(2), 1u);
    object->setMember(player->nameOf("other"), avm1::ScriptAtom::fromInt(gc, 2), 0);
    EXPECT_EQ(own().stopReason(), PlayerDebugger::kNoStop);
    EXPECT_FALSE(own().suspendRequested());
    object->setMember(player->nameOf("lives"), avm1::ScriptAtom::fromInt(gc, 2), 0);
    EXPECT_EQ(own().stopReason(), PlayerDebugger::kWatchpoint);
    EXPECT_TRUE(own().suspendRequested());

    sendToPlayer(request(DebuggerRequest::Continue));
    ASSERT_EQ(watch(0), 1u);
    EXPECT_EQ(own().stopReason(), PlayerDebugger::kNoStop);
    object->setMember(player->nameOf("lives"), avm1::ScriptAtom::fromInt(gc, 1), 0);
    EXPECT_EQ(own().stopReason(), PlayerDebugger::kNoStop) << "the watch went";
}

// A watch on a member that holds an object lives in that object (for a clip, in the
// clip's object), not in the slot: the removal gives its mask and tag back from there,
// and a script's write of the member while it holds the object stops the player for a
// watchpoint, which the break reason reports.
TEST_F(DebuggerLegacyClipsTest, AWatchOnAMemberHoldingAnObjectStopsOnTheMembersWrite) {
    SObject* outer = child(movie->rootObject, "outer");
    ASSERT_NE(outer, nullptr);
    avm1::ScriptObject* held = player->createObject(0);
    struct Case {
        const char* name;
        avm1::ScriptAtom value;
        avm1::ScriptObject* carrier;
    };
    const Case cases[] = {{"object", held->atom(), held},
                          {"clip", player->movieClipValueOf(outer), player->scriptObjectOf(outer, true)}};
    ASSERT_EQ(cases[1].value.kind(), avm1::kMovieClipKind);
    avm1::ScriptObject* holder = player->createObject(4);
    for (const Case& c : cases) holder->setMember(player->nameOf(c.name), c.value, 0);
    connectAndTakeHello();
    struct Answer {
        uint32_t done, oldMask, oldTag;
    };
    const auto watch = [&](const char* member, uint16_t mask, uint16_t tag) {
        const Bytes payload =
            mask ? concat({u64Bytes(holder->debugId()), textBytes(member), u16Bytes(mask), u16Bytes(tag)})
                 : concat({u64Bytes(holder->debugId()), textBytes(member)});
        Message reply = ask(mask ? DebuggerRequest::AddWatch64 : DebuggerRequest::RemoveWatch64, payload,
                            PlayerMessage::WatchResult64);
        Reader in{reply.payload};
        Answer answer;
        answer.done = uint32_t(in.number(2));
        answer.oldMask = uint32_t(in.number(2));
        answer.oldTag = uint32_t(in.number(2));
        return answer;
    };
    const auto breakReason = [&] {
        Reader in{ask(DebuggerRequest::GetBreakReason, {}, PlayerMessage::BreakReason).payload};
        return in.number(2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avm1::ScriptMember* slot = holder->findOwnMemberExact(player->nameOf(c.name));
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(watch(c.name, 2, 9).done, 1u);
        EXPECT_EQ(c.carrier->debugTag[0], 2);
        EXPECT_EQ(c.carrier->debugTag[1], 9);
        EXPECT_EQ(slot->debugTag[0], 0) << "the slot carries none";
        const Answer removed = watch(c.name, 0, 0);
        EXPECT_EQ(removed.oldMask, 2u);
        EXPECT_EQ(removed.oldTag, 9u);
        EXPECT_EQ(c.carrier->debugTag[0], 0);
        holder->setMember(player->nameOf(c.name), c.value, 0);
        EXPECT_EQ(own().stopReason(), PlayerDebugger::kNoStop) << "the watch went";

        ASSERT_EQ(watch(c.name, 2, 4).done, 1u);
        holder->setMember(player->nameOf("unwatched"), avm1::ScriptAtom::fromInt(gc, 1), 0);
        EXPECT_FALSE(own().suspendRequested());
        holder->setMember(player->nameOf(c.name), avm1::ScriptAtom::fromInt(gc, 5), 0);
        EXPECT_TRUE(own().suspendRequested());
        EXPECT_EQ(breakReason(), uint64_t(PlayerDebugger::kWatchpoint));
        sendToPlayer(request(DebuggerRequest::Continue));
        EXPECT_EQ(breakReason(), uint64_t(PlayerDebugger::kNoStop));
        // The member now holds a number: the next write looks at its slot, which has no watch.
        holder->setMember(player->nameOf(c.name), c.value, 0);
        EXPECT_EQ(own().stopReason(), PlayerDebugger::kNoStop);
        EXPECT_EQ(watch(c.name, 0, 0).oldMask, 2u) << "the object still carries it";
    }
    EXPECT_FALSE(player->memberWatchesSet) << "no watch is left: writes look for none";
}

// A clip removed from the display list is withdrawn with its subtree: the client hears
// `RemoveObject` for each and their ids name nothing any more.
TEST_F(DebuggerLegacyClipsTest, AClipThatLeavesTheDisplayListIsWithdrawn) {
    SObject* outer = child(movie->rootObject, "outer");
    ASSERT_NE(outer, nullptr);
    const uint64_t outerId = idOf(outer), innerId = idOf(child(outer, "inner"));
    connectAndTakeHello();
    ASSERT_TRUE(own().knowsObject(outerId));
    ASSERT_TRUE(player->removeObjectAtDepth(movie->rootObject, 1));
    std::set<uint64_t> removed;
    while (removed.size() < 2) {
        Message message = nextOwn();
        ASSERT_NE(message.code, UINT32_MAX);
        if (message.code != uint32_t(PlayerMessage::RemoveObject)) continue;
        Reader in{message.payload};
        removed.insert(in.number(8));
    }
    EXPECT_EQ(removed, (std::set<uint64_t>{outerId, innerId}));
    EXPECT_FALSE(own().knowsObject(outerId));
    EXPECT_FALSE(own().knowsObject(innerId));
    EXPECT_TRUE(variables(outerId, "", 2).empty());
}

}  // namespace debuggersession
