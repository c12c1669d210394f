#pragma once
// The script-block tag body that names a compiled block by its record: four zero
// bytes, then the record's identifier; and the movie writer's tag of that stub.

#include <algorithm>

#include "tests/player/MovieBytes.h"
#include "tools/swf/MovieWriter.h"
#include "vm/abc/CompiledBlockRecord.h"

namespace movietest {

inline Bytes blockStub(const Quenvar::CompiledBlockRecord& record) {
    Bytes stub(4, 0);
    stub.insert(stub.end(), record.identifier,
                record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength);
    return stub;
}

inline swfwriter::DoAbc writerStub(const Quenvar::CompiledBlockRecord& record) {
    swfwriter::DoAbc block;
    block.withFlagsAndName = false;
    std::copy(record.identifier, record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength,
              block.identifier.begin());
    return block;
}

}  // namespace movietest
