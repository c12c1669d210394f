/*
 * Turns a script listener added or removed into an entry where the player looks for that event
 * type. listenerAdded and listenerRemoved take the same path: counted input types first, then the
 * type as a Broadcast, then the dispatcher's player, and last the render registry, a frame
 * registry or one of the weak lists. The counts and the render registry are told of each listener,
 * while the others hold a dispatcher once. Both calls belong after the dispatcher's own listeners
 * have changed, because a removal asks whether one of the type is left.
 */
#include "player/input/BroadcastListeners.h"

#include <algorithm>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "api/display/FrameLabelObject.h"
#include "api/events/EventDispatcherObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

namespace {

// The registering types; every other type registers nowhere.
enum class Broadcast : uint8_t {
    None,
    Activate,
    Deactivate,
    Throttle,
    AllComplete,
    Render,
    // The order counts from here on: both entry points send whatever is `>= EnterFrame` to the
    // frame registries. A type put before this one goes to listFor instead, unless it is handled
    // earlier as Render is.
    EnterFrame,
    ExitFrame,
    FrameConstructed,
    FrameLabel
};

Broadcast broadcastOf(Quenvar::String* type) {
    if (type->equalsLatin1("enterFrame")) return Broadcast::EnterFrame;
    if (type->equalsLatin1("exitFrame")) return Broadcast::ExitFrame;
    if (type->equalsLatin1("frameConstructed")) return Broadcast::FrameConstructed;
    if (type->equalsLatin1("frameLabel")) return Broadcast::FrameLabel;
    if (type->equalsLatin1("activate")) return Broadcast::Activate;
    if (type->equalsLatin1("deactivate")) return Broadcast::Deactivate;
    if (type->equalsLatin1("throttle")) return Broadcast::Throttle;
    if (type->equalsLatin1("render")) return Broadcast::Render;
    if (type->equalsLatin1("allComplete")) return Broadcast::AllComplete;
    return Broadcast::None;
}

// The player whose lists a dispatcher may enter: one that runs its core, with the
// dispatcher in the player's collector.
CorePlayer* registeringPlayer(Quenvar::EventDispatcherObject* dispatcher) {
    CorePlayer* player = BroadcastListeners::playerRunning(dispatcher->core());
    if (!player || Zunder::GC::gcOf(dispatcher) != player->heap()) return nullptr;
    return player;
}

// The frame registry of a frame broadcast's type, when the dispatcher is of the class
// that registers there (display objects, and frame labels for "frameLabel"); else null.
DisplayList::FrameRegistry* frameRegistryFor(Broadcast broadcast, Quenvar::EventDispatcherObject* dispatcher,
                                             DisplayList& list) {
    using namespace abcblock::Api;
    switch (broadcast) {
        case Broadcast::EnterFrame:
        case Broadcast::ExitFrame:
        case Broadcast::FrameConstructed:
            if (!Quenvar::isApiInstance(dispatcher->toplevel(), dispatcher,
                                        vantor_display_DisplayObject::classIndex))
                return nullptr;
            return broadcast == Broadcast::EnterFrame  ? &list.enterFrameListeners
                   : broadcast == Broadcast::ExitFrame ? &list.exitFrameListeners
                                                       : &list.frameConstructedListeners;
        case Broadcast::FrameLabel:
            return Quenvar::isApiInstance(dispatcher->toplevel(), dispatcher,
                                          vantor_display_FrameLabel::classIndex)
                       ? &list.frameLabelListeners
                       : nullptr;
        // Callers take null as nothing to register, the same answer a dispatcher of the wrong
        // class gets.
        default:
            return nullptr;
    }
}

// The display node a dispatcher stands for: a display object's own, a frame label's
// owner; null for any other dispatcher and for a label whose owner is gone.
SObject* displayNodeOf(Quenvar::EventDispatcherObject* dispatcher) {
    using namespace abcblock::Api;
    Quenvar::Toplevel* toplevel = dispatcher->toplevel();
    // The class test has to come before the cast, since static_cast checks nothing at run time.
    if (Quenvar::isApiInstance(toplevel, dispatcher, vantor_display_DisplayObject::classIndex))
        return static_cast<Quenvar::DisplayObject*>(static_cast<Quenvar::ScriptObject*>(dispatcher))
            ->sobject();
    if (Quenvar::isApiInstance(toplevel, dispatcher, vantor_display_FrameLabel::classIndex))
        return static_cast<Quenvar::FrameLabelObject*>(static_cast<Quenvar::ScriptObject*>(dispatcher))
            ->owner();
    return nullptr;
}

// A type shorter than the prefix fails the length test before charAt is reached: "tou" against
// "touch" stops at i = 3. A type equal to the prefix matches.
bool startsWith(Quenvar::String* type, const char* prefix) {
    int32_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= type->length() || type->charAt(i) != char16_t(prefix[i])) return false;
    return true;
}

// The main display list's count of touch (and proximity) listeners, or of gesture
// listeners, when `type` is of one of those kinds and the dispatcher registers.
int32_t* inputListenerCount(Quenvar::EventDispatcherObject* dispatcher, Quenvar::String* type) {
    const bool touch = startsWith(type, "touch") || startsWith(type, "proximity");
    // Null also comes back below for an input type whose dispatcher reaches no player. The callers
    // then go on to broadcastOf, which gives None for such a type, so nothing is counted.
    if (!touch && !startsWith(type, "gesture")) return nullptr;
    CorePlayer* player = registeringPlayer(dispatcher);
    if (!player) return nullptr;
    return touch ? &player->displayList.touchListenerCount : &player->displayList.gestureListenerCount;
}

}  // namespace

// All the lists are traced in one call, so the cursor is not needed. A list added to the class has
// to be traced here too.
bool BroadcastListeners::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    activateListeners.gcTrace(gc);
    deactivateListeners.gcTrace(gc);
    throttleListeners.gcTrace(gc);
    allCompleteListeners.gcTrace(gc);
    return false;
}

// Takes a plain number because Broadcast is known only in this source file. Throttle is served by
// the default, so callers must have dealt with None, Render and the frame types first, or those
// would land in the throttle list.
BroadcastListeners::DispatcherList& BroadcastListeners::listFor(uint8_t broadcast) {
    switch (Broadcast(broadcast)) {
        case Broadcast::Activate:
            return activateListeners;
        case Broadcast::Deactivate:
            return deactivateListeners;
        case Broadcast::AllComplete:
            return allCompleteListeners;
        default:
            return throttleListeners;
    }
}

// The type is asked first, so a listener of any other type costs no search for a player.
void BroadcastListeners::listenerAdded(Quenvar::EventDispatcherObject* dispatcher, Quenvar::String* type) {
    // Counts listeners, not dispatchers: one object listening for both "touchBegin" and "touchEnd"
    // adds 2.
    if (int32_t* count = inputListenerCount(dispatcher, type)) {
        ++*count;
        return;
    }
    const Broadcast broadcast = broadcastOf(type);
    if (broadcast == Broadcast::None) return;
    CorePlayer* player = registeringPlayer(dispatcher);
    if (!player) return;
    // Handled before the once-only lists because each added listener has to reach the render
    // registry, even when the dispatcher is already there.
    if (broadcast == Broadcast::Render) {
        player->displayList.addRenderListener(dispatcher, player->runningSecurityContext);
        return;
    }
    if (broadcast >= Broadcast::EnterFrame) {
        DisplayList::FrameRegistry* registry = frameRegistryFor(broadcast, dispatcher, player->displayList);
        // A second "enterFrame" listener on the same object finds it present and adds nothing, so
        // the object keeps its first place in the order.
        if (registry && registry->indexOf(dispatcher) == Zunder::kListNotFound) registry->add(dispatcher);
        return;
    }
    // The static_cast holds because registeringPlayer has already found this core to be a
    // PlayerAvmCore by dynamic_cast.
    if (broadcast == Broadcast::AllComplete &&
        !static_cast<PlayerAvmCore*>(dispatcher->core())->mayRegisterForAllComplete())
        return;
    // The lists are made at the first registration that needs them, in the collector the
    // dispatcher was just found to live in. Until then the pointer is null, which listenerRemoved
    // has to allow for.
    if (!player->broadcastListeners) player->broadcastListeners = create(player->heap());
    DispatcherList& list = player->broadcastListeners->listFor(uint8_t(broadcast));
    if (list.indexOf(dispatcher) == Zunder::kListNotFound) list.add(dispatcher);
}

void BroadcastListeners::listenerRemoved(Quenvar::EventDispatcherObject* dispatcher, Quenvar::String* type) {
    if (int32_t* count = inputListenerCount(dispatcher, type)) {
        // The count stops at 0, so a removal without a counted addition cannot make it negative.
        if (*count > 0) --*count;
        return;
    }
    const Broadcast broadcast = broadcastOf(type);
    if (broadcast == Broadcast::None) return;
    CorePlayer* player = registeringPlayer(dispatcher);
    if (!player) return;
    if (broadcast == Broadcast::Render) {
        player->displayList.removeRenderListener(dispatcher, player->runningSecurityContext);
        return;
    }
    // With two listeners of the type, removing the first still finds one here and the dispatcher
    // stays; removing the second lets it go. Render has returned by now, as it must hear of each
    // removal.
    if (dispatcher->hasListenersFor(type, false)) return;
    if (broadcast >= Broadcast::EnterFrame) {
        if (DisplayList::FrameRegistry* registry =
                frameRegistryFor(broadcast, dispatcher, player->displayList))
            registry->remove(dispatcher);
        return;
    }
    if (!player->broadcastListeners) return;
    // Removal does not ask mayRegisterForAllComplete, so the dispatcher may be one that was
    // refused and never entered the list.
    player->broadcastListeners->listFor(uint8_t(broadcast)).remove(dispatcher);
}

// The dynamic_cast turns a core of another kind, or a null one, into null. Both entry points come
// through here, so once `closing` is set they change no list, registry or count.
CorePlayer* BroadcastListeners::playerRunning(Quenvar::AvmCore* core) {
    auto* playerCore = dynamic_cast<PlayerAvmCore*>(core);
    CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player && !player->closing ? player : nullptr;
}

// From the last element to the first, so a removal leaves the elements still to visit
// where they are.
void BroadcastListeners::releaseMovie(const ScriptPlayer* movie) {
    for (DispatcherList* list : {&activateListeners, &deactivateListeners, &throttleListeners})
        for (uint32_t i = list->length(); i-- > 0;) {
            // A collected dispatcher reads as null and is passed over here, as is a node that has
            // no character.
            Quenvar::EventDispatcherObject* dispatcher = list->get(i);
            SObject* node = dispatcher ? displayNodeOf(dispatcher) : nullptr;
            if (node && node->character && node->character->movie == movie) list->removeAt(i);
        }
}

}  // namespace coreplayer
