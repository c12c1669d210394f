/*
 * Keeps library files in one folder on disk, verifying them by hash and evicting them by size. The
 * constructor settles the folder and takes the host last, so any failure leaves no host, and
 * lookups and size calls then give nothing or zero. A lookup derives the file names from the
 * digest, hashes the stored bytes and, on a match, rewrites the usage record. enforceLimit
 * compares the counted size with the limit and purges in up to two passes. The running total lives
 * in the size file, which every removal of entries discards.
 */
#include "net/security/SignedLibraryCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "base/platform/LibraryCacheScan.h"
#include "base/platform/PlatformClocks.h"
#include "base/platform/RandomBytes.h"
#include "base/text/ParseDecimalInt.h"
#include "net/p2p/support/Sha256.h"

namespace net {

namespace {

constexpr size_t kEntryNameDigestBytes = 20;
constexpr size_t kEntryNameLength = 2 * kEntryNameDigestBytes;
constexpr size_t kHexDigestLength = 2 * SignedLibraryCache::kDigestBytes;
constexpr size_t kSizeFileBytes = 10;
constexpr int64_t kKilobyte = 1024;
constexpr int64_t kMegabyte = 1048576;
constexpr const char* kLibraryExtension = ".swz";
constexpr const char* kRecordExtension = ".heu";

std::string upperHex(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

bool isUpperHex(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F'))) return false;
    return true;
}

// A library counts its size rounded down to blocks plus one block.
int64_t countedLibrarySize(int64_t bytes) {
    // The extra block is added at exact multiples too: 0 bytes count as 4096, 5000 as 8192 and
    // 8192 as 12288.
    return (bytes / SignedLibraryCache::kBlockSize + 1) * SignedLibraryCache::kBlockSize;
}

// The fields of a usage record, each read within the bytes the record has: a field
// whose zero byte is missing ends with them.
struct UsageRecord {
    int64_t shared = 0;
    int64_t useCount = 0;
    std::string firstNameHash;  // empty, or 64 upper-case digits

    static UsageRecord parse(const char* bytes, size_t length) {
        std::vector<std::string> fields;
        // Each search stops at `length`, so the buffer needs no terminator. A field without a zero
        // byte runs to the end and puts `start` past it, which ends the loop.
        for (size_t start = 0; start < length && fields.size() < 5;) {
            const void* nul = std::memchr(bytes + start, 0, length - start);
            const size_t end = nul ? size_t(static_cast<const char*>(nul) - bytes) : length;
            fields.emplace_back(bytes + start, end - start);
            start = end + 1;
        }
        UsageRecord record;
        // Absent fields keep their defaults, so an empty record has a use count of 0. The time and
        // the digest (fields 1 and 3) are not kept, because rewriteRecord writes both anew.
        if (fields.size() > 0) record.shared = Zunder::parseDecimalInt(fields[0].c_str());
        if (fields.size() > 2) record.useCount = Zunder::parseDecimalInt(fields[2].c_str());
        if (fields.size() > 4 && fields[4].size() == kHexDigestLength &&
            isUpperHex(fields[4].data(), fields[4].size()))
            record.firstNameHash = fields[4];
        return record;
    }
};

std::string nameHash(const std::string& name) {
    uint8_t digest[p2p::kSha256DigestLength];
    if (!p2p::sha256(reinterpret_cast<const uint8_t*>(name.data()), name.size(), digest)) return {};
    return upperHex(digest, sizeof digest);
}

// The index array is released with systemFree, not with the `delete` a plain unique_ptr would use.
struct SystemFreeRecords {
    void operator()(Zunder::CacheIndexRecord* records) const { Zunder::systemFree(records); }
};

}  // namespace

SignedLibraryCache::SignedLibraryCache(std::unique_ptr<SignedLibraryCacheHost> host,
                                       const char* subdirectory) {
    std::string parent;
    if (!host || !subdirectory || !host->cacheRoot(parent)) return;
    parent += "/";
    parent += subdirectory;
    if (!host->createDirectory(parent.c_str(), true) || !findOrMakeFolder(*host, parent)) return;
    // isInert tests nothing but m_host, so the host is taken only once the folder is settled.
    // Until then the member is null, which is why findOrMakeFolder gets the host as a parameter.
    m_host = std::move(host);
}

SignedLibraryCache::~SignedLibraryCache() = default;

// An 8-character folder already there is the installation's; else one is named from 8
// bytes of the secure random source, each taken modulo 32.
bool SignedLibraryCache::findOrMakeFolder(SignedLibraryCacheHost& host, const std::string& parent) {
    std::vector<Zunder::PlatformDirectoryEntry> entries;
    std::string name;
    if (host.listDirectory(parent.c_str(), entries)) {
        for (const Zunder::PlatformDirectoryEntry& entry : entries)
            if (entry.kind == Zunder::FileKind::Directory &&
                size_t(entry.name.length()) == kFolderNameLength) {
                name = entry.name.buffer();
                break;
            }
    }
    if (name.empty()) {
        uint8_t random[kFolderNameLength];
        if (!Zunder::fillRandomBytes(random, int(sizeof random))) return false;
        // 256 is a multiple of 32, so the modulo favours no letter; byte 33 gives index 1, 'B'.
        for (uint8_t byte : random) name += kFolderAlphabet[byte % 32];
        if (!host.createDirectory((parent + "/" + name).c_str(), false)) return false;
    }
    // The trailing slash belongs to m_directory because pathOf only appends, and pathOf on the
    // next line needs the directory already assigned.
    m_directory.assign((parent + "/" + name + "/").c_str());
    m_sizeFile.assign(pathOf(kSizeFileName).c_str());
    return true;
}

std::string SignedLibraryCache::pathOf(const std::string& fileName) const {
    return std::string(const_cast<Zunder::VantorFileString&>(m_directory).utf8()) + fileName;
}

std::string SignedLibraryCache::entryName(const uint8_t digest[kDigestBytes]) {
    return upperHex(digest, kEntryNameDigestBytes);
}

uint32_t SignedLibraryCache::getLimit() {
    if (isInert()) return 0;
    // A size fixed by the process outranks the player's setting. The product is formed in 64 bits
    // and clamped: 5000 megabytes are 5242880000 bytes, which become 4294967295 instead of
    // wrapping.
    if (const int64_t megabytes = m_host->fixedSizeMegabytes(); megabytes != -1)
        return uint32_t(std::clamp<int64_t>(megabytes * kMegabyte, 0, UINT32_MAX));
    const int64_t kilobytes = m_host->sizeSettingKilobytes();
    if (kilobytes == -1) return kDefaultLimit;
    return uint32_t(std::clamp<int64_t>(kilobytes * kKilobyte, 0, UINT32_MAX));
}

bool SignedLibraryCache::libraryMatchesDigest(const std::string& path, const uint8_t digest[kDigestBytes]) {
    std::string bytes;
    uint8_t actual[p2p::kSha256DigestLength];
    // A file that cannot be read or hashed counts as a mismatch, so lookup deletes its entry too.
    if (!m_host->readWholeFile(path.c_str(), bytes) ||
        !p2p::sha256(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), actual))
        return false;
    return std::memcmp(actual, digest, kDigestBytes) == 0;
}

// The size file goes with the entry, so the next size query recounts the folder.
void SignedLibraryCache::deleteEntry(const std::string& name) {
    m_host->removeFile(pathOf(name + kLibraryExtension).c_str());
    m_host->removeFile(pathOf(name + kRecordExtension).c_str());
    m_host->removeFile(m_sizeFile.utf8());
}

void SignedLibraryCache::rewriteRecord(const std::string& name, const uint8_t digest[kDigestBytes],
                                       const std::string& requestedAs) {
    const std::string recordPath = pathOf(name + kRecordExtension);
    char bytes[kRecordBytes] = {};
    // The old record has to be read before the write below replaces it. A read that yields nothing
    // parses as an empty record, and the new use count is then 1.
    const int64_t read = m_host->readPrefix(recordPath.c_str(), bytes, sizeof bytes);
    const UsageRecord record = UsageRecord::parse(bytes, read > 0 ? size_t(read) : 0);

    const std::string requestedHash = nameHash(requestedAs);
    const bool shared =
        record.shared != 0 || (!record.firstNameHash.empty() && requestedHash.size() == kHexDigestLength &&
                               requestedHash != record.firstNameHash);
    std::string text;
    text += shared ? "1" : "0";
    // Separators are appended as characters, since the literal "\0" would append nothing. Field
    // order matters to the readers: parse takes the count from the third field, and the purge
    // names files by the digest after it.
    text += '\0';
    text += std::to_string(int64_t(std::floor(Zunder::platformUTCMillis())));
    text += '\0';
    text += std::to_string(record.useCount + 1);
    text += '\0';
    text += upperHex(digest, kDigestBytes);
    text += '\0';
    if (!record.firstNameHash.empty()) {
        text += record.firstNameHash;
        text += '\0';
    }
    m_host->writeFile(recordPath.c_str(), text);
}

std::optional<std::string> SignedLibraryCache::lookup(const uint8_t digest[kDigestBytes],
                                                      const std::string& name) {
    if (isInert() || !digest || getLimit() == 0) return std::nullopt;
    const std::string entry = entryName(digest);
    const std::string libraryPath = pathOf(entry + kLibraryExtension);
    if (!m_host->exists(libraryPath.c_str())) return std::nullopt;
    // The hash is checked before the record is touched, so only a matching file counts as used.
    if (!libraryMatchesDigest(libraryPath, digest)) {
        deleteEntry(entry);
        return std::nullopt;
    }
    rewriteRecord(entry, digest, name);
    return libraryPath;
}

int64_t SignedLibraryCache::storeCacheSize(int64_t total) {
    const std::string text = std::to_string(total);
    m_host->writeFile(m_sizeFile.utf8(), text);
    return total;
}

int64_t SignedLibraryCache::addToSize(int64_t bytes) {
    if (isInert()) return 0;
    int64_t total = 0;
    // The buffer has one byte more than is read, so the text stays terminated. A stored "8192"
    // plus 4096 gives 12288; without a readable file the sum starts at 0.
    char stored[kSizeFileBytes + 1] = {};
    if (m_host->readPrefix(m_sizeFile.utf8(), stored, kSizeFileBytes) > 0)
        total = Zunder::parseDecimalInt(stored);
    return storeCacheSize(total + bytes);
}

int64_t SignedLibraryCache::enforceLimit() {
    if (isInert()) return 0;
    const int64_t limit = getLimit();
    int64_t size = Zunder::computeCacheSize(*this);
    if (size <= limit) return size;
    size = purge(0, size);
    if (size <= limit) return size;
    // The first pass returns the old size less what it deleted. The size is computed again here,
    // so shared entries are put at risk only if the folder is still over the limit.
    size = Zunder::computeCacheSize(*this);
    if (size <= limit) return size;
    return purge(1, size);
}

// A record names its entry by the 40 digits after its third field; a record whose name
// is anything else names no file of this folder and is passed over.
int64_t SignedLibraryCache::purge(int32_t pass, int64_t size) {
    int32_t count = 0;
    std::unique_ptr<Zunder::CacheIndexRecord, SystemFreeRecords> records(
        Zunder::listCacheIndex(*this, pass != 0, &count));
    if (records && count > 1) {
        std::vector<Zunder::CacheIndexRecord*> candidates;
        // Index 0 is never a candidate, so a count of 1 leaves nothing to purge. The pointers lead
        // into `records`, which must outlive the loop.
        for (int32_t i = 1; i < count; ++i) candidates.push_back(&records.get()[i]);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](auto* a, auto* b) { return a->time < b->time; });
        // With a limit of 20 MB and 24 MB counted, 24 - 0.6 * 20 = 12 MB must go, which leaves
        // room for later stores before the next purge.
        const double toFree = double(size) - kPurgeTarget * double(getLimit());
        int64_t freed = 0;
        for (Zunder::CacheIndexRecord* candidate : candidates) {
            if (double(freed) >= toFree) break;
            const char* name = reinterpret_cast<const char*>(candidate->data);
            // The name becomes part of paths to delete; 40 hexadecimal digits can hold no slash or
            // dot.
            if (!isUpperHex(name, kEntryNameLength)) continue;
            const std::string entry(name, kEntryNameLength);
            const std::string libraryPath = pathOf(entry + kLibraryExtension);
            int64_t librarySize = 0;
            // The size must be read before the file is gone, and only successful removals count. A
            // 5000-byte library and its record free 8192 + 4096 = 12288 bytes.
            if (m_host->fileSize(libraryPath.c_str(), &librarySize) &&
                m_host->removeFile(libraryPath.c_str()))
                freed += countedLibrarySize(librarySize);
            if (m_host->removeFile(pathOf(entry + kRecordExtension).c_str())) freed += kBlockSize;
        }
        size -= freed;
    }
    m_host->removeFile(m_sizeFile.utf8());
    return size;
}

}  // namespace net
