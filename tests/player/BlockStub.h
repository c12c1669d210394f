#pragma once
// The script-block tag body that names a compiled block by its record: four zero
// bytes, then the record's identifier.

#include "tests/player/MovieBytes.h"
#include "vm/abc/CompiledBlockRecord.h"

namespace movietest {

inline Bytes blockStub(const Quenvar::CompiledBlockRecord& record) {
    Bytes stub(4, 0);
    stub.insert(stub.end(), record.identifier,
                record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength);
    return stub;
}

}  // namespace movietest
