/*
 * Creates, fires and destroys script timers whose arguments lie directly behind the object in the
 * same allocation. `create` sizes that block, the constructor builds the slots, and tracing and
 * destruction walk them by `argCount`. `prepare` and `fire` both resolve the target through its
 * handle, since the object may go away between two firings.
 */
#include "player/globals/Avm1IntervalTimer.h"

#include <new>

#include "avm1/core/ScriptObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

Avm1IntervalTimer* Avm1IntervalTimer::create(CorePlayer& player, const Call& call, double interval,
                                             bool repeat, ScriptPlayer* owner,
                                             SecurityContext* securityContext) {
    // The class size alone leaves no room for arguments; a timer with 3 arguments needs three more
    // atoms behind it.
    const size_t size = sizeof(Avm1IntervalTimer) + sizeof(avm1::RCScriptAtom) * size_t(call.argCount);
    void* memory = player.heap()->alloc(size, kAllocFlags);
    return ::new (memory) Avm1IntervalTimer(player, call, interval, repeat, owner, securityContext);
}

// The slots are made before anything can trace them: a zeroed word is no undefined.
Avm1IntervalTimer::Avm1IntervalTimer(CorePlayer& player, const Call& call, double interval, bool repeat,
                                     ScriptPlayer* owner, SecurityContext* securityContext)
    : IntervalTimer(repeat, &player, owner, securityContext, interval),
      methodName(call.methodName),
      argCount(0),
      target(call.target ? call.target->getHandle() : nullptr) {
    for (uint32_t i = 0; i < call.argCount; ++i) {
        ::new (&argumentSlot(i)) avm1::RCScriptAtom;
        argumentSlot(i).assignWithBarrier(call.arguments[i]);
        // Raised one by one, so the count covers only slots that are already constructed.
        argCount = i + 1;
    }
}

Avm1IntervalTimer::~Avm1IntervalTimer() {
    // The slots are no members, so they are destroyed by hand, which gives back their references.
    for (uint32_t i = 0; i < argCount; ++i) argumentSlot(i).~RCScriptAtom();
    target = nullptr;
    methodName = nullptr;
}

void Avm1IntervalTimer::prepare() {
    if (!target || !target->getObject(true)) cancelled = true;
}

// The arguments go on the stack last first, so that the call pops them in order.
void Avm1IntervalTimer::fire() {
    avm1::ScriptObject* object = target ? target->getObject(true) : nullptr;
    if (object) {
        ActionScriptStack& stack = player->scriptStack();
        // The test comes before the decrement, so 3 arguments push slots 2, 1, 0 and none push
        // nothing.
        for (uint32_t i = argCount; i-- > 0;) stack.push(argumentSlot(i).get());
        avm1::ScriptAtom name = avm1::ScriptAtom::undefined();
        if (methodName) name.setName(methodName);
        // Without a method name `name` stays undefined and the object itself is handed over as the
        // function to call.
        player->callFunctionAndDoActions(object->atom(), player->rootMovie, name, argCount,
                                         methodName ? nullptr : object);
        // Takes the call's result off, which leaves the stack as it was before the arguments.
        stack.pop();
    }
    // A timeout is used up even when its target was gone and nothing was called.
    if (!repeat) cancelled = true;
}

}  // namespace coreplayer
