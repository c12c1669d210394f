#include "vm/abc/PoolStringTable.h"

#include <algorithm>
#include <new>

#include "base/memory/GC.h"
#include "vm/abc/PoolObject.h"

namespace Quenvar {

PoolStringTable* PoolStringTable::create(Zunder::GC* gc, PoolObject* pool, uint32_t count) {
    count = std::max<uint32_t>(count, 1);
    void* memory = gc->allocExtra(
        sizeof(PoolStringTable), sizeof(uintptr_t) * size_t(count),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) PoolStringTable(pool, count);
}

bool PoolStringTable::isRaw(uint32_t index) const {
    const auto value = reinterpret_cast<const uint8_t*>(entries()[index]);
    return value >= m_pool->stringSectionStart() && value < m_pool->stringSectionEnd();
}

void PoolStringTable::setString(uint32_t index, String* string) {
    Zunder::GC::writeBarrier(Zunder::GC::gcOf(this), this, &entries()[index], string);
}

void PoolStringTable::clear() {
    for (uint32_t i = 0; i < m_count; ++i) entries()[i] = 0;
}

bool PoolStringTable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_pool);
    for (uint32_t i = 0; i < m_count; ++i)
        if (!isRaw(i)) gc->traceObjectPointer(reinterpret_cast<const void*>(entries()[i]));
    return false;
}

}  // namespace Quenvar
