#pragma once
// A hash table keyed by NUL-terminated byte strings. Keys compare exactly or ASCII
// case-insensitively; the hash is always case-folded, so keys that are equal under
// either comparison share a bucket. A table that owns its keys frees a key when its
// entry is replaced or removed or the table is cleared; values are never freed.

#include <cstdint>

#include "base/containers/HashTable.h"

namespace Zunder {

// The case-folded hash of a text: h = upper(b) XOR (h rotated left by 4) per byte.
uint32_t hashCStringNoCase(const char* text);

class CStringHashTable : public HashTable {
public:
    enum Flags : uint8_t {
        kCaseSensitive = 1,
        kOwnsKeys = 2,
    };

    explicit CStringHashTable(int32_t bucketCount) : HashTable(bucketCount) {}
    ~CStringHashTable() override { clearEntries(); }

    bool insert(const char* key, uintptr_t value) {
        return HashTable::insert(reinterpret_cast<uintptr_t>(key), value);
    }
    bool lookup(const char* key, uintptr_t* value) const {
        return HashTable::lookup(reinterpret_cast<uintptr_t>(key), value);
    }
    bool remove(const char* key) { return HashTable::remove(reinterpret_cast<uintptr_t>(key)); }

    uint8_t flags = 0;

protected:
    uint32_t hashKey(uintptr_t key) const override {
        return hashCStringNoCase(reinterpret_cast<const char*>(key));
    }
    bool keysEqual(uintptr_t stored, uintptr_t key) const override;
    void releaseEntry(uintptr_t key, uintptr_t value) override;
};

}  // namespace Zunder
