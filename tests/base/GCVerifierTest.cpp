// The marking verifier stops the process at a missing write barrier and at a root that
// names an unmarked object before the sweep, and stays silent on barriered code and on
// what marked garbage names.

#include <gtest/gtest.h>

#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

class GCVerifierTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = incrementalConfig();
        config.verifyMarking = true;
        return config;
    }

    // Stores a new node into the member, with or without the barrier.
    static __attribute__((noinline)) void storeNewNode(GC* gc, GCMember<Node>& member, bool withBarrier) {
        Node* fresh = new (gc) Node;
        if (withBarrier)
            member = fresh;
        else
            *reinterpret_cast<Node**>(&member) = fresh;
    }

    // Marks the rooted container, stores into one of its members and finishes the cycle.
    template <class Container>
    void storeWhileMarking(GCMember<Node> Container::*member, bool withBarrier) {
        auto* container = new (gc) Container;
        GCRoot root(gc, &container, sizeof container);
        gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        ASSERT_EQ(GC::stateOf(container) & kGCFreeItem, kGCMark);
        storeNewNode(gc, container->*member, withBarrier);
        clobberStack();
        gc->collect(false, true);
        EXPECT_NE((container->*member).get(), nullptr);
    }

    // Marks the rooted container and the node it names, drops the root, frees the node
    // and has an allocation take its item again within the same mark: the garbage then
    // names an unmarked object, which no correct program reaches.
    template <class Container>
    void reuseItemNamedByMarkedGarbage(GCMember<Node> Container::*member) {
        auto* container = new (gc) Container;
        Node* named = new (gc) Node;
        container->*member = named;
        {
            GCRoot root(gc, &container, sizeof container);
            gc->collectionWork();
            ASSERT_TRUE(gc->isMarking());
            ASSERT_TRUE(isBlack(GC::stateOf(container)));
            ASSERT_TRUE(isBlack(GC::stateOf(named)));
        }
        gc->free(named);
        Node* reused = new (gc) Node;
        ASSERT_EQ(reused, named);
        ASSERT_TRUE(isWhite(GC::stateOf(reused)));
        clobberStack();
        gc->collect(false, true);
    }
};

TEST_F(GCVerifierTest, AStoreWithoutItsBarrierIntoAMarkedObjectStopsTheProcess) {
    EXPECT_DEATH(
        storeWhileMarking(&Traced::first, false),
        "marking verifier, at the final scan: marked exactly traced object .* names an unmarked object");
    EXPECT_DEATH(storeWhileMarking(&Node::next, false),
                 "marking verifier, at the final scan: marked conservatively scanned object .* names an "
                 "unmarked object");
}

TEST_F(GCVerifierTest, BarrieredStoresPassTheVerifier) {
    storeWhileMarking(&Traced::first, true);
    storeWhileMarking(&Node::next, true);
}

TEST_F(GCVerifierTest, MarkedGarbageNamingAnItemFreedAndTakenAgainPassesTheVerifier) {
    reuseItemNamedByMarkedGarbage(&Traced::first);
    reuseItemNamedByMarkedGarbage(&Node::next);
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
            [&]() __attribute__((noinline)) {
                resurrector.dead = reinterpret_cast<uintptr_t>(new (gc) Node);
            }
            ();
            clobberStack();
            gc->collect(false, true);
        },
        "marking verifier, at the sweep: root .* names an unmarked object");
}

}  // namespace
}  // namespace Zunder
