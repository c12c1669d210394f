// The legacy runtime's objects under the debugger: an object recorded before or after
// the connection is known by its id, one announced without recording is not; a
// connected client that is not squelched hears of new and destroyed objects, and a
// destroyed object's id names nothing any more.

#include <gtest/gtest.h>

#include "tests/devtools/DebuggerSessionFixture.h"

namespace debuggersession {

using debuggertest::u64Bytes;

TEST_F(DebuggerSessionTest, OnlyRecordedObjectsAreKnownAndAnUnsquelchedClientHearsOfThem) {
    debugger->objectCreated(0x1000, nullptr, true);
    debugger->objectCreated(0x2000, nullptr, false);
    EXPECT_TRUE(debugger->knowsObject(0x1000));
    EXPECT_FALSE(debugger->knowsObject(0x2000)) << "announced, not recorded";

    connectClient();
    expectHello();
    // Squelched (the state after the hello): the table changes, nothing is sent.
    debugger->objectCreated(0x3000, nullptr, true);
    debugger->objectDestroyed(0x1000);
    EXPECT_FALSE(debugger->knowsObject(0x1000));
    EXPECT_TRUE(debugger->knowsObject(0x3000));
    expectSquelchAnswerNext();

    debugger->objectCreated(0x4000, nullptr, true);
    Message created = next();
    EXPECT_EQ(created.code, uint32_t(PlayerMessage::NewObject));
    EXPECT_EQ(created.payload, u64Bytes(0x4000));
    debugger->objectDestroyed(0x4000);
    Message removed = next();
    EXPECT_EQ(removed.code, uint32_t(PlayerMessage::RemoveObject));
    EXPECT_EQ(removed.payload, u64Bytes(0x4000));
    EXPECT_FALSE(debugger->knowsObject(0x4000));
    EXPECT_TRUE(debugger->knowsObject(0x3000));
}

}  // namespace debuggersession

namespace debuggersession {

namespace {

// Objects that are only ids; listing members ends another object, as a collection set off
// by an allocation in the middle of a reply would.
struct EndingObjects : LegacyObjectAccess {
    PlayerDebugger* debugger = nullptr;
    uint64_t endsWhileListing = 0;
    int marker = 0;
    Value objectValue(void* object) override {
        return {DebugValue::object(objectId(object), 0, false, "Object"), object};
    }
    std::optional<Value> memberValue(void*, std::string_view, bool) override { return std::nullopt; }
    std::vector<Member> members(void*, bool) override {
        if (endsWhileListing) debugger->objectDestroyed(endsWhileListing);
        return {Member{"a", 0, Value{DebugValue::ofBoolean(true), nullptr}}};
    }
    std::vector<Member> clipEntries(void*) override { return {}; }
    std::optional<Value> frameVariable(std::string_view) override { return std::nullopt; }
    bool setFrameVariable(std::string_view, const DebugValue&) override { return false; }
    std::vector<TreeStep> displayTrees() override { return {}; }
    bool setMember(void*, std::string_view, const DebugValue&) override { return false; }
    std::vector<Member> accessorValues(void*) override { return {}; }
    bool setWatch(void*, std::string_view, uint16_t, uint16_t, uint16_t&, uint16_t&) override {
        return false;
    }
    void setWatchesActive(bool) override {}
    bool isPlaced(void*) override { return false; }
    std::optional<DebugValue> displayProperty(void*, int32_t) override { return std::nullopt; }
    void setDisplayProperty(void*, int32_t, const DebugValue&) override {}
    void* globalObject() override { return nullptr; }
    uint64_t objectId(void*) override { return 0x5000; }
};

}  // namespace

TEST_F(DebuggerSessionTest, AnObjectThatEndsWhileAReplyIsBuiltIsWithdrawnAfterTheReply) {
    EndingObjects objects;
    objects.debugger = debugger.get();
    host.legacy = &objects;
    debugger->objectCreated(0x5000, &objects.marker, true);
    debugger->objectCreated(0x6000, &objects.marker, true);
    objects.endsWhileListing = 0x6000;
    connectClient();
    expectHello();
    expectSquelchAnswerNext();

    sendToPlayer(request(DebuggerRequest::GetVariable,
                         debuggertest::concat({u64Bytes(0x5000), debuggertest::textBytes(""), u32Bytes(2)})));
    Message listed = next();
    EXPECT_EQ(listed.code, uint32_t(PlayerMessage::VariableList));
    debuggertest::Reader in{listed.payload};
    const std::map<std::string, debuggertest::Record> records = debuggertest::readRecords(in);
    EXPECT_EQ(records.size(), 2u) << "the reply is whole";
    Message removed = next();
    EXPECT_EQ(removed.code, uint32_t(PlayerMessage::RemoveObject));
    EXPECT_EQ(removed.payload, u64Bytes(0x6000));
    EXPECT_FALSE(debugger->knowsObject(0x6000));
    host.legacy = nullptr;
}

}  // namespace debuggersession
