#pragma once
// A Mutex or a Condition on its way to another worker: a counted reference to the
// shared object itself. The reading worker gets its own script object for it (the one
// its shared-object map holds, else a new one made without a script constructor), so a
// Mutex that travels out and back arrives as the very object it left as.

#include "vm/core/Atom.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

// `ScriptClass::objectFor(toplevel, shared)` finds or makes the reading worker's object.
template <typename Shared, typename ScriptClass>
class SharedObjectTransfer final : public CrossWorkerValue {
public:
    explicit SharedObjectTransfer(Shared* shared) : m_shared(shared) {}
    Atom toAtom(Toplevel* toplevel) override {
        return ScriptClass::objectFor(toplevel, m_shared.get())->toAtom();
    }
    CrossWorkerValue* clone() const override { return new SharedObjectTransfer(m_shared.get()); }

private:
    FixedHeapRef<Shared> m_shared;
};

// `value` on its way to another worker when it is a `Handle` whose `shared` member
// answers its shared object; null for any other value and for a handle without one.
template <typename Handle, typename ScriptClass, typename Shared>
CrossWorkerValue* transferOfHandle(Atom value, Shared* (Handle::*shared)() const) {
    if (!isObjectAtom(value)) return nullptr;
    auto* handle = dynamic_cast<Handle*>(atomObject(value));
    Shared* target = handle ? (handle->*shared)() : nullptr;
    return target ? new SharedObjectTransfer<Shared, ScriptClass>(target) : nullptr;
}

}  // namespace Quenvar
