#pragma once
// A word of a conservatively scanned range: a thread's stack or a root block.
//
// A stack range holds the sanitizer's red zones between locals and the scan reads them
// too, so this load alone is exempt from its checks; what the word leads to stays
// checked. The range may hold words other threads store while this thread scans: a VM
// core's interrupt word is raised from any thread, and a waiter on a shared clock edits
// a list living in another thread's frame under the clock's lock. So the word is read as
// one relaxed atomic load, a plain move on this machine and no data race with those
// stores; a stale value only pins or marks conservatively, as any ambiguous word does.

#include <cstdint>

namespace Zunder {

__attribute__((no_sanitize("address"))) inline uintptr_t scannedWord(uintptr_t at) {
    return __atomic_load_n(reinterpret_cast<const uintptr_t*>(at), __ATOMIC_RELAXED);
}

}  // namespace Zunder
