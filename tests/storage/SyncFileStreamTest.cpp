// The synchronous file stream: reads across its buffer, the end of the file, the
// failures of an open, and whether what it opened lies inside a root whatever links the
// path went through.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/PlayerErrorId.h"
#include "storage/file/SyncFileStream.h"

namespace storage {
namespace {

class SyncFileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/file-stream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = std::filesystem::canonical(pattern).string();
        root = base + "/root";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(base + "/outside");
        std::filesystem::create_symlink(base + "/outside", root + "/escape");
    }
    void TearDown() override { std::filesystem::remove_all(base); }
    void write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::unique_ptr<SyncFileStream> open(const std::string& path) {
        int32_t errorId = 0;
        auto stream = SyncFileStream::openForReading(path, errorId);
        lastError = errorId;
        return stream;
    }
    std::string base, root;
    int32_t lastError = 0;
};

TEST_F(SyncFileStreamTest, ReadsCrossTheBufferAndStopAtTheEnd) {
    std::vector<uint8_t> data(SyncFileStream::kBufferSize * 2 + 10);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251);
    write(root + "/data.bin", data);
    auto stream = open(root + "/data.bin");
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> got(data.size());
    ASSERT_TRUE(stream->read(got.data(), SyncFileStream::kBufferSize - 1));
    ASSERT_TRUE(stream->read(got.data() + SyncFileStream::kBufferSize - 1, 3));
    ASSERT_TRUE(stream->read(got.data() + SyncFileStream::kBufferSize + 2,
                             uint32_t(data.size()) - SyncFileStream::kBufferSize - 2));
    EXPECT_EQ(got, data);
    EXPECT_EQ(stream->bytesAvailable(), 0u);
    uint8_t past;
    EXPECT_FALSE(stream->read(&past, 1));
    stream->close();
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(stream->bytesAvailable(), 0u);
}

TEST_F(SyncFileStreamTest, AnOpenThatFailsNamesItsError) {
    EXPECT_EQ(open(root + "/missing.bin"), nullptr);
    EXPECT_EQ(lastError, coreplayer::PlayerErrorId::FileDoesNotExist);
    EXPECT_EQ(open(root), nullptr);
    EXPECT_EQ(lastError, coreplayer::PlayerErrorId::NotAFile);
}

TEST_F(SyncFileStreamTest, WhatWasOpenedThroughALinkOutOfTheRootIsOutsideIt) {
    write(base + "/outside/secret.txt", {'s'});
    write(root + "/plain.txt", {'p'});
    auto outside = open(root + "/escape/secret.txt");
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(outside->isOpenInside(root));
    auto inside = open(root + "/plain.txt");
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(inside->isOpenInside(root));
    inside->close();
    EXPECT_FALSE(inside->isOpenInside(root));
}

}  // namespace
}  // namespace storage
