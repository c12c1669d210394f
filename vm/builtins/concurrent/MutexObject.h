#pragma once
// A script Mutex: one worker's handle on a native mutex that every worker holding the
// Mutex shares. The handle is made by the class without a mutex; `ctor` gives it a new
// one, an arrival from another worker the sender's. Each toplevel has at most one Mutex
// per native mutex, entered in its shared-object map. When the collector destroys a
// Mutex on the thread that owns its mutex, every hold that thread still has is
// released, so a worker never keeps a mutex locked through an object it lost.

#include "vm/runtime/ScriptObject.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/SharedMutex.h"

namespace Quenvar {

class MutexObject : public ScriptObject {
public:
    MutexObject(VTable* vtable, ScriptObject* delegate);
    ~MutexObject() override;

    SharedMutex* sharedMutex() const { return m_mutex.get(); }
    // Makes this object the handle of `mutex` (an arrival from another worker).
    void adopt(SharedMutex* mutex) { m_mutex = mutex; }

    // ----- natives
    void ctor();
    void lock();
    bool tryLock();
    void unlock();

private:
    FixedHeapRef<SharedMutex> m_mutex;
};

}  // namespace Quenvar
