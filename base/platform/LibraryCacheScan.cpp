#include "base/platform/LibraryCacheScan.h"

#include <cstring>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "base/text/ParseDecimalInt.h"

namespace Zunder {

namespace {

constexpr size_t kSizeFileBytes = 10;
constexpr size_t kIndexBytes = 130;
constexpr size_t kIndexDataBytes = 40;
constexpr int32_t kInitialRecords = 2000;

bool isCacheFile(const PlatformDirectoryEntry& entry, char lastLetter) {
    if (entry.kind == FileKind::Directory || entry.kind == FileKind::SymbolicLink) return false;
    const int32_t length = entry.name.length();
    return length > 0 && entry.name.buffer()[length - 1] == lastLetter;
}

VantorFileString pathInCache(SignedLibraryCacheView& cache, const VantorString& name) {
    VantorFileString path(cache.directory());
    path.appendComponent(name.buffer());
    return path;
}

// The offset just past the NUL that ends the field at `start`, or 0 when the field runs
// to the end of the buffer.
size_t fieldEnd(const unsigned char* buffer, size_t start) {
    if (start >= kIndexBytes) return 0;
    const void* nul = std::memchr(buffer + start, 0, kIndexBytes - start);
    return nul ? size_t(static_cast<const unsigned char*>(nul) - buffer) + 1 : 0;
}

double leadingDigits(const char* text) {
    double value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    return value;
}

// Parses one index file's first bytes; false when its fields do not fit in them.
bool parseIndex(const unsigned char* buffer, bool includeAll, CacheIndexRecord& record) {
    const size_t timeStart = fieldEnd(buffer, 0);
    const size_t sizeStart = timeStart ? fieldEnd(buffer, timeStart) : 0;
    const size_t dataStart = sizeStart ? fieldEnd(buffer, sizeStart) : 0;
    if (!dataStart || dataStart + kIndexDataBytes > kIndexBytes) return false;
    const auto* text = reinterpret_cast<const char*>(buffer);
    if ((parseDecimalInt(text) & 0xFF) != 0 && !includeAll) return false;
    record = CacheIndexRecord{};
    record.time = leadingDigits(text + timeStart);
    record.size = parseDecimalInt(text + sizeStart);
    std::memcpy(record.data, buffer + dataStart, kIndexDataBytes);
    return true;
}

}  // namespace

int32_t cacheBlockSize() {
    return 4096;
}

int64_t computeCacheSize(SignedLibraryCacheView& cache) {
    PlatformFileSystem& fileSystem = cache.fileSystem();
    if (fileSystem.exists(cache.sizeFile().utf8())) {
        char stored[kSizeFileBytes + 1] = {};
        fileSystem.readPrefix(cache.sizeFile().utf8(), stored, kSizeFileBytes);
        return parseDecimalInt(stored);
    }
    // A block size below 1 would divide by zero; the cache's block size is fixed anyway.
    const int64_t blockSize = cache.blockSize() > 0 ? cache.blockSize() : cacheBlockSize();
    int64_t total = 0;
    std::vector<PlatformDirectoryEntry> entries;
    fileSystem.listDirectory(cache.directory().utf8(), entries);
    for (const PlatformDirectoryEntry& entry : entries) {
        if (!isCacheFile(entry, 'z')) continue;
        int64_t size = 0;
        if (!fileSystem.fileSize(pathInCache(cache, entry.name).utf8(), &size) || size < 0) continue;
        total += blockSize + (size / blockSize + 1) * blockSize;
    }
    return cache.storeCacheSize(total);
}

CacheIndexRecord* listCacheIndex(SignedLibraryCacheView& cache, bool includeAll, int32_t* count) {
    if (!count) return nullptr;
    int32_t capacity = kInitialRecords;
    auto* records = static_cast<CacheIndexRecord*>(
        systemAlloc(size_t(capacity) * sizeof(CacheIndexRecord), kSystemAllocZero));
    int32_t next = 1;

    PlatformFileSystem& fileSystem = cache.fileSystem();
    std::vector<PlatformDirectoryEntry> entries;
    fileSystem.listDirectory(cache.directory().utf8(), entries);
    for (const PlatformDirectoryEntry& entry : entries) {
        if (!isCacheFile(entry, 'u')) continue;
        unsigned char buffer[kIndexBytes] = {};
        if (fileSystem.readPrefix(pathInCache(cache, entry.name).utf8(), buffer, kIndexBytes) < 0) continue;
        CacheIndexRecord record;
        if (!parseIndex(buffer, includeAll, record)) continue;
        if (next == capacity) {
            if (capacity > INT32_MAX / 2) break;
            const int32_t grown = capacity * 2;
            auto* larger = static_cast<CacheIndexRecord*>(systemAlloc(
                size_t(grown) * sizeof(CacheIndexRecord), kSystemAllocZero | kSystemAllocMayFail));
            if (!larger) break;
            std::memcpy(larger, records, size_t(capacity) * sizeof(CacheIndexRecord));
            systemFree(records);
            records = larger;
            capacity = grown;
        }
        records[next++] = record;
    }
    *count = next;
    return records;
}

}  // namespace Zunder
