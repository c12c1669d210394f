#pragma once
// Every call from outside into a player (timers, input, life-cycle notices, message
// delivery, the player's own construction and teardown) runs its work through
// `enterPlayer`, which opens the entry guards in one order and closes them in reverse:
//
//   1. a pending shutdown runs instead of the work (`CorePlayer::isShutdownPending`);
//   2. nothing runs while the heap must not be entered (`GCHeap::mustNotEnter`);
//   3. a heap entry frame, the landing place of an out-of-memory abort;
//   4. the free quarantine, over the calling thread's real stack bounds;
//   5. the player's collector, entered (waiting for its lock);
//   6. the call-stack guard of the player's VM core, when it has one;
//   7. the player entry scope, the last opened and the first closed.
//
// Entries nest: an entry inside an entry gets an inert frame, a collector that is
// already entered and a deeper quarantine, so closing it leaves the outer guards as
// they were. A script error leaves the work as a C++ exception: the guards close on the
// way out and the exception goes on to the caller. An out-of-memory abort unwinds the
// registered guards and ends at the outermost entry's frame; that entry answers
// `EntryOutcome::Aborted` and the work is abandoned. `abortPlayerEntry` ends an entry's
// work the same way with the heap left open, for a player that hit its resource limit.

#include <type_traits>

namespace coreplayer {

class CorePlayer;

enum class EntryOutcome {
    Ran,          // the work ran to its end
    ShutdownRan,  // a pending shutdown ran instead; the player is gone
    HeapClosed,   // the heap must not be entered; nothing ran
    Aborted,      // an out-of-memory abort, or a player's abort of its entry, ended the work
};

// Open while a player's work runs inside an entry; holds nothing.
class PlayerEntryScope {
public:
    explicit PlayerEntryScope(CorePlayer*) {}
    ~PlayerEntryScope() = default;
    PlayerEntryScope(const PlayerEntryScope&) = delete;
    PlayerEntryScope& operator=(const PlayerEntryScope&) = delete;
};

EntryOutcome enterPlayer(CorePlayer& player, void (*work)(void*), void* context);

// Ends the work of the calling thread's outermost entry as the out-of-memory abort does,
// its registered guards unwinding first, but leaves the heap open, so only this entry's
// work is abandoned. Returns when the thread has no active entry frame.
void abortPlayerEntry();

template <class Work>
EntryOutcome enterPlayer(CorePlayer& player, Work&& work) {
    using WorkType = std::remove_reference_t<Work>;
    return enterPlayer(
        player, [](void* context) { (*static_cast<WorkType*>(context))(); }, &work);
}

}  // namespace coreplayer
