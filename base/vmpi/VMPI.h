#pragma once
// The VM's platform layer: time, periodic timer threads, raw allocation, the log,
// environment variables, a call with every callee-saved register spilled to the stack
// (so a conservative stack scan sees pointers that lived only in registers), random
// bytes from the system, and the performance counter. Every clock reads the engine's
// one clock source.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <pthread.h>

namespace Zunder {

// Wall-clock milliseconds since 1970, the fraction dropped.
double vmpiCurrentTimeMillis();
// The VM's millisecond timer: wall-clock seconds × 1000 + microseconds / 1000.
uint64_t vmpiTickMillis();
// Offset of local standard time from UTC now, in milliseconds (daylight saving excluded).
double vmpiLocalTimeOffset();
// 3,600,000 when daylight-saving time is in effect at `timeMillis` (since 1970), else 0.
double vmpiDaylightSavingsOffset(double timeMillis);

// Ticks of the monotonic clock and their frequency (10^9 per second).
uint64_t vmpiPerformanceCounter();
uint64_t vmpiPerformanceFrequency();
// 4096 once the process has started.
size_t vmpiPageSize();

// Called on the timer's own thread at every tick, so it must be thread-safe.
class IntervalTimerCallback {
public:
    virtual void onTick() = 0;

protected:
    ~IntervalTimerCallback() = default;
};

struct VMPIIntervalTimer {
    std::atomic<uint32_t> intervalMicros;  // 0 asks the thread to stop
    IntervalTimerCallback* callback;
    pthread_t thread;
    bool threadStarted;
};

struct VMPIFlagTimer {
    uint32_t intervalMicros;
    pthread_t thread;
    bool threadStarted;
    std::atomic<std::atomic<uint32_t>*> flag;  // set to 1 at every tick; null asks the thread to stop
};

VMPIIntervalTimer* vmpiCreateIntervalTimer(uint32_t intervalMicros, IntervalTimerCallback* callback);
// Returns after the tick thread has left its loop.
void vmpiDestroyIntervalTimer(VMPIIntervalTimer* timer);
VMPIFlagTimer* vmpiCreateFlagTimer(uint32_t intervalMillis, std::atomic<uint32_t>* flag);
void vmpiDestroyFlagTimer(VMPIFlagTimer* timer);

void* vmpiAlloc(size_t size);
void vmpiFree(void* block);

using VMPILogCallback = void (*)(const char* message);
// Passes the message to the installed callback, or writes it to standard output.
void vmpiLog(const char* message);
VMPILogCallback vmpiLogCallback();
void vmpiSetLogCallback(VMPILogCallback callback);

const char* vmpiGetenv(const char* name);

// Calls `function` (stack top, argument, register buffer) from a frame below one that
// holds every callee-saved register of the caller, so that a scan from the stack top to
// the stack base covers them.
using SavedRegistersFunction = void (*)(void* stackTop, void* argument, void* registers);
void vmpiCallWithSavedRegisters(SavedRegistersFunction function, void* argument);

// Fills `buffer` from the system's random source; true only when all n bytes came.
bool vmpiGetRandomBytes(void* buffer, size_t n);

}  // namespace Zunder
