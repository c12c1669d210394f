// The bodies of the test listeners.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ApiCallsPackage.vantor.events.h"
#include "ListenersCode.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/GestureEventObject.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/MouseEventObject.h"
#include "api/events/TextEventObject.h"
#include "api/events/TouchEventObject.h"
#include "api/media/MediaPromiseObject.h"
#include "api/net/NetStreamObject.h"
#include "tests/api/ListenerLog.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

namespace {

// Gives the test listeners native bodies that write what they receive into the ListenerLog of the
// current thread, where a test reads it back. The Recorder bodies first call record, which logs
// the listener's name and the event's fields and hands back the event or null; some then act on
// the event, its target or its current target. Because recording comes first, the log shows the
// event as it was before that action. The log also carries input: the `removed`, `added`,
// `addedType`, `addedPriority` and `focusTarget` members are only read here, so a test sets them
// before it dispatches.
std::string latin1(Quenvar::String* string) {
    if (!string) return "null";
    std::string text;
    for (int32_t i = 0; i < string->length(); ++i) text += char(string->charAt(i));
    return text;
}

// A plain gesture gives just its phase; a transform gesture adds scale, rotation, offset and
// velocity in that order. With phase "update", scale 1.5 by 1, rotation 90, offset 3 by 0 and
// velocity 0 the text is "Transform update 1.5,1 90 3,0 0".
std::string describeGesture(GestureEventObject* gesture) {
    namespace Gesture = abcblock::Api::vantor_events_GestureEvent::instance;
    namespace Transform = abcblock::Api::vantor_events_TransformGestureEvent::instance;
    const std::string phase = latin1(Gesture::get_private_m_phase(gesture));
    auto* transform = dynamic_cast<TransformGestureEventObject*>(gesture);
    if (!transform) return "Gesture " + phase;
    const auto number = [](double value) {
        std::string text = std::to_string(value);
        // std::to_string writes six decimals, so the zeros cut here lie behind the point at most:
        // 1.5 goes from "1.500000" to "1.5", and 10 from "10.000000" to "10.", whose point the
        // next line drops. Values smaller than the sixth decimal come out as 0.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    return "Transform " + phase + " " + number(Transform::get_private_m_scaleX(transform)) + "," +
           number(Transform::get_private_m_scaleY(transform)) + " " +
           number(Transform::get_private_m_rotation(transform)) + " " +
           number(Transform::get_private_m_offsetX(transform)) + "," +
           number(Transform::get_private_m_offsetY(transform)) + " " +
           number(Transform::get_private_m_velocity(transform));
}

// Logs one listener call. The name is logged for whatever arrives; the rest needs an EventObject
// with a type, so `calls` can be longer than the other lists. The result is null when the value is
// no EventObject, and callers have to test for that.
EventObject* record(const char* name, Atom event) {
    ListenerLog& log = ListenerLog::ofThisThread();
    log.calls.push_back(name);
    auto* object = isObjectAtom(event) ? dynamic_cast<EventObject*>(atomObject(event)) : nullptr;
    if (object && object->type()) {
        Quenvar::String* type = object->type();
        std::string text;
        for (int32_t i = 0; i < type->length(); ++i) text += char(type->charAt(i));
        // These four lists grow together, so one index in types, targets, currentTargets and
        // phases means the same event. Current target and phase belong to the listener now
        // running, which is why they are copied here and not read from the event after the
        // dispatch.
        log.types.push_back(text);
        log.targets.push_back(object->get_target());
        log.currentTargets.push_back(object->get_currentTarget());
        log.phases.push_back(object->get_eventPhase());
        if (auto* mouse = dynamic_cast<MouseEventObject*>(object)) {
            const StagePoint point = mouse->stagePoint();
            // Touch events append to stagePoints too, so an index here counts mouse and touch
            // events together. The local points are kept apart: mouseLocalPoints for the mouse,
            // localPoints for touches.
            log.stagePoints.emplace_back(point.x, point.y);
            log.mouseLocalPoints.emplace_back(mouse->get_localX(), mouse->get_localY());
            namespace Mouse = abcblock::Api::vantor_events_MouseEvent::instance;
            ScriptObject* related = Mouse::get_private_m_relatedObject(mouse);
            // Mouse, focus and touch events share relatedObjects. An event without a related
            // object still adds an entry, the null object, so the list keeps step with the events
            // that feed it.
            log.relatedObjects.push_back(related ? related->toAtom() : kNullObjectAtom);
            log.clickCounts.push_back(Mouse::get_private_m_clickCount(mouse));
        }
        if (auto* gesture = dynamic_cast<GestureEventObject*>(object))
            log.gestures.push_back(describeGesture(gesture));
        if (auto* key = dynamic_cast<KeyboardEventObject*>(object)) {
            namespace Keyboard = abcblock::Api::vantor_events_KeyboardEvent::instance;
            // Character code, key code and key location, with " shift" added only while shift is
            // down: codes 65 and 65 at location 0 with shift give "65 65 0 shift".
            std::string fields = std::to_string(key->get_charCode()) + " " +
                                 std::to_string(Keyboard::get_private_m_keyCode(key)) + " " +
                                 std::to_string(Keyboard::get_private_m_keyLocation(key));
            if (key->get_shiftKey()) fields += " shift";
            log.keys.push_back(std::move(fields));
        }
        // From here on several events are told apart by their class index in the Api block and not
        // by a C++ cast. The accessors take the EventObject itself, so this test has to come
        // before any of them reads a field.
        if (isApiInstance(object->toplevel(), object,
                          abcblock::Api::vantor_events_AccelerometerEvent::classIndex)) {
            namespace Accelerometer = abcblock::Api::vantor_events_AccelerometerEvent::instance;
            log.accelerations.push_back({Accelerometer::get_private_m_timestamp(object),
                                         Accelerometer::get_private_m_accelerationX(object),
                                         Accelerometer::get_private_m_accelerationY(object),
                                         Accelerometer::get_private_m_accelerationZ(object)});
        }
        if (isApiInstance(object->toplevel(), object,
                          abcblock::Api::vantor_events_DeviceRotationEvent::classIndex)) {
            namespace Rotation = abcblock::Api::vantor_events_DeviceRotationEvent::instance;
            // Timestamp, roll, pitch and yaw come first and the quaternion's elements follow, so
            // an event with a four-element quaternion logs eight numbers and one without an array
            // logs four.
            std::vector<double> fields{
                Rotation::get_private_m_timestamp(object), Rotation::get_private_m_roll(object),
                Rotation::get_private_m_pitch(object), Rotation::get_private_m_yaw(object)};
            ScriptObject* held = Rotation::get_private_m_quaternion(object);
            if (ArrayObject* quaternion = held ? held->asArray() : nullptr)
                for (uint32_t i = 0; i < quaternion->getLength(); ++i)
                    fields.push_back(object->core()->toNumber(quaternion->getUintProperty(i)));
            log.rotations.push_back(std::move(fields));
        }
        if (isApiInstance(object->toplevel(), object,
                          abcblock::Api::vantor_events_GeolocationEvent::classIndex)) {
            namespace Position = abcblock::Api::vantor_events_GeolocationEvent::instance;
            // The timestamp comes last here, whereas accelerations and rotations start with it.
            log.positions.push_back(
                {Position::get_private_m_latitude(object), Position::get_private_m_longitude(object),
                 Position::get_private_m_altitude(object), Position::get_private_m_horizontalAccuracy(object),
                 Position::get_private_m_verticalAccuracy(object), Position::get_private_m_speed(object),
                 Position::get_private_m_heading(object), Position::get_private_m_timestamp(object)});
        }
        if (isApiInstance(object->toplevel(), object, abcblock::Api::vantor_events_FocusEvent::classIndex)) {
            namespace Focus = abcblock::Api::vantor_events_FocusEvent::instance;
            ScriptObject* related = Focus::get_private_m_relatedObject(object);
            // Goes into the list that mouse and touch events fill as well; focusKeyCodes holds
            // focus events alone, so the two indices agree only when no mouse or touch event was
            // logged.
            log.relatedObjects.push_back(related ? related->toAtom() : kNullObjectAtom);
            log.focusKeyCodes.push_back(Focus::get_private_m_keyCode(object));
        }
        if (isApiInstance(object->toplevel(), object,
                          abcblock::Api::vantor_events_NetStatusEvent::classIndex)) {
            const Atom info =
                abcblock::Api::vantor_events_NetStatusEvent::instance::get_private_m_info(object);
            std::string fields;
            // Only members that are strings are joined, in this fixed order and without their
            // names: code "NetStream.Play.Start" and level "status" give "NetStream.Play.Start
            // status". A missing member leaves no gap, so a word's place does not tell which
            // member it came from.
            for (const char* member : {"code", "level", "description", "details"}) {
                const Atom value = isObjectAtom(info)
                                       ? atomObject(info)->getAtomProperty(
                                             object->core()->internStringLatin1(member)->toAtom())
                                       : kUndefinedAtom;
                if (isStringAtom(value)) fields += (fields.empty() ? "" : " ") + latin1(atomString(value));
            }
            // Pushed even when the info is no object, as an empty text, while statusMembers gets
            // an entry only for an object. The two lists can therefore differ in length.
            log.statusInfos.push_back(std::move(fields));
            if (isObjectAtom(info)) {
                AvmCore* vm = object->core();
                const auto member = [&](const char* name) {
                    return atomObject(info)->getAtomProperty(vm->internStringLatin1(name)->toAtom());
                };
                // The code stands first without a name, and the members below follow as "
                // name=value" when they are defined. Code "X" with index 3 gives "X index=3";
                // without a string code the text starts with the space. Unlike above, values of
                // other types than string are converted and kept.
                std::string members = isStringAtom(member("code")) ? latin1(atomString(member("code"))) : "";
                for (const char* name : {"message", "messageID", "neighbor", "peerID", "from", "fromLocal",
                                         "index", "requestID", "object", "name", "group"}) {
                    const Atom value = member(name);
                    if (!isUndefinedAtom(value))
                        members += std::string(" ") + name + "=" + latin1(vm->convertToString(value));
                }
                log.statusMembers.push_back(std::move(members));
            }
        }
        const auto textOrNull = [](Quenvar::String* text) {
            return text ? latin1(text) : std::string("null");
        };
        if (isApiInstance(object->toplevel(), object,
                          abcblock::Api::vantor_events_StageVideoEvent::classIndex)) {
            namespace Video = abcblock::Api::vantor_events_StageVideoEvent::instance;
            // Status, color space and codec info of a video event. Availability events write to
            // the same list with availability, reason and driver, so a test sees both kinds in the
            // order they arrived.
            log.videoStates.push_back(textOrNull(Video::get_private_m_status(object)) + " " +
                                      textOrNull(Video::get_private_m_colorSpace(object)) + " " +
                                      textOrNull(Video::get_codecInfo(object)));
        }
        if (isApiInstance(object->toplevel(), object,
                          abcblock::Api::vantor_events_StageVideoAvailabilityEvent::classIndex)) {
            namespace Availability = abcblock::Api::vantor_events_StageVideoAvailabilityEvent::instance;
            log.videoStates.push_back(textOrNull(Availability::get_private_m_availability(object)) + " " +
                                      textOrNull(Availability::get_reason(object)) + " " +
                                      textOrNull(Availability::get_driver(object)));
        }
        if (isApiInstance(object->toplevel(), object, abcblock::Api::vantor_events_SyncEvent::classIndex)) {
            ScriptObject* list =
                abcblock::Api::vantor_events_SyncEvent::instance::get_private_m_changeList(object);
            // A missing list, or one that is no array, leaves `changes` null. The loop then does
            // not run and the event still logs one empty text.
            ArrayObject* changes = list ? list->asArray() : nullptr;
            std::string infos;
            for (uint32_t i = 0; changes && i < changes->getLength(); ++i) {
                const Atom info = changes->getUintProperty(i);
                std::string fields;
                for (const char* member : {"name", "code", "oldValue"}) {
                    const Atom value = isObjectAtom(info)
                                           ? atomObject(info)->getAtomProperty(
                                                 object->core()->internStringLatin1(member)->toAtom())
                                           : kUndefinedAtom;
                    // Undefined members are skipped and others converted, so a numeric old value
                    // shows as well. Changes {name "score", code "change"} and {name "x", code
                    // "delete", oldValue 5} become "score change, x delete 5".
                    if (value != kUndefinedAtom)
                        fields +=
                            (fields.empty() ? "" : " ") + latin1(object->core()->convertToString(value));
                }
                infos += (infos.empty() ? "" : ", ") + fields;
            }
            log.syncChanges.push_back(std::move(infos));
        }
        if (auto* textEvent = dynamic_cast<TextEventObject*>(object)) {
            namespace Text = abcblock::Api::vantor_events_TextEvent::instance;
            // Text is kept as 16-bit units, since latin1 would narrow each character to a char and
            // lose those above 255. A null text and an empty one both log an empty string.
            std::u16string units;
            if (Quenvar::String* text = Text::get_private_m_text(textEvent))
                for (int32_t i = 0; i < text->length(); ++i) units += char16_t(text->charAt(i));
            log.texts.push_back(std::move(units));
        }
        if (auto* touch = dynamic_cast<TouchEventObject*>(object)) {
            namespace Touch = abcblock::Api::vantor_events_TouchEvent::instance;
            const StagePoint point = touch->stagePoint();
            log.stagePoints.emplace_back(point.x, point.y);
            log.localPoints.emplace_back(touch->get_localX(), touch->get_localY());
            log.touchPoints.emplace_back(Touch::get_private_m_touchPointID(touch),
                                         Touch::get_private_m_isPrimaryTouchPoint(touch));
            ScriptObject* related = Touch::get_private_m_relatedObject(touch);
            log.relatedObjects.push_back(related ? related->toAtom() : kNullObjectAtom);
            ByteArrayObject* bytes = ByteArrayObject::create(touch->toplevel());
            touch->getSamples(bytes, false);
            // Reading starts at the array's position, so it is set back to the beginning after
            // getSamples has filled the bytes. The loop takes four bytes per float and leaves a
            // shorter remainder alone: 12 bytes make three floats.
            bytes->set_position(0);
            std::vector<float> floats;
            while (bytes->get_bytesAvailable() >= 4) floats.push_back(float(bytes->readFloat()));
            log.touchSamples.push_back(std::move(floats));
            // One bit per tool button, button 0 lowest: buttons 0 and 2 down give 1 + 4 = 5.
            uint8_t buttons = 0;
            for (int32_t index = 0; index < 8; ++index)
                if (touch->isToolButtonDown(index)) buttons |= uint8_t(1u << index);
            log.toolButtons.push_back(buttons);
        }
    }
    // An event without a type is returned too, although only the listener's name was logged for
    // it.
    return object;
}

// The object of `value` when it is one of class `Object`; null otherwise.
template <class Object>
Object* objectOf(Atom value) {
    // No object, the null object and an object of another class all give null, so a caller needs a
    // single test before it uses the result.
    return isObjectAtom(value) && value != kNullObjectAtom ? dynamic_cast<Object*>(atomObject(value))
                                                           : nullptr;
}

// The event's current target when it is a dispatcher.
EventDispatcherObject* currentDispatcher(EventObject* event) {
    // A null event is accepted, so bodies can pass on record's result unchecked. A dispatcher in
    // return also means that the event was not null.
    const Atom target = event ? event->get_currentTarget() : kNullObjectAtom;
    return isObjectAtom(target) && target != kNullObjectAtom
               ? dynamic_cast<EventDispatcherObject*>(atomObject(target))
               : nullptr;
}

}  // namespace

// The bodies a, b, c and d differ only in the name they log, which lets a test register several
// listeners and read their order from `calls`.
Atom test_events_Recorder_instance_a(ScriptObject*, Atom p_event, MethodEnv*) {
    record("a", p_event);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_b(ScriptObject*, Atom p_event, MethodEnv*) {
    record("b", p_event);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_c(ScriptObject*, Atom p_event, MethodEnv*) {
    record("c", p_event);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_d(ScriptObject*, Atom p_event, MethodEnv*) {
    record("d", p_event);
    return kUndefinedAtom;
}

// The call is logged before the error is thrown, so a test can tell a listener that ran and failed
// from one that was not reached.
Atom test_events_Recorder_instance_thrower(ScriptObject*, Atom p_event, MethodEnv* env) {
    record("thrower", p_event);
    env->toplevel()->throwError(ErrorId::InvalidParam);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_propagationStopper(ScriptObject*, Atom p_event, MethodEnv*) {
    // stopPropagation here and stopImmediatePropagation in `stopper` differ in nothing but that
    // call, so tests can compare their effect on the listeners that remain.
    if (EventObject* event = record("propagationStopper", p_event)) event->stopPropagation();
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_stopper(ScriptObject*, Atom p_event, MethodEnv*) {
    if (EventObject* event = record("stopper", p_event)) event->stopImmediatePropagation();
    return kUndefinedAtom;
}

// Acts only when record hands back an event; for other values the name in the log is the whole
// effect.
Atom test_events_Recorder_instance_preventer(ScriptObject*, Atom p_event, MethodEnv*) {
    if (EventObject* event = record("preventer", p_event)) event->preventDefault();
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_remover(ScriptObject*, Atom p_event, MethodEnv*) {
    EventObject* event = record("remover", p_event);
    // Takes the listener off the current target while that target is still dispatching. `removed`
    // goes to atomObject without a test, so it has to hold an object by then. The event needs no
    // test of its own, because currentDispatcher finds nothing for a null event.
    if (EventDispatcherObject* dispatcher = currentDispatcher(event))
        dispatcher->removeListener(event->type(), atomObject(ListenerLog::ofThisThread().removed), false);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_detacher(ScriptObject*, Atom p_event, MethodEnv*) {
    EventObject* event = record("detacher", p_event);
    // Uses the target and not the current target: a listener on a container removes the child
    // where the event began, not the container. A target without a parent stays as it is.
    auto* child = objectOf<DisplayObject>(event ? event->get_target() : kNullObjectAtom);
    if (ContainerObject* parent = child ? child->get_parent() : nullptr) parent->removeChild(child);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_closer(ScriptObject*, Atom p_event, MethodEnv*) {
    EventObject* event = record("closer", p_event);
    // Closes the stream from inside a listener that the stream itself is calling; for a current
    // target of another class nothing is closed.
    if (auto* stream = objectOf<NetStreamObject>(event ? event->get_currentTarget() : kNullObjectAtom))
        stream->close();
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_focuser(ScriptObject*, Atom p_event, MethodEnv*) {
    EventObject* event = record("focuser", p_event);
    auto* target = objectOf<DisplayObject>(event ? event->get_target() : kNullObjectAtom);
    // A target that is null or not on a stage gives a null stage here, and the focus is then left
    // alone.
    auto* stage = dynamic_cast<StageObject*>(target ? target->get_stage() : nullptr);
    const Atom focus = ListenerLog::ofThisThread().focusTarget;
    // A `focusTarget` of zero, or one that holds no object, passes null to set_focus.
    if (stage) stage->set_focus(focus ? objectOf<ScriptObject>(focus) : nullptr);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_inserter(ScriptObject*, Atom p_event, MethodEnv*) {
    EventObject* event = record("inserter", p_event);
    // Inserts text while the event is still being handled and keeps the answer. insertAnswers gets
    // an entry only when the current target is an InteractiveObject, so it can be shorter than the
    // list of calls.
    if (auto* interactive = objectOf<InteractiveObject>(event ? event->get_currentTarget() : kNullObjectAtom))
        ListenerLog::ofThisThread().insertAnswers.push_back(interactive->insertText(u"again"));
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_redispatcher(ScriptObject*, Atom p_event, MethodEnv*) {
    EventObject* event = record("redispatcher", p_event);
    // The new event has the same type and goes to the same dispatcher, so the listeners registered
    // there can run again inside this call, before the outer dispatch goes on.
    if (EventDispatcherObject* dispatcher = currentDispatcher(event))
        dispatcher->dispatchPlainEvent(event->type());
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_targetRedispatcher(ScriptObject*, Atom p_event, MethodEnv* env) {
    EventObject* event = record("targetRedispatcher", p_event);
    const Atom target = event ? event->get_target() : kNullObjectAtom;
    auto* dispatcher = isObjectAtom(target) && target != kNullObjectAtom
                           ? dynamic_cast<EventDispatcherObject*>(atomObject(target))
                           : nullptr;
    // A null event ends here as well, because its target was taken as the null object, so the type
    // read below comes from a real event.
    if (!dispatcher) return kUndefinedAtom;
    // Constructs an event of the script class itself, with the old type and false for both other
    // arguments, and sends it through the dispatchEvent method. `redispatcher` uses
    // dispatchPlainEvent on the current target instead.
    auto* plain = static_cast<EventObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, abcblock::Api::vantor_events_Event::classIndex,
                            {stringToAtom(event->type()), kFalseAtom, kFalseAtom}));
    abcblock::Api::vantor_events_EventDispatcher::instance::call_dispatchEvent(dispatcher, plain);
    return kUndefinedAtom;
}

// A FileListEvent's text also names the URL of each of its files.
Atom test_events_Recorder_instance_describer(ScriptObject*, Atom p_event, MethodEnv* env) {
    EventObject* event = record("describer", p_event);
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    // The event's own string conversion is the start of the text, and the blocks below append to
    // it by event class. Data and length are copied together, so a zero character does not cut the
    // text short.
    Utf8StringHolder text(core->convertToString(p_event));
    std::string description(text.data, size_t(text.length));
    // Looks a public name up through the value's vtable, as script code would, so declared members
    // such as an array's length are found.
    const auto property = [&](Atom object, const char* name) {
        const Multiname multiname(core->publicNamespaces, core->internStringLatin1(name));
        return toplevel->getproperty(object, &multiname, toplevel->toVTable(object));
    };
    if (event && isApiInstance(toplevel, event, abcblock::Api::vantor_events_FileListEvent::classIndex)) {
        const Atom files = property(p_event, "files");
        // The label is written even for an empty list, so " files:" alone means that the event
        // carried no file.
        description += " files:";
        const uint32_t count = uint32_t(core->toInt32(property(files, "length")));
        for (uint32_t i = 0; i < count; ++i) {
            Utf8StringHolder url(
                core->convertToString(property(atomObject(files)->getUintProperty(i), "url")));
            description += " " + std::string(url.data, size_t(url.length));
        }
    }
    // The response headers of an HTTP status event, as "name: value" each.
    if (event && isApiInstance(toplevel, event, abcblock::Api::vantor_events_HTTPStatusEvent::classIndex)) {
        const Atom headers = property(p_event, "responseHeaders");
        const uint32_t count = uint32_t(core->toInt32(property(headers, "length")));
        // No label for an empty list, unlike the files above. One header gives " headers:
        // Content-Type: text/html"; further ones follow after a space.
        if (count) description += " headers:";
        for (uint32_t i = 0; i < count; ++i) {
            const Atom header = atomObject(headers)->getUintProperty(i);
            Utf8StringHolder name(core->convertToString(property(header, "name")));
            Utf8StringHolder value(core->convertToString(property(header, "value")));
            description += " " + std::string(name.data, size_t(name.length)) + ": " +
                           std::string(value.data, size_t(value.length));
        }
    }
    // What the MediaPromise of a MediaEvent stands for.
    if (event && isApiInstance(toplevel, event, abcblock::Api::vantor_events_MediaEvent::classIndex)) {
        const Atom promise = property(p_event, "data");
        auto* media =
            isObjectAtom(promise) ? dynamic_cast<MediaPromiseObject*>(atomObject(promise)) : nullptr;
        // Tests for null first, so a missing string reads "null" and is not handed to the holder.
        const auto show = [&](Quenvar::String* text) {
            if (!text) return std::string("null");
            Utf8StringHolder bytes(text);
            return std::string(bytes.data, size_t(bytes.length));
        };
        // Keeps the promise itself besides its description, so a test can go on to use it. A value
        // that is no MediaPromiseObject adds neither.
        if (media) ListenerLog::ofThisThread().promises.push_back(promise);
        if (media)
            description += " promise: mediaType=" + show(media->get_mediaType()) +
                           " uri=" + show(media->getURI()) +
                           " relativePath=" + show(media->get_relativePath()) +
                           (media->getMediaStreamObject() ? " stream" : " no stream");
    }
    // The token and the payload's entries (as name=value, in enumeration order) of a
    // RemoteNotificationEvent.
    if (event &&
        isApiInstance(toplevel, event, abcblock::Api::vantor_events_RemoteNotificationEvent::classIndex)) {
        const auto show = [&](Atom value) {
            Utf8StringHolder bytes(core->convertToString(value));
            return std::string(bytes.data, size_t(bytes.length));
        };
        description += " tokenId=" + show(property(p_event, "tokenId"));
        const Atom data = property(p_event, "data");
        description += " data=";
        if (!isObjectAtom(data) || data == kNullObjectAtom) description += "null";
        // nextNameIndex(0) gives the first entry and a result of 0 ends the walk. Null data starts
        // at 0, so the loop is skipped and "null" stands; an object without entries leaves "
        // data=" bare; one entry a with value 1 gives " data={a=1}".
        for (int index = isObjectAtom(data) && data != kNullObjectAtom ? atomObject(data)->nextNameIndex(0)
                                                                       : 0;
             index > 0; index = atomObject(data)->nextNameIndex(index))
            description += "{" + show(atomObject(data)->nextName(index)) + "=" +
                           show(atomObject(data)->nextValue(index)) + "}";
    }
    // The socket a server socket accepted, for the test to keep.
    if (event &&
        isApiInstance(toplevel, event, abcblock::Api::vantor_events_ServerSocketConnectEvent::classIndex))
        ListenerLog::ofThisThread().acceptedSockets.push_back(property(p_event, "socket"));
    // Reached for every value, events or not, so each call that gets this far adds exactly one
    // description.
    ListenerLog::ofThisThread().descriptions.push_back(description);
    return kUndefinedAtom;
}

Atom test_events_Recorder_instance_adder(ScriptObject*, Atom p_event, MethodEnv* env) {
    EventObject* event = record("adder", p_event);
    const Atom target = event ? event->get_currentTarget() : kNullObjectAtom;
    ListenerLog& log = ListenerLog::ofThisThread();
    // Adds the listener during the dispatch. Its type and priority come from the log and not from
    // the event, so a test can add one for the type being dispatched or for another.
    if (auto* dispatcher = isObjectAtom(target) && target != kNullObjectAtom
                               ? dynamic_cast<EventDispatcherObject*>(atomObject(target))
                               : nullptr)
        dispatcher->addListener(env->core()->internStringLatin1(log.addedType.c_str()), atomObject(log.added),
                                false, log.addedPriority, false);
    return kUndefinedAtom;
}

Atom test_events_HttpStatusRecorder_instance_dispatchHttpStatusEvent(EventDispatcherObject*,
                                                                     uint32_t p_status, bool p_redirected,
                                                                     Quenvar::String* p_responseLocation,
                                                                     Quenvar::String* p_headers, MethodEnv*) {
    // Null becomes "null", so a missing location can be told from an empty one. Status 404, not
    // redirected, with neither location nor headers logs "404 false null null".
    auto textOf = [](Quenvar::String* string) {
        std::string text = string ? "" : "null";
        for (int32_t i = 0; string && i < string->length(); ++i) text += char(string->charAt(i));
        return text;
    };
    ListenerLog::ofThisThread().httpStatusCalls.push_back(
        std::to_string(p_status) + " " + (p_redirected ? "true " : "false ") + textOf(p_responseLocation) +
        " " + textOf(p_headers));
    return kUndefinedAtom;
}

// Stands in for dispatchEvent: the event is logged under "refused" and an error is thrown, so a
// test can see both what was sent and how the sender takes the failure. A null event is turned
// into the null object, because record takes an atom.
bool test_events_RefusingDispatcher_instance_dispatchEvent(EventDispatcherObject*, ScriptObject* p_event,
                                                           MethodEnv* env) {
    record("refused", p_event ? p_event->toAtom() : kNullObjectAtom);
    env->toplevel()->throwError(ErrorId::InvalidParam);
    return false;
}

}  // namespace abcblock::Listeners::code
