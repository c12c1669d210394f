/*
 * Implements the chained hash table behind `programFor`. Lookup and insert pick a chain through
 * `hashOf` and `bucketOf`, and `find` then compares whole keys, so a hash collision costs time but
 * never returns a wrong program. Nodes are owned by raw pointer and freed only in `clear`, which
 * the destructor also runs.
 */
#include "render/gpu/programs/ProgramCache.h"

namespace render {

ProgramCache::ProgramCache() : m_buckets(kInitialBuckets, nullptr) {}

ProgramCache::~ProgramCache() {
    clear();
}

uint32_t ProgramCache::hashOf(const ShaderKey& key) {
    uint32_t h = key.kindWord ^ key.featureWord() ^ uint32_t(reinterpret_cast<uintptr_t>(key.owner));
    for (size_t i = 0; i < key.extraWords.size(); ++i) {
        uint32_t w = key.extraWords[i];
        unsigned shift = unsigned(i % 16);
        h = (w >> shift) ^ h ^ (w << shift);
    }
    return h;
}

size_t ProgramCache::bucketOf(uint32_t hash, size_t bucketCount) {
    uint32_t g = hash ^ (hash >> 16);
    g ^= g >> 8;
    // The mask needs a power-of-two bucket count, which doubling from 16 keeps. Hash 0x00010000
    // folds to 0x00011111 and lands in bucket 1.
    return size_t(g ^ (g >> 4)) & (bucketCount - 1);
}

ProgramCache::Node* ProgramCache::find(const ShaderKey& key) const {
    for (Node* node = m_buckets[bucketOf(hashOf(key), m_buckets.size())]; node; node = node->next)
        if (node->key == key) return node;
    return nullptr;
}

ProgramCache::Node* ProgramCache::insert(std::unique_ptr<stage3d::GLSLProgram> program,
                                         const ShaderKey& key) {
    // Growing comes before `head` is taken, since it replaces the bucket array. The ninth insert
    // finds 8 entries in 16 buckets and doubles them to 32.
    if (m_count >= m_buckets.size() / 2) grow();
    Node* node = new Node{std::move(program), key, nullptr};
    Node*& head = m_buckets[bucketOf(hashOf(key), m_buckets.size())];
    node->next = head;
    head = node;
    ++m_count;
    return node;
}

void ProgramCache::grow() {
    std::vector<Node*> grown(m_buckets.size() * 2, nullptr);
    for (Node* chain : m_buckets) {
        while (chain) {
            Node* next = chain->next;
            Node*& head = grown[bucketOf(hashOf(chain->key), grown.size())];
            chain->next = head;
            head = chain;
            chain = next;
        }
    }
    m_buckets.swap(grown);
}

void ProgramCache::clear() {
    for (Node*& chain : m_buckets) {
        while (chain) {
            Node* next = chain->next;
            delete chain;
            chain = next;
        }
    }
    m_buckets.assign(kInitialBuckets, nullptr);
    m_count = 0;
}

}  // namespace render
