// The accessibility classes over a player: the service this platform lacks, the defaults
// of a component's description (and a subclass that gives its selection anchor), and
// the record of descriptive settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/script/PlayerErrorId.h"
#include "tests/api/CorePlayerWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

namespace PlayerErrorId = coreplayer::PlayerErrorId;

// Looks the classes up by name through the script world, so the tests see what a script would see.
class AccessibilityTest : public CorePlayerWorldTest {
protected:
    Atom accessibility() { return definition("Accessibility", "vantor.accessibility"); }
    // Builds the base class itself, with no overrides, so its answers are the defaults.
    Atom newImplementation() {
        return construct(definition("AccessibilityImplementation", "vantor.accessibility"));
    }
};

TEST_F(AccessibilityTest, TheServiceIsNeverActiveAndRefusesEvents) {
    EXPECT_EQ(get(accessibility(), "active"), kFalseAtom);
    const Atom sprite = construct(definition("Sprite", "vantor.display"));
    // The refusal is checked by class and by number, since an unrelated failure could share one of
    // them.
    const Raised sent = raised([&] { call(accessibility(), "sendEvent", {sprite, number(0), number(1)}); });
    EXPECT_EQ(sent.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(sent.errorId, PlayerErrorId::FeatureNotAvailableNow);
    // The class object is usable only through its static members; constructing it raises an error.
    EXPECT_EQ(raised([&] { construct(accessibility()); }).errorId, ErrorId::CannotInstantiate);
}

// Only the main player is refused; a worker's player has nothing to update.
TEST_F(AccessibilityTest, UpdatingThePropertiesIsRefusedInTheMainPlayerOnly) {
    const Raised refused = raised([&] { call(accessibility(), "updateProperties"); });
    EXPECT_EQ(refused.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(refused.errorId, PlayerErrorId::FeatureNotAvailableNow);

    // Naming another player as the root makes the test's own player stand for a worker's. The call
    // then returns undefined instead of raising.
    coreplayer::CorePlayer mainPlayer;
    player->rootPlayer = &mainPlayer;
    EXPECT_EQ(call(accessibility(), "updateProperties"), kUndefinedAtom);
    // The link must be put back before mainPlayer, a local, is destroyed at the end of the test;
    // otherwise the fixture's player would keep a dangling pointer through its teardown.
    player->rootPlayer = player.get();
}

TEST_F(AccessibilityTest, ANewPropertiesRecordHasEmptyTextsAndNoFlags) {
    const Atom properties = construct(definition("AccessibilityProperties", "vantor.accessibility"));
    for (const char* name : {"name", "description", "shortcut"}) {
        // ASSERT ends the test on a null or other non-string value, so textOf below is given
        // strings only.
        ASSERT_TRUE(isStringAtom(get(properties, name))) << name << " is a string, not null";
        EXPECT_EQ(textOf(get(properties, name)), "") << name;
    }
    // Compared as atoms, so the flags must be the Boolean false itself; undefined or 0 would fail.
    for (const char* flag : {"silent", "forceSimple", "noAutoLabeling"})
        EXPECT_EQ(get(properties, flag), kFalseAtom);
    set(properties, "name", text("Putt"));
    EXPECT_EQ(textOf(get(properties, "name")), "Putt");
}

TEST_F(AccessibilityTest, TheDefaultDescriptionAnswersNothing) {
    const Atom implementation = newImplementation();
    EXPECT_EQ(get(implementation, "stub"), kFalseAtom);
    EXPECT_EQ(core->toInt32(get(implementation, "errno")), 0);
    // Each question is asked about number 0 and must answer null, neither an empty string nor
    // undefined.
    for (const char* question : {"get_accName", "get_accValue", "get_accDefaultAction", "accLocation"})
        EXPECT_TRUE(isNullAtom(call(implementation, question, {number(0)}))) << question;
    // The lists are compared with one exact atom, the null object, so an empty array would not
    // pass.
    for (const char* list : {"getChildIDArray", "get_accSelection"})
        EXPECT_EQ(call(implementation, list), kNullObjectAtom) << list;
    EXPECT_EQ(call(implementation, "isLabeledBy", {construct(definition("Rectangle", "vantor.geom"))}),
              kFalseAtom);
    EXPECT_EQ(core->toInt32(call(implementation, "get_accFocus")), 0);
    // The two actions must finish without raising, and undefined is all they return.
    EXPECT_EQ(call(implementation, "accDoDefaultAction", {number(1)}), kUndefinedAtom);
    EXPECT_EQ(call(implementation, "accSelect", {number(1), number(2)}), kUndefinedAtom);
}

// The role and the state have no default: a description that forgets them is reported.
TEST_F(AccessibilityTest, TheRoleAndTheStateMustBeOverridden) {
    struct Case {
        const char* member;
        int32_t errorId;
    };
    // Each member has its own error number, so a mix-up between the two would show. The member's
    // name in the message tells which row failed.
    for (const Case& row : {Case{"get_accRole", PlayerErrorId::AccRoleNotOverridden},
                            Case{"get_accState", PlayerErrorId::AccStateNotOverridden}}) {
        // A fresh object for each row keeps one failed call from affecting the next.
        const Raised error = raised([&] { call(newImplementation(), row.member, {number(0)}); });
        EXPECT_EQ(error.classId, Toplevel::kErrorClass) << row.member;
        EXPECT_EQ(error.errorId, row.errorId) << row.member;
    }
}

TEST_F(AccessibilityTest, TheSelectionIndicesAreThePropertiesASubclassDeclares) {
    // The subclass's getter, in AccessibilitySubclassBodies.cpp, returns 3; that is the value
    // expected from the method below.
    const Atom anchored = construct(definition("AnchoredImplementation", "test.accessibility"));
    EXPECT_EQ(core->toInt32(call(anchored, "get_selectionAnchorIndex")), 3);
    // The subclass gives no active index, so asking for it ends in a ReferenceError for a missing
    // property, not in a default such as 0 or null.
    const Raised missing = raised([&] { call(anchored, "get_selectionActiveIndex"); });
    EXPECT_EQ(missing.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(missing.errorId, ErrorId::PropertyNotFound) << missing.message;
}

}  // namespace
}  // namespace Quenvar
