/*
 * Marks a referent read during its own collector's before-sweep callbacks; callbacks of another
 * collector leave it unmarked.
 */
#include "base/memory/GCWeakRef.h"

namespace Zunder {

std::atomic<uint32_t> GCWeakRef::s_collectorsInBeforeSweepCallbacks{0};

void GCWeakRef::keepIfItsCollectorRunsBeforeSweepCallbacks(void* referent) {
    GC* gc = GC::gcOf(referent);
    if (gc->beforeSweepCallbacksRunning()) gc->traceObjectPointer(referent);
}

}  // namespace Zunder
