#pragma once
// A hash table keyed by isolate descriptor. A descriptor's hash is the descriptor
// shifted right by three; the values are the owner's business.

#include <cstdint>

#include "base/containers/HashTable.h"

namespace Quenvar {

class DescriptorTable : public Zunder::HashTable {
public:
    explicit DescriptorTable(int32_t bucketCount) : HashTable(bucketCount) {}

    static uintptr_t keyOf(int32_t descriptor) { return uintptr_t(int64_t(descriptor)); }
    static int32_t descriptorOf(uintptr_t key) { return int32_t(int64_t(key)); }

protected:
    uint32_t hashKey(uintptr_t key) const override { return uint32_t(uint64_t(int64_t(key) >> 3)); }
    bool keysEqual(uintptr_t stored, uintptr_t key) const override {
        return descriptorOf(stored) == descriptorOf(key);
    }
};

}  // namespace Quenvar
