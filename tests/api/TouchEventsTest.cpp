// The touch event as script sees it: its type constants and those of the touching
// tools, the constructor's defaults and argument order, the stage point without a local
// point, the copies `clone` makes with their samples, and the description `toString`
// gives.

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// Builds touch events through the script constructor and reads them back through script property
// gets and method calls, so every check passes through the script runtime. The set-up loads the
// API library into the world, and each test then looks its classes up by name. Events are made
// from a positional argument list whose order follows the constructor's. Numbers that may be NaN
// go through a helper, and the clone check runs as a callback so that a script error is reported
// with its message.
class TouchEventsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    // The package is fixed, so this finds TouchEventIntent as well as TouchEvent.
    Atom eventClass(const char* name) { return definition(name, "vantor.events"); }
    Atom newEvent(const std::vector<Atom>& args) { return keep(construct(eventClass("TouchEvent"), args)); }
    Atom newBytes() { return keep(construct(definition("ByteArray", "vantor.utils"))); }
    // NaN equals nothing, itself included, so an equality check could not confirm an unset number.
    bool isNaN(Atom value) { return std::isnan(core->toNumber(value)); }
    Atom clonesSamples();
};

TEST_F(TouchEventsTest, TypeConstantsHoldTheirValues) {
    struct Case {
        const char* className;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"TouchEvent", "TOUCH_BEGIN", "touchBegin"},
        {"TouchEvent", "TOUCH_END", "touchEnd"},
        {"TouchEvent", "TOUCH_MOVE", "touchMove"},
        {"TouchEvent", "TOUCH_OVER", "touchOver"},
        {"TouchEvent", "TOUCH_OUT", "touchOut"},
        {"TouchEvent", "TOUCH_ROLL_OVER", "touchRollOver"},
        {"TouchEvent", "TOUCH_ROLL_OUT", "touchRollOut"},
        {"TouchEvent", "TOUCH_TAP", "touchTap"},
        {"TouchEvent", "PROXIMITY_BEGIN", "proximityBegin"},
        {"TouchEvent", "PROXIMITY_END", "proximityEnd"},
        {"TouchEvent", "PROXIMITY_MOVE", "proximityMove"},
        {"TouchEvent", "PROXIMITY_OUT", "proximityOut"},
        {"TouchEvent", "PROXIMITY_OVER", "proximityOver"},
        {"TouchEvent", "PROXIMITY_ROLL_OUT", "proximityRollOut"},
        {"TouchEvent", "PROXIMITY_ROLL_OVER", "proximityRollOver"},
        {"TouchEventIntent", "UNKNOWN", "unknown"},
        {"TouchEventIntent", "PEN", "pen"},
        {"TouchEventIntent", "ERASER", "eraser"},
    };
    // Values are compared as text, and a failure names the class and constant of its row.
    for (const Case& row : cases)
        EXPECT_EQ(textOf(get(eventClass(row.className), row.name)), row.value)
            << row.className << "." << row.name;
}

// A new touch event bubbles, is not cancelable, names touch point 0 with no point,
// contact, pressure or time, and an unknown tool; so no stage point either.
TEST_F(TouchEventsTest, ATouchEventsDefaultsLeaveItsPointUnset) {
    // Only the type is passed, so every other value read below is a default.
    const Atom event = newEvent({text("touchBegin")});
    EXPECT_EQ(get(event, "bubbles"), kTrueAtom);
    EXPECT_EQ(get(event, "cancelable"), kFalseAtom);
    EXPECT_EQ(get(event, "touchPointID"), intToAtom(0));
    for (const char* name :
         {"localX", "localY", "sizeX", "sizeY", "pressure", "timestamp", "stageX", "stageY"})
        EXPECT_TRUE(isNaN(get(event, name))) << name;
    EXPECT_EQ(textOf(get(event, "touchIntent")), "unknown");
    EXPECT_EQ(get(event, "relatedObject"), kNullObjectAtom);
    for (const char* name : {"isPrimaryTouchPoint", "ctrlKey", "altKey", "shiftKey", "commandKey",
                             "controlKey", "isRelatedObjectInaccessible", "isTouchPointCanceled"})
        EXPECT_EQ(get(event, name), kFalseAtom) << name;
    // The stage point is listed between the local point and the size although it is no constructor
    // argument, and strings are quoted while numbers, booleans and null are not. The phase is 2
    // even though the event was never dispatched.
    EXPECT_EQ(textOf(call(event, "toString")),
              "[TouchEvent type=\"touchBegin\" bubbles=true cancelable=false eventPhase=2 touchPointID=0 "
              "isPrimaryTouchPoint=false localX=NaN localY=NaN stageX=NaN stageY=NaN sizeX=NaN sizeY=NaN "
              "pressure=NaN relatedObject=null ctrlKey=false altKey=false shiftKey=false commandKey=false "
              "controlKey=false timestamp=NaN touchIntent=\"unknown\" isTouchPointCanceled=false]");
}

// Each argument lands in its own property, in the constructor's order; a point with
// either coordinate NaN has no stage point, and one without an interactive target is at
// (0, 0).
TEST_F(TouchEventsTest, ATouchEventsArgumentsLandInTheirOrder) {
    struct Case {
        const char* name;
        Atom value;
    };
    // The rows stand in the constructor's order after the type and serve as both arguments and
    // expected values, so reordering them breaks the test. The numbers all differ and the key
    // flags alternate, so two swapped neighbours show up.
    const Case cases[] = {
        {"bubbles", kFalseAtom},        {"cancelable", kTrueAtom},
        {"touchPointID", intToAtom(7)}, {"isPrimaryTouchPoint", kTrueAtom},
        {"localX", number(1.5)},        {"localY", number(-2)},
        {"sizeX", number(3)},           {"sizeY", number(4)},
        {"pressure", number(0.5)},      {"relatedObject", kNullObjectAtom},
        {"ctrlKey", kTrueAtom},         {"altKey", kFalseAtom},
        {"shiftKey", kTrueAtom},        {"commandKey", kFalseAtom},
        {"controlKey", kTrueAtom},      {"timestamp", number(99)},
        {"touchIntent", text("pen")},
    };
    std::vector<Atom> args = {text("touchMove")};
    for (const Case& row : cases) args.push_back(row.value);
    // The last two arguments have no row: null for the samples, then true for
    // isTouchPointCanceled, which is checked on its own.
    args.push_back(kNullObjectAtom);
    args.push_back(kTrueAtom);
    const Atom event = newEvent(args);
    // Text lets one comparison serve booleans, numbers, strings and null alike.
    for (const Case& row : cases) EXPECT_EQ(textOf(get(event, row.name)), textOf(row.value)) << row.name;
    EXPECT_EQ(get(event, "isTouchPointCanceled"), kTrueAtom);
    // The local x is 1.5, so a stage x of 0 shows that the local value is not simply passed
    // through.
    EXPECT_EQ(core->toNumber(get(event, "stageX")), 0);
    set(event, "localY", number(std::nan("")));
    // Only localY became NaN and localX is still 1.5, yet stageX is lost too.
    EXPECT_TRUE(isNaN(get(event, "stageX")));
    EXPECT_TRUE(isNaN(get(event, "stageY")));
}

// A clone carries the samples it was built with and every slot, but not whether the
// related object is inaccessible.
TEST_F(TouchEventsTest, AClonesSamplesAndSlotsAreTheOriginals) {
    const Outcome outcome = attempt([&] { return clonesSamples(); });
    EXPECT_FALSE(outcome.threw) << outcome.error.message;
}

Atom TouchEventsTest::clonesSamples() {
    const Atom bytes = newBytes();
    // Six floats make two samples of three. Each value is exact in 32 bits, so the later
    // comparison needs no tolerance. Writing leaves the position at the end, and samples are read
    // from the position on, hence the rewind before the event is built.
    for (double value : {1.5, 2.5, 3.5, 4.5, 5.5, 6.5}) call(bytes, "writeFloat", {number(value)});
    set(bytes, "position", intToAtom(0));
    const Atom event =
        newEvent({text("touchEnd"), kTrueAtom, kFalseAtom, intToAtom(3), kTrueAtom, number(10), number(20),
                  number(1), number(1), number(1), kNullObjectAtom, kFalseAtom, kFalseAtom, kFalseAtom,
                  kFalseAtom, kFalseAtom, number(5), text("eraser"), bytes});
    set(event, "isRelatedObjectInaccessible", kTrueAtom);
    // The flag was set to true just before, so false on the copy cannot be a value carried over.
    const Atom copy = keep(call(event, "clone"));
    EXPECT_EQ(get(copy, "isRelatedObjectInaccessible"), kFalseAtom);
    // The original holds non-default values here, such as touch point 3 and "eraser", so a
    // property the clone dropped would differ.
    for (const char* name :
         {"type", "touchPointID", "isPrimaryTouchPoint", "localX", "localY", "timestamp", "touchIntent"})
        EXPECT_EQ(textOf(get(copy, name)), textOf(get(event, name))) << name;
    const Atom out = newBytes();
    // The result counts samples, not floats: 6 / 3 = 2.
    EXPECT_EQ(core->toNumber(call(copy, "getSamples", {out})), 2);
    // Two samples of three 4-byte floats take 24 bytes.
    EXPECT_EQ(core->toNumber(get(out, "length")), 24);
    set(out, "position", intToAtom(0));
    for (double value : {1.5, 2.5, 3.5, 4.5, 5.5, 6.5})
        EXPECT_EQ(core->toNumber(call(out, "readFloat")), value);
    return kUndefinedAtom;
}

}  // namespace
}  // namespace Quenvar
