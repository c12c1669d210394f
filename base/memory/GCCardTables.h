#pragma once
// The dirty cards of large exactly traced objects stored into while marking.
//
// When a barrier turns a black large object grey again, the object records which cards
// (8-byte words) it was stored into from then until it is traced again; the marker then
// traces it only on those cards, when its tracer can trace a part of itself by bytes
// (GCTraceableObject::gcTraceBytes). The object is still grey and queued as any other:
// only the work of tracing it again shrinks. The record holds while the object has its
// cards-pending flag (GCLargeBlock::kCardsPending): set by the barrier that turned it
// grey, cleared when it is traced, and cleared for every object when work is lost to a
// mark-stack overflow (the recovery must trace them whole). A card set that is not
// pending is stale and never read without being cleared first.
//
// A block's `cardTable` is its table's index + 1, or 0 without one. Tables are kept for
// the whole marking and dropped at its end, and with their block when it is freed
// during marking.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCAlloc.h"

namespace Zunder {

class GCCardTables {
public:
    static constexpr size_t kCardShift = 3;

    GCCardTables() = default;
    GCCardTables(const GCCardTables&) = delete;
    GCCardTables& operator=(const GCCardTables&) = delete;
    ~GCCardTables();

    // Records the card holding byte `offset` of the block's object; false when no table
    // could be had for the block.
    bool record(GCLargeBlock* block, size_t offset);
    // Clears the block's cards.
    void clear(GCLargeBlock* block);
    // Calls trace(begin, end) for every run of dirty cards of the block's object, in
    // byte offsets from its start, and clears them.
    template <class Trace>
    void takeDirtyRuns(GCLargeBlock* block, Trace&& trace);
    // The block is being freed: its table goes.
    void forget(GCLargeBlock* block);
    // No object's cards may be trusted any longer (work was lost): every pending flag
    // is cleared, so every such object is traced whole.
    void dropPending();
    // The end of marking: every table goes.
    void releaseAll();

private:
    struct Table {
        GCLargeBlock* block;
        uint64_t* bits;
        size_t words;
    };
    Table* tableOf(GCLargeBlock* block) {
        return block->cardTable ? &m_tables[block->cardTable - 1] : nullptr;
    }
    Table* attach(GCLargeBlock* block);
    // The first card at or after `from` that is dirty (or clean), or the table's end.
    static size_t nextCard(const Table& table, size_t from, bool dirty);
    static void clearBits(Table& table);

    Table* m_tables = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

template <class Trace>
void GCCardTables::takeDirtyRuns(GCLargeBlock* block, Trace&& trace) {
    Table* table = tableOf(block);
    if (!table) return;
    const size_t cards = block->size >> kCardShift;
    for (size_t card = nextCard(*table, 0, true); card < cards;) {
        const size_t end = nextCard(*table, card, false);
        trace(card << kCardShift, (end < cards ? end : cards) << kCardShift);
        card = nextCard(*table, end, true);
    }
    clearBits(*table);
}

}  // namespace Zunder
