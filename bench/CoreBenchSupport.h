#pragma once
// What the VM benchmarks share: a collector with a core entered on this thread, and a
// shorter default run per benchmark than the library's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "vm/core/AvmCore.h"

namespace bench {

struct Engine {
    Engine() : gc(new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig())) {
        scope = std::make_unique<Zunder::GCEnterScope>(gc);
        core = new Quenvar::AvmCore(gc, 0);
    }
    ~Engine() {
        delete core;
        scope.reset();
        delete gc;
    }
    Zunder::GC* gc;
    std::unique_ptr<Zunder::GCEnterScope> scope;
    Quenvar::AvmCore* core = nullptr;
};

// The arguments with "--benchmark_min_time=<seconds>" added unless the command line
// sets one; ended by a null entry.
inline std::vector<char*> withDefaultMinTime(int argc, char** argv, const char* seconds) {
    static std::string flag;
    flag = std::string("--benchmark_min_time=") + seconds;
    std::vector<char*> args(argv, argv + argc);
    const bool given = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_min_time", 20) == 0;
    });
    if (!given) args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    return args;
}

}  // namespace bench
