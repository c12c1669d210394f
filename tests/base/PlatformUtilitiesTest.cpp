#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "base/platform/EnvironmentLanguagesProvider.h"
#include "base/platform/LibraryCacheScan.h"
#include "base/platform/LocaleId.h"
#include "base/platform/MountedVolumes.h"
#include "base/platform/PlatformClocks.h"
#include "base/platform/PosixFileSystem.h"
#include "base/platform/PreferredLanguages.h"
#include "base/platform/RandomBytes.h"
#include "base/vmpi/ClockSource.h"

using namespace Zunder;

namespace {

std::string text(const VantorString& s) {
    return s.buffer() ? std::string(s.buffer(), size_t(s.length())) : "";
}

// A fresh directory under the system's temporary folder, removed with its contents.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        char pattern[] = "/tmp/zunder-platform-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TemporaryDirectory() {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::string m_path;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Locale identifiers

TEST(LocaleId, ParsesAndFormatsWithScriptRules) {
    struct Case {
        const char* input;
        const char* language;
        const char* script;
        const char* region;
        const char* name;               // toName('-')
        const char* languageAndScript;  // languageAndScript('_')
    };
    const Case cases[] = {
        {"zh_TW", "zh", "Hant", "TW", "zh-TW", "zh_Hant"},
        {"zh", "zh", "Hans", "", "zh-Hans", "zh_Hans"},
        {"zh-hant", "zh", "Hant", "", "zh-Hant", "zh_Hant"},
        {"zh-Hant-CN", "zh", "Hans", "CN", "zh-CN", "zh_Hans"},
        {"en-us", "en", "", "US", "en-US", "en"},
        {"EN_gb", "en", "", "GB", "en-GB", "en"},
        {"sr-Latn-RS", "sr", "Latn", "RS", "sr-Latn-RS", "sr_Latn"},
        {"sr", "sr", "Cyrl", "", "sr-Cyrl", "sr_Cyrl"},
        {"uz_AF", "uz", "Cyrl", "AF", "uz-Cyrl-AF", "uz_Cyrl"},
        {"iu", "iu", "Cans", "", "iu-Cans", "iu_Cans"},
        {"ha-Arab-GH", "ha", "Latn", "GH", "ha-Latn-GH", "ha_Latn"},
        {"ha-Arab", "ha", "Arab", "", "ha-Arab", "ha_Arab"},
        {"ha", "ha", "Latn", "", "ha-Latn", "ha_Latn"},
        {"mn-CN", "mn", "Mong", "CN", "mn-CN", "mn"},
        {"mn_SG", "mn", "Cyrl", "SG", "mn-SG", "mn"},
        {"pa-PK", "pa", "Arab", "PK", "pa-PK", "pa"},
        {"pa-IN", "pa", "Guru", "IN", "pa-IN", "pa"},
        {"fil-PH", "fil", "", "PH", "fil-PH", "fil"},
        {"es-419", "es", "", "419", "es-419", "es"},
        {"de-latn", "de", "Latn", "", "de", "de"},
        {"en--US", "en", "", "", "en", ""},
        {"en-", "en", "", "", "en", "en"},
    };
    for (const Case& c : cases) {
        LocaleId locale;
        ASSERT_TRUE(locale.parse(c.input)) << c.input;
        EXPECT_EQ(text(locale.language), c.language) << c.input;
        EXPECT_EQ(text(locale.script), c.script) << c.input;
        EXPECT_EQ(text(locale.region), c.region) << c.input;
        EXPECT_EQ(text(locale.toName('-')), c.name) << c.input;
        if (*c.languageAndScript) {
            EXPECT_EQ(text(locale.languageAndScript('_')), c.languageAndScript) << c.input;
        }
    }
}

TEST(LocaleId, RefusesIdentifiersOutsideTheGrammarAndEmptiesEveryPart) {
    for (const char* input : {"e", "", "-en", "english", "1234", "en-Latnx", "en-US-Latn", "en-Latn-US-x",
                              "en-Latn-US-POSIX", "en-US-GB"}) {
        LocaleId locale("zh-Hant-TW");
        EXPECT_FALSE(locale.parse(input)) << input;
        EXPECT_EQ(locale.language.length(), 0) << input;
        EXPECT_EQ(locale.script.length(), 0) << input;
        EXPECT_EQ(locale.region.length(), 0) << input;
    }
    LocaleId fromNull(nullptr);
    EXPECT_EQ(fromNull.language.length(), 0);
    EXPECT_FALSE(fromNull.parse(nullptr));
    EXPECT_EQ(text(fromNull.toName('-')), "");
}

TEST(LocaleId, KnowsWhichLanguagesNeedTheirScript) {
    for (const char* language : {"az", "bs", "ha", "iu", "sr", "tg", "uz"}) {
        EXPECT_TRUE(isMultiScriptLanguage(language)) << language;
        EXPECT_TRUE(needsScript(language)) << language;
    }
    EXPECT_FALSE(isMultiScriptLanguage("zh"));
    EXPECT_TRUE(needsScript("zh"));
    for (const char* language : {"en", "mn", "pa", "", "s"}) EXPECT_FALSE(needsScript(language)) << language;
}

// ---------------------------------------------------------------------------------------
// Preferred languages

namespace {

class ListProvider final : public PreferredLanguagesProvider {
public:
    explicit ListProvider(std::optional<std::vector<const char*>> identifiers) : m_identifiers(identifiers) {}
    std::optional<std::vector<VantorString>> languageIdentifiers() override {
        ++calls;
        if (!m_identifiers) return std::nullopt;
        std::vector<VantorString> result;
        for (const char* identifier : *m_identifiers) result.emplace_back(identifier);
        return result;
    }
    int calls = 0;

private:
    std::optional<std::vector<const char*>> m_identifiers;
};

class PreferredLanguages : public ::testing::Test {
protected:
    void TearDown() override { setPreferredLanguagesProvider(nullptr); }
};

}  // namespace

TEST_F(PreferredLanguages, JoinsTheProvidersLocalesAndSkipsThoseThatDoNotParse) {
    using List = std::optional<std::vector<const char*>>;
    struct Case {
        List identifiers;
        const char* expected;
    };
    const Case cases[] = {
        {List({"fr-CA", "en"}), "fr-CA;en"},
        {std::nullopt, "en"},
        {List(std::vector<const char*>{}), "en"},
        {List({"e", "zh_TW", "en-Latn-US-x", "sr"}), "zh-TW;sr-Cyrl"},
        {List({"x", "toolong"}), "en"},
    };
    for (const Case& c : cases) {
        ListProvider provider(c.identifiers);
        setPreferredLanguagesProvider(&provider);
        EXPECT_EQ(text(getPreferredLanguages()), c.expected);
    }
}

TEST_F(PreferredLanguages, AsksTheProviderOnceUntilItIsReplaced) {
    ListProvider first(std::vector<const char*>{"de-AT"});
    setPreferredLanguagesProvider(&first);
    EXPECT_EQ(text(getPreferredLanguages()), "de-AT");
    EXPECT_EQ(text(getPreferredLanguages()), "de-AT");
    EXPECT_EQ(first.calls, 1);

    ListProvider second(std::vector<const char*>{"it"});
    setPreferredLanguagesProvider(&second);
    EXPECT_EQ(text(getPreferredLanguages()), "it");
    EXPECT_EQ(second.calls, 1);
}

namespace {

// Sets LANGUAGE and LANG for one test and puts back what was there.
class LanguageEnvironment : public PreferredLanguages {
protected:
    void SetUp() override {
        for (const char* name : {"LANGUAGE", "LANG"}) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) set(name.c_str(), value ? value->c_str() : nullptr);
        PreferredLanguages::TearDown();
    }
    static void set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace

TEST_F(LanguageEnvironment, DefaultProviderReadsLanguageThenLang) {
    struct Case {
        const char* language;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"fr_CA:en", "de_DE.UTF-8", "fr-CA;en"},
        {nullptr, "de_DE.UTF-8", "de-DE"},
        {"", "pt_BR.ISO-8859-1@euro", "pt-BR"},
        {"zh_TW.UTF-8:x:ja", nullptr, "zh-TW;ja"},
        {"::", "it_IT", "en"},
        {nullptr, "C", "en"},
        {nullptr, "POSIX", "en"},
        {nullptr, nullptr, "en"},
    };
    for (const Case& c : cases) {
        set("LANGUAGE", c.language);
        set("LANG", c.lang);
        setPreferredLanguagesProvider(nullptr);
        EXPECT_EQ(text(getPreferredLanguages()), c.expected)
            << (c.language ? c.language : "(unset)") << " / " << (c.lang ? c.lang : "(unset)");
    }
}

// ---------------------------------------------------------------------------------------
// Random bytes

namespace {

int sourceCalls = 0;
size_t lastRequest = 0;

bool countingSource(void* buffer, size_t count) {
    ++sourceCalls;
    lastRequest = count;
    std::memset(buffer, 0xA5, count);
    return true;
}

bool failingSource(void* buffer, size_t count) {
    std::memset(buffer, 0x11, count / 2);  // a partial fill before the failure
    return false;
}

class RandomBytes : public ::testing::Test {
protected:
    void SetUp() override {
        sourceCalls = 0;
        lastRequest = 0;
    }
    void TearDown() override { setRandomBytesSource(nullptr); }
};

}  // namespace

TEST_F(RandomBytes, DifferEvenWhenEveryClockStandsStill) {
    VirtualClock frozen;
    ScopedClockSource scoped(frozen);
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_TRUE(fillRandomBytes(first, int(sizeof first)));
    ASSERT_TRUE(fillRandomBytes(second, int(sizeof second)));
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
}

TEST_F(RandomBytes, DrawEveryByteFromTheInstalledSource) {
    setRandomBytesSource(countingSource);
    unsigned char buffer[7] = {};
    ASSERT_TRUE(fillRandomBytes(buffer, 7));
    EXPECT_EQ(sourceCalls, 1);
    EXPECT_EQ(lastRequest, 7u);
    for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xA5);
}

TEST_F(RandomBytes, CountBelowOneWritesNothingAndSucceeds) {
    setRandomBytesSource(countingSource);
    unsigned char buffer[4] = {1, 2, 3, 4};
    for (int count : {0, -1, -1000}) EXPECT_TRUE(fillRandomBytes(buffer, count)) << count;
    EXPECT_EQ(sourceCalls, 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
}

TEST_F(RandomBytes, FailingSourceGivesFalseAndNoPartialBytes) {
    setRandomBytesSource(failingSource);
    unsigned char buffer[16];
    std::memset(buffer, 0x77, sizeof buffer);
    EXPECT_FALSE(fillRandomBytes(buffer, int(sizeof buffer)));
    for (unsigned char byte : buffer) EXPECT_EQ(byte, 0);
}

// ---------------------------------------------------------------------------------------
// Clocks

TEST(PlatformClocks, UptimeCountsSixtiethsOfTheMonotonicClock) {
    EXPECT_EQ(ticksPerNanosecond(), 1.0);
    struct Case {
        uint64_t nanos;
        uint64_t sixtieths;
    };
    const Case cases[] = {
        {0, 0},
        {16'666'666, 0},
        {16'666'667, 1},
        {1'000'000'000, 60},
        {(uint64_t(1) << 32) - 1, 257},
        {uint64_t(1) << 32, 257},
        {100'000'000'000, 6000},
        {3'600'000'000'000, 216'000},
        {86'400'000'000'000 * 365, 1'892'160'000},
        {86'400'000'000'000 * 365 * 100 + 1'000'000'000, 189'216'000'060},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        ScopedClockSource scoped(clock);
        clock.advance(c.nanos);
        EXPECT_EQ(uptimeTicks60(), c.sixtieths) << c.nanos;
    }
}

// ---------------------------------------------------------------------------------------
// Mounted volumes

TEST(MountedVolumes, MatchesPathsUnderAVisibleVolumeIgnoringCase) {
    TemporaryDirectory volumes;
    ASSERT_EQ(::mkdir(volumes.file("USB Stick").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(volumes.file(".hidden").c_str(), 0700), 0);
    const std::string folder = volumes.path() + "/";
    struct Case {
        std::string path;
        bool onVolume;
    };
    const Case cases[] = {
        {folder + "USB Stick/movie.bin", true},
        {folder + "usb stick", true},
        {folder + ".hidden/movie.bin", false},
        {folder + "Other/movie.bin", false},
        {folder, false},
        {"/home/user/USB Stick/movie.bin", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOnMountedVolume(c.path.c_str(), PosixFileSystem::instance(), folder.c_str()), c.onVolume)
            << c.path;
    EXPECT_FALSE(isOnMountedVolume(nullptr, PosixFileSystem::instance(), folder.c_str()));
    const std::string missing = volumes.file("missing") + "/";
    EXPECT_FALSE(isOnMountedVolume((missing + "x").c_str(), PosixFileSystem::instance(), missing.c_str()));
}

// ---------------------------------------------------------------------------------------
// Library-cache scans

namespace {

class TestCache final : public SignedLibraryCacheView {
public:
    TestCache(const std::string& directory, PlatformFileSystem& fileSystem)
        : m_directory(directory.c_str()),
          m_sizeFile((directory + "/size").c_str()),
          m_fileSystem(fileSystem) {}
    VantorFileString& directory() override { return m_directory; }
    VantorFileString& sizeFile() override { return m_sizeFile; }
    PlatformFileSystem& fileSystem() override { return m_fileSystem; }
    int32_t blockSize() override { return cacheBlockSize(); }
    int64_t storeCacheSize(int64_t total) override {
        stored.push_back(total);
        std::ofstream(m_sizeFile.utf8()) << total;
        return total;
    }
    std::vector<int64_t> stored;

private:
    VantorFileString m_directory;
    VantorFileString m_sizeFile;
    PlatformFileSystem& m_fileSystem;
};

std::string indexFile(const std::string& flag, const std::string& time, const std::string& size,
                      const std::string& data) {
    return flag + '\0' + time + '\0' + size + '\0' + data;
}

std::string rawData(unsigned char first) {
    std::string data(40, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(first + i * 3);
    return data;
}

struct RecordsDeleter {
    void operator()(CacheIndexRecord* records) const { systemFree(records); }
};

}  // namespace

TEST(LibraryCacheScan, SizeCountsBlocksOfLibraryFilesOnly) {
    struct Case {
        std::vector<std::pair<std::string, size_t>> files;
        int64_t total;
    };
    const Case cases[] = {
        {{{"a.swz", 1}}, 8192},
        {{{"a.swz", 4096}}, 4096 + 8192},
        {{{"a.swz", 0}, {"b.swz", 4097}}, 8192 + 4096 + 8192},
        {{{"a.u", 100}, {"a.swzx", 5}}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        for (const auto& [name, size] : c.files) directory.write(name, std::string(size, 'x'));
        TestCache cache(directory.path(), PosixFileSystem::instance());
        EXPECT_EQ(computeCacheSize(cache), c.total);
        EXPECT_EQ(cache.stored, std::vector<int64_t>{c.total});
    }
}

TEST(LibraryCacheScan, SizeSkipsFoldersAndLinksAndPrefersTheStoredTotal) {
    TemporaryDirectory directory;
    directory.write("lib.swz", "abc");
    ASSERT_EQ(::mkdir(directory.file("folder.swz").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(directory.file("lib.swz").c_str(), directory.file("link.swz").c_str()), 0);
    TestCache cache(directory.path(), PosixFileSystem::instance());
    EXPECT_EQ(computeCacheSize(cache), 8192);

    directory.write("size", "123456789012345");  // only the first 10 bytes count
    directory.write("more.swz", "x");
    EXPECT_EQ(computeCacheSize(cache), 1234567890);
    EXPECT_EQ(cache.stored.size(), 1u);
}

TEST(LibraryCacheScan, IndexListsRecordsWithFlagZeroOrAllOfThem) {
    TemporaryDirectory directory;
    directory.write("one.u", indexFile("0", "1700000000.75", "42", rawData(1)));
    directory.write("two.u", indexFile("1", "12", "43", rawData(2)));
    directory.write("three.u", indexFile("256", "99x", "44", rawData(3)));  // low byte of the flag is 0
    directory.write("lib.swz", indexFile("0", "5", "45", rawData(4)));
    ASSERT_EQ(::mkdir(directory.file("dir.u").c_str(), 0700), 0);
    TestCache cache(directory.path(), PosixFileSystem::instance());

    struct Case {
        bool includeAll;
        std::vector<int64_t> sizes;
    };
    for (const Case& c : {Case{false, {42, 44}}, Case{true, {42, 43, 44}}}) {
        int32_t count = -1;
        std::unique_ptr<CacheIndexRecord, RecordsDeleter> records(
            listCacheIndex(cache, c.includeAll, &count));
        ASSERT_NE(records, nullptr);
        ASSERT_EQ(count, int32_t(c.sizes.size() + 1));
        const CacheIndexRecord zero{};
        EXPECT_EQ(std::memcmp(&records.get()[0], &zero, sizeof zero), 0);
        std::vector<CacheIndexRecord> found(records.get() + 1, records.get() + count);
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.size < b.size; });
        for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].size, c.sizes[i]);
        EXPECT_EQ(found[0].time, 1700000000.0);
        EXPECT_EQ(std::memcmp(found[0].data, rawData(1).data(), 40), 0);
        EXPECT_EQ(found.back().time, 99.0);
        EXPECT_EQ(found.back().reserved, 0u);
    }
    EXPECT_EQ(listCacheIndex(cache, true, nullptr), nullptr);
}

TEST(LibraryCacheScan, IndexWhoseFieldsOverrunTheFirst130BytesGivesNoRecord) {
    TemporaryDirectory directory;
    directory.write("full.u", std::string(130, '7'));  // no NUL anywhere in the buffer
    directory.write("long.u", std::string(300, '0'));
    directory.write("shortdata.u",
                    indexFile("0", std::string(90, '1'), "9", rawData(5)));  // data past byte 130
    directory.write("nosize.u", "0" + std::string(1, '\0') + std::string(128, '5'));
    directory.write("good.u", indexFile("0", std::string(40, '2'), "7", rawData(6)));  // data ends at byte 86
    TestCache cache(directory.path(), PosixFileSystem::instance());
    int32_t count = 0;
    std::unique_ptr<CacheIndexRecord, RecordsDeleter> records(listCacheIndex(cache, true, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records.get()[1].size, 7);
}

TEST(LibraryCacheScan, EmptyIndexFileGivesAZeroRecord) {
    TemporaryDirectory directory;
    directory.write("empty.u", "");
    TestCache cache(directory.path(), PosixFileSystem::instance());
    int32_t count = 0;
    std::unique_ptr<CacheIndexRecord, RecordsDeleter> records(listCacheIndex(cache, false, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records.get()[1].size, 0);
    EXPECT_EQ(records.get()[1].time, 0.0);
}

namespace {

// A cache folder of many index files, held in memory.
class ManyIndexFiles final : public PlatformFileSystem {
public:
    explicit ManyIndexFiles(int files) : m_files(files) {}
    bool exists(const char*) override { return false; }
    int64_t readPrefix(const char* path, void* buffer, size_t size) override {
        const char* name = std::strrchr(path, '/') + 1;
        const std::string content = indexFile("0", "1", std::to_string(std::atoi(name)), rawData(0));
        const size_t n = std::min(size, content.size());
        std::memcpy(buffer, content.data(), n);
        return int64_t(n);
    }
    bool fileSize(const char*, int64_t*) override { return false; }
    bool listDirectory(const char*, std::vector<PlatformDirectoryEntry>& entries) override {
        for (int i = 1; i <= m_files; ++i)
            entries.push_back(
                PlatformDirectoryEntry{VantorString((std::to_string(i) + ".u").c_str()), FileKind::Regular});
        return true;
    }

private:
    int m_files;
};

}  // namespace

TEST(LibraryCacheScan, IndexArrayGrowsPastItsFirst2000Records) {
    ManyIndexFiles fileSystem(4500);
    TestCache cache("/cache", fileSystem);
    int32_t count = 0;
    std::unique_ptr<CacheIndexRecord, RecordsDeleter> records(listCacheIndex(cache, false, &count));
    ASSERT_EQ(count, 4501);
    for (int32_t i = 1; i < count; ++i) ASSERT_EQ(records.get()[i].size, i);
}
