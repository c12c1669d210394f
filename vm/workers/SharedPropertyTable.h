#pragma once
// An isolate's shared properties: UTF-8 names to cross-worker values. The table owns
// both: a stored name is a copy of the caller's bytes, and removing or replacing an
// entry frees its name and deletes its value. Lookups compare names by length and
// bytes without copying the caller's name.

#include <cstdint>
#include <string_view>

#include "base/containers/HashTable.h"

namespace Quenvar {

class CrossWorkerValue;

class SharedPropertyTable : public Zunder::HashTable {
public:
    static constexpr int32_t kInitialBuckets = 127;

    SharedPropertyTable() : HashTable(kInitialBuckets) {}
    ~SharedPropertyTable() override { clearEntries(); }

    CrossWorkerValue* lookup(std::string_view name) const;
    // Takes ownership of `value`; false (and the value deleted) when nothing could be
    // stored.
    bool insert(std::string_view name, CrossWorkerValue* value);
    bool remove(std::string_view name);
    void clear() { clearEntries(); }

    // h = (h >> 28, arithmetic) ^ (h << 4) ^ byte over the bytes, from 0.
    static int32_t hashOf(std::string_view name);

protected:
    uint32_t hashKey(uintptr_t key) const override;
    bool keysEqual(uintptr_t stored, uintptr_t key) const override;
    void releaseEntry(uintptr_t key, uintptr_t value) override;
};

}  // namespace Quenvar
