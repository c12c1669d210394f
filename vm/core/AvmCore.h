#pragma once
// One instance of the script virtual machine.
//
// The core is a root of its collector, allocated from FixedMalloc, so the collector
// scans it conservatively. It holds one counted reference to each string it caches
// (the empty string and one string per code unit 0x00-0x7F), so those strings live as
// long as the core; string creators hand them out instead of allocating.

#include <cstdint>

#include "memory/GCRoot.h"

namespace Quenvar {

class String;

class AvmCore : public Zunder::GCRoot {
public:
    static constexpr int kCharStringCount = 128;

    AvmCore(Zunder::GC* gc, uint32_t apiVersionSeries);
    ~AvmCore() override;
    AvmCore(const AvmCore&) = delete;
    AvmCore& operator=(const AvmCore&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The core whose collector is `gc`, or null when none is registered. Strings know
    // their collector, not their core; this is how they reach the core's caches.
    static AvmCore* coreOf(const Zunder::GC* gc);

    uint32_t apiVersionSeries;
    uint32_t apiVersionSeriesMask;
    Zunder::GC* gc;
    String* charStrings[kCharStringCount] = {};
    String* emptyString = nullptr;
};

}  // namespace Quenvar
