#include "core/AvmCore.h"

#include <atomic>

#include "core/String.h"
#include "memory/FixedMalloc.h"

namespace Quenvar {

namespace {

// Collector -> core pairs. Only a core's own thread looks its collector up, and a core
// leaves the table before it dies, so a lookup never sees its own core half made or
// half gone; other slots may change under it, which changes nothing it reads.
constexpr int kRegistrySize = 256;
std::atomic<const Zunder::GC*> registeredCollectors[kRegistrySize];
std::atomic<AvmCore*> registeredCores[kRegistrySize];
// Slots from here on have never been used, so lookups stop here.
std::atomic<int> slotsInUse{0};

void registerCore(AvmCore* core) {
    for (int i = 0; i < kRegistrySize; ++i) {
        const Zunder::GC* vacant = nullptr;
        if (registeredCollectors[i].compare_exchange_strong(vacant, core->gc)) {
            registeredCores[i].store(core);
            int used = slotsInUse.load();
            while (used < i + 1 && !slotsInUse.compare_exchange_weak(used, i + 1)) {
            }
            return;
        }
    }
    // A full table only costs the caches: creators then allocate those strings too.
}

void unregisterCore(AvmCore* core) {
    for (int i = 0; i < kRegistrySize; ++i) {
        if (registeredCores[i].load() == core) {
            registeredCores[i].store(nullptr);
            registeredCollectors[i].store(nullptr);
            return;
        }
    }
}

}  // namespace

AvmCore* AvmCore::coreOf(const Zunder::GC* gc) {
    const int used = slotsInUse.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
        if (registeredCollectors[i].load(std::memory_order_acquire) == gc) return registeredCores[i].load();
    return nullptr;
}

void* AvmCore::operator new(size_t size) { return Zunder::FixedMalloc::globalAlloc(size); }
void AvmCore::operator delete(void* block) { Zunder::FixedMalloc::globalFree(block); }

AvmCore::AvmCore(Zunder::GC* gc, uint32_t apiVersionSeries)
    : GCRoot(gc), apiVersionSeries(apiVersionSeries), apiVersionSeriesMask(1u << apiVersionSeries), gc(gc) {
    registerCore(this);
    for (int unit = 0; unit < kCharStringCount; ++unit) {
        const char text = char(unit);
        String* single = String::createLatin1(this, &text, 1, 0, false);
        single->incrementRef();
        charStrings[unit] = single;
    }
    String* empty = String::createLatin1(this, "", 0, 0, true);
    empty->incrementRef();
    emptyString = empty;
}

AvmCore::~AvmCore() {
    unregisterCore(this);
    for (int unit = kCharStringCount - 1; unit >= 0; --unit) {
        if (charStrings[unit]) charStrings[unit]->decrementRef();
        charStrings[unit] = nullptr;
    }
    if (emptyString) emptyString->decrementRef();
    emptyString = nullptr;
}

}  // namespace Quenvar
