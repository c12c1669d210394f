// The compiled bodies of NativeApplication. Every "invoke" and "browserInvoke" event
// dispatched on the application is kept in `queuedEvents` for good; a listener added
// for either type gets the earlier events of its type replayed on the next tick of a
// timer of its own, never inside the call that added it. The presence timer runs
// exactly while "userIdle" registrations are counted, and `bPresenceUserIsIdle` changes
// only in its tick, each change sending one event. A burst of network notices gives
// one "networkChange" two seconds after its last notice.

#include <climits>

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.utils.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/display/window/WindowObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/TimerEventObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "api/utils/TimerObject.h"
#include "avm1/actions/ActionList.h"
#include "player/script/PlayerCodeContext.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace NativeApplication = vantor_desktop_NativeApplication;
namespace NativeWindow = vantor_display_NativeWindow;
namespace EventDispatcher = vantor_events_EventDispatcher;
namespace Event = vantor_events_Event;
namespace Timer = vantor_utils_Timer;

namespace {

namespace App = NativeApplication::instance;

// In seconds, like the two limits below: the timer code multiplies by 1000, so the default of 300
// gives a first presence check after 300000 milliseconds.
constexpr int32_t kDefaultIdleThreshold = 300;
constexpr int32_t kLeastIdleThreshold = 5;
// The largest threshold times 1000 is 86400000, well inside an int32_t, so the presence check can
// turn a full threshold into a timer delay without wrapping.
constexpr int32_t kGreatestIdleThreshold = 86400;
// While the user counts as idle, presence is checked this often.
constexpr int32_t kIdleCheckPeriod = 500;
// In milliseconds, unlike the thresholds above: it goes to the timer as it stands.
constexpr double kNetworkChangeDelay = 2000;

// A null type answers false, so it falls through the special cases of the listener methods and
// reaches the dispatcher unchanged. The texts are compared by content.
bool isInvocationType(MethodEnv* env, String* type) {
    return type && (type->equals(bodies::poolString(env, strings::invoke)) ||
                    type->equals(bodies::poolString(env, strings::browserInvoke)));
}

// Guards the counting of presence registrations, both when a listener is added and when it is
// removed; the two methods must agree on it or the count would drift.
bool isUserIdleType(MethodEnv* env, String* type) {
    return type && type->equals(bodies::poolString(env, strings::userIdle));
}

// Application and runtime content may reach the application object; code without a
// security context of its own counts as application content.
bool callerMayReachTheApplication(MethodEnv* env) {
    // The cast gives null both when there is no code context and when the context is of another
    // kind; either way `caller` ends as null and the call is let through.
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(env->core()->codeContext());
    const coreplayer::SecurityContext* caller = context ? context->securityContext() : nullptr;
    return !caller || caller->sandboxType == coreplayer::SecurityContext::kApplication ||
           caller->sandboxType == coreplayer::SecurityContext::kRuntime;
}

// The timer comes back stopped: the callers store it and attach their listener before they start
// it. A repeat count of 1 gives a single tick, for replays and network notices; 0 lets the
// presence timer tick until it is stopped.
TimerObject* newTimer(MethodEnv* env, double delay, int32_t repeatCount) {
    return static_cast<TimerObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, Timer::classIndex,
                            {env->core()->doubleToAtom(delay), intToAtom(repeatCount)}));
}

// `type` is an index into the string pool, not a text. A new event object is built for each call,
// so no two dispatches share one.
EventObject* newPlainEvent(MethodEnv* env, uint32_t type) {
    return static_cast<EventObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, Event::classIndex,
                            {stringToAtom(bodies::poolString(env, type)), kFalseAtom, kFalseAtom}));
}

// Calling toAtom() through a null pointer is not possible, so an absent listener is stored as the
// null atom; the replay turns that atom back into a null pointer.
Atom objectOrNull(ScriptObject* object) {
    return object ? object->toAtom() : kNullObjectAtom;
}

// The file types of the application descriptor: the element children of its
// `fileTypes` element, each read in the descriptor's default namespace.
class DescriptorFileTypes {
public:
    // The descriptor must not be null and must be an XML object: the cast is unchecked and the
    // body reads from it at once. The methods that build this class test for null first.
    DescriptorFileTypes(MethodEnv* env, ScriptObject* descriptor)
        : m_env(env), m_descriptor(static_cast<XMLObject*>(descriptor)) {
        // The descriptor's own namespace qualifies the names looked up later. In a document that
        // declares a default namespace, a name in no namespace would match none of its elements.
        m_namespace = m_descriptor->_namespace(kNullObjectAtom, 0);
    }

    // The first file type whose extension, lower-cased, is `extension`; ArgumentError
    // 2004 when none is.
    Atom find(String* extension) {
        // Only the descriptor's side is lower-cased here, so the argument must already be in lower
        // case: a listed "TXT" is found by "txt", while asking for "TXT" finds nothing and throws.
        XMLListObject* types = fileTypes();
        for (uint32_t i = 0; i < types->numItems(); ++i) {
            const Atom fileType = types->getUintProperty(i);
            if (text(child(fileType, strings::extension))->toLowerCase()->equals(extension)) return fileType;
        }
        m_env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    // Makes the same comparison as find() but answers false instead of throwing, also when the
    // descriptor lists no file types. The argument must be in lower case here too.
    bool knows(String* extension) {
        XMLListObject* types = fileTypes();
        for (uint32_t i = 0; i < types->numItems(); ++i)
            if (text(child(types->getUintProperty(i), strings::extension))->toLowerCase()->equals(extension))
                return true;
        return false;
    }
    // Accepts a single element or a list, because a lookup returns a list even for one match. That
    // lets the result of one lookup be the parent of the next, as with the sizes inside `icon`.
    Atom child(Atom parent, uint32_t name) {
        const Atom qualified = qualifiedName(name);
        auto* object = atomObject(parent);
        if (auto* list = dynamic_cast<XMLListObject*>(object)) return list->child(qualified);
        return static_cast<XMLObject*>(object)->child(qualified);
    }
    // Like child(), but matches element nodes alone. On a list it gathers the matches from the
    // items of that list; no match gives an empty list, not null.
    Atom elementsOf(Atom parent, uint32_t name) {
        const Atom qualified = qualifiedName(name);
        auto* object = atomObject(parent);
        if (auto* list = dynamic_cast<XMLListObject*>(object)) return list->elements(qualified);
        return static_cast<XMLObject*>(object)->elements(qualified);
    }
    // An empty list converts to the empty text, so a file type that lacks the element asked for
    // needs no special case.
    String* text(Atom value) { return m_env->core()->convertToString(value); }

private:
    Atom qualifiedName(uint32_t name) {
        // The first atom is the receiver, which the argument count leaves out: three atoms are
        // laid out and 2 is passed, for the namespace and the local name.
        Atom arguments[3] = {kNullObjectAtom, m_namespace, stringToAtom(bodies::poolString(m_env, name))};
        return static_cast<ClassClosure*>(m_env->toplevel()->builtinClass(Toplevel::kQNameClass))
            ->construct(2, arguments);
    }
    // Walks the descriptor anew on each call, which is why the loops above keep the result in a
    // local. Without a `fileTypes` element the inner list is empty, its elements are too, and the
    // loops do not run.
    XMLListObject* fileTypes() {
        const Atom element = m_descriptor->child(qualifiedName(strings::fileTypes));
        return static_cast<XMLListObject*>(
            atomObject(static_cast<XMLListObject*>(atomObject(element))
                           ->elements(stringToAtom(m_env->core()->newStringLatin1("*")))));
    }

    // Plain pointers, not owned. The objects of this class are locals or temporaries of one method
    // body and do not outlive the call.
    MethodEnv* m_env;
    XMLObject* m_descriptor;
    Atom m_namespace = kNullObjectAtom;
};

// The four default-application methods ask this before they look at the extension. Where it
// answers false, even a null or unknown extension gives null, false or no action instead of an
// error. A true answer also means that a descriptor was there to check against.
bool defaultApplicationsApply(ApplicationObject* self, MethodEnv* env) {
    auto* cls = static_cast<ApplicationClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, NativeApplication::classIndex));
    return NativeApplication::statics::call_get_supportsDefaultApplication(cls) &&
           App::call_get_applicationDescriptor(self) != nullptr;
}

// The extension lower-cased and checked against the descriptor's file types.
String* knownExtension(ApplicationObject* self, String* extension, MethodEnv* env) {
    // Must come before toLowerCase(), which is called through this pointer.
    if (!extension) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    String* lowered = extension->toLowerCase();
    // Throws for an extension the descriptor does not list, so reaching the return means it is
    // known. The lowered text is what the callers need, since the descriptor lookup does not lower
    // its argument.
    App::call_verifyKnownExtension(self, lowered);
    return lowered;
}

}  // namespace

// ----- the class

Atom vantor_desktop_NativeApplication_cinit(ApplicationClass* self, MethodEnv* env) {
    namespace Statics = NativeApplication::statics;
    // The defaults go in first; stored later, they would overwrite the values worked out below.
    Statics::storeSlotDefaults(self, env);
    // The platform's answers are asked for once, while the class is set up, and kept in static
    // slots. The three static getters just read them, so a later change on the platform would not
    // show.
    Statics::set_private_supportsMenu_(self, Statics::call_private_initSupportsMenu(self));
    Statics::set_private_supportsDockIcon_(self, Statics::call_private_initSupportsDockIcon(self));
    Statics::set_private_supportsSystemTrayIcon_(self,
                                                 Statics::call_private_initSupportsSystemTrayIcon(self));
    // Kept in the letter case it arrives in; isSetAsDefaultApplication lowers a copy when it
    // compares paths.
    Statics::set_private_thisApplicationPath_(self, Statics::call_private_initThisApplicationPath(self));
    return kUndefinedAtom;
}

ApplicationObject* vantor_desktop_NativeApplication_statics_get_nativeApplication(ApplicationClass* self,
                                                                                  MethodEnv* env) {
    // Checked on each read, not just the first, so an instance made for a permitted caller is not
    // handed to another one.
    if (!callerMayReachTheApplication(env))
        bodies::throwWithMessage(env, Toplevel::kErrorClass,
                                 bodies::poolString(env, strings::onlyApplication));
    // The single instance is made on first use. The creating call is expected to fill the slot,
    // which is read again below, as its result is not used here.
    if (!NativeApplication::statics::get_private_instance_(self))
        NativeApplication::statics::call_private_createSingleton_(self);
    return static_cast<ApplicationObject*>(NativeApplication::statics::get_private_instance_(self));
}

bool vantor_desktop_NativeApplication_statics_get_supportsMenu(ApplicationClass* self, MethodEnv*) {
    return NativeApplication::statics::get_private_supportsMenu_(self);
}

bool vantor_desktop_NativeApplication_statics_get_supportsDockIcon(ApplicationClass* self, MethodEnv*) {
    return NativeApplication::statics::get_private_supportsDockIcon_(self);
}

bool vantor_desktop_NativeApplication_statics_get_supportsSystemTrayIcon(ApplicationClass* self, MethodEnv*) {
    return NativeApplication::statics::get_private_supportsSystemTrayIcon_(self);
}

// ----- construction and listeners

Atom vantor_desktop_NativeApplication_iinit(ApplicationObject* self, MethodEnv* env) {
    // The slot defaults come first, then the fields with other starting values, then the base
    // constructor, and the listeners last. By the time a notice or a key can arrive, the queue and
    // the threshold are in place.
    App::storeSlotDefaults(self, env);
    App::set_private_nPresenceIdleThreshold(self, kDefaultIdleThreshold);
    App::set_private_queuedEvents(self, ArrayClass::of(env->toplevel())->newArray(0));
    App::set_private_timers(self, bodies::newPlainObject(env->toplevel())->toAtom());
    NativeApplication::constructBase(self, nullptr, env);
    // Reading the method as a property gives a function bound to this object, which can be handed
    // over and called later without naming the application again. The two key handlers are fetched
    // the same way.
    const Atom onNetworkChange = eventBodies::getProperty(
        env, self->toAtom(), multinames::private_vantor_desktop_NativeApplication_onNetworkChange);
    App::call_private_registerClosures(self, atomObject(onNetworkChange));
    String* keyDown = bodies::poolString(env, strings::keyDown);
    const Atom onKeyDownCapture = eventBodies::getProperty(
        env, self->toAtom(), multinames::private_vantor_desktop_NativeApplication_onKeyDownCapture);
    // The lowest possible priority puts this handler behind the other capture listeners on the
    // application, so a script can cancel the key before a menu sees it. The reference is strong,
    // so the registration itself keeps the handler alive.
    App::call_addEventListener(self, keyDown, atomObject(onKeyDownCapture), true, INT_MIN, false);
    const Atom onKeyDownBubble = eventBodies::getProperty(
        env, self->toAtom(), multinames::private_vantor_desktop_NativeApplication_onKeyDownBubble);
    // The second handler hears the same key outside the capture phase. When a menu takes the key
    // in the capture handler, propagation stops there and this one is not reached.
    App::call_addEventListener(self, keyDown, atomObject(onKeyDownBubble), false, INT_MIN, false);
    return kUndefinedAtom;
}

// An invocation listener gets its replay from a timer of its own; a "userIdle"
// registration is counted, and the first starts the presence timer.
Atom vantor_desktop_NativeApplication_instance_addEventListener(ApplicationObject* self, String* p_type,
                                                                ScriptObject* p_listener, bool p_useCapture,
                                                                int32_t p_priority, bool p_useWeakReference,
                                                                MethodEnv* env) {
    namespace Replay = NativeApplication::activation::addEventListener;
    // Each call for one of these types schedules a replay of its own, even when the same listener
    // is added again.
    if (isInvocationType(env, p_type)) {
        TimerObject* timer = newTimer(env, 0, 1);
        ArrayObject* queued = static_cast<ArrayObject*>(App::get_private_queuedEvents(self));
        // A copy, because the listener is registered below at once and hears new events live. With
        // two events queued now and a third sent before the tick, it hears the third live and then
        // the first two from the copy; reading the queue itself on the tick would deliver the
        // third twice. The argument of newArray reserves room, and the pushes set the length.
        ArrayObject* snapshot = ArrayClass::of(env->toplevel())->newArray(queued->getLength());
        for (uint32_t i = 0; i < queued->getLength(); ++i) {
            Atom item = queued->getUintProperty(i);
            snapshot->push(&item, 1);
        }
        atomObject(App::get_private_timers(self))->setAtomProperty(timer->toAtom(), timer->toAtom());
        MethodFrameScope frame(env->core(), env);
        // The replay runs after this call has returned, so it can use none of these locals. What
        // it needs goes into the activation's slots, which the closure body reads back by the same
        // slot names; a slot added on one side must be added on the other.
        ScriptObject* activation = aotNewActivation(env);
        activation->setSlotAtom(Replay::type, stringToAtom(p_type));
        activation->setSlotAtom(Replay::listener, objectOrNull(p_listener));
        activation->setSlotAtom(Replay::useCapture, boolToAtom(p_useCapture));
        activation->setSlotAtom(Replay::priority, intToAtom(p_priority));
        activation->setSlotAtom(Replay::useWeakReference, boolToAtom(p_useWeakReference));
        activation->setSlotAtom(Replay::application, self->toAtom());
        activation->setSlotAtom(Replay::timer, timer->toAtom());
        activation->setSlotAtom(Replay::snapshot, snapshot->toAtom());
        ScriptObject* replay = bodies::closureOver(
            env, NativeApplication::closure::addEventListener_replayQueuedEvents, self, activation);
        EventDispatcher::instance::call_addEventListener(timer, bodies::poolString(env, strings::timer),
                                                         replay, false, 0, false);
        Timer::instance::call_start(timer);
    } else if (isUserIdleType(env, p_type)) {
        // Only the first registration makes a timer; later ones share it. At the default threshold
        // it first ticks after 300 * 1000 = 300000 milliseconds.
        if (App::get_private_nPresenceListeners(self) == 0) {
            TimerObject* presence = newTimer(env, double(App::call_get_idleThreshold(self)) * 1000, 0);
            // Stored before the start, since the tick looks here for the timer whose delay it sets
            // and removeEventListener looks here for the one to stop.
            App::set_private_presenceChangeTimer(self, presence);
            const Atom check = eventBodies::getProperty(
                env, self->toAtom(),
                multinames::private_vantor_desktop_NativeApplication_onCheckForPresenceChange);
            EventDispatcher::instance::call_addEventListener(
                presence, bodies::poolString(env, strings::timer), atomObject(check), false, 0, false);
            Timer::instance::call_start(presence);
        }
        // The total and the record for this listener and capture flag go up together.
        // removeEventListener lowers the total only after the record confirms the same pair.
        App::set_private_nPresenceListeners(self, App::get_private_nPresenceListeners(self) + 1);
        self->countPresenceRegistration(p_listener, p_useCapture);
    }
    // Runs for every type, the special ones included. Naming the base class reaches the
    // dispatcher's own version instead of coming back to this override.
    self->EventDispatcherObject::addEventListener(p_type, p_listener, p_useCapture, p_priority,
                                                  p_useWeakReference);
    return kUndefinedAtom;
}

// On the replay timer's tick: the listener hears every earlier event of its type, in
// dispatch order, through a dispatcher of its own whose target is the application.
Atom vantor_desktop_NativeApplication_closure_addEventListener_replayQueuedEvents(Atom, ScriptObject*,
                                                                                  MethodEnv* env) {
    namespace Replay = NativeApplication::activation::addEventListener;
    // The slots were filled by addEventListener when it made this closure; the casts below rely on
    // the types it stored there.
    ScriptObject* activation = bodies::activationOf(env);
    auto* application =
        static_cast<ApplicationObject*>(atomObject(activation->getSlotAtom(Replay::application)));
    String* type = atomString(activation->getSlotAtom(Replay::type));
    const Atom listenerAtom = activation->getSlotAtom(Replay::listener);
    ScriptObject* listener = listenerAtom == kNullObjectAtom ? nullptr : atomObject(listenerAtom);
    const bool useCapture = activation->getSlotAtom(Replay::useCapture) == kTrueAtom;
    // Sending the old events through the application itself would make its other listeners hear
    // them again. This dispatcher holds just the one new listener.
    auto* dispatcher = static_cast<EventDispatcherObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, EventDispatcher::classIndex, {application->toAtom()}));
    dispatcher->addEventListener(type, listener, useCapture,
                                 int32_t(atomInteger(activation->getSlotAtom(Replay::priority))),
                                 activation->getSlotAtom(Replay::useWeakReference) == kTrueAtom);
    auto* snapshot = static_cast<ArrayObject*>(atomObject(activation->getSlotAtom(Replay::snapshot)));
    const uint32_t length = snapshot->getLength();
    for (uint32_t i = 0; i < length; ++i) {
        const Atom item = snapshot->getUintProperty(i);
        // An array can hold values of other kinds and the cast below is unchecked, so each item is
        // tested first. The test stands before the flag is raised, so its error leaves the flag
        // down.
        if (!isApiInstance(env->toplevel(), atomObject(item), Event::classIndex))
            env->toplevel()->throwTypeError(ErrorId::TypeCoercionFailed, env->core()->convertToString(item),
                                            env->core()->newStringLatin1("vantor.events.Event"));
        // While this is up, dispatchEvent on the application adds nothing to `queuedEvents`, so an
        // event the listener sends on from inside a replay is not queued a second time.
        App::set_private_inDispatchInvokeEvent(application, true);
        try {
            EventDispatcher::instance::call_dispatchEvent(dispatcher,
                                                          static_cast<EventObject*>(atomObject(item)));
        } catch (const ScriptThrow&) {
            // A flag left up would stop later invocation events from being queued. The error still
            // goes on to the caller, and the remaining events of the snapshot are not delivered.
            App::set_private_inDispatchInvokeEvent(application, false);
            throw;
        }
        App::set_private_inDispatchInvokeEvent(application, false);
    }
    dispatcher->removeEventListener(type, listener, useCapture);
    atomObject(App::get_private_timers(application))
        ->setAtomProperty(activation->getSlotAtom(Replay::timer), kNullObjectAtom);
    return kUndefinedAtom;
}

// Only a listener with a counted "userIdle" registration lowers the count, so
// removing one that was never added leaves the presence timer as it is.
Atom vantor_desktop_NativeApplication_instance_removeEventListener(ApplicationObject* self, String* p_type,
                                                                   ScriptObject* p_listener,
                                                                   bool p_useCapture, MethodEnv* env) {
    // The type test must stay on the left: the second call changes the record, so it must not run
    // for other event types.
    if (isUserIdleType(env, p_type) && self->uncountPresenceRegistration(p_listener, p_useCapture)) {
        const int32_t count = App::get_private_nPresenceListeners(self) - 1;
        // With two registrations the first removal leaves 1 and the timer runs on; the second
        // leaves 0 and stops it. The stored count is held at zero or above.
        App::set_private_nPresenceListeners(self, count < 0 ? 0 : count);
        if (count == 0) {
            if (TimerObject* presence = static_cast<TimerObject*>(App::get_private_presenceChangeTimer(self)))
                Timer::instance::call_stop(presence);
            // Clearing the slot tells a check still in progress that there is no timer left to
            // set. The next first registration makes a new one.
            App::set_private_presenceChangeTimer(self, nullptr);
        }
    }
    self->EventDispatcherObject::removeEventListener(p_type, p_listener, p_useCapture);
    return kUndefinedAtom;
}

bool vantor_desktop_NativeApplication_instance_dispatchEvent(ApplicationObject* self, ScriptObject* p_object,
                                                             MethodEnv* env) {
    auto* p_event = static_cast<EventObject*>(p_object);
    // During a replay both the null check and the queueing are skipped, and the event goes
    // straight to the dispatcher body.
    if (!App::get_private_inDispatchInvokeEvent(self)) {
        // The type is read from the event on the next line, so null has to be refused first.
        if (!p_event) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
        if (isInvocationType(env, Event::instance::call_get_type(p_event))) {
            Atom entry = p_event->toAtom();
            // Queued before it is dispatched: a listener added while this event is being delivered
            // finds it in its snapshot, and an error thrown by a listener does not lose it.
            static_cast<ArrayObject*>(App::get_private_queuedEvents(self))->push(&entry, 1);
        }
    }
    // Calls the dispatcher's body directly, since going through the application's own
    // dispatchEvent would come back here.
    return vantor_events_EventDispatcher_instance_dispatchEvent(self, p_event, env);
}

// ----- windows and keys

Atom vantor_desktop_NativeApplication_instance_activate(ApplicationObject* self, ScriptObject* p_window,
                                                        MethodEnv* env) {
    if (!App::call_private_isRootPlayer_(self)) return kUndefinedAtom;
    ScriptObject* opened = App::call_get_openedWindows(self);
    if (!opened) return kUndefinedAtom;
    auto* windows = static_cast<ArrayObject*>(opened);
    // The last visible window in list order wins: with A visible, B hidden and C visible, this
    // ends as C. It matters only when the caller names no window.
    Atom lastVisible = kNullObjectAtom;
    const uint32_t length = windows->getLength();
    for (uint32_t i = 0; i < length; ++i) {
        const Atom item = windows->getUintProperty(i);
        if (AvmCore::toBoolean(eventBodies::getProperty(env, item, multinames::visible))) lastVisible = item;
    }
    // A window given by the caller is used whether or not it is visible. If none is given and none
    // is visible, null is passed on and the activation is still requested.
    ScriptObject* window = p_window;
    if (!window && lastVisible != kNullObjectAtom) {
        // Items of the list are plain atoms, so the chosen one is checked to be a window before it
        // is handed on as one.
        if (!isApiInstance(env->toplevel(), atomObject(lastVisible), NativeWindow::classIndex))
            env->toplevel()->throwTypeError(ErrorId::TypeCoercionFailed,
                                            env->core()->convertToString(lastVisible),
                                            env->core()->newStringLatin1("vantor.display.NativeWindow"));
        window = atomObject(lastVisible);
    }
    App::call_private_activate_(self, window);
    return kUndefinedAtom;
}

// After every other capture listener: a menu that knows the key takes the event.
Atom vantor_desktop_NativeApplication_instance_private_onKeyDownCapture_(ApplicationObject* self,
                                                                         ScriptObject* p_object,
                                                                         MethodEnv* env) {
    auto* p_event = static_cast<EventObject*>(p_object);
    // A key that an earlier listener has cancelled is left alone, so scripts can keep a shortcut
    // from the menus.
    if (Event::instance::call_isDefaultPrevented(p_event)) return kUndefinedAtom;
    auto* applicationClass = static_cast<ApplicationClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, NativeApplication::classIndex));
    // At most one menu is asked. Where the platform has an application menu, that one is used and
    // window menus are not looked at; otherwise it is the active window's, if windows can have
    // menus. With neither, the key travels on untouched.
    ScriptObject* menu = nullptr;
    if (NativeApplication::statics::call_get_supportsMenu(applicationClass)) {
        menu = App::call_get_menu(self);
    } else if (ScriptObject* active = App::call_get_activeWindow(self)) {
        auto* windowClass =
            static_cast<WindowClass*>(blockClass(env->toplevel(), ClassBlock::Api, NativeWindow::classIndex));
        if (NativeWindow::statics::call_get_supportsMenu(windowClass))
            menu = NativeWindow::instance::call_get_menu(static_cast<WindowObject*>(active));
    }
    // Both calls are needed: preventDefault marks the key as used for whoever checks it later, and
    // stopPropagation keeps it from travelling further.
    if (menu && App::call_private_menuPerformKeyEquivalent_(self, menu, p_event)) {
        Event::instance::call_preventDefault(p_event);
        Event::instance::call_stopPropagation(p_event);
    }
    return kUndefinedAtom;
}

Atom vantor_desktop_NativeApplication_instance_private_onKeyDownBubble_(ApplicationObject* self,
                                                                        ScriptObject* p_object, MethodEnv*) {
    auto* p_event = static_cast<EventObject*>(p_object);
    // Reached only for keys no menu has taken. One cancelled on the way is not offered, and the
    // result of the offer is not used.
    if (!Event::instance::call_isDefaultPrevented(p_event)) App::call_performKeyEquivalent(self, p_event);
    return kUndefinedAtom;
}

// ----- network changes and presence

// A notice while the timer waits starts its two seconds again.
Atom vantor_desktop_NativeApplication_instance_private_onNetworkChange(ApplicationObject* self,
                                                                       MethodEnv* env) {
    if (auto* pending = static_cast<TimerObject*>(App::get_private_networkChangeTimer(self))) {
        // Notices at 0, 1.5 and 3 seconds therefore give a single event at 5 seconds.
        Timer::instance::call_set_delay(pending, kNetworkChangeDelay);
        return kUndefinedAtom;
    }
    TimerObject* timer = newTimer(env, kNetworkChangeDelay, 1);
    // Stored before the start, so that the next notice finds this timer and does not make a second
    // one.
    App::set_private_networkChangeTimer(self, timer);
    MethodFrameScope frame(env->core(), env);
    ScriptObject* activation = aotNewActivation(env);
    activation->setSlotAtom(NativeApplication::activation::private_onNetworkChange::application,
                            self->toAtom());
    ScriptObject* dispatch = bodies::closureOver(
        env, NativeApplication::closure::private_onNetworkChange_dispatchNetworkChange, self, activation);
    EventDispatcher::instance::call_addEventListener(timer, bodies::poolString(env, strings::timer), dispatch,
                                                     false, 0, false);
    Timer::instance::call_start(timer);
    return kUndefinedAtom;
}

Atom vantor_desktop_NativeApplication_closure_private_onNetworkChange_dispatchNetworkChange(Atom,
                                                                                            ScriptObject*,
                                                                                            MethodEnv* env) {
    auto* application = static_cast<ApplicationObject*>(atomObject(bodies::activationOf(env)->getSlotAtom(
        NativeApplication::activation::private_onNetworkChange::application)));
    // Cleared before the event is sent: a notice that arrives while listeners run must start a new
    // timer, not set the delay of one that has already had its single tick.
    App::set_private_networkChangeTimer(application, nullptr);
    App::call_dispatchEvent(application, newPlainEvent(env, strings::networkChange));
    return kUndefinedAtom;
}

// The next check is timed for the moment the threshold would be crossed; while the
// user counts as idle it comes every half second.
Atom vantor_desktop_NativeApplication_instance_private_onCheckForPresenceChange(ApplicationObject* self,
                                                                                ScriptObject*,
                                                                                MethodEnv* env) {
    // These ask again on each use, because time passes and listeners run between the steps below.
    // A listener may even change the threshold, and the last step then sees the new value.
    auto sinceLastInput = [&] { return App::call_get_timeSinceLastUserInput(self); };
    auto threshold = [&] { return App::call_get_idleThreshold(self); };
    // Both values are in seconds: with a threshold of 300 and the last input 120 seconds ago, the
    // next check comes in 180000 milliseconds. The result is zero or less once the threshold is
    // reached, and the idle branches replace it.
    int32_t delay = AvmCore::doubleToInt32((double(threshold()) - double(sinceLastInput())) * 1000);
    if (App::get_private_bPresenceUserIsIdle(self)) {
        if (sinceLastInput() < threshold()) {
            // The flag changes before the event goes out, here and in the idle case, so an error
            // from a listener does not make the next tick announce the same change again.
            App::set_private_bPresenceUserIsIdle(self, false);
            App::call_dispatchEvent(self, newPlainEvent(env, strings::userPresent));
        } else {
            delay = kIdleCheckPeriod;
        }
    } else if (sinceLastInput() >= threshold()) {
        App::set_private_bPresenceUserIsIdle(self, true);
        App::call_dispatchEvent(self, newPlainEvent(env, strings::userIdle));
        delay = kIdleCheckPeriod;
    }
    // Fetched only now, because a listener called above may have removed the last "userIdle"
    // registration, which stops the timer and clears this slot.
    if (auto* presence = static_cast<TimerObject*>(App::get_private_presenceChangeTimer(self))) {
        // Input can arrive between the first reading and the branches. If 310 idle seconds gave
        // -10000 and the user then returned, the next check is set a whole threshold away instead
        // of at a negative delay.
        if (delay < 0) delay = AvmCore::doubleToInt32(double(threshold()) * 1000);
        Timer::instance::call_set_delay(presence, double(delay));
    }
    return kUndefinedAtom;
}

int32_t vantor_desktop_NativeApplication_instance_get_idleThreshold(ApplicationObject* self, MethodEnv*) {
    return App::get_private_nPresenceIdleThreshold(self);
}

// Outside the root player the value is ignored.
Atom vantor_desktop_NativeApplication_instance_set_idleThreshold(ApplicationObject* self, int32_t p_value,
                                                                 MethodEnv* env) {
    if (!App::call_private_isRootPlayer_(self)) return kUndefinedAtom;
    // Both ends are allowed: 5 and 86400 are accepted, 4 and 86401 throw. As the root player test
    // comes first, a value outside the range raises no error elsewhere.
    if (p_value < kLeastIdleThreshold || p_value > kGreatestIdleThreshold)
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    // A presence timer that is already waiting keeps its present delay; the new threshold counts
    // from its next tick.
    App::set_private_nPresenceIdleThreshold(self, p_value);
    return kUndefinedAtom;
}

// ----- file types and the default application

Atom vantor_desktop_NativeApplication_instance_verifyKnownExtension(ApplicationObject* self,
                                                                    String* p_extension, MethodEnv* env) {
    if (!p_extension) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    String* extension = p_extension->toLowerCase();
    // Refused before the descriptor is read, so this extension is turned down even when the
    // descriptor lists it.
    if (extension->equals(bodies::poolString(env, strings::hesk)))
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    ScriptObject* descriptor = App::call_get_applicationDescriptor(self);
    if (!descriptor) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    if (!DescriptorFileTypes(env, descriptor).knows(extension))
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    return kUndefinedAtom;
}

namespace {

// The text of the element `field` of the file type of `extension` (not lower-cased).
String* knownExtensionField(ApplicationObject* self, String* extension, uint32_t field, MethodEnv* env) {
    // The descriptor is fetched for each call, and null is ruled out before the lookup object
    // dereferences it. An unknown extension throws inside find(), while a known one without the
    // field gives the empty text.
    ScriptObject* descriptor = App::call_get_applicationDescriptor(self);
    if (!descriptor) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    DescriptorFileTypes types(env, descriptor);
    return types.text(types.child(types.find(extension), field));
}

}  // namespace

String* vantor_desktop_NativeApplication_instance_getKnownExtensionName(ApplicationObject* self,
                                                                        String* p_extension, MethodEnv* env) {
    return knownExtensionField(self, p_extension, strings::name, env);
}

String* vantor_desktop_NativeApplication_instance_getKnownExtensionContentType(ApplicationObject* self,
                                                                               String* p_extension,
                                                                               MethodEnv* env) {
    return knownExtensionField(self, p_extension, strings::contentType, env);
}

// Always four texts, 16, 32, 48 and 128 pixels; a size the descriptor does not list is
// the empty text.
ScriptObject* vantor_desktop_NativeApplication_instance_getKnownExtensionIcons(ApplicationObject* self,
                                                                               String* p_extension,
                                                                               MethodEnv* env) {
    ScriptObject* descriptor = App::call_get_applicationDescriptor(self);
    if (!descriptor) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    DescriptorFileTypes types(env, descriptor);
    // The result is a list, empty when the file type has no `icon` element; the four lookups below
    // then find nothing and each gives the empty text.
    const Atom icon = types.child(types.find(p_extension), strings::icon);
    ArrayObject* icons = ArrayClass::of(env->toplevel())->newArray(4);
    for (const uint32_t size :
         {strings::image16x16, strings::image32x32, strings::image48x48, strings::image128x128}) {
        // An empty text still takes its place in the array, because the sizes are told apart by
        // position alone: index 0 is 16 pixels and index 3 is 128.
        Atom path = stringToAtom(types.text(types.elementsOf(icon, size)));
        icons->push(&path, 1);
    }
    return icons;
}

String* vantor_desktop_NativeApplication_instance_getDefaultApplication(ApplicationObject* self,
                                                                        String* p_extension, MethodEnv* env) {
    // The order matters: where default applications do not apply, the answer is null before the
    // extension is looked at.
    if (!defaultApplicationsApply(self, env)) return nullptr;
    return App::call_private_getDefaultApplication_(self, knownExtension(self, p_extension, env));
}

bool vantor_desktop_NativeApplication_instance_isSetAsDefaultApplication(ApplicationObject* self,
                                                                         String* p_extension,
                                                                         MethodEnv* env) {
    if (!defaultApplicationsApply(self, env)) return false;
    String* extension = knownExtension(self, p_extension, env);
    auto* cls = static_cast<ApplicationClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, NativeApplication::classIndex));
    String* thisApplication = NativeApplication::statics::get_private_thisApplicationPath_(cls);
    // With a bundle identifier the platform half decides, and it is also given the file type's
    // name. Without one the answer comes from comparing paths below.
    if (NativeApplication::statics::call_private_hasBundleIdentifier_(cls))
        return App::call_private_isSetAsDefaultApplication_(self, thisApplication, extension,
                                                            App::call_getKnownExtensionName(self, extension));
    // Both paths are lowered, so a difference in letter case alone still counts as the same
    // application.
    String* mine = thisApplication ? thisApplication->toLowerCase() : nullptr;
    String* current = App::call_private_getDefaultApplication_(self, extension);
    if (current && current->length() > 0) current = current->toLowerCase();
    // A missing path on either side gives false, and an empty current path does not equal a
    // non-empty one.
    return current && mine && current->equals(mine);
}

Atom vantor_desktop_NativeApplication_instance_setAsDefaultApplication(ApplicationObject* self,
                                                                       String* p_extension, MethodEnv* env) {
    if (!defaultApplicationsApply(self, env)) return kUndefinedAtom;
    String* extension = knownExtension(self, p_extension, env);
    // The name, content type and icons are read before the platform call begins, so an error in
    // any of these lookups leaves the registration untouched. The lookups need the lowered
    // extension, not the one the caller passed.
    App::call_private_setAsDefaultApplication_(self, extension,
                                               App::call_getKnownExtensionName(self, extension),
                                               App::call_getKnownExtensionContentType(self, extension),
                                               App::call_getKnownExtensionIcons(self, extension));
    return kUndefinedAtom;
}

Atom vantor_desktop_NativeApplication_instance_removeAsDefaultApplication(ApplicationObject* self,
                                                                          String* p_extension,
                                                                          MethodEnv* env) {
    if (!defaultApplicationsApply(self, env)) return kUndefinedAtom;
    String* extension = knownExtension(self, p_extension, env);
    // Goes on only if this application is the current default, so another application's
    // registration is left as it is.
    if (!App::call_isSetAsDefaultApplication(self, extension)) return kUndefinedAtom;
    // Passes the same four values as setAsDefaultApplication does, read again from the descriptor;
    // nothing is remembered from the time of registration.
    App::call_private_removeAsDefaultApplication_(self, extension,
                                                  App::call_getKnownExtensionName(self, extension),
                                                  App::call_getKnownExtensionContentType(self, extension),
                                                  App::call_getKnownExtensionIcons(self, extension));
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
