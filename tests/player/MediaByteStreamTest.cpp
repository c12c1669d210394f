// The byte streams under the file readers: memory pages, seeks capped at the length,
// windows over one box's body, and the remembered position a lock holder returns to.

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>

#include "media/stream/container/FileByteStream.h"
#include "media/stream/container/MemoryByteStream.h"
#include "media/stream/container/WindowByteStream.h"
#include "tests/player/ContainerWriters.h"

using namespace coreplayer;
using containerfixtures::Bytes;

namespace {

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
    for (auto [length, offset, origin, expected] : {Case{100, -10, MediaByteStream::kFromEnd, 90},
                                                    {20, 50, MediaByteStream::kFromBegin, 20},
                                                    {100, 30, MediaByteStream::kFromCurrent, 30},
                                                    {100, 5, 7, 0}}) {
        MemoryByteStream stream;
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
    EXPECT_TRUE(stream.read(buffer, 10, got));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(buffer[0], 95);
    EXPECT_EQ(buffer[4], 99);
}

TEST(MemoryByteStream, AWriteAcrossAPageBoundaryFillsBothPages) {
    MemoryByteStream stream;
    Bytes bytes(MemoryByteStream::kPageSize - 3, 0xAA);
    for (uint8_t value : {1, 2, 3, 4, 5, 6}) bytes.push_back(value);
    containerfixtures::fill(stream, bytes);
    int64_t position;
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
    WindowByteStream window(stream, 8);
    uint8_t buffer[4];
    uint64_t got = 0;
    EXPECT_TRUE(window.read(buffer, 4, got));
    EXPECT_TRUE(window.read(buffer, 4, got));
    EXPECT_EQ(buffer[3], 107);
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
    WindowByteStream inner(outer, 2);
    EXPECT_EQ(&inner.inner(), &stream);
    EXPECT_EQ(inner.windowEnd(), 16);
    bool error = false;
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
    stream.unlock(true);
    EXPECT_EQ(stream.rememberedPosition(), 45);
    // Another user moves the stream without remembering.
    stream.lock(false);
    stream.seekTo(90);
    stream.unlock(false);
    stream.lock(true);
    int64_t position;
    stream.getPosition(position);
    EXPECT_EQ(position, 45);
    stream.unlock(false);
}

TEST(ReadBigEndian, CountsOutsideOneToEightAreErrors) {
    MemoryByteStream stream;
    containerfixtures::fill(stream, counting(16));
    for (int count : {0, 9}) {
        bool error = false;
        EXPECT_EQ(readBigEndian(stream, count, error), 0u);
        EXPECT_TRUE(error) << count;
    }
    bool error = false;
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
    EXPECT_EQ(got, 2u);
    EXPECT_FALSE(file.write(buffer, 1));
    std::remove(path.c_str());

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

}  // namespace
