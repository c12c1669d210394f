// A shared object's file: the image read back by a reader of this test (header bytes,
// AMF3 and AMF0 records), fixtures of the older versions and forms, images that must
// load empty, flushes whose writes, syncs or renames fail, and the game's road: one
// object per name, its file under the application's Local Store, and the same Arrays
// read back by a new store after a restart. A remote object's local copy: its ".sor"
// file with the member states, read back before any connect, and its flush, clear and
// size.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/platform/PlatformSecureRandom.h"
#include "player/globals/PosixFileManager.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace storage {
namespace {

using Bytes = std::vector<uint8_t>;
using Quenvar::Atom;

// The file manager of the container, failing the Nth operation of one kind.
class FailingFileManager final : public coreplayer::FileManager {
public:
    // Selects which operation failNth() arms. kOpen stands for opens in a mode other than Read,
    // and kNone, the starting value, fails nothing.
    enum Kind { kNone, kOpen, kWrite, kSync, kRename, kDirectorySync, kCreateDirectory };

    explicit FailingFileManager(coreplayer::FileManager& files) : m_files(files) {}
    // Arms one failure: the nth operation of this kind counted from this call, so a test arms it
    // after its preparing flushes and n = 1 hits the next one. Arming again replaces both the kind
    // and the count.
    void failNth(Kind kind, int n) {
        m_kind = kind;
        m_countdown = n;
    }
    // True when this operation is the one to fail.
    bool fails(Kind kind) {
        // Operations of other kinds return here without using up the countdown, so n counts one
        // kind alone. A spent countdown also returns here, which is why a retry after the failure
        // succeeds without disarming anything.
        if (kind != m_kind || m_countdown <= 0) return false;
        // With n = 3 the calls take the countdown 3 to 2, 2 to 1 and 1 to 0, and the last of them
        // is the one that fails. With n = 1 the first matching call fails.
        return --m_countdown == 0;
    }
    // Counts the write calls of all streams opened through this manager, failed ones included. A
    // test compares it before and after a flush to show that nothing was written.
    int writes = 0;

    // Passes a real stream through and asks the owner before each write and sync. The countdown
    // lives in the owner, so operations of the same kind in different streams count together. The
    // stream holds a plain reference, so the manager must outlive it.
    class Stream final : public coreplayer::FileStream {
    public:
        Stream(FailingFileManager& owner, std::unique_ptr<coreplayer::FileStream> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        int64_t read(void* buffer, size_t size) override { return m_inner->read(buffer, size); }
        bool write(const void* buffer, size_t size) override {
            ++m_owner.writes;
            if (m_owner.fails(kWrite)) {
                // Half of the bytes really reach the file below, so the caller's failure path has
                // a partly written file to deal with and not merely a false result.
                m_inner->write(buffer, size / 2);  // a short write, as a full disk gives
                return false;
            }
            return m_inner->write(buffer, size);
        }
        bool size(uint64_t* bytes) override { return m_inner->size(bytes); }
        // The failure is asked for first, so a sync that is told to fail does not reach the real
        // stream.
        bool sync() override { return !m_owner.fails(kSync) && m_inner->sync(); }

    private:
        FailingFileManager& m_owner;
        std::unique_ptr<coreplayer::FileStream> m_inner;
    };

    std::unique_ptr<coreplayer::FileStream> open(const char* path, coreplayer::OpenMode mode) override {
        // Read opens neither fail nor use up the countdown, so loading a file cannot take the
        // failure meant for a flush.
        if (mode != coreplayer::OpenMode::Read && fails(kOpen)) return nullptr;
        auto inner = m_files.open(path, mode);
        // A real open that fails stays null instead of becoming a wrapper around nothing, so
        // callers see the same answer as without this class.
        return inner ? std::make_unique<Stream>(*this, std::move(inner)) : nullptr;
    }
    bool createDirectory(const char* path, bool intermediates) override {
        // A failure told to happen leaves the disk as it was, because the real call is skipped.
        return !fails(kCreateDirectory) && m_files.createDirectory(path, intermediates);
    }
    bool getBundleDirectory(Zunder::VantorFileString& d) override { return m_files.getBundleDirectory(d); }
    bool getDocumentsDirectory(Zunder::VantorFileString& d) override {
        return m_files.getDocumentsDirectory(d);
    }
    bool getLibraryDirectory(Zunder::VantorFileString& d) override { return m_files.getLibraryDirectory(d); }
    bool getTemporaryDirectory(Zunder::VantorFileString& d) override {
        return m_files.getTemporaryDirectory(d);
    }
    bool entryExists(const char* path) override { return m_files.entryExists(path); }
    bool entryIsDirectory(const char* path) override { return m_files.entryIsDirectory(path); }
    bool removeFile(const char* path) override { return m_files.removeFile(path); }
    bool renameFile(const char* from, const char* to) override {
        // The real rename is skipped on failure, so the target still holds its old content. This
        // differs from a failed directory sync, which comes when the rename is already done.
        return !fails(kRename) && m_files.renameFile(from, to);
    }
    bool syncDirectory(const char* path) override {
        return !fails(kDirectorySync) && m_files.syncDirectory(path);
    }
    bool listDirectory(const char* path, std::vector<coreplayer::DirectoryEntry>& entries) override {
        return m_files.listDirectory(path, entries);
    }

private:
    // Not owned. The test fixture declares the wrapped manager before this one, so it is destroyed
    // after it.
    coreplayer::FileManager& m_files;
    Kind m_kind = kNone;
    int m_countdown = 0;
};

// Fills the buffer with one constant byte, so a name drawn from it is the same in each run and in
// each store of a test.
class CountingRandom final : public Zunder::PlatformSecureRandom {
public:
    int getRandomBytes(void* buffer, uint32_t length) override {
        std::memset(buffer, 'A', length);
        return kOK;
    }
};

// ----- the test's own reader of the file image

uint32_t u16At(const Bytes& b, size_t at) {
    // Big-endian: the bytes 00 BF give 0x00BF. at() throws beyond the end, so a truncated image
    // stops the test with an exception instead of reading past the buffer.
    return uint32_t(b.at(at)) << 8 | b.at(at + 1);
}
uint32_t u32At(const Bytes& b, size_t at) {
    return u16At(b, at) << 16 | u16At(b, at + 2);
}

// AMF0 values as text: numbers, booleans, strings, objects, ECMA and strict arrays.
struct MiniAmf0 {
    // Borrowed bytes and a cursor. Each method starts at the cursor and leaves it just past what
    // it read, so calls must follow the order of the data, and the bytes must outlive the reader.
    const Bytes& b;
    size_t at;
    std::string text(size_t length) {
        std::string s(b.begin() + long(at), b.begin() + long(at + length));
        at += length;
        return s;
    }
    std::string name() {
        // A 16-bit length and then the text, the form shared by member names and by string values
        // (marker 2).
        const uint32_t length = u16At(b, at);
        at += 2;
        return text(length);
    }
    std::string members() {
        std::string out;
        // An object ends with an empty name followed by the byte 9. Both are needed: a 9 after a
        // non-empty name is not taken as the end, and an empty name before another marker is an
        // ordinary member. name() has moved the cursor past the name, so b.at(at) is the marker
        // byte. Each member adds a trailing comma, as in "{a=n:1,}".
        for (std::string n = name(); b.at(at) != 9 || !n.empty(); n = name()) out += n + "=" + value() + ",";
        ++at;
        return out;
    }
    std::string value() {
        const uint8_t marker = b.at(at++);
        switch (marker) {
            case 0: {
                // The high half comes first. The cast to 64 bits must come before the shift, as
                // shifting a 32-bit value by 32 is undefined.
                uint64_t bits = uint64_t(u32At(b, at)) << 32 | u32At(b, at + 4);
                at += 8;
                double d;
                std::memcpy(&d, &bits, 8);
                // The fraction is cut off for short expected texts: 1200.0 prints as "n:1200", and
                // 1.5 would print as "n:1".
                return "n:" + std::to_string(int64_t(d));
            }
            case 1:
                return b.at(at++) ? "true" : "false";
            case 2:
                return "s:\"" + name() + "\"";
            case 3:
                return "{" + members() + "}";
            case 8:
                // Skips the array's 32-bit count. The members are read up to their end marker, so
                // the count is not needed.
                at += 4;
                return "ecma{" + members() + "}";
            default:
                // The length of an unknown value is unknown too, so there is no way to step over
                // it and read on.
                throw std::runtime_error("marker " + std::to_string(marker));
        }
    }
};

// What readImage() found. bodyLength counts the bytes after the six of code and length, and
// longName stays empty when no second record follows the first.
struct ReadImage {
    uint32_t bodyLength = 0;
    std::string signature, name;
    uint32_t version = 0, reserved = 0, encoding = 0;
    std::vector<std::string> records;  // name=value
    std::string longName;
};

// Reads the version 4 layout: code at 0, body length at 2, signature at 6, version at 10, a
// reserved word at 12, name length at 16, the name from 18, then a 32-bit encoding and the
// records. Images of versions 2 and 3 have no reserved word, so their later fields would be read
// four bytes off.
ReadImage readImage(const Bytes& b) {
    ReadImage image;
    // The upper ten bits are the record code, here 2, and the low six hold a length. All six set
    // (0x3F) means that a 32-bit length follows: 2 << 6 | 0x3F is 0x00BF.
    EXPECT_EQ(u16At(b, 0), 0x00BFu);
    image.bodyLength = u32At(b, 2);
    image.signature = std::string(b.begin() + 6, b.begin() + 10);
    image.version = u16At(b, 10);
    image.reserved = u32At(b, 12);
    const uint32_t nameLength = u16At(b, 16);
    image.name = std::string(b.begin() + 18, b.begin() + 18 + nameLength);
    image.encoding = u32At(b, 18 + nameLength);
    // The length does not count the six bytes before the body. For the name "scores" and one
    // record of 8 bytes the body is 30, so the body ends at 36 and its records start at 22 + 6 =
    // 28.
    const size_t end = 6 + image.bodyLength;
    const Bytes body(b.begin() + long(22 + nameLength), b.begin() + long(end));
    if (image.encoding == 3) {
        miniamf3::Reader reader(body);
        while (!reader.atEnd()) {
            // Name and value are appended in separate statements because C++ does not fix the
            // order in which the operands of + are evaluated, and both calls move the same reader.
            std::string record = reader.name() + "=";
            record += reader.value();
            // Each record closes with one byte after its value. It is 0 in a local object's file,
            // while a remote object's copy keeps the member state there, so this reader suits the
            // former.
            EXPECT_EQ(reader.rawByte(), 0);
            image.records.push_back(record);
        }
    } else {
        MiniAmf0 reader{body, 0};
        while (reader.at < body.size()) {
            std::string record = reader.name() + "=";
            record += reader.value();
            EXPECT_EQ(body.at(reader.at++), 0);
            image.records.push_back(record);
        }
    }
    // Bytes after the body are the long-name record. Its code word is 3 << 6 | 0x3F = 0x00FF, its
    // 32-bit length at end + 2 is skipped, and the key's own 16-bit length stands at end + 6 with
    // the key from end + 8.
    if (end < b.size()) {
        EXPECT_EQ(u16At(b, end), 0x00FFu);
        const uint32_t keyLength = u16At(b, end + 6);
        image.longName = std::string(b.begin() + long(end + 8), b.begin() + long(end + 8 + keyLength));
    }
    return image;
}

// ----- fixtures written by hand

void putU16(Bytes& b, uint32_t v) {
    // High byte first, matching u16At(). Bits above the low 16 are dropped by the casts.
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void putU32(Bytes& b, uint32_t v) {
    putU16(b, v >> 16);
    putU16(b, v);
}
void putText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

// A file of one AMF3 record "best" = integer 7 (or the given record bytes).
Bytes fixture(uint16_t version, bool shortForm, const std::string& name = "scores",
              const Bytes& records = {0x09, 'b', 'e', 's', 't', 0x04, 0x07, 0x00}, uint32_t encoding = 3) {
    Bytes body;
    putText(body, "TCSO");
    putU16(body, version);
    // The reserved word exists from version 4 on. In older versions the name length follows the
    // version directly.
    if (version >= 4) putU32(body, 0);
    putU16(body, uint32_t(name.size()));
    putText(body, name);
    putU32(body, encoding);
    body.insert(body.end(), records.begin(), records.end());
    Bytes file;
    if (shortForm) {
        // The short form keeps the length in the low six bits, and 0x3F there marks the long form,
        // so a body may have at most 62 bytes. The default fixture's 30 give 0x80 | 0x1E = 0x9E.
        putU16(file, 2u << 6 | uint32_t(body.size()));
    } else {
        putU16(file, 0x00BF);
        putU32(file, uint32_t(body.size()));
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Gives each test its own container directory, a real file manager on it and the failing wrapper
// around that. Stores and objects made here work through the wrapper, so failNth() reaches their
// flushes. A second newStore() on the same directory plays the part of a restarted player.
class SharedObjectFileTest : public Quenvar::BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        char pattern[] = "/tmp/sharedobject-file-XXXXXX";
        // mkdtemp() writes the chosen name into the array it is given, so the pattern cannot be a
        // string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves links in the temporary path, because the tests compare paths as text.
        root = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directories(root + "/Documents");
        posix = std::make_unique<coreplayer::PosixFileManager>(root, root + "/App.app");
        files = std::make_unique<FailingFileManager>(*posix);
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        BuiltinWorldTest::TearDown();
    }
    std::string localStore() const { return root + "/Library/Local Store"; }
    std::unique_ptr<SharedObjectStore> newStore() {
        // Each store shares the file manager, the roots and the random source of the fixture, so a
        // later store finds what an earlier one left on disk.
        return std::make_unique<SharedObjectStore>(toplevel, *files, root + "/Documents", localStore(),
                                                   random);
    }
    static SharedObjectRequest gameRequest(const char* name = "MOBILEglimmerhop") {
        SharedObjectRequest request;
        request.movieUrl = "app:/glimmerhop.swf";
        request.applicationContent = true;
        request.name = name;
        return request;
    }
    // An object of the game over the path given, not loaded.
    std::unique_ptr<SharedObject> newObject(const std::string& path, uint32_t encoding = 3,
                                            const std::string& name = "scores") {
        SharedObjectPaths paths;
        paths.filePath = path;
        // Filled only when the file is there at this call, so a test writes its fixture first and
        // makes the object afterwards.
        paths.existingPath = std::filesystem::exists(path) ? path : "";
        return std::make_unique<SharedObject>(toplevel, *files, name, paths, kKeptInLocalFile | kLocalObject,
                                              encoding);
    }
    Atom array(const std::vector<double>& values) {
        std::vector<Atom> atoms;
        for (double v : values) atoms.push_back(number(v));
        auto* arrays =
            static_cast<Quenvar::ArrayClass*>(toplevel->builtinClass(Quenvar::ArrayClass::kClassId));
        return keep(arrays->newArrayFromValues(atoms.data(), uint32_t(atoms.size()))->toAtom());
    }
    Atom dataOf(SharedObject& object) { return keep(object.data()->toAtom()); }
    static Bytes fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives an empty vector, not an error.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::string& path, const Bytes& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Opening truncates, so a shorter fixture leaves no tail of the one before it at the same
        // path. The temporary stream closes at the end of the statement, so the bytes are in place
        // before the next read.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    // A remote object with a local copy, "best" = 7 written to it; null when either fails.
    RemoteSharedObject* flushedRemoteCopy(RemoteSharedObjectRegistry& registry);

    // The canonical container directory, removed with all its content in TearDown().
    std::string root;
    std::unique_ptr<coreplayer::PosixFileManager> posix;
    // Holds a reference to *posix, so it must stay declared after it: members are destroyed in
    // reverse order.
    std::unique_ptr<FailingFileManager> files;
    CountingRandom random;
};

TEST_F(SharedObjectFileTest, TheImageHasTheHeaderAndOneRecordPerPropertyInEitherEncoding) {
    for (const uint32_t encoding : {3u, 0u}) {
        const std::string path = root + "/so/" + std::to_string(encoding) + "/scores.sol";
        auto object = newObject(path, encoding);
        // With no properties the flush still reports success, though it leaves no file behind.
        EXPECT_EQ(object->flush(), FlushResult::Flushed);
        EXPECT_FALSE(std::filesystem::exists(path)) << "an object without properties has no file";
        set(dataOf(*object), "best", number(1200));
        set(dataOf(*object), "name", text("ada"));
        set(dataOf(*object), "skip", get(global()->toAtom(), "parseInt"));
        ASSERT_EQ(object->flush(), FlushResult::Flushed);
        const Bytes bytes = fileBytes(path);
        // The images here are far below 256 bytes, so only the last byte of the 32-bit length is
        // non-zero. In AMF3 the header fields take 22 bytes and the two records 9 and 11, which
        // gives a body of 42 in a file of 48.
        EXPECT_EQ(
            Bytes(bytes.begin(), bytes.begin() + 16),
            (Bytes{0x00, 0xBF, 0, 0, 0, uint8_t(bytes.size() - 6), 'T', 'C', 'S', 'O', 0, 4, 0, 0, 0, 0}));
        const ReadImage image = readImage(bytes);
        EXPECT_EQ(image.bodyLength, bytes.size() - 6);
        EXPECT_EQ(image.name, "scores");
        EXPECT_EQ(image.encoding, encoding);
        std::vector<std::string> records = image.records;
        // The order in which properties are written is not part of the format, so the records are
        // sorted before they are compared.
        std::sort(records.begin(), records.end());
        // "skip" holds a function and gets no record, without failing the flush. The integer 1200
        // is an AMF3 integer but an AMF0 number.
        EXPECT_EQ(records, (std::vector<std::string>{encoding == 3 ? "best=i:1200" : "best=n:1200",
                                                     "name=s:\"ada\""}));
        EXPECT_EQ(object->size(), bytes.size());
        // Replaces the last two letters of ".sol", giving "scores.sxx", the temporary name of a
        // write. None may be left after a successful flush.
        EXPECT_FALSE(std::filesystem::exists(path.substr(0, path.size() - 2) + "xx"));
    }
}

TEST_F(SharedObjectFileTest, FixturesOfEveryReadableFormLoadAndTheRestLoadEmpty) {
    // A second record after a normal image: code 3 in the long form, then the length 5, which is
    // the two bytes of the key length plus the three of "k/x".
    Bytes longName = fixture(4, false);
    putU16(longName, 0x00FF);
    putU32(longName, 5);
    putU16(longName, 3);
    putText(longName, "k/x");
    // After the good "best" comes a member "x" whose object marker is the last byte, so its value
    // cannot be decoded. Loading is all or nothing: the good member must not show up either.
    Bytes badRecord =
        fixture(4, false, "scores", {0x09, 'b', 'e', 's', 't', 0x04, 0x07, 0x00, 0x03, 'x', 0x0A});
    Bytes wrongCode = fixture(4, false);
    // The low six bits stay 0x3F, so the length is still read in the long form and the code is the
    // only difference.
    wrongCode[1] = 0xFF;  // code 3
    Bytes badSignature = fixture(4, false);
    // Byte 6 is the first of the signature, after the code word and the 32-bit length.
    badSignature[6] = 'X';
    // A version 3 image, so without the reserved word. The double 0x401C000000000000 is 7, and the
    // last zero is the byte that closes the record.
    const Bytes amf0 =
        fixture(3, false, "scores", {0, 4, 'b', 'e', 's', 't', 0, 0x40, 0x1C, 0, 0, 0, 0, 0, 0, 0}, 0);
    const struct {
        const char* what;
        Bytes file;
        bool loads;
    } cases[] = {
        {"version 4", fixture(4, false), true},
        {"version 3", fixture(3, false), true},
        {"version 2", fixture(2, false), true},
        {"short length form", fixture(4, true), true},
        {"long-name record after the first", longName, true},
        {"name in other letter case", fixture(4, false, "SCORES"), true},
        {"AMF0 records", amf0, true},
        {"version 5", fixture(5, false), false},
        {"version 1", fixture(1, false), false},
        {"a record that fails to decode after one that does", badRecord, false},
        {"first record of code 3", wrongCode, false},
        {"bad signature", badSignature, false},
        {"another name", fixture(4, false, "other"), false},
    };
    for (const auto& c : cases) {
        const std::string path = root + "/fixture.sol";
        writeFile(path, c.file);
        // The object is made for AMF3 in each case, so the AMF0 case also shows that the file's
        // own encoding decides how its records are read.
        auto object = newObject(path);
        object->load();
        EXPECT_EQ(forInNames(dataOf(*object)),
                  c.loads ? std::vector<std::string>{"best"} : std::vector<std::string>{})
            << c.what;
        if (c.loads) {
            EXPECT_EQ(textOf(get(dataOf(*object), "best")), "7") << c.what;
        }
        // Loading is not a change, whether the file was taken or refused: a dirty object here
        // would write over a file it could not read.
        EXPECT_FALSE(object->isDirty()) << c.what;
    }
    const Bytes whole = fixture(4, false);
    // Tries each proper prefix of the 36-byte file, from none to 35 bytes. Even the last, which
    // lacks just the byte closing the record, must load nothing.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string path = root + "/cut.sol";
        writeFile(path, Bytes(whole.begin(), whole.begin() + long(cut)));
        auto object = newObject(path);
        object->load();
        EXPECT_TRUE(forInNames(dataOf(*object)).empty()) << "cut at " << cut;
    }
}

TEST_F(SharedObjectFileTest, AFailedWriteSyncOrRenameKeepsTheOldFileAndTheObjectDirty) {
    const std::string path = root + "/so/scores.sol";
    // One case per step of a flush. The steps up to the rename leave the old file in place, while
    // a failed directory sync comes after it.
    const struct {
        FailingFileManager::Kind kind;
        const char* what;
        bool targetReplaced;  // the rename had happened before the failure
    } cases[] = {
        {FailingFileManager::kCreateDirectory, "directory", false},
        {FailingFileManager::kOpen, "open", false},
        {FailingFileManager::kWrite, "write", false},
        {FailingFileManager::kSync, "sync", false},
        {FailingFileManager::kRename, "rename", false},
        {FailingFileManager::kDirectorySync, "directory sync", true},
    };
    for (const auto& c : cases) {
        // Each case starts without the directory and makes a new object, so nothing is carried
        // over from the case before.
        std::filesystem::remove_all(root + "/so");
        auto object = newObject(path);
        set(dataOf(*object), "best", number(100));
        ASSERT_EQ(object->flush(), FlushResult::Flushed);
        const Bytes old = fileBytes(path);
        set(dataOf(*object), "best", number(250));
        // Armed after the first flush, so the count starts with the second. The directory case
        // fails as well, although the directory exists by then, because a flush asks for it each
        // time.
        files->failNth(c.kind, 1);
        // NotWritten is also the answer when the new image is already in place but its directory
        // was not synced, so the object stays dirty and the next flush writes again.
        EXPECT_EQ(object->flush(), FlushResult::NotWritten) << c.what;
        EXPECT_TRUE(object->isDirty()) << c.what;
        if (c.targetReplaced) {
            EXPECT_EQ(readImage(fileBytes(path)).records, std::vector<std::string>{"best=i:250"}) << c.what;
        } else {
            EXPECT_EQ(fileBytes(path), old) << c.what;
        }
        // The temporary file must be gone after each kind of failure, the half-written one
        // included.
        EXPECT_FALSE(std::filesystem::exists(root + "/so/scores.sxx")) << c.what;
        // The next flush writes the new image.
        EXPECT_EQ(object->flush(), FlushResult::Flushed) << c.what;
        EXPECT_FALSE(object->isDirty());
        EXPECT_EQ(readImage(fileBytes(path)).records, std::vector<std::string>{"best=i:250"}) << c.what;
    }
}

TEST_F(SharedObjectFileTest, FlushingWithoutChangesWritesOnceAndClearingDeletesTheFile) {
    const std::string path = root + "/so/scores.sol";
    auto object = newObject(path);
    set(dataOf(*object), "best", number(3));
    ASSERT_EQ(object->flush(), FlushResult::Flushed);
    // Taken after the first flush. The two flushes that follow must leave the count as it is,
    // since nothing changed in between.
    const int writes = files->writes;
    EXPECT_EQ(object->flush(), FlushResult::Flushed);
    EXPECT_EQ(object->flush(false, -5), FlushResult::Flushed);
    EXPECT_EQ(files->writes, writes);
    // Clearing takes effect on disk at once: the file is gone without another flush.
    EXPECT_EQ(object->clear(), FlushResult::Flushed);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(object->size(), 0u);
}

TEST_F(SharedObjectFileTest, AnImageTheEncodingCannotWriteFailsTheFlushAndKeepsTheOldFile) {
    const std::string path = root + "/so/scores.sol";
    auto object = newObject(path, 0);
    set(dataOf(*object), "best", number(3));
    ASSERT_EQ(object->flush(), FlushResult::Flushed);
    const Bytes old = fileBytes(path);
    // AMF0 stores a member name's length in 16 bits, at most 65535, so a name of 70000 characters
    // cannot be written.
    const std::string longName(70000, 'n');
    set(dataOf(*object), longName.c_str(), number(4));
    EXPECT_EQ(object->flush(), FlushResult::NotWritten);
    // The size is that of the image a flush would write, and there is none when it cannot be
    // built.
    EXPECT_EQ(object->size(), 0u);
    EXPECT_EQ(fileBytes(path), old);
}

TEST_F(SharedObjectFileTest, TheGamesScoresSurviveARestartInTheLocalStore) {
    {
        // The block ends the first store's life before the second is made, so the values read
        // below can only come from the file.
        auto store = newStore();
        SharedObject* scores = store->getLocal(gameRequest());
        ASSERT_NE(scores, nullptr);
        // Names that differ only in letter case are one object: the same pointer comes back, not a
        // second object over the same file.
        EXPECT_EQ(store->getLocal(gameRequest("mobileGLIMMERHOP")), scores);
        EXPECT_EQ(scores->paths().filePath,
                  localStore() + "/#SharedObjects/glimmerhop.swf/MOBILEglimmerhop.sol");
        set(dataOf(*scores), "best", array({120, 80, 40}));
        set(dataOf(*scores), "names", array({1, 2}));
        ASSERT_EQ(scores->flush(), FlushResult::Flushed);
        // An application's object lies in the Local Store, so no folder is drawn under Documents
        // for it.
        EXPECT_FALSE(std::filesystem::exists(root + "/Documents/#SharedObjects")) << "no random folder";
    }
    auto store = newStore();
    SharedObject* scores = store->getLocal(gameRequest());
    ASSERT_NE(scores, nullptr);
    EXPECT_FALSE(scores->isDirty());
    std::vector<std::string> names = forInNames(dataOf(*scores));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"best", "names"}));
    EXPECT_EQ(textOf(get(dataOf(*scores), "best")), "120,80,40");
    // The text "120,80,40" alone does not prove the type. The value must come back as a real
    // Array.
    EXPECT_NE(Quenvar::atomObject(get(dataOf(*scores), "best"))->asArray(), nullptr);
    EXPECT_EQ(textOf(get(dataOf(*scores), "names")), "1,2");
}

TEST_F(SharedObjectFileTest, AFileFoundOnlyAtTheLegacyPathMovesToTheEscapedPath) {
    // The legacy path holds the name's bytes C3 A9 as they are. The escaped path writes each as
    // two hex digits with '#' between them, "C#3" and "A#9".
    const std::string legacy = localStore() + "/#SharedObjects/glimmerhop.swf/caf\xC3\xA9.sol";
    writeFile(legacy, fixture(4, false, "caf\xC3\xA9"));
    auto store = newStore();
    SharedObject* object = store->getLocal(gameRequest("caf\xC3\xA9"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(textOf(get(dataOf(*object), "best")), "7");
    // getLocal() alone moves the file. The test calls no flush, yet the old path is empty and the
    // new one holds the record.
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_EQ(readImage(fileBytes(localStore() + "/#SharedObjects/glimmerhop.swf/cafC#3A#9.sol")).records,
              std::vector<std::string>{"best=i:7"});
}

TEST_F(SharedObjectFileTest, ALongPathGoesToTheHashDirectoryWithItsKeyRecord) {
    auto store = newStore();
    SharedObjectRequest request = gameRequest();
    // Six components of 30 characters and five slashes, 185 in all. Each component is below the
    // limit of 31 at which one is cut, so it is the length of the whole path that sends the file
    // to the hash directory.
    request.name = std::string(30, 'n') + "/" + std::string(30, 'o') + "/" + std::string(30, 'p') + "/" +
                   std::string(30, 'q') + "/" + std::string(30, 'r') + "/" + std::string(30, 's');
    SharedObject* object = store->getLocal(request);
    ASSERT_NE(object, nullptr);
    const std::string key = object->paths().longNameKey;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(object->paths().filePath,
              localStore() + "/#SharedObjects/" + longNameDirectory(key) + "/00000001.sol");
    set(dataOf(*object), "best", number(9));
    ASSERT_EQ(object->flush(), FlushResult::Flushed);
    // The path holds just a hash and a number, so the full key is kept in the file's second
    // record.
    EXPECT_EQ(readImage(fileBytes(object->paths().filePath)).longName, key);
    auto again = newStore();
    SharedObject* reread = again->getLocal(request);
    // A new store must find the numbered file made before and not take the next number for the
    // same key.
    EXPECT_EQ(reread->paths().filePath, object->paths().filePath);
    EXPECT_EQ(textOf(get(dataOf(*reread), "best")), "9");
}

// ----- a remote object's local copy

constexpr char kRemoteCopyMovie[] = "http://www.example/games/chat.swf";
constexpr char kRemoteCopyServer[] = "rtmp://media.example/chat/lobby";

RemoteSharedObjectRequest remoteCopyRequest(bool localCopy, bool serverPersistent = true) {
    RemoteSharedObjectRequest request;
    request.movieUrl = kRemoteCopyMovie;
    request.name = "room";
    request.uri = kRemoteCopyServer;
    request.serverPersistent = serverPersistent;
    // localPath is set in any case, and this flag alone tells whether a local copy is wanted.
    request.hasLocalPath = localCopy;
    request.localPath = "/games";
    return request;
}

// Searches the whole container, so the tests need not know the name of the random folder that
// holds the copies.
std::vector<std::string> remoteCopyFiles(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".sor") found.push_back(entry.path().string());
    return found;
}

// The registry owns the object, so the pointer is good only while the registry lives.
RemoteSharedObject* SharedObjectFileTest::flushedRemoteCopy(RemoteSharedObjectRegistry& registry) {
    RemoteSharedObject* object = registry.getRemote(remoteCopyRequest(true), 3);
    if (!object) return nullptr;
    object->setProperty(core->internStringLatin1("best"), number(7));
    return object->flush() == FlushResult::Flushed ? object : nullptr;
}

TEST_F(SharedObjectFileTest, ARemoteObjectsLocalCopyKeepsItsUnsentChangesForTheNextPlayer) {
    std::string path;
    {
        // The store must be declared before the registry that uses it, so that it is destroyed
        // last: the registry's destruction at the end of this block writes the unflushed change
        // through it.
        auto store = newStore();
        RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
        RemoteSharedObject* object = flushedRemoteCopy(registry);
        ASSERT_NE(object, nullptr);
        const auto found = remoteCopyFiles(root);
        ASSERT_EQ(found.size(), 1u);
        path = found[0];
        // Under the local path, then the server's path.
        EXPECT_TRUE(path.ends_with("/www.example/games/chat/lobby/room.sor")) << path;
        // The one record: "best" as integer 7, then its member state (changed, not sent).
        const Bytes bytes = fileBytes(path);
        // The AMF3 name length 4 is stored as 4 << 1 | 1 = 0x09. The byte that is 0 in a local
        // object's file is the member state here.
        const Bytes record = {0x09, 'b', 'e', 's', 't', 0x04, 0x07, kChangedSinceSent};
        ASSERT_GE(bytes.size(), record.size());
        // Compares the end of the file, since the length of the header before it depends on the
        // name.
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.end() - long(record.size())));
        // Set after the flush and not flushed again, so the 9 read back below proves that the
        // close wrote it.
        object->setProperty(core->internStringLatin1("best"), number(9));
        // The player's close writes what the script did not flush.
    }
    auto store = newStore();
    RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
    RemoteSharedObject* object = registry.getRemote(remoteCopyRequest(true), 3);
    ASSERT_NE(object, nullptr);
    // The value is there although nothing has connected, so it was read from the copy and not from
    // a server.
    EXPECT_EQ(object->connection(), nullptr);
    EXPECT_EQ(textOf(get(object->data()->toAtom(), "best")), "9");
    // Unconfirmed before the restart, so it goes to the server at the next connect.
    EXPECT_EQ(object->memberState("best"), kChangedSinceSent);
    EXPECT_TRUE(object->hasUnsentChanges());
}

TEST_F(SharedObjectFileTest, ARemoteCopyFileOfConfirmedMembersLoadsWithoutChanges) {
    // One store serves both registries. The first registry ends with its block, so it cannot write
    // over the file placed below, and the second has to read that file instead of finding a live
    // object.
    auto store = newStore();
    {
        RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
        RemoteSharedObject* object = registry.getRemote(remoteCopyRequest(true), 3);
        object->setProperty(core->internStringLatin1("best"), number(1));
        ASSERT_EQ(object->flush(), FlushResult::Flushed);
    }
    // The path contains the random folder's name, so it is taken from a copy really written and
    // then reused for the fixture.
    const std::string path = remoteCopyFiles(root).at(0);
    // The same record with state 0: confirmed by the server before it was saved.
    writeFile(path, fixture(4, false, "room"));
    RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
    RemoteSharedObject* object = registry.getRemote(remoteCopyRequest(true), 3);
    EXPECT_EQ(textOf(get(object->data()->toAtom(), "best")), "7");
    EXPECT_EQ(object->memberState("best"), kConfirmed);
    EXPECT_FALSE(object->hasUnsentChanges());
}

TEST_F(SharedObjectFileTest, ARemoteObjectFlushesClearsAndSizesItsLocalCopyOnly) {
    const struct {
        const char* what;
        bool localCopy, serverPersistent;
        FlushResult flushed;
    } cases[] = {
        {"a local path", true, true, FlushResult::Flushed},
        {"server persistence only", false, true, FlushResult::NotWritten},
        {"no persistence", false, false, FlushResult::NotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty Documents directory, so the count of ".sor" files below
        // is its own.
        std::filesystem::remove_all(root + "/Documents");
        std::filesystem::create_directories(root + "/Documents");
        auto store = newStore();
        RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
        RemoteSharedObject* object =
            registry.getRemote(remoteCopyRequest(c.localCopy, c.serverPersistent), 3);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->size(), 0u);
        object->setProperty(core->internStringLatin1("best"), number(7));
        // Taken before the flush, to show that the size already is that of the file to come. It is
        // above 0 even for an object that keeps no file.
        const uint32_t size = object->size();
        EXPECT_GT(size, 0u);
        EXPECT_EQ(object->flush(), c.flushed);
        EXPECT_EQ(remoteCopyFiles(root).size(), c.localCopy ? 1u : 0u);
        if (c.localCopy) {
            EXPECT_EQ(size, fileBytes(remoteCopyFiles(root)[0]).size());
        }
        // Clearing drops the members, the size, the unsent changes and the local file, if there is
        // one.
        object->clear();
        EXPECT_EQ(get(object->data()->toAtom(), "best"), Quenvar::kUndefinedAtom);
        EXPECT_EQ(object->size(), 0u);
        EXPECT_FALSE(object->hasUnsentChanges());
        EXPECT_TRUE(remoteCopyFiles(root).empty());
    }
}

TEST_F(SharedObjectFileTest, ALiveRemoteObjectAskedForWithTheOtherLocalPersistenceSaysSo) {
    auto store = newStore();
    RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
    RemoteSharedObject* object = registry.getRemote(remoteCopyRequest(true), 3);
    ASSERT_NE(object, nullptr);
    std::vector<std::string> statuses;
    object->setStatusListener([&statuses](const std::string& code, const std::string& level) {
        statuses.push_back(code + "/" + level);
    });
    // The same request again gives the live object and reports nothing.
    EXPECT_EQ(registry.getRemote(remoteCopyRequest(true), 3), object);
    EXPECT_TRUE(statuses.empty());
    // The other persistence still gives the live object, with an error status, instead of a second
    // object of the same name and address.
    EXPECT_EQ(registry.getRemote(remoteCopyRequest(false), 3), object);
    EXPECT_EQ(statuses, std::vector<std::string>{"SharedObject.BadPersistence/error"});
    EXPECT_EQ(registry.liveObjectCount(), 1u);
    // The object keeps the copy it was made with.
    EXPECT_TRUE(object->keepsLocalCopy());
}

TEST_F(SharedObjectFileTest, AFailedWriteOfARemoteCopyKeepsTheOldFile) {
    for (const auto kind :
         {FailingFileManager::kWrite, FailingFileManager::kSync, FailingFileManager::kRename}) {
        SCOPED_TRACE(int(kind));
        std::filesystem::remove_all(root + "/Documents");
        std::filesystem::create_directories(root + "/Documents");
        auto store = newStore();
        RemoteSharedObjectRegistry registry(toplevel, 0, store.get());
        RemoteSharedObject* object = flushedRemoteCopy(registry);
        ASSERT_NE(object, nullptr);
        const std::string path = remoteCopyFiles(root).at(0);
        const Bytes old = fileBytes(path);
        // Without a new change the flush would have nothing to write, and the armed failure would
        // not be met.
        object->setProperty(core->internStringLatin1("best"), number(8));
        files->failNth(kind, 1);
        EXPECT_EQ(object->flush(), FlushResult::NotWritten);
        EXPECT_EQ(fileBytes(path), old);
        // The failed flush lost nothing: the change is still pending, and the failure fires once,
        // so this flush writes it.
        EXPECT_EQ(object->flush(), FlushResult::Flushed);
        EXPECT_NE(fileBytes(path), old);
    }
}

}  // namespace
}  // namespace storage
