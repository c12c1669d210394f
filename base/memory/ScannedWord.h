#pragma once
// A word of a conservatively scanned range: a thread's stack or a root block.
//
// A stack range holds the sanitizer's red zones between locals and the scan reads them
// too, so this load is exempt from the address checks; what the word leads to stays
// checked. The range may hold words other threads write while this thread scans: a VM
// core's interrupt word is raised atomically from any thread, and a waiter on a shared
// clock edits, under the clock's lock, a list living in another thread's frame. The
// scan takes whatever value the word holds at that moment (a stale or torn value only
// pins or marks conservatively, as any ambiguous word does), so the word is read as one
// relaxed atomic load, a plain move on this machine, and this load alone is exempt from
// the thread checker too: by design it races with every such write, atomic or not.

#include <cstdint>

namespace Zunder {

__attribute__((no_sanitize("address", "thread"))) inline uintptr_t scannedWord(uintptr_t at) {
    return __atomic_load_n(reinterpret_cast<const uintptr_t*>(at), __ATOMIC_RELAXED);
}

}  // namespace Zunder
