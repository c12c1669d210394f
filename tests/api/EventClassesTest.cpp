// The event classes as script sees them: their type constants, the copies `clone` makes,
// the descriptions `toString` gives, the error numbers and texts of the error events,
// the stack trace an exception event copies, and the text-input record a text event
// carries; and the defaults and writable fields of the database, file, window and
// application events.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/events/TextEventObject.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Tests build events by class name through newEvent and then act on them as script does, with get,
// set and call, comparing the resulting atoms or their text. Most of the checking is laid out in
// tables whose rows give a class, its constructor arguments and the expected outcome, so covering
// another class usually means adding a row. Argument lists follow the order of the script
// constructor: type, bubbles, cancelable, then the class's own parameters, except for the
// exception event, which takes just the exception. One test goes beneath script and casts to
// TextEventObject to reach the text-input record. The world is built anew for each test, so no
// atom may be carried from one to another.
class EventClassesTest : public WorkerWorldTest {
protected:
    // The base goes first, then the library is loaded into this fixture; the class lookups in the
    // helpers below depend on that load.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    // Fixes the package to vantor.events. Classes from elsewhere, such as Sprite, Rectangle or
    // Error, have to be fetched with definition directly.
    Atom eventClass(const char* name) { return definition(name, "vantor.events"); }
    // Passes the arguments on as they are, without padding. A short list therefore exercises the
    // constructor's own defaults, or raises ArgumentCountMismatch where a parameter is required.
    Atom newEvent(const char* name, const std::vector<Atom>& args) {
        return construct(eventClass(name), args);
    }
    // Calls the script method toString by name, so a class that overrides it is tested through its
    // override and one that doesn't through the inherited method.
    std::string described(Atom event) { return textOf(call(event, "toString")); }
    // Makes a plain script Error, found without naming a package. The id given here is the number
    // the error events later report as their errorID.
    Atom newError(const char* message, int32_t id) {
        return construct(definition("Error"), {text(message), intToAtom(id)});
    }
};

// Constants of Event have a table of their own with two columns; the other classes share a second
// table that also names the class.
TEST_F(EventClassesTest, TypeConstantsHoldTheirValues) {
    struct Case {
        const char* name;
        const char* value;
    };
    // The values don't follow from the names by rule: FULLSCREEN holds "fullScreen",
    // CONTEXT3D_CREATE "context3DCreate" and HTML_DOM_INITIALIZE "htmlDOMInitialize". Listeners
    // are matched by this text, so a change of case in a value would break them.
    const Case eventTypes[] = {
        {"ACTIVATE", "activate"},
        {"ADDED", "added"},
        {"ADDED_TO_STAGE", "addedToStage"},
        {"BROWSER_ZOOM_CHANGE", "browserZoomChange"},
        {"CANCEL", "cancel"},
        {"CHANGE", "change"},
        {"CLEAR", "clear"},
        {"CLOSE", "close"},
        {"COMPLETE", "complete"},
        {"CONNECT", "connect"},
        {"COPY", "copy"},
        {"CUT", "cut"},
        {"DEACTIVATE", "deactivate"},
        {"ENTER_FRAME", "enterFrame"},
        {"FRAME_CONSTRUCTED", "frameConstructed"},
        {"EXIT_FRAME", "exitFrame"},
        {"FRAME_LABEL", "frameLabel"},
        {"ID3", "id3"},
        {"INIT", "init"},
        {"MOUSE_LEAVE", "mouseLeave"},
        {"OPEN", "open"},
        {"PASTE", "paste"},
        {"REMOVED", "removed"},
        {"REMOVED_FROM_STAGE", "removedFromStage"},
        {"RENDER", "render"},
        {"RESIZE", "resize"},
        {"SCROLL", "scroll"},
        {"TEXT_INTERACTION_MODE_CHANGE", "textInteractionModeChange"},
        {"SELECT", "select"},
        {"SELECT_ALL", "selectAll"},
        {"SOUND_COMPLETE", "soundComplete"},
        {"TAB_CHILDREN_CHANGE", "tabChildrenChange"},
        {"TAB_ENABLED_CHANGE", "tabEnabledChange"},
        {"TAB_INDEX_CHANGE", "tabIndexChange"},
        {"UNLOAD", "unload"},
        {"FULLSCREEN", "fullScreen"},
        {"CONTEXT3D_CREATE", "context3DCreate"},
        {"TEXTURE_READY", "textureReady"},
        {"VIDEO_FRAME", "videoFrame"},
        {"SUSPEND", "suspend"},
        {"CHANNEL_MESSAGE", "channelMessage"},
        {"CHANNEL_STATE", "channelState"},
        {"WORKER_STATE", "workerState"},
        {"CLOSING", "closing"},
        {"EXITING", "exiting"},
        {"DISPLAYING", "displaying"},
        {"PREPARING", "preparing"},
        {"NETWORK_CHANGE", "networkChange"},
        {"USER_IDLE", "userIdle"},
        {"USER_PRESENT", "userPresent"},
        {"STANDARD_OUTPUT_CLOSE", "standardOutputClose"},
        {"STANDARD_ERROR_CLOSE", "standardErrorClose"},
        {"STANDARD_INPUT_CLOSE", "standardInputClose"},
        {"HTML_BOUNDS_CHANGE", "htmlBoundsChange"},
        {"HTML_RENDER", "htmlRender"},
        {"HTML_DOM_INITIALIZE", "htmlDOMInitialize"},
        {"LOCATION_CHANGE", "locationChange"},
    };
    const Atom event = eventClass("Event");
    // All rows read from the one class object fetched above, and the constant's name is enough to
    // identify a failure.
    for (const Case& row : eventTypes) EXPECT_EQ(textOf(get(event, row.name)), row.value) << row.name;

    struct ClassCase {
        const char* className;
        const char* name;
        const char* value;
    };
    // Names recur between classes, so a row needs its class: ERROR is read from both ErrorEvent
    // and SQLErrorEvent, and THROTTLE from both ThrottleEvent and ThrottleType. Some rows belong
    // to classes that hold constants without being events, such as SoftKeyboardTrigger.
    const ClassCase others[] = {
        {"KeyboardEvent", "KEY_DOWN", "keyDown"},
        {"FocusEvent", "MOUSE_FOCUS_CHANGE", "mouseFocusChange"},
        {"TextEvent", "TEXT_INPUT", "textInput"},
        {"IMEEvent", "IME_START_COMPOSITION", "imeStartComposition"},
        {"SoftKeyboardEvent", "SOFT_KEYBOARD_ACTIVATING", "softKeyboardActivating"},
        {"SoftKeyboardTrigger", "CONTENT_TRIGGERED", "contentTriggered"},
        {"ErrorEvent", "ERROR", "error"},
        {"IOErrorEvent", "STANDARD_INPUT_IO_ERROR", "standardInputIoError"},
        {"SecurityErrorEvent", "SECURITY_ERROR", "securityError"},
        {"AsyncErrorEvent", "ASYNC_ERROR", "asyncError"},
        {"UncaughtErrorEvent", "UNCAUGHT_ERROR", "uncaughtError"},
        {"SQLErrorEvent", "ERROR", "error"},
        {"StatusEvent", "STATUS", "status"},
        {"HTMLUncaughtScriptExceptionEvent", "UNCAUGHT_SCRIPT_EXCEPTION", "uncaughtScriptException"},
        {"ThrottleEvent", "THROTTLE", "throttle"},
        {"ThrottleType", "THROTTLE", "throttle"},
        {"ThrottleType", "PAUSE", "pause"},
        {"ThrottleType", "RESUME", "resume"},
        {"SQLEvent", "ANALYZE", "analyze"},
        {"SQLEvent", "ATTACH", "attach"},
        {"SQLEvent", "BEGIN", "begin"},
        {"SQLEvent", "CANCEL", "cancel"},
        {"SQLEvent", "COMPACT", "compact"},
        {"SQLEvent", "CLOSE", "close"},
        {"SQLEvent", "COMMIT", "commit"},
        {"SQLEvent", "DEANALYZE", "deanalyze"},
        {"SQLEvent", "DETACH", "detach"},
        {"SQLEvent", "OPEN", "open"},
        {"SQLEvent", "REENCRYPT", "reencrypt"},
        {"SQLEvent", "ROLLBACK", "rollback"},
        {"SQLEvent", "RESULT", "result"},
        {"SQLEvent", "RELEASE_SAVEPOINT", "releaseSavepoint"},
        {"SQLEvent", "ROLLBACK_TO_SAVEPOINT", "rollbackToSavepoint"},
        {"SQLEvent", "SCHEMA", "schema"},
        {"SQLEvent", "SET_SAVEPOINT", "setSavepoint"},
        {"SQLUpdateEvent", "UPDATE", "update"},
        {"SQLUpdateEvent", "INSERT", "insert"},
        {"SQLUpdateEvent", "DELETE", "delete"},
        {"NativeProcessExitEvent", "EXIT", "exit"},
        {"NativeWindowBoundsEvent", "MOVING", "moving"},
        {"NativeWindowBoundsEvent", "MOVE", "move"},
        {"NativeWindowBoundsEvent", "RESIZING", "resizing"},
        {"NativeWindowBoundsEvent", "RESIZE", "resize"},
        {"NativeWindowDisplayStateEvent", "DISPLAY_STATE_CHANGING", "displayStateChanging"},
        {"NativeWindowDisplayStateEvent", "DISPLAY_STATE_CHANGE", "displayStateChange"},
        {"InvokeEvent", "INVOKE", "invoke"},
        {"BrowserInvokeEvent", "BROWSER_INVOKE", "browserInvoke"},
        {"LocationChangeEvent", "LOCATION_CHANGE", "locationChange"},
        {"LocationChangeEvent", "LOCATION_CHANGING", "locationChanging"},
        {"StorageVolumeChangeEvent", "STORAGE_VOLUME_MOUNT", "storageVolumeMount"},
        {"StorageVolumeChangeEvent", "STORAGE_VOLUME_UNMOUNT", "storageVolumeUnmount"},
        {"ProgressEvent", "PROGRESS", "progress"},
        {"ProgressEvent", "SOCKET_DATA", "socketData"},
        {"OutputProgressEvent", "OUTPUT_PROGRESS", "outputProgress"},
        {"FileListEvent", "DIRECTORY_LISTING", "directoryListing"},
        {"FileListEvent", "SELECT_MULTIPLE", "selectMultiple"},
        {"ShaderEvent", "COMPLETE", "complete"},
        {"PermissionEvent", "PERMISSION_STATUS", "permissionStatus"},
        {"RemoteNotificationEvent", "NOTIFICATION", "notification"},
        {"RemoteNotificationEvent", "TOKEN", "token"},
    };
    for (const ClassCase& row : others)
        EXPECT_EQ(textOf(get(eventClass(row.className), row.name)), row.value)
            << row.className << "." << row.name;

    const Atom phase = eventClass("EventPhase");
    // Phases are unsigned numbers, unlike the text constants above, and are compared as atoms. The
    // value 2 matters beyond this test: an event that has never been dispatched already reports
    // it, which is why the descriptions below read eventPhase=2.
    EXPECT_EQ(get(phase, "CAPTURING_PHASE"), uintToAtom(1));
    EXPECT_EQ(get(phase, "AT_TARGET"), uintToAtom(2));
    EXPECT_EQ(get(phase, "BUBBLING_PHASE"), uintToAtom(3));
}

// Each description names its class and lists its own properties; strings are quoted, a
// null string is not, and the phase is left out where the class says so; a class without
// a `toString` of its own describes itself as an Event.
TEST_F(EventClassesTest, EachEventDescribesItselfWithItsOwnProperties) {
    // The arguments are atoms in constructor order, and an empty list is valid where all
    // parameters have defaults, as for UncaughtErrorEvent.
    struct Case {
        const char* className;
        std::vector<Atom> args;
        const char* expected;
    };
    // The expected text is compared whole, so the order of the properties and the single spaces
    // between them count; where a literal is split over two lines, the space sits at the end of
    // the first half. Numbers appear without needless decimals: number(10) gives bytesLoaded=10,
    // 2.5 stays 2.5, and an exit code left out reads NaN. The row for the exception event passes
    // "thrown" as the exception, not as a type, so its type still reads "uncaughtScriptException".
    const Case cases[] = {
        {"Event", {text("x")}, "[Event type=\"x\" bubbles=false cancelable=false eventPhase=2]"},
        {"TextEvent",
         {text("textInput")},
         "[TextEvent type=\"textInput\" bubbles=false cancelable=false eventPhase=2 text=\"\"]"},
        {"KeyboardEvent",
         {text("keyDown"), kTrueAtom, kFalseAtom, uintToAtom(97), uintToAtom(65), uintToAtom(1), kTrueAtom,
          kFalseAtom, kTrueAtom, kFalseAtom, kTrueAtom},
         "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=97 keyCode=65 "
         "keyLocation=1 ctrlKey=true altKey=false shiftKey=true controlKey=false commandKey=true]"},
        {"FocusEvent",
         {text("focusIn")},
         "[FocusEvent type=\"focusIn\" bubbles=true cancelable=false eventPhase=2 relatedObject=null "
         "shiftKey=false keyCode=0 direction=\"none\"]"},
        {"IMEEvent",
         {text("imeComposition"), kFalseAtom, kFalseAtom, text("ka")},
         "[IMEEvent type=\"imeComposition\" bubbles=false cancelable=false eventPhase=2 text=\"ka\" "
         "imeClient=null]"},
        {"SoftKeyboardEvent",
         {text("softKeyboardActivate"), kFalseAtom, kTrueAtom, kNullObjectAtom, text("userTriggered")},
         "[SoftKeyboardEvent type=\"softKeyboardActivate\" bubbles=false cancelable=true relatedObject=null "
         "triggerType=\"userTriggered\"]"},
        {"ErrorEvent",
         {text("error"), kFalseAtom, kFalseAtom, text("boom"), intToAtom(7)},
         "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"boom\" errorID=7]"},
        {"ProgressEvent",
         {text("progress"), kFalseAtom, kFalseAtom, number(10), number(20)},
         "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=10 "
         "bytesTotal=20]"},
        {"OutputProgressEvent",
         {text("outputProgress"), kFalseAtom, kFalseAtom, number(3), number(8)},
         "[OutputProgressEvent type=\"outputProgress\" bubbles=false cancelable=false eventPhase=2 "
         "bytesPending=3 bytesTotal=8]"},
        {"IOErrorEvent",
         {text("ioError"), kFalseAtom, kFalseAtom, text("gone"), intToAtom(2032)},
         "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"gone\" "
         "errorID=2032]"},
        {"SecurityErrorEvent",
         {text("securityError")},
         "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false eventPhase=2 text=\"\" "
         "errorID=0]"},
        {"AsyncErrorEvent",
         {text("asyncError"), kFalseAtom, kFalseAtom, text("late")},
         "[AsyncErrorEvent type=\"asyncError\" bubbles=false cancelable=false eventPhase=2 text=\"late\" "
         "error=null errorID=0]"},
        {"UncaughtErrorEvent",
         {},
         "[UncaughtErrorEvent type=\"uncaughtError\" bubbles=true cancelable=true eventPhase=2]"},
        {"SQLErrorEvent",
         {text("error")},
         "[SQLErrorEvent type=\"error\" bubbles=false cancelable=false error=null]"},
        {"StatusEvent",
         {text("status"), kFalseAtom, kFalseAtom, kNullObjectAtom, text("")},
         "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=null level=\"\"]"},
        {"HTMLUncaughtScriptExceptionEvent",
         {text("thrown")},
         "[Event type=\"uncaughtScriptException\" bubbles=false cancelable=true eventPhase=2]"},
        {"ThrottleEvent",
         {text("throttle")},
         "[ThrottleEvent type=\"throttle\" bubbles=false cancelable=false eventPhase=2 state=null "
         "targetFrameRate=0]"},
        {"ThrottleEvent",
         {text("throttle"), kTrueAtom, kFalseAtom, text("pause"), number(2.5)},
         "[ThrottleEvent type=\"throttle\" bubbles=true cancelable=false eventPhase=2 state=\"pause\" "
         "targetFrameRate=2.5]"},
        {"SQLEvent", {text("open")}, "[Event type=\"open\" bubbles=false cancelable=false eventPhase=2]"},
        {"SQLUpdateEvent",
         {text("insert"), kFalseAtom, kFalseAtom, text("holes"), number(4)},
         "[Event type=\"insert\" bubbles=false cancelable=false eventPhase=2]"},
        {"NativeProcessExitEvent",
         {text("exit")},
         "[NativeProcessExitEvent type=\"exit\" bubbles=false cancelable=false exitCode=NaN]"},
        {"NativeProcessExitEvent",
         {text("exit"), kTrueAtom, kTrueAtom, number(-2)},
         "[NativeProcessExitEvent type=\"exit\" bubbles=true cancelable=true exitCode=-2]"},
        {"NativeWindowBoundsEvent",
         {text("move")},
         "[NativeWindowBoundsEvent type=\"move\" bubbles=false cancelable=false beforeBounds=null "
         "afterBounds=null]"},
        {"NativeWindowDisplayStateEvent",
         {text("displayStateChange"), kTrueAtom, kFalseAtom, text("normal"), text("maximized")},
         "[NativeWindowDisplayStateEvent type=\"displayStateChange\" bubbles=true cancelable=false "
         "beforeDisplayState=\"normal\" afterDisplayState=\"maximized\"]"},
        {"InvokeEvent",
         {text("invoke")},
         "[Event type=\"invoke\" bubbles=false cancelable=false eventPhase=2]"},
        {"BrowserInvokeEvent",
         {text("browserInvoke"), kFalseAtom, kFalseAtom, kNullObjectAtom, text("s"), text("d"), kFalseAtom,
          kTrueAtom},
         "[Event type=\"browserInvoke\" bubbles=false cancelable=false eventPhase=2]"},
        {"LocationChangeEvent",
         {text("locationChanging"), kFalseAtom, kTrueAtom, text("app:/a.html")},
         "[LocationChangeEvent type=\"locationChanging\" bubbles=false cancelable=true eventPhase=2 "
         "location=\"app:/a.html\"]"},
        {"StorageVolumeChangeEvent",
         {text("storageVolumeMount")},
         "[StorageVolumeChangeEvent type=\"storageVolumeMount\" bubbles=false cancelable=false "
         "rootDirectory=null storageVolume=null]"},
        {"FileListEvent",
         {text("directoryListing")},
         "[Event type=\"directoryListing\" bubbles=false cancelable=false eventPhase=2]"},
        {"ShaderEvent",
         {text("complete")},
         "[ShaderEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bitmapData=null "
         "byteArray=null vector=null]"},
        {"PermissionEvent",
         {text("permissionStatus")},
         "[PermissionEvent type=\"permissionStatus\" bubbles=false cancelable=false status=\"denied\"]"},
        {"RemoteNotificationEvent",
         {text("token"), kFalseAtom, kFalseAtom, kNullObjectAtom, text("abc")},
         "[Event type=\"token\" bubbles=false cancelable=false eventPhase=2]"},
    };
    // The events in this loop have not been dispatched, so a row that shows a phase always shows
    // 2. Two rows can share a class name, so on failure the printed texts tell them apart.
    for (const Case& row : cases)
        EXPECT_EQ(described(newEvent(row.className, row.args)), row.expected) << row.className;

    // formatToString is the method to call directly for a description of one's own choosing: its
    // first argument is the heading and the others name the properties to list.
    const Atom event = newEvent("StatusEvent", {text("status"), kFalseAtom, kFalseAtom, text("c")});
    // With no property names the result is just the heading in brackets, with no trailing space
    // and no type or flags added.
    EXPECT_EQ(textOf(call(event, "formatToString", {text("Bare")})), "[Bare]");
    // The heading is used as given and needn't match the class. Properties appear in the order
    // asked for, so code "c" comes out quoted and the missing target as a bare null.
    EXPECT_EQ(textOf(call(event, "formatToString", {text("Own"), text("code"), text("target")})),
              "[Own code=\"c\" target=null]");
}

TEST_F(EventClassesTest, DescribingAPropertyTheEventLacksRaisesReferenceError) {
    // A plain Event has no property called "missing", so the name below can't be resolved on it.
    const Atom event = newEvent("Event", {text("x")});
    // An unknown name is an error and not printed as undefined, so a misspelt property in a
    // class's own description can't go by silently.
    const Raised error = raised([&] { call(event, "formatToString", {text("Event"), text("missing")}); });
    EXPECT_EQ(error.errorId, ErrorId::PropertyNotFound) << error.message;
}

// A copy is of the declaring class, made from type, bubbles, cancelable and the
// constructor's further parameters; the rest starts afresh, a target included.
TEST_F(EventClassesTest, CloneKeepsTheFlagsAndTheConstructorsFields) {
    // Serves as the thrown value of the exception event. It has no stackTrace, which that event
    // accepts.
    const Atom related = keep(construct(definition("Object")));
    // A Sprite, because the relatedObject of the focus and soft-keyboard events refuses objects
    // that aren't interactive.
    const Atom interactive = keep(construct(definition("Sprite", "vantor.display")));
    // The number 1502 isn't passed to the events themselves. It reaches errorID by way of the
    // error, so a clone that failed to hand the error on would report 0 instead.
    const Atom error = newError("late", 1502);
    const Atom rectangle = keep(construct(definition("Rectangle", "vantor.geom"), {number(1), number(2)}));
    const Atom list = keep(construct(definition("Array")));
    // The kept list names the properties to compare beyond type, bubbles and cancelable, which are
    // checked for all rows. An empty list means that the class adds no constructor parameters, as
    // with Event and SQLEvent.
    struct Case {
        const char* className;
        std::vector<Atom> args;
        std::vector<const char*> kept;
    };
    // The type is free text, so single letters do. The two flags vary from row to row so that a
    // clone falling back to the constructor's defaults is caught; KeyboardEvent, which bubbles by
    // default, is given false and true. The same reasoning applies to the further arguments, such
    // as the exit code 1 where the default is NaN.
    const Case cases[] = {
        {"Event", {text("a"), kTrueAtom, kTrueAtom}, {}},
        {"TextEvent", {text("b"), kTrueAtom, kFalseAtom, text("typed")}, {"text"}},
        {"KeyboardEvent",
         {text("c"), kFalseAtom, kTrueAtom, uintToAtom(98), uintToAtom(66), uintToAtom(3), kFalseAtom,
          kTrueAtom, kFalseAtom, kTrueAtom, kTrueAtom},
         {"charCode", "keyCode", "keyLocation", "ctrlKey", "altKey", "shiftKey", "controlKey", "commandKey"}},
        {"FocusEvent",
         {text("d"), kFalseAtom, kTrueAtom, interactive, kTrueAtom, uintToAtom(9), text("top")},
         {"relatedObject", "shiftKey", "keyCode", "direction"}},
        {"IMEEvent", {text("e"), kTrueAtom, kTrueAtom, text("kana"), kNullObjectAtom}, {"text", "imeClient"}},
        {"SoftKeyboardEvent",
         {text("f"), kTrueAtom, kFalseAtom, interactive, text("contentTriggered")},
         {"relatedObject", "triggerType"}},
        {"ErrorEvent", {text("g"), kTrueAtom, kTrueAtom, text("boom"), intToAtom(-4)}, {"text", "errorID"}},
        {"IOErrorEvent",
         {text("h"), kFalseAtom, kTrueAtom, text("gone"), intToAtom(2032)},
         {"text", "errorID"}},
        {"SecurityErrorEvent",
         {text("i"), kTrueAtom, kFalseAtom, text("no"), intToAtom(2048)},
         {"text", "errorID"}},
        {"AsyncErrorEvent",
         {text("j"), kTrueAtom, kTrueAtom, text("late"), error},
         {"text", "error", "errorID"}},
        {"UncaughtErrorEvent",
         {text("k"), kFalseAtom, kFalseAtom, intToAtom(5)},
         {"error", "text", "errorID"}},
        {"SQLErrorEvent", {text("l"), kTrueAtom, kFalseAtom, error}, {"error", "text", "errorID"}},
        {"StatusEvent", {text("m"), kTrueAtom, kTrueAtom, text("Net.Ok"), text("status")}, {"code", "level"}},
        {"HTMLUncaughtScriptExceptionEvent", {related}, {"exceptionValue"}},
        {"ThrottleEvent",
         {text("n"), kTrueAtom, kTrueAtom, text("resume"), number(30)},
         {"state", "targetFrameRate"}},
        {"SQLEvent", {text("a"), kTrueAtom, kTrueAtom}, {}},
        {"SQLUpdateEvent",
         {text("b"), kTrueAtom, kFalseAtom, text("scores"), number(12)},
         {"table", "rowID"}},
        {"NativeProcessExitEvent", {text("c"), kFalseAtom, kTrueAtom, number(1)}, {"exitCode"}},
        {"ProgressEvent",
         {text("c"), kFalseAtom, kTrueAtom, number(1), number(2)},
         {"bytesLoaded", "bytesTotal"}},
        {"OutputProgressEvent",
         {text("c"), kFalseAtom, kTrueAtom, number(1), number(2)},
         {"bytesPending", "bytesTotal"}},
        {"NativeWindowBoundsEvent",
         {text("d"), kTrueAtom, kTrueAtom, rectangle, rectangle},
         {"beforeBounds", "afterBounds"}},
        {"NativeWindowDisplayStateEvent",
         {text("e"), kFalseAtom, kTrueAtom, text("normal"), text("minimized")},
         {"beforeDisplayState", "afterDisplayState"}},
        {"InvokeEvent",
         {text("f"), kTrueAtom, kFalseAtom, kNullObjectAtom, list, text("login")},
         {"currentDirectory", "arguments", "reason"}},
        {"BrowserInvokeEvent",
         {text("g"), kTrueAtom, kTrueAtom, list, text("remote"), text("site"), kTrueAtom, kTrueAtom},
         {"arguments", "sandboxType", "securityDomain", "isHTTPS", "isUserEvent"}},
        {"LocationChangeEvent", {text("h"), kFalseAtom, kFalseAtom, text("app:/b.html")}, {"location"}},
        {"StorageVolumeChangeEvent", {text("i"), kTrueAtom, kFalseAtom}, {"rootDirectory", "storageVolume"}},
        {"ShaderEvent", {text("j"), kFalseAtom, kFalseAtom}, {"bitmapData", "byteArray", "vector"}},
        {"PermissionEvent", {text("k"), kTrueAtom, kTrueAtom, text("granted")}, {"status"}},
    };
    // A dispatcher without listeners is enough, since all that is wanted is for the events to have
    // gone through a dispatch.
    const Atom dispatcher = construct(eventClass("EventDispatcher"));
    for (const Case& row : cases) {
        const Atom original = newEvent(row.className, row.args);
        // Dispatching before the clone is what gives the target check below its meaning: an event
        // that had never been dispatched would have no target to leave behind.
        call(dispatcher, "dispatchEvent", {original});
        const Atom copy = call(original, "clone");
        // Has to be fatal, as the next line goes through the object behind the atom. It ends the
        // whole test, so the rows after a failing one are not tried.
        ASSERT_TRUE(isObjectAtom(copy)) << row.className;
        // Equal vtables mean exactly the same class. A clone that fell back to the one inherited
        // from Event would pass the checks on type and flags but fail here.
        EXPECT_EQ(atomObject(copy)->vtable(), atomObject(original)->vtable()) << row.className;
        for (const char* name : {"type", "bubbles", "cancelable"})
            EXPECT_EQ(get(copy, name), get(original, name)) << row.className << "." << name;
        // Comparing atoms means identity for objects: the copy must refer to the same rectangle,
        // array or error as the original, not to a duplicate of it. Derived properties such as
        // errorID are compared as well, though no argument sets them in the async and SQL rows.
        for (const char* name : row.kept)
            EXPECT_EQ(get(copy, name), get(original, name)) << row.className << "." << name;
        // The original has been through a dispatch by now, so a null target shows that the copy
        // doesn't inherit the state of that dispatch.
        EXPECT_EQ(get(copy, "target"), kNullObjectAtom) << row.className;
        // 2 is AT_TARGET, the phase a new event starts with.
        EXPECT_EQ(get(copy, "eventPhase"), uintToAtom(2)) << row.className;
    }

    // isRelatedObjectInaccessible isn't a constructor parameter, so a clone made through the
    // constructor can't carry it: set to true on the original, it reads false on the copy.
    const Atom focus = newEvent("FocusEvent", {text("focusOut")});
    set(focus, "isRelatedObjectInaccessible", kTrueAtom);
    EXPECT_EQ(get(call(focus, "clone"), "isRelatedObjectInaccessible"), kFalseAtom);
}

TEST_F(EventClassesTest, ConstructorsStoreTheirValuesAndDefaults) {
    // Just the type is given, so the rest comes from the defaults. Bubbling is on by default here,
    // whereas a plain Event starts with it off.
    const Atom keyboard = newEvent("KeyboardEvent", {text("keyDown")});
    EXPECT_EQ(get(keyboard, "bubbles"), kTrueAtom);
    EXPECT_EQ(get(keyboard, "cancelable"), kFalseAtom);
    // The codes are unsigned, so the expected zeros are uint atoms.
    for (const char* name : {"charCode", "keyCode", "keyLocation"})
        EXPECT_EQ(get(keyboard, name), uintToAtom(0)) << name;
    for (const char* name : {"ctrlKey", "altKey", "shiftKey", "controlKey", "commandKey"})
        EXPECT_EQ(get(keyboard, name), kFalseAtom) << name;

    // The four arguments stop short of the trigger type, which follows the related object and has
    // no default. Leaving it out raises an error, while a null related object on its own would be
    // accepted.
    const Raised error = raised([&] {
        newEvent("SoftKeyboardEvent",
                 {text("softKeyboardActivate"), kFalseAtom, kFalseAtom, kNullObjectAtom});
    });
    EXPECT_EQ(error.errorId, ErrorId::ArgumentCountMismatch) << error.message;

    // Not an event but a small value class from the text.ime package. The two positions differ and
    // so do the two flags, so storing any pair the wrong way round would fail.
    const Atom range = construct(definition("CompositionAttributeRange", "vantor.text.ime"),
                                 {intToAtom(2), intToAtom(5), kTrueAtom, kFalseAtom});
    EXPECT_EQ(get(range, "relativeStart"), intToAtom(2));
    EXPECT_EQ(get(range, "relativeEnd"), intToAtom(5));
    EXPECT_EQ(get(range, "selected"), kTrueAtom);
    EXPECT_EQ(get(range, "converted"), kFalseAtom);
}

// ErrorEvent keeps its number beside its text; AsyncErrorEvent takes the number of its
// error, SQLErrorEvent the number and message; UncaughtErrorEvent keeps both empty.
// The related object of the focus and soft-keyboard events is an InteractiveObject:
// the constructor and the setter take one or null and refuse any other object as a
// typed parameter does, with TypeError 1034.
TEST_F(EventClassesTest, RelatedObjectsOfFocusAndSoftKeyboardEventsAreInteractive) {
    const Atom interactive = keep(construct(definition("Sprite", "vantor.display")));
    // A Shape can be displayed but is not interactive, so refusing it shows that the check asks
    // for an InteractiveObject and isn't satisfied by just any display object.
    const Atom shape = keep(construct(definition("Shape", "vantor.display")));
    const Atom plain = keep(construct(definition("Object")));
    // The arguments are kept in two parts so that the related object can be put between them, with
    // the same loop serving constructors of different length.
    struct Case {
        const char* className;
        std::vector<Atom> leading;  // the arguments before the related object
        // May be empty. What stands here is passed unchanged after the related object.
        std::vector<Atom> trailing;
    };
    // The soft-keyboard row has to supply a trigger type, because that parameter is required.
    // Without it a refused object couldn't be told from a wrong argument count.
    const Case cases[] = {
        {"FocusEvent", {text("focusIn"), kTrueAtom, kFalseAtom}, {}},
        {"SoftKeyboardEvent", {text("softKeyboardActivate"), kTrueAtom, kFalseAtom}, {text("userTriggered")}},
    };
    for (const Case& row : cases) {
        // Adds the class name to any failure reported inside this pass of the loop, which is why
        // the checks below don't stream it themselves.
        SCOPED_TRACE(row.className);
        // Builds the full argument list around one related object: for the soft-keyboard row three
        // leading values, the object and one trailing value make five. The leading part is copied
        // first, so the row can be used again for the next object.
        auto make = [&](Atom related) {
            std::vector<Atom> args = row.leading;
            args.push_back(related);
            args.insert(args.end(), row.trailing.begin(), row.trailing.end());
            return newEvent(row.className, args);
        };
        // This event stays in use for the setter checks, so that the last check in the loop can
        // tell whether a refused write has changed it.
        const Atom event = make(interactive);
        EXPECT_EQ(get(event, "relatedObject"), interactive);
        // Null is a valid related object and reads back as null.
        EXPECT_EQ(get(make(kNullObjectAtom), "relatedObject"), kNullObjectAtom);
        for (Atom refused : {shape, plain}) {
            // Refused in the constructor: the object is turned down before any event is handed
            // out.
            EXPECT_EQ(raised([&] { make(refused); }).errorId, ErrorId::TypeCoercionFailed);
            // The setter is a second way in and has to apply the same check, with the same error
            // number.
            EXPECT_EQ(raised([&] { set(event, "relatedObject", refused); }).errorId,
                      ErrorId::TypeCoercionFailed);
        }
        // By now both the Shape and the plain object have been refused by the setter. The Sprite
        // must still be there, so the check has to come before the store.
        EXPECT_EQ(get(event, "relatedObject"), interactive) << "a refused value leaves the old one";
    }
}

TEST_F(EventClassesTest, ErrorEventsTakeTheirNumberAndTextFromTheirErrors) {
    // Its message differs from the text given to the async event, so the rows below show which of
    // the two an event takes.
    const Atom error = newError("disk full", 3104);
    struct Case {
        const char* className;
        std::vector<Atom> args;
        const char* text;
        int32_t errorId;
    };
    // The same error leads to three outcomes. With "late" and the error, AsyncErrorEvent has the
    // text "late" and the number 3104; SQLErrorEvent takes both from the error, "disk full" and
    // 3104; UncaughtErrorEvent takes neither and stays at "" and 0. Without an error the number is
    // 0.
    const Case cases[] = {
        {"ErrorEvent", {text("error"), kFalseAtom, kFalseAtom, text("boom"), intToAtom(7)}, "boom", 7},
        {"ErrorEvent", {text("error")}, "", 0},
        {"AsyncErrorEvent", {text("asyncError"), kFalseAtom, kFalseAtom, text("late"), error}, "late", 3104},
        {"AsyncErrorEvent", {text("asyncError"), kFalseAtom, kFalseAtom, text("late")}, "late", 0},
        {"SQLErrorEvent", {text("error"), kFalseAtom, kFalseAtom, error}, "disk full", 3104},
        {"SQLErrorEvent", {text("error")}, "", 0},
        {"UncaughtErrorEvent", {text("uncaughtError"), kTrueAtom, kTrueAtom, error}, "", 0},
    };
    for (const Case& row : cases) {
        const Atom event = newEvent(row.className, row.args);
        EXPECT_EQ(textOf(get(event, "text")), row.text) << row.className;
        EXPECT_EQ(get(event, "errorID"), intToAtom(row.errorId)) << row.className;
    }
    // UncaughtErrorEvent leaves its text and number empty but still holds the error, so a handler
    // has to look there for the details.
    EXPECT_EQ(
        get(newEvent("UncaughtErrorEvent", {text("uncaughtError"), kTrueAtom, kTrueAtom, error}), "error"),
        error);
    EXPECT_EQ(get(newEvent("AsyncErrorEvent", {text("asyncError"), kFalseAtom, kFalseAtom, text(""), error}),
                  "error"),
              error);
    // No arguments at all: this class supplies even its type, and its error is null, not
    // undefined.
    const Atom uncaught = newEvent("UncaughtErrorEvent", {});
    EXPECT_EQ(get(uncaught, "error"), kNullObjectAtom);
    EXPECT_EQ(textOf(get(uncaught, "type")), "uncaughtError");
}

// The first read copies the exception's trace one level deep; later reads answer that
// copy, and a trace set through the setter replaces it.
TEST_F(EventClassesTest, ExceptionEventCopiesTheStackTraceOnItsFirstRead) {
    const Atom exception = keep(construct(definition("Object")));
    // Two entries at the start; a third is pushed onto this same array later to tell a copy from a
    // reference.
    const Atom trace = construct(definition("Array"), {text("outer"), text("inner")});
    set(exception, "stackTrace", trace);
    // Just the exception is passed. Type and flags are set by the class itself.
    const Atom event = newEvent("HTMLUncaughtScriptExceptionEvent", {exception});
    EXPECT_EQ(get(event, "exceptionValue"), exception);
    // This is the first read and so the moment of copying. It has to come before the push below;
    // were the two swapped, the copy would hold three entries.
    const Atom copy = get(event, "stackTrace");
    // A different atom means a different array, so script that edits the event's trace can't alter
    // the exception's.
    EXPECT_NE(copy, trace);
    // Changes the exception's own array after the copy was made; the copy below must stay at two
    // entries.
    call(trace, "push", {text("later")});
    EXPECT_EQ(get(copy, "length"), uintToAtom(2));
    EXPECT_EQ(textOf(copy), "outer,inner");
    // The second read answers the very same array. A fresh copy would be another atom and would
    // also include "later".
    EXPECT_EQ(get(event, "stackTrace"), copy);

    // Taken before the setter below clears the original's trace and after the push, so the clone's
    // trace can only come from the exception as it stands now.
    const Atom copied = call(event, "clone");
    set(event, "stackTrace", kNullObjectAtom);
    // A null written by script is kept as the value. It doesn't count as not yet read, which would
    // bring the copy back on this read.
    EXPECT_EQ(get(event, "stackTrace"), kNullObjectAtom);
    // The clone gets the exception and not the original's copy, so its own first read, here,
    // copies all three entries, although the original had stopped at two.
    EXPECT_EQ(textOf(get(copied, "stackTrace")), "outer,inner,later") << "the clone copies afresh";

    // An exception object without a stackTrace property is no error; the event's trace is then
    // null.
    const Atom withoutTrace = newEvent("HTMLUncaughtScriptExceptionEvent", {construct(definition("Object"))});
    EXPECT_EQ(get(withoutTrace, "stackTrace"), kNullObjectAtom);

    // The object has the property but with a string in it, which is treated differently from
    // having no trace at all.
    const Atom badTrace = keep(construct(definition("Object")));
    set(badTrace, "stackTrace", text("not an array"));
    struct Case {
        const char* what;
        Atom exception;
        int32_t errorId;
    };
    // Null and undefined are both refused but with different errors, so the constructor has to
    // tell them apart.
    const Case failures[] = {
        {"null", kNullObjectAtom, ErrorId::NullObjectReference},
        {"undefined", kUndefinedAtom, ErrorId::UndefinedTerm},
        {"a trace that is no Array", badTrace, ErrorId::TypeCoercionFailed},
    };
    for (const Case& row : failures) {
        // Just the construction is wrapped here. A trace of the wrong type is thus refused when
        // the event is made, even though the copy isn't taken until the first read.
        const Raised error = raised([&] { newEvent("HTMLUncaughtScriptExceptionEvent", {row.exception}); });
        EXPECT_EQ(error.errorId, row.errorId) << row.what << ": " << error.message;
    }
}

// A text event's clone takes a copy of its text-input record with the engine's word
// cleared; an IMEEvent's clone leaves the record behind.
TEST_F(EventClassesTest, CopyNativeDataCopiesTheTextInputRecord) {
    TextEventObject::TextInputRecord record;
    // Byte i holds i + 1, so the first three are 1, 2 and 3. Neighbouring bytes differ, so a
    // zeroed, shifted or truncated copy wouldn't compare equal.
    for (size_t i = 0; i < record.data.size(); ++i) record.data[i] = uint8_t(i + 1);
    // Anything but zero will do, since the point is to see the copy's word cleared to 0.
    record.engineWord = 0xDEADBEEF;
    // The cast is unchecked, so this may be called just for text events and classes built on them;
    // IMEEvent below is one. The result is null for an event that has no record.
    auto recordOf = [](Atom event) { return static_cast<TextEventObject*>(atomObject(event))->nativeData(); };
    // Attaches the record from the native side, as the events made here through script start
    // without one.
    auto attach = [&](Atom event) {
        static_cast<TextEventObject*>(atomObject(event))->setNativeData(record);
    };

    const Atom typed = newEvent("TextEvent", {text("textInput"), kFalseAtom, kFalseAtom, text("a")});
    attach(typed);
    const Atom copy = call(typed, "clone");
    // Fatal, because the checks below dereference the pointer.
    ASSERT_NE(recordOf(copy), nullptr);
    // The two events hold separate records with equal bytes, so a later change to one doesn't show
    // in the other.
    EXPECT_NE(recordOf(copy), recordOf(typed));
    EXPECT_EQ(recordOf(copy)->data, record.data);
    // The engine's word is the one part not carried over: it was nonzero in the original and is 0
    // here.
    EXPECT_EQ(recordOf(copy)->engineWord, 0u);

    const Atom plain = newEvent("TextEvent", {text("textInput")});
    // The receiver is the destination and the argument the source. Here the source has no record,
    // so the copy must keep what it got from the clone and not be emptied.
    call(copy, "copyNativeData", {plain});
    EXPECT_EQ(recordOf(copy)->data, record.data) << "a source without a record changes nothing";
    // The other way round: an event that had no record gets one of its own from the source.
    call(plain, "copyNativeData", {typed});
    ASSERT_NE(recordOf(plain), nullptr);
    EXPECT_EQ(recordOf(plain)->data, record.data);

    // An IMEEvent can hold a record as a TextEvent does, so the null below comes from its clone
    // and not from the class being unable to carry one.
    const Atom composing = newEvent("IMEEvent", {text("imeComposition")});
    attach(composing);
    EXPECT_EQ(recordOf(call(composing, "clone")), nullptr);
}

// Only the display-state event bubbles by default; an exit code left out is NaN, a
// permission status "denied", an invocation's reason "standard".
TEST_F(EventClassesTest, ConstructorsGiveTheirDefaults) {
    // One property per row, so a class appears once for each default checked. The expected value
    // is an atom, which also fixes its kind.
    struct Case {
        const char* className;
        const char* property;
        Atom expected;
    };
    // Null comes in two forms that must not be confused: text properties such as table and
    // location start as the null string, object properties such as files and data as the null
    // object. An empty string is a third case, the default of both display states.
    const Case cases[] = {
        {"SQLEvent", "bubbles", kFalseAtom},
        {"SQLUpdateEvent", "table", kNullStringAtom},
        {"SQLUpdateEvent", "rowID", intToAtom(0)},
        {"NativeWindowBoundsEvent", "beforeBounds", kNullObjectAtom},
        {"NativeWindowBoundsEvent", "afterBounds", kNullObjectAtom},
        {"NativeWindowDisplayStateEvent", "bubbles", kTrueAtom},
        {"NativeWindowDisplayStateEvent", "cancelable", kFalseAtom},
        {"NativeWindowDisplayStateEvent", "beforeDisplayState", text("")},
        {"NativeWindowDisplayStateEvent", "afterDisplayState", text("")},
        {"InvokeEvent", "bubbles", kFalseAtom},
        {"InvokeEvent", "currentDirectory", kNullObjectAtom},
        {"InvokeEvent", "arguments", kNullObjectAtom},
        {"InvokeEvent", "reason", text("standard")},
        {"LocationChangeEvent", "location", kNullStringAtom},
        {"StorageVolumeChangeEvent", "rootDirectory", kNullObjectAtom},
        {"StorageVolumeChangeEvent", "storageVolume", kNullObjectAtom},
        {"FileListEvent", "files", kNullObjectAtom},
        {"ShaderEvent", "bitmapData", kNullObjectAtom},
        {"ShaderEvent", "byteArray", kNullObjectAtom},
        {"ShaderEvent", "vector", kNullObjectAtom},
        {"PermissionEvent", "status", text("denied")},
        {"RemoteNotificationEvent", "data", kNullObjectAtom},
        {"RemoteNotificationEvent", "tokenId", kNullStringAtom},
    };
    for (const Case& row : cases) {
        // Just a type is passed, which all the classes in the table accept; "t" stands for no real
        // event.
        const Atom value = get(newEvent(row.className, {text("t")}), row.property);
        // Strings are compared by their text, as the atom expected here was made separately from
        // the event's own. The null string is left out of this branch, since it has to match as an
        // atom and not merely by its text form.
        if (isStringAtom(row.expected) && row.expected != kNullStringAtom) {
            EXPECT_EQ(textOf(value), textOf(row.expected)) << row.className << "." << row.property;
        } else {
            EXPECT_EQ(value, row.expected) << row.className << "." << row.property;
        }
    }
    // NaN equals nothing, itself included, so this default can't be a row in the table and needs a
    // check of its own.
    EXPECT_TRUE(
        std::isnan(core->toNumber(get(newEvent("NativeProcessExitEvent", {text("exit")}), "exitCode"))));
}

TEST_F(EventClassesTest, WritablePropertiesKeepWhatIsWritten) {
    // Starts with an exit code of NaN, so reading 3 afterwards can come from nothing but the
    // write.
    const Atom exit = newEvent("NativeProcessExitEvent", {text("exit")});
    set(exit, "exitCode", number(3));
    EXPECT_EQ(core->toNumber(get(exit, "exitCode")), 3);

    const Atom location = newEvent("LocationChangeEvent", {text("locationChange")});
    set(location, "location", text("app:/next.html"));
    EXPECT_EQ(textOf(get(location, "location")), "app:/next.html");

    const Atom list = newEvent("FileListEvent", {text("selectMultiple")});
    // The list has to read back as this same array, since the check compares the atoms and not the
    // contents.
    const Atom files = keep(construct(definition("Array")));
    set(list, "files", files);
    EXPECT_EQ(get(list, "files"), files);

    const Atom shader = newEvent("ShaderEvent", {text("complete")});
    // Null has to be accepted by all three setters, although each property takes a different kind
    // of object.
    for (const char* name : {"bitmapData", "byteArray", "vector"}) {
        set(shader, name, kNullObjectAtom);
        EXPECT_EQ(get(shader, name), kNullObjectAtom) << name;
    }
}

// Every parameter of a browser invocation is required.
TEST_F(EventClassesTest, BrowserInvokeEventWantsAllEightArguments) {
    // Three arguments would be enough for most of the events above; here the other five have no
    // defaults, so the call has to fail.
    const Raised error = raised([&] {
        construct(eventClass("BrowserInvokeEvent"), {text("browserInvoke"), kFalseAtom, kFalseAtom});
    });
    EXPECT_EQ(error.errorId, ErrorId::ArgumentCountMismatch) << error.message;

    const Atom arguments = keep(construct(definition("Array")));
    // The five arguments after the flags are, in order, the argument list, the sandbox type, the
    // security domain, isHTTPS and isUserEvent. The last two are given opposite values so that
    // mixing them up would fail the checks.
    const Atom event =
        newEvent("BrowserInvokeEvent", {text("browserInvoke"), kFalseAtom, kTrueAtom, arguments,
                                        text("remote"), text("example.org"), kTrueAtom, kFalseAtom});
    EXPECT_EQ(get(event, "arguments"), arguments);
    EXPECT_EQ(textOf(get(event, "sandboxType")), "remote");
    EXPECT_EQ(textOf(get(event, "securityDomain")), "example.org");
    EXPECT_EQ(get(event, "isHTTPS"), kTrueAtom);
    EXPECT_EQ(get(event, "isUserEvent"), kFalseAtom);
}

// The file-list and notification events have no `clone` of their own: a copy is a
// plain Event with the original's flags.
TEST_F(EventClassesTest, FileListAndNotificationEventsCopyAsAPlainEvent) {
    const Atom list = keep(construct(definition("Array")));
    // Made just to have the class of a plain Event at hand for the comparison in the loop.
    const Atom plainEvent = keep(construct(eventClass("Event"), {text("x")}));
    // The flags here are true and false, and in the notification below false and true, so a copy
    // that always used the same defaults would fail for at least one of them.
    const Atom files = keep(newEvent("FileListEvent", {text("selectMultiple"), kTrueAtom, kFalseAtom, list}));
    const Atom notice = newEvent("RemoteNotificationEvent",
                                 {text("notification"), kFalseAtom, kTrueAtom, list, text("token-1")});
    for (Atom original : {files, notice}) {
        const Atom copy = call(original, "clone");
        // Fatal, since the next check goes through the object behind the atom.
        ASSERT_TRUE(isObjectAtom(copy));
        // Because the copy is a plain Event, the file list, the data and the token don't come
        // along; a handler that passes such an event on by cloning loses them.
        EXPECT_EQ(atomObject(copy)->vtable(), atomObject(plainEvent)->vtable());
        EXPECT_EQ(get(copy, "bubbles"), get(original, "bubbles"));
        EXPECT_EQ(get(copy, "cancelable"), get(original, "cancelable"));
    }
}

}  // namespace
}  // namespace Quenvar
