#pragma once
// What the legacy interpreter keeps for one running action block: its registers and
// scope slots, reserved on the player's value stacks at construction and released
// exactly once when the context is popped, and the timelines it runs for. The player
// keeps the contexts as a stack linked through `previous`.
//
// A context is a collected object of the player's collector, held through the player's
// stack top; a pop deletes it, and with it the action list it owns. Its timelines are
// cleared by the player when they go.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace coreplayer {

class ActionList;
class CorePlayer;
class ScriptThread;

class ActionContext final : public Zunder::GCTraceableObject {
public:
    static ActionContext* create(CorePlayer* player, uint32_t registerCount, uint8_t scopeSlots = 0);
    ~ActionContext() override;
    ActionContext(const ActionContext&) = delete;
    ActionContext& operator=(const ActionContext&) = delete;

    // The context's first scope slot on the player's scope-slot stack; null when it
    // reserved none.
    uint64_t* scopeSlot();
    // Returns the registers and scope slots to the player's stacks.
    void releaseSlots();

    CorePlayer* player = nullptr;
    int32_t scopeSlotBase = -1;
    int32_t registerBase = -1;
    Zunder::GCMember<ActionContext> previous;
    Zunder::GCMember<ActionList> ownList;
    Zunder::GCMember<ScriptThread> thisTimeline;
    Zunder::GCMember<ScriptThread> targetTimeline;
    uint32_t registerCount = 0;
    uint8_t scopeSlotCount = 0;
    uint8_t wantsActivation = 1;
    uint8_t ownsList = 1;
    uint8_t thisValid = 1;
    // How the call routine entered the block (2 or 1); 0 for a block no call entered.
    uint8_t callMode = 0;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names previous, ownList and both timelines.

private:
    ActionContext(CorePlayer* player, uint32_t registerCount, uint8_t scopeSlots);
};

}  // namespace coreplayer
