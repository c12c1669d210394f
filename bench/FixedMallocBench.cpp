// FixedMalloc against the C library's malloc on the same work: a working set of blocks
// in which each step frees one block and allocates a new one of a size between 8 and
// 2016 bytes, both taken from one fixed pseudo-random sequence. Each new block gets its
// slot's tag in its first byte; after a run every live block must still hold it, and
// no two live blocks may share a byte of the sizes asked for.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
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

char tagOf(size_t slot) {
    return char(slot * 37 + 1);
}

template <void* (*Alloc)(size_t)>
char* allocTagged(size_t slot, uint32_t size) {
    auto* block = static_cast<char*>(Alloc(size));
    block[0] = tagOf(slot);
    return block;
}

// Every block holds its tag and none overlaps the next one up.
bool liveBlocksAreSound(char* const* slots, const uint32_t* sizes) {
    std::vector<std::pair<const char*, uint32_t>> blocks;
    for (size_t i = 0; i < kWorkingSet; ++i) {
        if (slots[i][0] != tagOf(i)) return false;
        blocks.emplace_back(slots[i], sizes[i]);
    }
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i - 1].first + blocks[i - 1].second > blocks[i].first) return false;
    return true;
}

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void mixedSmallSizes(benchmark::State& state) {
    const std::vector<Step>& steps = mixedSequence();
    char* slots[kWorkingSet];
    uint32_t sizes[kWorkingSet];
    for (size_t i = 0; i < kWorkingSet; ++i) {
        sizes[i] = steps[i].size;
        slots[i] = allocTagged<Alloc>(i, sizes[i]);
    }
    size_t at = 0;
    for (auto _ : state) {
        const Step& step = steps[at];
        at = (at + 1) & (kSequenceLength - 1);
        Free(slots[step.slot]);
        slots[step.slot] = allocTagged<Alloc>(step.slot, step.size);
        sizes[step.slot] = step.size;
    }
    benchmark::DoNotOptimize(slots);
    if (!liveBlocksAreSound(slots, sizes)) state.SkipWithError("live blocks overlap or lost their tags");
    for (char* block : slots) Free(block);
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
    std::printf(
        "checks: after each run, every live block still holds its slot's tag and no two live blocks "
        "overlap\n");
    reporter.addPair("FixedMalloc / malloc, mixed small sizes", "FixedMalloc/mixedSmallSizes",
                     "SystemMalloc/mixedSmallSizes");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    Zunder::GCHeap::destroy();
    return 0;
}
