#pragma once
// The native half of an EventDispatcher: the object's listeners and the dispatch of an
// event to them. An object given to the constructor stands in for this one as the
// events' target. The listener table exists from the first listener on.
//
// A dispatcher that is not a display object has no propagation path: its events reach
// only its own listeners, at the target phase, and those are the listeners added
// without `useCapture`. A display object's path is its own (api/display/DisplayObject.h). Listeners run in
// descending priority and, within one priority, in the order they were added; one removed while the dispatch
// runs still runs when its list held two or more listeners when the dispatch reached it. A listener that
// throws does not stop the others: its error is reported as an uncaught error of this
// object (`AvmCore::reportUncaughtErrorForObject`, which the player's core answers with
// its report), and so is an error raised while engine code builds and dispatches an
// event here. A weak listener whose function
// or receiver was collected is never called and leaves its list after the next
// collection.
//
// Engine code dispatches through the typed operations below: each builds its event
// class, found by its position in the library's class table, only when someone listens, and answers whether a
// listener prevented the default; none throws. An operation whose event class the script API library does not
// define writes a line naming the class to the core's console and answers false; a class declared but not
// built yet raises its not-built error, which is reported as any error of the dispatch. Error-like events
// that nobody hears, and those a script dispatches to nobody, become a report line of the player's console
// (`traceLine`): error 2044's message naming the event, then what the event says;
// while the player's core counts "uncaughtError" listeners, the event is first offered
// to them (`dispatchUnhandledAsUncaughtError`), and one that prevents the default
// suppresses the line.
//
// The core counts each "uncaughtError" listener once, from its addition to its removal.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class ScriptPlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class ClassClosure;
class CodeContext;
class EventObject;
class Exception;
class ListenerTable;
class String;

// An event class of the script API library: its position in the library's class table,
// and its qualified name for the console line of a toplevel without the library.
struct EventClassRef {
    uint32_t classIndex;
    const char* qualifiedName;
};

// The modifier keys an input event carries, as the platform reports them.
struct ModifierKeys {
    bool ctrlKey = false;  // Control or Command
    bool altKey = false;
    bool shiftKey = false;
    bool commandKey = false;
    bool controlKey = false;
};

// A touch as the platform reports it, in the receiver's coordinates. Its flags say who
// touched (a pen, else an eraser, else unknown) and whether the touch was canceled.
struct TouchPoint {
    enum Flag : uint32_t { kByPen = 1u << 0, kByEraser = 1u << 1, kCanceled = 1u << 2 };

    int32_t touchPointID = 0;
    bool isPrimaryTouchPoint = false;
    double localX = 0, localY = 0;
    double sizeX = 0, sizeY = 0;
    double pressure = 0;
    // Milliseconds since the receiver's toplevel was created.
    double timestamp = 0;
    uint32_t flags = 0;
    // The platform's samples, in its window twips: the event gets a copy of its own.
    const float* samples = nullptr;
    uint32_t samplesLength = 0;
    uint8_t toolButtonMask = 0;

    // "pen", "eraser" or "unknown".
    const char* touchIntent() const;
    bool isTouchPointCanceled() const { return (flags & kCanceled) != 0; }
};

// A gesture as the platform reports it, in the receiver's coordinates (the tap point of a
// press-and-tap as given). Its phase flags each give one event, in the order begin,
// update, end, all; a record without any gives one event without a phase.
struct GestureRecord {
    enum Phase : uint8_t { kUpdate = 1u << 0, kBegin = 1u << 1, kEnd = 1u << 2, kAll = 1u << 3 };
    static constexpr int kMostPhases = 4;

    uint8_t phases = 0;
    double localX = 0, localY = 0;
    double tapLocalX = 0, tapLocalY = 0;
    // A transform gesture carries the values below.
    bool isTransform = false;
    double scaleX = 1, scaleY = 1, rotation = 0;
    double offsetX = 0, offsetY = 0, velocity = 0;

    // The phase names of the record's events in dispatch order, null for no phase; the count.
    int phaseNames(const char* (&names)[kMostPhases]) const;
};

// The text-input controller of a display list, told of the dispatch of an input method's
// start-composition event; it keeps the client it is handed reachable itself.
class CompositionController {
public:
    virtual void compositionEventBegins() = 0;
    virtual void compositionEventEnded() = 0;
    // The event's `imeClient` after the dispatch (null when none was set).
    virtual void takeImeClient(ScriptObject* client) = 0;

protected:
    ~CompositionController() = default;
};

// Where a typed operation delivers its event: along the propagation path, or to this
// object's own listeners at the target phase only.
enum class DispatchMode : uint8_t { AlongPath, AtTarget };

class EventDispatcherObject : public ScriptObject {
public:
    // The message "Unhandled %1:." of the report lines below.
    static constexpr int32_t kUnhandledErrorId = 2044;

    EventDispatcherObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    void ctor(ScriptObject* target);
    void addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                          bool useWeakReference) {
        addListener(type, listener, useCapture, priority, useWeakReference);
    }
    void removeEventListener(String* type, ScriptObject* listener, bool useCapture) {
        removeListener(type, listener, useCapture);
    }
    bool dispatchEventFunction(EventObject* event);
    // A null type is TypeError 2007 naming "type".
    bool hasEventListener(String* type);
    bool willTrigger(String* type);

    // ----- what engine code and subclasses use
    // The registration of the natives; true when a listener was added (removed). Null
    // arguments are TypeError 2007 naming them; a listener that is no function is
    // ArgumentError 2005.
    bool addListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                     bool useWeakReference);
    bool removeListener(String* type, ScriptObject* listener, bool useCapture);
    // Whether this object has a listener for the interned type.
    virtual bool hasListenersFor(String* type, bool checkAccess);
    // Sets the event's target and runs the phases (here the target phase alone).
    virtual void dispatchAlongPath(EventObject* event);
    // Calls this object's listeners for the event's phase.
    virtual void invokeListeners(EventObject* event);
    // The object events name as their target.
    ScriptObject* eventTarget() { return m_targetOverride ? m_targetOverride.get() : this; }
    // The security context and movie of the code that constructed this dispatcher; null
    // when no movie's code did.
    coreplayer::SecurityContext* securityContext() const;
    coreplayer::ScriptPlayer* creationMovie() const;
    // Drops every listener whose function is code of `movie`, as a deep stop of loaded
    // content does for the stage.
    void removeMovieListeners(const coreplayer::ScriptPlayer* movie);
    // The code context that constructed this dispatcher: engine work done for it later,
    // outside any script (rows of a finished query), runs as that code.
    CodeContext* creationContext() const { return m_creationContext.get(); }

    // ----- uncaught errors (UncaughtErrorDispatch.cpp, with the two above)
    // Runs the "uncaughtError" listeners of this UncaughtErrorEvents dispatcher for the
    // event's phase; what a listener throws is dropped.
    void invokeUncaughtErrorListeners(EventObject* event);
    // Offers an error-like event nobody heard to the "uncaughtError" listeners of the
    // movie that made this dispatcher (else the calling code's); answers whether its
    // report must still be written. May raise the errors of the offer.
    bool dispatchUnhandledAsUncaughtError(EventObject* event);

    // ----- typed dispatch operations (EventDispatcherTypedEvents.cpp)
    // Each answers the event's `defaultPrevented`, false when no event was dispatched.
    // The first three arguments are the event's type, bubbles and cancelable flags.
    bool dispatchPlainEvent(String* type, bool bubbles = false, bool cancelable = false);
    // A plain Event to `target` (null: the events' target), at the target phase.
    bool dispatchEventAtTarget(String* type, ScriptObject* target = nullptr);
    bool dispatchThrottleEventAtTarget(String* type, String* state, double targetFrameRate,
                                       ScriptObject* target = nullptr);
    bool dispatchTimerEvent(String* type, bool bubbles, bool cancelable);
    // An OutputProgressEvent for the type "outputProgress".
    bool dispatchProgressEvent(String* type, bool bubbles, bool cancelable, uint64_t bytesLoaded,
                               uint64_t bytesTotal);
    // A FileListEvent whose files are the Array `files`.
    bool dispatchFileListEvent(String* type, bool bubbles, bool cancelable, ScriptObject* files);
    bool dispatchStageOrientationEvent(String* type, bool bubbles, bool cancelable, String* beforeOrientation,
                                       String* afterOrientation);
    bool dispatchSoftKeyboardEvent(String* type, bool bubbles, bool cancelable, ScriptObject* relatedObject,
                                   String* triggerType);
    bool dispatchDatagramSocketDataEvent(String* type, bool bubbles, bool cancelable, String* srcAddress,
                                         int32_t srcPort, String* dstAddress, int32_t dstPort,
                                         ScriptObject* data);
    bool dispatchServerSocketConnectEvent(String* type, bool bubbles, bool cancelable, ScriptObject* socket);
    bool dispatchActivityEvent(String* type, bool bubbles, bool cancelable, bool activating);
    bool dispatchFullScreenEvent(String* type, bool bubbles, bool cancelable, bool fullScreen,
                                 bool interactive);
    bool dispatchPermissionEvent(String* type, bool bubbles, bool cancelable, String* status);
    // A RemoteNotificationEvent carrying a notification's `data` or a registration's `tokenId`.
    bool dispatchRemoteNotificationEvent(String* type, bool bubbles, bool cancelable, Atom data,
                                         String* tokenId);
    // Nobody listening and level "error": the report line.
    bool dispatchStatusEvent(String* type, bool bubbles, bool cancelable, String* code, String* level);
    // Nobody listening and `info.level` "error": the report line.
    bool dispatchNetStatusEvent(String* type, bool bubbles, bool cancelable, ScriptObject* info);
    bool dispatchNetDataEvent(String* type, bool bubbles, bool cancelable, double timestamp,
                              ScriptObject* info);
    bool dispatchNetMonitorEvent(String* type, bool bubbles, bool cancelable, ScriptObject* netStream);
    bool dispatchSyncEvent(String* type, bool bubbles, bool cancelable, ScriptObject* changeList);
    bool dispatchTextEvent(String* type, bool bubbles, bool cancelable, String* text);
    bool dispatchShaderEvent(String* type, bool bubbles, bool cancelable, ScriptObject* bitmapData,
                             ScriptObject* array, ScriptObject* vector);
    // The read-only `reason` and `driver` (and a StageVideoEvent's `codecInfo`) are filled
    // in before delivery.
    bool dispatchStageVideoAvailabilityEvent(String* type, bool bubbles, bool cancelable,
                                             String* availability, String* reason, String* driver);
    bool dispatchStageVideoEvent(String* type, bool bubbles, bool cancelable, String* status,
                                 String* colorSpace, String* codecInfo);
    bool dispatchVideoTextureEvent(String* type, bool bubbles, bool cancelable, String* status,
                                   String* colorSpace);
    bool dispatchVideoEvent(String* type, bool bubbles, bool cancelable, String* status);
    bool dispatchSampleDataEvent(String* type, bool bubbles, bool cancelable, double position,
                                 ScriptObject* data);
    bool dispatchGameInputEvent(String* type, bool bubbles, bool cancelable, ScriptObject* device);
    bool dispatchDataEvent(String* type, bool bubbles, bool cancelable, String* data);
    bool dispatchLocationChangeEvent(String* type, bool bubbles, bool cancelable, String* location);
    bool dispatchGeolocationEvent(String* type, bool bubbles, bool cancelable, double latitude,
                                  double longitude, double altitude, double horizontalAccuracy,
                                  double verticalAccuracy, double speed, double heading, double timestamp);
    bool dispatchAccelerometerEvent(String* type, bool bubbles, bool cancelable, double timestamp,
                                    double accelerationX, double accelerationY, double accelerationZ);
    bool dispatchDeviceRotationEvent(String* type, bool bubbles, bool cancelable, double timestamp,
                                     double roll, double pitch, double yaw, ScriptObject* quaternion);
    // `redirected`: the request and final URLs differ before their first "?". The event's
    // `responseURL` is `responseUrl` when one is given.
    bool dispatchHttpStatus(String* type, bool bubbles, bool cancelable, int32_t status, String* requestUrl,
                            String* finalUrl, String* responseUrl = nullptr);

    // The script method `dispatchHttpStatusEvent` of this dispatcher with the status,
    // `redirected` as `dispatchHttpStatus` computes it, the response URL and headers; any
    // error it raises is dropped (a listener's error is reported by the dispatch).
    void callDispatchHttpStatusEvent(uint32_t status, String* requestUrl, String* finalUrl,
                                     String* responseUrl, String* responseHeaders);
    // A MediaEvent whose data is a new MediaPromise naming a media file by URI, media type
    // and relative path (null when not given).
    bool dispatchMediaEvent(String* type, bool bubbles, bool cancelable, String* uri = nullptr,
                            String* mediaType = nullptr, String* relativePath = nullptr);
    // A MediaEvent whose data is a new MediaPromise over a live media stream object.
    bool dispatchMediaStreamEvent(String* type, bool bubbles, bool cancelable, ScriptObject* stream,
                                  String* mediaType);
    // The IMEEvent "imeStartComposition" (text "", no client), when `controller` is given
    // and no earlier call is still running; the controller is told when the dispatch
    // begins and ends and then gets the event's client.
    bool dispatchImeStartComposition(CompositionController* controller);

    // ----- input events: only an InteractiveObject target gets one (a keyboard or focus
    // event also a StageText, a focus event also a StageWebView), any other answers false
    bool dispatchKeyboardEvent(String* type, bool bubbles, bool cancelable, uint32_t charCode,
                               uint32_t keyCode, uint32_t keyLocation, const ModifierKeys& keys);
    // `direction` null: "none".
    bool dispatchFocusEvent(String* type, bool bubbles, bool cancelable, ScriptObject* relatedObject,
                            bool shiftKey, uint32_t keyCode, String* direction = nullptr);
    // A FocusEvent whose related object is kept from the listeners: null, with
    // `isRelatedObjectInaccessible` set; shiftKey false and keyCode 0.
    bool dispatchFocusEventWithHiddenRelated(String* type, bool bubbles, bool cancelable,
                                             String* direction = nullptr);
    bool dispatchTouchEvent(String* type, bool bubbles, bool cancelable, const TouchPoint& touch,
                            ScriptObject* relatedObject, const ModifierKeys& keys);
    // A PressAndTapGestureEvent for "gesturePressAndTap", a TransformGestureEvent for a
    // transform, else a GestureEvent; one per phase, along the same path. The answer is
    // the last event's.
    bool dispatchGestureEvent(String* type, bool bubbles, bool cancelable, const GestureRecord& gesture,
                              const ModifierKeys& keys);
    bool dispatchMouseEvent(String* type, bool bubbles, bool cancelable, double localX, double localY,
                            ScriptObject* relatedObject, const ModifierKeys& keys, bool buttonDown,
                            int32_t delta, int32_t clickCount);

    // ----- error-like events: dispatched when heard, otherwise reported
    bool dispatchErrorEvent(String* type, bool bubbles, bool cancelable, String* text, int32_t errorId);
    // The text is the formatted message of `errorId`.
    bool dispatchErrorEventForId(String* type, bool bubbles, bool cancelable, int32_t errorId);
    // An `error` that is no object: nothing is dispatched or reported.
    bool dispatchAsyncErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorId,
                                 String* argument, Atom error, String* argument2 = nullptr);
    bool dispatchIOErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorId, String* url);
    bool dispatchIOErrorEventForFile(String* type, bool bubbles, bool cancelable, int32_t errorId,
                                     String* path);
    bool dispatchSecurityErrorEvent(int32_t errorId, String* argument1 = nullptr, String* argument2 = nullptr,
                                    String* argument3 = nullptr);
    // An SQLErrorEvent carrying `error` (an SQLError); unheard, the report line ends in
    // " errorID=" and `reportDetail`.
    bool dispatchSQLErrorEvent(String* type, ScriptObject* error, String* reportDetail);

    // ----- database events
    bool dispatchSQLEvent(String* type);
    // An SQLUpdateEvent naming the changed row's table and row id.
    bool dispatchSQLUpdateEvent(String* type, String* table, double rowId);

protected:
    // Runs after a listener for the interned `type` was added or removed.
    virtual void listenerChanged(String* /*type*/) {}
    // Run before `listenerChanged`, after a listener was really added or removed.
    virtual void listenerAdded(String* /*type*/) {}
    virtual void listenerRemoved(String* /*type*/) {}
    // The report of an error a script or engine call made for this object raised.
    void reportUncaughtError(Exception* exception);
    // Runs `step` (a dispatch made outside the scripts, for a load step): a script error
    // it raises is reported as this object's uncaught error.
    void reportingErrors(const std::function<void()>& step);
    // Calls `callback` with no arguments from outside the scripts (a timer, the platform):
    // what it throws is reported as this object's uncaught error.
    void callReportingErrors(ScriptObject* callback);
    // Writes one line to the player's console (the core's console without a player).
    void writeReportLine(String* line);

private:
    // What becomes of a listener's error.
    enum class ListenerErrors : uint8_t { Reported, Dropped };
    // Calls the listeners of the interned `type` for the event's phase.
    void invokeListenersOf(String* type, EventObject* event, ListenerErrors errors);
    // Calls one listener with the event.
    void callListener(ScriptObject* function, EventObject* event, ListenerErrors errors);
    // The player core's count of "uncaughtError" listeners follows each added and
    // removed one.
    void countUncaughtErrorListener(String* type, int32_t change);
    // The event class, or null after the console line naming it.
    ClassClosure* eventClassFor(const EventClassRef& eventClass, String* type);
    // What an operation does to its event between its construction and its delivery,
    // and after the delivery (not after an error).
    class DeliverySteps {
    public:
        virtual void beforeDelivery(EventObject* /*event*/) {}
        virtual void afterDelivery(EventObject* /*event*/) {}

    protected:
        ~DeliverySteps() = default;
    };
    // Builds the event from the type, the flags and the constructor's further `fields`
    // and dispatches it in `mode`, when someone listens.
    bool dispatchNewEvent(const EventClassRef& eventClass, DispatchMode mode, String* type, bool bubbles,
                          bool cancelable, std::initializer_list<Atom> fields,
                          ScriptObject* atTarget = nullptr, DeliverySteps* steps = nullptr);
    // Runs `step`, which answers a bool; a script error it raises is reported as this
    // object's, and the answer is then false.
    template <typename Step>
    bool containingErrors(const Step& step);
    // Both MediaEvent forms: a new MediaPromise over the given source fields.
    bool dispatchMediaPromiseEvent(String* type, bool bubbles, bool cancelable, String* uri,
                                   String* mediaType, String* relativePath, ScriptObject* stream);
    // The same along the path.
    bool dispatchAlongPathOf(const EventClassRef& eventClass, String* type, bool bubbles, bool cancelable,
                             std::initializer_list<Atom> fields = {});
    void deliver(EventObject* event, DispatchMode mode, ScriptObject* atTarget);
    // A new event of the class from the type, the flags and `fields`; null when the
    // class is missing.
    EventObject* newEvent(const EventClassRef& eventClass, String* type, bool bubbles, bool cancelable,
                          std::initializer_list<Atom> fields);
    // Offers the error-like event nobody heard, made from these arguments, to the
    // uncaught-error listeners; true when its report must still be written.
    bool reportStandsAfterOffer(const EventClassRef& eventClass, String* type, bool bubbles, bool cancelable,
                                std::initializer_list<Atom> fields);
    // Whether `info.level` is "error".
    bool isErrorLevelNetStatus(ScriptObject* info);
    // The report of an error-like event a script dispatched to nobody, when it is one.
    void reportUnhandledScriptEvent(EventObject* event);
    void writeUnhandledReport(String* what, const char* label, String* detail);
    void writeUnhandledReport(const char* className, const char* label, String* detail);
    void reportUnhandledNetStatus(ScriptObject* info);
    // The IOErrorEvent of both operations; with a debugger attached the text also names
    // the resource after `resourceLabel`.
    bool dispatchIOError(String* type, bool bubbles, bool cancelable, int32_t errorId,
                         const char* resourceLabel, String* resource);
    bool targetIsA(uint32_t classIndex);
    // Error 2044's message naming `what`.
    String* unhandledMessage(String* what);
    String* formatMessage(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    Zunder::RCMember<ScriptObject> m_targetOverride;
    Zunder::GCMember<ListenerTable> m_listeners;
    Zunder::GCMember<CodeContext> m_creationContext;
    // gcTrace names m_targetOverride, m_listeners and m_creationContext.
};

}  // namespace Quenvar
