/*
 * Keeps at most one registry entry per listener and context pair, found by linear search, and
 * copies the entries whose listener is still there into a caller's list.
 */
#include "display/list/DisplayList.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

void DisplayList::addRenderListener(const void* listener, SecurityContext* context) {
    const int32_t index = findRenderListener(listener, context);
    if (index < 0) {
        renderListeners.add(RenderListenerEntry::create(Zunder::GC::gcOf(this), listener, context));
        return;
    }
    // Below this version a repeated add changes nothing; from it on, the repeat raises the count
    // that removeRenderListener lowers.
    if (player->getEffectiveSwfVersion() >= kCountedRenderListenersVersion)
        ++renderListeners.get(index)->count;
}

int32_t DisplayList::removeRenderListener(const void* listener, SecurityContext* context) {
    const int32_t index = findRenderListener(listener, context);
    if (index < 0) return index;
    RenderListenerEntry* entry = renderListeners.get(index);
    // The version test short-circuits, so older content drops the entry at once without touching
    // its count.
    if (player->getEffectiveSwfVersion() < kCountedRenderListenersVersion || --entry->count <= 0)
        renderListeners.removeAt(index);
    // The index found is returned even when the entry stays because its count is still above zero.
    return index;
}

int32_t DisplayList::findRenderListener(const void* listener, const SecurityContext* context) const {
    for (uint32_t i = 0; i < renderListeners.length(); ++i)
        if (renderListeners.get(i)->isFor(listener, context)) return int32_t(i);
    return -1;
}

// The collected listeners' entries go first, so the registry shrinks with the snapshot.
void DisplayList::snapshotRenderListeners(Zunder::GCList<RenderListenerEntry>& out) {
    // Walking from the end keeps a removal from shifting entries not yet checked.
    for (uint32_t i = renderListeners.length(); i-- > 0;)
        if (!renderListeners.get(i)->listener()) renderListeners.removeAt(i);
    for (uint32_t i = 0; i < renderListeners.length(); ++i) out.add(renderListeners.get(i));
}

}  // namespace coreplayer
