// FixedMalloc against the C library's malloc on the same work: a working set of blocks
// in which each step frees one block and allocates a new one of a size between 8 and
// 2016 bytes, both taken from one fixed pseudo-random sequence.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"

namespace {

constexpr size_t kWorkingSet = 512;
constexpr size_t kSequenceLength = size_t(1) << 16;  // a power of two, so the index wraps with a mask
constexpr uint32_t kSmallestSize = 8;
constexpr uint32_t kLargestSize = 2016;

struct Step {
    uint32_t slot;
    uint32_t size;
};

// A xorshift generator rather than <random>'s distributions, whose output differs
// between standard libraries.
const std::vector<Step>& mixedSequence() {
    static const std::vector<Step> steps = [] {
        std::vector<Step> sequence(kSequenceLength);
        uint64_t state = 0x9E3779B97F4A7C15;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (Step& step : sequence) {
            step.slot = uint32_t(next() % kWorkingSet);
            step.size = kSmallestSize + uint32_t(next() % (kLargestSize - kSmallestSize + 1));
        }
        return sequence;
    }();
    return steps;
}

void* systemMalloc(size_t size) {
    return std::malloc(size);
}
void systemFree(void* block) {
    std::free(block);
}

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void mixedSmallSizes(benchmark::State& state) {
    const std::vector<Step>& steps = mixedSequence();
    void* slots[kWorkingSet];
    for (size_t i = 0; i < kWorkingSet; ++i) slots[i] = Alloc(steps[i].size);
    size_t at = 0;
    for (auto _ : state) {
        const Step& step = steps[at];
        at = (at + 1) & (kSequenceLength - 1);
        Free(slots[step.slot]);
        auto* block = static_cast<char*>(Alloc(step.size));
        block[0] = 1;
        slots[step.slot] = block;
    }
    benchmark::DoNotOptimize(slots);
    for (void* block : slots) Free(block);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());

    benchmark::RegisterBenchmark("FixedMalloc/mixedSmallSizes",
                                 mixedSmallSizes<Zunder::fixedMalloc, Zunder::fixedFree>);
    benchmark::RegisterBenchmark("SystemMalloc/mixedSmallSizes", mixedSmallSizes<systemMalloc, systemFree>);
    bench::RatioReporter reporter;
    reporter.addPair("FixedMalloc / malloc, mixed small sizes", "FixedMalloc/mixedSmallSizes",
                     "SystemMalloc/mixedSmallSizes");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    Zunder::GCHeap::destroy();
    return 0;
}
