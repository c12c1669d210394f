#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/globals/FileStreamWriter.h"
#include "player/globals/PosixFileManager.h"
#include "tests/player/ContainerFiles.h"

namespace coreplayer {
namespace {

// Pairs a container on disk with a manager rooted in it. Every test that makes its own gets a
// separate pair, so the tests need not share files.
struct FileContainer {
    explicit FileContainer(ContainerDescription description = {})
        : folder(ApplicationContainer::create(description)), files(folder.root(), folder.bundle()) {}
    std::string inBundle(const std::string& name) const { return folder.bundle() + "/" + name; }

    // Must stay declared before files: members are initialised in declaration order, and files is
    // built from this folder's root and bundle paths.
    ApplicationContainer folder;
    PosixFileManager files;
};

// The expected length counts bytes of the decoded UTF-8, not bytes in the file: the 20-byte UTF-16
// cases hold a 2-byte mark and nine 2-byte units, and come out as 10 bytes because the é takes
// two.
TEST(FileManager, TextFilesDecodeByTheirByteOrderMark) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const std::string utf8 = "Key=caf\xC3\xA9\n";
    // The UTF-16 rows pass an explicit length because their text is full of zero bytes, and a
    // plain literal would end at the first one. In the 7-byte row the lone "y" has no second half
    // and is dropped, and in the 8-byte row the zero unit after "K" ends the text, so the "y"
    // behind it is ignored.
    const Case cases[] = {
        {"plain ASCII", "Key=1\n", "Key=1\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, utf8},
        {"UTF-16 little-endian", std::string("\xFF\xFEK\0e\0y\0=\0c\0a\0f\0\xE9\0\n\0", 20), utf8},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0K\0e\0y\0=\0c\0a\0f\0\xE9\0\n", 20), utf8},
        {"UTF-16 with an odd last byte", std::string("\xFF\xFEK\0e\0y", 7), "Ke"},
        {"UTF-16 ended by a zero unit", std::string("\xFF\xFEK\0\0\0y\0", 8), "K"},
        {"the system code page", "\x8E", "\xC3\xA9"},
        {"only a mark", "\xEF\xBB\xBF", ""},
        {"empty", "", ""},
    };
    ContainerDescription description;
    // The description has to be complete before the container is constructed from it. Files are
    // named by row, case0 onwards, which is how the second loop finds them again.
    for (size_t i = 0; i < std::size(cases); ++i)
        description.bundleFiles.push_back({"case" + std::to_string(i), bytesOf(cases[i].bytes)});
    FileContainer container(description);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Starts at a value no row expects, so a call that leaves the length unwritten fails even
        // for the rows whose text is empty.
        size_t length = 99;
        SystemBytes text =
            container.files.readTextFile(container.inBundle("case" + std::to_string(i)).c_str(), &length);
        // An empty file, or one holding just a mark, still gives a buffer; null is kept for
        // failure. Asserting here also stops the test before a std::string is built from a null
        // pointer.
        ASSERT_TRUE(text) << cases[i].name;
        EXPECT_EQ(std::string(text.get()), cases[i].text) << cases[i].name;
        EXPECT_EQ(length, cases[i].text.size()) << cases[i].name;
    }
}

// The reported length is 3, the file's own size, yet five bytes are compared: the zero in the
// middle is data and is kept, and the two after "B" are added by the reader. Callers may therefore
// read up to length + 2 bytes.
TEST(FileManager, WholeFileEndsWithTwoZeroBytes) {
    ContainerDescription description;
    description.bundleFiles.push_back({"data", {0x41, 0x00, 0x42}});
    FileContainer container(description);
    size_t length = 0;
    SystemBytes data = container.files.readWholeFile(container.inBundle("data").c_str(), &length);
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(data.get(), 5), std::string("A\0B\0\0", 5));
}

TEST(FileManager, FilesThatCannotBeReadGiveNull) {
    FileContainer container;
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here,
    // so a reader that opened it the ordinary way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(container.inBundle("pipe").c_str(), 0600), 0);
    size_t length = 0;
    // Three kinds of path with no readable content: nothing there, something that is not a regular
    // file, and a directory. Both readers must answer null for each.
    for (const std::string& path :
         {container.inBundle("missing"), container.inBundle("pipe"), container.folder.bundle()}) {
        EXPECT_FALSE(container.files.readTextFile(path.c_str(), &length)) << path;
        EXPECT_FALSE(container.files.readWholeFile(path.c_str(), &length)) << path;
    }
    EXPECT_FALSE(container.files.readTextFile("", &length));
}

TEST(FileManager, ReadIntoNeedsEveryByte) {
    ContainerDescription description;
    description.bundleFiles.push_back({"four", bytesOf("abcd")});
    FileContainer container(description);
    // Zero-filled and longer than the file, so the four bytes read are followed by a terminator
    // that the string comparison relies on.
    char buffer[8] = {};
    EXPECT_TRUE(container.files.readFileInto(container.inBundle("four").c_str(), buffer, 4));
    EXPECT_EQ(std::string(buffer), "abcd");
    // A file shorter than the requested count is a failure, not a partial success: four bytes
    // exist and five are asked for.
    EXPECT_FALSE(container.files.readFileInto(container.inBundle("four").c_str(), buffer, 5));
}

TEST(FileManager, WritesTruncateOrAppend) {
    FileContainer container;
    const std::string path = container.folder.documents() + "/log.txt";
    // The first element spells out its type and the bare braces after it take the same one. Each
    // stream is closed at the end of its pass, before the next one opens the file.
    for (auto [mode, text] : {std::pair{OpenMode::WriteTruncating, "first"},
                              {OpenMode::WriteAppending, "+more"},
                              {OpenMode::WriteAppending, "+last"}}) {
        std::unique_ptr<FileStream> file = container.files.open(path.c_str(), mode);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->write(text, std::strlen(text)));
    }
    size_t length = 0;
    EXPECT_EQ(std::string(container.files.readTextFile(path.c_str(), &length).get()), "first+more+last");
    // The returned stream is dropped at once and nothing is written, which shows that opening in
    // this mode is enough to empty the file.
    container.files.open(path.c_str(), OpenMode::WriteTruncating);
    EXPECT_EQ(std::string(container.files.readTextFile(path.c_str(), &length).get()), "");
}

TEST(FileManager, ContainerFoldersAreTheContainersOwn) {
    FileContainer container;
    Zunder::VantorFileString folder;
    ASSERT_TRUE(container.files.getBundleDirectory(folder));
    EXPECT_EQ(std::string(folder.utf8()), container.folder.bundle());
    ASSERT_TRUE(container.files.getDocumentsDirectory(folder));
    EXPECT_EQ(std::string(folder.utf8()), container.folder.documents());
    ASSERT_TRUE(container.files.getLibraryDirectory(folder));
    EXPECT_EQ(std::string(folder.utf8()), container.folder.library());
    ASSERT_TRUE(container.files.getTemporaryDirectory(folder));
    EXPECT_EQ(std::string(folder.utf8()), container.folder.tmp());

    // Neither of these folders is on disk. The getters then return false instead of handing back a
    // path that leads nowhere.
    PosixFileManager elsewhere(container.folder.root() + "/none", container.folder.root() + "/none.app");
    EXPECT_FALSE(elsewhere.getBundleDirectory(folder));
    EXPECT_FALSE(elsewhere.getDocumentsDirectory(folder));
}

// The three calls depend on their order: the first fails because Logs and a are missing, the
// second makes the whole chain, and the third succeeds without the flag because a directory that
// already exists counts as success.
TEST(FileManager, DirectoriesAreCreatedWithTheirParentsOnlyWhenAsked) {
    FileContainer container;
    const std::string deep = container.folder.documents() + "/Logs/a/b";
    EXPECT_FALSE(container.files.createDirectory(deep.c_str(), false));
    EXPECT_TRUE(container.files.createDirectory(deep.c_str(), true));
    EXPECT_TRUE(container.files.createDirectory(deep.c_str(), false));
    Zunder::VantorFileString folder;
    // Uses the new folder as a bundle. The getter fails for a folder that is not there, so its
    // success confirms that the directory really was made.
    PosixFileManager inside(deep, deep);
    EXPECT_TRUE(inside.getBundleDirectory(folder));
}

// Writing does not create missing folders. The first write fails for want of a/b,
// createParentDirectory makes both from the file's full path, and the same write then succeeds.
TEST(FileManager, BuffersAreWrittenAndParentsMadeFromThePath) {
    FileContainer container;
    const std::string path = container.folder.documents() + "/a/b/c.bin";
    EXPECT_FALSE(container.files.writeBuffer(path.c_str(), "xyz", 3, OpenMode::WriteTruncating));
    EXPECT_TRUE(container.files.createParentDirectory(path.c_str()));
    EXPECT_TRUE(container.files.writeBuffer(path.c_str(), "xyz", 3, OpenMode::WriteTruncating));
    EXPECT_TRUE(container.files.writeBuffer(path.c_str(), "w", 1, OpenMode::WriteAppending));
    size_t length = 0;
    EXPECT_EQ(std::string(container.files.readWholeFile(path.c_str(), &length).get()), "xyzw");
    // With no slash in the path there is no parent part to create, and that is reported as
    // failure.
    EXPECT_FALSE(container.files.createParentDirectory("no-slash"));
}

// Resolves by a table of steps; a path the table does not name resolves to itself.
class SteppingFileManager final : public FileManager {
public:
    // These overrides do nothing but let the class be instantiated; path resolution goes through
    // resolvePathOnce alone. canonicalizePath is not overridden, so the inherited loop is what
    // gets tested.
    std::unique_ptr<FileStream> open(const char*, OpenMode) override { return nullptr; }
    bool createDirectory(const char*, bool) override { return false; }
    bool getBundleDirectory(Zunder::VantorFileString&) override { return false; }
    bool getDocumentsDirectory(Zunder::VantorFileString&) override { return false; }
    bool getLibraryDirectory(Zunder::VantorFileString&) override { return false; }
    bool getTemporaryDirectory(Zunder::VantorFileString&) override { return false; }
    // Makes one step per call. Both comparisons look at the copy taken on entry, not at the
    // updated path; otherwise "/a" would run through "/b" to "/c" in a single call. With flips
    // set, "/a" and "/b" lead to each other and never settle.
    bool resolvePathOnce(Zunder::VantorFileString& path) override {
        ++steps;
        const std::string from = path.utf8();
        if (from == "/broken") return false;
        if (from == "/a") path.assign("/b");
        if (from == "/b") path.assign(flips ? "/a" : "/c");
        return true;
    }
    bool flips = false;
    int steps = 0;
};

// From "/a" the steps give "/b", then "/c", which resolves to itself and so settles. A failing
// step ends with false and the path as it was.
TEST(FileManager, CanonicalPathsSettleWithinThirtySteps) {
    struct Case {
        const char* path;
        bool flips;
        bool settled;
        const char* result;
    };
    // In the flipping row odd steps leave "/b" and even steps "/a", so the expected "/a" depends
    // on the step limit being even.
    for (auto [path, flips, settled, result] : {Case{"/a", false, true, "/c"},
                                                {"/c", false, true, "/c"},
                                                {"/a", true, false, "/a"},
                                                {"/broken", false, false, "/broken"}}) {
        SteppingFileManager files;
        files.flips = flips;
        Zunder::VantorFileString resolved(path);
        EXPECT_EQ(files.canonicalizePath(resolved), settled) << path;
        EXPECT_EQ(std::string(resolved.utf8()), result) << path;
        // Just the flipping row runs into the limit; the others stop sooner, so their counts are
        // not compared with it.
        if (flips) {
            EXPECT_EQ(files.steps, FileManager::kMostResolutionSteps);
        }
    }
}

// The ".." has to be taken after the link is followed: link leads to Library, its parent holds
// Library, and the path ends there. Cancelling "link/.." as text would give a Library inside
// Documents instead.
TEST(FileManager, CanonicalPathsFollowLinks) {
    FileContainer container;
    const std::string link = container.folder.documents() + "/link";
    ASSERT_EQ(::symlink(container.folder.library().c_str(), link.c_str()), 0);
    Zunder::VantorFileString path((link + "/../Library/.").c_str());
    ASSERT_TRUE(container.files.canonicalizePath(path));
    Zunder::VantorFileString library(container.folder.library().c_str());
    // The expected path is resolved too, because the container's own location may pass through
    // links, and then the unresolved text would not match.
    ASSERT_TRUE(container.files.resolvePathOnce(library));
    EXPECT_EQ(std::string(path.utf8()), std::string(library.utf8()));
}

// The rows follow from three rules. At least one of 0x01 and 0x02 must be set, so 0x00 and 0x80
// fail. Flags in the high four bits need 0x02, so 0x11 fails while 0x52 passes. Other bits are
// refused even beside a valid access bit, as with 0x04 in 0x06 and 0x100 in 0x102.
TEST(FileManager, OpenModesNeedAnAccessBitAndHighFlagsNeedTheWriteBit) {
    struct Case {
        uint32_t flags;
        bool valid;
    };
    for (auto [flags, valid] : {Case{0x00, false},
                                {0x01, true},
                                {0x02, true},
                                {0x03, true},
                                {0x72, true},
                                {0x52, true},
                                {0x11, false},
                                {0xF2, true},
                                {0x04, false},
                                {0x06, false},
                                {0x102, false},
                                {0x80, false}})
        EXPECT_EQ(isValidOpenMode(flags), valid) << std::hex << flags;
}

// The functions return true when the value had to be changed, not when it fitted. Negative values
// become 0 even for the signed width. The rows sit on the edges: 0x7FFFFFFF fits both, 0x80000000
// is one too many for the signed result, and 0x100000000 is one too many for the unsigned.
TEST(FileManager, CountsClampToTheRangeOfTheirWidth) {
    struct Case {
        int64_t value;
        int32_t signedResult;
        uint32_t unsignedResult;
        bool signedClamped, unsignedClamped;
    };
    for (auto [value, signedResult, unsignedResult, signedClamped, unsignedClamped] :
         {Case{-1, 0, 0, true, true},
          {0, 0, 0, false, false},
          {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, false, false},
          {0x80000000, 0x7FFFFFFF, 0x80000000u, true, false},
          {0xFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFFu, true, false},
          {0x100000000, 0x7FFFFFFF, 0xFFFFFFFFu, true, true}}) {
        // Both start at values that no row expects, so an output that was never written shows up
        // as a mismatch.
        int32_t narrow = -5;
        uint32_t unsignedNarrow = 5;
        EXPECT_EQ(clampToInt32(value, &narrow), signedClamped) << value;
        EXPECT_EQ(narrow, signedResult) << value;
        EXPECT_EQ(clampToUInt32(value, &unsignedNarrow), unsignedClamped) << value;
        EXPECT_EQ(unsignedNarrow, unsignedResult) << value;
    }
}

// Gives "(none)" for a file that cannot be read, which keeps it apart from an empty one. Building
// the string from the length keeps zero bytes in the data.
std::string fileText(FileManager& files, const std::string& path) {
    size_t length = 0;
    SystemBytes bytes = files.readWholeFile(path.c_str(), &length);
    return bytes ? std::string(bytes.get(), length) : "(none)";
}

// The container's files, on a volume whose free space the test names; without a
// number the volume cannot be asked.
class VolumeFileManager final : public FileManager {
public:
    // Keeps a reference and does not own the manager, so the one passed in has to outlive this
    // object.
    VolumeFileManager(PosixFileManager& files, std::optional<uint64_t> freeBytes)
        : m_files(files), m_freeBytes(freeBytes) {}
    std::unique_ptr<FileStream> open(const char* path, OpenMode mode) override {
        return m_files.open(path, mode);
    }
    bool createDirectory(const char* path, bool intermediates) override {
        return m_files.createDirectory(path, intermediates);
    }
    bool getBundleDirectory(Zunder::VantorFileString& d) override { return m_files.getBundleDirectory(d); }
    bool getDocumentsDirectory(Zunder::VantorFileString& d) override {
        return m_files.getDocumentsDirectory(d);
    }
    bool getLibraryDirectory(Zunder::VantorFileString& d) override { return m_files.getLibraryDirectory(d); }
    bool getTemporaryDirectory(Zunder::VantorFileString& d) override {
        return m_files.getTemporaryDirectory(d);
    }
    // Ignores the path, and the number does not shrink as data is written. When there is no number
    // it returns false and leaves the output untouched.
    bool getFreeSpace(const char*, uint64_t* bytes) override {
        if (m_freeBytes) *bytes = *m_freeBytes;
        return m_freeBytes.has_value();
    }

private:
    PosixFileManager& m_files;
    std::optional<uint64_t> m_freeBytes;
};

// The limit itself is not enough: exactly kLeastFreeBytes is refused and one byte more is
// accepted. A volume that cannot be asked counts as having no room.
TEST(FileManager, StreamWritesNeedMoreThanAHundredMebibytesFree) {
    struct Case {
        std::optional<uint64_t> freeBytes;
        bool written;
    };
    for (auto [freeBytes, written] : {Case{FileStreamWriter::kLeastFreeBytes + 1, true},
                                      {FileStreamWriter::kLeastFreeBytes, false},
                                      {0, false},
                                      {std::nullopt, false}}) {
        FileContainer container;
        VolumeFileManager volume(container.files, freeBytes);
        const std::string path = container.folder.documents() + "/stream.bin";
        // Gives the file old content, which opening the stream below then truncates. That is why a
        // refused write leaves "" and not "abc".
        ASSERT_TRUE(container.files.writeBuffer(path.c_str(), "abc", 3, OpenMode::WriteTruncating));
        {
            std::unique_ptr<FileStream> stream =
                container.files.open(path.c_str(), OpenMode::WriteTruncating);
            // The writer takes over the stream but asks volume for the free space, so the bytes go
            // to the real file while the test controls the answer. The block ends its life before
            // the file is read back.
            FileStreamWriter writer(volume, path, std::move(stream));
            EXPECT_EQ(writer.writeIfSpace("xy", 2), written) << freeBytes.value_or(-1);
            EXPECT_EQ(writer.appendIfSpace("z", 1), written) << freeBytes.value_or(-1);
        }
        EXPECT_EQ(fileText(container.files, path), written ? "xyz" : "") << freeBytes.value_or(-1);
    }
}

// After "ab" the writer's own position is 2, while the other stream takes the file to four bytes.
// The append has to find the end anew to give "abcde"; writing at the old position would replace
// the "c" and give "abed".
TEST(FileManager, AnAppendGoesToTheEndOfWhatOthersWrote) {
    FileContainer container;
    VolumeFileManager volume(container.files, FileStreamWriter::kLeastFreeBytes * 2);
    const std::string path = container.folder.documents() + "/shared.bin";
    FileStreamWriter writer(volume, path, container.files.open(path.c_str(), OpenMode::WriteTruncating));
    ASSERT_TRUE(writer.writeIfSpace("ab", 2));
    {
        std::unique_ptr<FileStream> other = container.files.open(path.c_str(), OpenMode::WriteAppending);
        ASSERT_TRUE(other->write("cd", 2));
    }
    ASSERT_TRUE(writer.appendIfSpace("e", 1));
    EXPECT_EQ(fileText(container.files, path), "abcde");
    uint64_t freeBytes = 0;
    // Asks the real manager this time, so the exact number is unknown and the test can just
    // require some free space.
    EXPECT_TRUE(container.files.getFreeSpace(container.folder.documents().c_str(), &freeBytes));
    EXPECT_GT(freeBytes, 0u);
}

}  // namespace
}  // namespace coreplayer

namespace coreplayer {
namespace {

// Several errno values share an id, so the id cannot be turned back into an errno: EINVAL,
// ENAMETOOLONG and ELOOP all give 3000, ENOSPC and EDQUOT give 3004, and EIO and EISDIR give 2038.
TEST(FileManagerFileApi, ErrnoValuesMapToThePlayersIoErrorIds) {
    const std::pair<int, int32_t> cases[] = {
        {EPERM, 3006},   {ENOENT, 3003}, {EACCES, 3001},       {EBUSY, 3013}, {EEXIST, 3011},
        {ENOTDIR, 3007}, {EINVAL, 3000}, {ENAMETOOLONG, 3000}, {ELOOP, 3000}, {ENOSPC, 3004},
        {EDQUOT, 3004},  {EROFS, 3008},  {ENOTEMPTY, 3010},    {EIO, 2038},   {EISDIR, 2038}};
    for (auto [error, id] : cases) EXPECT_EQ(fileErrorIdForErrno(error), id) << "errno " << error;
}

// Reads without going through the file manager. A missing file gives an empty string, the same as
// an empty file, and the copy and move test uses that for destinations that should not exist.
std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the text
// is on disk for the next call. The folder must already exist.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Copy and move over a missing, an existing and a present destination, with and
// without overwrite: the id a failure records and what the files hold afterwards.
TEST(FileManagerFileApi, CopyAndMoveKeepOrReplaceTheDestinationByTheOverwriteFlag) {
    struct Case {
        const char* name;
        // The flags fill in this order: "copy onto a file" reads as not a move, destination there,
        // no overwrite, source there, and it fails with 3012.
        bool move, destinationExists, overwrite, sourceExists;
        bool succeeds;
        int32_t error;
    };
    const Case cases[] = {
        {"copy to a new place", false, false, false, true, true, 0},
        {"copy onto a file", false, true, false, true, false, 3012},
        {"copy over a file", false, true, true, true, true, 0},
        {"copy of nothing", false, false, false, false, false, 3003},
        {"move to a new place", true, false, false, true, true, 0},
        {"move onto a file", true, true, false, true, false, 3012},
        {"move over a file", true, true, true, true, true, 0},
        {"move of nothing", true, false, true, false, false, 3003},
    };
    for (const Case& c : cases) {
        FileContainer container;
        const std::string source = container.folder.root() + "/Documents/source.txt";
        // The folders deep/er are made beforehand just for rows with an existing destination. In
        // the "new place" rows they are missing, so the copy or move has to create them itself.
        const std::string destination = container.folder.root() + "/Documents/deep/er/destination.txt";
        if (c.sourceExists) writeText(source, "new");
        if (c.destinationExists) {
            std::filesystem::create_directories(container.folder.root() + "/Documents/deep/er");
            writeText(destination, "old");
        }
        FileManager& files = container.files;
        const bool done = c.move ? files.moveEntry(source.c_str(), destination.c_str(), c.overwrite)
                                 : files.copyEntry(source.c_str(), destination.c_str(), c.overwrite);
        EXPECT_EQ(done, c.succeeds) << c.name;
        // The error id is compared after a failure alone; the 0 in the succeeding rows is a
        // filler.
        if (!c.succeeds) {
            EXPECT_EQ(files.lastError(), c.error) << c.name;
        }
        // A refused copy or move must leave the old destination as it was, and a missing source
        // with no destination must not leave a file with content behind.
        const std::string expected = c.succeeds ? "new" : c.destinationExists ? "old" : "";
        EXPECT_EQ(contentsOf(destination), expected) << c.name;
        // The source disappears after a successful move and in no other case; a refused move has
        // to leave it in place.
        EXPECT_EQ(std::filesystem::exists(source), c.sourceExists && !(c.move && c.succeeds)) << c.name;
    }
}

TEST(FileManagerFileApi, DirectoriesCopyWithTheirTreeAndLinksStayLinks) {
    FileContainer container;
    const std::string tree = container.folder.root() + "/Documents/tree";
    std::filesystem::create_directories(tree + "/inner");
    writeText(tree + "/inner/leaf.txt", "leaf");
    // Creating a link does not require its target to exist, so the test does not depend on that
    // file being present.
    std::filesystem::create_symlink("/etc/hostname", tree + "/outside");
    const std::string copy = container.folder.root() + "/Documents/copy";
    ASSERT_TRUE(container.files.copyEntry(tree.c_str(), copy.c_str(), false));
    EXPECT_EQ(contentsOf(copy + "/inner/leaf.txt"), "leaf");
    EXPECT_TRUE(container.files.entryIsSymbolicLink((copy + "/outside").c_str()));
    // The copy still has entries, so removal without the recursive flag is refused with 3010, the
    // id ENOTEMPTY maps to. The recursive call after it needs the tree to be intact.
    EXPECT_FALSE(container.files.removeDirectory(copy.c_str(), false));
    EXPECT_EQ(container.files.lastError(), 3010);
    EXPECT_TRUE(container.files.removeDirectory(copy.c_str(), true));
    EXPECT_FALSE(container.files.entryExists(copy.c_str()));
}

TEST(FileManagerFileApi, ListingsNameOneLevelWithTheKindOfEachEntry) {
    FileContainer container;
    const std::string folder = container.folder.root() + "/Documents/list";
    std::filesystem::create_directories(folder + "/sub/deeper");
    writeText(folder + "/a.txt", "a");
    writeText(folder + "/.hidden", "h");
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(container.files.listDirectory(folder.c_str(), entries));
    // Collected in a map because directory order is not fixed. The expected set includes the
    // hidden file and leaves out "deeper", which lies one level further down.
    std::map<std::string, int32_t> kinds;
    for (const DirectoryEntry& entry : entries) kinds[entry.name] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, int32_t>{{".hidden", DirectoryEntry::kFile},
                                                     {"a.txt", DirectoryEntry::kFile},
                                                     {"sub", DirectoryEntry::kDirectory}}));
    EXPECT_TRUE(container.files.entryIsHidden((folder + "/.hidden").c_str()));
    EXPECT_FALSE(container.files.entryIsHidden((folder + "/a.txt").c_str()));
    // False can mean either visible or missing. The recorded 3003 is what tells a missing path
    // from an ordinary file.
    EXPECT_FALSE(container.files.entryIsHidden((folder + "/none").c_str()));
    EXPECT_EQ(container.files.lastError(), 3003);
    entries.clear();
    EXPECT_FALSE(container.files.listDirectory((folder + "/a.txt").c_str(), entries));
    EXPECT_EQ(container.files.lastError(), 3007);
}

TEST(FileManagerFileApi, HandlesOpenByModeBitsAndSeekReadWriteAndTruncate) {
    FileContainer container;
    const std::string path = container.folder.root() + "/Documents/handle.bin";
    // Reading does not create the file, so this must come before the block that does.
    EXPECT_FALSE(container.files.openHandle(path.c_str(), kOpenRead));
    EXPECT_EQ(container.files.lastError(), 3003);
    {
        auto handle = container.files.openHandle(path.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(handle->write("abcdef", 6));
        uint64_t position = 0;
        EXPECT_TRUE(handle->seek(2, SeekOrigin::Start, &position));
        EXPECT_EQ(position, 2u);
        // Cuts the file at the current position: "abcdef" with the position at 2 becomes "ab".
        EXPECT_TRUE(handle->truncate());
        EXPECT_TRUE(handle->synchronize());
    }
    EXPECT_EQ(contentsOf(path), "ab");
    // Without kOpenTruncate the "ab" from the closed handle survives, and the new byte lands
    // behind it.
    auto appending = container.files.openHandle(path.c_str(), kOpenWrite | kOpenCreate | kOpenAppend);
    ASSERT_TRUE(appending);
    EXPECT_TRUE(appending->write("c", 1));
    // The appending handle is still open here, so its byte must already have reached the file for
    // this one to see "abc".
    auto reading = container.files.openHandle(path.c_str(), kOpenRead);
    char bytes[8] = {};
    uint64_t got = 0;
    EXPECT_TRUE(reading->read(bytes, sizeof bytes, &got));
    EXPECT_EQ(std::string(bytes, got), "abc");
    // Being at the end is not an error: the read succeeds and reports zero bytes. The earlier read
    // likewise succeeded with 3 of the 8 bytes asked for.
    EXPECT_TRUE(reading->read(bytes, sizeof bytes, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(reading->write("x", 1));
    // A failure on an open handle is recorded in the handle itself, while a failure to open is
    // recorded in the manager.
    EXPECT_NE(reading->lastError(), 0);
    // Opening a directory records 3006, which the errno table pairs with EPERM; EISDIR would have
    // given 2038.
    EXPECT_FALSE(container.files.openHandle(container.folder.root().c_str(), kOpenRead));
    EXPECT_EQ(container.files.lastError(), 3006);
}

}  // namespace
}  // namespace coreplayer
