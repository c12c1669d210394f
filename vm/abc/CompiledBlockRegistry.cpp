/*
 * Keeps record pointers in one process-wide list, appended to by registration and searched from
 * the front when a stub has to be matched.
 */
#include "vm/abc/CompiledBlockRegistry.h"

#include <cstring>
#include <vector>

namespace Quenvar {

namespace {

// Made on first use, so it exists whenever the first record is added.
std::vector<const CompiledBlockRecord*>& records() {
    static std::vector<const CompiledBlockRecord*> list;
    return list;
}

// Least significant byte first, whatever the host's byte order: bytes 1, 2, 0, 0 give 513.
uint32_t readWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

void CompiledBlockRegistry::add(const CompiledBlockRecord* record) {
    records().push_back(record);
}

size_t CompiledBlockRegistry::count() {
    return records().size();
}

const CompiledBlockRecord* CompiledBlockRegistry::findByStub(const uint8_t* bytes, size_t length) {
    // The length is checked before the version word is read, so a shorter block is not read past
    // its end.
    if (!bytes || length != CompiledBlockRecord::kStubLength || readWord(bytes) != 0) return nullptr;
    // Of two records with the same identifier, the one added first is found.
    for (const CompiledBlockRecord* record : records())
        if (std::memcmp(record->identifier, bytes + 4, CompiledBlockRecord::kIdentifierLength) == 0)
            return record;
    return nullptr;
}

}  // namespace Quenvar
