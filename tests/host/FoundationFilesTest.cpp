/*
 * Checks the host versions of the Cocoa file manager, search paths, path strings and URLs, mostly
 * against small tables of input and expected text. The fixture's tests work on real files under a
 * directory of their own, and the run's home directory is pointed at it, so paths derived from the
 * home can be compared with at(). The other tests only compare strings and need no fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "host/foundation/NSFileManager.h"
#include "host/foundation/NSPathUtilities.h"
#include "host/foundation/NSSearchPath.h"
#include "host/foundation/NSURL.h"

using namespace host;

namespace {

// The destructor replaces the home setting before it deletes the tree, so the setting never names
// a directory that has gone.
class FoundationFiles : public ::testing::Test {
protected:
    FoundationFiles() {
        // The process id keeps test processes that run side by side out of each other's trees.
        root = std::filesystem::temp_directory_path() / ("foundation-files-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "tmp");
        setHomeDirectoryForRun(root.string());
    }
    ~FoundationFiles() override {
        setHomeDirectoryForRun("");
        std::filesystem::remove_all(root);
    }
    std::string at(const std::string& name) { return (root / name).string(); }
    std::filesystem::path root;
    NSFileManager* files = NSFileManager::defaultManager();
};

TEST_F(FoundationFiles, FailuresTheCocoaDomainNamesAreReportedThere) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the calls below.
    std::ofstream(at("file")) << "x";
    NSError error;
    EXPECT_FALSE(files->removeItemAtPath_error(at("none"), &error));
    EXPECT_EQ(error.domain, NSError::Domain::Cocoa);
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    // A missing path has one code for removal and another for reading. The error object is reused,
    // so each check has to follow its own call.
    EXPECT_FALSE(files->contentsOfDirectoryAtPath_error(at("none"), &error));
    EXPECT_EQ(error.code, NSFileReadNoSuchFileError);
    // The target is an existing directory: the move is refused, not redirected into it.
    EXPECT_FALSE(files->moveItemAtPath_toPath_error(at("file"), at("tmp"), &error));
    EXPECT_EQ(error.code, NSFileWriteFileExistsError);
    EXPECT_FALSE(files->contentsOfDirectoryAtPath_error(at("file"), &error));
    EXPECT_EQ(error.domain, NSError::Domain::POSIX);
    EXPECT_EQ(error.code, ENOTDIR);
}

TEST_F(FoundationFiles, TheSearchPathsLieInTheContainer) {
    struct Case {
        NSSearchPathDirectory directory;
        std::string relative;
    };
    for (auto& [directory, relative] : {Case{NSSearchPathDirectory::Documents, "Documents"},
                                        {NSSearchPathDirectory::Library, "Library"},
                                        {NSSearchPathDirectory::Caches, "Library/Caches"}}) {
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(directory, NSSearchPathDomainMask::User, true),
                  std::vector<std::string>{at(relative)});
        EXPECT_EQ(files->URLsForDirectory_inDomains(directory, NSSearchPathDomainMask::User),
                  std::vector<std::string>{"file://" + at(relative) + "/"});
        EXPECT_TRUE(
            NSSearchPathForDirectoriesInDomains(directory, NSSearchPathDomainMask::System, true).empty());
    }
    EXPECT_EQ(NSTemporaryDirectory(), at("tmp") + "/");
    EXPECT_EQ(stringByExpandingTildeInPath("~/Documents"), at("Documents"));
}

TEST(FoundationPaths, StandardizingTakesOutDotsAndRepeatedSlashes) {
    struct Case {
        const char* path;
        const char* standard;
    };
    // A ".." at the root stays at the root, but a relative path keeps what it cannot resolve: in
    // "a/../.." the first ".." cancels "a" and the second remains.
    for (auto [path, standard] : {Case{"/a//b/./c/", "/a/b/c"},
                                  {"/a/b/../c", "/a/c"},
                                  {"/..", "/"},
                                  {"a/../..", ".."},
                                  {"/", "/"},
                                  {"./x", "x"}})
        EXPECT_EQ(stringByStandardizingPath(path), standard) << path;
    EXPECT_EQ(stringByDeletingLastPathComponent("/a/b"), "/a");
    EXPECT_EQ(stringByDeletingLastPathComponent("/a"), "/");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    // An "e" followed by the combining accent U+0301 becomes the single character U+00E9. Bytes
    // that are not valid UTF-8 come back unchanged.
    EXPECT_EQ(precomposedStringWithCanonicalMapping("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(precomposedStringWithCanonicalMapping("\xC0\xAF"), "\xC0\xAF");
}

TEST(FoundationURLs, AURLGivesItsDecodedPath) {
    struct Case {
        const char* url;
        const char* path;
    };
    for (auto [url, path] : {Case{"file:///a%20b/c/", "/a b/c"},
                             {"file://localhost/x?q#f", "/x"},
                             {"file:///", "/"},
                             {"http://host", ""}})
        EXPECT_EQ(NSURL::URLWithString(url)->path(), path) << url;
    // An escape needs two hex digits, so "%4" gives no URL at all, while raw UTF-8 bytes are
    // accepted and encoded.
    EXPECT_FALSE(NSURL::URLWithString("file:///%4"));
    EXPECT_EQ(NSURL::URLWithString("file:///\xC3\xA9")->absoluteString(), "file:///%C3%A9");
    // The sets differ here only in "?", which would end a path but may stand inside a query.
    EXPECT_EQ(stringByAddingPercentEncoding("a b?%", NSURLAllowedCharacters::Path), "a%20b%3F%25");
    EXPECT_EQ(stringByAddingPercentEncoding("a b?%", NSURLAllowedCharacters::Query), "a%20b?%25");
}

}  // namespace
