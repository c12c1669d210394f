#include "base/vmpi/VMPI.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include <sys/random.h>

#include "base/memory/PlatformMemory.h"
#include "base/memory/SystemAlloc.h"
#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {

double vmpiCurrentTimeMillis() {
    return double(clockSource().wallMicros() / 1000);
}

uint64_t vmpiTickMillis() {
    const int64_t micros = clockSource().wallMicros();
    return uint64_t(micros / 1'000'000) * 1000 + uint64_t(micros % 1'000'000) / 1000;
}

double vmpiLocalTimeOffset() {
    const time_t now = time_t(clockSource().wallMicros() / 1'000'000);
    tm local;
    tm utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // The UTC fields read back as local time carry no daylight saving, so the
    // difference is the standard offset alone.
    utc.tm_isdst = 0;
    return (double(mktime(&local)) - double(mktime(&utc))) * 1000.0;
}

double vmpiDaylightSavingsOffset(double timeMillis) {
    const time_t seconds = time_t(timeMillis / 1000.0);
    tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    return local.tm_isdst > 0 ? 3'600'000.0 : 0.0;
}

uint64_t vmpiPerformanceCounter() {
    return clockSource().monotonicNanos();
}

uint64_t vmpiPerformanceFrequency() {
    return 1'000'000'000u;
}

namespace {
// Set by a static initialiser, so that code running before it sees 0.
struct PageSizeFlag {
    bool ready = false;
    PageSizeFlag() { ready = true; }
};
PageSizeFlag s_pageSizeFlag;
}  // namespace

size_t vmpiPageSize() {
    return s_pageSizeFlag.ready ? kVMPageSize : 0;
}

namespace {

void sleepMicros(uint64_t micros) {
    clockSource().sleepFor(micros * 1000);
}

void* runIntervalLoop(void* argument) {
    auto* timer = static_cast<VMPIIntervalTimer*>(argument);
    for (uint32_t interval; (interval = timer->intervalMicros.load(std::memory_order_acquire)) != 0;) {
        sleepMicros(interval);
        if (timer->intervalMicros.load(std::memory_order_acquire) == 0) break;
        timer->callback->onTick();
    }
    return nullptr;
}

void* runFlagLoop(void* argument) {
    auto* timer = static_cast<VMPIFlagTimer*>(argument);
    std::atomic<uint32_t>* flag = timer->flag.load(std::memory_order_acquire);
    if (!flag) return nullptr;
    do {
        sleepMicros(timer->intervalMicros);
        flag->store(1, std::memory_order_release);
    } while (timer->flag.load(std::memory_order_acquire) != nullptr);
    return nullptr;
}

}  // namespace

VMPIIntervalTimer* vmpiCreateIntervalTimer(uint32_t intervalMicros, IntervalTimerCallback* callback) {
    void* memory = vmpiAlloc(sizeof(VMPIIntervalTimer));
    if (!memory) return nullptr;
    auto* timer = new (memory) VMPIIntervalTimer{{intervalMicros}, callback, {}, false};
    timer->threadStarted = vmpiThreadCreate(&timer->thread, nullptr, runIntervalLoop, timer);
    return timer;
}

void vmpiDestroyIntervalTimer(VMPIIntervalTimer* timer) {
    if (!timer) return;
    timer->intervalMicros.store(0, std::memory_order_release);
    if (timer->threadStarted) pthread_join(timer->thread, nullptr);
    timer->~VMPIIntervalTimer();
    vmpiFree(timer);
}

VMPIFlagTimer* vmpiCreateFlagTimer(uint32_t intervalMillis, std::atomic<uint32_t>* flag) {
    void* memory = systemAlloc(sizeof(VMPIFlagTimer), 0);
    auto* timer = new (memory) VMPIFlagTimer{intervalMillis * 1000, {}, false, {flag}};
    timer->threadStarted = vmpiThreadCreate(&timer->thread, nullptr, runFlagLoop, timer);
    return timer;
}

void vmpiDestroyFlagTimer(VMPIFlagTimer* timer) {
    if (!timer) return;
    timer->flag.store(nullptr, std::memory_order_release);
    if (timer->threadStarted) pthread_join(timer->thread, nullptr);
    timer->~VMPIFlagTimer();
    systemFree(timer);
}

void* vmpiAlloc(size_t size) {
    return platformMemory().alloc(size);
}

void vmpiFree(void* block) {
    platformMemory().free(block);
}

namespace {
std::atomic<VMPILogCallback> s_logCallback{nullptr};
}

void vmpiLog(const char* message) {
    if (VMPILogCallback callback = s_logCallback.load(std::memory_order_acquire)) {
        callback(message);
        return;
    }
    std::fputs(message, stdout);
    std::fflush(stdout);
}

VMPILogCallback vmpiLogCallback() {
    return s_logCallback.load(std::memory_order_acquire);
}

void vmpiSetLogCallback(VMPILogCallback callback) {
    s_logCallback.store(callback, std::memory_order_release);
}

const char* vmpiGetenv(const char* name) {
    return std::getenv(name);
}

namespace {

__attribute__((noinline)) void callFromDeeperFrame(SavedRegistersFunction function, void* argument,
                                                   void* registers) {
    volatile uintptr_t marker = 0;
    void* stackTop = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&marker) & ~uintptr_t(7));
    function(stackTop, argument, registers);
}

}  // namespace

__attribute__((noinline)) void vmpiCallWithSavedRegisters(SavedRegistersFunction function, void* argument) {
    void* volatile argumentSlot = argument;
    // The callee-saved registers of the System V x86-64 convention. glibc's setjmp
    // mangles rbp and rsp, so they are stored plainly here.
    uintptr_t registers[6];
#if defined(__x86_64__)
    // Memory operands address the locals from the frame, so no register that is being
    // saved is used to hold the buffer's address.
    asm volatile("movq %%rbx, %0" : "=m"(registers[0]));
    asm volatile("movq %%rbp, %0" : "=m"(registers[1]));
    asm volatile("movq %%r12, %0" : "=m"(registers[2]));
    asm volatile("movq %%r13, %0" : "=m"(registers[3]));
    asm volatile("movq %%r14, %0" : "=m"(registers[4]));
    asm volatile("movq %%r15, %0" : "=m"(registers[5]));
#else
    __builtin_unwind_init();
    for (uintptr_t& word : registers) word = 0;
#endif
    callFromDeeperFrame(function, argumentSlot, registers);
    // Keeps the buffer and the slot alive until the call has returned.
    asm volatile("" : : "r"(function), "r"(&argumentSlot), "r"(registers) : "memory");
}

bool vmpiGetRandomBytes(void* buffer, size_t n) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < n) {
        const ssize_t got = getrandom(bytes + filled, n - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        filled += size_t(got);
    }
    return true;
}

}  // namespace Zunder
