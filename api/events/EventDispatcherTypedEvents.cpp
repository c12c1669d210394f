// The typed dispatch operations of EventDispatcherObject, by which engine code sends
// script events, and the report lines of error-like events that nobody hears.

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <utility>

#include "ApiCallsPackage.vantor.events.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/TextEventObject.h"
#include "api/events/TouchEventObject.h"
#include "api/media/MediaPromiseObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

namespace Api = abcblock::Api;

// The labels join the unhandled-event message to its detail in writeUnhandledReport, so each
// starts with a space. A text of "disk full" ends the report line as " text=disk full". A null
// detail leaves the label as the end of the line.
constexpr const char* kTextLabel = " text=";
// The level is fixed in the label because both status-like reports are written only after the
// level was compared with "error"; the code is the one part that varies.
constexpr const char* kLevelErrorLabel = " level=error, code=";
// The most arguments an event constructor takes here (the touch event's 20).
constexpr size_t kMostEventArguments = 20;

// The class of `vantor.events` named `Name`, by its manifest constant.
#define EVENTS_CLASS(Name)                                                      \
    EventClassRef {                                                             \
        abcblock::Api::vantor_events_##Name::classIndex, "vantor.events." #Name \
    }

// Uses the two ready-made atoms, so a flag costs nothing to pass as an event field.
Atom boolAtom(bool value) {
    return value ? kTrueAtom : kFalseAtom;
}

// A null pointer has no object to ask for its atom, so it becomes the null object atom. This lets
// optional arguments such as a related object go straight into a field list.
Atom objectAtom(ScriptObject* object) {
    return object ? object->toAtom() : kNullObjectAtom;
}

// A null string equals no text, so callers may compare a type or level that was never set.
bool equalsLatin1(String* string, const char* text) {
    return string && string->equalsLatin1(text);
}

// The URL up to its first "?".
String* withoutQuery(String* url) {
    // For "a/b?x=1" the first "?" is at index 3, so the answer is "a/b". An empty URL never enters
    // the loop and comes back as it is. The argument must not be null; isRedirection tests for
    // that before it calls.
    for (int32_t i = 0; i < url->length(); ++i)
        if (url->charAt(i) == '?') return url->substring(0, i);
    return url;
}

// The request and final URLs differ before their first "?"; a missing URL is not a
// redirection.
bool isRedirection(String* requestUrl, String* finalUrl) {
    // "a/b?x=1" and "a/b?x=2" both shorten to "a/b" and are no redirection, while "a/b" and "a/c"
    // are one. The null tests must stay in front, because withoutQuery reads the length of its
    // argument.
    return requestUrl && finalUrl && !withoutQuery(requestUrl)->equals(withoutQuery(finalUrl));
}

}  // namespace

// The class of an operation is made when its event is built, so a class nobody hears
// costs nothing; a class declared but not built raises its not-built error here.
ClassClosure* EventDispatcherObject::eventClassFor(const EventClassRef& eventClass, String* type) {
    // A class that is found ends the work here. Everything below is the path for a class the
    // library does not define, where a console line takes the place of a script error.
    if (ClassClosure* found = apiClass(toplevel(), eventClass.classIndex)) return found;
    Utf8StringHolder typeText(type);
    core()
        ->console.writeCString("EventDispatcher: no event of type \"")
        .writeCString(typeText.data)
        .writeCString("\" was dispatched: the class ")
        .writeCString(eventClass.qualifiedName)
        .writeCString(" is not defined by the script API library")
        .writeChar('\n');
    // newEvent passes this null on, and dispatchNewEvent then answers false without delivering
    // anything.
    return nullptr;
}

// Runs a step under its own exception frame and turns a script error into a report and the answer
// false. That false looks the same as a step's own false, so a caller that must tell them apart
// keeps its result in a captured variable, as reportStandsAfterOffer does. Only ScriptThrow is
// caught; other C++ exceptions pass through.
template <typename Step>
bool EventDispatcherObject::containingErrors(const Step& step) {
    ExceptionFrame frame(core());
    try {
        return step();
    } catch (const ScriptThrow& thrown) {
        // The frame takes over the caught error before currentException is read and reported.
        frame.beginCatch(thrown);
        reportUncaughtError(core()->currentException);
        return false;
    }
}

// The form for steps without a result: the step is wrapped in a lambda that answers true, and the
// answer of containingErrors is dropped.
void EventDispatcherObject::reportingErrors(const std::function<void()>& step) {
    containingErrors([&] {
        step();
        return true;
    });
}

// The common steps of the typed operations: nobody listening means no event at all;
// an error raised while the event is built or dispatched is reported as this object's
// and the answer is then false.
bool EventDispatcherObject::dispatchNewEvent(const EventClassRef& eventClass, DispatchMode mode, String* type,
                                             bool bubbles, bool cancelable,
                                             std::initializer_list<Atom> fields, ScriptObject* atTarget,
                                             DeliverySteps* steps) {
    // The 3 stands for type, bubbles and cancelable, which newEvent puts ahead of the fields. The
    // touch event reaches the limit exactly, with 17 fields and these 3 making 20. An event with
    // more needs a larger kMostEventArguments first, since that constant also sizes the argument
    // array.
    assert(fields.size() + 3 <= kMostEventArguments);
    // Without a type there is nothing to look listeners up by, so the operation ends before the
    // string is interned.
    if (!type) return false;
    // The interned string is used for the listener lookup and also becomes the event's type.
    type = core()->internString(type);
    // This test comes before the class is looked up and the event built. The field atoms, however,
    // were already made by the caller, because they are arguments of this call.
    if (!hasListenersFor(type, false)) return false;
    // Building, both steps and delivery share one frame, so an error in any of them ends the whole
    // sequence. If a delivery throws, afterDelivery does not run; steps that must undo something
    // need a destructor for that case, as the composition steps have.
    return containingErrors([&] {
        EventObject* event = newEvent(eventClass, type, bubbles, cancelable, fields);
        if (!event) return false;
        // Runs when the event is complete but no listener has seen it, which makes it the place to
        // set values the constructor does not take.
        if (steps) steps->beforeDelivery(event);
        deliver(event, mode, atTarget);
        if (steps) steps->afterDelivery(event);
        // True means that the event's default was prevented. False covers the rest: not prevented,
        // no listener, no type, no class, or an error.
        return event->isDefaultPrevented();
    });
}

// Constructs the script object from its class and the common and specific arguments. It catches
// nothing itself, so it has to be called inside containingErrors, as both callers here do. The
// answer is null when the class is undefined or the constructed object is not an EventObject.
EventObject* EventDispatcherObject::newEvent(const EventClassRef& eventClass, String* type, bool bubbles,
                                             bool cancelable, std::initializer_list<Atom> fields) {
    ClassClosure* made = eventClassFor(eventClass, type);
    if (!made) return nullptr;
    // Slot 0 is the receiver's place in the calling convention and is not counted as an argument,
    // hence the extra element. Slots 1 to 3 hold type, bubbles and cancelable, and the fields
    // follow from slot 4.
    Atom argv[kMostEventArguments + 1] = {kNullObjectAtom, stringToAtom(type), boolAtom(bubbles),
                                          boolAtom(cancelable)};
    std::copy(fields.begin(), fields.end(), argv + 4);
    // The count leaves out slot 0: two fields give 5 arguments in 6 used slots.
    return dynamic_cast<EventObject*>(atomObject(made->construct(int(fields.size() + 3), argv)));
}

// The event is made only while someone listens for uncaught errors; an error raised
// while it is made or offered is reported as this object's, and the report then stands.
bool EventDispatcherObject::reportStandsAfterOffer(const EventClassRef& eventClass, String* type,
                                                   bool bubbles, bool cancelable,
                                                   std::initializer_list<Atom> fields) {
    // A core that is not the player's has no uncaught-error listeners to ask, so the cast failing
    // means the report stands. The same answer is given for a null type and when nobody listens
    // for uncaught errors.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!type || !playerCore || !playerCore->hasUncaughtErrorListeners()) return true;
    // Starts as true so that an error thrown before the assignment below leaves the report
    // standing.
    bool stands = true;
    containingErrors([&] {
        EventObject* event = newEvent(eventClass, core()->internString(type), bubbles, cancelable, fields);
        // The result travels through the captured variable. The lambda's own return value is
        // ignored, because containingErrors would also answer false after an error.
        stands = dispatchUnhandledAsUncaughtError(event);
        return false;
    });
    return stands;
}

// The short form most typed operations use: delivery along the path, no separate target and no
// delivery steps.
bool EventDispatcherObject::dispatchAlongPathOf(const EventClassRef& eventClass, String* type, bool bubbles,
                                                bool cancelable, std::initializer_list<Atom> fields) {
    return dispatchNewEvent(eventClass, DispatchMode::AlongPath, type, bubbles, cancelable, fields);
}

// Sends a built event in one of two ways. AlongPath leaves everything to dispatchAlongPath and
// ignores atTarget; AtTarget calls the listeners of this one object.
void EventDispatcherObject::deliver(EventObject* event, DispatchMode mode, ScriptObject* atTarget) {
    if (mode == DispatchMode::AlongPath) {
        dispatchAlongPath(event);
        return;
    }
    // The target that listeners see may be a different object from the one whose listeners run: a
    // given atTarget is shown to them, but invokeListeners still works on this dispatcher. Without
    // one, the dispatcher's own event target is shown.
    ScriptObject* target = atTarget ? atTarget : eventTarget();
    // Target, phase and current target have to be set before the listeners run, since they can
    // read all three. Both targets are the same object here because there is no path to walk.
    event->setTarget(target);
    event->setEventPhase(EventObject::kAtTarget);
    event->setCurrentTarget(target);
    invokeListeners(event);
}

bool EventDispatcherObject::dispatchPlainEvent(String* type, bool bubbles, bool cancelable) {
    // EVENTS_CLASS(Event) yields the class index for the lookup and the name "vantor.events.Event"
    // for the console line. A plain event has no fields beyond the three common ones.
    return dispatchAlongPathOf(EVENTS_CLASS(Event), type, bubbles, cancelable);
}

bool EventDispatcherObject::dispatchEventAtTarget(String* type, ScriptObject* target) {
    // The event neither bubbles nor can be cancelled, which fits a delivery to a single object. A
    // null target falls back to the dispatcher's own event target in deliver.
    return dispatchNewEvent(EVENTS_CLASS(Event), DispatchMode::AtTarget, type, false, false, {}, target);
}

// Like dispatchEventAtTarget, but with the two fields of a throttle event: the state first, then
// the frame rate.
bool EventDispatcherObject::dispatchThrottleEventAtTarget(String* type, String* state, double targetFrameRate,
                                                          ScriptObject* target) {
    return dispatchNewEvent(EVENTS_CLASS(ThrottleEvent), DispatchMode::AtTarget, type, false, false,
                            {stringToAtom(state), core()->doubleToAtom(targetFrameRate)}, target);
}

bool EventDispatcherObject::dispatchTimerEvent(String* type, bool bubbles, bool cancelable) {
    return dispatchAlongPathOf(EVENTS_CLASS(TimerEvent), type, bubbles, cancelable);
}

bool EventDispatcherObject::dispatchProgressEvent(String* type, bool bubbles, bool cancelable,
                                                  uint64_t bytesLoaded, uint64_t bytesTotal) {
    // One operation serves two event classes, chosen by type: "outputProgress" makes an
    // OutputProgressEvent, and any other type, null included, a ProgressEvent. Both get the same
    // two numbers in the same order.
    const EventClassRef eventClass = equalsLatin1(type, "outputProgress") ? EVENTS_CLASS(OutputProgressEvent)
                                                                          : EVENTS_CLASS(ProgressEvent);
    // Script numbers are doubles, so byte counts stay exact up to 2 to the power 53. Above that
    // they round: 9007199254740993 arrives as 9007199254740992.
    return dispatchAlongPathOf(
        eventClass, type, bubbles, cancelable,
        {core()->doubleToAtom(double(bytesLoaded)), core()->doubleToAtom(double(bytesTotal))});
}

// A null file list is passed on as the null object atom, so listeners are still told.
bool EventDispatcherObject::dispatchFileListEvent(String* type, bool bubbles, bool cancelable,
                                                  ScriptObject* files) {
    return dispatchAlongPathOf(EVENTS_CLASS(FileListEvent), type, bubbles, cancelable, {objectAtom(files)});
}

bool EventDispatcherObject::dispatchStageOrientationEvent(String* type, bool bubbles, bool cancelable,
                                                          String* beforeOrientation,
                                                          String* afterOrientation) {
    // The order is the constructor's: the orientation before the change, then the one after it.
    // Both are strings, so a swap would compile without complaint.
    return dispatchAlongPathOf(EVENTS_CLASS(StageOrientationEvent), type, bubbles, cancelable,
                               {stringToAtom(beforeOrientation), stringToAtom(afterOrientation)});
}

bool EventDispatcherObject::dispatchSoftKeyboardEvent(String* type, bool bubbles, bool cancelable,
                                                      ScriptObject* relatedObject, String* triggerType) {
    return dispatchAlongPathOf(EVENTS_CLASS(SoftKeyboardEvent), type, bubbles, cancelable,
                               {objectAtom(relatedObject), stringToAtom(triggerType)});
}

bool EventDispatcherObject::dispatchDatagramSocketDataEvent(String* type, bool bubbles, bool cancelable,
                                                            String* srcAddress, int32_t srcPort,
                                                            String* dstAddress, int32_t dstPort,
                                                            ScriptObject* data) {
    // The source address and port come before those of the destination, and the data object is
    // last. The field list has to follow the constructor's order, because atoms carry no names
    // that could reveal a mix-up.
    return dispatchAlongPathOf(EVENTS_CLASS(DatagramSocketDataEvent), type, bubbles, cancelable,
                               {stringToAtom(srcAddress), intToAtom(srcPort), stringToAtom(dstAddress),
                                intToAtom(dstPort), objectAtom(data)});
}

bool EventDispatcherObject::dispatchServerSocketConnectEvent(String* type, bool bubbles, bool cancelable,
                                                             ScriptObject* socket) {
    return dispatchAlongPathOf(EVENTS_CLASS(ServerSocketConnectEvent), type, bubbles, cancelable,
                               {objectAtom(socket)});
}

bool EventDispatcherObject::dispatchActivityEvent(String* type, bool bubbles, bool cancelable,
                                                  bool activating) {
    return dispatchAlongPathOf(EVENTS_CLASS(ActivityEvent), type, bubbles, cancelable,
                               {boolAtom(activating)});
}

bool EventDispatcherObject::dispatchFullScreenEvent(String* type, bool bubbles, bool cancelable,
                                                    bool fullScreen, bool interactive) {
    // Two flags side by side look alike to the compiler: fullScreen is the first, interactive the
    // second.
    return dispatchAlongPathOf(EVENTS_CLASS(FullScreenEvent), type, bubbles, cancelable,
                               {boolAtom(fullScreen), boolAtom(interactive)});
}

bool EventDispatcherObject::dispatchPermissionEvent(String* type, bool bubbles, bool cancelable,
                                                    String* status) {
    return dispatchAlongPathOf(EVENTS_CLASS(PermissionEvent), type, bubbles, cancelable,
                               {stringToAtom(status)});
}

bool EventDispatcherObject::dispatchRemoteNotificationEvent(String* type, bool bubbles, bool cancelable,
                                                            Atom data, String* tokenId) {
    // The data is already an atom and goes through unchanged, whatever its type. A missing token
    // is passed as the null String atom, unlike the null object atom used for missing strings in
    // callDispatchHttpStatusEvent.
    return dispatchAlongPathOf(EVENTS_CLASS(RemoteNotificationEvent), type, bubbles, cancelable,
                               {data, tokenId ? stringToAtom(tokenId) : kNullStringAtom});
}

bool EventDispatcherObject::dispatchStatusEvent(String* type, bool bubbles, bool cancelable, String* code,
                                                String* level) {
    // The listener test is made here as well as in dispatchNewEvent, because the latter drops an
    // unheard event silently and an unheard error status has to be reported.
    if (!hasListenersFor(core()->internString(type), false)) {
        // The order of the conditions matters: an unheard status of another level ends here
        // without being offered to the uncaught-error listeners. At level "error" the offer comes
        // first, and the line is written only if the report still stands. A code of "X" ends that
        // line with " level=error, code=X".
        if (equalsLatin1(level, "error") &&
            reportStandsAfterOffer(EVENTS_CLASS(StatusEvent), type, bubbles, cancelable,
                                   {stringToAtom(code), stringToAtom(level)}))
            writeUnhandledReport("StatusEvent", kLevelErrorLabel, code);
        return false;
    }
    return dispatchAlongPathOf(EVENTS_CLASS(StatusEvent), type, bubbles, cancelable,
                               {stringToAtom(code), stringToAtom(level)});
}

bool EventDispatcherObject::dispatchNetStatusEvent(String* type, bool bubbles, bool cancelable,
                                                   ScriptObject* info) {
    if (!hasListenersFor(core()->internString(type), false)) {
        // The level is a property read from a script object, and such a read can raise a script
        // error. The frame reports that error as this object's instead of letting it escape into
        // the engine code that called.
        containingErrors([&] {
            // The level is checked before the offer, so a null info or an ordinary status reaches
            // neither the uncaught-error listeners nor the report.
            if (isErrorLevelNetStatus(info) &&
                reportStandsAfterOffer(EVENTS_CLASS(NetStatusEvent), type, bubbles, cancelable,
                                       {objectAtom(info)}))
                reportUnhandledNetStatus(info);
            return false;
        });
        return false;
    }
    return dispatchAlongPathOf(EVENTS_CLASS(NetStatusEvent), type, bubbles, cancelable, {objectAtom(info)});
}

bool EventDispatcherObject::dispatchNetDataEvent(String* type, bool bubbles, bool cancelable,
                                                 double timestamp, ScriptObject* info) {
    // The timestamp comes before the info object, and a null info becomes the null object atom.
    return dispatchAlongPathOf(EVENTS_CLASS(NetDataEvent), type, bubbles, cancelable,
                               {core()->doubleToAtom(timestamp), objectAtom(info)});
}

bool EventDispatcherObject::dispatchNetMonitorEvent(String* type, bool bubbles, bool cancelable,
                                                    ScriptObject* netStream) {
    return dispatchAlongPathOf(EVENTS_CLASS(NetMonitorEvent), type, bubbles, cancelable,
                               {objectAtom(netStream)});
}

bool EventDispatcherObject::dispatchSyncEvent(String* type, bool bubbles, bool cancelable,
                                              ScriptObject* changeList) {
    return dispatchAlongPathOf(EVENTS_CLASS(SyncEvent), type, bubbles, cancelable, {objectAtom(changeList)});
}

bool EventDispatcherObject::dispatchTextEvent(String* type, bool bubbles, bool cancelable, String* text) {
    return dispatchAlongPathOf(EVENTS_CLASS(TextEvent), type, bubbles, cancelable, {stringToAtom(text)});
}

bool EventDispatcherObject::dispatchShaderEvent(String* type, bool bubbles, bool cancelable,
                                                ScriptObject* bitmapData, ScriptObject* array,
                                                ScriptObject* vector) {
    // The three possible results of a shader job are passed side by side, and null ones become
    // null atoms. The order tells the constructor which is which.
    return dispatchAlongPathOf(EVENTS_CLASS(ShaderEvent), type, bubbles, cancelable,
                               {objectAtom(bitmapData), objectAtom(array), objectAtom(vector)});
}

bool EventDispatcherObject::dispatchStageVideoAvailabilityEvent(String* type, bool bubbles, bool cancelable,
                                                                String* availability, String* reason,
                                                                String* driver) {
    // The constructor takes only the availability, so the reason and driver are written through
    // the event class's setters before delivery. The object lives on this call's stack and is lent
    // by pointer, which is enough because dispatchNewEvent has finished with it when it returns.
    struct FillReadOnlyFields final : DeliverySteps {
        // The parameters have the same names as the members: in each initialiser the outer name is
        // the member and the inner one the parameter.
        FillReadOnlyFields(String* reason, String* driver) : reason(reason), driver(driver) {}
        void beforeDelivery(EventObject* event) override {
            abcblock::Api::vantor_events_StageVideoAvailabilityEvent::instance::set_reason(event, reason);
            abcblock::Api::vantor_events_StageVideoAvailabilityEvent::instance::set_driver(event, driver);
        }
        String* reason;
        String* driver;
    } fill(reason, driver);
    return dispatchNewEvent(EVENTS_CLASS(StageVideoAvailabilityEvent), DispatchMode::AlongPath, type, bubbles,
                            cancelable, {stringToAtom(availability)}, nullptr, &fill);
}

bool EventDispatcherObject::dispatchStageVideoEvent(String* type, bool bubbles, bool cancelable,
                                                    String* status, String* colorSpace, String* codecInfo) {
    // Works as in the availability event: status and colour space go through the constructor, and
    // the codec information is set on the finished event before a listener can read it.
    struct FillCodecInfo final : DeliverySteps {
        explicit FillCodecInfo(String* codecInfo) : codecInfo(codecInfo) {}
        void beforeDelivery(EventObject* event) override {
            abcblock::Api::vantor_events_StageVideoEvent::instance::set_codecInfo(event, codecInfo);
        }
        String* codecInfo;
    } fill(codecInfo);
    return dispatchNewEvent(EVENTS_CLASS(StageVideoEvent), DispatchMode::AlongPath, type, bubbles, cancelable,
                            {stringToAtom(status), stringToAtom(colorSpace)}, nullptr, &fill);
}

bool EventDispatcherObject::dispatchVideoTextureEvent(String* type, bool bubbles, bool cancelable,
                                                      String* status, String* colorSpace) {
    return dispatchAlongPathOf(EVENTS_CLASS(VideoTextureEvent), type, bubbles, cancelable,
                               {stringToAtom(status), stringToAtom(colorSpace)});
}

bool EventDispatcherObject::dispatchVideoEvent(String* type, bool bubbles, bool cancelable, String* status) {
    return dispatchAlongPathOf(EVENTS_CLASS(VideoEvent), type, bubbles, cancelable, {stringToAtom(status)});
}

bool EventDispatcherObject::dispatchSampleDataEvent(String* type, bool bubbles, bool cancelable,
                                                    double position, ScriptObject* data) {
    // The position goes first, as a number, and then the object that holds the data.
    return dispatchAlongPathOf(EVENTS_CLASS(SampleDataEvent), type, bubbles, cancelable,
                               {core()->doubleToAtom(position), objectAtom(data)});
}

bool EventDispatcherObject::dispatchGameInputEvent(String* type, bool bubbles, bool cancelable,
                                                   ScriptObject* device) {
    return dispatchAlongPathOf(EVENTS_CLASS(GameInputEvent), type, bubbles, cancelable, {objectAtom(device)});
}

bool EventDispatcherObject::dispatchDataEvent(String* type, bool bubbles, bool cancelable, String* data) {
    return dispatchAlongPathOf(EVENTS_CLASS(DataEvent), type, bubbles, cancelable, {stringToAtom(data)});
}

bool EventDispatcherObject::dispatchLocationChangeEvent(String* type, bool bubbles, bool cancelable,
                                                        String* location) {
    return dispatchAlongPathOf(EVENTS_CLASS(LocationChangeEvent), type, bubbles, cancelable,
                               {stringToAtom(location)});
}

bool EventDispatcherObject::dispatchGeolocationEvent(String* type, bool bubbles, bool cancelable,
                                                     double latitude, double longitude, double altitude,
                                                     double horizontalAccuracy, double verticalAccuracy,
                                                     double speed, double heading, double timestamp) {
    // Kept in a local because the field list below needs the core for each number.
    AvmCore* vm = core();
    // Eight numbers of the same kind follow each other, so only their order gives them meaning:
    // the position, its two accuracies, speed, heading and finally the timestamp.
    return dispatchAlongPathOf(
        EVENTS_CLASS(GeolocationEvent), type, bubbles, cancelable,
        {vm->doubleToAtom(latitude), vm->doubleToAtom(longitude), vm->doubleToAtom(altitude),
         vm->doubleToAtom(horizontalAccuracy), vm->doubleToAtom(verticalAccuracy), vm->doubleToAtom(speed),
         vm->doubleToAtom(heading), vm->doubleToAtom(timestamp)});
}

bool EventDispatcherObject::dispatchAccelerometerEvent(String* type, bool bubbles, bool cancelable,
                                                       double timestamp, double accelerationX,
                                                       double accelerationY, double accelerationZ) {
    AvmCore* vm = core();
    // Here the timestamp leads, while the geolocation event has it last.
    return dispatchAlongPathOf(EVENTS_CLASS(AccelerometerEvent), type, bubbles, cancelable,
                               {vm->doubleToAtom(timestamp), vm->doubleToAtom(accelerationX),
                                vm->doubleToAtom(accelerationY), vm->doubleToAtom(accelerationZ)});
}

bool EventDispatcherObject::dispatchDeviceRotationEvent(String* type, bool bubbles, bool cancelable,
                                                        double timestamp, double roll, double pitch,
                                                        double yaw, ScriptObject* quaternion) {
    AvmCore* vm = core();
    // As in the accelerometer event the timestamp is first. The angles follow as roll, pitch and
    // yaw, and the quaternion object closes the list.
    return dispatchAlongPathOf(EVENTS_CLASS(DeviceRotationEvent), type, bubbles, cancelable,
                               {vm->doubleToAtom(timestamp), vm->doubleToAtom(roll), vm->doubleToAtom(pitch),
                                vm->doubleToAtom(yaw), objectAtom(quaternion)});
}

bool EventDispatcherObject::dispatchHttpStatus(String* type, bool bubbles, bool cancelable, int32_t status,
                                               String* requestUrl, String* finalUrl, String* responseUrl) {
    // The response URL is not among the constructor's arguments, so it is set between construction
    // and delivery.
    class SetResponseUrl : public DeliverySteps {
    public:
        explicit SetResponseUrl(String* url) : m_url(url) {}
        void beforeDelivery(EventObject* event) override {
            // A null URL leaves the property as the constructor made it.
            if (m_url) Api::vantor_events_HTTPStatusEvent::instance::call_set_responseURL(event, m_url);
        }

    private:
        String* m_url;
    } steps(responseUrl);
    // The second field is worked out from the two URLs and not passed in. If either is missing,
    // the event says that it was not redirected.
    return dispatchNewEvent(EVENTS_CLASS(HTTPStatusEvent), DispatchMode::AlongPath, type, bubbles, cancelable,
                            {intToAtom(status), boolAtom(isRedirection(requestUrl, finalUrl))}, nullptr,
                            &steps);
}

// The method is found by its public name, so a subclass's own definition runs.
void EventDispatcherObject::callDispatchHttpStatusEvent(uint32_t status, String* requestUrl, String* finalUrl,
                                                        String* responseUrl, String* responseHeaders) {
    AvmCore* vm = core();
    // Slot 0 is the receiver, this object, and the 4 given to callproperty counts only the
    // arguments after it. The status goes in unsigned here, whereas dispatchHttpStatus passes a
    // signed one. Missing strings become the null object atom.
    Atom argv[5] = {toAtom(), uintToAtom(status), boolAtom(isRedirection(requestUrl, finalUrl)),
                    responseUrl ? stringToAtom(responseUrl) : kNullObjectAtom,
                    responseHeaders ? stringToAtom(responseHeaders) : kNullObjectAtom};
    const Multiname name(vm->publicNamespace, vm->internStringLatin1("dispatchHttpStatusEvent"));
    // This method has its own frame instead of using containingErrors. An error thrown by the
    // script method is caught here and goes no further: it is not reported, and the caller gets no
    // sign of it.
    ExceptionFrame frame(vm);
    try {
        toplevel()->callproperty(toAtom(), &name, 4, argv, vtable());
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

// The promise is made only when someone listens, and an error making it is the
// operation's as any other.
bool EventDispatcherObject::dispatchMediaEvent(String* type, bool bubbles, bool cancelable, String* uri,
                                               String* mediaType, String* relativePath) {
    // A promise is filled either from a URI with a relative path or from a stream. This form
    // leaves the stream null.
    return dispatchMediaPromiseEvent(type, bubbles, cancelable, uri, mediaType, relativePath, nullptr);
}

bool EventDispatcherObject::dispatchMediaStreamEvent(String* type, bool bubbles, bool cancelable,
                                                     ScriptObject* stream, String* mediaType) {
    // The stream form leaves the URI and the relative path null; the media type is common to both.
    return dispatchMediaPromiseEvent(type, bubbles, cancelable, nullptr, mediaType, nullptr, stream);
}

bool EventDispatcherObject::dispatchMediaPromiseEvent(String* type, bool bubbles, bool cancelable,
                                                      String* uri, String* mediaType, String* relativePath,
                                                      ScriptObject* stream) {
    // The listener test is repeated here because dispatchNewEvent makes its own only after the
    // fields exist, and the promise is one of the fields.
    if (!type || !hasListenersFor(core()->internString(type), false)) return false;
    // Declared outside the lambda so that the pointer is still at hand for the dispatch after the
    // frame has closed.
    MediaPromiseObject* promise = nullptr;
    const bool made = containingErrors([&] {
        promise = dynamic_cast<MediaPromiseObject*>(
            constructBlockClass(toplevel(), ClassBlock::Api, Api::vantor_media_MediaPromise::classIndex, {}));
        // The source is set before the event exists, so no listener can meet a promise without it.
        if (promise) promise->setSource(uri, mediaType, relativePath, stream);
        return promise != nullptr;
    });
    // Covers both an error, which has been reported by now, and a constructed object that is not a
    // MediaPromiseObject. No event is sent in either case.
    if (!made) return false;
    return dispatchAlongPathOf(EVENTS_CLASS(MediaEvent), type, bubbles, cancelable, {promise->toAtom()});
}

namespace {

// One start-composition dispatch at a time in the process: a listener that starts
// another composition gets no second event.
std::atomic<bool> startCompositionRunning{false};

}  // namespace

bool EventDispatcherObject::dispatchImeStartComposition(CompositionController* controller) {
    namespace IMEEvent = Api::vantor_events_IMEEvent;
    // Without a controller there is nobody to take the answer. The flag refuses a nested start,
    // also one on another dispatcher, since it is shared by the whole process.
    if (!controller || startCompositionRunning.load(std::memory_order_relaxed)) return false;
    // Brackets the delivery for the controller: beforeDelivery opens the composition, and finish
    // closes it from afterDelivery or, if that was not reached, from the destructor. With no
    // listener neither step runs, and the flag stays untouched.
    class Steps : public DeliverySteps {
    public:
        explicit Steps(CompositionController* controller) : m_controller(controller) {}
        // A script error ends the dispatch too.
        ~Steps() { finish(); }
        void beforeDelivery(EventObject*) override {
            // Set first, so that an error in the calls that follow is still answered by finish in
            // the destructor.
            m_began = true;
            startCompositionRunning.store(true, std::memory_order_relaxed);
            m_controller->compositionEventBegins();
        }
        void afterDelivery(EventObject* event) override {
            // The composition is closed before the client is read from the event and handed to the
            // controller. The destructor will call finish again, which then does nothing.
            finish();
            auto* imeEvent = static_cast<TextEventObject*>(event);
            m_controller->takeImeClient(IMEEvent::instance::call_get_imeClient(imeEvent));
        }

    private:
        void finish() {
            // Makes finish harmless to repeat, and keeps the destructor from ending a composition
            // that never began, as when nobody listened.
            if (!m_began) return;
            m_began = false;
            m_controller->compositionEventEnded();
            startCompositionRunning.store(false, std::memory_order_relaxed);
        }

        CompositionController* m_controller;
        bool m_began = false;
    } steps(controller);
    // The type is fixed, and the event neither bubbles nor can be cancelled. Its text starts empty
    // and its client null; the client is read back after the listeners had the chance to set it.
    return dispatchNewEvent(EVENTS_CLASS(IMEEvent), DispatchMode::AlongPath,
                            core()->internStringLatin1("imeStartComposition"), false, false,
                            {stringToAtom(core()->emptyString), kNullObjectAtom}, nullptr, &steps);
}

// ----- input events

bool EventDispatcherObject::targetIsA(uint32_t classIndex) {
    // Tests the object that events name as their target, which need not be this dispatcher itself.
    // The input operations use it to refuse targets of the wrong kind.
    return isApiInstance(toplevel(), eventTarget(), classIndex);
}

bool EventDispatcherObject::dispatchKeyboardEvent(String* type, bool bubbles, bool cancelable,
                                                  uint32_t charCode, uint32_t keyCode, uint32_t keyLocation,
                                                  const ModifierKeys& keys) {
    // Keys go only to interactive display objects and to StageText. Any other target gets no
    // event, and the caller sees the same false as for an event that was not prevented.
    if (!targetIsA(Api::vantor_display_InteractiveObject::classIndex) &&
        !targetIsA(Api::vantor_text_StageText::classIndex))
        return false;
    // The modifier order differs between classes: here controlKey comes before commandKey, while
    // the mouse, touch and gesture events take commandKey first. Copying a field list from one to
    // another would swap the two without a compile error.
    return dispatchAlongPathOf(EVENTS_CLASS(KeyboardEvent), type, bubbles, cancelable,
                               {uintToAtom(charCode), uintToAtom(keyCode), uintToAtom(keyLocation),
                                boolAtom(keys.ctrlKey), boolAtom(keys.altKey), boolAtom(keys.shiftKey),
                                boolAtom(keys.controlKey), boolAtom(keys.commandKey)});
}

bool EventDispatcherObject::dispatchFocusEvent(String* type, bool bubbles, bool cancelable,
                                               ScriptObject* relatedObject, bool shiftKey, uint32_t keyCode,
                                               String* direction) {
    // StageWebView is accepted here besides the two kinds that take keys, because focus can move
    // into it.
    if (!targetIsA(Api::vantor_display_InteractiveObject::classIndex) &&
        !targetIsA(Api::vantor_text_StageText::classIndex) &&
        !targetIsA(Api::vantor_media_StageWebView::classIndex))
        return false;
    // A missing direction is sent as the word "none", so listeners always find a string.
    String* towards = direction ? direction : core()->internStringLatin1("none");
    return dispatchAlongPathOf(
        EVENTS_CLASS(FocusEvent), type, bubbles, cancelable,
        {objectAtom(relatedObject), boolAtom(shiftKey), uintToAtom(keyCode), stringToAtom(towards)});
}

// Used when the related object exists but must not be shown. Listeners get a null related object
// and a flag saying that it is inaccessible, which sets this apart from a focus change without
// one. StageWebView is not among the targets accepted here.
bool EventDispatcherObject::dispatchFocusEventWithHiddenRelated(String* type, bool bubbles, bool cancelable,
                                                                String* direction) {
    if (!targetIsA(Api::vantor_display_InteractiveObject::classIndex) &&
        !targetIsA(Api::vantor_text_StageText::classIndex))
        return false;
    String* towards = direction ? direction : core()->internStringLatin1("none");
    class HideRelated : public DeliverySteps {
    public:
        // The flag is no constructor argument, so it has to be set before the first listener looks
        // at the event.
        void beforeDelivery(EventObject* event) override {
            Api::vantor_events_FocusEvent::instance::call_set_isRelatedObjectInaccessible(event, true);
        }
    } steps;
    // The related object is null, the shift key up and the key code 0: this form has no key press
    // to describe.
    return dispatchNewEvent(EVENTS_CLASS(FocusEvent), DispatchMode::AlongPath, type, bubbles, cancelable,
                            {kNullObjectAtom, kFalseAtom, uintToAtom(0), stringToAtom(towards)}, nullptr,
                            &steps);
}

const char* TouchPoint::touchIntent() const {
    // Pen is tested first, so a touch with both flags set counts as "pen". With neither set the
    // answer is "unknown", never null, which lets the caller intern it unchecked.
    if (flags & kByPen) return "pen";
    if (flags & kByEraser) return "eraser";
    return "unknown";
}

bool EventDispatcherObject::dispatchTouchEvent(String* type, bool bubbles, bool cancelable,
                                               const TouchPoint& touch, ScriptObject* relatedObject,
                                               const ModifierKeys& keys) {
    // Touches go to interactive display objects only; StageText, which takes keys and focus, is
    // refused here.
    if (!targetIsA(Api::vantor_display_InteractiveObject::classIndex)) return false;
    // Each event owns its samples, so the copy is made per event: the platform's buffer
    // lives only for the record's dispatch.
    class AttachPlatformSamples : public DeliverySteps {
    public:
        explicit AttachPlatformSamples(const TouchPoint& touch) : m_touch(touch) {}
        void beforeDelivery(EventObject* event) override {
            // An event that is not a TouchEventObject is left as it is and still delivered, only
            // without samples and button mask.
            auto* touchEvent = dynamic_cast<TouchEventObject*>(event);
            if (!touchEvent) return;
            // Both a buffer and a length above zero are needed. Otherwise nothing is attached, but
            // the button mask below is set all the same.
            if (m_touch.samples && m_touch.samplesLength) {
                // The length counts floats, not bytes or sample points: 12 means 12 floats copied.
                // Ownership of the copy moves to the event's samples with the call to
                // attachSamples.
                auto buffer = std::make_unique<float[]>(m_touch.samplesLength);
                std::copy_n(m_touch.samples, m_touch.samplesLength, buffer.get());
                touchEvent->samples().attachSamples(std::move(buffer), m_touch.samplesLength);
            }
            touchEvent->samples().setToolButtonMask(m_touch.toolButtonMask);
        }

    private:
        // A reference is enough, because the steps object does not outlive the caller's touch
        // record.
        const TouchPoint& m_touch;
    } steps(touch);
    AvmCore* vm = core();
    // These are 17 fields, the longest list here: with type, bubbles and cancelable they fill
    // kMostEventArguments exactly. One constructor argument, just before the cancelled flag, is
    // passed as null. The samples do not travel in this list but are attached by the steps above.
    return dispatchNewEvent(
        EVENTS_CLASS(TouchEvent), DispatchMode::AlongPath, type, bubbles, cancelable,
        {intToAtom(touch.touchPointID), boolAtom(touch.isPrimaryTouchPoint), vm->doubleToAtom(touch.localX),
         vm->doubleToAtom(touch.localY), vm->doubleToAtom(touch.sizeX), vm->doubleToAtom(touch.sizeY),
         vm->doubleToAtom(touch.pressure), objectAtom(relatedObject), boolAtom(keys.ctrlKey),
         boolAtom(keys.altKey), boolAtom(keys.shiftKey), boolAtom(keys.commandKey), boolAtom(keys.controlKey),
         vm->doubleToAtom(touch.timestamp), stringToAtom(vm->internStringLatin1(touch.touchIntent())),
         kNullObjectAtom, boolAtom(touch.isTouchPointCanceled())},
        nullptr, &steps);
}

// Writes the names of the phases set in the record into the caller's array and answers how many
// there are. The order is that of the table, not of the bits, so "begin" comes before "update" and
// "end" even when one record holds them all.
int GestureRecord::phaseNames(const char* (&names)[kMostPhases]) const {
    struct Named {
        Phase phase;
        const char* name;
    };
    constexpr Named kInOrder[] = {{kBegin, "begin"}, {kUpdate, "update"}, {kEnd, "end"}, {kAll, "all"}};
    int count = 0;
    for (const Named& named : kInOrder)
        if (phases & named.phase) names[count++] = named.name;
    // A record without a phase still counts as one entry, a null name. The caller's loop therefore
    // runs at least once, and such a gesture is sent as a single event with a null phase.
    if (count == 0) names[count++] = nullptr;
    return count;
}

bool EventDispatcherObject::dispatchGestureEvent(String* type, bool bubbles, bool cancelable,
                                                 const GestureRecord& gesture, const ModifierKeys& keys) {
    // As with touches, only interactive display objects receive gestures.
    if (!targetIsA(Api::vantor_display_InteractiveObject::classIndex)) return false;
    AvmCore* vm = core();
    const char* names[GestureRecord::kMostPhases];
    // One record may stand for several phases and becomes one event for each, sent in the order of
    // the names. A record with two phases gives two dispatches, and each of them tests for
    // listeners anew.
    const int count = gesture.phaseNames(names);
    // The values shared by all phases are made once before the loop; only the phase differs from
    // event to event.
    const Atom x = vm->doubleToAtom(gesture.localX);
    const Atom y = vm->doubleToAtom(gesture.localY);
    const Atom ctrl = boolAtom(keys.ctrlKey), alt = boolAtom(keys.altKey), shift = boolAtom(keys.shiftKey);
    const Atom command = boolAtom(keys.commandKey), control = boolAtom(keys.controlKey);
    bool prevented = false;
    for (int i = 0; i < count; ++i) {
        const Atom phase = names[i] ? stringToAtom(vm->internStringLatin1(names[i])) : kNullObjectAtom;
        // The type decides before the transform flag does: a press-and-tap is sent as its own
        // class even if isTransform is set. A record that is neither becomes a plain GestureEvent.
        if (equalsLatin1(type, "gesturePressAndTap")) {
            prevented = dispatchAlongPathOf(
                EVENTS_CLASS(PressAndTapGestureEvent), type, bubbles, cancelable,
                {phase, x, y, vm->doubleToAtom(gesture.tapLocalX), vm->doubleToAtom(gesture.tapLocalY), ctrl,
                 alt, shift, command, control});
        } else if (gesture.isTransform) {
            // The velocity comes last, after the modifier keys, and not with the other transform
            // values.
            prevented =
                dispatchAlongPathOf(EVENTS_CLASS(TransformGestureEvent), type, bubbles, cancelable,
                                    {phase, x, y, vm->doubleToAtom(gesture.scaleX),
                                     vm->doubleToAtom(gesture.scaleY), vm->doubleToAtom(gesture.rotation),
                                     vm->doubleToAtom(gesture.offsetX), vm->doubleToAtom(gesture.offsetY),
                                     ctrl, alt, shift, command, control, vm->doubleToAtom(gesture.velocity)});
        } else {
            prevented = dispatchAlongPathOf(EVENTS_CLASS(GestureEvent), type, bubbles, cancelable,
                                            {phase, x, y, ctrl, alt, shift, command, control});
        }
    }
    // The answer is that of the last phase sent. If the "begin" event was prevented and the "end"
    // event was not, the result is false.
    return prevented;
}

bool EventDispatcherObject::dispatchMouseEvent(String* type, bool bubbles, bool cancelable, double localX,
                                               double localY, ScriptObject* relatedObject,
                                               const ModifierKeys& keys, bool buttonDown, int32_t delta,
                                               int32_t clickCount) {
    if (!targetIsA(Api::vantor_display_InteractiveObject::classIndex)) return false;
    AvmCore* vm = core();
    // buttonDown and delta stand between the shift key and the command key, so the modifiers are
    // not one block here as they are in the touch and gesture events. The click count closes the
    // list.
    return dispatchAlongPathOf(
        EVENTS_CLASS(MouseEvent), type, bubbles, cancelable,
        {vm->doubleToAtom(localX), vm->doubleToAtom(localY), objectAtom(relatedObject),
         boolAtom(keys.ctrlKey), boolAtom(keys.altKey), boolAtom(keys.shiftKey), boolAtom(buttonDown),
         intToAtom(delta), boolAtom(keys.commandKey), boolAtom(keys.controlKey), intToAtom(clickCount)});
}

// ----- error-like events

String* EventDispatcherObject::formatMessage(int32_t errorId, String* a1, String* a2, String* a3) {
    // Arguments that a message does not need may be left out by the caller; all three are handed
    // on to the formatter in order.
    return core()->formatErrorMessageV(errorId, a1, a2, a3);
}

String* EventDispatcherObject::unhandledMessage(String* what) {
    // Wraps a class name or an event type in the general message for unhandled errors, which opens
    // every report line written here.
    return formatMessage(kUnhandledErrorId, what);
}

// The report that stands for an error-like event nobody heard: the message naming
// `what` (the event's class, or a script event's type), then `label` and `detail`
// (nothing for a null detail).
void EventDispatcherObject::writeUnhandledReport(String* what, const char* label, String* detail) {
    // With "ErrorEvent", " text=" and "disk full" the line is the unhandled message for ErrorEvent
    // followed by " text=disk full".
    String* line = core()->concatStrings(unhandledMessage(what), core()->newConstantStringLatin1(label));
    writeReportLine(detail ? core()->concatStrings(line, detail) : line);
}

void EventDispatcherObject::writeUnhandledReport(const char* className, const char* label, String* detail) {
    // The form for class names known at compile time; it makes a string of the name and leaves the
    // rest to the other overload.
    writeUnhandledReport(core()->newConstantStringLatin1(className), label, detail);
}

bool EventDispatcherObject::dispatchErrorEvent(String* type, bool bubbles, bool cancelable, String* text,
                                               int32_t errorId) {
    // The choice between event and report is made here, since an unheard error must not vanish.
    // The event is first offered to the uncaught-error listeners, and only if the report stands
    // after that is a line written.
    if (!hasListenersFor(core()->internString(type), false)) {
        if (reportStandsAfterOffer(EVENTS_CLASS(ErrorEvent), type, bubbles, cancelable,
                                   {stringToAtom(text), intToAtom(errorId)}))
            writeUnhandledReport("ErrorEvent", kTextLabel, text);
        return false;
    }
    // An error event is not sent to listeners without a text. The test comes after the unheard
    // case, where a null text still gives a report line that ends with its label.
    if (!text) return false;
    return dispatchAlongPathOf(EVENTS_CLASS(ErrorEvent), type, bubbles, cancelable,
                               {stringToAtom(text), intToAtom(errorId)});
}

bool EventDispatcherObject::dispatchErrorEventForId(String* type, bool bubbles, bool cancelable,
                                                    int32_t errorId) {
    // The text is the message for the id without arguments, and it is made whether or not somebody
    // listens.
    return dispatchErrorEvent(type, bubbles, cancelable, formatMessage(errorId), errorId);
}

bool EventDispatcherObject::dispatchSQLErrorEvent(String* type, ScriptObject* error, String* reportDetail) {
    if (!hasListenersFor(core()->internString(type), false)) {
        // The error object goes into the event, while the report line uses only reportDetail,
        // which listeners never get to see.
        if (reportStandsAfterOffer(EVENTS_CLASS(SQLErrorEvent), type, false, false, {objectAtom(error)}))
            writeUnhandledReport("SQLErrorEvent", " errorID=", reportDetail);
        return false;
    }
    return dispatchAlongPathOf(EVENTS_CLASS(SQLErrorEvent), type, false, false, {objectAtom(error)});
}

bool EventDispatcherObject::dispatchSQLEvent(String* type) {
    return dispatchAlongPathOf(EVENTS_CLASS(SQLEvent), type, false, false);
}

bool EventDispatcherObject::dispatchSQLUpdateEvent(String* type, String* table, double rowId) {
    // A missing table name becomes the null object atom. The row id travels as a double, so ids
    // above 2 to the power 53 may be rounded.
    return dispatchAlongPathOf(EVENTS_CLASS(SQLUpdateEvent), type, false, false,
                               {table ? stringToAtom(table) : kNullObjectAtom, core()->doubleToAtom(rowId)});
}

// Only an error object is dispatched or reported.
bool EventDispatcherObject::dispatchAsyncErrorEvent(String* type, bool bubbles, bool cancelable,
                                                    int32_t errorId, String* argument, Atom error,
                                                    String* argument2) {
    // Tested before any message is made. A number, a string or null as the error ends the
    // operation with neither event nor report.
    if (!isObjectAtom(error) || error == kNullObjectAtom) return false;
    // The second message argument stands after the error in the parameter list but directly after
    // the first one here.
    String* text = formatMessage(errorId, argument, argument2);
    if (!hasListenersFor(core()->internString(type), false)) {
        // Leaving early when the report does not stand saves turning the error into a string that
        // nobody would read.
        if (!reportStandsAfterOffer(EVENTS_CLASS(AsyncErrorEvent), type, bubbles, cancelable,
                                    {stringToAtom(text), error}))
            return false;
        // The detail is put together from two parts: a text "T" and an error that reads "E" end
        // the line with " text=T error=E".
        String* detail = core()->concatStrings(text, core()->newConstantStringLatin1(" error="));
        writeUnhandledReport("AsyncErrorEvent", kTextLabel,
                             core()->concatStrings(detail, core()->atomToErrorString(error)));
        return false;
    }
    return dispatchAlongPathOf(EVENTS_CLASS(AsyncErrorEvent), type, bubbles, cancelable,
                               {stringToAtom(text), error});
}

bool EventDispatcherObject::dispatchIOErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorId,
                                                 String* url) {
    // The two I/O forms differ only in the label before the resource; dispatchIOError does the
    // rest for both.
    return dispatchIOError(type, bubbles, cancelable, errorId, " URL: ", url);
}

bool EventDispatcherObject::dispatchIOErrorEventForFile(String* type, bool bubbles, bool cancelable,
                                                        int32_t errorId, String* path) {
    return dispatchIOError(type, bubbles, cancelable, errorId, " file: ", path);
}

// The report names only the error; the event's text also the resource.
bool EventDispatcherObject::dispatchIOError(String* type, bool bubbles, bool cancelable, int32_t errorId,
                                            const char* resourceLabel, String* resource) {
    String* message = formatMessage(errorId);
    String* text = message;
    // The resource is named only when a debugger is present and the name is not empty. A message
    // "M" with the path "a.txt" then becomes "M file: a.txt"; otherwise the event's text is the
    // bare message.
    if (core()->debugger && resource && resource->length() != 0) {
        text = core()->concatStrings(text, core()->newConstantStringLatin1(resourceLabel));
        text = core()->concatStrings(text, resource);
    }
    if (!hasListenersFor(core()->internString(type), false)) {
        // The uncaught-error listeners are offered the event with the longer text, and the report
        // line below falls back on the bare message.
        if (reportStandsAfterOffer(EVENTS_CLASS(IOErrorEvent), type, bubbles, cancelable,
                                   {stringToAtom(text), intToAtom(errorId)}))
            writeUnhandledReport("IOErrorEvent", kTextLabel, message);
        return false;
    }
    return dispatchAlongPathOf(EVENTS_CLASS(IOErrorEvent), type, bubbles, cancelable,
                               {stringToAtom(text), intToAtom(errorId)});
}

bool EventDispatcherObject::dispatchSecurityErrorEvent(int32_t errorId, String* argument1, String* argument2,
                                                       String* argument3) {
    // The caller cannot choose the type, and the event neither bubbles nor can be cancelled. The
    // string is interned already, so the listener test can use it directly.
    String* type = core()->internStringLatin1("securityError");
    // Unlike the I/O text, the report line repeats this one in full, arguments included.
    String* text = formatMessage(errorId, argument1, argument2, argument3);
    if (!hasListenersFor(type, false)) {
        if (reportStandsAfterOffer(EVENTS_CLASS(SecurityErrorEvent), type, false, false,
                                   {stringToAtom(text), intToAtom(errorId)}))
            writeUnhandledReport("SecurityErrorEvent", kTextLabel, text);
        return false;
    }
    return dispatchAlongPathOf(EVENTS_CLASS(SecurityErrorEvent), type, false, false,
                               {stringToAtom(text), intToAtom(errorId)});
}

bool EventDispatcherObject::isErrorLevelNetStatus(ScriptObject* info) {
    // Without an info object there is no level to read, and the status counts as an ordinary one.
    if (!info) return false;
    const Atom level = toplevel()->getPublicProperty(info->toAtom(), core()->internStringLatin1("level"));
    // The atom has to be tested first, because atomString expects a string and a script may have
    // put anything into "level". A number or a missing property is not an error level.
    return isStringAtom(level) && equalsLatin1(atomString(level), "error");
}

void EventDispatcherObject::reportUnhandledNetStatus(ScriptObject* info) {
    // The level is read once more, although both callers here have tested it, so the method writes
    // nothing for an ordinary status whoever calls it.
    if (!isErrorLevelNetStatus(info)) return;
    Toplevel* top = toplevel();
    const Atom code = top->getPublicProperty(info->toAtom(), core()->internStringLatin1("code"));
    // A code that is not a string gives no detail, and the line ends after "code=".
    writeUnhandledReport("NetStatusEvent", kLevelErrorLabel, isStringAtom(code) ? atomString(code) : nullptr);
}

// A script's ErrorEvent (or subclass) with a text names its type; a StatusEvent or a
// NetStatusEvent is reported only at level "error".
void EventDispatcherObject::reportUnhandledScriptEvent(EventObject* event) {
    // The property reads below run without a frame of this method's own, so an error raised by one
    // of them passes to the caller.
    Toplevel* top = toplevel();
    if (isApiInstance(toplevel(), event, Api::vantor_events_ErrorEvent::classIndex)) {
        const Atom text = top->getPublicProperty(event->toAtom(), core()->internStringLatin1("text"));
        // Both conditions come before the line is written: the text must be a string, and the
        // event, offered to the uncaught-error listeners, must leave the report standing.
        if (!isStringAtom(text) || !dispatchUnhandledAsUncaughtError(event)) return;
        // The event's type is named and not its class, so two scripts' error events of different
        // types can be told apart in the report. An event without a type is named by the core's
        // null string.
        writeUnhandledReport(event->type() ? event->type() : core()->nullString, kTextLabel,
                             atomString(text));
    } else if (isApiInstance(toplevel(), event, Api::vantor_events_StatusEvent::classIndex)) {
        const Atom level = top->getPublicProperty(event->toAtom(), core()->internStringLatin1("level"));
        // An ordinary status leaves here before it could be offered to the uncaught-error
        // listeners.
        if (!isStringAtom(level) || !equalsLatin1(atomString(level), "error")) return;
        if (!dispatchUnhandledAsUncaughtError(event)) return;
        // The code is read only after the offer, when it is certain that a line will be written.
        const Atom code = top->getPublicProperty(event->toAtom(), core()->internStringLatin1("code"));
        writeUnhandledReport("StatusEvent", kLevelErrorLabel,
                             isStringAtom(code) ? atomString(code) : nullptr);
    } else if (isApiInstance(toplevel(), event, Api::vantor_events_NetStatusEvent::classIndex)) {
        const Atom info = top->getPublicProperty(event->toAtom(), core()->internStringLatin1("info"));
        // The info must be a real object before atomObject may be used on it. The level test
        // stands last because it reads a property of that object.
        if (!isObjectAtom(info) || info == kNullObjectAtom || !isErrorLevelNetStatus(atomObject(info)))
            return;
        // reportUnhandledNetStatus reads the level and the code after the offer, so the line shows
        // the info as the uncaught-error listeners left it.
        if (dispatchUnhandledAsUncaughtError(event)) reportUnhandledNetStatus(atomObject(info));
    }
}

}  // namespace Quenvar
