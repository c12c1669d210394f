// File and FileStream over the roots of an installed application's container: the URL
// and native-path forms of a File, the refusals that keep "app:" and "app-storage:"
// files inside their roots (".." above the root, plain or percent-encoded, ill-formed or
// overlong UTF-8, links that lead out), the special directories, temporary items,
// resolved, relative and canonical paths, the backup exclusion, and the reading of a
// file as the application start reads its descriptor.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "host/foundation/NSSearchPath.h"
#include "host/foundation/NSURL.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tools/bundle/ApplicationContainer.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {
namespace {

using coreplayer::PlayerErrorId::CallsOutOfSequence;
using coreplayer::PlayerErrorId::CannotDeleteFile;
using coreplayer::PlayerErrorId::DestinationContainsSource;
using coreplayer::PlayerErrorId::FileAccessDenied;
using coreplayer::PlayerErrorId::FileDoesNotExist;
using coreplayer::PlayerErrorId::NotADirectory;
using coreplayer::PlayerErrorId::NotAFile;
using coreplayer::PlayerErrorId::StreamNotOpen;

// Each test drives the script classes by name through get, set and call, and catches a refusal
// with raised, which yields the class id and error id to compare. SetUp builds a container on disk
// and installs its folders as the application roots and the home directory, state that the code
// under test reads from outside the fixture, so it has to be in place before a test makes a File.
// Results are checked from two sides: the properties a script sees, and the same folders looked at
// with std::filesystem. Some tests replace the installed roots or remove folders midway, and
// TearDown clears what was installed.
constexpr ApiVersion kFileSystemApiVersion = 68;
// Class id expected when application content opens a file of its own bundle for writing or
// appending; the table of open refusals pairs it with an error id of 0.
constexpr int kSecurityErrorClass = 22;

// The container is created from this text and the reading test compares with the same constant, so
// the expected size and content follow any change made here.
const std::string kDescriptor = bundlewriter::descriptorDocument(
    "http://ns.example.com/app/1.0", "com.example.files", "1.0", "Files", "Files.swf");

// The library is loaded at the version the player loads it at: the classes of the files
// come after the first version.
class FileSystemTest : public WorkerWorldTest {
protected:
    // The order matters: the library is loaded into the world the base class made, and the folders
    // must exist before they are made canonical and installed as roots.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this, kFileSystemApiVersion);
        bundlewriter::ContainerDescription description;
        description.descriptor = kDescriptor;
        // Seven bytes that the reading tests take in turn: 0x1234 as a short, 0x56 and 0x78 as
        // bytes, 0xFF as a signed -1, then the text "hi".
        description.bundleFiles = {{"data/numbers.bin", {0x12, 0x34, 0x56, 0x78, 0xFF, 'h', 'i'}}};
        container.emplace(bundlewriter::ApplicationContainer::create(description));
        // Native paths are compared as strings, so a link anywhere in the path of the container
        // would make equal folders look different. The canonical form removes such links first.
        bundle = std::filesystem::canonical(container->bundle()).string();
        // std::filesystem::canonical fails on a path that does not exist, so only the library
        // folder goes through it; the last component is appended as text and the folder is created
        // afterwards.
        storageFolder = std::filesystem::canonical(container->library()).string() + "/Local Store";
        std::filesystem::create_directories(storageFolder);
        home = std::filesystem::canonical(container->root()).string();
        // A folder below the home directory but under neither of the two roots, which makes it the
        // target for links that lead out.
        outside = home + "/Documents";
        // The bundle comes first and the storage folder second. The roots are installed through a
        // static call and are not tied to this fixture, so they last until another install
        // replaces them.
        storage::ApplicationFileRoots::install({bundle, storageFolder});
        host::setHomeDirectoryForRun(home);
    }
    // The installed home and roots name folders of the container, so they are cleared before the
    // container is destroyed, and the base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        host::setHomeDirectoryForRun("");
        storage::ApplicationFileRoots::install({});
        container.reset();
        WorkerWorldTest::TearDown();
    }

    // Takes a URL or a native path, since the constructor accepts both. The text passes as a C
    // string and would end at a zero character, so tests that need one inside a path build the
    // string from UTF-16 units.
    Atom newFile(const std::string& path) {
        return keep(construct(definition("File", "vantor.filesystem"), {text(path.c_str())}));
    }
    // A File with no path yet: reading its path raises CallsOutOfSequence until a url or
    // nativePath is set.
    Atom newFile() { return keep(construct(definition("File", "vantor.filesystem"))); }
    Atom newStream() { return keep(construct(definition("FileStream", "vantor.filesystem"))); }
    Atom fileClass() { return definition("File", "vantor.filesystem"); }
    Atom newByteArray() { return keep(construct(definition("ByteArray", "vantor.utils"))); }
    std::string nativePathOf(Atom file) { return textOf(get(file, "nativePath")); }
    std::string urlOf(Atom file) { return textOf(get(file, "url")); }
    // The null mode stands for the default, which opens an existing file for reading.
    Atom openedStream(const std::string& url) {
        Atom stream = newStream();
        call(stream, "open", {newFile(url), kNullObjectAtom});
        return stream;
    }

    // Optional so that SetUp can fill it once the base class is ready and TearDown can destroy it
    // before the base class goes.
    std::optional<bundlewriter::ApplicationContainer> container;
    std::string bundle, storageFolder, home, outside;
};

// ----- the forms of a File

TEST_F(FileSystemTest, UrlsNameNativePathsUnderTheirRootsAndComeBackAsTheyWereGiven) {
    struct Case {
        std::string url;
        std::string nativePath;
        std::string urlBack;
    };
    // The URL handed back is rebuilt from the decoded path, not stored. "app:/d/a%21(b).txt"
    // becomes "a!(b).txt" on disk and returns as "a%21%28b%29.txt", with the parentheses escaped
    // too. "APP:/d/./e/../f" loses the "." and the pair "e/..", which leaves "/d/f" under a
    // lower-case scheme. Query, fragment and the host "localhost" are dropped. A root keeps its
    // final slash in the URL but not in the native path of its folder.
    for (const auto& [url, nativePath, urlBack] : {
             Case{"app:/", bundle, "app:/"},
             {"app:/META-INF/Hesk/application.xml", bundle + "/META-INF/Hesk/application.xml",
              "app:/META-INF/Hesk/application.xml"},
             {"app:/d/a%20b.txt", bundle + "/d/a b.txt", "app:/d/a%20b.txt"},
             {"APP:/d/./e/../f", bundle + "/d/f", "app:/d/f"},
             {"app:/d/a%21(b).txt", bundle + "/d/a!(b).txt", "app:/d/a%21%28b%29.txt"},
             {"app:/x?query#fragment", bundle + "/x", "app:/x"},
             {"app-storage:/", storageFolder, "app-storage:/"},
             {"app-storage:/scores/best.dat", storageFolder + "/scores/best.dat",
              "app-storage:/scores/best.dat"},
             {"file:///tmp/a%20b", "/tmp/a b", "file:///tmp/a%20b"},
             {"file://localhost/tmp/x", "/tmp/x", "file:///tmp/x"},
             {"file:///", "/", "file:///"},
         }) {
        Atom file = newFile(url);
        EXPECT_EQ(nativePathOf(file), nativePath) << url;
        EXPECT_EQ(urlOf(file), urlBack) << url;
    }
}

TEST_F(FileSystemTest, NativePathsAreAbsoluteAndKeptNormal) {
    // The "." and the doubled slash vanish and ".." takes away "b", which leaves "/a/c".
    EXPECT_EQ(nativePathOf(newFile("/a/./b//../c")), "/a/c");
    // The two bytes C3 A9 are one character in UTF-8; the URL escapes them byte by byte as
    // "%C3%A9".
    Atom accented = keep(stringToAtom(core->newStringUTF8FromCString("/a b/\xC3\xA9")));
    EXPECT_EQ(urlOf(keep(construct(definition("File", "vantor.filesystem"), {accented}))),
              "file:///a%20b/%C3%A9");
    Atom file = newFile();
    // A native path has to begin at the root of the file system. There is no current directory to
    // complete it from, so relative forms are refused, not resolved.
    for (const char* path : {"", "relative/path", "./x"}) {
        const Raised error = raised([&] { set(file, "nativePath", text(path)); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << path;
        EXPECT_EQ(error.errorId, ErrorId::InvalidParam) << path;
    }
    // Null raises an ArgumentError here, although the error id is NullPointer; a null File given
    // to open raises a TypeError with the same id.
    const Raised null = raised([&] { set(file, "nativePath", kNullObjectAtom); });
    EXPECT_EQ(null.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(null.errorId, ErrorId::NullPointer);
}

TEST_F(FileSystemTest, AFileWithoutAPathAnswersThatCallsCameOutOfSequence) {
    Atom file = newFile();
    // Both properties derive from the same path, so neither has an answer while none is set, and
    // they raise instead of returning an empty text.
    for (const char* name : {"nativePath", "url"}) {
        const Raised error = raised([&] { get(file, name); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << name;
        EXPECT_EQ(error.errorId, CallsOutOfSequence) << name;
    }
}

TEST_F(FileSystemTest, UrlsThatLeaveTheirRootOrAreNotWellFormedAreRefused) {
    // Each URL is refused as a whole, never cut back to the root. In "app:/a/../../x" the first
    // ".." cancels "a" and the second would pass the root. A lax decoder would read C0 AE and E0
    // 80 AE as 0x2E, the ".", and C0 AF as 0x2F, the "/"; ED A0 80 would give the surrogate
    // 0xD800. An escaped zero could end a native path early, and an escaped slash would add a
    // separator after the path was split.
    for (const char* url : {
             "app:/..",
             "app:/../x",
             "app:/a/../../x",
             "app:/%2e%2e/x",
             "app:/a/%2E%2E/%2e%2e/x",
             "app:/%C0%AE%C0%AE/x",  // ".." in overlong forms
             "app:/%C0%AF..%C0%AF",  // "/" in an overlong form
             "app:/d%2Fe",           // "/" escaped
             "app:/%E0%80%AE%E0%80%AE/x",
             "app:/a%00b",
             "app:/%ED%A0%80",
             "app:/%zz",
             "app-storage:/../../Documents/x",
             "app:x",
             "app://host/x",
             "app://localhost/x",
             "file://host/tmp/x",
             "http://example.com/x",
             "app",
             ":/x",
         }) {
        // A new File for each URL, so no path set by an earlier row can influence the result.
        Atom file = newFile();
        const Raised error = raised([&] { set(file, "url", text(url)); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << url;
        EXPECT_EQ(error.errorId, ErrorId::InvalidParam) << url;
    }
}

TEST_F(FileSystemTest, AnUnpairedSurrogateIsRefusedInEitherForm) {
    // 0xD800 opens a surrogate pair but "b" does not close it, so the text has no UTF-8 form.
    // Without that unit, "/ab" would be a valid native path.
    const char16_t units[] = {u'/', u'a', 0xD800, u'b'};
    Atom path = keep(stringToAtom(core->newStringUTF16(units, 4)));
    Atom file = newFile();
    for (const char* name : {"nativePath", "url"}) {
        const Raised error = raised([&] { set(file, name, path); });
        EXPECT_EQ(error.errorId, ErrorId::InvalidParam) << name;
    }
}

TEST_F(FileSystemTest, ARootThePlatformDoesNotGiveNamesNoFile) {
    storage::ApplicationFileRoots::install({bundle, ""});
    // The File is built inside the captured call because the constructor itself raises: with no
    // storage folder installed, the URL has nothing to be mapped to.
    const Raised error = raised([&] { newFile("app-storage:/x"); });
    EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(error.errorId, CallsOutOfSequence);
}

TEST_F(FileSystemTest, ALinkOutOfTheRootIsRefusedBeforeItsPathIsHandedOutOrOpened) {
    std::filesystem::create_symlink(outside, bundle + "/escape");
    Atom file = newFile("app:/escape/secret.txt");
    // A link made after the URL was set is caught as well.
    Atom later = newFile("app:/later/secret.txt");
    std::filesystem::create_symlink(outside, bundle + "/later");
    // Both Files were constructed without an error, so the links are looked at when a path is used
    // and not when it is set. Reading the native path and opening a stream each have to make that
    // check.
    for (Atom refused : {file, later}) {
        const Raised path = raised([&] { get(refused, "nativePath"); });
        EXPECT_EQ(path.classId, Toplevel::kIOErrorClass);
        EXPECT_EQ(path.errorId, FileAccessDenied);
        const Raised open = raised([&] { call(newStream(), "open", {refused, kNullObjectAtom}); });
        EXPECT_EQ(open.classId, Toplevel::kIOErrorClass);
        EXPECT_EQ(open.errorId, FileAccessDenied);
    }
    // A link that leads nowhere could make a file outside the root.
    std::filesystem::create_symlink(outside + "/new.txt", bundle + "/nowhere");
    const Raised nowhere = raised([&] { get(newFile("app:/nowhere"), "nativePath"); });
    EXPECT_EQ(nowhere.classId, Toplevel::kIOErrorClass);
    EXPECT_EQ(nowhere.errorId, FileAccessDenied);
    // A link whose target stays inside the root is allowed, and the native path keeps the name of
    // the link instead of its target. Only canonicalize replaces it.
    std::filesystem::create_symlink(bundle + "/data", bundle + "/alias");
    EXPECT_EQ(nativePathOf(newFile("app:/alias/numbers.bin")), bundle + "/alias/numbers.bin");
}

// ----- reading

TEST_F(FileSystemTest, TheDescriptorIsReadWholeIntoAByteArray) {
    Atom stream = newStream();
    Atom bytes = newByteArray();
    call(stream, "open", {newFile("app:/META-INF/Hesk/application.xml"), kNullObjectAtom});
    // Right after opening, bytesAvailable is the size of the whole file, which a script can use as
    // the length to read.
    EXPECT_EQ(uint32_t(core->toNumber(get(stream, "bytesAvailable"))), kDescriptor.size());
    // The arguments are the target array, the offset in it and the number of bytes to read.
    call(stream, "readBytes", {bytes, number(0), number(double(kDescriptor.size()))});
    call(stream, "close");
    EXPECT_EQ(textOf(call(bytes, "toString")), kDescriptor);
}

TEST_F(FileSystemTest, ValuesAreReadInBigEndianOrderUpToTheEnd) {
    Atom stream = newStream();
    call(stream, "open", {newFile(bundle + "/data/numbers.bin"), text("read")});
    EXPECT_EQ(core->toInt32(call(stream, "readShort")), 0x1234);
    EXPECT_EQ(uint32_t(core->toNumber(call(stream, "readUnsignedByte"))), 0x56u);
    EXPECT_EQ(core->toInt32(call(stream, "readByte")), 0x78);
    // The byte 0xFF read as a signed value is -1; readUnsignedByte would give 255.
    EXPECT_EQ(core->toInt32(call(stream, "readByte")), -1);
    EXPECT_EQ(uint32_t(core->toNumber(get(stream, "bytesAvailable"))), 2u);
    // Two bytes remain and an int needs four. The failed read must not consume them, or the "hi"
    // read below would find nothing.
    const Raised pastTheEnd = raised([&] { call(stream, "readInt"); });
    EXPECT_EQ(pastTheEnd.classId, Toplevel::kEOFErrorClass);
    EXPECT_EQ(pastTheEnd.errorId, ErrorId::EndOfFileEncountered);
    EXPECT_EQ(textOf(call(stream, "readUTFBytes", {number(2)})), "hi");
    EXPECT_EQ(uint32_t(core->toNumber(get(stream, "bytesAvailable"))), 0u);
}

TEST_F(FileSystemTest, ReadsCrossTheStreamBufferAndMatchTheFile) {
    std::vector<uint8_t> data(10000);
    // Multiplying by 7, an odd number, makes the values repeat only after 256 bytes, so a read
    // that is off by a few bytes gives other values.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    {
        std::FILE* out = std::fopen((storageFolder + "/big.bin").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
    Atom stream = openedStream("app-storage:/big.bin");
    Atom bytes = newByteArray();
    // Stops two bytes short of offset 4096, so that the next four-byte read takes two bytes from
    // each side of it.
    call(stream, "readBytes", {bytes, number(0), number(4094)});
    const uint32_t across = uint32_t(core->toNumber(call(stream, "readUnsignedInt")));
    // The bytes at 4094 to 4097 are F5, FC, 03 and 0A by the formula above (4094 * 7 + 3 = 28661,
    // which is 245 modulo 256), so the expected value is 0xF5FC030A.
    EXPECT_EQ(across, uint32_t(data[4094]) << 24 | uint32_t(data[4095]) << 16 | uint32_t(data[4096]) << 8 |
                          uint32_t(data[4097]));
    // Without a length the read runs to the end of the file. 4094 + 4 bytes are gone, so 5902
    // remain, and stored from offset 4094 they make the array 9996 bytes long.
    call(stream, "readBytes", {bytes, number(4094)});
    EXPECT_EQ(uint32_t(core->toNumber(get(bytes, "length"))), 4094u + 10000u - 4098u);
    EXPECT_EQ(uint32_t(core->toNumber(get(stream, "bytesAvailable"))), 0u);
}

TEST_F(FileSystemTest, OpenRefusesWhatItCannotRead) {
    struct Case {
        // A function instead of a value, so each File is made just before its own open, and the
        // null row fits the same table.
        std::function<Atom()> file;
        Atom mode;
        int classId;
        int32_t errorId;
    };
    const std::vector<Case> cases = {
        {[] { return kNullObjectAtom; }, kNullObjectAtom, Toplevel::kTypeErrorClass, ErrorId::NullPointer},
        {[this] { return newFile(); }, kNullObjectAtom, Toplevel::kIllegalOperationErrorClass,
         CallsOutOfSequence},
        {[this] { return newFile("app:/missing.txt"); }, kNullObjectAtom, Toplevel::kIOErrorClass,
         FileDoesNotExist},
        {[this] { return newFile("app:/META-INF"); }, kNullObjectAtom, Toplevel::kIOErrorClass, NotAFile},
        {[this] { return newFile("app:/data/numbers.bin"); }, text("bogus"), Toplevel::kArgumentErrorClass,
         ErrorId::InvalidParam},
        // The application directory is written only with "fileWriteResource", which
        // application content does not hold.
        {[this] { return newFile("app:/data/numbers.bin"); }, text("write"), kSecurityErrorClass, 0},
        {[this] { return newFile("app:/data/numbers.bin"); }, text("append"), kSecurityErrorClass, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Made outside the captured call: constructing a File for a missing entry or a directory
        // raises nothing, and the expected error has to come from open.
        Atom file = cases[i].file();
        const Raised error = raised([&] { call(newStream(), "open", {file, cases[i].mode}); });
        EXPECT_EQ(error.classId, cases[i].classId) << i;
        EXPECT_EQ(error.errorId, cases[i].errorId) << i << error.message;
    }
}

TEST_F(FileSystemTest, AStreamNotOpenOrClosedAnswersThatNoStreamIsOpen) {
    Atom closed = openedStream("app:/data/numbers.bin");
    call(closed, "close");
    // A stream that was never opened and one that was closed have to behave alike.
    for (Atom stream : {newStream(), closed}) {
        for (const char* name : {"readInt", "readBoolean", "truncate"}) {
            const Raised error = raised([&] { call(stream, name); });
            EXPECT_EQ(error.classId, Toplevel::kIOErrorClass) << name;
            EXPECT_EQ(error.errorId, StreamNotOpen) << name;
        }
        const Raised write = raised([&] { call(stream, "writeInt", {number(1)}); });
        EXPECT_EQ(write.errorId, StreamNotOpen);
        // Closing a stream that is not open raises nothing, so a script may close twice.
        call(stream, "close");
    }
    // A second open replaces the first stream and starts at the beginning.
    call(closed, "open", {newFile("app:/data/numbers.bin"), kNullObjectAtom});
    // The first two bytes of the file, read in big-endian order, which is the default while endian
    // is not set.
    EXPECT_EQ(core->toInt32(call(closed, "readUnsignedShort")), 0x1234);
}

// ----- writing and positioning

TEST_F(FileSystemTest, AStreamOfTheStorageDirectoryWritesReadsAndPositionsByItsMode) {
    Atom file = newFile("app-storage:/notes/values.bin");
    Atom stream = newStream();
    // The folder "notes" does not exist yet; opening for writing creates it together with the
    // file.
    call(stream, "open", {file, text("write")});
    set(stream, "endian", text("littleEndian"));
    call(stream, "writeInt", {number(0x01020304)});
    // writeUTF puts a two-byte length before the text, so "hi" takes four bytes, from offset 4 to
    // 7.
    call(stream, "writeUTF", {text("hi")});
    call(stream, "writeDouble", {number(2.5)});
    // 4 bytes of int, 2 of length, 2 of text and 8 of double make 16.
    EXPECT_EQ(core->toNumber(get(stream, "position")), 16.0);
    // A stream opened only for writing answers a read as if no stream were open.
    EXPECT_EQ(raised([&] { call(stream, "readInt"); }).errorId, StreamNotOpen);
    call(stream, "close");

    call(stream, "open", {file, text("update")});
    // The byte order belongs to the stream object, not to the open file, so it survives close and
    // the next open. The int below reads back correctly only because of that.
    EXPECT_EQ(textOf(get(stream, "endian")), "littleEndian");
    // Unlike "write", the mode "update" keeps the content, starts at the beginning and allows
    // reading.
    EXPECT_EQ(core->toInt32(call(stream, "readInt")), 0x01020304);
    set(stream, "position", number(12));
    // Cuts the file at the position, 12, in the middle of the double, which began at 8; four of
    // its eight bytes stay.
    call(stream, "truncate");
    EXPECT_EQ(core->toInt32(get(stream, "bytesAvailable")), 0);
    set(stream, "position", number(4));
    EXPECT_EQ(textOf(call(stream, "readUTF")), "hi");
    // After the text the position is 8 and four bytes are left, too few for a double.
    const Raised end = raised([&] { call(stream, "readDouble"); });
    EXPECT_EQ(end.classId, Toplevel::kEOFErrorClass);
    EXPECT_EQ(end.errorId, ErrorId::EndOfFileEncountered);
    call(stream, "close");

    call(stream, "open", {file, text("append")});
    // Only the low eight bits are written, so 0x1FF adds a single byte to the file.
    call(stream, "writeByte", {number(0x1FF)});
    // A stream that appends writes at the end, so its position cannot be set.
    const Raised positioned = raised([&] { set(stream, "position", number(0)); });
    EXPECT_EQ(positioned.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(positioned.errorId, CallsOutOfSequence);
    call(stream, "close");
    // The 12 bytes left by truncate and the one appended.
    EXPECT_EQ(std::filesystem::file_size(storageFolder + "/notes/values.bin"), 13u);

    // These streams were never opened, yet the error is about the value: the range of a position
    // is checked before the state of the stream. NaN fails along with negative numbers.
    for (double bad : {-1.0, std::nan("")}) {
        const Raised error = raised([&] { set(newStream(), "position", number(bad)); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << bad;
        EXPECT_EQ(error.errorId, ErrorId::IndexOutOfBounds) << bad;
    }
    // The stream is closed here; endian and readAhead can be set without an open file, and endian
    // still refuses a name it does not know.
    const Raised endian = raised([&] { set(stream, "endian", text("middle")); });
    EXPECT_EQ(endian.errorId, ErrorId::ParameterNotAccepted);
    set(stream, "readAhead", number(INFINITY));
    EXPECT_EQ(core->toNumber(get(stream, "readAhead")), INFINITY);
}

// ----- the File's operations

TEST_F(FileSystemTest, CopiesAndMovesRefuseADestinationThatHoldsTheSource) {
    std::filesystem::create_directories(storageFolder + "/a/b");
    std::ofstream(storageFolder + "/a/b/leaf.txt") << "leaf";
    // An errorId of 0 marks a row that has to succeed.
    struct Case {
        const char* source;
        const char* destination;
        const char* operation;
        int32_t errorId;
    };
    // The rows run in order on one tree. The first copy to leaf.txt2 succeeds, and the same copy
    // then fails with CannotDeleteFile, because the destination now exists and overwriting was not
    // asked for. The folders "/a" and "/a/b" exist as well but give DestinationContainsSource, so
    // containment is judged before existence: overwriting either would delete the source with it.
    const Case cases[] = {
        {"app-storage:/a/b/leaf.txt", "app-storage:/a/b/leaf.txt", "copyTo", DestinationContainsSource},
        {"app-storage:/a/b/leaf.txt", "app-storage:/a", "copyTo", DestinationContainsSource},
        {"app-storage:/a/b/leaf.txt", "app-storage:/a/b", "moveTo", DestinationContainsSource},
        // A directory into itself would copy without end.
        {"app-storage:/a", "app-storage:/a/b/a", "copyTo", DestinationContainsSource},
        {"app-storage:/a", "app-storage:/a/b/a", "moveTo", DestinationContainsSource},
        {"app-storage:/a/b/leaf.txt", "app-storage:/a/b/leaf.txt2", "copyTo", 0},
        {"app-storage:/a/b/leaf.txt", "app-storage:/a/b/leaf.txt2", "copyTo", CannotDeleteFile},
        {"app-storage:/missing", "app-storage:/other", "moveTo", FileDoesNotExist},
    };
    for (const Case& c : cases) {
        Atom source = newFile(c.source);
        Atom destination = newFile(c.destination);
        if (!c.errorId) {
            call(source, c.operation, {destination});
            continue;
        }
        const Raised error = raised([&] { call(source, c.operation, {destination}); });
        EXPECT_EQ(error.classId, Toplevel::kIOErrorClass) << c.source;
        EXPECT_EQ(error.errorId, c.errorId) << c.source << " " << c.operation << " " << c.destination;
    }
    // The refused copy and move of a directory into itself must not leave a partial destination
    // behind.
    EXPECT_EQ(std::filesystem::exists(storageFolder + "/a/b/a"), false);
    Atom copy = newFile("app-storage:/a/b/leaf.txt2");
    // With the second argument true, the existing leaf.txt2 is replaced instead of raising
    // CannotDeleteFile.
    call(newFile("app-storage:/a/b/leaf.txt"), "moveTo", {copy, kTrueAtom});
    EXPECT_FALSE(core->toBoolean(get(newFile("app-storage:/a/b/leaf.txt"), "exists")));
    EXPECT_TRUE(core->toBoolean(get(copy, "exists")));
}

TEST_F(FileSystemTest, SpaceAvailableIsTheFreeSpaceOfThePathsVolumeOrZeroWhenItCannotBeAsked) {
    EXPECT_GT(core->toNumber(get(newFile("app-storage:/"), "spaceAvailable")), 0.0);
    // Neither the entry nor its parent folder exists, so no volume can be asked. The answer is 0
    // and not an error, unlike a File without any path.
    EXPECT_EQ(core->toNumber(get(newFile(outside + "/missing/deeper"), "spaceAvailable")), 0.0);
    const Raised error = raised([&] { get(newFile(), "spaceAvailable"); });
    EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(error.errorId, CallsOutOfSequence);
}

TEST_F(FileSystemTest, AListingNamesTheEntriesAsFilesOfTheDirectorysRoot) {
    std::filesystem::create_directories(storageFolder + "/list/sub");
    std::ofstream(storageFolder + "/list/one.txt") << "1";
    Atom listing = call(newFile("app-storage:/list"), "getDirectoryListing");
    const uint32_t count = uint32_t(core->toNumber(get(listing, "length")));
    // Sets, because the order in which a directory lists its entries is not fixed.
    std::set<std::string> urls, kinds;
    for (uint32_t i = 0; i < count; ++i) {
        // pop shortens the array, so the count is read once before the loop.
        Atom entry = call(listing, "pop");
        urls.insert(urlOf(entry));
        kinds.insert(core->toBoolean(get(entry, "isDirectory")) ? "directory" : "file");
    }
    EXPECT_EQ(urls, (std::set<std::string>{"app-storage:/list/one.txt", "app-storage:/list/sub"}));
    EXPECT_EQ(kinds, (std::set<std::string>{"directory", "file"}));
    EXPECT_EQ(raised([&] { call(newFile("app-storage:/none"), "getDirectoryListing"); }).errorId,
              FileDoesNotExist);
    EXPECT_EQ(raised([&] { call(newFile("app-storage:/list/one.txt"), "getDirectoryListing"); }).errorId,
              NotADirectory);
    // The argument true deletes the content too; the folder still holds a file and a subfolder.
    call(newFile("app-storage:/list"), "deleteDirectory", {kTrueAtom});
    EXPECT_FALSE(std::filesystem::exists(storageFolder + "/list"));
}

// ----- the special directories and temporary items

TEST_F(FileSystemTest, TheSpecialDirectoriesAreTheContainersFoldersUnderTheirRoots) {
    // Removes the folder SetUp made, so that reading applicationStorageDirectory has to create it
    // again.
    std::filesystem::remove_all(storageFolder);
    struct Case {
        const char* name;
        std::string nativePath;
        std::string url;
    };
    for (const auto& [name, nativePath, url] : {
             Case{"applicationDirectory", bundle, "app:/"},
             {"applicationStorageDirectory", storageFolder, "app-storage:/"},
             {"documentsDirectory", home + "/Documents", "file://" + home + "/Documents"},
             {"desktopDirectory", home + "/Desktop", "file://" + home + "/Desktop"},
             {"userDirectory", home, "file://" + home},
             {"cacheDirectory", home + "/Library/Caches", "file://" + home + "/Library/Caches"},
         }) {
        const Outcome outcome = attempt([&] { return get(fileClass(), name); });
        // The test ends here on an error, since there would be no directory to look at below.
        ASSERT_FALSE(outcome.threw) << name << " " << outcome.error.classId << " " << outcome.error.errorId;
        Atom directory = outcome.value;
        EXPECT_EQ(nativePathOf(directory), nativePath) << name;
        EXPECT_EQ(urlOf(directory), url) << name;
    }
    // The first read made the storage directory; a File of it and one of its URL agree.
    EXPECT_TRUE(std::filesystem::is_directory(storageFolder));
    // Resolving from applicationDirectory keeps the "app:" root, so the result is not turned into
    // a plain "file:" URL.
    Atom numbers = call(get(fileClass(), "applicationDirectory"), "resolvePath", {text("data/numbers.bin")});
    EXPECT_EQ(urlOf(numbers), "app:/data/numbers.bin");
    EXPECT_TRUE(core->toBoolean(get(numbers, "exists")));

    // With the roots cleared, the two directories that depend on them raise; the others come from
    // the home directory.
    storage::ApplicationFileRoots::install({});
    for (const char* name : {"applicationDirectory", "applicationStorageDirectory"}) {
        const Raised error = raised([&] { get(fileClass(), name); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << name;
        EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::FeatureNotAvailableNow) << name;
    }
}

TEST_F(FileSystemTest, TemporaryItemsAreNewUniqueEntriesOfTheContainersTemporaryFolderUntilDeleted) {
    const std::string temporary = home + "/tmp";
    std::filesystem::create_directories(temporary);
    std::set<std::string> paths;
    // Each maker runs more than once, and an item is deleted before the next is made, so a name
    // must not return even after its entry is gone.
    for (const char* maker : {"createTempFile", "createTempFile", "createTempFile", "createTempDirectory",
                              "createTempDirectory"}) {
        const bool directory = std::string(maker) == "createTempDirectory";
        Atom item = call(fileClass(), maker);
        const std::string path = nativePathOf(item);
        // insert reports false for a path already in the set, which catches a repeated name.
        EXPECT_TRUE(paths.insert(path).second) << path;
        const std::filesystem::path written(path);
        EXPECT_EQ(written.parent_path().string(), temporary) << path;
        // rfind with a start of 0 can match only at the very beginning, so a result of 0 means
        // that the name starts with the prefix.
        EXPECT_EQ(written.filename().string().rfind("VantorTmp.", 0), 0u) << path;
        EXPECT_EQ(written.filename().string().size(), std::string("VantorTmp.").size() + 6) << path;
        struct stat status {};
        // lstat does not follow links, so a link in place of the item would be seen as a link and
        // fail the type check.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(S_ISDIR(status.st_mode), directory) << path;
        EXPECT_EQ(status.st_mode & 0777, directory ? 0755u : 0644u) << path;
        // Only a file has to be empty; the size reported for a directory depends on the file
        // system.
        EXPECT_TRUE(directory || status.st_size == 0) << path;
        EXPECT_EQ(urlOf(item), "file://" + path);
        call(item, directory ? "deleteDirectory" : "deleteFile");
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    // The temporary folder is not made on demand: when it is missing, the makers raise.
    std::filesystem::remove_all(temporary);
    const Raised error = raised([&] { call(fileClass(), "createTempFile"); });
    EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::FeatureNotAvailableNow);
}

// ----- paths resolved from a File

// Escapes, separators written another way and ".." are names of a native path, or
// refusals, or the root itself: never a path outside the root the File keeps to.
TEST_F(FileSystemTest, APathResolvedFromARootedFileNeverLeavesItsRoot) {
    struct Case {
        const char* path;
        std::string nativePath;
        const char* url;  // null: a plain File
    };
    // A relative path that climbs past the root ends at the root, and what follows is dropped: in
    // "a/../../x" the first ".." cancels "a", the second leaves the root, and the result is the
    // root, not "/x" in it. Escapes are not decoded in a relative path, so "%2E%2E" is a plain
    // name whose "%" becomes "%25" in the URL, and a backslash separates nothing. A full URL or an
    // absolute path replaces the base File altogether.
    for (const auto& [path, nativePath, url] : {
             Case{"saves/slot.dat", storageFolder + "/saves/slot.dat", "app-storage:/saves/slot.dat"},
             {"a/./b/../c", storageFolder + "/a/c", "app-storage:/a/c"},
             {"", storageFolder, "app-storage:/"},
             {"..", storageFolder, "app-storage:/"},
             {"../../Documents/secret.txt", storageFolder, "app-storage:/"},
             {"a/../../x", storageFolder, "app-storage:/"},
             {"%2E%2E/x", storageFolder + "/%2E%2E/x", "app-storage:/%252E%252E/x"},
             {"%2F..%2Fx", storageFolder + "/%2F..%2Fx", "app-storage:/%252F..%252Fx"},
             {"..\\..\\x", storageFolder + "/..\\..\\x", "app-storage:/..%5C..%5Cx"},
             {"app:/data", bundle + "/data", "app:/data"},
             {"/etc/passwd", "/etc/passwd", nullptr},
             {"file:///a/%2E%2E/%2E%2E/etc", "/etc", nullptr},
         }) {
        Atom resolved = call(newFile("app-storage:/"), "resolvePath", {text(path)});
        EXPECT_EQ(nativePathOf(resolved), nativePath) << path;
        EXPECT_EQ(urlOf(resolved), url ? std::string(url) : "file://" + nativePath) << path;
    }
    // A text with a scheme follows the rules of the url property, so climbing past the root is
    // refused here and not stopped at the root as for relative paths.
    for (const char* url :
         {"app-storage:/../x", "app:/%2E%2E/x", "app:/a%2F..%2F..%2Fx", "app:/%C0%AE%C0%AE/x", "app:/%00"}) {
        const Raised error = raised([&] { call(newFile("app-storage:/"), "resolvePath", {text(url)}); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << url;
        EXPECT_EQ(error.errorId, ErrorId::InvalidParam) << url;
    }
    // The zero unit needs an explicit length, as a C string would end there. 0xDC00 is the second
    // half of a surrogate pair with no first half before it.
    const char16_t nul[] = {u'a', 0, u'b'};
    const char16_t surrogate[] = {u'a', 0xDC00};
    for (Atom path : {keep(stringToAtom(core->newStringUTF16(nul, 3))),
                      keep(stringToAtom(core->newStringUTF16(surrogate, 2)))}) {
        const Raised error = raised([&] { call(newFile("app-storage:/"), "resolvePath", {path}); });
        EXPECT_EQ(error.errorId, ErrorId::InvalidParam);
    }
    EXPECT_EQ(raised([&] { call(newFile("app:/"), "resolvePath", {kNullObjectAtom}); }).errorId,
              ErrorId::NullPointer);
    EXPECT_EQ(raised([&] { call(newFile(), "resolvePath", {text("x")}); }).errorId, CallsOutOfSequence);
    // A link out of the root is refused as soon as the resolved path is used.
    std::filesystem::create_symlink(outside, storageFolder + "/escape");
    // Resolving works on the text of the path alone, so this succeeds although the link leads out.
    Atom escaped = call(newFile("app-storage:/"), "resolvePath", {text("escape/secret.txt")});
    EXPECT_EQ(raised([&] { get(escaped, "nativePath"); }).errorId, FileAccessDenied);
    EXPECT_EQ(raised([&] { call(escaped, "canonicalize"); }).errorId, FileAccessDenied);
}

TEST_F(FileSystemTest, UrlsAndNativePathsRoundTripThroughTheirEscapes) {
    // Copies the bytes by their length while the holder is still alive, so the result can be
    // compared byte by byte with the UTF-8 path.
    auto utf8Of = [&](Atom value) {
        Utf8StringHolder holder(core->convertToString(value));
        return std::string(reinterpret_cast<const char*>(holder.data), size_t(holder.length));
    };
    auto textAtom = [&](const std::string& value) {
        return keep(stringToAtom(core->newStringUTF8FromCString(value.c_str())));
    };
    // Names with characters that mean something in a URL. A bare "%" would be an ill-formed
    // escape, and "#hash" or "?x" would be cut off as fragment or query if the URL did not escape
    // them.
    for (const char* name :
         {"a b", "100%", "#hash", "q?x", "a;b=c&d+e", "%2E%2E", "back\\slash", "caf\xC3\xA9"}) {
        const std::string path = storageFolder + "/" + name;
        Atom plain = keep(construct(fileClass(), {textAtom(path)}));
        // The way round is path, URL, new File, path; a character escaped twice or not at all
        // would change the result.
        EXPECT_EQ(utf8Of(get(newFile(urlOf(plain)), "nativePath")), path) << name;
        Atom rooted = call(newFile("app-storage:/"), "resolvePath", {textAtom(name)});
        EXPECT_EQ(urlOf(rooted).rfind("app-storage:/", 0), 0u) << name;
        EXPECT_EQ(utf8Of(get(newFile(urlOf(rooted)), "nativePath")), path) << name;
    }
}

TEST_F(FileSystemTest, TheParentOfARootIsNoneAndTheParentOfAnEntryIsItsDirectory) {
    EXPECT_EQ(get(newFile("/"), "parent"), kNullObjectAtom);
    // The folder has a parent on disk, but going up from a root would leave it, so the answer is
    // null.
    EXPECT_EQ(get(newFile("app-storage:/"), "parent"), kNullObjectAtom);
    EXPECT_EQ(get(newFile("app:/"), "parent"), kNullObjectAtom);
    EXPECT_EQ(urlOf(get(newFile("app-storage:/saves/slot.dat"), "parent")), "app-storage:/saves");
    EXPECT_EQ(urlOf(get(newFile("app-storage:/saves"), "parent")), "app-storage:/");
    EXPECT_EQ(nativePathOf(get(newFile("/a/b"), "parent")), "/a");
}

TEST_F(FileSystemTest, ARelativePathNamesTheWayFromOneFileToAnotherOfTheSameRoot) {
    struct Case {
        std::string from, to;
        bool useDotDot;
        // No value means the script gets null, which differs from the empty text returned when
        // both Files name the same path.
        std::optional<std::string> relative;
    };
    // From "/a/x/w" to "/a/b" the common part is "/a"; two steps up and one down give "../../b".
    // Entries directly below "/mnt" or "/Volumes" count as separate volumes, so "/mnt/x" and
    // "/mnt/y" have no relative path, while two entries inside "/mnt/x" do. The roots have to
    // match as well: a plain File inside the storage folder is not relative to "app-storage:/",
    // though its native path lies below it.
    for (const auto& [from, to, useDotDot, relative] : {
             Case{"/a/b", "/a/b/y/z", false, "y/z"},
             {"/a/x", "/a/b/y/z", true, "../b/y/z"},
             {"/a/x/w", "/a/b", true, "../../b"},
             {"/a/x", "/a/b/y/z", false, std::nullopt},
             {"/a/b/c", "/a/b", false, std::nullopt},
             {"/mnt/x", "/mnt/y", true, std::nullopt},
             {"/Volumes/x", "/Volumes/y/z", true, std::nullopt},
             {"/mnt/x/a", "/mnt/x/b", true, "../b"},
             {"/a/b", "/a/b", false, ""},
             {"/", "/x", false, "x"},
             {"app-storage:/", "app-storage:/saves/slot.dat", false, "saves/slot.dat"},
             {"app-storage:/", storageFolder + "/saves", false, std::nullopt},
             {"app:/", "app-storage:/", true, std::nullopt},
         }) {
        Atom path = call(newFile(from), "getRelativePath", {newFile(to), useDotDot ? kTrueAtom : kFalseAtom});
        if (relative) {
            EXPECT_EQ(textOf(path), *relative) << from << " to " << to;
        } else {
            EXPECT_TRUE(isNullAtom(path)) << from << " to " << to;
        }
    }
    const Raised error = raised([&] { call(newFile("/a"), "getRelativePath", {kNullObjectAtom}); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::NullPointer);
}

TEST_F(FileSystemTest, ACanonicalPathFollowsLinksAndKeepsTheRootOnlyWhileItStaysUnderIt) {
    std::filesystem::create_directories(storageFolder + "/real");
    std::filesystem::create_directory_symlink(storageFolder + "/real", storageFolder + "/alias");
    // A link in the opposite direction, from a folder outside the roots into the bundle.
    std::filesystem::create_directory_symlink(bundle + "/data", home + "/Documents/data");
    struct Case {
        std::string file;
        std::string nativePath, url;
    };
    // A path that does not exist stays as it was and raises nothing. A plain File that ends up
    // inside the bundle stays a "file:" URL: following links never moves it to the "app:" root.
    for (const auto& [file, nativePath, url] : {
             Case{"app-storage:/alias", storageFolder + "/real", "app-storage:/real"},
             {"app-storage:/missing", storageFolder + "/missing", "app-storage:/missing"},
             {outside + "/data/numbers.bin", bundle + "/data/numbers.bin",
              "file://" + bundle + "/data/numbers.bin"},
         }) {
        Atom canonical = newFile(file);
        // canonicalize changes the File it is called on, so the same object is read afterwards.
        call(canonical, "canonicalize");
        EXPECT_EQ(nativePathOf(canonical), nativePath) << file;
        EXPECT_EQ(urlOf(canonical), url) << file;
    }
    EXPECT_EQ(raised([&] { call(newFile(), "canonicalize"); }).errorId, CallsOutOfSequence);
}

// ----- the backup exclusion

TEST_F(FileSystemTest, TheBackupExclusionIsKeptOnTheEntryAndWishedForUntilTheEntryIsMade) {
    // Asks the entry on disk through the platform's URL class, without a File, to tell a recorded
    // exclusion from one that a File merely remembers.
    auto recorded = [](const std::string& path) {
        return host::NSURL::fileURLWithPath(path).isExcludedFromBackup();
    };
    Atom saves = newFile("app-storage:/saves");
    EXPECT_FALSE(core->toBoolean(get(saves, "preventBackup")));
    set(saves, "preventBackup", kTrueAtom);
    EXPECT_TRUE(core->toBoolean(get(saves, "preventBackup")));
    // Setting the property on a missing entry is remembered by the File alone and creates nothing;
    // createDirectory below applies it to the new folder.
    EXPECT_FALSE(std::filesystem::exists(storageFolder + "/saves"));
    call(saves, "createDirectory");
    EXPECT_TRUE(recorded(storageFolder + "/saves"));
    // A new File has no wish of its own, so this value can only come from the entry.
    EXPECT_TRUE(core->toBoolean(get(newFile("app-storage:/saves"), "preventBackup")));
    set(newFile("app-storage:/saves"), "preventBackup", kFalseAtom);
    EXPECT_FALSE(recorded(storageFolder + "/saves"));
    // The first File once had the wish set to true, but the entry exists now and its state
    // decides, even when another File changed it.
    EXPECT_FALSE(core->toBoolean(get(saves, "preventBackup")));

    // A file a stream makes carries the wish of the File it was opened on.
    Atom created = newFile("app-storage:/created.dat");
    set(created, "preventBackup", kTrueAtom);
    Atom stream = newStream();
    call(stream, "open", {created, text("write")});
    call(stream, "close");
    EXPECT_TRUE(recorded(storageFolder + "/created.dat"));

    const std::string scores = storageFolder + "/scores.dat";
    std::ofstream(scores) << "1";
    set(newFile("app-storage:/scores.dat"), "preventBackup", kTrueAtom);
    EXPECT_TRUE(recorded(scores));
    // The mark belongs to the entry, so a File made from the native path sees what was set through
    // the "app-storage:" URL.
    EXPECT_TRUE(core->toBoolean(get(newFile(scores), "preventBackup")));
    // Moved, the entry keeps it; deleted, it goes with the entry.
    call(newFile(scores), "moveTo", {newFile("app-storage:/moved.dat")});
    EXPECT_TRUE(recorded(storageFolder + "/moved.dat"));
    call(newFile("app-storage:/moved.dat"), "deleteFile");
    std::ofstream(storageFolder + "/moved.dat") << "2";
    // A new file under the old name starts without the mark, so the exclusion is not remembered by
    // path.
    EXPECT_FALSE(recorded(storageFolder + "/moved.dat"));
}

}  // namespace
}  // namespace Quenvar
