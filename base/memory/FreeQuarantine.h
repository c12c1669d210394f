#pragma once
// While a thread runs inside the system, its frees of FixedMalloc memory are queued
// here instead of taking effect. A sweep scans the thread's stack (with the registers
// spilled onto it) and releases only the blocks that no word of the stack points into;
// the rest wait for a later sweep or for the end of the outermost scope. A block that
// native code still reaches through a stale local pointer is therefore never reused
// under it.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class FixedMalloc;

class FreeQuarantine {
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    static constexpr uint32_t kSweepBytes = 100'000;

    // The calling thread's active quarantine, or null.
    static FreeQuarantine* current();

    void add(void* address, FixedMalloc* owner);
    void sweep();

    uint32_t entryCount() const { return m_count; }
    uint32_t pendingBytes() const { return m_pendingBytes; }

private:
    friend class FreeQuarantineScope;

    struct Entry {
        uintptr_t address;
        uint32_t size;
        uintptr_t owner;  // FixedMalloc*, with bit 0 set while a scan finds the entry referenced
    };

    static FreeQuarantine* create(uintptr_t stackBase);
    static void destroy(FreeQuarantine* quarantine);
    void dropDuplicates();
    void releaseAll();
    void markReferenced(uintptr_t stackTop);
    static void scanStack(void* stackTop, void* quarantine, void* registers);

    uintptr_t m_stackBase;
    uint32_t m_nesting = 0;
    uint32_t m_count = 0;
    uint32_t m_pendingBytes = 0;
    uint32_t m_capacity = kInitialCapacity;
    Entry* m_entries = nullptr;
};

// Activates the calling thread's quarantine for the lifetime of the scope; a stack
// base of 0 means the thread's own. The outermost scope releases whatever is left.
class FreeQuarantineScope {
public:
    explicit FreeQuarantineScope(uintptr_t stackBase = 0);
    ~FreeQuarantineScope();
    FreeQuarantineScope(const FreeQuarantineScope&) = delete;
    FreeQuarantineScope& operator=(const FreeQuarantineScope&) = delete;
};

// Detaches the thread's quarantine for the lifetime of the scope: frees inside it take
// effect at once.
class FreeQuarantineSuspend {
public:
    FreeQuarantineSuspend();
    ~FreeQuarantineSuspend();
    FreeQuarantineSuspend(const FreeQuarantineSuspend&) = delete;
    FreeQuarantineSuspend& operator=(const FreeQuarantineSuspend&) = delete;

private:
    void* m_detached;
};

}  // namespace Zunder
