/*
 * Keeps one bitmap of stored-into cards per large block, in a packed array that blocks refer to by
 * index + 1. The first record for a block attaches its table, nextCard finds the run boundaries
 * for takeDirtyRuns, and forget or releaseAll frees the bitmaps. Tables point back at their blocks
 * and write to them, so a block must go through forget before its memory goes.
 */
#include "base/memory/GCCardTables.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace Zunder {

GCCardTables::~GCCardTables() {
    for (uint32_t i = 0; i < m_count; ++i) systemFree(m_tables[i].bits);
    systemFree(m_tables);
}

// A table for the block, made on its first record. Tables are records of the system
// allocator that may fail: a block without one is traced whole, as before cards.
GCCardTables::Table* GCCardTables::attach(GCLargeBlock* block) {
    if (m_count == m_capacity) {
        const uint32_t capacity = m_capacity ? m_capacity * 2 : 16;
        auto* tables = static_cast<Table*>(systemAlloc(capacity * sizeof(Table), kSystemAllocMayFail));
        if (!tables) return nullptr;
        if (m_count) std::memcpy(tables, m_tables, m_count * sizeof(Table));
        // Growth moves the tables, so a Table pointer taken earlier dies here; the indices kept in
        // blocks stay right.
        systemFree(m_tables);
        m_tables = tables;
        m_capacity = capacity;
    }
    // Both divisions round up: 2000 bytes give 250 cards and 4 words, and byte 1000 is card 125,
    // bit 61 of word 1.
    const size_t cards = (size_t(block->size) + (size_t(1) << kCardShift) - 1) >> kCardShift;
    const size_t words = (cards + 63) / 64;
    auto* bits = static_cast<uint64_t*>(systemAlloc(words * 8, kSystemAllocZero | kSystemAllocMayFail));
    if (!bits) return nullptr;
    m_tables[m_count] = Table{block, bits, words};
    // Counted only once the bitmap exists, so a failed allocation leaves the block without a
    // table.
    block->cardTable = ++m_count;
    return &m_tables[m_count - 1];
}

bool GCCardTables::record(GCLargeBlock* block, size_t offset) {
    if (offset >= block->size) return false;  // not a slot of the object: traced whole
    Table* table = tableOf(block);
    if (!table && !(table = attach(block))) return false;
    const size_t card = offset >> kCardShift;
    table->bits[card / 64] |= uint64_t(1) << (card % 64);
    return true;
}

void GCCardTables::clear(GCLargeBlock* block) {
    if (Table* table = tableOf(block)) clearBits(*table);
}

void GCCardTables::clearBits(Table& table) {
    std::memset(table.bits, 0, table.words * 8);
}

size_t GCCardTables::nextCard(const Table& table, size_t from, bool dirty) {
    size_t word = from / 64;
    if (word >= table.words) return table.words * 64;
    // Flipping the words turns the search for a clean card into one for a set bit.
    const uint64_t flip = dirty ? 0 : ~uint64_t(0);
    uint64_t bits = (table.bits[word] ^ flip) & (~uint64_t(0) << (from % 64));
    while (!bits) {
        // The end is a whole number of words, 256 for 250 cards, so takeDirtyRuns cuts runs at the
        // object's size.
        if (++word == table.words) return table.words * 64;
        bits = table.bits[word] ^ flip;
    }
    return word * 64 + size_t(__builtin_ctzll(bits));
}

// The last table moves into the freed place, so the tables stay packed.
void GCCardTables::forget(GCLargeBlock* block) {
    Table* table = tableOf(block);
    if (!table) return;
    systemFree(table->bits);
    block->cardTable = 0;
    block->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
    Table& last = m_tables[--m_count];
    if (table != &last) {
        *table = last;
        // The moved table's block still holds its old index.
        table->block->cardTable = uint32_t(table - m_tables) + 1;
    }
}

void GCCardTables::dropPending() {
    for (uint32_t i = 0; i < m_count; ++i) {
        m_tables[i].block->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
        clearBits(m_tables[i]);
    }
}

void GCCardTables::releaseAll() {
    for (uint32_t i = 0; i < m_count; ++i) {
        m_tables[i].block->cardTable = 0;
        m_tables[i].block->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
        systemFree(m_tables[i].bits);
    }
    // The array and its capacity stay for the next marking.
    m_count = 0;
}

}  // namespace Zunder
