#include "avm1/actions/ActionList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ClipEventQueue.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

// Mouse move, down and up, key down and up.
constexpr uint32_t kInputEvents = 0x08 | 0x10 | 0x20 | 0x40 | 0x80;

// Every clip of a subtree with a timeline of its own, parents before their children
// and children in depth order.
bool dispatchToSubtree(SObject* object, uint32_t event) {
    bool answered = false;
    if (object->timeline && object->timeline->rootObject == object)
        answered = object->timeline->dispatchClipEvent(event);
    for (SObject* child = object->firstChild; child; child = child->nextSibling)
        answered |= dispatchToSubtree(child, event);
    return answered;
}

}  // namespace

void ClipEventQueue::push(const avm1::ClipActionEntry& entry) {
    if (!m_player.clipEventTimeline) return;
    m_list->queueActions(&m_player, entry.actions, entry.offset, m_player.clipEventTimeline, -1,
                         entry.securityContext, nullptr, entry.availableLength, 0);
}

// No movie belongs to the application's root domain while security contexts do not
// exist, so a restricted player sends input events to none.
bool CorePlayer::broadcastClipEvent(uint32_t event, uint32_t stopMask) {
    bool answered = false;
    for (ScriptPlayer* movie = rootMovie; movie; movie = movie->nextLevel) {
        if (!movie->rootObject) continue;
        if (restrictedInput && (event & kInputEvents)) continue;
        answered |= dispatchToSubtree(movie->rootObject, event);
    }
    if (answered && (event & stopMask)) doActions(0);
    return answered;
}

}  // namespace coreplayer
