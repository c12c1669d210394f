// The collector against a conservative mark-and-sweep peer library, on the same
// workloads in the same run: binary trees, and steady churn over a live set. After the
// benchmarks it prints the time ratios and the longest pauses of our collector, with
// 1 ms mark slices, over a 64 MB live heap.

#include <benchmark/benchmark.h>
#include <gc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "RatioReporter.h"
#include "memory/GC.h"
#include "memory/GCHeap.h"
#include "memory/GCMember.h"
#include "memory/GCRoot.h"
#include "memory/HeapEntryFrame.h"
#include "vmpi/VMPI.h"

namespace {

using namespace Zunder;

struct TreeNode : GCObject {
    GCMember<TreeNode> left;
    GCMember<TreeNode> right;
};

struct PeerNode {
    PeerNode* left;
    PeerNode* right;
};

TreeNode* makeTree(GC* gc, int depth) {
    auto* node = new (gc) TreeNode;
    if (depth > 0) {
        node->left = makeTree(gc, depth - 1);
        node->right = makeTree(gc, depth - 1);
    }
    return node;
}

PeerNode* makePeerTree(int depth) {
    auto* node = static_cast<PeerNode*>(GC_MALLOC(sizeof(PeerNode)));
    if (depth > 0) {
        node->left = makePeerTree(depth - 1);
        node->right = makePeerTree(depth - 1);
    }
    return node;
}

template <class Node>
int countNodes(const Node* node) {
    return node ? 1 + countNodes<Node>(node->left) + countNodes<Node>(node->right) : 0;
}

// One collector for the whole run, entered on the benchmark thread.
struct Collector {
    explicit Collector(const GCConfig& config) : gc(new GC(GCHeap::instance(), config)), scope(gc) {}
    ~Collector() {
        scope.reset();
        delete gc;
    }
    GC* gc;
    struct Scope {
        explicit Scope(GC* gc) : scope(std::make_unique<GCEnterScope>(gc)) {}
        void reset() { scope.reset(); }
        std::unique_ptr<GCEnterScope> scope;
    } scope;
};

Collector* s_collector;

constexpr int kLongLivedDepth = 16;

void binaryTreesOurs(benchmark::State& state) {
    GC* gc = s_collector->gc;
    TreeNode* longLived = makeTree(gc, kLongLivedDepth);
    GCRoot root(gc, &longLived, sizeof longLived);
    const int depth = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(countNodes(makeTree(gc, depth)));
    benchmark::DoNotOptimize(countNodes(longLived));
}

void binaryTreesPeer(benchmark::State& state) {
    PeerNode* longLived = makePeerTree(kLongLivedDepth);
    const int depth = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(countNodes(makePeerTree(depth)));
    benchmark::DoNotOptimize(countNodes(longLived));
}

constexpr size_t kChurnSlots = 100'000;

void churnOurs(benchmark::State& state) {
    GC* gc = s_collector->gc;
    static void* slots[kChurnSlots];
    GCRoot root(gc, slots, sizeof slots);
    uint32_t random = 12345;
    for (auto _ : state) {
        random = random * 1103515245 + 12345;
        slots[(random >> 8) % kChurnSlots] = gc->alloc(16 + (random >> 24) % 112, kGCContainsPointers);
    }
    std::fill(std::begin(slots), std::end(slots), nullptr);
}

void churnPeer(benchmark::State& state) {
    static void** slots = static_cast<void**>(GC_MALLOC(kChurnSlots * sizeof(void*)));
    uint32_t random = 12345;
    for (auto _ : state) {
        random = random * 1103515245 + 12345;
        slots[(random >> 8) % kChurnSlots] = GC_MALLOC(16 + (random >> 24) % 112);
    }
}

// The longest pauses with 1 ms mark slices while a 64 MB live heap is churned.
void reportPauses() {
    GCConfig config;
    config.fixedMarkSlices = true;
    Collector collector(config);
    GC* gc = collector.gc;
    constexpr size_t kLiveObjects = 64 * 1024 * 1024 / 64;
    auto** live = static_cast<void**>(std::calloc(kLiveObjects, sizeof(void*)));
    {
        GCRoot root(gc, live, kLiveObjects * sizeof(void*));
        for (size_t i = 0; i < kLiveObjects; ++i) live[i] = gc->alloc(56, kGCContainsPointers);
        uint32_t random = 1;
        for (int i = 0; i < 4'000'000; ++i) {
            random = random * 1103515245 + 12345;
            live[(random >> 4) % kLiveObjects] = gc->alloc(56, kGCContainsPointers);
        }
    }
    std::free(live);
    const GCPolicyManager& policy = gc->policy();
    const double ticksPerMs = double(vmpiPerformanceFrequency()) / 1000.0;
    auto longest = [&](GCPolicyManager::Phase phase) { return double(policy.phaseLongestTicks(phase)) / ticksPerMs; };
    std::printf("over a 64 MB live heap: longest mark slice %.2f ms (%u slices), longest start of marking %.2f ms, "
                "final scan %.2f ms, sweep %.2f ms\n",
                longest(GCPolicyManager::kMarkSlice), policy.phaseCount(GCPolicyManager::kMarkSlice),
                longest(GCPolicyManager::kMarkStart), longest(GCPolicyManager::kFinalScan),
                longest(GCPolicyManager::kFinalizeAndSweep));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GC_INIT();
    GCHeap::init(GCHeapConfig());
    {
        HeapEntryFrame frame;
        s_collector = new Collector(GCConfig());
        for (int depth : {16, 18, 20}) {
            benchmark::RegisterBenchmark(("Ours/binaryTrees/" + std::to_string(depth)).c_str(), binaryTreesOurs)
                ->Arg(depth)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Peer/binaryTrees/" + std::to_string(depth)).c_str(), binaryTreesPeer)
                ->Arg(depth)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("Ours/churn", churnOurs);
        benchmark::RegisterBenchmark("Peer/churn", churnPeer);
        bench::RatioReporter reporter;
        for (int depth : {16, 18, 20}) {
            const std::string suffix = "/binaryTrees/" + std::to_string(depth) + "/" + std::to_string(depth);
            reporter.addPair("collector / peer, binary trees depth " + std::to_string(depth), "Ours" + suffix,
                             "Peer" + suffix);
        }
        reporter.addPair("collector / peer, churn", "Ours/churn", "Peer/churn");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        delete s_collector;
        reportPauses();
    }
    GCHeap::destroy();
    return 0;
}
