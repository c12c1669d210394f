// What the player's debugger reads and writes of legacy objects for its client: a clip's
// display properties while it is placed, and nothing for an object of no display object.

#include <gtest/gtest.h>

#include "player/core/CorePlayerDebugger.h"
#include "player/globals/CoreGlobals.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {
namespace {

using coreplayer::DebugValue;
using coreplayer::DebugValueType;

class DebuggerPlacedClipTest : public ClipTreeTest {
protected:
    void SetUp() override {
        // The base set-up comes first, because the lines below already use the player.
        ClipTreeTest::SetUp();
        globals.init();
        globals.isDebugger = true;
        player->attachGlobals(globals);
        front = player->debuggerFront();
        // A fatal failure here ends the set-up before the movie loads, and GoogleTest then skips
        // the test body, so tests can use the pointer unchecked.
        ASSERT_NE(front, nullptr);
        load(nestedClips(8));
    }
    void TearDown() override {
        front = nullptr;
        ClipTreeTest::TearDown();
    }
    // Held by the fixture, not by SetUp, so the attached globals outlive the base TearDown.
    coreplayer::CoreGlobals globals;
    coreplayer::CorePlayerDebugger* front = nullptr;
};

TEST_F(DebuggerPlacedClipTest, APlacedClipShowsAndTakesItsDisplayProperties) {
    ScriptObject* clip = scriptOf(outer());
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(front->isPlaced(clip));
    // Properties are addressed by number: 13 reads the clip's name and 0 its horizontal position.
    const std::optional<DebugValue> name = front->displayProperty(clip, 13);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->type, DebugValueType::String);
    EXPECT_EQ(name->text, "outer");

    front->setDisplayProperty(clip, 0, DebugValue::ofNumber(30, "30"));
    const std::optional<DebugValue> x = front->displayProperty(clip, 0);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->text, "30");
    EXPECT_FALSE(front->displayProperty(clip, 22).has_value()) << "past the table";

    ScriptObject* plain = player->createObject(0);
    EXPECT_FALSE(front->isPlaced(plain));
    EXPECT_FALSE(front->displayProperty(plain, 0).has_value());
    // A write to an object that is not placed has no result to compare; the call only has to
    // return.
    front->setDisplayProperty(plain, 0, DebugValue::ofNumber(1, "1"));
}

}  // namespace
}  // namespace avm1
