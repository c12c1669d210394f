#include "base/memory/PlatformMemory.h"

#include <atomic>
#include <cstdlib>

#include <sys/mman.h>

#include "base/memory/VMPIMemory.h"

namespace Zunder {

namespace {
PlatformMemory s_systemCalls;
std::atomic<PlatformMemory*> s_calls{&s_systemCalls};
}  // namespace

PlatformMemory& platformMemory() {
    return *s_calls.load(std::memory_order_acquire);
}

void setPlatformMemory(PlatformMemory* calls) {
    s_calls.store(calls ? calls : &s_systemCalls, std::memory_order_release);
}

void* PlatformMemory::reserve(void* address, size_t size, bool fixed) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (fixed) flags |= MAP_FIXED_NOREPLACE;
    void* base = mmap(address, size, PROT_NONE, flags, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    // Kernels without MAP_FIXED_NOREPLACE take it as a hint.
    if (fixed && base != address) {
        munmap(base, size);
        return nullptr;
    }
    return base;
}

// Committed pages are made present at once: the kernel would otherwise take a fault on
// the first touch of each page, which costs far more per page than one call for the
// range. A kernel that cannot populate leaves them to those faults, as before.
bool PlatformMemory::commit(void* address, size_t size) {
    if (mprotect(address, size, PROT_READ | PROT_WRITE) != 0) return false;
    madvise(address, size, MADV_POPULATE_WRITE);
    return true;
}

bool PlatformMemory::decommit(void* address, size_t size) {
    void* base =
        mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return base == address;
}

bool PlatformMemory::release(void* address, size_t size) {
    return munmap(address, size) == 0;
}

void* PlatformMemory::allocAligned(size_t size) {
    void* block = nullptr;
    return posix_memalign(&block, kVMPageSize, size) == 0 ? block : nullptr;
}

void PlatformMemory::freeAligned(void* block) {
    std::free(block);
}

void* PlatformMemory::alloc(size_t size) {
    return std::malloc(size);
}

void PlatformMemory::free(void* block) {
    std::free(block);
}

}  // namespace Zunder
