#pragma once
// The aggregate's table of live isolates, by descriptor. Every entry holds one counted
// reference to its isolate, taken on insertion and released when the entry goes.

#include <cstdint>

#include "vm/workers/DescriptorTable.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

class Isolate;

class IsolateTable : public DescriptorTable {
public:
    static constexpr int32_t kInitialBuckets = 16;

    IsolateTable() : DescriptorTable(kInitialBuckets) {}
    ~IsolateTable() override { clearEntries(); }

    bool insert(int32_t descriptor, Isolate* isolate);
    FixedHeapRef<Isolate> lookup(int32_t descriptor) const;
    bool contains(int32_t descriptor) const;
    bool remove(int32_t descriptor) { return HashTable::remove(keyOf(descriptor)); }
    void clear() { clearEntries(); }

    // Calls `visit(Isolate&)` for every entry, in table order; `visit` must not change
    // the table.
    template <typename Visitor>
    void forEach(Visitor&& visit) const {
        forEachValue(
            [](uintptr_t value, void* context) {
                (*static_cast<Visitor*>(context))(*reinterpret_cast<Isolate*>(value));
            },
            &visit);
    }

protected:
    void releaseEntry(uintptr_t key, uintptr_t value) override;
};

}  // namespace Quenvar
