/*
 * Carries the memory manager's platform calls to the platform memory object, pthreads, the clock
 * source and the proc file system. Reservations without an address draw a hint from one
 * process-wide generator guarded by a spin flag, while the stack base is kept per thread. The
 * pthread wrappers turn a zero result code into true.
 */
#include "base/memory/VMPIMemory.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "base/memory/PlatformMemory.h"
#include "base/vmpi/ClockSource.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

// A small fast 32-bit generator; one round per hint.
struct AddressHintGenerator {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    bool seeded = false;
    uint32_t a = 0, b = 0, c = 0, d = 0;

    // `bits` must lie in 1 to 31, since 0 would shift by the full 32 bits. For example, 1 rotated
    // by 5 gives 0x08000000.
    static uint32_t rotateRight(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

    uint32_t round() {
        // `e` has to be taken first, because the next line overwrites `a`; each later assignment
        // likewise counts on the order.
        const uint32_t e = a - rotateRight(b, 5);
        a = b ^ rotateRight(c, 15);
        b = c + d;
        c = e + d;
        d = e + a;
        return d;
    }

    void seed(uint32_t value) {
        a = 0xf1ea5eed;
        b = c = d = value;
        // Twenty discarded rounds mix the seed through all four words, three of which start out
        // equal, before a value is used.
        for (int i = 0; i < 20; ++i) round();
        seeded = true;
    }
};

AddressHintGenerator s_hints;

}  // namespace

uintptr_t vmpiNextAddressHint() {
    // Spins rather than blocks: the section is a few arithmetic steps. Acquire here pairs with the
    // release below, so each thread sees the state its predecessor left.
    while (s_hints.busy.test_and_set(std::memory_order_acquire)) {
    }
    if (!s_hints.seeded) {
        int local = 0;
        // The process id and a stack address make the sequence differ between processes.
        s_hints.seed(uint32_t(getpid()) ^ uint32_t(reinterpret_cast<uintptr_t>(&local)));
    }
    const uint32_t value = s_hints.round();
    s_hints.busy.clear(std::memory_order_release);
    // The mask drops the low 12 bits and the constant adds the 64 GiB base, so 0x12345678 becomes
    // 0x1012345000.
    return (uintptr_t(value) & 0xFFFFF000u) | uintptr_t(0x10'0000'0000);
}

void* vmpiReserveMemory(void* address, size_t size) {
    if (address) return platformMemory().reserve(address, size, true);
    // The false flag marks the address as a mere hint, so the caller must use the returned
    // address.
    return platformMemory().reserve(reinterpret_cast<void*>(vmpiNextAddressHint()), size, false);
}

bool vmpiCommitMemory(void* address, size_t size) {
    return platformMemory().commit(address, size);
}
bool vmpiDecommitMemory(void* address, size_t size) {
    return platformMemory().decommit(address, size);
}
bool vmpiReleaseMemory(void* address, size_t size) {
    return platformMemory().release(address, size);
}
void* vmpiAllocAligned(size_t size) {
    return platformMemory().allocAligned(size);
}
void vmpiFreeAligned(void* block) {
    platformMemory().freeAligned(block);
}

namespace {

uintptr_t queryStackBase() {
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    // pthread reports the lowest address, so the upper end is the sum: 0x7000 with size 0x2000
    // gives 0x9000.
    return reinterpret_cast<uintptr_t>(low) + size;
}

}  // namespace

// A thread's stack never moves, so its base is asked for once per thread: for the main
// thread the answer comes from reading the process's memory map, too slow for every
// collection and zero-count reap.
uintptr_t vmpiStackBase() {
    thread_local uintptr_t base = 0;
    // A failed query yields 0, which is not taken as cached, so the next call asks again.
    if (!base) base = queryStackBase();
    return base;
}

uint64_t vmpiPrivateResidentPages() {
    FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file) return 0;
    uint64_t kilobytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long value = 0;
        // Clean and dirty private amounts are added up in kB; 300 and 100 make 400 kB, or 100
        // pages of 4096 bytes.
        if (std::sscanf(line, "Private_Clean: %llu kB", &value) == 1 ||
            std::sscanf(line, "Private_Dirty: %llu kB", &value) == 1)
            kilobytes += value;
    }
    std::fclose(file);
    return kilobytes * 1024 / kVMPageSize;
}

void gcLog(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    vmpiLog(buffer);
}

bool vmpiTlsCreate(pthread_key_t* key) {
    // No destructor is registered, so a thread's value is not released when the thread exits.
    return pthread_key_create(key, nullptr) == 0;
}
void vmpiTlsDelete(pthread_key_t key) {
    pthread_key_delete(key);
}

bool vmpiThreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*),
                      void* argument) {
    return pthread_create(thread, attributes, entry, argument) == 0;
}
bool vmpiThreadDetach(pthread_t thread) {
    return pthread_detach(thread) == 0;
}
bool vmpiThreadAttrInit(pthread_attr_t* attributes) {
    return pthread_attr_init(attributes) == 0;
}
bool vmpiThreadAttrSetStackSize(pthread_attr_t* attributes, size_t bytes) {
    return pthread_attr_setstacksize(attributes, bytes) == 0;
}

bool vmpiCondVarInit(pthread_cond_t* condition) {
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0) return false;
    // On the monotonic clock a change of the wall clock neither shortens nor stretches a timed
    // wait.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    const bool made = pthread_cond_init(condition, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    return made;
}
void vmpiCondVarWait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    // The caller holds the mutex and must test its condition again afterwards, as a wait may end
    // without a signal.
    pthread_cond_wait(condition, mutex);
}
void vmpiCondVarBroadcast(pthread_cond_t* condition) {
    pthread_cond_broadcast(condition);
}
void vmpiCondVarSignal(pthread_cond_t* condition) {
    pthread_cond_signal(condition);
}

bool vmpiCondVarTimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, int32_t milliseconds) {
    // Negative times become zero; cast directly, -1 would turn into an enormous wait. Widening
    // before the multiplication keeps 5000 ms, which is 5,000,000,000 ns, from overflowing 32
    // bits.
    const uint64_t nanos = milliseconds > 0 ? uint64_t(milliseconds) * 1'000'000u : 0;
    return clockSource().timedWait(condition, mutex, nanos) == TimedWaitResult::kTimedOut;
}

}  // namespace Zunder
