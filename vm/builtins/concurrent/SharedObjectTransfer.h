#pragma once
// A Mutex or a Condition on its way to another worker: a counted reference to the
// shared object itself. The reading worker gets its own script object for it (the one
// its shared-object map holds, else a new one made without a script constructor), so a
// Mutex that travels out and back arrives as the very object it left as.

#include "workers/CrossWorkerValue.h"
#include "workers/FixedHeapRef.h"

namespace Quenvar {

// `ScriptClass::objectFor(toplevel, shared)` finds or makes the reading worker's object.
template <typename Shared, typename ScriptClass>
class SharedObjectTransfer final : public CrossWorkerValue {
public:
    explicit SharedObjectTransfer(Shared* shared) : m_shared(shared) {}
    Atom toAtom(Toplevel* toplevel) override {
        return ScriptClass::objectFor(toplevel, m_shared.get())->toAtom();
    }

private:
    FixedHeapRef<Shared> m_shared;
};

}  // namespace Quenvar
