/*
 * Turns a code table into either a byte-indexed tree for reading or a flat array of words for
 * writing, and shares one set of each across the process. Both build methods discard the old
 * contents first, so an object can be rebuilt. The sets sit behind a mutex and a reference count;
 * callers also receive a shared_ptr, which keeps a set alive after the count has dropped to 0.
 */
#include "media/video/codec/CodeTree.h"

#include <mutex>
#include <new>

#include "media/video/codec/CodecBitstream.h"

namespace coreplayer {

namespace {

void freeNode(CodeTree::Node* node) {
    if (!node) return;
    for (CodeTree::Entry& entry : node->entries) freeNode(entry.child);
    delete node;
}

}  // namespace

int32_t CodeTree::build(const CodeTable& table) {
    free();
    m_root = new (std::nothrow) Node();
    if (!m_root) return 1;
    for (int32_t i = 0; i < table.count; ++i) {
        const uint32_t length = uint32_t(table.entries[i].length);
        // Codes are stored as int16_t; going through uint16_t keeps a code with bit 15 set from
        // being sign-extended into the upper half.
        const uint32_t code = uint32_t(uint16_t(table.entries[i].code));
        if (length == 0 || length > 32) continue;
        // A 10-bit code has tail 2: one step down, indexed by its top 8 bits (code >> 2), then its
        // last 2 bits shifted left by 6 select 64 neighbouring entries. An 8-bit code has tail 8,
        // takes no step and fills one root entry.
        const uint32_t tail = length % 8 ? length % 8 : 8;
        Node* node = m_root;
        for (uint32_t byte = (length - tail) / 8; byte > 0; --byte) {
            Entry& step = node->entries[(code >> (tail + 8 * (byte - 1))) & 0xFF];
            if (!step.child) step.child = new (std::nothrow) Node();
            if (!step.child) {
                free();
                return 1;
            }
            node = step.child;
        }
        const uint32_t first = (code & ((1u << tail) - 1)) << (8 - tail);
        for (uint32_t k = 0; k < (1u << (8 - tail)); ++k) {
            node->entries[first + k].value = table.base + i;
            node->entries[first + k].length = length;
        }
    }
    return 0;
}

void CodeTree::free() {
    freeNode(m_root);
    m_root = nullptr;
}

namespace {

// A set of code tables shared by reference count: built on the first acquisition, freed
// when the last reference goes.
template <typename Tables>
struct SharedTables {
    std::mutex lock;
    std::shared_ptr<const Tables> tables;
    uint32_t references = 0;

    std::shared_ptr<const Tables> acquire() {
        std::lock_guard<std::mutex> guard(lock);
        if (!tables) tables = build();
        if (!tables) return nullptr;
        ++references;
        return tables;
    }
    uint32_t release() {
        std::lock_guard<std::mutex> guard(lock);
        if (references == 0) return 0;
        // This drops only the pointer held here. Holders keep their set, and the next acquire
        // builds a new one.
        if (--references == 0) tables.reset();
        return references;
    }
    static std::shared_ptr<const Tables> build() {
        auto built = std::shared_ptr<Tables>(new (std::nothrow) Tables());
        if (!built) return nullptr;
        // The chain stops at the first table that fails; the local shared_ptr then destroys those
        // already built.
        if (built->intraMcbpc.build(H263::kIntraMcbpc) || built->interMcbpc.build(H263::kInterMcbpc) ||
            built->cbpy.build(H263::kCbpy) || built->mvd.build(H263::kMvd) ||
            built->tcoef.build(H263::kTcoef))
            return nullptr;
        return built;
    }
};

SharedTables<SparkCodeTrees> g_trees;
SharedTables<SparkCodeWords> g_words;

}  // namespace

std::shared_ptr<const SparkCodeTrees> acquireDecoderCodeTrees() {
    return g_trees.acquire();
}

uint32_t releaseDecoderCodeTrees() {
    return g_trees.release();
}

std::shared_ptr<const SparkCodeWords> acquireEncoderCodeWords() {
    return g_words.acquire();
}

uint32_t releaseEncoderCodeWords() {
    return g_words.release();
}

int32_t CodeWordTable::build(const CodeTable& table) {
    free();
    m_words.reset(new (std::nothrow) Word[size_t(table.count)]);
    if (!m_words) return 1;
    m_count = table.count;
    m_base = table.base;
    for (int32_t i = 0; i < table.count; ++i)
        m_words[size_t(i)] = {uint16_t(table.base + i), uint32_t(uint16_t(table.entries[i].code)),
                              uint16_t(table.entries[i].length)};
    return 0;
}

void CodeWordTable::free() {
    m_words.reset();
    m_count = 0;
}

void CodeWordTable::write(CodecBitstream& stream, int32_t value) const {
    // With no table built m_count is 0, so every value ends here.
    if (value < m_base || value >= m_base + m_count) {
        stream.flagError(CodecBitstream::kSymbolOutsideTable);
        return;
    }
    const Word& word = m_words[size_t(value - m_base)];
    stream.writeBits(word.code, word.length);
}

}  // namespace coreplayer
