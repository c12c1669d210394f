/*
 * Checks the platform layer against the real system, and against a virtual clock where the passing
 * of time would be slow or inexact. In the timer tests an interval passes when the test advances
 * that clock; the timer threads sleep on it, and the tests wait for them to fall asleep before
 * measuring a step. Stack and thread tests join their threads before reading results. Memory tests
 * look at the outcome through mincore and /proc/self/maps as well as at the answers of the calls.
 */
#include "base/vmpi/VMPI.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/FailingPlatformMemory.h"
#include "tests/base/TimeZoneTest.h"

namespace Zunder {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int64_t kSecondsAtStart = 1'700'000'000;
constexpr int64_t kMicrosAtStart = kSecondsAtStart * 1'000'000;

// ---- Time ------------------------------------------------------------------------

TEST(VMPITime, MillisecondClocksDropSubMillisecondMicros) {
    struct Case {
        int64_t microsIntoSecond;
        uint64_t tickMillis;
        double currentTimeMillis;
    };
    constexpr uint64_t kMillisAtStart = uint64_t(kSecondsAtStart) * 1000;
    for (auto [micros, tick, current] :
         {Case{0, kMillisAtStart, double(kMillisAtStart)}, Case{999, kMillisAtStart, double(kMillisAtStart)},
          Case{1000, kMillisAtStart + 1, double(kMillisAtStart + 1)},
          Case{1500, kMillisAtStart + 1, double(kMillisAtStart + 1)},
          Case{999'999, kMillisAtStart + 999, double(kMillisAtStart + 999)}}) {
        // The clock is declared before the scope that installs it, so it is uninstalled before it
        // is destroyed. 1500 microseconds must give 1 millisecond and 999,999 must give 999: the
        // fraction is cut, not rounded.
        VirtualClock clock(kMicrosAtStart + micros);
        ScopedClockSource useClock(clock);
        EXPECT_EQ(vmpiTickMillis(), tick) << micros;
        EXPECT_EQ(vmpiCurrentTimeMillis(), current) << micros;
    }
}

// The virtual clock and the counter both run in nanoseconds, so an advance of 1,500,000 is 1.5 ms
// and shows up unscaled, in agreement with a frequency of 10^9 counts a second.
TEST(VMPITime, PerformanceCounterCountsNanosecondsOfTheClockSource) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    const uint64_t start = vmpiPerformanceCounter();
    clock.advance(1'500'000);
    EXPECT_EQ(vmpiPerformanceCounter() - start, 1'500'000u);
    EXPECT_EQ(vmpiPerformanceFrequency(), 1'000'000'000u);
}

TEST(VMPIPlatform, PageSizeIs4096InAStartedProcess) {
    EXPECT_EQ(vmpiPageSize(), 4096u);
}

// A committed range is present before anything touches it (no fault per page on first
// use) and reads as zeros; a decommitted one is given back. A kernel that cannot populate
// leaves the pages to their first touch, which is no fault of the commit.
TEST(VMPIPlatform, CommittedPagesArePresentAndZeroBeforeTheirFirstTouch) {
    constexpr size_t kPages = 32;
    const size_t bytes = kPages * 4096;
    {
        // One spare page is populated first to learn whether the kernel supports the request.
        // Where it does not, committed pages stay absent until touched and the counts below could
        // not hold, so the test is skipped.
        void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool populates = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
        munmap(probe, 4096);
        if (!populates) GTEST_SKIP() << "this kernel cannot populate a range";
    }
    // mincore writes one byte per page and sets its low bit when the page is in memory. It fails
    // on unmapped addresses, so an expected 0 also shows that a reserved or decommitted range is
    // still mapped.
    auto residentPages = [&](void* base) {
        unsigned char present[kPages] = {};
        EXPECT_EQ(mincore(base, bytes, present), 0);
        return std::count_if(std::begin(present), std::end(present),
                             [](unsigned char page) { return page & 1; });
    };
    void* base = vmpiReserveMemory(nullptr, bytes);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(residentPages(base), 0);
    ASSERT_TRUE(vmpiCommitMemory(base, bytes));
    EXPECT_EQ(residentPages(base), long(kPages));
    // The zeros are read after the pages are counted, because reading would itself bring pages in
    // and hide a commit that had not.
    const auto* words = static_cast<const uint64_t*>(base);
    EXPECT_TRUE(std::all_of(words, words + bytes / 8, [](uint64_t word) { return word == 0; }));
    ASSERT_TRUE(vmpiDecommitMemory(base, bytes));
    EXPECT_EQ(residentPages(base), 0);
    EXPECT_TRUE(vmpiReleaseMemory(base, bytes));
}

// POSIX zone rules, so the answers do not depend on the zone files installed.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// In a POSIX zone rule the offset counts westward: EST5 is UTC-5, or -18,000,000 ms, and AEST-10
// is UTC+10, or 36,000,000 ms. M3.2.0 is the second Sunday of March.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";
constexpr const char* kKolkata = "IST-5:30";
constexpr int64_t kJanuary2024 = 1'705'320'000;  // 2024-01-15 12:00 UTC
constexpr int64_t kJuly2024 = 1'721'044'800;     // 2024-07-15 12:00 UTC

class VMPITimeZone : public TimeZoneTest {
protected:
    // The offsets are in milliseconds. standardOffset is the zone's offset without saving time,
    // and daylightOffset is what saving time adds at utcSeconds; Sydney has its extra hour in
    // January, the southern summer.
    struct ZoneCase {
        const char* zone;
        int64_t utcSeconds;
        double standardOffset;
        double daylightOffset;
    };
    static constexpr ZoneCase kZoneCases[] = {
        {kBerlin, kJanuary2024, 3'600'000, 0},          {kBerlin, kJuly2024, 3'600'000, 3'600'000},
        {kNewYork, kJanuary2024, -18'000'000, 0},       {kNewYork, kJuly2024, -18'000'000, 3'600'000},
        {kSydney, kJanuary2024, 36'000'000, 3'600'000}, {kSydney, kJuly2024, 36'000'000, 0},
        {kKolkata, kJuly2024, 19'800'000, 0},           {"UTC0", kJuly2024, 0, 0},
    };
};

TEST_F(VMPITimeZone, LocalTimeOffsetLeavesDaylightSavingOut) {
    for (const ZoneCase& c : kZoneCases) {
        useZone(c.zone);
        // vmpiLocalTimeOffset takes no time argument and goes by the installed clock, which counts
        // in microseconds. July in Berlin must still give 3,600,000, not the 7,200,000 by which
        // local time is then ahead.
        VirtualClock clock(c.utcSeconds * 1'000'000);
        ScopedClockSource useClock(clock);
        EXPECT_EQ(vmpiLocalTimeOffset(), c.standardOffset) << c.zone << " at " << c.utcSeconds;
    }
}

TEST_F(VMPITimeZone, DaylightSavingsOffsetIsOneHourOnlyWhileSavingTimeIsInEffect) {
    for (const ZoneCase& c : kZoneCases) {
        useZone(c.zone);
        EXPECT_EQ(vmpiDaylightSavingsOffset(double(c.utcSeconds) * 1000), c.daylightOffset)
            << c.zone << " at " << c.utcSeconds;
    }
}

TEST_F(VMPITimeZone, DaylightSavingsOffsetLooksAtWholeSeconds) {
    useZone(kBerlin);
    constexpr double kSpringForward = 1'711'846'800'000;  // 2024-03-31 01:00 UTC
    constexpr double kFallBack = 1'729'990'800'000;       // 2024-10-27 01:00 UTC
    // One millisecond before a change still belongs to the second before it: the time is cut down
    // to whole seconds, not rounded up to the change. Both the start and the end of saving time
    // take effect on the exact second.
    EXPECT_EQ(vmpiDaylightSavingsOffset(kSpringForward - 1), 0);
    EXPECT_EQ(vmpiDaylightSavingsOffset(kSpringForward), 3'600'000);
    EXPECT_EQ(vmpiDaylightSavingsOffset(kFallBack - 1), 3'600'000);
    EXPECT_EQ(vmpiDaylightSavingsOffset(kFallBack), 0);
}

TEST_F(VMPITimeZone, DaylightSavingsOffsetIsZeroWhenTheTimeHasNoCalendarDate) {
    useZone(kBerlin);
    // About three billion years on: the year no longer fits the calendar record.
    EXPECT_EQ(vmpiDaylightSavingsOffset(1e20), 0);
}

// ---- Timers ----------------------------------------------------------------------

class CountingCallback final : public IntervalTimerCallback {
public:
    // Runs on the timer's thread while the test reads the count from its own, hence the atomic.
    void onTick() override { ticks.fetch_add(1); }
    std::atomic<int> ticks{0};
};

// A timer thread sleeps on the virtual clock and so sees a stop request only once the
// clock moves: run `stop` on a helper thread and keep time moving until it returns.
template <typename Stop>
void stopWhileTimeMoves(VirtualClock& clock, uint64_t stepNanos, Stop stop) {
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        stop();
        stopped.store(true);
    });
    // Stepping goes on until stop returns, since a single advance could come before the timer
    // thread is asleep again. The short real sleep gives the threads a chance to run between
    // steps.
    while (!stopped.load()) {
        clock.advance(stepNanos);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stopper.join();
}

TEST(VMPITimer, IntervalTimerTicksOnceEveryInterval) {
    // 1.5 s needs more than the nanosecond field of one sleep; 5 s also overflows a
    // 32-bit nanosecond count.
    for (uint32_t intervalMicros : {1000u, 1'500'000u, 5'000'000u}) {
        SCOPED_TRACE(intervalMicros);
        VirtualClock clock;
        ScopedClockSource useClock(clock);
        CountingCallback callback;
        VMPIIntervalTimer* timer = vmpiCreateIntervalTimer(intervalMicros, &callback);
        ASSERT_NE(timer, nullptr);
        const uint64_t interval = uint64_t(intervalMicros) * 1000;
        // Waiting until the timer thread sleeps fixes the moment its interval is counted from.
        // Each round then stops 1000 ns short of the interval, where no new tick may show, and
        // adds the rest: for 1000 microseconds that is 999,000 ns and then 1000 ns.
        clock.waitForSleepers(1);
        for (int tick = 1; tick <= 3; ++tick) {
            // Waiting for the sleeper after each step lets a thread that woke too early
            // tick before the count is read.
            clock.advance(interval - 1000);
            clock.waitForSleepers(1);
            EXPECT_EQ(callback.ticks.load(), tick - 1);
            clock.advance(1000);
            clock.waitForSleepers(1);
            EXPECT_EQ(callback.ticks.load(), tick);
        }
        stopWhileTimeMoves(clock, interval, [&] { vmpiDestroyIntervalTimer(timer); });
        // Stopping moves the clock and may let further ticks through, so the count is taken after
        // it. Ten more intervals would give a thread that is still running reason to tick, and the
        // real pause gives it time to do so.
        const int ticksAtStop = callback.ticks.load();
        clock.advance(10 * interval);
        std::this_thread::sleep_for(milliseconds(5));
        EXPECT_EQ(callback.ticks.load(), ticksAtStop);
    }
}

// Holds the timer thread inside its callback until the test opens the gate.
class GatedCallback final : public IntervalTimerCallback {
public:
    void onTick() override {
        inTick.store(true);
        while (!gateOpen.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        inTick.store(false);
    }
    std::atomic<bool> inTick{false};
    std::atomic<bool> gateOpen{false};
};

TEST(VMPITimer, DestroyIntervalTimerReturnsOnlyAfterTheTickThreadLeftItsLoop) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    GatedCallback callback;
    VMPIIntervalTimer* timer = vmpiCreateIntervalTimer(1000, &callback);
    ASSERT_NE(timer, nullptr);
    clock.waitForSleepers(1);
    clock.advance(1'000'000);
    while (!callback.inTick.load()) std::this_thread::yield();

    std::atomic<bool> destroyed{false};
    // Starts as true so that the final check passes only if the helper stored what it saw. The
    // helper reads inTick right after the destroy returns; a destroy that came back too early
    // would find the tick still running.
    std::atomic<bool> tickRunningWhenDestroyReturned{true};
    std::thread destroyer([&] {
        vmpiDestroyIntervalTimer(timer);
        tickRunningWhenDestroyReturned.store(callback.inTick.load());
        destroyed.store(true);
    });
    // A destroy that does not wait for the thread returns during this pause.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_FALSE(destroyed.load());
    callback.gateOpen.store(true);
    while (!destroyed.load()) {
        clock.advance(1'000'000);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    destroyer.join();
    EXPECT_FALSE(tickRunningWhenDestroyReturned.load());
}

TEST(VMPITimer, FlagTimerSetsItsFlagEveryIntervalUntilDestroyed) {
    for (uint32_t intervalMillis : {1u, 2000u}) {
        SCOPED_TRACE(intervalMillis);
        VirtualClock clock;
        ScopedClockSource useClock(clock);
        std::atomic<uint32_t> flag{0};
        VMPIFlagTimer* timer = vmpiCreateFlagTimer(intervalMillis, &flag);
        const uint64_t interval = uint64_t(intervalMillis) * 1'000'000;
        clock.waitForSleepers(1);
        for (int tick = 1; tick <= 3; ++tick) {
            clock.advance(interval - 1000);
            clock.waitForSleepers(1);
            EXPECT_EQ(flag.load(), 0u) << tick;
            clock.advance(1000);
            clock.waitForSleepers(1);
            EXPECT_EQ(flag.load(), 1u) << tick;
            // The flag stays set until someone clears it, so the test does that to see the next
            // interval set it again.
            flag.store(0);
        }
        stopWhileTimeMoves(clock, interval, [&] { vmpiDestroyFlagTimer(timer); });
        // Ticks that fell while the timer was being stopped may have left the flag set. Clearing
        // it now makes any later set the work of a thread that outlived its timer.
        flag.store(0);
        clock.advance(10 * interval);
        std::this_thread::sleep_for(milliseconds(5));
        EXPECT_EQ(flag.load(), 0u);
    }
}

// ---- Random bytes ----------------------------------------------------------------

TEST(VMPIRandom, GetRandomBytesOfZeroBytesAnswersTrueAndWritesNothing) {
    unsigned char untouched = 0xAB;
    EXPECT_TRUE(vmpiGetRandomBytes(&untouched, 0));
    EXPECT_EQ(untouched, 0xAB);
}

// A run of 64 random bytes that is all zero has a chance of 2^-512, so a zero run left
// in a zeroed buffer means the fill did not reach it.
TEST(VMPIRandom, GetRandomBytesFillsExactlyTheBytesAsked) {
    // 65,528 bytes is not a multiple of 64, so the last run starts at 65,472 and holds 56 bytes.
    // Its end is capped at kAsked, because the 0xAB guard bytes beyond would make an unfilled run
    // look filled.
    constexpr size_t kAsked = 64 * 1024 - 8;
    constexpr size_t kGuard = 64;
    std::vector<unsigned char> buffer(kAsked + kGuard, 0);
    std::fill(buffer.begin() + kAsked, buffer.end(), 0xAB);
    ASSERT_TRUE(vmpiGetRandomBytes(buffer.data(), kAsked));
    for (size_t start = 0; start < kAsked; start += 64) {
        bool anySet = false;
        for (size_t i = start; i < std::min(start + 64, kAsked); ++i) anySet |= buffer[i] != 0;
        EXPECT_TRUE(anySet) << "bytes from " << start << " stayed zero";
    }
    for (size_t i = kAsked; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;

    std::vector<unsigned char> again(kAsked);
    ASSERT_TRUE(vmpiGetRandomBytes(again.data(), kAsked));
    EXPECT_FALSE(std::equal(again.begin(), again.end(), buffer.begin()));
}

// ---- Stack -----------------------------------------------------------------------

struct CallSeen {
    void* stackTop = nullptr;
    void* argument = nullptr;
    void* registers = nullptr;
};

void recordCall(void* stackTop, void* argument, void* registers) {
    auto* seen = static_cast<CallSeen*>(argument);
    seen->stackTop = stackTop;
    seen->argument = argument;
    seen->registers = registers;
}

// The stack grows downward, so the order must be top, then the caller's local, then the base. The
// saved registers must lie between top and base too, or a scan of that range would miss them, and
// a top on an 8-byte boundary lets the scan go word by word. The local is volatile so that it
// stays in memory.
void expectStackTopBelowTheCaller() {
    volatile int callerLocal = 0;
    CallSeen seen;
    vmpiCallWithSavedRegisters(recordCall, &seen);
    const auto top = reinterpret_cast<uintptr_t>(seen.stackTop);
    const auto local = reinterpret_cast<uintptr_t>(&callerLocal);
    const auto registers = reinterpret_cast<uintptr_t>(seen.registers);
    const uintptr_t base = vmpiStackBase();
    EXPECT_EQ(seen.argument, &seen);
    EXPECT_EQ(top % 8, 0u);
    EXPECT_LT(top, local);
    EXPECT_LT(local, base);
    EXPECT_GE(registers, top);
    EXPECT_LT(registers, base);
}

TEST(VMPIStack, CallWithSavedRegistersGivesAStackTopBelowTheCallersFrame) {
    // The stack base belongs to the running thread, so the check is repeated on a second one,
    // whose stack lies elsewhere.
    expectStackTopBelowTheCaller();
    std::thread other(expectStackTopBelowTheCaller);
    other.join();
}

#if defined(__x86_64__)
constexpr uintptr_t kRegisterMarker = 0x5EED'0000'C0DE'0000;
constexpr int kMarkedRegisters = 5;

// Walks the range a conservative scan would cover, redzones included.
__attribute__((no_sanitize("address", "thread"))) void findMarkers(void* stackTop, void* argument, void*) {
    auto* found = static_cast<bool*>(argument);
    const uintptr_t base = vmpiStackBase();
    for (auto* word = static_cast<const volatile uintptr_t*>(stackTop);
         reinterpret_cast<uintptr_t>(word) < base; ++word) {
        const uintptr_t value = *word;
        // The subtraction is unsigned: a word below the marker wraps to a huge number, so one
        // comparison tests both ends. Marker + 3 gives 3 and sets found[3], the slot for r14.
        if (value - kRegisterMarker < uintptr_t(kMarkedRegisters)) found[value - kRegisterMarker] = true;
    }
}

// Each marker is opaque to the compiler between the two asm statements, so it cannot be
// recomputed after the call: it stays in its callee-saved register or on this frame.
__attribute__((noinline)) void callWithMarkersInCalleeSavedRegisters(bool* found) {
    register uintptr_t inRbx asm("rbx") = kRegisterMarker + 0;
    register uintptr_t inR12 asm("r12") = kRegisterMarker + 1;
    register uintptr_t inR13 asm("r13") = kRegisterMarker + 2;
    register uintptr_t inR14 asm("r14") = kRegisterMarker + 3;
    register uintptr_t inR15 asm("r15") = kRegisterMarker + 4;
    asm volatile("" : "+r"(inRbx), "+r"(inR12), "+r"(inR13), "+r"(inR14), "+r"(inR15));
    vmpiCallWithSavedRegisters(findMarkers, found);
    // Using the five values here obliges the compiler to keep them across the call; without this
    // they would be dead by then and need not be preserved.
    asm volatile("" : : "r"(inRbx), "r"(inR12), "r"(inR13), "r"(inR14), "r"(inR15));
}

TEST(VMPIStack, ScanFromTheStackTopSeesValuesHeldOnlyInCalleeSavedRegisters) {
    bool found[kMarkedRegisters] = {};
    callWithMarkersInCalleeSavedRegisters(found);
    const char* names[kMarkedRegisters] = {"rbx", "r12", "r13", "r14", "r15"};
    for (int i = 0; i < kMarkedRegisters; ++i) EXPECT_TRUE(found[i]) << names[i];
}
#endif

// ---- Threads and thread-local keys -----------------------------------------------

struct ThreadSeen {
    void* argument = nullptr;
    size_t stackSize = 0;
    uintptr_t stackBase = 0;
    uintptr_t local = 0;
};

void* recordThread(void* argument) {
    auto* seen = static_cast<ThreadSeen*>(argument);
    pthread_attr_t attributes;
    // Asks for the attributes of the running thread, which report the stack it really got, not the
    // size requested. If the call fails, stackSize stays 0 and the caller's lower bound fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &seen->stackSize);
        pthread_attr_destroy(&attributes);
    }
    volatile int local = 0;
    seen->local = reinterpret_cast<uintptr_t>(&local);
    seen->stackBase = vmpiStackBase();
    seen->argument = argument;
    return argument;
}

// Larger than any default stack, so a size that is not passed on shows. A sanitizer
// runtime may add room of its own, hence only the lower bound.
TEST(VMPIThread, ThreadRunsItsEntryOnAStackOfAtLeastTheAskedSize) {
    constexpr size_t kStackSize = 16 * 1024 * 1024;
    pthread_attr_t attributes;
    ASSERT_TRUE(vmpiThreadAttrInit(&attributes));
    ASSERT_TRUE(vmpiThreadAttrSetStackSize(&attributes, kStackSize));
    ThreadSeen seen;
    pthread_t thread;
    ASSERT_TRUE(vmpiThreadCreate(&thread, &attributes, recordThread, &seen));
    void* result = nullptr;
    pthread_join(thread, &result);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(result, &seen);
    EXPECT_GE(seen.stackSize, kStackSize);
    EXPECT_LT(seen.local, seen.stackBase);
    // The local lies below the base by less than the stack size, which ties the reported base to
    // this thread's stack and not to another.
    EXPECT_LT(seen.stackBase - seen.local, seen.stackSize);
}

TEST(VMPIThread, StackSizeBelowTheSystemMinimumIsRefused) {
    pthread_attr_t attributes;
    ASSERT_TRUE(vmpiThreadAttrInit(&attributes));
    // One byte is under the least stack size pthreads accept, so the setter must pass the refusal
    // on. The attributes remain initialized and still have to be destroyed.
    EXPECT_FALSE(vmpiThreadAttrSetStackSize(&attributes, 1));
    pthread_attr_destroy(&attributes);
}

TEST(VMPIThread, TlsKeyHoldsOneValuePerThread) {
    pthread_key_t key;
    ASSERT_TRUE(vmpiTlsCreate(&key));
    int mine = 0;
    int theirs = 0;
    vmpiTlsSet(key, &mine);
    // Starts non-null so that the null expected later must come from the lookup. The other thread
    // then sets its own value under the same key, which must leave this thread's value as it was.
    void* seenByOther = &mine;
    std::thread other([&] {
        seenByOther = vmpiTlsGet(key);
        vmpiTlsSet(key, &theirs);
    });
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(vmpiTlsGet(key), &mine);
    vmpiTlsDelete(key);
}

// ---- Condition variables ---------------------------------------------------------

class VMPICondVar : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vmpiCondVarInit(&m_condition)); }
    void TearDown() override {
        pthread_cond_destroy(&m_condition);
        pthread_mutex_destroy(&m_mutex);
    }

    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_condition;
};

TEST_F(VMPICondVar, TimedWaitWithoutSignalReportsATimeoutAfterTheTime) {
    for (int32_t millis : {1, 20}) {
        pthread_mutex_lock(&m_mutex);
        const auto start = steady_clock::now();
        // True means the time ran out. The wait needs the mutex held, gives it up while waiting
        // and holds it again on return, hence the unlock after it. The time measured may be longer
        // than asked but not shorter.
        const bool timedOut = vmpiCondVarTimedWait(&m_condition, &m_mutex, millis);
        const auto waited = steady_clock::now() - start;
        pthread_mutex_unlock(&m_mutex);
        EXPECT_TRUE(timedOut) << millis;
        EXPECT_GE(waited, milliseconds(millis));
    }
}

TEST_F(VMPICondVar, TimedWaitEndedBySignalReportsNoTimeout) {
    bool ready = false;
    pthread_mutex_lock(&m_mutex);
    // The signaller can only take the mutex once this thread waits, so the signal is
    // never lost.
    std::thread signaller([&] {
        pthread_mutex_lock(&m_mutex);
        ready = true;
        vmpiCondVarSignal(&m_condition);
        pthread_mutex_unlock(&m_mutex);
    });
    // A condition variable can wake without a signal, so the loop goes by ready and waits again.
    // The 10 s limit turns a signal that does not come into a failure instead of a hang.
    bool timedOut = false;
    while (!ready && !timedOut) timedOut = vmpiCondVarTimedWait(&m_condition, &m_mutex, 10'000);
    pthread_mutex_unlock(&m_mutex);
    signaller.join();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(ready);
}

// ---- Log -------------------------------------------------------------------------

class VMPILog : public ::testing::Test {
protected:
    void SetUp() override { s_lines.clear(); }
    // Without this reset the next test would still log into collect, and the test that expects no
    // callback would fail.
    void TearDown() override { vmpiSetLogCallback(nullptr); }

    // The log callback is a plain function pointer and carries no state, so the lines land in a
    // static vector, which SetUp empties for each test.
    static void collect(const char* message) { s_lines.emplace_back(message); }
    static inline std::vector<std::string> s_lines;
};

TEST_F(VMPILog, GcLogHandsTheFormattedLineToTheInstalledCallback) {
    vmpiSetLogCallback(collect);
    EXPECT_EQ(vmpiLogCallback(), &collect);
    gcLog("[mem] %d pages, %s\n", 42, "committed");
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], "[mem] 42 pages, committed\n");
}

TEST_F(VMPILog, GcLogCutsTextLongerThan1023Characters) {
    vmpiSetLogCallback(collect);
    // 1022 and 1023 characters come through whole, 1024 loses its last one and 4000 keeps its
    // first 1023. The running alphabet makes a shifted or repeated piece show up in the
    // comparison.
    for (size_t length : {1022u, 1023u, 1024u, 4000u}) {
        std::string text(length, ' ');
        for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
        gcLog("%s", text.c_str());
        ASSERT_FALSE(s_lines.empty());
        EXPECT_EQ(s_lines.back(), text.substr(0, 1023)) << length;
    }
}

TEST_F(VMPILog, LogWithoutCallbackWritesTheMessageAsItIsToStandardOutput) {
    EXPECT_EQ(vmpiLogCallback(), nullptr);
    ::testing::internal::CaptureStdout();
    // vmpiLog takes a finished message, so its percent signs come out as they are. gcLog takes a
    // format, so the doubled sign becomes one and 7 is filled in.
    vmpiLog("100% of %s\n");
    gcLog("%d%%\n", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "100% of %s\n7%\n");
}

// ---- Virtual memory --------------------------------------------------------------

// The permissions of the mapping holding `address` ("rw-p", ...), or "" when unmapped.
std::string protectionAt(const void* address) {
    // Reads the kernel's list of mappings line by line and takes the first range that holds the
    // address. The end is exclusive, so an address equal to it belongs to the next mapping. A
    // reserved page reads ---p and a committed one rw-p.
    const auto wanted = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, permissions) == 3 && wanted >= start &&
            wanted < end)
            return permissions;
    }
    return "";
}

// An unmapped page makes mincore fail and counts as not resident, so false alone does not tell a
// decommitted page from a released one.
bool isResident(const void* page) {
    unsigned char state = 0;
    return mincore(const_cast<void*>(page), kVMPageSize, &state) == 0 && (state & 1) != 0;
}

TEST(VMPIMemory, SuccessiveAddressHintsDifferAndLieInThe4GiBWindowAt64GiB) {
    constexpr uintptr_t kWindowStart = 0x10'0000'0000;
    constexpr uintptr_t kWindowEnd = 0x11'0000'0000;
    const uintptr_t first = vmpiNextAddressHint();
    const uintptr_t second = vmpiNextAddressHint();
    EXPECT_NE(first, second);
    std::set<uintptr_t> distinct{first, second};
    for (int i = 0; i < 1000; ++i) {
        const uintptr_t hint = vmpiNextAddressHint();
        ASSERT_GE(hint, kWindowStart);
        ASSERT_LT(hint, kWindowEnd);
        ASSERT_EQ(hint % kVMPageSize, 0u);
        distinct.insert(hint);
    }
    // 1002 draws from 2^20 pages repeat about once by chance.
    EXPECT_GT(distinct.size(), 990u);
}

TEST(VMPIMemory, AddressHintsFromSeveralThreadsStayInTheWindow) {
    // The threads count misses in one atomic and the check is made after the joins, so a single
    // assertion covers all 8000 hints.
    std::atomic<int> outside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const uintptr_t hint = vmpiNextAddressHint();
                if (hint < 0x10'0000'0000 || hint >= 0x11'0000'0000 || hint % kVMPageSize != 0) ++outside;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(outside.load(), 0);
}

TEST(VMPIMemory, ReserveAtATakenAddressFailsAndLeavesNothingMapped) {
    constexpr size_t kPages = 4;
    constexpr size_t kSize = kPages * kVMPageSize;
    // The taken page comes first, in the middle and last in turn. MAP_FIXED_NOREPLACE maps it
    // exactly there or fails, and its 0x5A bytes would read as zeros if the reserve replaced it.
    // The other three pages must be unmapped, so that nothing of a refused reserve stays behind.
    for (size_t takenPage : {0u, 2u, 3u}) {
        SCOPED_TRACE(takenPage);
        // A range known to be free, with one page of it then taken by someone else.
        auto* range = static_cast<char*>(vmpiReserveMemory(nullptr, kSize));
        ASSERT_NE(range, nullptr);
        ASSERT_TRUE(vmpiReleaseMemory(range, kSize));
        char* taken = range + takenPage * kVMPageSize;
        ASSERT_EQ(mmap(taken, kVMPageSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0),
                  taken);
        std::memset(taken, 0x5A, kVMPageSize);

        EXPECT_EQ(vmpiReserveMemory(range, kSize), nullptr);

        for (size_t page = 0; page < kPages; ++page)
            EXPECT_EQ(protectionAt(range + page * kVMPageSize), page == takenPage ? "rw-p" : "") << page;
        for (size_t i = 0; i < kVMPageSize; ++i) ASSERT_EQ(taken[i], 0x5A) << i;
        munmap(taken, kVMPageSize);
    }
}

TEST(VMPIMemory, ReserveCommitDecommitReleaseRoundTrip) {
    constexpr size_t kSize = 4 * kVMPageSize;
    auto* base = static_cast<char*>(vmpiReserveMemory(nullptr, kSize));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % kVMPageSize, 0u);
    for (size_t page = 0; page < 4; ++page) EXPECT_EQ(protectionAt(base + page * kVMPageSize), "---p");

    // The middle two pages go through the cycle; the outer two stay reserved throughout.
    char* middle = base + kVMPageSize;
    constexpr size_t kMiddleSize = 2 * kVMPageSize;
    auto expectOuterPagesReserved = [&] {
        EXPECT_EQ(protectionAt(base), "---p");
        EXPECT_EQ(protectionAt(base + 3 * kVMPageSize), "---p");
    };

    ASSERT_TRUE(vmpiCommitMemory(middle, kMiddleSize));
    EXPECT_EQ(protectionAt(middle), "rw-p");
    EXPECT_EQ(protectionAt(middle + kVMPageSize), "rw-p");
    expectOuterPagesReserved();
    // Writing makes the pages resident and gives them contents, without which neither the drop in
    // residency nor the zeros after the second commit would prove anything.
    std::memset(middle, 0xA5, kMiddleSize);
    EXPECT_TRUE(isResident(middle));
    EXPECT_TRUE(vmpiCommitMemory(middle, kMiddleSize)) << "committing committed memory is allowed";

    ASSERT_TRUE(vmpiDecommitMemory(middle, kMiddleSize));
    EXPECT_EQ(protectionAt(middle), "---p");
    EXPECT_EQ(protectionAt(middle + kVMPageSize), "---p");
    EXPECT_FALSE(isResident(middle));
    EXPECT_FALSE(isResident(middle + kVMPageSize));
    expectOuterPagesReserved();

    ASSERT_TRUE(vmpiCommitMemory(middle, kMiddleSize));
    for (size_t i = 0; i < kMiddleSize; ++i) ASSERT_EQ(middle[i], 0) << i;

    ASSERT_TRUE(vmpiReleaseMemory(base, kSize));
    for (size_t page = 0; page < 4; ++page) EXPECT_EQ(protectionAt(base + page * kVMPageSize), "") << page;
}

TEST(VMPIMemory, CallsGoThroughTheInstalledPlatformMemory) {
    using memfail::MemoryCall;
    constexpr size_t kSize = 4 * kVMPageSize;
    // Each attempt cleans up after itself and answers whether its call succeeded.
    struct Case {
        MemoryCall call;
        const char* name;
        bool (*attempt)();
    };
    const Case cases[] = {
        {MemoryCall::Reserve, "reserve at a hint",
         [] {
             void* range = vmpiReserveMemory(nullptr, kSize);
             if (range) vmpiReleaseMemory(range, kSize);
             return range != nullptr;
         }},
        {MemoryCall::ReserveFixed, "reserve at an address",
         [] {
             // This first reserve is made without an address, a different call from the one set to
             // fail, and finds a range that is free once released.
             void* freeRange = vmpiReserveMemory(nullptr, kSize);
             vmpiReleaseMemory(freeRange, kSize);
             void* range = vmpiReserveMemory(freeRange, kSize);
             if (range) vmpiReleaseMemory(range, kSize);
             return range == freeRange;
         }},
        {MemoryCall::Commit, "commit",
         [] {
             void* range = vmpiReserveMemory(nullptr, kSize);
             const bool done = vmpiCommitMemory(range, kSize);
             vmpiReleaseMemory(range, kSize);
             return done;
         }},
        {MemoryCall::Decommit, "decommit",
         [] {
             void* range = vmpiReserveMemory(nullptr, kSize);
             const bool done = vmpiDecommitMemory(range, kSize);
             vmpiReleaseMemory(range, kSize);
             return done;
         }},
        {MemoryCall::Release, "release",
         [] {
             void* range = vmpiReserveMemory(nullptr, kSize);
             const bool done = vmpiReleaseMemory(range, kSize);
             // A refused release leaves the range mapped, so it is unmapped directly to keep the
             // failing attempt from leaking it.
             if (!done) munmap(range, kSize);
             return done;
         }},
        {MemoryCall::AllocAligned, "aligned allocation",
         [] {
             void* block = vmpiAllocAligned(kVMPageSize);
             vmpiFreeAligned(block);
             return block != nullptr;
         }},
        {MemoryCall::Alloc, "system allocation",
         [] {
             void* block = vmpiAlloc(64);
             vmpiFree(block);
             return block != nullptr;
         }},
    };
    for (const Case& c : cases) {
        memfail::FailingPlatformMemory calls;
        memfail::ScopedPlatformMemory install(calls);
        // The first call of the kind fails and the second goes through. A count of exactly 2 over
        // two attempts shows that a failed call is not quietly retried. Each case has its own
        // FailingPlatformMemory, which keeps the counts apart.
        calls.failOn(c.call, 1);
        EXPECT_FALSE(c.attempt()) << c.name;
        EXPECT_TRUE(c.attempt()) << c.name << " after the failure was spent";
        EXPECT_EQ(calls.callCount(c.call), 2) << c.name;
    }
}

// The resident bytes of a range, as mincore(2) sees them: the range's own pages, whatever
// the rest of the process does meanwhile.
size_t residentBytesOf(void* range, size_t bytes) {
    const size_t systemPage = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> residency((bytes + systemPage - 1) / systemPage);
    // SIZE_MAX on failure equals neither 0 nor the full size, so either comparison in the test
    // below fails with it. The vector has one byte per system page, with a partial last page
    // rounded up.
    if (mincore(range, bytes, residency.data()) != 0) return SIZE_MAX;
    return size_t(std::count_if(residency.begin(), residency.end(),
                                [](unsigned char page) { return page & 1; })) *
           systemPage;
}

TEST(VMPIMemory, PrivateResidentPagesGrowWhenMemoryIsTouched) {
    constexpr size_t kPages = 8192;
    constexpr size_t kBytes = kPages * kVMPageSize;
    void* region = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    EXPECT_EQ(residentBytesOf(region, kBytes), 0u) << "an untouched anonymous range has no page in memory";
    EXPECT_GT(vmpiPrivateResidentPages(), 0u);
    std::memset(region, 1, kBytes);
    EXPECT_EQ(residentBytesOf(region, kBytes), kBytes) << "every written page is in memory";
    // The written pages are private to the process, so its count holds them all, whatever
    // other memory of the process came or went meanwhile.
    EXPECT_GE(vmpiPrivateResidentPages(), kPages);
    munmap(region, kBytes);
}

}  // namespace
}  // namespace Zunder
