#pragma once
// The dispatchers the player broadcasts "activate", "deactivate", "throttle" and
// "allComplete" to, one list per type, and the registration the event natives make in
// them and in the main display list's render registry.
//
// A dispatcher is in a type's list exactly while it has a listener of that type: it
// enters at its first one and leaves with its last, so it is in a list once, in the
// order of first registration; "allComplete" only when the core lets the running code
// register (`PlayerAvmCore::mayRegisterForAllComplete`). "render" registers every listener added and removed
// (DisplayList.h counts them by content version). The lists hold the dispatchers weakly:
// a collected dispatcher reads as null and leaves at the next snapshot (`copyAlive`).
//
// Listeners of the touch and proximity types ("touch...", "proximity...") and of the
// gesture types ("gesture...") are counted, each added and removed one, on the main
// display list (`touchListenerCount`, `gestureListenerCount`, never below 0), so that the
// view drops input nobody listens for.
//
// An unloaded movie's dispatchers leave the activate, deactivate and throttle lists
// (`releaseMovie`): a display object by its display node's movie, a frame label by its
// owner's; a frame label without a live owner and a dispatcher of neither class stay.
//
// Only a dispatcher that reaches a player registers: its core is a player's core
// (`PlayerAvmCore`) whose player is not closing, and the dispatcher lives in that
// player's collector, where the lists and the weak references are. Otherwise nothing
// registers.

#include <cstdint>

#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {
class AvmCore;
class EventDispatcherObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;

class BroadcastListeners final : public Zunder::GCTraceableObject {
public:
    using DispatcherList = Zunder::CollectedOwnerList<Zunder::WeakRefList<Quenvar::EventDispatcherObject>>;

    static BroadcastListeners* create(Zunder::GC* gc) { return new (gc) BroadcastListeners(gc); }

    DispatcherList activateListeners;
    DispatcherList deactivateListeners;
    DispatcherList throttleListeners;
    DispatcherList allCompleteListeners;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names the four lists.

    // The event natives' calls, after the dispatcher's listeners changed for `type`.
    static void listenerAdded(Quenvar::EventDispatcherObject* dispatcher, Quenvar::String* type);
    static void listenerRemoved(Quenvar::EventDispatcherObject* dispatcher, Quenvar::String* type);

    // Removes the dispatchers of `movie` from the activate, deactivate and throttle lists.
    void releaseMovie(const ScriptPlayer* movie);

    // The player `core` is the core of, unless it is closing; null for any other core.
    static CorePlayer* playerRunning(Quenvar::AvmCore* core);

private:
    explicit BroadcastListeners(Zunder::GC* gc)
        : activateListeners(gc), deactivateListeners(gc), throttleListeners(gc), allCompleteListeners(gc) {}
    DispatcherList& listFor(uint8_t broadcast);
};

}  // namespace coreplayer
