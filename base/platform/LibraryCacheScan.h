#pragma once
// Scans of the on-disk cache of signed libraries: the total space its files take, and
// the records of its index files. Index files end in "u", library files (".swz") in "z". An
// index file starts with NUL-separated fields within its first 130 bytes: a flag
// number, a time, a size, then 40 bytes of raw data.

#include <cstdint>

#include "base/platform/SignedLibraryCacheView.h"

namespace Zunder {

struct CacheIndexRecord {
    double time;
    int64_t size;
    uint8_t data[40];
    uint64_t reserved;  // always zero
};

int32_t cacheBlockSize();

// The stored total when the size file exists, else the total of the library files
// (each counts one block plus its size rounded up to whole blocks, plus one block when
// it is an exact multiple), which is then stored.
int64_t computeCacheSize(SignedLibraryCacheView& cache);

// A systemAlloc'd array of the index records (with flag 0, or all of them with
// `includeAll`) at indices 1 to *count - 1; record 0 is zero. The caller frees it with
// systemFree. Null without `count`. An index file whose fields do not fit in its first
// 130 bytes gives no record.
CacheIndexRecord* listCacheIndex(SignedLibraryCacheView& cache, bool includeAll, int32_t* count);

}  // namespace Zunder
