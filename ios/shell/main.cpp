// The application's entry point. It starts the process the way the shell does (random
// block, page heap with the player's settings) and reports what the engine can do yet.

#include <cstdio>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/vmpi/RandomBlock.h"

int main() {
    using namespace Zunder;
    fillRandomBlock();
    GCHeapConfig config;
    config.initialPages = 512;
    config.oomExitCode = 128;
    GCHeap::init(config);
    GCHeap* heap = GCHeap::instance();
    std::printf("Glimmerhop: page heap ready, %llu pages (%llu KiB) committed.\n",
                static_cast<unsigned long long>(heap->totalHeapPages()),
                static_cast<unsigned long long>(heap->totalHeapPages() * kPageSize / 1024));
    std::printf("The application shell does not launch movies yet, so the game does not start.\n");
    const uint64_t leaked = GCHeap::destroy();
    return leaked ? 1 : 0;
}
