#pragma once
// The reference-counted objects of a collector whose count is zero. Entry i lives in
// slot i mod 512 of block i / 512; an object records its index in its composite word.
// Removing an object writes null over its entry, and a reap skips nulls. A reap
// destroys every entry that no word of the thread's stack or of a reference-counting
// root block points into; the others survive, renumbered, for the next reap.
// Running out of blocks never fails anything: the object stays at count zero outside
// the table and only mark and sweep can free it.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class GC;
class RCObject;

class ZeroCountTable {
public:
    static constexpr uint32_t kEntriesPerBlock = 512;
    static constexpr uint32_t kMaxBlocks = 2048;
    static constexpr uint32_t kMaxEntries = kEntriesPerBlock * kMaxBlocks;

    void init(GC* gc);
    void destroy();

    void add(RCObject* object) {
        if (m_insert < m_blockEnd) {
            store(object, m_insert++, m_count++);
            return;
        }
        addSlow(object);
    }
    void remove(RCObject* object);
    void reap(bool pinStack);

    void enterSweepMode();
    void leaveSweepMode();
    void freeSpareBlocks();
    void abortReset();

    bool isReaping() const { return m_reaping; }
    uint32_t count() const { return m_count; }
    uint32_t blockCount() const { return m_blocks; }

private:
    using Block = RCObject**;

    void addSlow(RCObject* object);
    void store(RCObject* object, RCObject** at, uint32_t index);
    Block newBlock();
    void pin(const void* from, const void* to);
    static void pinStackAndRoots(void* stackTop, void* table, void* registers);
    RCObject** entryAt(uint32_t index) const {
        return &m_table[index / kEntriesPerBlock][index % kEntriesPerBlock];
    }

    GC* m_gc = nullptr;
    Block* m_table = nullptr;  // kMaxBlocks block pointers
    Block* m_survivorTable = nullptr;
    uint32_t m_blocks = 0;  // blocks in use: 0 .. m_blocks - 1
    bool m_reaping = false;
    uint32_t m_growthAllowance = 1;
    RCObject** m_insert = nullptr;
    RCObject** m_blockEnd = nullptr;
    uint32_t m_count = 0;

    bool m_sweepMode = false;
    RCObject** m_savedInsert = nullptr;
    RCObject** m_savedBlockEnd = nullptr;

    uint32_t m_survivorCount = 0;
    uint32_t m_survivorBlocks = 0;
    Block m_spareBlocks = nullptr;  // linked through their first entry
};

}  // namespace Zunder
