/*
 * Reserves an action block's registers and scope slots on the player's stacks and hands them back.
 * The constructor keeps a base index for each range, and -1 stands for a range that is not held.
 * The destructor does not return the ranges, so releaseSlots has to run before the context is
 * deleted.
 */
#include "avm1/actions/ActionContext.h"

#include <cassert>

#include "avm1/actions/ActionList.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

ActionContext::ActionContext(CorePlayer* owner, uint32_t registers, uint8_t scopeSlots)
    : player(owner), registerCount(registers), scopeSlotCount(scopeSlots) {
    assert(player && "a context reserves its slots on a player's stacks");
    if (registerCount > 0)
        registerBase = player->registerStack.reserve(int32_t(registerCount), player->collector());
    if (scopeSlotCount > 0)
        scopeSlotBase = player->scopeSlotStack.reserve(scopeSlotCount, player->collector());
}

ActionContext* ActionContext::create(CorePlayer* player, uint32_t registerCount, uint8_t scopeSlots) {
    return new (player->heap()) ActionContext(player, registerCount, scopeSlots);
}

// An owned list goes with the context, unless both die in one sweep, which finalizes
// the list on its own.
ActionContext::~ActionContext() {
    // The list is moved to a local so that the context no longer names it while it is being
    // deleted.
    ActionList* owned = ownList;
    ownList = nullptr;
    previous = nullptr;
    if (ownsList && owned && !Zunder::GC::gcOf(this)->isSweeping()) delete owned;
}

bool ActionContext::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(previous);
    gc->traceObjectPointer(ownList);
    gc->traceObjectPointer(thisTimeline);
    gc->traceObjectPointer(targetTimeline);
    return false;
}

uint64_t* ActionContext::scopeSlot() {
    // The pointer is worked out from the base index on each call; the context itself stores only
    // the index.
    return scopeSlotBase < 0 ? nullptr : player->scopeSlotStack.slot(scopeSlotBase);
}

void ActionContext::releaseSlots() {
    if (registerBase >= 0) player->registerStack.release(registerBase, int32_t(registerCount));
    if (scopeSlotBase >= 0) player->scopeSlotStack.release(scopeSlotBase, scopeSlotCount);
    // With both bases at -1 a second call releases nothing, and scopeSlot answers null.
    registerBase = scopeSlotBase = -1;
}

}  // namespace coreplayer
