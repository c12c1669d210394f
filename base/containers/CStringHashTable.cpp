#include "base/containers/CStringHashTable.h"

#include <cstdlib>

#include "base/text/ByteString.h"

namespace Zunder {

uint32_t hashCStringNoCase(const char* text) {
    uint32_t hash = 0;
    if (!text) return hash;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = asciiToUpper(*p) ^ ((hash << 4) | (hash >> 28));
    return hash;
}

bool CStringHashTable::keysEqual(uintptr_t stored, uintptr_t key) const {
    if (!stored || !key) return false;
    return stringsEqual(reinterpret_cast<const char*>(stored), reinterpret_cast<const char*>(key),
                        flags & kCaseSensitive);
}

void CStringHashTable::releaseEntry(uintptr_t key, uintptr_t /*value*/) {
    if ((flags & kOwnsKeys) && key) std::free(reinterpret_cast<void*>(key));
}

}  // namespace Zunder
