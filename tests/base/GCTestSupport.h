#pragma once
// A page heap, an entry frame and an entered collector for one test, and small object
// types whose lifetimes the tests watch.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/RCObject.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {

// Under ZUNDER_GC_STRESS the default configurations are the stress configuration.
inline bool gcStressMode() {
    return std::getenv("ZUNDER_GC_STRESS") != nullptr;
}

// Overwrites the stack below the caller, so words that earlier calls left there no
// longer point at anything. Each store is volatile: a plain clear of a dead local array
// may be removed by the compiler. Without the sanitizer's red zones the array covers
// the whole frame.
__attribute__((noinline, no_sanitize("address"))) inline void clobberStack() {
    volatile uintptr_t scratch[2048];
    for (volatile uintptr_t& word : scratch) word = 0;
}

// A clock for the marker alone: only its monotonic time means anything.
class MarkerClock : public ClockSource {
public:
    int64_t wallMicros() override { return 0; }
    void sleepFor(uint64_t /*nanos*/) override {}
    TimedWaitResult timedWait(pthread_cond_t* /*condition*/, pthread_mutex_t* /*mutex*/,
                              uint64_t /*nanos*/) override {
        return TimedWaitResult::kTimedOut;
    }
};

// A collector that never works at every allocation, stress mode or not, so marking
// stays open between the slices a test runs.
inline GCConfig incrementalConfig() {
    GCConfig config;
    config.mode = GCConfig::kIncremental;
    return config;
}

class GCTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        initHeap(GCHeapConfig());
        m_frame = std::make_unique<HeapEntryFrame>();
        createCollector(collectorConfig());
    }
    void TearDown() override {
        destroyCollector();
        m_frame.reset();
        HeapTest::TearDown();
    }

    virtual GCConfig collectorConfig() { return GCConfig(); }
    void createCollector(const GCConfig& config) {
        gc = new GC(GCHeap::instance(), config);
        m_scope = std::make_unique<GCEnterScope>(gc);
    }
    void destroyCollector() {
        m_scope.reset();
        delete gc;
        gc = nullptr;
    }

    // For a test that drives marking slice by slice itself: from here on only the
    // test's own calls do collection work, under the stress configuration too. Call it
    // before the test makes anything only its stack holds.
    void workOnlyWhenAsked() {
        if (gc->isGreedy()) gc->setGreedy(false);
        gc->collect(false, true);
    }

    // Leaves and enters the collector again: the test's own entry is the only one.
    void leaveCollector() { m_scope.reset(); }
    void enterCollector() { m_scope = std::make_unique<GCEnterScope>(gc); }

    GC* gc = nullptr;

private:
    std::unique_ptr<HeapEntryFrame> m_frame;
    std::unique_ptr<GCEnterScope> m_scope;
};

// For tests that drive marking slice by slice: slices of a fixed length on a clock that
// every reading moves on, so that each traces a few batches, and a lower limit of 4 GB,
// so that the slices a test asks for never use up the cycle's budget.
class GCSlicedMarkingTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = incrementalConfig();
        config.fixedMarkSlices = true;
        config.collectionThreshold = 1u << 20;
        return config;
    }
    struct EveryReadClock final : MarkerClock {
        uint64_t monotonicNanos() override { return m_now += 400'000; }
        uint64_t m_now = 0;
    };
};

// For tests that count an object's gcTrace calls: the marking verifier (on in the
// stress runs) traces marked objects too.
class GCWithoutVerifierTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = GCTest::collectorConfig();
        config.verifyMarking = false;
        return config;
    }
};

// Scanned conservatively.
struct Node : GCObject {
    GCMember<Node> next;
    GCMember<Node> other;
    uintptr_t payload = 0;
};

// Counts its destructions.
struct Finalized : GCFinalizedObject {
    explicit Finalized(int* counter) : counter(counter) {}
    ~Finalized() override { ++*counter; }
    int* counter;
};

// Names its pointers.
struct Traced : GCTraceableObject {
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(first);
        gc->traceObjectPointer(second);
        return false;
    }
    GCMember<Node> first;
    GCMember<Node> second;
};

struct Counted : RCObject {
    explicit Counted(int* counter = nullptr) : counter(counter) {}
    ~Counted() override {
        if (counter) ++*counter;
    }
    int* counter;
    RCMember<Counted> child;
};

}  // namespace Zunder
