// The byte streams under the file readers: memory pages, seeks capped at the length,
// windows over one box's body, the remembered position a lock holder returns to, and
// the temporary file of a download that goes with its stream.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>

#include "media/stream/container/FileByteStream.h"
#include "media/stream/container/MemoryByteStream.h"
#include "media/stream/container/TempFileByteStream.h"
#include "media/stream/container/WindowByteStream.h"
#include "player/globals/PosixFileManager.h"
#include "storage/file/TemporaryFile.h"
#include "tests/player/ContainerWriters.h"

using namespace coreplayer;
using containerfixtures::Bytes;

namespace {

// Each byte equals its own offset, so a value read back tells where it came from. This holds up to
// 256 bytes, after which the values wrap to 0; the tests here use at most 200.
Bytes counting(size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

TEST(MemoryByteStream, SeeksAreCappedAtTheLength) {
    struct Case {
        size_t length;
        int64_t offset;
        int origin;
        int64_t expected;
    };
    // From the end, 100 - 10 gives 90. From the beginning, 50 is cut to the length of 20. The
    // origin 7 is none of the three known ones: the seek still succeeds, but the position is 0.
    for (auto [length, offset, origin, expected] : {Case{100, -10, MediaByteStream::kFromEnd, 90},
                                                    {20, 50, MediaByteStream::kFromBegin, 20},
                                                    {100, 30, MediaByteStream::kFromCurrent, 30},
                                                    {100, 5, 7, 0}}) {
        MemoryByteStream stream;
        // The case that seeks 30 from the current position expects 30, so it relies on the stream
        // standing at 0 after the fill.
        containerfixtures::fill(stream, counting(length));
        int64_t position = -1;
        EXPECT_TRUE(stream.seek(offset, origin, position));
        EXPECT_EQ(position, expected) << offset << " from " << origin;
    }
}

TEST(MemoryByteStream, ReadNearTheEndReturnsWhatIsLeft) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(100));
    int64_t position;
    stream.seek(95, MediaByteStream::kFromBegin, position);
    uint8_t buffer[10] = {};
    uint64_t got = 0;
    // A short read is a success: 10 bytes are asked for at offset 95 of 100, and the count comes
    // back as 5, with values 95 to 99.
    EXPECT_TRUE(stream.read(buffer, 10, got));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(buffer[0], 95);
    EXPECT_EQ(buffer[4], 99);
}

TEST(MemoryByteStream, AWriteAcrossAPageBoundaryFillsBothPages) {
    MemoryByteStream stream;
    // The filler stops 3 bytes short of the page, so 1, 2 and 3 end the first page and 4, 5 and 6
    // begin the second.
    Bytes bytes(MemoryByteStream::kPageSize - 3, 0xAA);
    for (uint8_t value : {1, 2, 3, 4, 5, 6}) bytes.push_back(value);
    containerfixtures::fill(stream, bytes);
    int64_t position;
    // Starting 4 bytes before the boundary, the 7 bytes read are the last filler byte, the three
    // values before the boundary and the three after it.
    stream.seek(int64_t(MemoryByteStream::kPageSize) - 4, MediaByteStream::kFromBegin, position);
    uint8_t back[7] = {};
    ASSERT_TRUE(stream.readExactly(back, 7));
    EXPECT_EQ(Bytes(back, back + 7), (Bytes{0xAA, 1, 2, 3, 4, 5, 6}));
    int64_t length;
    EXPECT_TRUE(stream.getLength(length));
    EXPECT_EQ(length, int64_t(MemoryByteStream::kPageSize) + 3);
}

TEST(MemoryByteStream, AWriteBeyondTheLastPageFailsAndKeepsTheLength) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(10));
    int64_t position;
    stream.seek(0, MediaByteStream::kFromEnd, position);
    // Only one byte backs the huge count given below, so the write has to be refused before
    // anything is copied. From position 10, a count equal to the full capacity ends 10 bytes past
    // the last page.
    const uint8_t byte = 1;
    // The position cannot pass the length, so only a huge count reaches past the pages.
    EXPECT_FALSE(stream.write(&byte, MemoryByteStream::kPageSize * MemoryByteStream::kPageCount));
    int64_t length;
    stream.getLength(length);
    EXPECT_EQ(length, 10);
}

TEST(WindowByteStream, AReadPastTheWindowConsumesTheBytesAndFails) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(200));
    ASSERT_TRUE(stream.seekTo(100));
    // The window starts where the stream stands and covers offsets 100 to 107. Two reads of 4 use
    // it up exactly.
    WindowByteStream window(stream, 8);
    uint8_t buffer[4];
    uint64_t got = 0;
    EXPECT_TRUE(window.read(buffer, 4, got));
    EXPECT_TRUE(window.read(buffer, 4, got));
    EXPECT_EQ(buffer[3], 107);
    // The window ends at 108, so this read fails and reports 0 bytes. The stream below still moves
    // on by 4, to 112, so a caller cannot expect to resume where the window ended.
    EXPECT_FALSE(window.read(buffer, 4, got));
    EXPECT_EQ(got, 0u);
    int64_t position;
    stream.getPosition(position);
    EXPECT_EQ(position, 112);
}

TEST(WindowByteStream, AWindowOverAWindowReadsTheInnermostStream) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(50));
    ASSERT_TRUE(stream.seekTo(10));
    WindowByteStream outer(stream, 20);
    ASSERT_TRUE(outer.skip(4));
    // The outer window covers 10 to 29 and has skipped to 14, so an inner window of 2 bytes ends
    // at 16. It refers straight to the memory stream and not to the outer window.
    WindowByteStream inner(outer, 2);
    EXPECT_EQ(&inner.inner(), &stream);
    EXPECT_EQ(inner.windowEnd(), 16);
    bool error = false;
    // The bytes at offsets 14 and 15 are 0x0E and 0x0F, and the first one read is the high byte.
    // The next read finds the window used up and sets the error flag.
    EXPECT_EQ(readBigEndian(inner, 2, error), 0x0E0Fu);
    EXPECT_FALSE(error);
    readBigEndian(inner, 1, error);
    EXPECT_TRUE(error);
}

TEST(MediaByteStream, ARestoringLockReturnsToTheRememberedPosition) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(100));
    ASSERT_TRUE(stream.seekTo(40));
    stream.lock(true);  // nothing remembered yet: remembers 40
    EXPECT_EQ(stream.rememberedPosition(), 40);
    stream.skip(5);
    // Passing true stores the current position on release: 40 plus the 5 skipped gives 45.
    stream.unlock(true);
    EXPECT_EQ(stream.rememberedPosition(), 45);
    // Another user moves the stream without remembering.
    stream.lock(false);
    // Neither this lock nor its unlock asks for the position, so moving to 90 leaves the
    // remembered 45 alone.
    stream.seekTo(90);
    stream.unlock(false);
    // A position is remembered this time, so taking the lock moves the stream from 90 back to 45.
    stream.lock(true);
    int64_t position;
    stream.getPosition(position);
    EXPECT_EQ(position, 45);
    stream.unlock(false);
}

TEST(ReadBigEndian, CountsOutsideOneToEightAreErrors) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(16));
    // The counts just outside the range on either side; each returns 0 and sets the flag.
    for (int count : {0, 9}) {
        bool error = false;
        EXPECT_EQ(readBigEndian(stream, count, error), 0u);
        EXPECT_TRUE(error) << count;
    }
    bool error = false;
    // Eight bytes fill the 64-bit result. It begins with byte 0, which also shows that the refused
    // counts above consumed nothing.
    EXPECT_EQ(readBigEndian(stream, 8, error), 0x0001020304050607u);
    EXPECT_FALSE(error);
}

TEST(FileByteStream, ReadsAFileAndFailsEverythingWithoutOne) {
    const std::string path = ::testing::TempDir() + "file-byte-stream.bin";
    const Bytes bytes = counting(30);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    FileByteStream file(path);
    ASSERT_TRUE(file.open());
    int64_t length = 0;
    EXPECT_TRUE(file.getLength(length));
    EXPECT_EQ(length, 30);
    ASSERT_TRUE(file.seekTo(28));
    uint8_t buffer[4];
    uint64_t got = 0;
    EXPECT_TRUE(file.read(buffer, 4, got));
    // The file has 30 bytes and the read starts at 28, so only 2 of the 4 requested are left.
    EXPECT_EQ(got, 2u);
    // The stream only reads; a write is refused even while the file is open.
    EXPECT_FALSE(file.write(buffer, 1));
    std::remove(path.c_str());

    // The outputs still hold values from the steps above (2 bytes read, a length of 30), so the
    // checks below show that failing calls overwrite them: -1 for a position, 0 for a count or a
    // length.
    FileByteStream missing(path + ".absent");
    EXPECT_FALSE(missing.open());
    int64_t position = 0;
    EXPECT_FALSE(missing.seek(0, MediaByteStream::kFromBegin, position));
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(missing.read(buffer, 4, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(missing.getLength(length));
    EXPECT_EQ(length, 0);
}

// A container folder of the test's own, with or without its tmp folder.
class TempFileByteStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::path(::testing::TempDir()) /
               ("temp-byte-stream-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name repeats when the same test runs again with the same seed, so leftovers
        // are cleared first; they would spoil the counts of temporary files.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "tmp");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The returned maker captures the fixture and creates a file only when it is called, so it
    // must not be used after the fixture is gone. Each call builds a file manager of its own and
    // hands it over to the temporary file.
    TempFileByteStream::FileMaker files() {
        return [this] {
            return storage::TemporaryFile::create(
                std::make_unique<PosixFileManager>(root.string(), (root / "App.app").string()));
        };
    }
    size_t temporaryFiles() const {
        size_t count = 0;
        // This iterator throws if the folder is missing, so the helper is of no use to a test that
        // has removed tmp.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root / "tmp")) ++count;
        return count;
    }
    std::filesystem::path root;
};

// Written at the end and read back anywhere, as a download is; the file lies in the
// manager's temporary folder under a name of its own, and goes with the stream.
TEST_F(TempFileByteStreamTest, HoldsWhatIsWrittenAndRemovesItsFileWhenItGoes) {
    const Bytes bytes = counting(200);
    std::string path;
    {
        // The block ends the stream's life before the checks that its file is gone. The path is
        // copied out because it cannot be asked of the stream afterwards.
        TempFileByteStream stream(files());
        EXPECT_FALSE(stream.isOpen());
        ASSERT_TRUE(stream.open());
        path = stream.path();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), root / "tmp");
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("VantorTmp.", 0), 0u) << path;
        int64_t position = 0;
        // The 200 bytes go in as pieces of 64, 64, 64 and 8. Each piece seeks to the end first, as
        // a writer must when reads may have moved the shared position.
        for (size_t at = 0; at < bytes.size(); at += 64) {
            ASSERT_TRUE(stream.seek(0, MediaByteStream::kFromEnd, position));
            ASSERT_TRUE(stream.write(bytes.data() + at, std::min<size_t>(64, bytes.size() - at)));
        }
        int64_t length = 0;
        ASSERT_TRUE(stream.getLength(length));
        EXPECT_EQ(length, 200);
        ASSERT_TRUE(stream.seekTo(190));
        uint8_t tail[16] = {};
        uint64_t got = 0;
        // Offset 190 of 200 leaves 10 of the 16 bytes asked for, and the position then stands at
        // the end, 200.
        ASSERT_TRUE(stream.read(tail, sizeof tail, got));
        EXPECT_EQ(got, 10u);
        EXPECT_EQ(tail[0], 190);
        ASSERT_TRUE(stream.getPosition(position));
        EXPECT_EQ(position, 200);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(TempFileByteStreamTest, AResetStartsAFreshFileAndRemovesTheOldOne) {
    TempFileByteStream stream(files());
    ASSERT_TRUE(stream.open());
    const std::string first = stream.path();
    const Bytes bytes = counting(10);
    ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
    // After the reset the stream is open on an empty file with a new name, so it can be used
    // without another open. The old file is already gone, leaving one in the folder.
    ASSERT_TRUE(stream.reset());
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_NE(stream.path(), first);
    int64_t length = -1;
    ASSERT_TRUE(stream.getLength(length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(temporaryFiles(), 1u);
}

// Without a temporary folder, or without a file manager, nothing opens and every
// operation fails as a closed file's do.
TEST_F(TempFileByteStreamTest, WithoutAFileEveryOperationFails) {
    // SetUp has just made this folder; removing it makes file creation fail even with a working
    // manager. The second round keeps the failure but gives no manager at all.
    std::filesystem::remove_all(root / "tmp");
    for (bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "no temporary folder" : "no file manager");
        TempFileByteStream stream(withManager ? files()
                                              : [] { return storage::TemporaryFile::create(nullptr); });
        EXPECT_FALSE(stream.open());
        int64_t position = 0;
        EXPECT_FALSE(stream.seek(0, MediaByteStream::kFromBegin, position));
        EXPECT_EQ(position, -1);
        uint8_t byte = 1;
        // Starts at a value other than 0, so the check shows that the failed read clears the
        // count.
        uint64_t got = 5;
        EXPECT_FALSE(stream.read(&byte, 1, got));
        EXPECT_EQ(got, 0u);
        EXPECT_FALSE(stream.write(&byte, 1));
        EXPECT_FALSE(stream.getPosition(position));
        EXPECT_EQ(position, -1);
        // The variable holds -1 from the failed position query, so finding 0 shows that a failed
        // length query writes its own value.
        EXPECT_FALSE(stream.getLength(position));
        EXPECT_EQ(position, 0);
    }
}

}  // namespace
