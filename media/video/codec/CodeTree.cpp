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
        const uint32_t code = uint32_t(uint16_t(table.entries[i].code));
        if (length == 0 || length > 32) continue;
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

std::mutex g_treesLock;
std::shared_ptr<const SparkCodeTrees> g_trees;
uint32_t g_treeReferences = 0;

std::shared_ptr<const SparkCodeTrees> buildTrees() {
    auto trees = std::shared_ptr<SparkCodeTrees>(new (std::nothrow) SparkCodeTrees());
    if (!trees) return nullptr;
    if (trees->intraMcbpc.build(H263::kIntraMcbpc) || trees->interMcbpc.build(H263::kInterMcbpc) ||
        trees->cbpy.build(H263::kCbpy) || trees->mvd.build(H263::kMvd) || trees->tcoef.build(H263::kTcoef))
        return nullptr;
    return trees;
}

}  // namespace

std::shared_ptr<const SparkCodeTrees> acquireDecoderCodeTrees() {
    std::lock_guard<std::mutex> guard(g_treesLock);
    if (!g_trees) g_trees = buildTrees();
    if (!g_trees) return nullptr;
    ++g_treeReferences;
    return g_trees;
}

uint32_t releaseDecoderCodeTrees() {
    std::lock_guard<std::mutex> guard(g_treesLock);
    if (g_treeReferences == 0) return 0;
    if (--g_treeReferences == 0) g_trees.reset();
    return g_treeReferences;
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
    if (value < m_base || value >= m_base + m_count) {
        stream.flagError(CodecBitstream::kSymbolOutsideTable);
        return;
    }
    const Word& word = m_words[size_t(value - m_base)];
    stream.writeBits(word.code, word.length);
}

}  // namespace coreplayer
