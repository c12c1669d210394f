// The collector against a conservative mark-and-sweep peer library, on the same
// workloads in the same run: binary trees, and steady churn over a live set. Binary
// trees are compared with the peer as it comes and with the peer tuned (interior
// pointers off, so that its 16-byte nodes take 16 bytes, not the next size up). Each
// side runs in a process of its own, forked before either collector exists: the peer's
// interior-pointer setting holds for the life of its process, and a side run after
// another would inherit the heap, the caches and the page tables that one left. After
// the benchmarks it prints the ratios of processor time and the pauses of our collector
// with 1 ms mark slices: over a 64 MB live heap held by one 8 MB conservative root, and
// over heaps shaped like the engine's (exactly traced objects in exactly traced arrays,
// reachable from one small root) of 16, 64 and 256 MB live.
//
// `--pauses=none|conservative|engine|all` (default all) chooses the pause reports,
// `--engine_sizes=16,64` the live sizes of the engine-shaped runs, in MB,
// `--engine_cycles=4` how many cycles each churns through,
// `--engine_settle_cycles=0` how many cycles it churns through before it records (the
// first cycles after the heap is built mark a heap still laid out in allocation order),
// `--engine_array_stores=16` that one store in 16 replaces an array's slot (the others
// replace a field of a small object; 1 makes every store an array store), and
// `--pause_clock=thread` times the pause reports (and the slices' deadlines) by the
// thread's processor time instead of the monotonic clock, so that on a loaded machine
// a pause does not include the time other programs held the processor.

#include <benchmark/benchmark.h>
// The peer's thread interface, for the number of its marker threads.
#define GC_THREADS
#include <gc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/vmpi/ClockSource.h"
#include "base/vmpi/VMPI.h"
#include "bench/RatioReporter.h"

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

int nodesOfDepth(int depth) {
    return (1 << (depth + 1)) - 1;
}

// Checks that every tree made holds all its nodes, the long-lived one at the end too.
void binaryTreesOurs(benchmark::State& state) {
    GC* gc = s_collector->gc;
    TreeNode* longLived = makeTree(gc, kLongLivedDepth);
    GCRoot root(gc, &longLived, sizeof longLived);
    const int depth = int(state.range(0));
    for (auto _ : state)
        if (countNodes(makeTree(gc, depth)) != nodesOfDepth(depth)) state.SkipWithError("a tree lost nodes");
    if (countNodes(longLived) != nodesOfDepth(kLongLivedDepth)) state.SkipWithError("the long-lived tree");
}

void binaryTreesPeer(benchmark::State& state) {
    PeerNode* longLived = makePeerTree(kLongLivedDepth);
    const int depth = int(state.range(0));
    for (auto _ : state)
        if (countNodes(makePeerTree(depth)) != nodesOfDepth(depth)) state.SkipWithError("a tree lost nodes");
    if (countNodes(longLived) != nodesOfDepth(kLongLivedDepth)) state.SkipWithError("the long-lived tree");
}

constexpr size_t kChurnSlots = 100'000;
// Both sides take the same number of steps in one run each, so that their heaps go
// through the same growth from empty and the same steady churn.
constexpr int64_t kChurnSteps = 20'000'000;

// One step of churn: a new object of 16 to 127 bytes replaces the one in a random slot.
// Each object must come back zero; it then keeps its slot's number in its second word.
// At the end every slot must still hold an object with its own number, so that an
// object freed while a slot held it, or handed out twice, shows.
template <class Allocate>
void churn(benchmark::State& state, void** slots, Allocate allocate) {
    std::fill(slots, slots + kChurnSlots, nullptr);
    uint32_t random = 12345;
    for (auto _ : state) {
        random = random * 1103515245 + 12345;
        auto* object = static_cast<uintptr_t*>(allocate(16 + (random >> 24) % 112));
        if (object[0] | object[1]) state.SkipWithError("an allocation came back not zero");
        const size_t slot = (random >> 8) % kChurnSlots;
        object[1] = slot + 1;
        slots[slot] = object;
    }
    for (size_t slot = 0; slot < kChurnSlots; ++slot) {
        const auto* object = static_cast<const uintptr_t*>(slots[slot]);
        if (object && object[1] != slot + 1) {
            state.SkipWithError("a slot's object lost its number");
            break;
        }
    }
    std::fill(slots, slots + kChurnSlots, nullptr);
}

void churnOurs(benchmark::State& state) {
    GC* gc = s_collector->gc;
    static void* slots[kChurnSlots];
    GCRoot root(gc, slots, sizeof slots);
    churn(state, slots, [gc](size_t size) { return gc->alloc(size, kGCContainsPointers); });
}

void churnPeer(benchmark::State& state) {
    static void** slots = static_cast<void**>(GC_MALLOC(kChurnSlots * sizeof(void*)));
    churn(state, slots, [](size_t size) { return GC_MALLOC(size); });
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
    auto longest = [&](GCPolicyManager::Phase phase) {
        return double(policy.phaseLongestTicks(phase)) / ticksPerMs;
    };
    // The root has no barrier: the final scan compares it with the words the slices took
    // from it and takes those that changed since; the program stores into it at every
    // allocation, up to the pause.
    const double finalScan = longest(GCPolicyManager::kFinalScan);
    auto total = [&](GCPolicyManager::Phase phase) {
        return double(policy.phaseTotalTicks(phase)) / ticksPerMs;
    };
    std::printf(
        "over a 64 MB live heap: longest mark slice %.2f ms (%u slices), longest start of marking %.2f ms, "
        "final scan %.2f ms (%.1f ns per word of the %zu-word conservative root it compares), "
        "sweep %.2f ms; in all, mark slices %.1f ms and final scans %.1f ms over %u cycles\n",
        longest(GCPolicyManager::kMarkSlice), policy.phaseCount(GCPolicyManager::kMarkSlice),
        longest(GCPolicyManager::kMarkStart), finalScan, finalScan * 1e6 / double(kLiveObjects), kLiveObjects,
        longest(GCPolicyManager::kFinalizeAndSweep), total(GCPolicyManager::kMarkSlice),
        total(GCPolicyManager::kFinalScan), policy.phaseCount(GCPolicyManager::kFinalScan));
}

// ---------------------------------------------------------------------------------
// The engine-shaped heap. A script object has a few exactly traced fields and a leaf
// payload (string-like, no pointers); arrays of slots hold the objects and trace in
// parts, as the engine's dense arrays do; one small exactly traced root holds the
// directory of arrays.

struct Payload {
    uint64_t words[8];
};

struct ScriptThing : GCTraceableObject {
    GCMember<ScriptThing> child;
    GCMember<Payload> payload;
    uint64_t data[2] = {};
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(child);
        gc->traceObjectPointer(payload);
        return false;
    }
};

// A large object of `kSlots` exactly traced slots, traced 256 slots per part.
template <class T, size_t kSlots>
struct SlotArray : GCTraceableObject {
    static constexpr size_t kSlotsPerPart = 256;
    GCMember<T> slots[kSlots];
    bool gcTrace(GC* gc, size_t cursor) override {
        const size_t begin = cursor * kSlotsPerPart;
        const size_t end = std::min(begin + kSlotsPerPart, kSlots);
        for (size_t i = begin; i < end; ++i) gc->traceObjectPointer(slots[i]);
        return end < kSlots;
    }
    bool gcTraceBytes(GC* gc, size_t beginByte, size_t endByte) override {
        const size_t first =
            size_t(reinterpret_cast<const char*>(slots) - reinterpret_cast<const char*>(this));
        const auto slotAt = [&](size_t offset) {
            return std::min(kSlots, offset <= first ? 0 : (offset - first + 7) / 8);
        };
        for (size_t i = slotAt(beginByte); i < slotAt(endByte); ++i) gc->traceObjectPointer(slots[i]);
        return true;
    }
};

constexpr size_t kThingsPerArray = 4096;
// A step makes at most two objects with their payloads.
constexpr int32_t kMostBytesPerStep = 2 * 2 * 128;
using ThingArray = SlotArray<ScriptThing, kThingsPerArray>;
using Directory = SlotArray<ThingArray, 4096>;

struct DirectoryRoot : GCRoot {
    explicit DirectoryRoot(GC* gc) : GCRoot(gc, nullptr, 0, false, true) {}
    Directory* directory = nullptr;
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(directory);
        return false;
    }
};

ScriptThing* makeThing(GC* gc) {
    auto* thing = new (gc) ScriptThing;
    thing->payload = static_cast<Payload*>(gc->alloc(sizeof(Payload), kGCZero));
    return thing;
}

// The longest pause of each kind and the phase totals, over the cycles that ended while
// the program churned, and the cycle still running at its end.
struct PauseRecord {
    uint64_t longest[GCPolicyManager::kPhaseCount] = {};
    // The longest step of the program: whatever collection work it did, the end of
    // marking before the final scan included, which no phase times.
    uint64_t longestStep = 0;
    uint64_t longestCycleEndingStep = 0;
    uint64_t untimedEndOfMarking = 0;  // the cycle-ending steps' time outside the phases
    uint64_t totalAtStart[GCPolicyManager::kPhaseCount] = {};
    uint32_t countAtStart[GCPolicyManager::kPhaseCount] = {};

    void start(const GCPolicyManager& policy) {
        for (uint32_t phase = 0; phase < GCPolicyManager::kPhaseCount; ++phase) {
            totalAtStart[phase] = policy.phaseTotalTicks(GCPolicyManager::Phase(phase));
            countAtStart[phase] = policy.phaseCount(GCPolicyManager::Phase(phase));
        }
    }
    // Called after every step of the program, so that a cycle's longest pauses are read
    // after its sweep and before the next cycle starts; the cycle that was running when
    // the record started (the collection that settled the heap) does not count.
    void takeCycle(const GCPolicyManager& policy) {
        if (policy.phaseCount(GCPolicyManager::kMarkStart) == countAtStart[GCPolicyManager::kMarkStart])
            return;
        for (uint32_t phase = 0; phase < GCPolicyManager::kPhaseCount; ++phase)
            longest[phase] =
                std::max(longest[phase], policy.phaseLongestInCycleTicks(GCPolicyManager::Phase(phase)));
    }
    uint64_t collectingTicks(const GCPolicyManager& policy) const {
        uint64_t ticks = 0;
        for (uint32_t phase = 0; phase < GCPolicyManager::kPhaseCount; ++phase)
            ticks += policy.phaseTotalTicks(GCPolicyManager::Phase(phase)) - totalAtStart[phase];
        return ticks;
    }
};

// Builds `liveMegabytes` of script objects in arrays, collects once, then stores new
// objects into random objects' fields or arrays' slots (and drops a temporary object per
// step) until the cycles have ended, reading the pauses of every cycle.
struct EngineOptions {
    uint32_t cycles = 4;
    uint32_t settleCycles = 0;
    uint32_t arrayStoreEvery = 16;
};

void reportEnginePauses(size_t liveMegabytes, const EngineOptions& options) {
    GCConfig config;
    config.fixedMarkSlices = true;
    Collector collector(config);
    GC* gc = collector.gc;
    constexpr size_t kBytesPerThing = sizeof(ScriptThing) + sizeof(Payload) + sizeof(void*);
    const size_t arrays =
        std::max<size_t>(1, liveMegabytes * 1024 * 1024 / (kBytesPerThing * kThingsPerArray));
    {
        DirectoryRoot root(gc);
        root.directory = new (gc) Directory;
        for (size_t a = 0; a < arrays; ++a) {
            auto* array = new (gc) ThingArray;
            root.directory->slots[a] = array;
            for (size_t i = 0; i < kThingsPerArray; ++i) array->slots[i] = makeThing(gc);
        }
        gc->collect();

        uint32_t random = 7;
        const auto churnStep = [&] {
            random = random * 1103515245 + 12345;
            ThingArray* array = root.directory->slots[(random >> 8) % arrays];
            random = random * 1103515245 + 12345;
            GCMember<ScriptThing>& slot = array->slots[(random >> 8) % kThingsPerArray];
            // Most stores go into small objects; one in `arrayStoreEvery` into an array.
            if (random % options.arrayStoreEvery == 0)
                slot = makeThing(gc);
            else
                slot->child = makeThing(gc);
            benchmark::DoNotOptimize(makeThing(gc));
        };
        // Cycles churned before the record starts, so that it sees the heap the churn
        // made, not the one just built.
        for (const uint32_t settleStart = gc->sweepCount();
             gc->sweepCount() - settleStart < options.settleCycles;)
            churnStep();

        const GCPolicyManager& policy = gc->policy();
        PauseRecord record;
        record.start(policy);
        const uint32_t sweepsAtStart = gc->sweepCount();
        const uint64_t start = vmpiPerformanceCounter();
        uint64_t steps = 0;
        while (gc->sweepCount() - sweepsAtStart < options.cycles) {
            // Only a step whose allocations may run out of the budget is timed: reading
            // the thread's clock costs more than the step itself.
            const bool mayWork = policy.remainingMinorBudget < kMostBytesPerStep;
            const uint64_t stepStart = mayWork ? vmpiPerformanceCounter() : 0;
            const uint32_t sweepsBefore = gc->sweepCount();
            const uint64_t phasesBefore = mayWork ? record.collectingTicks(policy) : 0;
            churnStep();
            if (!mayWork) {
                ++steps;
                continue;
            }
            const uint64_t step = vmpiPerformanceCounter() - stepStart;
            record.longestStep = std::max(record.longestStep, step);
            if (gc->sweepCount() != sweepsBefore) {
                record.longestCycleEndingStep = std::max(record.longestCycleEndingStep, step);
                record.untimedEndOfMarking +=
                    step - std::min(step, record.collectingTicks(policy) - phasesBefore);
            }
            record.takeCycle(policy);
            ++steps;
        }
        const uint64_t elapsed = vmpiPerformanceCounter() - start;
        const uint64_t collecting = record.collectingTicks(policy) + record.untimedEndOfMarking;
        const double ticksPerMs = double(vmpiPerformanceFrequency()) / 1000.0;
        auto longest = [&](GCPolicyManager::Phase phase) {
            return double(record.longest[phase]) / ticksPerMs;
        };
        auto count = [&](GCPolicyManager::Phase phase) {
            return policy.phaseCount(phase) - record.countAtStart[phase];
        };
        const double mutatorSeconds =
            double(elapsed - std::min(elapsed, collecting)) / double(vmpiPerformanceFrequency());
        std::printf(
            "engine-shaped, %zu MB live (%zu arrays, %llu steps, %u cycles after %u settling, 1 in %u stores "
            "into an array): "
            "longest mark slice %.2f ms (%u slices), "
            "start of marking %.2f ms, final scan %.2f ms, sweep %.2f ms, reap %.2f ms; longest step %.2f "
            "ms, "
            "longest cycle-ending step %.2f ms; collecting %.1f ms per second of mutator time\n",
            liveMegabytes, arrays, static_cast<unsigned long long>(steps), options.cycles,
            options.settleCycles, options.arrayStoreEvery, longest(GCPolicyManager::kMarkSlice),
            count(GCPolicyManager::kMarkSlice), longest(GCPolicyManager::kMarkStart),
            longest(GCPolicyManager::kFinalScan), longest(GCPolicyManager::kFinalizeAndSweep),
            longest(GCPolicyManager::kReap), double(record.longestStep) / ticksPerMs,
            double(record.longestCycleEndingStep) / ticksPerMs,
            mutatorSeconds > 0 ? double(collecting) / ticksPerMs / mutatorSeconds : 0.0);
        std::fflush(stdout);
    }
}

// The monotonic clock replaced by the processor time of the calling thread.
class ThreadTimeClock final : public ClockSource {
public:
    int64_t wallMicros() override { return m_system.wallMicros(); }
    uint64_t monotonicNanos() override {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
    }
    void sleepFor(uint64_t nanos) override { m_system.sleepFor(nanos); }
    TimedWaitResult timedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t nanos) override {
        return m_system.timedWait(condition, mutex, nanos);
    }

private:
    SystemClock m_system;
};

// Takes this program's own options out of the argument list before the benchmark
// library reads it.
struct PauseOptions {
    bool conservative = true;
    bool engine = true;
    bool threadClock = false;
    EngineOptions engineRun;
    std::vector<size_t> engineSizes = {16, 64, 256};
};

PauseOptions takePauseOptions(int& argc, char** argv) {
    PauseOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--pauses=", 9) == 0) {
            const std::string which = argument + 9;
            options.conservative = which == "all" || which == "conservative";
            options.engine = which == "all" || which == "engine";
        } else if (std::strncmp(argument, "--engine_cycles=", 16) == 0) {
            options.engineRun.cycles = uint32_t(std::max(1ul, std::strtoul(argument + 16, nullptr, 10)));
        } else if (std::strncmp(argument, "--engine_settle_cycles=", 23) == 0) {
            options.engineRun.settleCycles = uint32_t(std::strtoul(argument + 23, nullptr, 10));
        } else if (std::strncmp(argument, "--engine_array_stores=", 22) == 0) {
            options.engineRun.arrayStoreEvery =
                uint32_t(std::max(1ul, std::strtoul(argument + 22, nullptr, 10)));
        } else if (std::strcmp(argument, "--pause_clock=thread") == 0) {
            options.threadClock = true;
        } else if (std::strncmp(argument, "--engine_sizes=", 15) == 0) {
            options.engineSizes.clear();
            for (const char* at = argument + 15; *at;) {
                char* end = nullptr;
                const size_t megabytes = std::strtoul(at, &end, 10);
                if (end == at) break;
                options.engineSizes.push_back(megabytes);
                at = *end == ',' ? end + 1 : end;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

GCHeapConfig benchHeapConfig() {
    GCHeapConfig config;
    config.collectionStats = std::getenv("GC_BENCH_MEMSTATS") != nullptr;
    return config;
}

// The sides a benchmark runs on, each in a process of its own, and the workloads.
enum class Side { kOurs, kPeer, kPeerTuned };
enum class Workload { kBinaryTrees, kChurn };

const char* sideName(Side side) {
    return side == Side::kOurs ? "Ours" : side == Side::kPeer ? "Peer" : "PeerTuned";
}

// Processor time of the whole process, so that a peer marking on threads of its own is
// charged for them; under load the peer's wall time for depth 20 moved 2-3x while its
// processor time stayed within 10%.
void registerSide(Side side, Workload workload) {
    const std::string prefix = sideName(side);
    if (workload == Workload::kChurn) {
        benchmark::RegisterBenchmark((prefix + "/churn").c_str(), side == Side::kOurs ? churnOurs : churnPeer)
            ->Iterations(kChurnSteps)
            ->MeasureProcessCPUTime();
        return;
    }
    for (int depth : {16, 18, 20}) {
        benchmark::RegisterBenchmark((prefix + "/binaryTrees/" + std::to_string(depth)).c_str(),
                                     side == Side::kOurs ? binaryTreesOurs : binaryTreesPeer)
            ->Arg(depth)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    }
}

// Runs one side's benchmarks of a workload (those the benchmark filter selects) in a
// forked child that first sets the side up. The child prints its console rows and sends
// its timings back over a pipe, where they join the parent's ratios.
void runSide(Side side, Workload workload, bench::RatioReporter& reporter) {
    std::fflush(stdout);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::abort();
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        close(pipeEnds[0]);
        registerSide(side, workload);
        bench::RatioReporter childReporter(bench::RatioReporter::Clock::kProcessor);
        if (side == Side::kOurs) {
            GCHeap::init(benchHeapConfig());
            {
                HeapEntryFrame frame;
                s_collector = new Collector(GCConfig());
                benchmark::RunSpecifiedBenchmarks(&childReporter);
                delete s_collector;
            }
            GCHeap::destroy();
        } else {
            if (side == Side::kPeerTuned) GC_set_all_interior_pointers(0);
            GC_INIT();
            std::printf("peer %s: interior pointers %s, marking on %d threads\n",
                        side == Side::kPeerTuned ? "tuned" : "as it comes",
                        GC_get_all_interior_pointers() ? "on" : "off", GC_get_parallel() + 1);
            benchmark::RunSpecifiedBenchmarks(&childReporter);
        }
        std::fflush(stdout);
        FILE* out = fdopen(pipeEnds[1], "w");
        for (const auto& [benchmark, seconds] : childReporter.meanTimings())
            std::fprintf(out, "%.17g %s\n", seconds, benchmark.c_str());
        std::fclose(out);
        _exit(0);
    }
    close(pipeEnds[1]);
    FILE* in = fdopen(pipeEnds[0], "r");
    double seconds = 0;
    char name[256];
    while (std::fscanf(in, "%lg %255s", &seconds, name) == 2) reporter.addTiming(name, seconds);
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("the %s side's run failed\n", sideName(side));
}

}  // namespace

int main(int argc, char** argv) {
    const PauseOptions pauses = takePauseOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    for (int depth : {16, 18, 20}) {
        const std::string suffix =
            "/binaryTrees/" + std::to_string(depth) + "/" + std::to_string(depth) + "/process_time";
        reporter.addPair("collector / peer, binary trees depth " + std::to_string(depth), "Ours" + suffix,
                         "Peer" + suffix);
        reporter.addPair("collector / tuned peer, binary trees depth " + std::to_string(depth),
                         "Ours" + suffix, "PeerTuned" + suffix);
    }
    reporter.addPair("collector / peer, churn",
                     "Ours/churn/iterations:" + std::to_string(kChurnSteps) + "/process_time",
                     "Peer/churn/iterations:" + std::to_string(kChurnSteps) + "/process_time");
    std::printf(
        "checks: every tree holds all its nodes; every churn allocation comes back zero and "
        "every slot ends holding an object with its own number, after %lld steps on each side; "
        "each side runs in a forked process of its own\n",
        static_cast<long long>(kChurnSteps));
    for (Side side : {Side::kOurs, Side::kPeer, Side::kPeerTuned})
        runSide(side, Workload::kBinaryTrees, reporter);
    for (Side side : {Side::kOurs, Side::kPeer}) runSide(side, Workload::kChurn, reporter);
    reporter.printRatios();
    benchmark::Shutdown();

    GCHeap::init(benchHeapConfig());
    {
        HeapEntryFrame frame;
        ThreadTimeClock threadClock;
        if (pauses.threadClock) {
            std::printf("pauses in processor time of the collecting thread\n");
            setClockSource(&threadClock);
        }
        if (pauses.conservative) reportPauses();
        if (pauses.engine)
            for (size_t megabytes : pauses.engineSizes) reportEnginePauses(megabytes, pauses.engineRun);
        setClockSource(nullptr);
    }
    GCHeap::destroy();
    return 0;
}
