#pragma once
// The VM core as the worker objects see it. The core implements this: the worker
// objects raise and read its interrupt word, bind it to its isolate through its isolate
// reference, and hand a blocked call's interrupt to its interrupt handler. Calls that
// script makes on behalf of a toplevel pass that toplevel's core.

#include <atomic>
#include <cstdint>

#include "base/vmpi/SafepointManager.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

class Isolate;

class WorkerCore {
public:
    // Interrupt reasons held in the interrupt word.
    static constexpr int32_t kInterruptScriptTimeout = 1;
    static constexpr int32_t kInterruptTermination = 2;
    static constexpr int32_t kInterruptSafepoint = Zunder::SafepointRecord::kSafepointRequest;

    // The word other threads write a reason into; the core polls it.
    virtual std::atomic<int32_t>& interruptWord() = 0;
    // Stores a reason (a pending safepoint request holds it back); never waits.
    virtual void raiseInterrupt(int32_t reason) = 0;
    virtual void clearInterrupt() = 0;
    // The core's interrupt handler for a reason taken from the word; it may throw.
    virtual void runInterruptHandler(int32_t reason) = 0;
    // The isolate this core runs, held by the core.
    virtual FixedHeapRef<Isolate>& isolateReference() = 0;
    // The upper end of the stack of the thread that runs this core.
    virtual uintptr_t stackBase() = 0;
    // After a shared buffer changed at a safepoint: the byte array of every domain
    // memory of the core tells its subscribers the storage again. A core without
    // domains has nothing to do.
    virtual void refreshDomainMemory() {}

protected:
    ~WorkerCore() = default;
};

}  // namespace Quenvar
