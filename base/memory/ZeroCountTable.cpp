#include "base/memory/ZeroCountTable.h"

#include <cassert>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/RCObject.h"
#include "base/memory/ScannedWord.h"
#include "base/memory/VMPIMemory.h"
#include "base/telemetry/TelemetrySpan.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {
constexpr size_t kTablePages = ZeroCountTable::kMaxBlocks * sizeof(void*) / kPageSize;
// A reap asks for an entry's object and block header this many entries ahead, and half
// as far ahead, once they have come, for its state byte and what its destructor reads.
constexpr uint32_t kReapPrefetchDistance = 16;
}  // namespace

void ZeroCountTable::init(GC* gc) {
    m_gc = gc;
    GCHeap* heap = GCHeap::instance();
    const int flags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile;
    m_table = static_cast<Block*>(heap->allocPages(0, kTablePages, flags));
    m_survivorTable = static_cast<Block*>(heap->allocPages(0, kTablePages, flags));
    m_table[0] = static_cast<Block>(heap->allocPages(0, 1, flags));
    m_blocks = 1;
    m_count = 0;
    // Without reference counting every add takes the slow path, which refuses it.
    m_insert = m_blockEnd = gc->referenceCountingEnabled() ? m_table[0] : nullptr;
    if (m_insert) m_blockEnd += kEntriesPerBlock;
}

void ZeroCountTable::destroy() {
    if (!m_table) return;
    GCHeap* heap = GCHeap::instance();
    for (uint32_t i = 0; i < m_blocks; ++i) heap->freePages(0, m_table[i]);
    freeSpareBlocks();
    heap->freePages(0, m_table);
    heap->freePages(0, m_survivorTable);
    m_table = m_survivorTable = nullptr;
    m_blocks = m_count = 0;
    m_insert = m_blockEnd = nullptr;
}

// Enters the object at `index`: its composite word keeps its count and sticky bit and
// takes the index and the in-table bit. An entry made during a reap is pinned, so it
// survives that reap.
void ZeroCountTable::store(RCObject* object, RCObject** at, uint32_t index) {
    *at = object;
    object->m_composite = (object->m_composite & (RCObject::kCountMask | RCObject::kSticky)) |
                          (m_reaping ? RCObject::kPinned : 0) | (index << RCObject::kIndexShift) |
                          RCObject::kInZCT;
}

// A spare block from an earlier reap, else a fresh zero page that may fail; a failure
// leaves the object to mark and sweep.
ZeroCountTable::Block ZeroCountTable::newBlock() {
    if (Block spare = m_spareBlocks) {
        m_spareBlocks = reinterpret_cast<Block>(spare[0]);
        spare[0] = nullptr;
        return spare;
    }
    return static_cast<Block>(GCHeap::instance()->allocPages(
        0, 1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kCanFail | GCHeap::kNoOOMHandling));
}

// The fast path's block is full. While sweeping, entries go to the region saved when
// the sweep began. Otherwise a reap may run first to make room; a table that cannot grow
// leaves the object to mark and sweep.
void ZeroCountTable::addSlow(RCObject* object) {
    if (!m_gc->referenceCountingEnabled()) return;
    // While sweeping, an unmarked object may be a survivor whose mark the sweep already
    // cleared: it enters like any other, and a dead one leaves again when destroyed.
    if (m_sweepMode && m_savedInsert < m_savedBlockEnd) {
        store(object, m_savedInsert++, m_count++);
        return;
    }
    if (!m_reaping && !m_sweepMode && (m_growthAllowance == 0 || m_count >= kMaxEntries - kEntriesPerBlock)) {
        reap(true);
        m_growthAllowance = 1;
        if (m_insert < m_blockEnd) {
            store(object, m_insert++, m_count++);
            return;
        }
    }
    if (m_count >= kMaxEntries - kEntriesPerBlock) return;  // left to mark and sweep

    // Entries are contiguous: the next one lives in block m_count / 512, which exists
    // already when a reap has emptied the blocks above it.
    const uint32_t blockIndex = m_count / kEntriesPerBlock;
    if (blockIndex >= m_blocks) {
        Block block = newBlock();
        if (!block) return;
        m_table[m_blocks++] = block;
        if (m_growthAllowance) --m_growthAllowance;
    }
    RCObject** at = entryAt(m_count);
    RCObject** end = m_table[blockIndex] + kEntriesPerBlock;
    if (m_sweepMode) {
        m_savedInsert = at + 1;
        m_savedBlockEnd = end;
    } else {
        m_insert = at + 1;
        m_blockEnd = end;
    }
    store(object, at, m_count++);
}

// An object whose count rose again leaves its entry as a null, in the table or, during
// a reap, in the survivor table its index then refers to.
void ZeroCountTable::remove(RCObject* object) {
    const uint32_t index = (object->m_composite & RCObject::kIndexMask) >> RCObject::kIndexShift;
    // During a reap a survivor's index refers to the survivor table.
    if (index / kEntriesPerBlock < m_blocks && *entryAt(index) == object) {
        *entryAt(index) = nullptr;
    } else if (m_reaping && index < m_survivorCount) {
        RCObject** survivor = &m_survivorTable[index / kEntriesPerBlock][index % kEntriesPerBlock];
        if (*survivor == object) *survivor = nullptr;
    }
}

// While sweeping, the fast path's block looks full, so every entry takes the slow path
// into the region saved here, and no reap runs until the sweep ends.
void ZeroCountTable::enterSweepMode() {
    assert(m_gc->isSweeping() && !m_sweepMode && "the table enters sweep mode once, as its collector sweeps");
    m_sweepMode = true;
    m_savedInsert = m_insert;
    m_savedBlockEnd = m_blockEnd;
    m_insert = m_blockEnd;  // every entry takes the slow path, into the saved region
}

void ZeroCountTable::leaveSweepMode() {
    if (!m_sweepMode) return;
    m_sweepMode = false;
    m_insert = m_savedInsert;
    m_blockEnd = m_savedBlockEnd;
}

void ZeroCountTable::freeSpareBlocks() {
    while (Block spare = m_spareBlocks) {
        m_spareBlocks = reinterpret_cast<Block>(spare[0]);
        GCHeap::instance()->freePages(0, spare);
    }
}

// After an out-of-memory abort: sweep mode ends, the survivor blocks of an interrupted
// reap become spares, and the table no longer counts as reaping.
void ZeroCountTable::abortReset() {
    leaveSweepMode();
    for (uint32_t i = 0; i < m_survivorBlocks; ++i) {
        m_survivorTable[i][0] = reinterpret_cast<RCObject*>(m_spareBlocks);
        m_spareBlocks = m_survivorTable[i];
    }
    m_survivorBlocks = m_survivorCount = 0;
    m_reaping = false;
}

// Sets the pinned bit of every reference-counted object a word of [from, to) points into.
__attribute__((no_sanitize("address"))) void ZeroCountTable::pin(const void* from, const void* to) {
    PageMap& pageMap = m_gc->pageMap();
    uintptr_t at = (reinterpret_cast<uintptr_t>(from) + 7) & ~uintptr_t(7);
    for (; at + 8 <= reinterpret_cast<uintptr_t>(to); at += 8) {
        const void* value = reinterpret_cast<const void*>(scannedWord(at));
        if (!pageMap.inRange(value)) continue;
        void* object = m_gc->findObjectStart(value, true);
        if (!object || !headerOfPage(object)->referenceCounted) continue;
        if (isFreeItem(GC::stateOf(object))) continue;
        // An object whose constructor has not started yet is all zero: nothing counts it.
        if (*static_cast<void* const*>(object) == nullptr) continue;
        auto* counted = static_cast<RCObject*>(static_cast<GCTraceableObject*>(object));
        if (counted->m_composite) counted->m_composite |= RCObject::kPinned;
    }
}

void ZeroCountTable::pinStackAndRoots(void* stackTop, void* table, void* /*registers*/) {
    static_cast<ZeroCountTable*>(table)->pin(stackTop, reinterpret_cast<void*>(vmpiStackBase()));
}

// Destroys every entered object that nothing pins: the stack (with the registers
// spilled), the counting root blocks and the callbacks' prereap pin what they point at.
// Pinned objects move to the survivor table, which becomes the table.
void ZeroCountTable::reap(bool pinStack) {
    // No reap while finalizers may run. Between the slices of a sweep the program runs
    // and reaps, but what died in the sweep is left to its finalize.
    if (m_gc->isSweeping() || m_reaping || m_count == 0 || !m_gc->referenceCountingEnabled()) return;
    m_reaping = true;
    TelemetrySpan span(m_gc->telemetry, ".gc.Reap");
    m_gc->policy().signal(GCPolicyManager::kStartReap);
    const uint64_t start = vmpiPerformanceCounter();
    const uint64_t pagesBefore = m_gc->policy().pagesOwned();

    if (pinStack) vmpiCallWithSavedRegisters(pinStackAndRoots, this);
    m_gc->forEachRCRootBlock([&](const void* blockStart, size_t size) {
        pin(blockStart, static_cast<const char*>(blockStart) + size);
    });
    m_gc->forEachCallback([](GCCallback* callback) { callback->prereap(); });

    m_survivorCount = 0;
    m_survivorBlocks = 0;
    uint32_t reaped = 0;
    uint64_t reapedBytes = 0;
    while (m_count > 0) {
        // Entries added meanwhile (by destructors) land at the end and are taken next,
        // pinned, so they survive to the next reap.
        RCObject** at = entryAt(--m_count);
        m_insert = at;
        m_blockEnd = m_table[m_count / kEntriesPerBlock] + kEntriesPerBlock;
        // Each entry's object, its block header and state byte are misses: they are asked
        // for entries ahead, a software pipeline of two stages. Entries below the one taken
        // stay where they are meanwhile.
        if (m_count >= kReapPrefetchDistance) {
            if (const RCObject* ahead = *entryAt(m_count - kReapPrefetchDistance)) {
                __builtin_prefetch(ahead, 1);
                GC::prefetchHeaderForFree(ahead);
            }
            if (const RCObject* near = *entryAt(m_count - kReapPrefetchDistance / 2)) {
                GC::prefetchStateForFree(near);
                near->prefetchForDestruction();
            }
        }
        RCObject* object = *at;
        *at = nullptr;
        if (!object) continue;
        if (m_gc->sweepUnderWay() && m_gc->diedInThisSweep(object)) {
            object->m_composite &= ~(RCObject::kIndexMask | RCObject::kInZCT | RCObject::kPinned);
            continue;
        }
        if (!(object->m_composite & RCObject::kPinned)) {
            object->m_composite &= ~(RCObject::kIndexMask | RCObject::kInZCT);
            ++reaped;
            reapedBytes += GC::sizeOf(object);
            m_gc->forEachCallback([&](GCCallback* callback) { callback->prereapObject(object); });
            object->~RCObject();
            m_gc->free(object);
            continue;
        }
        const uint32_t index = m_survivorCount;
        if (index % kEntriesPerBlock == 0) {
            Block block = index / kEntriesPerBlock < kMaxBlocks ? newBlock() : nullptr;
            if (!block) {
                object->m_composite &= ~(RCObject::kIndexMask | RCObject::kInZCT | RCObject::kPinned);
                continue;
            }
            m_survivorTable[m_survivorBlocks++] = block;
        }
        m_survivorTable[index / kEntriesPerBlock][index % kEntriesPerBlock] = object;
        ++m_survivorCount;
        object->m_composite = (object->m_composite & ~(RCObject::kPinned | RCObject::kIndexMask)) |
                              (index << RCObject::kIndexShift) | RCObject::kInZCT;
    }

    // The emptied blocks become spares; the survivors become the table.
    for (uint32_t i = 0; i < m_blocks; ++i) {
        m_table[i][0] = reinterpret_cast<RCObject*>(m_spareBlocks);
        m_spareBlocks = m_table[i];
    }
    if (m_survivorBlocks == 0) m_survivorTable[m_survivorBlocks++] = newBlock();
    std::memcpy(m_table, m_survivorTable, m_survivorBlocks * sizeof(Block));
    m_blocks = m_survivorBlocks;
    m_count = m_survivorCount;
    m_survivorBlocks = m_survivorCount = 0;
    const uint32_t lastBlock = m_count / kEntriesPerBlock;
    if (lastBlock < m_blocks) {
        m_insert = entryAt(m_count);
        m_blockEnd = m_table[lastBlock] + kEntriesPerBlock;
    } else {
        m_insert = m_blockEnd = nullptr;  // the next entry needs a new block
    }

    m_gc->forEachCallback([](GCCallback* callback) { callback->postreap(); });
    if (m_gc->heap()->config().collectionStats && reaped) {
        const uint64_t pagesAfter = m_gc->policy().pagesOwned();
        const uint64_t freedPages = pagesBefore > pagesAfter ? pagesBefore - pagesAfter : 0;
        const double milliseconds =
            double(vmpiPerformanceCounter() - start) * 1000.0 / double(vmpiPerformanceFrequency());
        m_gc->log("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
                  reaped, unsigned(reapedBytes / 1024), unsigned(freedPages),
                  unsigned(freedPages * kPageSize / 1024), milliseconds,
                  double(vmpiPerformanceCounter()) / double(vmpiPerformanceFrequency()));
    }
    m_reaping = false;
    m_gc->policy().signal(GCPolicyManager::kEndReap);
}

}  // namespace Zunder
