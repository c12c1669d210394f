#pragma once
// The GPU objects a character keeps for later frames (its mesh groups), by a 32-bit key
// its drawing code chooses. Each object lives in two places: here and in the GPU
// renderer's mesh cache, which limits their total size. When the cache evicts an
// object it tells the character, which forgets the key; when the character goes, each
// of its objects is taken out of the cache and destroyed.

#include <cstdint>

#include "base/containers/HashTable.h"

namespace coreplayer {

class CharacterGpuCache final : public Zunder::HashTable {
public:
    static constexpr int32_t kBucketCount = 127;

    CharacterGpuCache() : HashTable(kBucketCount) {}
    // Destroys every object still held, after clearing its eviction callback.
    ~CharacterGpuCache() override;
};

}  // namespace coreplayer
