#pragma once
// A script Condition: one worker's handle on a native condition shared by every worker
// that holds the Condition, with the Mutex it was made with. Only the thread that owns
// the condition's mutex may wait or notify; ownership is read without a lock, since
// only the owner ever stores its own id. A Condition that arrived from another worker
// leaves its Mutex slot empty until `mutex` is first read, which then takes this
// toplevel's Mutex for the shared mutex (or makes one).

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/SharedCondition.h"

namespace Quenvar {

class MutexObject;

class ConditionObject : public ScriptObject {
public:
    ConditionObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    SharedCondition* sharedCondition() const { return m_condition.get(); }
    // Makes this object the handle of `condition` (an arrival from another worker).
    void adopt(SharedCondition* condition) { m_condition = condition; }

    // ----- natives
    void ctor(MutexObject* mutex);
    MutexObject* get_mutex();
    // `timeout` in milliseconds, -1 for no limit; true when it ran out.
    bool wait(double timeout);
    void notify();
    void notifyAll();

private:
    // Raises `errorId` unless the calling thread owns the condition's mutex.
    void requireOwnedMutex(int errorId);

    FixedHeapRef<SharedCondition> m_condition;
    Zunder::RCMember<MutexObject> m_mutex;
    // gcTrace names m_mutex.
};

}  // namespace Quenvar
