#pragma once
// Non-collected records from the system allocator. An allocation that may not fail asks
// the heap's listeners to free memory after the first failure and takes the
// out-of-memory abort after the second.

#include <cstddef>

namespace Zunder {

enum SystemAllocFlags : int {
    kSystemAllocZero = 1,
    kSystemAllocMayFail = 2,
};

void* systemAlloc(size_t size, int flags);
void systemFree(void* block);  // null is ignored

// Takes the out-of-memory abort at the first failure unless `mayFail`.
void* systemAllocOrAbort(size_t size, bool mayFail);
// Null for size 0; otherwise systemAlloc, allowed to fail when `mayFail`.
void* systemAllocMaybe(size_t size, bool mayFail);

}  // namespace Zunder
