// The detached display objects that scripts hold: nodes `new Sprite()` and its kin made,
// and nodes a script or an ActionScript 3 timeline took off the tree. The player lists
// them without holding them (SObject.h), so that a tree nothing reaches any more is
// collected with its script objects and timelines, and the player still finds the
// others to destroy at its teardown.

#include <algorithm>
#include <cassert>

#include "base/memory/GC.h"
#include "base/memory/GCObject.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

void CorePlayer::holdForScript(SObject* object) {
    assert(!object->parent && "only the top of a detached tree is held by script");
    object->flags |= SObject::kHeldByScript;
    scriptHeldObjects.push_back(object);
}

// A node joining a tree was most likely made or detached last; the list's order means
// nothing, so the entry is swapped with the last one and dropped.
void CorePlayer::endScriptHold(SObject* object) {
    object->flags &= ~uint32_t(SObject::kHeldByScript);
    auto entry = std::find(scriptHeldObjects.rbegin(), scriptHeldObjects.rend(), object);
    if (entry == scriptHeldObjects.rend()) return;
    std::iter_swap(entry, scriptHeldObjects.rbegin());
    scriptHeldObjects.pop_back();
}

// Runs before the sweep, when every object is still whole and the mark is final: a
// listed node or a registered timeline that is not black dies in this sweep, so neither
// list may name it afterwards. Only timelines the roots passed over (those of
// script-held trees) can be unmarked; nothing else names them, so nothing queued for
// them is left to purge.
void CorePlayer::forgetUnreachedObjects() {
    auto unreached = [](const void* object) { return !Zunder::isBlack(Zunder::GC::stateOf(object)); };
    std::erase_if(scriptHeldObjects, [&](SObject* object) { return unreached(object); });
    for (int32_t i = 0; i < scriptThreads.length(); ++i) {
        ScriptThread* thread = scriptThreads.at(i);
        if (!thread || !unreached(thread)) continue;
        unregisterScriptThread(thread);
        for (ScriptThreadList& list : timelineLists) list.remove(thread);
        timelineSoundsGo(thread);
    }
}

}  // namespace coreplayer
