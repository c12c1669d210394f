/*
 * Passes allocation requests to the platform and settles what a failure means: null, another try
 * after the heap has been told, or an abort.
 */
#include "base/memory/SystemAlloc.h"

#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

void* systemAlloc(size_t size, int flags) {
    const size_t bytes = size ? size : 1;
    for (int attempt = 0;; ++attempt) {
        if (void* block = vmpiAlloc(bytes)) {
            if (flags & kSystemAllocZero) std::memset(block, 0, bytes);
            return block;
        }
        if (flags & kSystemAllocMayFail) return nullptr;
        // Reports before the next try, with attempt 0 for the first failure and 1 for the second,
        // so the heap can answer them differently.
        GCHeap::signalSystemAllocFailure(bytes, attempt);
    }
}

void systemFree(void* block) {
    if (block) vmpiFree(block);
}

void* systemAllocOrAbort(size_t size, bool mayFail) {
    void* block = vmpiAlloc(size ? size : 1);
    if (!block && !mayFail) GCHeap::abortOutOfMemoryStatic();
    return block;
}

void* systemAllocMaybe(size_t size, bool mayFail) {
    if (size == 0) return nullptr;
    return systemAlloc(size, mayFail ? kSystemAllocMayFail : 0);
}

}  // namespace Zunder
