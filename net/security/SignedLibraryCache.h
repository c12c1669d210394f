#pragma once
// Signed libraries kept on disk by digest, so that a later load of the same library,
// from any site, is served locally. Each player owns one cache over one folder inside
// the installation's cache root: ROOT/SUBDIRECTORY/NAME/, where NAME is 8 characters of
// kFolderAlphabet. Every player of the installation finds the same NAME there; the first
// draws it from the secure random source, and without random bytes the cache is inert.
//
// An entry is two files named by the first 20 bytes of the library's digest as 40
// upper-case hexadecimal digits: the library (".swz") and its usage record (".heu"). The
// record holds fields each ended by a zero byte: the shared flag (set once the library
// is asked for under a second name, and kept), the last use in milliseconds, the use
// count, the digest as 64 digits and, optionally, the SHA-256 of the first name it was
// asked for as 64 digits. Only the first kRecordBytes of a record are read, and a field
// whose zero byte lies beyond them ends there.
//
// A library is served only while its bytes still hash to its digest: a lookup hashes
// the file again, and a file that no longer matches is deleted with its record.
//
// "cacheSize.txt" holds the bytes the folder counts: kBlockSize for a record, and a
// library's size rounded down to blocks plus one block. Over the limit after a store,
// the least recently used entries go until at most kPurgeTarget of the limit is used,
// entries shared between names only when that is not enough.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/platform/SignedLibraryCacheView.h"

namespace net {

// What the cache needs of its player: the installation's files and the two size settings.
class SignedLibraryCacheHost : public Zunder::PlatformFileSystem {
public:
    // The installation's cache root; false when there is none.
    virtual bool cacheRoot(std::string& path) = 0;
    // True when the directory exists afterwards.
    virtual bool createDirectory(const char* path, bool intermediates) = 0;
    // Replaces the file's contents; false when not every byte was written.
    virtual bool writeFile(const char* path, const std::string& bytes) = 0;
    virtual bool removeFile(const char* path) = 0;
    virtual bool readWholeFile(const char* path, std::string& bytes) = 0;
    // The size the process settings fix, in megabytes, or -1 when they fix none.
    virtual int64_t fixedSizeMegabytes() = 0;
    // The player setting "secureCrossDomainCacheSize" in kilobytes; -1 when absent.
    virtual int64_t sizeSettingKilobytes() = 0;
};

class SignedLibraryCache final : public Zunder::SignedLibraryCacheView {
public:
    static constexpr int32_t kBlockSize = 4096;
    static constexpr size_t kDigestBytes = 32;
    static constexpr size_t kRecordBytes = 130;
    static constexpr size_t kFolderNameLength = 8;
    static constexpr const char* kFolderAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr const char* kSizeFileName = "cacheSize.txt";
    static constexpr uint32_t kDefaultLimit = 20 * 1048576;
    static constexpr double kPurgeTarget = 0.6;

    // The folder is found or made at once; without a host or on any failure the cache
    // is inert.
    SignedLibraryCache(std::unique_ptr<SignedLibraryCacheHost> host, const char* subdirectory);
    ~SignedLibraryCache() override;

    bool isInert() const { return !m_host; }

    // Bytes: 0 when the process settings fix the size at 0; their size in megabytes when
    // they fix one; else the player's "secureCrossDomainCacheSize" in kilobytes, or
    // kDefaultLimit when it is absent.
    uint32_t getLimit();
    // The library file of the digest, or nothing when the cache is off, holds no such
    // file or holds one whose bytes no longer hash to the digest. A hit rewrites the
    // usage record under `name`.
    std::optional<std::string> lookup(const uint8_t digest[kDigestBytes], const std::string& name);
    // After a store: purges while the counted size is over the limit; the size after.
    int64_t enforceLimit();
    // Adds to the total in the size file (made when missing); the new total.
    int64_t addToSize(int64_t bytes);

    // The file names of a digest's entry, without the folder.
    static std::string entryName(const uint8_t digest[kDigestBytes]);

    Zunder::VantorFileString& directory() override { return m_directory; }
    Zunder::VantorFileString& sizeFile() override { return m_sizeFile; }
    Zunder::PlatformFileSystem& fileSystem() override { return *m_host; }
    int32_t blockSize() override { return kBlockSize; }
    int64_t storeCacheSize(int64_t total) override;

private:
    bool findOrMakeFolder(SignedLibraryCacheHost& host, const std::string& parent);
    std::string pathOf(const std::string& fileName) const;
    bool libraryMatchesDigest(const std::string& path, const uint8_t digest[kDigestBytes]);
    void deleteEntry(const std::string& name);
    void rewriteRecord(const std::string& name, const uint8_t digest[kDigestBytes],
                       const std::string& requestedAs);
    // Deletes the oldest candidates (pass 0 leaves shared entries out) until `size` is
    // at most kPurgeTarget of the limit; the size left.
    int64_t purge(int32_t pass, int64_t size);

    std::unique_ptr<SignedLibraryCacheHost> m_host;
    Zunder::VantorFileString m_directory;
    Zunder::VantorFileString m_sizeFile;
};

}  // namespace net
