#include "vm/abc/RecordPoolTable.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

PoolObject* AvmCore::poolForRecord(const CompiledBlockRecord* record) const {
    return recordPools ? recordPools->find(record) : nullptr;
}

// The first pool parsed from a record stays its pool; the table grows by copying.
void AvmCore::addPoolForRecord(const CompiledBlockRecord* record, PoolObject* pool) {
    if (!recordPools) recordPools = RecordPoolTable::create(gc);
    if (recordPools->find(record)) return;
    recordPools = recordPools->add(record, pool);
}

}  // namespace Quenvar
