// The marking verifier stops the process at a missing write barrier and at a root that
// names an unmarked object before the sweep, and stays silent on barriered code.

#include <gtest/gtest.h>

#include "GCTestSupport.h"

namespace Zunder {
namespace {

struct TracedPair : GCTraceableObject {
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(first);
        gc->traceObjectPointer(second);
        return false;
    }
    GCMember<Node> first;
    GCMember<Node> second;
};

class GCVerifierTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = GCConfig::kIncremental;  // never greedy, so marking stays open between slices
        config.verifyMarking = true;
        return config;
    }

    // Stores a new node into the container's first member, with or without the barrier.
    template <class Container>
    static __attribute__((noinline)) void storeNewNode(GC* gc, Container* container, bool withBarrier) {
        Node* fresh = new (gc) Node;
        if (withBarrier) container->first = fresh;
        else *reinterpret_cast<Node**>(&container->first) = fresh;
    }

    // Marks the rooted container, stores into it and finishes the cycle.
    template <class Container>
    void storeWhileMarking(bool withBarrier) {
        auto* container = new (gc) Container;
        GCRoot root(gc, &container, sizeof container);
        gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        ASSERT_EQ(GC::stateOf(container) & kGCFreeItem, kGCMark);
        storeNewNode(gc, container, withBarrier);
        clobberStack();
        gc->collect(false, true);
        EXPECT_NE(container->first.get(), nullptr);
    }
};

struct ScannedPair : GCObject {
    GCMember<Node> first;
    GCMember<Node> second;
};

TEST_F(GCVerifierTest, AStoreWithoutItsBarrierIntoAMarkedObjectStopsTheProcess) {
    EXPECT_DEATH(storeWhileMarking<TracedPair>(false),
                 "marking verifier, at the final scan: marked exactly traced object .* names an unmarked object");
    EXPECT_DEATH(storeWhileMarking<ScannedPair>(false),
                 "marking verifier, at the final scan: marked conservatively scanned object .* names an unmarked object");
}

TEST_F(GCVerifierTest, BarrieredStoresPassTheVerifier) {
    storeWhileMarking<TracedPair>(true);
    storeWhileMarking<ScannedPair>(true);
}

TEST_F(GCVerifierTest, ARootNamingAnUnmarkedObjectBeforeTheSweepStopsTheProcess) {
    // A callback that brings a dead object back into a root without marking it.
    struct Resurrector : GCCallback {
        using GCCallback::GCCallback;
        void presweep() override { rooted[0] = reinterpret_cast<void*>(dead); }
        uintptr_t dead = 0;
        void* rooted[1] = {};
    };
    EXPECT_DEATH(
        {
            Resurrector resurrector(gc);
            GCRoot root(gc, resurrector.rooted, sizeof resurrector.rooted);
            [&]() __attribute__((noinline)) { resurrector.dead = reinterpret_cast<uintptr_t>(new (gc) Node); }();
            clobberStack();
            gc->collect(false, true);
        },
        "marking verifier, at the sweep: root .* names an unmarked object");
}

}  // namespace
}  // namespace Zunder
