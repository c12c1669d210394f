#include "base/memory/FreeQuarantine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"
#include "base/telemetry/TelemetrySpan.h"
#include "base/vmpi/RandomBlock.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

FreeQuarantine* FreeQuarantine::current() {
    GCHeap* heap = GCHeap::instance();
    return heap ? static_cast<FreeQuarantine*>(heap->threadFreeQuarantine()) : nullptr;
}

FreeQuarantine* FreeQuarantine::create(uintptr_t stackBase) {
    void* memory = vmpiAlloc(sizeof(FreeQuarantine));
    void* entries = vmpiAlloc(kInitialCapacity * sizeof(Entry));
    if (!memory || !entries) immediateStop();
    auto* quarantine = new (memory) FreeQuarantine;
    quarantine->m_stackBase = stackBase ? stackBase : vmpiStackBase();
    quarantine->m_entries = static_cast<Entry*>(entries);
    return quarantine;
}

void FreeQuarantine::destroy(FreeQuarantine* quarantine) {
    vmpiFree(quarantine->m_entries);
    quarantine->~FreeQuarantine();
    vmpiFree(quarantine);
}

// Holds a free back until a stack scan shows nothing points into the block. A full
// table, or enough bytes held, sweeps first; a table that still has no room doubles.
void FreeQuarantine::add(void* address, FixedMalloc* owner) {
    if (m_count == m_capacity || m_pendingBytes >= kSweepBytes) {
        // The sweep is reported on the telemetry of the collector this thread runs.
        HeapEntryFrame* frame = HeapEntryFrame::current();
        GC* gc = frame ? frame->currentGC() : nullptr;
        TelemetrySpan span(gc && gc->ownedByCurrentThread() ? gc->telemetry : nullptr, ".memprotect.Sweep");
        sweep();
    }
    if (m_count == m_capacity) {
        auto* grown = static_cast<Entry*>(vmpiAlloc(size_t(m_capacity) * 2 * sizeof(Entry)));
        if (!grown) immediateStop();
        std::memcpy(grown, m_entries, m_count * sizeof(Entry));
        vmpiFree(m_entries);
        m_entries = grown;
        m_capacity *= 2;
    }
    const uint32_t size = uint32_t(owner->sizeOf(address));
    m_entries[m_count++] =
        Entry{reinterpret_cast<uintptr_t>(address), size, reinterpret_cast<uintptr_t>(owner)};
    m_pendingBytes += size;
}

// Sorts the entries by address, keeping the first of several for one address.
void FreeQuarantine::dropDuplicates() {
    std::stable_sort(m_entries, m_entries + m_count,
                     [](const Entry& a, const Entry& b) { return a.address < b.address; });
    m_count = uint32_t(std::unique(m_entries, m_entries + m_count,
                                   [](const Entry& a, const Entry& b) { return a.address == b.address; }) -
                       m_entries);
}

// Scans the stack with the registers spilled; blocks a word points into stay held, the
// others are freed now.
void FreeQuarantine::sweep() {
    dropDuplicates();
    vmpiCallWithSavedRegisters(scanStack, this);

    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        Entry entry = m_entries[i];
        if (entry.owner & 1) {
            entry.owner &= ~uintptr_t(1);
            m_entries[kept++] = entry;
        } else {
            reinterpret_cast<FixedMalloc*>(entry.owner)->freeNow(reinterpret_cast<void*>(entry.address));
        }
    }
    m_count = kept;
    m_pendingBytes = 0;
}

void FreeQuarantine::scanStack(void* stackTop, void* quarantine, void* /*registers*/) {
    static_cast<FreeQuarantine*>(quarantine)->markReferenced(reinterpret_cast<uintptr_t>(stackTop));
}

// Reads every word of the stack, including the sanitizer's red zones between locals.
__attribute__((no_sanitize("address"))) void FreeQuarantine::markReferenced(uintptr_t stackTop) {
    Entry* const entries = m_entries;
    const uint32_t count = m_count;
    if (!count) return;
    const uintptr_t lowest = entries[0].address;
    const uintptr_t highest = entries[count - 1].address + entries[count - 1].size;
    for (uintptr_t at = stackTop; at + sizeof(uintptr_t) <= m_stackBase; at += sizeof(uintptr_t)) {
        const uintptr_t word = *reinterpret_cast<const uintptr_t*>(at);
        if (word < lowest || word >= highest) continue;
        // The last entry that starts at or below the word.
        const Entry* after =
            std::upper_bound(entries, entries + count, word,
                             [](uintptr_t value, const Entry& entry) { return value < entry.address; });
        if (after == entries) continue;
        Entry& entry = const_cast<Entry&>(after[-1]);
        if (word < entry.address + entry.size) entry.owner |= 1;
    }
}

// The last scope ends: every block held is freed, pointed at or not.
void FreeQuarantine::releaseAll() {
    dropDuplicates();
    for (uint32_t i = 0; i < m_count; ++i) {
        const Entry& entry = m_entries[i];
        reinterpret_cast<FixedMalloc*>(entry.owner & ~uintptr_t(1))
            ->freeNow(reinterpret_cast<void*>(entry.address));
    }
    m_count = 0;
    m_pendingBytes = 0;
}

// Scopes nest; the outermost makes the thread's quarantine and the end of it frees
// what the quarantine still holds.
FreeQuarantineScope::FreeQuarantineScope(uintptr_t stackBase) {
    GCHeap* heap = GCHeap::instance();
    if (!heap) return;
    auto* quarantine = static_cast<FreeQuarantine*>(heap->threadFreeQuarantine());
    if (!quarantine) {
        quarantine = FreeQuarantine::create(stackBase);
        heap->setThreadFreeQuarantine(quarantine);
    }
    ++quarantine->m_nesting;
}

FreeQuarantineScope::~FreeQuarantineScope() {
    GCHeap* heap = GCHeap::instance();
    if (!heap) return;
    auto* quarantine = static_cast<FreeQuarantine*>(heap->threadFreeQuarantine());
    if (!quarantine || --quarantine->m_nesting > 0) return;
    heap->setThreadFreeQuarantine(nullptr);
    quarantine->releaseAll();
    FreeQuarantine::destroy(quarantine);
}

// Frees made while suspended happen at once: the thread's quarantine is detached until
// the end of the scope.
FreeQuarantineSuspend::FreeQuarantineSuspend() : m_detached(nullptr) {
    if (GCHeap* heap = GCHeap::instance()) {
        m_detached = heap->threadFreeQuarantine();
        heap->setThreadFreeQuarantine(nullptr);
    }
}

FreeQuarantineSuspend::~FreeQuarantineSuspend() {
    if (GCHeap* heap = GCHeap::instance(); heap && m_detached) heap->setThreadFreeQuarantine(m_detached);
}

}  // namespace Zunder
