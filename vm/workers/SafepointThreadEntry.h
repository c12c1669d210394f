#pragma once
// Registers the calling thread with its worker aggregate's safepoint manager while it
// runs script of that worker, so that safepoint tasks wait for it and it parks while
// it blocks. On a core that runs no isolate it does nothing. Lives on the thread's
// stack; the destructor unregisters the record (the thread's previous record becomes
// current again) and releases the aggregate.

#include <atomic>
#include <cstdint>

#include "base/vmpi/SafepointManager.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

class WorkerCore;

class SafepointThreadEntry {
public:
    explicit SafepointThreadEntry(WorkerCore& core);
    ~SafepointThreadEntry();
    SafepointThreadEntry(const SafepointThreadEntry&) = delete;
    SafepointThreadEntry& operator=(const SafepointThreadEntry&) = delete;

    bool isRegistered() const { return m_manager != nullptr; }
    Zunder::SafepointRecord& record() { return m_record; }
    // The upper end of the stack a scan of this parked thread covers.
    uintptr_t stackBase() const { return m_stackBase; }

private:
    FixedHeapRef<Aggregate> m_aggregate;
    Zunder::SafepointManager* m_manager = nullptr;
    Zunder::SafepointRecord m_record;
    std::atomic<int32_t>* m_interruptWord = nullptr;
    uintptr_t m_stackBase = 0;
};

}  // namespace Quenvar
