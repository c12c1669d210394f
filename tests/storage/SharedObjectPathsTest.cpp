// Where a shared object's file goes: the names and paths refused and accepted, the
// escaped form that reaches the file system, the random folder reused across runs,
// the long-name directory, and the legacy folder link kept inside the container.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/platform/PlatformSecureRandom.h"
#include "player/globals/PosixFileManager.h"
#include "storage/sharedobject/SharedObjectPaths.h"

namespace storage {
namespace {

TEST(SharedObjectNamesTest, NamesAreRefusedAndAcceptedByTheirCharactersAndComponents) {
    // A component is refused when it is exactly "..", so "..a" passes, and an empty one, as in
    // "a//b", is refused. A colon is accepted only inside a bracketed IPv6 literal that is a whole
    // component: "[::1]:80" fails for the port and "[zz:1]" for its digits.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"MOBILEglimmerhop", true},
        {"a/b", true},
        {"..a", true},
        {"./scores", true},
        {"[::1]", true},
        {"[::1]/x", true},
        {"", false},
        {"a b", false},
        {"a:b", false},
        {"a#b", false},
        {"a~b", false},
        {"a//b", false},
        {"../a", false},
        {"a/../b", false},
        {"a&b", false},
        {"a\\b", false},
        {"a;b", false},
        {"a\"b", false},
        {"a'b", false},
        {"a,b", false},
        {"a<b", false},
        {"a>b", false},
        {"a?b", false},
        {"a\tb", false},
        {"[::1]:80", false},
        {"[zz:1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidSharedObjectName(c.name), c.valid) << c.name;
}

TEST(SharedObjectNamesTest, NormalisingDropsLeadingSlashesAndMarksNestedNames) {
    // Leading "/" and "./" are dropped again and again: "././/x" loses "./", "./" and "/" and
    // becomes "x", while ".x" has no slash after its dot and stays. A name with a slash left in it
    // gets a '#' in front, which cannot clash with another name because '#' is refused in names.
    // Colons of an IPv6 literal become '_'.
    const struct {
        const char* name;
        const char* normal;
    } cases[] = {
        {"scores", "scores"}, {"/scores", "scores"}, {"./scores", "scores"}, {"././/x", "x"},
        {".x", ".x"},         {"a/b", "#a/b"},       {"/a/b", "#a/b"},       {"[::1]", "[__1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(normaliseSharedObjectName(c.name), c.normal) << c.name;
}

TEST(SharedObjectPathsTest, ParentComponentsAreFoundInEverySpelling) {
    // The dots and both separators count in plain and in percent-encoded form, with hex digits in
    // either case, and a backslash separates like a slash. Only a component of exactly two dots is
    // a parent, so "...", "..b" and a single encoded dot are not.
    const struct {
        const char* path;
        bool parent;
    } cases[] = {
        {"/a/../b", true},     {"..", true},          {"/a/..", true},       {"/a/%2E%2E/b", true},
        {"/a/%2e./b", true},   {"/a%2F..%2Fb", true}, {"/a%5c..%5Cb", true}, {"\\..\\b", true},
        {"/a/...", false},     {"/a/..b/c", false},   {"/a/b..", false},     {"/a/%2E/b", false},
        {"/a%2F.%2Fb", false}, {"/a/b.sol", false},
    };
    for (const auto& c : cases) EXPECT_EQ(containsParentComponent(c.path), c.parent) << c.path;
}

TEST(SharedObjectPathsTest, EscapingWritesHighBytesAsHexAndCutsLongComponents) {
    // A byte above 0x7F becomes its two hex digits with '#' between them: C3 gives "C#3" and A9
    // gives "A#9".
    EXPECT_EQ(escapeStoragePath("/caf\xC3\xA9/x"), "/cafC#3A#9/x");
    // 31 characters is the longest component that stays whole.
    const std::string exact(31, 'a');
    EXPECT_EQ(escapeStoragePath("/" + exact + "/x"), "/" + exact + "/x");
    // One character too many: the cut is counted from the end, so the last 31 stay together and
    // the rest goes in front as a folder ending in '#'.
    EXPECT_EQ(escapeStoragePath(std::string(32, 'b')), "b#/" + std::string(31, 'b'));
    const std::string forty = std::string(9, 'c') + std::string(31, 'd');
    EXPECT_EQ(escapeStoragePath(forty), std::string(9, 'c') + "#/" + std::string(31, 'd'));
    // 100 characters are split as 9 + 30 + 30 + 31. The pieces before the last hold at most 30,
    // because their '#' brings them to 31, and the shortest piece comes first.
    const std::string hundred =
        std::string(9, 'e') + std::string(30, 'f') + std::string(30, 'g') + std::string(31, 'h');
    EXPECT_EQ(escapeStoragePath(hundred), std::string(9, 'e') + "#/" + std::string(30, 'f') + "#/" +
                                              std::string(30, 'g') + "#/" + std::string(31, 'h'));
}

TEST(SharedObjectPathsTest, RequestsGiveTheirKeysAndPathsOrAreRefused) {
    // The path puts the name last, after domain and movie path, while the key puts it right after
    // the domain. The host is lower-cased and loses its port, and the query is dropped. A local
    // path must be a leading part of the movie's path, so "/dir" is taken for "/dir/m.swf" and
    // "/other" is refused. The host localhost becomes "#localhost", which keeps it apart from the
    // "localhost" of file URLs, and those lose their first component, the drive or volume.
    const struct {
        const char* movieUrl;
        bool application;
        const char* localPath;  // null: none
        const char* name;
        bool secure;
        const char* relativePath;  // null: refused
        const char* key;
    } cases[] = {
        {"app:/glimmerhop.swf", true, nullptr, "MOBILEglimmerhop", false,
         "/#SharedObjects/glimmerhop.swf/MOBILEglimmerhop.sol",
         "/#SharedObjects/MOBILEglimmerhop/glimmerhop.swf"},
        {"http://Games.Example.com:8080/dir/m.swf?x=1", false, nullptr, "s", false,
         "/games.example.com/dir/m.swf/s.sol", "/games.example.com/s/dir/m.swf"},
        {"http://example.com/dir/m.swf", false, "/dir", "s", true, "/example.com/dir/s.ssl",
         "/example.com/s/dir"},
        {"http://example.com/dir/m.swf", false, "/", "a/b", false, "/example.com/#a/b.sol",
         "/example.com/#a/b/"},
        {"http://localhost/m.swf", false, nullptr, "s", false, "/#localhost/m.swf/s.sol",
         "/#localhost/s/m.swf"},
        {"http://[::1]/m.swf", false, nullptr, "s", false, "/[__1]/m.swf/s.sol", "/[__1]/s/m.swf"},
        {"file:///C/games/m.swf", false, nullptr, "s", false, "/localhost/games/m.swf/s.sol",
         "/localhost/s/games/m.swf"},
        // Stored files are named by the URL as written: user information dropped, an IPv6
        // literal not rewritten, a drive's '|' and the path's '/' kept.
        {"http://user:pw@Example.com:8080/dir/m.swf", false, nullptr, "s", false,
         "/example.com/dir/m.swf/s.sol", "/example.com/s/dir/m.swf"},
        {"http://[0:0::1]/m.swf", false, nullptr, "s", false, "/[0_0__1]/m.swf/s.sol", "/[0_0__1]/s/m.swf"},
        {"file:///C|/games/m.swf", false, nullptr, "s", false, "/localhost/games/m.swf/s.sol",
         "/localhost/s/games/m.swf"},
        {"file:///Volume%20A/games/m.swf", false, nullptr, "s", false, "/localhost/games/m.swf/s.sol",
         "/localhost/s/games/m.swf"},
        {"http://example.com/dir/m.swf", false, "/other", "s", false, nullptr, nullptr},
        {"http://example.com/dir/m.swf", false, nullptr, "a b", false, nullptr, nullptr},
        {"http://example.com/dir/%2E%2E/m.swf", false, nullptr, "s", false, nullptr, nullptr},
        {"http://example.com/dir/m.swf", false, "/dir/..", "s", false, nullptr, nullptr},
        {"relative/m.swf", false, nullptr, "s", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SharedObjectRequest request;
        request.movieUrl = c.movieUrl;
        request.applicationContent = c.application;
        // A flag separate from the text, so that a missing local path is not mistaken for an empty
        // one.
        request.hasLocalPath = c.localPath != nullptr;
        request.localPath = c.localPath ? c.localPath : "";
        request.name = c.name;
        request.secure = c.secure;
        SharedObjectPaths paths;
        const bool accepted = computeSharedObjectPaths(request, "/root/P", "/root/A", paths);
        // Stops the test on a mismatch, because the lines below build strings from the expected
        // path, which is null for a refused request.
        ASSERT_EQ(accepted, c.relativePath != nullptr) << c.movieUrl << " " << c.name;
        if (!accepted) continue;
        EXPECT_EQ(paths.relativePath, c.relativePath) << c.movieUrl;
        EXPECT_EQ(paths.key, c.key) << c.movieUrl;
        EXPECT_EQ(paths.filePath, std::string("/root/P") + c.relativePath);
        // The same relative path under both roots holds only because the names in this table are
        // plain ASCII with short components, which escaping leaves alone.
        EXPECT_EQ(paths.legacyPath, std::string("/root/A") + c.relativePath);
    }
}

// A superdomain the sandbox gave replaces the movie's host in the key and the folders;
// the path part stays the movie's.
TEST(SharedObjectPathsTest, ASuperdomainOfTheSandboxNamesTheDomainFolder) {
    SharedObjectRequest request;
    request.movieUrl = "http://www.Games.example/dir/m.swf";
    // Given in mixed case to show that it is lower-cased like a host.
    request.storageDomain = "Games.example";
    request.name = "s";
    SharedObjectPaths paths;
    ASSERT_TRUE(computeSharedObjectPaths(request, "/root/P", "/root/A", paths));
    EXPECT_EQ(paths.key, "/games.example/s/dir/m.swf");
    EXPECT_EQ(paths.relativePath, "/games.example/dir/m.swf/s.sol");
    EXPECT_EQ(paths.domainDir, "/root/P/games.example");
    // The request still carries the storage domain, and a file URL must ignore it.
    request.movieUrl = "file:///C/dir/m.swf";
    ASSERT_TRUE(computeSharedObjectPaths(request, "/root/P", "/root/A", paths));
    EXPECT_EQ(paths.key, "/localhost/s/dir/m.swf") << "a local movie is never filed by host";
}

TEST(SharedObjectPathsTest, HighBytesReachTheFileInTheirEscapedFormOnly) {
    SharedObjectRequest request;
    request.movieUrl = "app:/glimmerhop.swf";
    request.applicationContent = true;
    request.name = "caf\xC3\xA9";
    SharedObjectPaths paths;
    // Both roots are the same here, so the two paths can differ only by the escaping.
    ASSERT_TRUE(computeSharedObjectPaths(request, "/r", "/r", paths));
    EXPECT_EQ(paths.filePath, "/r/#SharedObjects/glimmerhop.swf/cafC#3A#9.sol");
    EXPECT_EQ(paths.legacyPath, "/r/#SharedObjects/glimmerhop.swf/caf\xC3\xA9.sol");
}

TEST(SharedObjectPathsTest, TheLongNameDirectoryHashesTheLowerCasedKey) {
    // Two 32-bit words, each starting at 0, printed as eight upper-case hex digits apiece after
    // "##". An empty key leaves both at 0.
    EXPECT_EQ(longNameDirectory(""), "##0000000000000000");
    // h1 = rotl5(0x61) + 0x62 = 0xC82, h2 = rotl6(0x61) + 0x62 = 0x18A2.
    EXPECT_EQ(longNameDirectory("ab"), "##00000C82000018A2");
    // Keys that differ in letter case alone must reach the same directory, as such names mean the
    // same object.
    EXPECT_EQ(longNameDirectory("AB"), longNameDirectory("ab"));
}

// Answers the bytes it is given, or fails.
class FixedRandom final : public Zunder::PlatformSecureRandom {
public:
    int getRandomBytes(void* buffer, uint32_t length) override {
        // Counts failed calls as well, so 0 proves that the source was not asked at all.
        ++draws;
        if (fail) return kSystemFailure;
        auto* bytes = static_cast<uint8_t*>(buffer);
        // The step of 33 is 32 + 1, so the low five bits rise by one per byte: 8, 9, 10 and so on
        // to 15 for eight bytes. A predictable folder name follows from that.
        for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 33 + 8);
        return kOK;
    }
    bool fail = false;
    int draws = 0;
};

// A fresh container per test with the real file manager on it. The root is canonical because the
// functions' results are compared with it as text.
class SharedObjectFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sharedobject-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directories(root + "/Documents");
        files = std::make_unique<coreplayer::PosixFileManager>(root, root + "/App.app");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
    std::unique_ptr<coreplayer::PosixFileManager> files;
};

TEST_F(SharedObjectFoldersTest, TheRandomFolderIsDrawnOnceFromTheSecureSourceAndReusedAcrossRuns) {
    FixedRandom random;
    // Also creates the folder it returns, which is what lets a later run find it. The values 8 to
    // 15 map to J, K, L, M, N, P, Q, R: the alphabet skips the letter O.
    const std::string first = findPrimarySharedObjectRoot(*files, root + "/Documents", random);
    // Bytes 8, 41, 74, ... map through their low five bits.
    EXPECT_EQ(first, root + "/Documents/#SharedObjects/JKLMNPQR");
    EXPECT_TRUE(std::filesystem::is_directory(first));
    FixedRandom later;
    // If the second run drew a new name it would get an empty root, so equality with the first
    // proves that the folder was reused.
    later.fail = true;
    EXPECT_EQ(findPrimarySharedObjectRoot(*files, root + "/Documents", later), first);
    EXPECT_EQ(later.draws, 0);
}

TEST_F(SharedObjectFoldersTest, AFailingRandomSourceLeavesTheRootEmpty) {
    // A folder whose name does not have the form of a random one must not be picked. Otherwise the
    // failing call below would return it instead of an empty root.
    std::filesystem::create_directories(root + "/Documents/#SharedObjects/short");
    FixedRandom random;
    random.fail = true;
    EXPECT_EQ(findPrimarySharedObjectRoot(*files, root + "/Documents", random), "");
    // The same source works again, and the next call draws normally: the earlier failure left
    // nothing in the way.
    random.fail = false;
    EXPECT_EQ(findPrimarySharedObjectRoot(*files, root + "/Documents", random),
              root + "/Documents/#SharedObjects/JKLMNPQR");
}

TEST_F(SharedObjectFoldersTest, TheLegacyFolderIsLinkedOnlyInsideTheContainer) {
    const std::string store = root + "/Library/Local Store/#SharedObjects";
    // The older folder lies beside the one the movie's file needs. The link takes the movie's name
    // and points to it, so files saved under the old name are found by the new path.
    std::filesystem::create_directories(store + "/Glimmer.swf");
    const std::string file = store + "/glimmerhop.swf/MOBILEglimmerhop.sol";
    // The content's file name must be the same as the folder that would be linked. "other.swf" is
    // not "glimmerhop.swf", so no link is made and the next call still finds the place free.
    EXPECT_FALSE(linkLegacySharedObjectDirectory(*files, file, root, "Content/other.swf", "Glimmer"));
    EXPECT_TRUE(linkLegacySharedObjectDirectory(*files, file, root, "Content/glimmerhop.swf", "Glimmer"));
    EXPECT_TRUE(std::filesystem::is_symlink(store + "/glimmerhop.swf"));
    EXPECT_FALSE(linkLegacySharedObjectDirectory(*files, file, root, "", "Glimmer"));  // exists now

    // A legacy folder that is itself a link out of the container is not followed.
    char outsidePattern[] = "/tmp/sharedobject-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outsidePattern), nullptr);
    const std::string outside = outsidePattern;
    // The target is a real directory outside the container root, so following it would put the
    // object's files there.
    std::filesystem::create_symlink(outside, store + "/Escape.swf");
    EXPECT_FALSE(linkLegacySharedObjectDirectory(*files, store + "/x.swf/s.sol", root, "", "Escape"));
    // symlink_status() looks at the link itself, so a link to a missing target would be noticed
    // too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(store + "/x.swf")));
    // It lies outside the root, so TearDown() does not remove it.
    std::filesystem::remove_all(outside);
}

}  // namespace
}  // namespace storage
