/*
 * Exercises the file manager on real files inside an application container made for the run, and
 * checks results through the standard library as well as through the manager itself. The fixture
 * creates the container, points the process-wide home directory at it and builds the manager on
 * the container's bundle. Calls report success by their result and leave the reason for a failure
 * in a last-error value, so many tests read or clear that value right around a call. Open files
 * keep a position and an error of their own. Handles are often released before the bytes on disk
 * are compared. The closing test drives the same object through the engine's interface.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

#include "host/foundation/NSBundle.h"
#include "host/foundation/NSSearchPath.h"
#include "ios/shell/runtime/CTFileManager.h"
#include "tools/bundle/ApplicationContainer.h"

using namespace iosshell;
using bundlewriter::ApplicationContainer;
using bundlewriter::ContainerDescription;
using Zunder::VantorFileString;

namespace {

// Reads in binary so that zero bytes and line ends come back unchanged. A missing file also gives
// an empty string, so an empty result does not prove that the file exists.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the next line runs. Existing content is replaced, and missing parent directories are not
// made.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string text(VantorFileString& path) {
    return path.utf8();
}

class CTFileManagerTest : public ::testing::Test {
protected:
    CTFileManagerTest()
        : container(ApplicationContainer::create(ContainerDescription{})), files(container.bundle()) {
        host::setHomeDirectoryForRun(container.root());
    }
    // The home directory is a setting of the whole process, so it is cleared before the container
    // member goes away.
    ~CTFileManagerTest() override { host::setHomeDirectoryForRun(""); }

    std::string documents(const std::string& name) { return container.documents() + "/" + name; }

    // Must stay declared before files: members are initialised in declaration order, and files
    // takes its bundle path from the container.
    ApplicationContainer container;
    CTFileManager files;
};

TEST(CTFileManagerErrors, EachErrnoHasItsFileErrorId) {
    struct Case {
        int error;
        FileErrorId id;
    };
    // Several errno values share an id, and those without one of their own end as kFileIOError.
    // That includes 0, so an errno of 0 is not read as success here. EISDIR is in that group too,
    // although openFile() on a directory reports kNotAFile.
    for (auto [error, id] : {Case{EPERM, kNotAFile},
                             {ENOENT, kFileDoesNotExist},
                             {EACCES, kFileAccessDenied},
                             {EBUSY, kFileInUse},
                             {EEXIST, kDestinationExists},
                             {ENOTDIR, kNotADirectory},
                             {EINVAL, kIllegalPathName},
                             {ELOOP, kIllegalPathName},
                             {ENAMETOOLONG, kIllegalPathName},
                             {ENOSPC, kInsufficientFileSpace},
                             {EDQUOT, kInsufficientFileSpace},
                             {EROFS, kReadOnlyMedia},
                             {ENOTEMPTY, kDirectoryNotEmpty},
                             {EIO, kFileIOError},
                             {EISDIR, kFileIOError},
                             {0, kFileIOError}})
        EXPECT_EQ(fileErrorForErrno(error), id) << error;
}

TEST(CTFileManagerErrors, EachNSErrorHasItsFileErrorId) {
    using Domain = host::NSError::Domain;
    struct Case {
        Domain domain;
        int code;
        int32_t id;
    };
    // The domain is read along with the code: 4 means a missing file under Cocoa but only a
    // general failure under Other. Code 0 means no error in the two domains tried. Cocoa 516 says
    // that the file exists, yet it maps to the general error and not to kDestinationExists.
    for (auto [domain, code, id] : {Case{Domain::Cocoa, 0, kNoFileError},
                                    {Domain::POSIX, 0, kNoFileError},
                                    {Domain::Cocoa, 4, kFileDoesNotExist},
                                    {Domain::Cocoa, 260, kFileDoesNotExist},
                                    {Domain::Cocoa, 255, kFileInUse},
                                    {Domain::Cocoa, 257, kFileAccessDenied},
                                    {Domain::Cocoa, 513, kFileAccessDenied},
                                    {Domain::Cocoa, 258, kIllegalPathName},
                                    {Domain::Cocoa, 514, kIllegalPathName},
                                    {Domain::Cocoa, 640, kInsufficientFileSpace},
                                    {Domain::Cocoa, 516, kFileIOError},
                                    {Domain::Cocoa, 512, kFileIOError},
                                    {Domain::POSIX, ENOTEMPTY, kDirectoryNotEmpty},
                                    {Domain::POSIX, EROFS, kReadOnlyMedia},
                                    {Domain::POSIX, EIO, kFileIOError},
                                    {Domain::Other, 4, kFileIOError}}) {
        const host::NSError error{domain, code};
        EXPECT_EQ(fileErrorForNSError(&error), id) << int(domain) << " " << code;
    }
    // A null error counts as no error, as when a call had nothing to report.
    EXPECT_EQ(fileErrorForNSError(nullptr), kNoFileError);
}

TEST_F(CTFileManagerTest, OnlyValidFlagSetsOpenAndAnInvalidOneSetsNoError) {
    writeFile(documents("f"), "abc");
    struct Case {
        uint32_t flags;
        bool opens;
    };
    // At least one of the bits 1 and 2 is needed. The bits 16, 32, 64 and 128 are refused beside 1
    // alone but pass once 2 is present, as in 2 | 16 | 64 = 82 and 3 | 128 = 131. The bit 0x100 is
    // refused even beside a valid 2.
    for (auto [flags, opens] : {Case{1, true},
                                {2, true},
                                {3, true},
                                {0, false},
                                {4, false},
                                {8, false},
                                {256, false},
                                {1 | 16, false},
                                {1 | 32, false},
                                {1 | 64, false},
                                {1 | 128, false},
                                {2 | 16 | 64, true},
                                {3 | 128, true},
                                {2 | 0x100, false}}) {
        // Cleared first, so the later check shows that a refused flag set leaves the error as it
        // was. A caller gets a null file with no reason attached.
        files.setLastError(kNoFileError);
        EXPECT_EQ(files.openFile(documents("f").c_str(), flags) != nullptr, opens) << flags;
        if (!opens) {
            EXPECT_EQ(files.getLastError(), kNoFileError) << flags;
        }
    }
    // None of the flag sets that opened the file emptied it; truncation has to be asked for.
    EXPECT_EQ(contents(documents("f")), "abc");
}

TEST_F(CTFileManagerTest, OpenCreatesTruncatesOrRefusesAsTheFlagsSay) {
    // Read and write together still do not create the file; that takes kOpenCreate.
    EXPECT_EQ(files.openFile(documents("missing").c_str(), kOpenRead | kOpenWrite), nullptr);
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
    EXPECT_NE(files.openFile(documents("made").c_str(), kOpenWrite | kOpenCreate), nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(documents("made")));

    writeFile(documents("full"), "12345");
    auto truncated = files.openFile(documents("full").c_str(), kOpenWrite | kOpenTruncate);
    ASSERT_NE(truncated, nullptr);
    // The size is asked through the open file, so the truncation has taken effect by the time
    // openFile() returns.
    EXPECT_EQ(truncated->getSize(), 0u);

    // A plain read-only open of a directory can succeed at system level, so the manager has to
    // look at what it opened and refuse it.
    EXPECT_EQ(files.openFile(container.documents().c_str(), kOpenRead), nullptr);
    EXPECT_EQ(files.getLastError(), kNotAFile);

    // The superuser is not held back by permission bits, so the open would succeed and the check
    // would fail for no good reason.
    if (::geteuid() != 0) {
        writeFile(documents("locked"), "x");
        std::filesystem::permissions(documents("locked"), std::filesystem::perms::owner_read);
        EXPECT_EQ(files.openFile(documents("locked").c_str(), kOpenWrite), nullptr);
        EXPECT_EQ(files.getLastError(), kFileAccessDenied);
    }
}

TEST_F(CTFileManagerTest, SeekToEndMovesOnlyTheHandleSoWritesStartAtZeroAndAppendAddsAtTheEnd) {
    writeFile(documents("f"), "abcdef");
    auto file = files.openFile(documents("f").c_str(), kOpenWrite | kOpenSeekToEnd);
    ASSERT_NE(file, nullptr);
    // The flag does not show in the reported position. The write therefore lands on bytes 0 and 1,
    // and the append goes to offset 6 whatever the position is: "abcdef" becomes "XYcdef" and then
    // "XYcdef!".
    EXPECT_EQ(file->getPosition(), 0u);
    EXPECT_EQ(file->getSize(), 6u);
    EXPECT_TRUE(file->write("XY", 2));
    EXPECT_TRUE(file->append("!", 1));
    // Releasing the file closes it before its content is read back by path.
    file.reset();
    EXPECT_EQ(contents(documents("f")), "XYcdef!");

    // The engine's output stream appends, and overwrite empties the file first.
    auto stream = files.open(documents("f").c_str(), coreplayer::OpenMode::WriteAppending);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->write("+", 1));
    stream.reset();
    EXPECT_EQ(contents(documents("f")), "XYcdef!+");
    stream = files.open(documents("f").c_str(), coreplayer::OpenMode::WriteTruncating);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->write("new", 3));
    stream.reset();
    EXPECT_EQ(contents(documents("f")), "new");
}

TEST_F(CTFileManagerTest, SeekCountsFromItsOriginAndALeapOutOfRangeResetsToZero) {
    writeFile(documents("f"), "0123456789");
    auto file = files.openFile(documents("f").c_str(), kOpenRead);
    ASSERT_NE(file, nullptr);
    struct Case {
        int64_t offset;
        int origin;
        bool succeeds;
        uint64_t position;
    };
    // Each step starts where the one before left the position.
    for (auto [offset, origin, succeeds, position] : {Case{4, 1, true, 4},
                                                      {3, 0, true, 7},
                                                      {-2, 3, true, 5},
                                                      {-3, 2, true, 7},
                                                      {5, 2, true, 15},
                                                      {-11, 2, false, 0},
                                                      {-1, 0, false, 0},
                                                      {INT64_MAX, 1, true, uint64_t(INT64_MAX)},
                                                      {INT64_MAX, 0, true, uint64_t(INT64_MAX) * 2},
                                                      {2, 0, false, 0},
                                                      {INT64_MIN, 1, false, 0},
                                                      {-10, 2, true, 0}}) {
        // The odd starting value shows that seek() fills the result even when it fails. With size
        // 10, -11 from the end would be -1, so it fails and the position falls to 0. Twice
        // INT64_MAX still fits in 64 unsigned bits, but 2 more overflows and also resets to 0.
        uint64_t reported = 99;
        EXPECT_EQ(file->seek(offset, origin, &reported), succeeds) << offset << " " << origin;
        EXPECT_EQ(file->getPosition(), position) << offset << " " << origin;
        EXPECT_EQ(reported, position);
        // A seek that works clears the error left by the failed one before it.
        EXPECT_EQ(file->getLastError(), succeeds ? kNoFileError : kFileIOError);
    }
}

TEST_F(CTFileManagerTest, ReadsFollowThePositionAndStopAtTheEnd) {
    writeFile(documents("f"), "0123456789");
    auto file = files.openFile(documents("f").c_str(), kOpenRead | kOpenWrite);
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    uint64_t got = 0;
    EXPECT_TRUE(file->read(buffer, 4, &got));
    EXPECT_EQ(std::string(buffer, got), "0123");
    // The new position need not be asked for; a null result pointer is accepted. The step goes
    // from 4 back to 2, so the next three bytes are "234" and the position ends at 5.
    EXPECT_TRUE(file->seek(-2, 0, nullptr));
    EXPECT_TRUE(file->read(buffer, 3, &got));
    EXPECT_EQ(std::string(buffer, got), "234");
    EXPECT_TRUE(file->write("ab", 2));  // leaves the handle at the end, the position at 7
    // The read has to go back to the position before it starts, because the write left the handle
    // elsewhere. From 7 it finds "789", fewer than the 16 bytes asked for, and that is still a
    // success.
    EXPECT_TRUE(file->read(buffer, 16, &got));
    EXPECT_EQ(std::string(buffer, got), "789");
    EXPECT_TRUE(file->read(buffer, 16, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(file->seek(100, 1, nullptr));
    // Set to a value other than 0 so that the check proves the count is written. Reading past the
    // end succeeds with nothing and does not lengthen the file.
    got = 5;
    EXPECT_TRUE(file->read(buffer, 16, &got));
    EXPECT_EQ(got, 0u);
    file.reset();
    EXPECT_EQ(contents(documents("f")), "01234ab789");
}

TEST_F(CTFileManagerTest, WritingBeyondTheEndFirstExtendsTheFileAndTruncateCutsAtThePosition) {
    auto file = files.openFile(documents("f").c_str(), kOpenRead | kOpenWrite | kOpenCreate);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("ab", 2));
    // The position may pass the end, and the file grows only with the next write. "ab" ends at 2
    // and Z goes to offset 5, so the size is 6 and offsets 2 to 4 are filled with zeros.
    EXPECT_TRUE(file->seek(5, 1, nullptr));
    EXPECT_TRUE(file->write("Z", 1));
    EXPECT_EQ(file->getSize(), 6u);
    // The length is given because the literal holds zero bytes and would otherwise end at the
    // first. The file is still open here, so written bytes must be visible to others before it
    // closes.
    EXPECT_EQ(contents(documents("f")), std::string("ab\0\0\0Z", 6));
    EXPECT_TRUE(file->seek(3, 1, nullptr));
    // Cuts at the current position, 3, and leaves the position there. The next byte goes straight
    // after the cut and makes the file four bytes long.
    EXPECT_TRUE(file->truncate());
    EXPECT_EQ(file->getSize(), 3u);
    EXPECT_TRUE(file->write("c", 1));
    file.reset();
    EXPECT_EQ(contents(documents("f")), std::string("ab\0c", 4));
}

// A write the volume cannot hold fails with its reason instead of passing for done.
TEST_F(CTFileManagerTest, AWriteTheVolumeRefusesFailsWithTheSpaceError) {
    // On Linux this device answers a write with ENOSPC, which gives a full volume without filling
    // one. Where it does not exist the test is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto file = files.openFile("/dev/full", kOpenWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->write("x", 1));
    EXPECT_EQ(file->getLastError(), kInsufficientFileSpace);
    // The position must not move past bytes that were not stored, or a retry would leave a gap.
    EXPECT_EQ(file->getPosition(), 0u);
}

TEST_F(CTFileManagerTest, ATemporaryFileLivesInTheContainerAndGoesWithItsObject) {
    auto file = files.openTemporaryFile();
    ASSERT_NE(file, nullptr);
    // The path is copied first, since there is no object left to ask once the file is released.
    const std::string path = file->getPath();
    // Searching backwards from index 0 can match only at the very start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(path.rfind(container.tmp() + "/", 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::exists(path));
    file.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    VantorFileString made;
    ASSERT_TRUE(files.createTemporaryDirectoryIn(container.documents().c_str(), made));
    EXPECT_TRUE(std::filesystem::is_directory(text(made)));
    EXPECT_EQ(std::filesystem::path(text(made)).filename().string().rfind("VantorTmp.", 0), 0u);
}

// The exclusion is the entry's own: a tilde path names the same entry, a missing one has
// none and takes none.
TEST_F(CTFileManagerTest, AnEntryIsExcludedFromBackupsUntilTheExclusionIsTakenBack) {
    std::ofstream(documents("kept.dat")) << "1";
    EXPECT_FALSE(files.isExcludedFromBackup(documents("kept.dat").c_str()));
    // The exclusion is set through the tilde path and read back through the full one, then the
    // other way round. The tilde resolves to the home directory that the fixture set.
    EXPECT_TRUE(files.setExcludedFromBackup("~/Documents/kept.dat", true));
    EXPECT_TRUE(files.isExcludedFromBackup(documents("kept.dat").c_str()));
    EXPECT_TRUE(files.setExcludedFromBackup(documents("kept.dat").c_str(), false));
    EXPECT_FALSE(files.isExcludedFromBackup("~/Documents/kept.dat"));
    // Setting an exclusion must not create the entry. The call fails, and the query on the same
    // path answers false.
    EXPECT_FALSE(files.setExcludedFromBackup(documents("missing.dat").c_str(), true));
    EXPECT_FALSE(files.isExcludedFromBackup(documents("missing.dat").c_str()));
    EXPECT_FALSE(files.setExcludedFromBackup("", true));
}

TEST_F(CTFileManagerTest, ADirectoryIsExcludedFromBackupsAsAFileIs) {
    ASSERT_TRUE(files.createDirectoryPath(documents("cache/inner").c_str()));
    // On the second round the outer directory is already excluded, yet the inner one still starts
    // as not excluded. The state is read from the item alone and not inherited from its parent.
    for (const char* path : {"~/Documents/cache", "~/Documents/cache/inner"}) {
        EXPECT_FALSE(files.isExcludedFromBackup(path)) << path;
        EXPECT_TRUE(files.setExcludedFromBackup(path, true)) << path;
        EXPECT_TRUE(files.isExcludedFromBackup(path)) << path;
    }
    EXPECT_TRUE(files.setExcludedFromBackup(documents("cache").c_str(), false));
    EXPECT_FALSE(files.isExcludedFromBackup(documents("cache").c_str()));
    EXPECT_TRUE(files.isExcludedFromBackup(documents("cache/inner").c_str())) << "each item keeps its own";
}

// A movie path whose directory is missing gets that directory as a link to the movie
// named after the executable beside it, unless the initial content names another
// directory.
TEST(CTFileManagerMovieLink, AMissingMovieDirectoryLinksToTheExecutablesMovie) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // CTInitialWindowContent
        bool moviePresent, directoryPresent;
        bool linked;
    };
    // The link is made when the movie is there, the directory is not, and the content is either
    // absent or ends in the directory's own name. "app/Movies" ends in "Movies" and qualifies,
    // while "app/start.swf" does not.
    const Case cases[] = {
        {"no initial content", std::nullopt, true, false, true},
        {"content named after the directory", "app/Movies", true, false, true},
        {"content named otherwise", "app/start.swf", true, false, false},
        {"no movie beside it", std::nullopt, false, false, false},
        {"the directory is there", std::nullopt, true, true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ContainerDescription description;
        if (each.content) description.info.push_back({"CTInitialWindowContent", *each.content});
        ApplicationContainer container = ApplicationContainer::create(description);
        host::setHomeDirectoryForRun(container.root());
        // The manager is asked about the running application, so the main bundle must point at
        // this round's container before the call.
        host::NSBundle::setMainBundlePath(container.bundle());
        CTFileManager files(container.bundle());
        const std::string movie = container.documents() + "/TestApp.swf";
        const std::string directory = container.documents() + "/Movies";
        if (each.moviePresent) writeFile(movie, "FWS");
        if (each.directoryPresent) {
            ASSERT_TRUE(files.createDirectoryPath(directory.c_str()));
        }
        // The path names a file below the missing directory, and the call returns whether it made
        // the link. In the last row a real directory stands there and must stay one.
        EXPECT_EQ(files.linkMissingMovieDirectory((directory + "/start.swf").c_str()), each.linked);
        EXPECT_EQ(files.isSymbolicLink(directory.c_str()), each.linked);
        if (each.linked) {
            VantorFileString target;
            ASSERT_TRUE(files.readSymbolicLink(directory.c_str(), target));
            EXPECT_EQ(text(target), movie);
        }
        // Both settings are global and would otherwise name a container that is destroyed at the
        // end of this round.
        host::NSBundle::setMainBundlePath("");
        host::setHomeDirectoryForRun("");
    }
}

TEST_F(CTFileManagerTest, FileURLsAndPathsConvertBothWays) {
    std::filesystem::create_directory(documents("dir"));
    struct Case {
        std::string path, url;
    };
    // An existing directory loses its trailing slash, while the root keeps its own. Spaces,
    // question marks and number signs are escaped, so the path cannot be read as a query or
    // fragment.
    for (auto& [path, url] : {Case{"/", "file:///"},
                              {documents("dir/"), "file://" + documents("dir")},
                              {"/no such/a b", "file:///no%20such/a%20b"},
                              {"/x?y#z", "file:///x%3Fy%23z"}}) {
        VantorFileString out;
        ASSERT_TRUE(files.pathToFileURL(path.c_str(), out)) << path;
        EXPECT_EQ(text(out), url) << path;
    }
    // The stricter form also escapes the characters that have a meaning in a URL, and the percent
    // sign itself becomes %25. Slashes stay plain because they separate the parts of the path.
    for (auto& [path, url] : {Case{"/a b/c%d", "file:///a%20b/c%25d"},
                              {"/x;?:@&=+$,#", "file:///x%3B%3F%3A%40%26%3D%2B%24%2C%23"},
                              {"/<>\\^`\"{|}[]", "file:///%3C%3E%5C%5E%60%22%7B%7C%7D%5B%5D"}}) {
        VantorFileString out;
        ASSERT_TRUE(files.pathToEscapedFileURL(path.c_str(), out)) << path;
        EXPECT_EQ(text(out), url) << path;
    }
    // The second row has its scheme's colon escaped as %3A and is still taken as a file URL.
    for (auto& [path, url] : {Case{"/a b/c", "file:///a%20b/c"},
                              {"/a b/c", "file%3A///a%20b/c"},
                              {"/x/y", "file:///x/y"},
                              {"/q?r", "file:///q%3Fr"},
                              {"/", "file:///"}}) {
        VantorFileString out;
        ASSERT_TRUE(files.fileURLToPath(url.c_str(), out)) << url;
        EXPECT_EQ(text(out), path) << url;
    }
    VantorFileString out;
    // Here the question mark stays in the path as it is and does not cut off a query.
    ASSERT_TRUE(files.urlWithQueryToPath("file:///p/a?b", out));
    EXPECT_EQ(text(out), "/p/a?b");
    // %zz is not a hexadecimal escape, so the conversion fails and does not pass the text through.
    EXPECT_FALSE(files.fileURLToPath("file:///bad%zz", out));
}

TEST_F(CTFileManagerTest, ANewNameWithoutASlashRenamesTheItemInItsOwnDirectory) {
    std::filesystem::create_directory(documents("dir"));
    writeFile(documents("dir/old"), "x");
    // The new name comes first and the existing path second. "new" has no slash, so it is placed
    // in the directory of the old path, not in the current one.
    ASSERT_TRUE(files.rename("new", documents("dir/old").c_str()));
    EXPECT_EQ(contents(documents("dir/new")), "x");
    EXPECT_FALSE(std::filesystem::exists(documents("dir/old")));

    // A new name with slashes is a full destination, so the same call moves the item to another
    // directory.
    ASSERT_TRUE(files.rename(documents("moved").c_str(), documents("dir/new").c_str()));
    EXPECT_EQ(contents(documents("moved")), "x");

    // These two name directories and not an item, so they are refused before anything is moved.
    // The error is cleared first to show that this call set it.
    for (const char* name : {".", ".."}) {
        files.setLastError(kNoFileError);
        EXPECT_FALSE(files.rename(name, documents("moved").c_str())) << name;
        EXPECT_EQ(files.getLastError(), kIllegalPathName) << name;
    }
    EXPECT_FALSE(files.rename("", documents("moved").c_str()));
    EXPECT_EQ(contents(documents("moved")), "x");
}

// C0 AF and E0 80 AF are "/" written long, C0 AE is ".".
TEST_F(CTFileManagerTest, APathThatIsNotWellFormedUtf8IsAnIllegalName) {
    std::filesystem::create_directory(documents("dir"));
    writeFile(documents("dir/f"), "x");
    const std::string dir = documents("dir") + "/";
    // Besides the overlong forms there are a surrogate (ED A0 80), a value past U+10FFFF (F4 90 80
    // 80), a five-byte form, a lone continuation byte, two sequences cut short and FF. C0 AF
    // carries the bits of 0x2F, so a lenient decoder would see a slash that a byte search does
    // not.
    for (const std::string bad :
         {"\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xC0\xAE\xC0\xAE", "\xED\xA0\x80",
          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\x80", "\xC3", "\xE2\x82", "\xFF"}) {
        const std::string path = dir + bad + "f";
        // The call runs while the argument is evaluated, so the error read inside belongs to it.
        // Clearing the error at the end makes the next call set it anew.
        const auto refused = [&](bool result) {
            EXPECT_FALSE(result) << path;
            EXPECT_EQ(files.getLastError(), kIllegalPathName) << path;
            files.setLastError(kNoFileError);
        };
        // With kOpenCreate a path that was let through would leave a new file behind, which the
        // count after the loop would catch.
        refused(files.openFile(path.c_str(), kOpenRead | kOpenWrite | kOpenCreate) != nullptr);
        refused(files.exists(path.c_str()));
        refused(files.createDirectoryPath(path.c_str()));
        refused(files.deleteFile((dir + bad + "f").c_str()));
        refused(files.rename((bad + "x").c_str(), documents("dir/f").c_str()));
        refused(files.copy(documents("dir/f").c_str(), path.c_str(), true));
        VantorFileString out;
        refused(files.fileURLToPath(("file://" + path).c_str(), out));
    }
    EXPECT_EQ(contents(documents("dir/f")), "x");
    // One entry, the original "f", shows that none of the refused calls made, renamed or removed
    // anything.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents("dir")), {}), 1);

    // Two-, three- and four-byte characters in a row, so the check must not refuse names merely
    // for being outside ASCII.
    const std::string accepted = dir + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_NE(files.openFile(accepted.c_str(), kOpenWrite | kOpenCreate), nullptr);
    EXPECT_TRUE(files.exists(accepted.c_str()));
}

TEST_F(CTFileManagerTest, ADirectoryListsOneLevelWithSubdirectoriesOnceAndNamesInNFC) {
    std::filesystem::create_directories(documents("top/sub/deep"));
    writeFile(documents("top/file"), "x");
    writeFile(documents("top/sub/inner"), "x");
    // The name is stored in its decomposed form and must be listed as the single character C3 A9.
    writeFile(documents("top/e\xCC\x81"), "x");  // e and a combining acute
    coreplayer::DirectoryEntry entry;
    auto iterator = files.openDirectory(documents("top").c_str(), entry);
    ASSERT_NE(iterator, nullptr);
    std::map<std::string, int32_t> listed;
    // openDirectory() has already filled in the first entry, so the loop handles it before asking
    // for the next. emplace() reports false for a name seen before, which would catch "sub" being
    // listed twice. "deep" and "inner" lie one level lower and must not appear.
    do EXPECT_TRUE(listed.emplace(entry.name, entry.kind).second) << entry.name;
    while (files.nextEntry(*iterator, entry));
    EXPECT_EQ(listed, (std::map<std::string, int32_t>{{"file", coreplayer::DirectoryEntry::kFile},
                                                      {"sub", coreplayer::DirectoryEntry::kDirectory},
                                                      {"\xC3\xA9", coreplayer::DirectoryEntry::kFile}}));
    EXPECT_EQ(files.openDirectory(documents("none").c_str(), entry), nullptr);

    RootVolumes volumes;
    // The first root comes back in the volumes record and not through the iterator, so with a
    // single volume nextEntry() has nothing left to give.
    auto roots = files.getRootVolumes(volumes);
    EXPECT_EQ(volumes.count, 1u);
    EXPECT_EQ(volumes.firstRoot, "/");
    EXPECT_FALSE(files.nextEntry(*roots, entry));
}

TEST_F(CTFileManagerTest, ADirectoryPathThroughAFileIsNotMadeBelowIt) {
    std::filesystem::create_directory(documents("a"));
    writeFile(documents("a/file"), "x");
    // A file in the middle of the path stops the call, and nothing may be made in its place.
    EXPECT_FALSE(files.createDirectoryPath(documents("a/file/b/c").c_str()));
    EXPECT_FALSE(std::filesystem::exists(documents("a/file/b")));
    // A doubled slash counts as one. An existing directory is a success for the next call, while
    // an existing file under that name is a failure.
    EXPECT_TRUE(files.createDirectoryPath(documents("x//y/z").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(documents("x/y/z")));
    EXPECT_TRUE(files.createDirectoryPath(documents("x/y").c_str()));
    EXPECT_FALSE(files.createDirectoryPath(documents("a/file").c_str()));
}

TEST_F(CTFileManagerTest, CopyAndMoveReplaceOnlyWhenAskedAndMakeTheDestinationsParents) {
    writeFile(documents("src"), "new");
    writeFile(documents("dst"), "old");
    // The last argument says whether an existing destination may be replaced. Without it the call
    // fails with kDestinationExists.
    EXPECT_FALSE(files.copy(documents("src").c_str(), documents("dst").c_str(), false));
    EXPECT_EQ(files.getLastError(), kDestinationExists);
    EXPECT_TRUE(files.copy(documents("src").c_str(), documents("dst").c_str(), true));
    EXPECT_EQ(contents(documents("dst")), "new");
    // The parents p and p/q do not exist beforehand and are made on the way.
    EXPECT_TRUE(files.move(documents("src").c_str(), documents("p/q/moved").c_str(), false));
    EXPECT_EQ(contents(documents("p/q/moved")), "new");
    EXPECT_FALSE(std::filesystem::exists(documents("src")));
    EXPECT_FALSE(files.move(documents("src").c_str(), documents("x").c_str(), false));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);

    std::filesystem::create_directories(documents("tree/inner"));
    // Replacing covers a directory that is not empty: the tree and what it holds give way to a
    // plain file of that name.
    EXPECT_TRUE(files.copy(documents("dst").c_str(), documents("tree").c_str(), true));
    EXPECT_EQ(contents(documents("tree")), "new");
}

TEST_F(CTFileManagerTest, RemovalsMapTheirFailures) {
    std::filesystem::create_directories(documents("full/inner"));
    std::filesystem::create_directories(documents("\xC3\xA9t\xC3\xA9/inner"));
    EXPECT_FALSE(files.deleteEmptyDirectory(documents("full").c_str()));
    EXPECT_EQ(files.getLastError(), kDirectoryNotEmpty);
    // The same refusal must be reported for a name outside ASCII, so the reason cannot depend on
    // how the path is spelled.
    EXPECT_FALSE(files.deleteEmptyDirectory(documents("\xC3\xA9t\xC3\xA9").c_str()));
    EXPECT_EQ(files.getLastError(), kDirectoryNotEmpty);
    EXPECT_TRUE(files.deleteEmptyDirectory(documents("\xC3\xA9t\xC3\xA9/inner").c_str()));
    EXPECT_FALSE(files.deleteFile(documents("none").c_str()));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
    EXPECT_FALSE(files.deleteDirectoryTree(documents("none").c_str()));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
    // Unlike deleteEmptyDirectory(), this removes a directory together with what is in it.
    EXPECT_TRUE(files.deleteItem(documents("full").c_str()));
    EXPECT_FALSE(std::filesystem::exists(documents("full")));

    // The first argument is the text the link holds, the second is where the link goes. The target
    // need not exist and is stored as given, so it reads back as "somewhere".
    ASSERT_TRUE(files.createSymbolicLink("somewhere", documents("link").c_str()));
    EXPECT_FALSE(files.createSymbolicLink("other", documents("link").c_str()));
    EXPECT_EQ(files.getLastError(), kDestinationExists);
    VantorFileString target;
    ASSERT_TRUE(files.readSymbolicLink(documents("link").c_str(), target));
    EXPECT_EQ(text(target), "somewhere");
    EXPECT_TRUE(files.isSymbolicLink(documents("link").c_str()));
    // The link itself is removed without being followed, although its target does not exist.
    EXPECT_TRUE(files.deleteEmptyDirectory(documents("link").c_str()));
    EXPECT_FALSE(files.readSymbolicLink(documents("link").c_str(), target));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
}

TEST_F(CTFileManagerTest, TheSpecialDirectoriesAreTheContainers) {
    VantorFileString out;
    struct Case {
        bool (CTFileManager::*get)(VantorFileString&);
        std::string expected;
    };
    // The getters share one signature, so a table of member pointers can run them in turn.
    // Application storage and documents are the same directory. The temporary directory ends in a
    // slash and the others do not, which matters when a name is joined on.
    for (auto& [get, expected] :
         {Case{&CTFileManager::getApplicationStorageDirectory, container.documents()},
          {&CTFileManager::getDocumentsDirectory, container.documents()},
          {&CTFileManager::getLibraryDirectory, container.library()},
          {&CTFileManager::getCachesDirectory, container.library() + "/Caches"},
          {&CTFileManager::getApplicationSupportDirectory, container.library() + "/Application Support"},
          {&CTFileManager::getHomeDirectory, container.root()},
          {&CTFileManager::getTemporaryDirectory, container.tmp() + "/"},
          {&CTFileManager::getPlayerTemporaryDirectory, container.tmp() + "/.quarn/Vantor_Player"},
          {&CTFileManager::getBundleDirectory, container.bundle()},
          {&CTFileManager::getLogDirectory, container.documents() + "/Logs"}}) {
        ASSERT_TRUE((files.*get)(out)) << expected;
        EXPECT_EQ(text(out), expected);
    }
    // Asking for the log directory must leave it in existence, while for the others only the path
    // is compared.
    EXPECT_TRUE(std::filesystem::is_directory(container.documents() + "/Logs"));
}

TEST_F(CTFileManagerTest, TheCanonicalPathSpellsNamesAsTheVolumeDoes) {
    std::filesystem::create_directories(documents("Mixed/Case"));
    VantorFileString out;
    // The dot parts are resolved first, which leaves mixed/case, and each name then takes the
    // spelling of its entry on disk. The lookup has to succeed despite the different case.
    ASSERT_TRUE(files.getCanonicalPath(documents("mixed/./CASE/../case").c_str(), out));
    EXPECT_EQ(text(out), documents("Mixed/Case"));
    EXPECT_FALSE(files.getCanonicalPath(documents("nothing").c_str(), out));
    // The link's target is relative to the directory that holds the link, and the answer is the
    // place it leads to, not the link's own path.
    std::filesystem::create_directory_symlink("Mixed/Case", documents("link"));
    ASSERT_TRUE(files.getCanonicalPath(documents("link").c_str(), out));
    EXPECT_EQ(text(out), documents("Mixed/Case"));
}

TEST_F(CTFileManagerTest, SizesTimesAccessAndHiddenNames) {
    writeFile(documents(".hidden"), "12345");
    int64_t size = 0;
    EXPECT_TRUE(files.getFileSize(documents(".hidden").c_str(), &size));
    EXPECT_EQ(size, 5);
    // A directory has no file size of its own, so this variant succeeds with 0. The 5 left from
    // the call before shows that the value is really written.
    EXPECT_TRUE(files.getSizeOrZero(container.documents().c_str(), &size));
    EXPECT_EQ(size, 0);
    double created = 0, modified = 0;
    EXPECT_TRUE(files.getFileTimes(documents(".hidden").c_str(), &created, &modified));
    // The bound tells milliseconds from seconds: 1.0e12 milliseconds after 1970 falls in 2001,
    // while a present-day time in seconds is near 1.7e9 and would fail.
    EXPECT_GT(modified, 1.0e12);
    EXPECT_LE(created, modified);
    EXPECT_FALSE(files.getFileTimes(documents("none").c_str(), &created, &modified));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
    // The owner can read and write the new file, which gives both access bits, 1 + 2 = 3. A
    // missing file gives 0.
    EXPECT_EQ(files.getAccess(documents(".hidden").c_str()), 3u);
    EXPECT_EQ(files.getAccess(documents("none").c_str()), 0u);
    EXPECT_TRUE(files.isHidden(documents(".hidden").c_str()));
    EXPECT_FALSE(files.isHidden(container.documents().c_str()));
    // False can mean visible or missing; the last error tells the two apart.
    EXPECT_FALSE(files.isHidden(documents("none").c_str()));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
    EXPECT_EQ(files.getCreatorCode(documents(".hidden").c_str()), 0u);
}

TEST(CTFileManagerPaths, AColonPathBecomesASlashPath) {
    // Without a colon the path is left alone. With colons they become slashes, and a leading one
    // is added for the volume name.
    EXPECT_EQ(colonPathConversion("Disk:dir:file"), "/Disk/dir/file");
    EXPECT_EQ(colonPathConversion("/plain/path"), "/plain/path");
}

TEST(CTFileManagerPaths, WellFormedUtf8IsTheShortestFormOfAScalarValue) {
    struct Case {
        const char* text;
        bool wellFormed;
    };
    // The accepted rows sit on the edges of the ranges: U+0080, U+07FF, U+0800, U+D7FF, U+E000,
    // U+10000 and U+10FFFF. The refused ones lie just outside, such as C1 BF, which would be 0x7F
    // in two bytes, and E0 9F BF, which would be 0x7FF in three. C2 41 has a second byte that is
    // no continuation.
    for (auto [text, wellFormed] : {Case{"", true},
                                    {"abc", true},
                                    {"\xC2\x80", true},
                                    {"\xDF\xBF", true},
                                    {"\xE0\xA0\x80", true},
                                    {"\xED\x9F\xBF", true},
                                    {"\xEE\x80\x80", true},
                                    {"\xF0\x90\x80\x80", true},
                                    {"\xF4\x8F\xBF\xBF", true},
                                    {"\xC0\xAF", false},
                                    {"\xC1\xBF", false},
                                    {"\xE0\x9F\xBF", false},
                                    {"\xED\xA0\x80", false},
                                    {"\xF0\x8F\xBF\xBF", false},
                                    {"\xF4\x90\x80\x80", false},
                                    {"\xF5\x80\x80\x80", false},
                                    {"\xC2", false},
                                    {"\xE0\xA0", false},
                                    {"\xC2\x41", false},
                                    {"\xBF", false}})
        EXPECT_EQ(isWellFormedUtf8(text), wellFormed) << text;
}

// The steps a shared object's flush is built of, through the engine's interface: the
// temporary image synced and renamed over the old file, the directory synced, listed
// and emptied again.
TEST_F(CTFileManagerTest, AReplacingWriteIsBuiltOfStepsThatEachSucceed) {
    // The same object seen through the engine's interface, so errors from these calls can still be
    // read from files.
    coreplayer::FileManager& engine = files;
    const std::string folder = documents("so"), target = folder + "/scores.sol",
                      temporary = folder + "/scores.sxx";
    ASSERT_TRUE(engine.createDirectory(folder.c_str(), true));
    writeFile(target, "old");
    auto stream = engine.open(temporary.c_str(), coreplayer::OpenMode::WriteTruncating);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->write("new image", 9));
    // The bytes are forced to disk before the rename. In the other order a crash could leave the
    // target's name on an image that was not fully written.
    EXPECT_TRUE(stream->sync());
    stream.reset();
    EXPECT_TRUE(engine.renameFile(temporary.c_str(), target.c_str())) << "the target is replaced";
    EXPECT_EQ(contents(target), "new image");
    EXPECT_FALSE(engine.entryExists(temporary.c_str()));
    // The rename changes the directory and not the file, so it needs a sync of its own to last.
    EXPECT_TRUE(engine.syncDirectory(folder.c_str()));
    EXPECT_TRUE(engine.entryIsDirectory(folder.c_str()));

    ASSERT_TRUE(engine.createDirectory((folder + "/inner").c_str(), false));
    std::vector<coreplayer::DirectoryEntry> entries;
    ASSERT_TRUE(engine.listDirectory(folder.c_str(), entries));
    std::map<std::string, int32_t> listed;
    for (const auto& entry : entries) listed[entry.name] = entry.kind;
    EXPECT_EQ(listed, (std::map<std::string, int32_t>{{"inner", coreplayer::DirectoryEntry::kDirectory},
                                                      {"scores.sol", coreplayer::DirectoryEntry::kFile}}));

    // The false asks for a removal that does not go into the directory, so it fails while entries
    // remain. That is why the file and the inner directory go first.
    EXPECT_FALSE(engine.removeDirectory(folder.c_str(), false)) << "not empty";
    EXPECT_TRUE(engine.removeFile(target.c_str()));
    EXPECT_TRUE(engine.removeDirectory((folder + "/inner").c_str(), false));
    EXPECT_TRUE(engine.removeDirectory(folder.c_str(), false));
    EXPECT_FALSE(engine.entryExists(folder.c_str()));
    EXPECT_FALSE(engine.syncDirectory(folder.c_str()));
    EXPECT_EQ(files.getLastError(), kFileDoesNotExist);
    // The interface applies the same name check as the direct calls, so a malformed source is
    // refused as an illegal name and not reported as missing.
    EXPECT_FALSE(engine.renameFile("\xC0\xAF", target.c_str()));
    EXPECT_EQ(files.getLastError(), kIllegalPathName);
}

}  // namespace
