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
