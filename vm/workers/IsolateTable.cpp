/*
 * Keeps isolate reference counts in step with a hash table that stores plain words: insertion
 * counts up, releaseEntry counts down.
 */
#include "vm/workers/IsolateTable.h"

#include "vm/workers/Isolate.h"

namespace Quenvar {

// The table holds a reference to each isolate it lists.
bool IsolateTable::insert(int32_t descriptor, Isolate* isolate) {
    // Counted first, so no entry exists without its reference; a refused insertion gives the count
    // back.
    isolate->incrementRef();
    if (HashTable::insert(keyOf(descriptor), reinterpret_cast<uintptr_t>(isolate))) return true;
    isolate->decrementRef();
    return false;
}

FixedHeapRef<Isolate> IsolateTable::lookup(int32_t descriptor) const {
    uintptr_t value = 0;
    if (!HashTable::lookup(keyOf(descriptor), &value)) return {};
    return FixedHeapRef<Isolate>(reinterpret_cast<Isolate*>(value));
}

bool IsolateTable::contains(int32_t descriptor) const {
    uintptr_t value = 0;
    return HashTable::lookup(keyOf(descriptor), &value);
}

// Undoes the increment made by insert.
void IsolateTable::releaseEntry(uintptr_t /*key*/, uintptr_t value) {
    reinterpret_cast<Isolate*>(value)->decrementRef();
}

}  // namespace Quenvar
