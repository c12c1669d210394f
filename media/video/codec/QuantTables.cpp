/*
 * Computes H.263 quantisation and its inverse, and caches both as shared tables for quantisers 0
 * to 31. One mutex guards the two reference counts, and the fill runs under it, so a second caller
 * waits for a complete table.
 */
#include "media/video/codec/QuantTables.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

namespace coreplayer {

int32_t quantiseLevel(int32_t coefficient, int32_t quantiser) {
    // Coefficient 40 at quantiser 5 gives (40 - 2) / 10 = 3; working on the magnitude keeps
    // negative input symmetric.
    const int32_t magnitude = std::max(0, (std::abs(coefficient) - quantiser / 2) / (2 * quantiser));
    return std::clamp(coefficient < 0 ? -magnitude : magnitude, -1024, 1023);
}

int32_t dequantiseLevel(int32_t level, int32_t quantiser) {
    if (level == 0) return 0;
    // Level 3 gives 7 * 5 = 35 at quantiser 5, and 7 * 6 - 1 = 41 at quantiser 6.
    const int32_t magnitude = (2 * std::abs(level) + 1) * quantiser - (quantiser % 2 == 0 ? 1 : 0);
    return std::clamp(level < 0 ? -magnitude : magnitude, -2048, 2047);
}

namespace {

struct SharedTable {
    int16_t* block = nullptr;
    uint32_t references = 0;
};

std::mutex g_tablesLock;
SharedTable g_quant, g_dequant;

template <typename Fill>
const int16_t* acquire(SharedTable& table, int32_t blockSize, Fill fill) {
    std::lock_guard<std::mutex> guard(g_tablesLock);
    if (!table.block) {
        table.block = new (std::nothrow) int16_t[size_t(32 * blockSize)];
        if (!table.block) return nullptr;
        for (int32_t q = 0; q < 32; ++q)
            for (int32_t i = 0; i < blockSize; ++i)
                table.block[q * blockSize + i] = int16_t(fill(q, i - blockSize / 2));
    }
    ++table.references;
    // Pointing at the middle of row 0 lets callers index with negative values; release must delete
    // table.block, not this pointer.
    return table.block + blockSize / 2;
}

void release(SharedTable& table) {
    std::lock_guard<std::mutex> guard(g_tablesLock);
    if (table.references == 0 || --table.references > 0) return;
    delete[] table.block;
    table.block = nullptr;
}

}  // namespace

const int16_t* acquireQuantTable() {
    return acquire(g_quant, 4096, [](int32_t q, int32_t f) { return q ? quantiseLevel(f, q) : 0; });
}

void releaseQuantTable() {
    release(g_quant);
}

const int16_t* acquireDequantTable() {
    return acquire(g_dequant, 2048, [](int32_t q, int32_t l) { return q ? dequantiseLevel(l, q) : 0; });
}

void releaseDequantTable() {
    release(g_dequant);
}

const int16_t* currentDequantTable() {
    std::lock_guard<std::mutex> guard(g_tablesLock);
    // The offset must stay half the block size used in acquireDequantTable.
    return g_dequant.block ? g_dequant.block + 1024 : nullptr;
}

}  // namespace coreplayer
