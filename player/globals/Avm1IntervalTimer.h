#pragma once
// A timer of legacy script: setInterval and setTimeout. Firing calls the target
// object itself, or its method `methodName` when one was named, with the stored
// arguments and the root movie as the calling timeline, and drops the call's result.
// The timer holds its target only through the target's handle, so a target that is
// gone cancels the timer before it fires (`prepare`), and it is never called.
//
// The arguments live in the timer itself, `argCount` counted slots after its fields,
// each holding one reference on an object value until the timer dies.

#include <cstdint>

#include "avm1/core/ScriptObjectHandle.h"
#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCMember.h"
#include "player/globals/IntervalTimer.h"

namespace Zunder {
class StringRep16;
}

namespace avm1 {
class ScriptObject;
}

namespace coreplayer {

class Avm1IntervalTimer final : public IntervalTimer {
public:
    // What a firing calls: the target, the interned method name (null to call the
    // target itself) and the arguments passed on every call.
    struct Call {
        avm1::ScriptObject* target;
        Zunder::StringRep16* methodName;
        const avm1::ScriptAtom* arguments;
        uint32_t argCount;
    };

    static Avm1IntervalTimer* create(CorePlayer& player, const Call& call, double interval, bool repeat,
                                     ScriptPlayer* owner, SecurityContext* securityContext);
    ~Avm1IntervalTimer() override;

    void fire() override;
    void prepare() override;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(methodName);
        gc->traceObjectPointer(target);
        for (uint32_t i = 0; i < argCount; ++i) argumentSlot(i).trace(gc);
        return false;
    }

    Zunder::GCMember<Zunder::StringRep16> methodName;
    uint32_t argCount;
    Zunder::GCMember<avm1::ScriptObjectHandle> target;
    // gcTrace names methodName, target and the argument slots.

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    Avm1IntervalTimer(CorePlayer& player, const Call& call, double interval, bool repeat, ScriptPlayer* owner,
                      SecurityContext* securityContext);
    avm1::RCScriptAtom& argumentSlot(uint32_t index) const {
        return reinterpret_cast<avm1::RCScriptAtom*>(const_cast<Avm1IntervalTimer*>(this) + 1)[index];
    }
};

}  // namespace coreplayer
