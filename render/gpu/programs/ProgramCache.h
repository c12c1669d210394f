#pragma once
// The linked programs of one drawing context, by `ShaderKey`: a chained hash table that
// starts with 16 buckets and doubles (rehashing every node) before an insert that finds
// the entries at half the bucket count or more; a new node goes to the head of its
// chain. Nothing is evicted: `clear` deletes every program and returns to 16 buckets.
//
// A key's hash is its kind word XOR its feature word XOR the low 32 bits of its owner,
// then each extra word w at index i folds in as (w >> (i % 16)) ^ h ^ (w << (i % 16));
// the bucket is the hash folded down by 16, 8 and 4 bits, masked to the bucket count.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/programs/ShaderKey.h"
#include "stage3d/GLSLProgram.h"

namespace render {

class ProgramCache {
public:
    static constexpr size_t kInitialBuckets = 16;

    ProgramCache();
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    struct Node {
        std::unique_ptr<stage3d::GLSLProgram> program;
        ShaderKey key;
        Node* next = nullptr;
    };

    Node* find(const ShaderKey& key) const;
    stage3d::GLSLProgram* findProgram(const ShaderKey& key) const {
        Node* node = find(key);
        return node ? node->program.get() : nullptr;
    }
    // Takes the program and keeps a copy of the key.
    Node* insert(std::unique_ptr<stage3d::GLSLProgram> program, const ShaderKey& key);
    void clear();

    size_t size() const { return m_count; }
    size_t bucketCount() const { return m_buckets.size(); }

    static uint32_t hashOf(const ShaderKey& key);
    static size_t bucketOf(uint32_t hash, size_t bucketCount);

private:
    void grow();

    std::vector<Node*> m_buckets;
    size_t m_count = 0;
};

}  // namespace render
