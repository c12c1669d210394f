// The pointer events as script sees them: their type constants, the constructors'
// defaults and argument order, the stage point of an event without an interactive
// target, the copies `clone` makes and the descriptions `toString` gives.

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Builds pointer, screen and drag events through their script constructors and checks what script
// can read back from them. Most tests are tables: each row gives constructor arguments or a
// property name with the value expected, and a loop runs the rows through the fixture's helpers.
// Arguments are positional and differ in order between the three classes, so the tables and
// argument lists depend on that order. Events are dispatched only where a target matters, and then
// on a plain dispatcher that is no display object.
class MouseEventsTest : public WorkerWorldTest {
protected:
    // The base class makes the script world first; the library with the event classes is then
    // loaded into it, and eventClass() finds nothing to look up before that.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    Atom eventClass(const char* name) { return definition(name, "vantor.events"); }
    // The event is kept for the whole test, so a collection during later script calls cannot take
    // it.
    Atom newEvent(const char* name, const std::vector<Atom>& args) {
        return keep(construct(eventClass(name), args));
    }
    // A number atom can point to a boxed double on the collected heap. It is kept because tests
    // store such atoms in tables and vectors before they use them.
    Atom number(double value) { return keep(core->doubleToAtom(value)); }
    // NaN is unequal to itself, so EXPECT_EQ cannot check for it.
    bool isNaN(Atom value) { return std::isnan(core->toNumber(value)); }
    std::string described(Atom event) { return textOf(call(event, "toString")); }
};

// Script compares event types by these strings, so both the names and the exact spelling of the
// values are fixed here.
TEST_F(MouseEventsTest, TypeConstantsHoldTheirValues) {
    struct Case {
        const char* className;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"MouseEvent", "CLICK", "click"},
        {"MouseEvent", "DOUBLE_CLICK", "doubleClick"},
        {"MouseEvent", "MOUSE_DOWN", "mouseDown"},
        {"MouseEvent", "MOUSE_MOVE", "mouseMove"},
        {"MouseEvent", "MOUSE_OUT", "mouseOut"},
        {"MouseEvent", "MOUSE_OVER", "mouseOver"},
        {"MouseEvent", "MOUSE_UP", "mouseUp"},
        {"MouseEvent", "RELEASE_OUTSIDE", "releaseOutside"},
        {"MouseEvent", "MOUSE_WHEEL", "mouseWheel"},
        {"MouseEvent", "ROLL_OUT", "rollOut"},
        {"MouseEvent", "ROLL_OVER", "rollOver"},
        {"MouseEvent", "MIDDLE_CLICK", "middleClick"},
        {"MouseEvent", "MIDDLE_MOUSE_DOWN", "middleMouseDown"},
        {"MouseEvent", "MIDDLE_MOUSE_UP", "middleMouseUp"},
        {"MouseEvent", "RIGHT_CLICK", "rightClick"},
        {"MouseEvent", "RIGHT_MOUSE_DOWN", "rightMouseDown"},
        {"MouseEvent", "RIGHT_MOUSE_UP", "rightMouseUp"},
        {"MouseEvent", "CONTEXT_MENU", "contextMenu"},
        {"NativeDragEvent", "NATIVE_DRAG_ENTER", "nativeDragEnter"},
        {"NativeDragEvent", "NATIVE_DRAG_OVER", "nativeDragOver"},
        {"NativeDragEvent", "NATIVE_DRAG_DROP", "nativeDragDrop"},
        {"NativeDragEvent", "NATIVE_DRAG_EXIT", "nativeDragExit"},
        {"NativeDragEvent", "NATIVE_DRAG_START", "nativeDragStart"},
        {"NativeDragEvent", "NATIVE_DRAG_UPDATE", "nativeDragUpdate"},
        {"NativeDragEvent", "NATIVE_DRAG_COMPLETE", "nativeDragComplete"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(textOf(get(eventClass(row.className), row.name)), row.value)
            << row.className << "." << row.name;

    // The screen event's constants are the pointer event's of the same names.
    for (const char* name :
         {"CLICK", "MOUSE_DOWN", "MOUSE_UP", "RIGHT_CLICK", "RIGHT_MOUSE_DOWN", "RIGHT_MOUSE_UP"})
        EXPECT_EQ(textOf(get(eventClass("ScreenMouseEvent"), name)),
                  textOf(get(eventClass("MouseEvent"), name)))
            << name;
}

// A new pointer event bubbles, is not cancelable, and has no local point, so no stage
// point either; its flags, delta, click count and movement start cleared.
TEST_F(MouseEventsTest, APointerEventsDefaultsLeaveItsPointUnset) {
    // Only the type is given, so each value read below is a default.
    const Atom event = newEvent("MouseEvent", {text("click")});
    EXPECT_EQ(get(event, "bubbles"), kTrueAtom);
    EXPECT_EQ(get(event, "cancelable"), kFalseAtom);
    // The stage point is worked out from the local point, and NaN there gives NaN here.
    for (const char* name : {"localX", "localY", "stageX", "stageY"})
        EXPECT_TRUE(isNaN(get(event, name))) << name;
    EXPECT_EQ(get(event, "relatedObject"), kNullObjectAtom);
    for (const char* name : {"ctrlKey", "altKey", "shiftKey", "buttonDown", "isRelatedObjectInaccessible",
                             "commandKey", "controlKey"})
        EXPECT_EQ(get(event, name), kFalseAtom) << name;
    // These two are compared as raw atoms and so must be integer atoms. The movement is compared
    // as a number, whichever way its atom holds it.
    for (const char* name : {"delta", "clickCount"}) EXPECT_EQ(get(event, name), intToAtom(0)) << name;
    for (const char* name : {"movementX", "movementY"})
        EXPECT_EQ(core->toNumber(get(event, name)), 0) << name;
}

// Each argument lands in its own property, in the constructor's order.
TEST_F(MouseEventsTest, APointerEventsArgumentsLandInTheirOrder) {
    struct Case {
        const char* name;
        Atom value;
    };
    // The rows stand in the constructor's order after the type, with the command and control keys
    // behind the delta and the click count last. Neighbouring flags have opposite values, so two
    // that changed places would show: ctrlKey is true, altKey false, shiftKey true and buttonDown
    // false.
    const Case cases[] = {
        {"bubbles", kFalseAtom},
        {"cancelable", kTrueAtom},
        {"localX", number(1.5)},
        {"localY", number(-2)},
        {"relatedObject", kNullObjectAtom},
        {"ctrlKey", kTrueAtom},
        {"altKey", kFalseAtom},
        {"shiftKey", kTrueAtom},
        {"buttonDown", kFalseAtom},
        {"delta", intToAtom(-3)},
        {"commandKey", kTrueAtom},
        {"controlKey", kFalseAtom},
        {"clickCount", intToAtom(2)},
    };
    // The type comes first and is no row of the table, because it is checked by itself.
    std::vector<Atom> args = {text("mouseWheel")};
    for (const Case& row : cases) args.push_back(row.value);
    const Atom event = newEvent("MouseEvent", args);
    EXPECT_EQ(textOf(get(event, "type")), "mouseWheel");
    // Compared as text, since equal doubles such as 1.5 can sit in different boxes and then differ
    // as atoms.
    for (const Case& row : cases) EXPECT_EQ(textOf(get(event, row.name)), textOf(row.value)) << row.name;

    set(event, "movementX", number(4));
    set(event, "localY", number(7));
    // The movement is no constructor argument and can only be given by assignment; the local point
    // can be given both ways.
    EXPECT_EQ(core->toNumber(get(event, "movementX")), 4);
    EXPECT_EQ(core->toNumber(get(event, "localY")), 7);
}

// Without a local point the stage point is NaN, whichever coordinate is missing; with
// one, an event whose target is no InteractiveObject, or that has none, is at (0, 0).
TEST_F(MouseEventsTest, TheStagePointIsNaNWithoutALocalPointAndZeroWithoutAnInteractiveTarget) {
    const double nan = std::nan("");
    struct Case {
        double localX, localY;
        bool isNaN;
    };
    // One missing coordinate spoils both stage coordinates: with (3, NaN), stageX is NaN although
    // localX is known. With (10, 20) both are 0, because there is no interactive object whose
    // position could be used.
    const Case cases[] = {{nan, 3, true}, {3, nan, true}, {10, 20, false}, {-5, 0.5, false}};
    // A plain EventDispatcher can be a target but is no InteractiveObject, which is the case this
    // test is after.
    const Atom dispatcher = keep(construct(eventClass("EventDispatcher")));
    Listeners listeners(*this);
    call(dispatcher, "addEventListener", {text("click"), listeners.listener("a")});
    for (const Case& row : cases) {
        const Atom event = newEvent(
            "MouseEvent", {text("click"), kFalseAtom, kFalseAtom, number(row.localX), number(row.localY)});
        // The same event is read twice, first without a target and then after its dispatch, and
        // both readings must agree.
        for (const bool dispatched : {false, true}) {
            if (dispatched) call(dispatcher, "dispatchEvent", {event});
            for (const char* name : {"stageX", "stageY"}) {
                const Atom value = get(event, name);
                if (row.isNaN) {
                    EXPECT_TRUE(isNaN(value)) << name << " " << row.localX << "," << row.localY;
                } else {
                    EXPECT_EQ(core->toNumber(value), 0) << name << " " << row.localX << "," << row.localY;
                }
            }
        }
        // Makes sure that the second reading was of an event that really had a target.
        EXPECT_EQ(get(event, "target"), dispatcher);
    }
}

// A screen event's point is its screen point; its local point is (0, 0).
TEST_F(MouseEventsTest, AScreenEventHoldsItsScreenPointAndALocalPointAtTheOrigin) {
    // With only the type given, the screen point is NaN. Unlike a MouseEvent, a screen event does
    // not bubble by default.
    const Atom unset = newEvent("ScreenMouseEvent", {text("click")});
    EXPECT_TRUE(isNaN(get(unset, "screenX")));
    EXPECT_TRUE(isNaN(get(unset, "screenY")));
    EXPECT_EQ(get(unset, "bubbles"), kFalseAtom);
    EXPECT_EQ(get(unset, "cancelable"), kFalseAtom);

    // The screen point follows cancelable, and the flags come right after it: ctrlKey, altKey,
    // shiftKey, buttonDown, commandKey, controlKey. There is no related object or delta between
    // them as in a MouseEvent.
    const Atom event =
        newEvent("ScreenMouseEvent", {text("click"), kFalseAtom, kFalseAtom, number(10), number(20),
                                      kTrueAtom, kFalseAtom, kTrueAtom, kTrueAtom, kFalseAtom, kTrueAtom});
    EXPECT_EQ(core->toNumber(get(event, "screenX")), 10);
    EXPECT_EQ(core->toNumber(get(event, "screenY")), 20);
    // The local point is 0 and not NaN, even though no argument sets it. The event therefore
    // counts as having a local point, and without a target its stage point is 0 as well.
    EXPECT_EQ(core->toNumber(get(event, "localX")), 0);
    EXPECT_EQ(core->toNumber(get(event, "localY")), 0);
    EXPECT_EQ(core->toNumber(get(event, "stageX")), 0);
    const std::vector<std::pair<const char*, Atom>> flags = {
        {"ctrlKey", kTrueAtom},    {"altKey", kFalseAtom},     {"shiftKey", kTrueAtom},
        {"buttonDown", kTrueAtom}, {"commandKey", kFalseAtom}, {"controlKey", kTrueAtom}};
    for (const auto& [name, value] : flags) EXPECT_EQ(get(event, name), value) << name;
}

// A drag holds the button down in every phase but the drop and the completion; its
// public slots hold what the constructor gave, and the modifier keys their own arguments.
TEST_F(MouseEventsTest, ADragsButtonFollowsItsPhaseAndItsSlotsAreItsArguments) {
    struct Case {
        const char* type;
        bool buttonDown;
    };
    // Only the drop and the completion have the button up, and the constructor takes this from the
    // type string, as no argument gives it.
    const Case cases[] = {{"nativeDragEnter", true},    {"nativeDragOver", true},  {"nativeDragDrop", false},
                          {"nativeDragExit", true},     {"nativeDragStart", true}, {"nativeDragUpdate", true},
                          {"nativeDragComplete", false}};
    for (const Case& row : cases) {
        const Atom event = newEvent("NativeDragEvent", {text(row.type)});
        EXPECT_EQ(get(event, "buttonDown"), row.buttonDown ? kTrueAtom : kFalseAtom) << row.type;
        // A drag's defaults are the reverse of a MouseEvent's: it does not bubble and can be
        // cancelled.
        EXPECT_EQ(get(event, "bubbles"), kFalseAtom) << row.type;
        EXPECT_EQ(get(event, "cancelable"), kTrueAtom) << row.type;
    }

    // After the local point come the related object, the clipboard, the allowed actions and the
    // drop action, then controlKey, altKey, shiftKey and commandKey. The key order differs from
    // that of the other two events.
    const Atom event =
        newEvent("NativeDragEvent", {text("nativeDragOver"), kTrueAtom, kFalseAtom, number(3), number(4),
                                     kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, text("copy"),
                                     kTrueAtom, kFalseAtom, kTrueAtom, kFalseAtom});
    EXPECT_EQ(textOf(get(event, "dropAction")), "copy");
    EXPECT_EQ(get(event, "clipboard"), kNullObjectAtom);
    EXPECT_EQ(get(event, "allowedActions"), kNullObjectAtom);
    // No argument stands for ctrlKey, so it stays false although controlKey was given as true.
    const std::vector<std::pair<const char*, Atom>> keys = {{"controlKey", kTrueAtom},
                                                            {"altKey", kFalseAtom},
                                                            {"shiftKey", kTrueAtom},
                                                            {"commandKey", kFalseAtom},
                                                            {"ctrlKey", kFalseAtom}};
    for (const auto& [name, value] : keys) EXPECT_EQ(get(event, name), value) << name;
    set(event, "dropAction", text("move"));
    EXPECT_EQ(textOf(get(event, "dropAction")), "move");
}

// The expected texts fix which properties each class lists and in what order. A drag leaves out
// the event phase, ctrlKey and buttonDown, and a screen event lists its screen point in place of
// the local and stage points.
TEST_F(MouseEventsTest, EachPointerEventDescribesItselfWithItsOwnProperties) {
    struct Case {
        const char* className;
        std::vector<Atom> args;
        const char* expected;
    };
    // None of these events is dispatched, yet a MouseEvent already gives its phase as 2. The stage
    // point reads NaN when only the type is given and 0 as soon as there is a local point. Strings
    // stand in quotes while null does not: dropAction=null, but dropAction="link".
    const Case cases[] = {
        {"MouseEvent",
         {text("click")},
         "[MouseEvent type=\"click\" bubbles=true cancelable=false eventPhase=2 localX=NaN localY=NaN "
         "stageX=NaN "
         "stageY=NaN relatedObject=null ctrlKey=false altKey=false shiftKey=false buttonDown=false delta=0 "
         "commandKey=false controlKey=false clickCount=0]"},
        {"MouseEvent",
         {text("mouseWheel"), kFalseAtom, kTrueAtom, number(0.5), number(2), kNullObjectAtom, kTrueAtom,
          kFalseAtom, kTrueAtom, kTrueAtom, intToAtom(-3), kFalseAtom, kTrueAtom, intToAtom(2)},
         "[MouseEvent type=\"mouseWheel\" bubbles=false cancelable=true eventPhase=2 localX=0.5 localY=2 "
         "stageX=0 "
         "stageY=0 relatedObject=null ctrlKey=true altKey=false shiftKey=true buttonDown=true delta=-3 "
         "commandKey=false controlKey=true clickCount=2]"},
        {"ScreenMouseEvent",
         {text("click"), kFalseAtom, kFalseAtom, number(10), number(20)},
         "[ScreenMouseEvent type=\"click\" bubbles=false cancelable=false screenX=10 screenY=20 "
         "ctrlKey=false "
         "altKey=false shiftKey=false buttonDown=false commandKey=false controlKey=false]"},
        {"ScreenMouseEvent",
         {text("mouseUp")},
         "[ScreenMouseEvent type=\"mouseUp\" bubbles=false cancelable=false screenX=NaN screenY=NaN "
         "ctrlKey=false "
         "altKey=false shiftKey=false buttonDown=false commandKey=false controlKey=false]"},
        {"NativeDragEvent",
         {text("nativeDragOver")},
         "[NativeDragEvent type=\"nativeDragOver\" bubbles=false cancelable=true localX=NaN localY=NaN "
         "stageX=NaN "
         "stageY=NaN relatedObject=null clipboard=null allowedActions=null dropAction=null controlKey=false "
         "altKey=false shiftKey=false commandKey=false]"},
        {"NativeDragEvent",
         {text("nativeDragDrop"), kTrueAtom, kFalseAtom, number(1), number(2), kNullObjectAtom,
          kNullObjectAtom, kNullObjectAtom, text("link"), kFalseAtom, kTrueAtom, kFalseAtom, kTrueAtom},
         "[NativeDragEvent type=\"nativeDragDrop\" bubbles=true cancelable=false localX=1 localY=2 stageX=0 "
         "stageY=0 relatedObject=null clipboard=null allowedActions=null dropAction=\"link\" "
         "controlKey=false "
         "altKey=true shiftKey=false commandKey=true]"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(described(newEvent(row.className, row.args)), row.expected) << row.className;
}

// A copy is of the declaring class and keeps the constructor's values; whether the
// related object is inaccessible and the movement start afresh, and a drag's button
// follows its type again.
TEST_F(MouseEventsTest, ClonesKeepTheConstructorsValuesAndNothingElse) {
    // Bubbles and cancelable are the opposite of the defaults, so a clone that fell back on the
    // defaults would be noticed. The two values assigned afterwards are outside the constructor
    // and must not reach the copy.
    const Atom mouse = newEvent(
        "MouseEvent", {text("click"), kFalseAtom, kTrueAtom, number(1), number(2), kNullObjectAtom, kTrueAtom,
                       kTrueAtom, kFalseAtom, kTrueAtom, intToAtom(7), kTrueAtom, kFalseAtom, intToAtom(3)});
    set(mouse, "isRelatedObjectInaccessible", kTrueAtom);
    set(mouse, "movementX", number(9));
    const Atom screen =
        newEvent("ScreenMouseEvent", {text("mouseDown"), kTrueAtom, kFalseAtom, number(5), number(6),
                                      kFalseAtom, kTrueAtom, kFalseAtom, kTrueAtom, kTrueAtom, kFalseAtom});
    // A nativeDragOver starts with the button down. Assigning false below makes the original
    // differ from what its type implies, so the copy shows which of the two it follows: it reads
    // true again.
    const Atom drag =
        newEvent("NativeDragEvent", {text("nativeDragOver"), kTrueAtom, kTrueAtom, number(3), number(4),
                                     kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, text("move"),
                                     kTrueAtom, kFalseAtom, kTrueAtom, kTrueAtom});
    set(drag, "buttonDown", kFalseAtom);
    set(drag, "ctrlKey", kTrueAtom);
    // The properties in kept are compared with the original's. Those in fresh are compared with a
    // fixed text, since the original may hold something else by then: movementX is 9 in the
    // original and 0 in the copy.
    struct Case {
        Atom original;
        std::vector<const char*> kept;
        std::vector<std::pair<const char*, const char*>> fresh;
    };
    const Case cases[] = {
        {mouse,
         {"localX", "localY", "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown", "delta",
          "commandKey", "controlKey", "clickCount"},
         {{"isRelatedObjectInaccessible", "false"}, {"movementX", "0"}}},
        {screen,
         {"screenX", "screenY", "ctrlKey", "altKey", "shiftKey", "buttonDown", "commandKey", "controlKey"},
         {{"localX", "0"}}},
        {drag,
         {"localX", "localY", "relatedObject", "clipboard", "allowedActions", "dropAction", "controlKey",
          "altKey", "shiftKey", "commandKey"},
         {{"buttonDown", "true"}, {"ctrlKey", "false"}}},
    };
    const Atom dispatcher = keep(construct(eventClass("EventDispatcher")));
    for (const Case& row : cases) {
        // Gives the original a target first. Without it, the check that the copy has none would
        // hold even if clone copied the target.
        call(dispatcher, "dispatchEvent", {row.original});
        const Atom copy = call(row.original, "clone");
        // This is the event's type text, such as "mouseDown". It differs from row to row and so
        // tells in a failure message which row went wrong.
        const std::string className = textOf(get(row.original, "type"));
        // The lines below take the atom apart as an object, so the test has to stop here if clone
        // gave something else.
        ASSERT_TRUE(isObjectAtom(copy)) << className;
        // Objects of the same class share a vtable, so this tells a real copy of the declaring
        // class from one of a base class with the same properties.
        EXPECT_EQ(atomObject(copy)->vtable(), atomObject(row.original)->vtable()) << className;
        // Compared as atoms, so the type has to be the same string and not merely an equal one.
        for (const char* name : {"type", "bubbles", "cancelable"})
            EXPECT_EQ(get(copy, name), get(row.original, name)) << className << "." << name;
        // Compared as text, because the copy's numbers may be boxed apart from the original's.
        for (const char* name : row.kept)
            EXPECT_EQ(textOf(get(copy, name)), textOf(get(row.original, name))) << className << "." << name;
        for (const auto& [name, value] : row.fresh)
            EXPECT_EQ(textOf(get(copy, name)), value) << className << "." << name;
        // A copy can be dispatched as a new event, so it starts without a target.
        EXPECT_EQ(get(copy, "target"), kNullObjectAtom) << className;
    }
}

// An explicit null is different from a missing argument: the type has no use without a string, so
// the constructor raises the null pointer error and no event is made.
TEST_F(MouseEventsTest, ANullTypeIsRefusedByEveryPointerEvent) {
    for (const char* className : {"MouseEvent", "ScreenMouseEvent", "NativeDragEvent"}) {
        const Raised error = raised([&] { construct(eventClass(className), {kNullObjectAtom}); });
        EXPECT_EQ(error.errorId, ErrorId::NullPointer) << className << ": " << error.message;
    }
}

}  // namespace
}  // namespace Quenvar
