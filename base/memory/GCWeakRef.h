#pragma once

#include <atomic>
#include <cstdint>

#include "base/memory/GC.h"

namespace Zunder {

// A handle to a collected object that does not keep it alive. Each object has at most
// one, found through its collector; the referent becomes null when the object dies.
//
// A read while the referent's collector runs its before-sweep callbacks marks an
// unmarked referent, so it survives that collection. The process counts the collectors
// that are in those callbacks: a read while the count is 0 is one load of the referent
// and one test of the count, and only a read while some collector is in them looks at
// the referent's own collector. A collector raises the count on its own thread before
// its first callback and lowers it after its last, and only that thread reads its
// objects, so such a read always sees its collector counted.
class GCWeakRef {
public:
    void* get() const {
        void* referent = m_referent;
        if (referent && anyCollectorRunsBeforeSweepCallbacks()) [[unlikely]]
            keepIfItsCollectorRunsBeforeSweepCallbacks(referent);
        return referent;
    }
    void* peek() const { return m_referent; }

    static bool anyCollectorRunsBeforeSweepCallbacks() {
        return s_collectorsInBeforeSweepCallbacks.load(std::memory_order_relaxed) != 0;
    }

private:
    friend class GC;
    // Marks the referent when its collector is in its before-sweep callbacks.
    [[gnu::noinline]] static void keepIfItsCollectorRunsBeforeSweepCallbacks(void* referent);
    static void beforeSweepCallbacksBegin() {
        s_collectorsInBeforeSweepCallbacks.fetch_add(1, std::memory_order_relaxed);
    }
    static void beforeSweepCallbacksEnd() {
        s_collectorsInBeforeSweepCallbacks.fetch_sub(1, std::memory_order_relaxed);
    }

    static std::atomic<uint32_t> s_collectorsInBeforeSweepCallbacks;
    void* m_referent;
};
static_assert(sizeof(GCWeakRef) == 8);

}  // namespace Zunder
