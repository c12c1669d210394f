#pragma once
// The page heap's configuration. The constructor sets the defaults and then applies the
// environment: ZUNDER_HEAP_LIMIT and ZUNDER_HEAP_SOFT_LIMIT (decimal page counts), and
// ZUNDER_GC_STRESS (eager sweeping, for the collectors' stress configuration).
// The heap keeps its own copy from GCHeap::init on.

#include <cstdint>

namespace Zunder {

struct GCHeapConfig {
    static constexpr int kLoadTableSize = 7;

    GCHeapConfig();

    // Applies one memory-manager option ("-memlimit=4096", "-load 3,10,2", ...). The
    // value follows the option name, after any run of '=' and blanks; an option that
    // stands alone takes `value` (the next argument, or null). Answers false for an
    // option it does not know; sets `invalid` for a known option with a bad value, and
    // then changes nothing.
    bool parseOption(const char* option, const char* value, bool& invalid);

    uint64_t initialPages = 512;
    uint64_t hardLimit = UINT64_MAX;  // pages; no limit
    uint64_t softLimit = 0;           // pages; 0 is none
    uint32_t oomExitCode = 0;         // non-zero: an out-of-memory abort ends the process with it
    bool useVirtualMemory;
    bool commitAcrossBlocks;
    bool verbose = false;
    bool returnMemory = true;
    bool collectionStats = false;
    bool eagerSweep = false;
    double loadFactors[kLoadTableSize];
    double loadCutoffs[kLoadTableSize];  // heap size in MB up to which each factor applies
    double loadCeiling = 1.15;
    double workRatio = 0.25;
};

}  // namespace Zunder
