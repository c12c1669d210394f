#pragma once
// The operating-system calls behind the memory manager: address-space reservation and
// the system allocator. One object answers them all; the default answers from mmap and
// malloc. Tests install a subclass that fails a chosen call to reach every failure path.
//
// A reservation is inaccessible and costs no memory; committing makes it readable and
// writable, its pages present (zero) from then on; decommitting gives the pages back and leaves the range
// reserved; releasing gives the range back. Memory is never mapped executable.

#include <cstddef>

namespace Zunder {

class PlatformMemory {
public:
    virtual ~PlatformMemory() = default;

    // With `fixed`, maps only at `address` and answers null when that range is taken;
    // otherwise `address` (or null for anywhere) is a hint that the system may ignore.
    virtual void* reserve(void* address, size_t size, bool fixed);
    virtual bool commit(void* address, size_t size);
    virtual bool decommit(void* address, size_t size);
    virtual bool release(void* address, size_t size);

    // Page-aligned system memory, for a heap that does not use virtual memory.
    virtual void* allocAligned(size_t size);
    virtual void freeAligned(void* block);

    // The system allocator.
    virtual void* alloc(size_t size);
    virtual void free(void* block);
};

// The calls in use.
PlatformMemory& platformMemory();
// Installs other calls (null restores the system's). The caller keeps ownership.
void setPlatformMemory(PlatformMemory* calls);

}  // namespace Zunder
