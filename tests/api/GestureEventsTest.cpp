// The gesture events as script sees them: their type and phase constants, the
// constructors' defaults and argument order, the stage point without a local point, the
// copies `clone` makes and the descriptions `toString` gives.

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

class GestureEventsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    Atom eventClass(const char* name) { return definition(name, "vantor.events"); }
    Atom newEvent(const char* className, const std::vector<Atom>& args) {
        return keep(construct(eventClass(className), args));
    }
    bool isNaN(Atom value) { return std::isnan(core->toNumber(value)); }
};

TEST_F(GestureEventsTest, TypeAndPhaseConstantsHoldTheirValues) {
    struct Case {
        const char* className;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"GestureEvent", "GESTURE_TWO_FINGER_TAP", "gestureTwoFingerTap"},
        {"PressAndTapGestureEvent", "GESTURE_PRESS_AND_TAP", "gesturePressAndTap"},
        {"TransformGestureEvent", "GESTURE_ZOOM", "gestureZoom"},
        {"TransformGestureEvent", "GESTURE_PAN", "gesturePan"},
        {"TransformGestureEvent", "GESTURE_ROTATE", "gestureRotate"},
        {"TransformGestureEvent", "GESTURE_DIRECTIONAL_TAP", "gestureDirectionalTap"},
        {"TransformGestureEvent", "GESTURE_SWIPE", "gestureSwipe"},
        {"GesturePhase", "BEGIN", "begin"},
        {"GesturePhase", "UPDATE", "update"},
        {"GesturePhase", "END", "end"},
        {"GesturePhase", "ALL", "all"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(textOf(get(eventClass(row.className), row.name)), row.value)
            << row.className << "." << row.name;
}

// A new event bubbles, is not cancelable, has no phase, a local point of (0, 0) and so a
// stage point (0, 0 without a target), no keys, and a transform the neutral transform.
TEST_F(GestureEventsTest, DefaultsAreTheNeutralGestureAtTheOrigin) {
    struct Case {
        const char* className;
        const char* type;
        const char* described;
    };
    const Case cases[] = {
        {"GestureEvent", "gestureTwoFingerTap",
         "[GestureEvent type=\"gestureTwoFingerTap\" bubbles=true cancelable=false phase=null localX=0 "
         "localY=0 stageX=0 stageY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false "
         "controlKey=false]"},
        {"PressAndTapGestureEvent", "gesturePressAndTap",
         "[PressAndTapGestureEvent type=\"gesturePressAndTap\" bubbles=true cancelable=false phase=null "
         "localX=0 localY=0 tapLocalX=0 tapLocalY=0 ctrlKey=false altKey=false shiftKey=false "
         "commandKey=false controlKey=false]"},
        {"TransformGestureEvent", "gestureZoom",
         "[TransformGestureEvent type=\"gestureZoom\" bubbles=true cancelable=false phase=null localX=0 "
         "localY=0 stageX=0 stageY=0 scaleX=1 scaleY=1 rotation=0 offsetX=0 offsetY=0 ctrlKey=false "
         "altKey=false shiftKey=false commandKey=false controlKey=false velocity=0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const Atom event = newEvent(c.className, {text(c.type)});
        EXPECT_EQ(get(event, "bubbles"), kTrueAtom);
        EXPECT_EQ(get(event, "cancelable"), kFalseAtom);
        EXPECT_TRUE(isNullAtom(get(event, "phase")));
        for (const char* name : {"localX", "localY"}) EXPECT_EQ(core->toNumber(get(event, name)), 0) << name;
        for (const char* name : {"ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"})
            EXPECT_EQ(get(event, name), kFalseAtom) << name;
        EXPECT_EQ(textOf(call(event, "toString")), c.described);
    }
    const Atom zoom = newEvent("TransformGestureEvent", {text("gestureZoom")});
    for (auto [name, value] :
         {std::pair{"scaleX", 1.0}, std::pair{"scaleY", 1.0}, std::pair{"rotation", 0.0},
          std::pair{"offsetX", 0.0}, std::pair{"offsetY", 0.0}, std::pair{"velocity", 0.0},
          std::pair{"stageX", 0.0}, std::pair{"stageY", 0.0}})
        EXPECT_EQ(core->toNumber(get(zoom, name)), value) << name;
}

// Every constructor argument lands in its property, and the clone of each class is of
// that class and carries every one of them.
TEST_F(GestureEventsTest, ArgumentsLandInOrderAndEveryCloneKeepsThem) {
    struct Case {
        const char* className;
        std::vector<const char*> names;  // after type, bubbles and cancelable
        std::vector<Atom> values;
    };
    const Case cases[] = {
        {"GestureEvent",
         {"phase", "localX", "localY", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"},
         {text("all"), number(1.5), number(-2), kTrueAtom, kFalseAtom, kTrueAtom, kFalseAtom, kTrueAtom}},
        {"PressAndTapGestureEvent",
         {"phase", "localX", "localY", "tapLocalX", "tapLocalY", "ctrlKey", "altKey", "shiftKey",
          "commandKey", "controlKey"},
         {text("begin"), number(3), number(4), number(5), number(6), kFalseAtom, kTrueAtom, kFalseAtom,
          kTrueAtom, kFalseAtom}},
        {"TransformGestureEvent",
         {"phase", "localX", "localY", "scaleX", "scaleY", "rotation", "offsetX", "offsetY", "ctrlKey",
          "altKey", "shiftKey", "commandKey", "controlKey", "velocity"},
         {text("update"), number(7), number(8), number(1.25), number(0.5), number(30), number(-1), number(2),
          kTrueAtom, kTrueAtom, kFalseAtom, kFalseAtom, kTrueAtom, number(640)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        std::vector<Atom> args = {text("gestureSomething"), kFalseAtom, kTrueAtom};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Atom event = newEvent(c.className, args);
        const Atom copy = keep(call(event, "clone"));
        EXPECT_EQ(textOf(call(copy, "toString")).rfind(std::string("[") + c.className + " ", 0), 0u);
        for (Atom made : {event, copy}) {
            EXPECT_EQ(textOf(get(made, "type")), "gestureSomething");
            EXPECT_EQ(get(made, "bubbles"), kFalseAtom);
            EXPECT_EQ(get(made, "cancelable"), kTrueAtom);
            for (size_t i = 0; i < c.names.size(); ++i)
                EXPECT_EQ(textOf(get(made, c.names[i])), textOf(c.values[i])) << c.names[i];
        }
    }
}

// A local point with either coordinate NaN has no stage point; the tap's point likewise.
TEST_F(GestureEventsTest, ANaNLocalCoordinateLeavesNoStagePoint) {
    const Atom tap = newEvent("GestureEvent", {text("gestureTwoFingerTap")});
    set(tap, "localY", number(std::nan("")));
    EXPECT_TRUE(isNaN(get(tap, "stageX")));
    EXPECT_TRUE(isNaN(get(tap, "stageY")));
    const Atom pressAndTap = newEvent("PressAndTapGestureEvent", {text("gesturePressAndTap")});
    set(pressAndTap, "tapLocalX", number(std::nan("")));
    EXPECT_TRUE(isNaN(get(pressAndTap, "tapStageX")));
    EXPECT_TRUE(isNaN(get(pressAndTap, "tapStageY")));
    EXPECT_EQ(core->toNumber(get(pressAndTap, "stageX")), 0) << "its own point still has one";
}

}  // namespace
}  // namespace Quenvar
