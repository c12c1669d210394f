// The signed-library cache on disk, in a container folder of the test's: its limit, the
// purge of the least recently used entries, a library whose bytes no longer match its
// digest, usage records read within their first bytes, and the folder every player of
// an installation shares.
#include "net/security/SignedLibraryCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/platform/LibraryCacheScan.h"
#include "base/platform/RandomBytes.h"
#include "base/vmpi/ClockSource.h"
#include "net/p2p/support/Sha256.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PosixFileManager.h"
#include "storage/settings/SettingsManager.h"

namespace {

namespace fs = std::filesystem;
using net::SignedLibraryCache;

class CachePlayer final : public coreplayer::CorePlayer {
public:
    explicit CachePlayer(std::string root) : m_root(std::move(root)) {}
    std::unique_ptr<coreplayer::FileManager> createFileManager() override {
        return std::make_unique<coreplayer::PosixFileManager>(m_root, m_root + "/App.app");
    }

private:
    std::string m_root;
};

struct Library {
    std::string bytes;
    uint8_t digest[SignedLibraryCache::kDigestBytes];

    explicit Library(std::string content) : bytes(std::move(content)) {
        net::p2p::sha256(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    }
    std::string hexDigest() const {
        std::ostringstream text;
        for (uint8_t byte : digest) text << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 0xF];
        return text.str();
    }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> fieldsOf(const std::string& record) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : record) {
        if (c == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

class SignedLibraryCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/signed-library-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root + "/Library");
        Zunder::setClockSource(&clock);
    }
    void TearDown() override {
        Zunder::setClockSource(nullptr);
        Zunder::setRandomBytesSource(nullptr);
        fs::remove_all(root);
    }

    std::string folderOf(SignedLibraryCache& cache) { return cache.directory().utf8(); }
    std::string libraryPath(SignedLibraryCache& cache, const Library& library) {
        return folderOf(cache) + SignedLibraryCache::entryName(library.digest) + ".swz";
    }
    std::string recordPath(SignedLibraryCache& cache, const Library& library) {
        return folderOf(cache) + SignedLibraryCache::entryName(library.digest) + ".heu";
    }

    // What the loader does when it stores a library: both files, the size, the limit.
    int64_t store(SignedLibraryCache& cache, const Library& library, int64_t lastUse, bool shared = false) {
        writeFile(libraryPath(cache, library), library.bytes);
        std::string record = std::string(shared ? "1" : "0") + '\0' + std::to_string(lastUse) + '\0' + "1" +
                             '\0' + library.hexDigest() + '\0';
        writeFile(recordPath(cache, library), record);
        const int64_t blocks = int64_t(library.bytes.size()) / 4096 + 1;
        cache.addToSize(blocks * 4096 + 4096);
        return cache.enforceLimit();
    }

    std::string root;
    Zunder::VirtualClock clock{1'700'000'000'000'000};
};

TEST_F(SignedLibraryCacheTest, TheLimitComesFromThePlayerSettingInKilobytes) {
    struct Case {
        int32_t kilobytes;  // -1: absent
        uint32_t limit;
    };
    for (auto [kilobytes, limit] : {Case{-1, 20971520}, {1024, 1048576}, {0, 0}, {20, 20480}}) {
        CachePlayer player(root);
        if (kilobytes != -1) player.settings().setIntSetting("secureCrossDomainCacheSize", kilobytes);
        EXPECT_EQ(player.assetCache().getLimit(), limit) << kilobytes;
    }
}

// The cache's files straight on the file system, with size settings of the test's.
class SettingsHost final : public net::SignedLibraryCacheHost {
public:
    SettingsHost(std::string root, int64_t fixedMegabytes, int64_t settingKilobytes)
        : m_root(std::move(root)), m_fixed(fixedMegabytes), m_setting(settingKilobytes) {}
    bool exists(const char* path) override { return fs::exists(path); }
    int64_t readPrefix(const char* path, void* buffer, size_t size) override {
        const std::string bytes = readFile(path).substr(0, size);
        std::memcpy(buffer, bytes.data(), bytes.size());
        return int64_t(bytes.size());
    }
    bool fileSize(const char* path, int64_t* size) override {
        std::error_code error;
        *size = int64_t(fs::file_size(path, error));
        return !error;
    }
    bool listDirectory(const char* path, std::vector<Zunder::PlatformDirectoryEntry>& entries) override {
        for (const fs::directory_entry& entry : fs::directory_iterator(path))
            entries.push_back(
                {Zunder::VantorString(entry.path().filename().c_str()),
                 entry.is_directory() ? Zunder::FileKind::Directory : Zunder::FileKind::Regular});
        return true;
    }
    bool cacheRoot(std::string& path) override {
        path = m_root;
        return true;
    }
    bool createDirectory(const char* path, bool) override {
        return fs::create_directories(path) || fs::is_directory(path);
    }
    bool writeFile(const char* path, const std::string& bytes) override {
        ::writeFile(path, bytes);
        return true;
    }
    bool removeFile(const char* path) override { return fs::remove(path); }
    bool readWholeFile(const char* path, std::string& bytes) override {
        bytes = readFile(path);
        return true;
    }
    int64_t fixedSizeMegabytes() override { return m_fixed; }
    int64_t sizeSettingKilobytes() override { return m_setting; }

private:
    std::string m_root;
    int64_t m_fixed, m_setting;
};

TEST_F(SignedLibraryCacheTest, AFixedSizeOfTheProcessSettingsComesBeforeThePlayerSetting) {
    struct Case {
        int64_t fixedMegabytes;  // -1: none fixed
        int64_t settingKilobytes;
        uint32_t limit;
    };
    for (auto [fixed, setting, limit] :
         {Case{-1, -1, 20971520}, {-1, 1024, 1048576}, {5, 1024, 5242880}, {0, 1024, 0}, {0, -1, 0}}) {
        SignedLibraryCache cache(std::make_unique<SettingsHost>(root, fixed, setting), "AssetCache");
        ASSERT_FALSE(cache.isInert());
        EXPECT_EQ(cache.getLimit(), limit) << fixed << " " << setting;
    }
    // A limit of 0 turns lookups off: a library stored in the same folder is not served.
    SignedLibraryCache on(std::make_unique<SettingsHost>(root, -1, -1), "AssetCache");
    SignedLibraryCache off(std::make_unique<SettingsHost>(root, 0, -1), "AssetCache");
    const Library library("stored while the cache was on");
    store(on, library, 1);
    EXPECT_FALSE(off.lookup(library.digest, "lib").has_value());
    EXPECT_TRUE(on.lookup(library.digest, "lib").has_value());
    EXPECT_FALSE(SignedLibraryCache(nullptr, "AssetCache").lookup(library.digest, "lib").has_value());
}

TEST_F(SignedLibraryCacheTest, AStoreOverTheLimitDropsTheOldestEntriesToSixtyPercent) {
    // Each library of 10000 bytes counts three blocks and its record one: 16384 bytes.
    // The limit is 100 KB (102400 bytes); 60% of it is 61440 bytes.
    struct Case {
        const char* what;
        std::vector<bool> shared;  // by age, oldest first
        std::vector<size_t> kept;
        int64_t size;
    };
    const Case cases[] = {
        {"six fit", {false, false, false, false, false, false}, {0, 1, 2, 3, 4, 5}, 6 * 16384},
        {"the seventh purges the four oldest",
         {false, false, false, false, false, false, false},
         {4, 5, 6},
         3 * 16384},
        {"shared entries stay in the first pass",
         {true, true, false, false, false, false, false},
         {0, 1, 6},
         3 * 16384},
        {"a first pass under the limit is enough",
         {true, true, true, true, true, true, false},
         {0, 1, 2, 3, 4, 5},
         6 * 16384},
        {"all shared: the second pass takes them",
         {true, true, true, true, true, true, true},
         {4, 5, 6},
         3 * 16384},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root + "/Library");
        CachePlayer player(root);
        player.settings().setIntSetting("secureCrossDomainCacheSize", 100);
        SignedLibraryCache& cache = player.assetCache();
        ASSERT_FALSE(cache.isInert());
        std::vector<Library> libraries;
        int64_t size = 0;
        for (size_t i = 0; i < c.shared.size(); ++i) {
            libraries.emplace_back(std::string(10000, char('a' + i)));
            size = store(cache, libraries.back(), 1000 + int64_t(i), c.shared[i]);
        }
        EXPECT_EQ(size, c.size) << c.what;
        std::vector<size_t> kept;
        for (size_t i = 0; i < libraries.size(); ++i) {
            const bool library = fs::exists(libraryPath(cache, libraries[i]));
            EXPECT_EQ(library, fs::exists(recordPath(cache, libraries[i]))) << c.what << " " << i;
            if (library) kept.push_back(i);
        }
        EXPECT_EQ(kept, c.kept) << c.what;
        // The size file went with a purge: the next size query recounts what is left.
        EXPECT_EQ(Zunder::computeCacheSize(cache), c.size) << c.what;
    }
}

TEST_F(SignedLibraryCacheTest, AHitRewritesTheUsageRecord) {
    CachePlayer player(root);
    SignedLibraryCache& cache = player.assetCache();
    const Library library("library bytes");
    store(cache, library, 5);
    clock.advance(2'500'000'000);  // 2.5 s

    const std::optional<std::string> path = cache.lookup(library.digest, "http://a.example/lib.swz");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, libraryPath(cache, library));
    EXPECT_EQ(fieldsOf(readFile(recordPath(cache, library))),
              (std::vector<std::string>{"0", "1700000002500", "2", library.hexDigest()}));
    ASSERT_TRUE(cache.lookup(library.digest, "http://b.example/lib.swz").has_value());
    EXPECT_EQ(fieldsOf(readFile(recordPath(cache, library)))[2], "3");

    const Library absent("never stored");
    EXPECT_FALSE(cache.lookup(absent.digest, "x").has_value());
    EXPECT_FALSE(fs::exists(recordPath(cache, absent)));
}

TEST_F(SignedLibraryCacheTest, ALibraryThatNoLongerMatchesItsDigestIsMissedAndDeleted) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string original(9000, 'q');
    const Case cases[] = {
        {"one byte changed", std::string(4500, 'q') + "r" + std::string(4499, 'q')},
        {"cut short", original.substr(0, 8999)},
        {"a byte added", original + "q"},
        {"emptied", ""},
    };
    for (const Case& c : cases) {
        CachePlayer player(root);
        SignedLibraryCache& cache = player.assetCache();
        const Library library(original);
        store(cache, library, 7);
        ASSERT_TRUE(cache.lookup(library.digest, "lib").has_value()) << c.what;

        writeFile(libraryPath(cache, library), c.bytes);
        EXPECT_FALSE(cache.lookup(library.digest, "lib").has_value()) << c.what;
        EXPECT_FALSE(fs::exists(libraryPath(cache, library))) << c.what;
        EXPECT_FALSE(fs::exists(recordPath(cache, library))) << c.what;
        EXPECT_FALSE(fs::exists(folderOf(cache) + "cacheSize.txt")) << c.what;
        EXPECT_FALSE(cache.lookup(library.digest, "lib").has_value()) << c.what;
    }
}

TEST_F(SignedLibraryCacheTest, AUsageRecordIsReadWithinItsFirstBytes) {
    const Library library("bytes of a library");
    struct Case {
        const char* what;
        std::string record;
        const char* useCount;  // after the hit
        bool shared;
    };
    const Case cases[] = {
        {"missing fields", "", "1", false},
        {"no zero byte at all", std::string(500, '7'), "1", true},
        {"a shared entry stays shared", std::string("1") + '\0' + "5" + '\0' + "41" + '\0', "42", true},
        {"a count within them", std::string("0") + '\0' + "12" + '\0' + "41" + '\0', "42", false},
        {"a count cut at the 130th byte", std::string("0") + '\0' + std::string(125, '1') + '\0' + "99999",
         "100", false},
    };
    for (const Case& c : cases) {
        CachePlayer player(root);
        SignedLibraryCache& cache = player.assetCache();
        store(cache, library, 1);
        writeFile(recordPath(cache, library), c.record);
        ASSERT_TRUE(cache.lookup(library.digest, "lib").has_value()) << c.what;
        const std::vector<std::string> fields = fieldsOf(readFile(recordPath(cache, library)));
        ASSERT_EQ(fields.size(), 4u) << c.what;
        EXPECT_EQ(fields[0], c.shared ? "1" : "0") << c.what;
        EXPECT_EQ(fields[2], c.useCount) << c.what;
    }
}

TEST_F(SignedLibraryCacheTest, PlayersOfOneInstallationShareTheFolder) {
    CachePlayer first(root);
    CachePlayer second(root);
    const std::string folder = folderOf(first.assetCache());
    const fs::path name = fs::path(folder).parent_path().filename();
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), fs::path(root) / "Library/Caches/AssetCache");
    ASSERT_EQ(name.string().size(), 8u);
    EXPECT_EQ(name.string().find_first_not_of(SignedLibraryCache::kFolderAlphabet), std::string::npos);
    EXPECT_EQ(folderOf(second.assetCache()), folder);

    const Library library("shared library");
    store(first.assetCache(), library, 3);
    EXPECT_EQ(second.assetCache().lookup(library.digest, "lib"), libraryPath(first.assetCache(), library));
}

TEST_F(SignedLibraryCacheTest, TheFolderNameIsDrawnFromTheSecureRandomSource) {
    Zunder::setRandomBytesSource([](void* buffer, size_t count) {
        for (size_t i = 0; i < count; ++i) static_cast<uint8_t*>(buffer)[i] = uint8_t(31 + 32 * i);
        return true;
    });
    CachePlayer player(root);
    EXPECT_EQ(fs::path(folderOf(player.assetCache())).parent_path().filename(), "99999999");

    // Without random bytes no predictable name is made: the cache stays inert.
    fs::remove_all(root);
    fs::create_directories(root + "/Library");
    Zunder::setRandomBytesSource([](void*, size_t) { return false; });
    CachePlayer unlucky(root);
    SignedLibraryCache& cache = unlucky.assetCache();
    EXPECT_TRUE(cache.isInert());
    EXPECT_TRUE(fs::is_empty(root + "/Library/Caches/AssetCache"));
    const Library library("x");
    EXPECT_FALSE(cache.lookup(library.digest, "lib").has_value());
    EXPECT_EQ(cache.enforceLimit(), 0);
}

}  // namespace
