// The synchronous file stream: the open modes with what each reads, writes and leaves
// in the file, positioning, truncation, the buffer's edges, the failures of an open,
// and whether what it opened lies inside a root whatever links the path went through.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/globals/FileManager.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/FileManagers.h"
#include "storage/file/SyncFileStream.h"

namespace storage {
namespace {

using coreplayer::kOpenAppend;
using coreplayer::kOpenCreate;
using coreplayer::kOpenRead;
using coreplayer::kOpenTruncate;
using coreplayer::kOpenWrite;

// Drives a SyncFileStream over real files in a temporary directory and compares what the stream
// reports with the bytes a separate ifstream finds on disk. A test prepares a file by path, then
// opens it through the fixture, which turns a FileStreamError from the constructor into null plus
// lastError. Errors after the open still reach the test as exceptions. Disk contents are compared
// once the stream is closed or destroyed, because written bytes may wait in its buffer until then.
constexpr uint32_t kRead = kOpenRead;
constexpr uint32_t kWrite = kOpenWrite | kOpenCreate | kOpenTruncate;
// Without the truncate bit an existing file keeps its bytes, which the update rows need in order
// to read and overwrite parts of abcdef.
constexpr uint32_t kUpdate = kOpenRead | kOpenWrite | kOpenCreate;
constexpr uint32_t kAppend = kOpenWrite | kOpenCreate | kOpenAppend;

class SyncFileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/file-stream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves links in the temporary path itself, so root is a real path and the answers of
        // isOpenInside depend only on the link made below.
        base = std::filesystem::canonical(pattern).string();
        root = base + "/root";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(base + "/outside");
        // A path under root/escape starts with root as text, yet its file lies in the sibling
        // directory.
        std::filesystem::create_symlink(base + "/outside", root + "/escape");
    }
    void TearDown() override { std::filesystem::remove_all(base); }
    // The temporary ofstream is closed at the end of the statement, so the bytes are in the file
    // on return. The parent directory must exist already, since a failed ofstream reports nothing
    // here.
    void write(const std::string& path, const std::string& bytes, bool append = false) {
        std::ofstream(path, append ? std::ios::binary | std::ios::app : std::ios::binary) << bytes;
    }
    // A missing file gives an empty string, the same as an empty one.
    std::string contentsOf(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // lastError is cleared first, so after a null return it holds the id of this open and not of
    // an earlier one.
    std::unique_ptr<SyncFileStream> open(const std::string& path, uint32_t mode = kRead) {
        try {
            lastError = 0;
            return std::make_unique<SyncFileStream>(threadFileManager(), path, mode);
        } catch (const FileStreamError& error) {
            lastError = error.id;
            return nullptr;
        }
    }
    // No short count needs checking: asking for more than the file has left throws from readBytes.
    static std::string read(SyncFileStream& stream, uint32_t count) {
        std::string bytes(count, '\0');
        stream.readBytes(bytes.data(), count);
        return bytes;
    }
    static void write(SyncFileStream& stream, const std::string& bytes) {
        stream.writeBytes(bytes.data(), uint32_t(bytes.size()));
    }
    std::string base, root;
    int32_t lastError = 0;
};

// One row per mode and use: the file before, the steps, then the file's bytes, the
// position and what the steps read.
TEST_F(SyncFileStreamTest, EachModeReadsWritesAndPositionsAsItsBitsSay) {
    struct Case {
        const char* name;
        uint32_t mode;
        // nullopt means that neither the file nor its directories exist before the open, unlike an
        // empty string.
        std::optional<std::string> before;
        std::function<std::string(SyncFileStream&)> steps;
        std::string after;
        uint64_t position;
        std::string readBack;
        bool readable, writable;
    };
    const Case cases[] = {
        {"read", kRead, "abcdef",
         [](SyncFileStream& s) {
             // The first read is stored before the second runs, so the order of the two does not
             // hang on how the operands of + are evaluated.
             std::string got = read(s, 2);
             return got + read(s, 1);
         },
         "abcdef", 3, "abc", true, false},
        {"write empties the file", kWrite, "abcdef",
         [](SyncFileStream& s) {
             write(s, "xy");
             return std::string();
         },
         "xy", 2, "", false, true},
        {"write makes a new file", kWrite, std::nullopt,
         [](SyncFileStream& s) {
             write(s, "new");
             return std::string();
         },
         "new", 3, "", false, true},
        {"append adds at the end", kAppend, "abc",
         [](SyncFileStream& s) {
             write(s, "de");
             write(s, "f");
             return std::string();
         },
         "abcdef", 6, "", false, true},
        {"update writes at the position and reads on after it", kUpdate, "abcdef",
         [](SyncFileStream& s) {
             // Reading ab leaves the position at 2, XY replaces cd, and the next read gives e and
             // ends at 5. Bytes read ahead into the buffer must not shift where the write lands.
             std::string got = read(s, 2);
             write(s, "XY");
             return got + read(s, 1);
         },
         "abXYef", 5, "abe", true, true},
        {"update positioned back inside the buffer", kUpdate, "abcdef",
         [](SyncFileStream& s) {
             std::string got = read(s, 4);
             s.setPosition(1);
             return got + read(s, 2);
         },
         "abcdef", 3, "abcdbc", true, true},
        {"update positioned past the end writes there", kUpdate, "ab",
         [](SyncFileStream& s) {
             // Positions 2 and 3 are skipped and come out as zeros, so the expected string is
             // built with its length of 5; a plain literal would stop after ab.
             s.setPosition(4);
             write(s, "z");
             return std::string();
         },
         std::string("ab\0\0z", 5), 5, "", true, true},
        {"truncate cuts at the position", kUpdate, "abcdef",
         [](SyncFileStream& s) {
             s.setPosition(3);
             s.truncate();
             return std::to_string(s.bytesAvailable());
         },
         "abc", 3, "0", true, true},
        {"truncate after buffered writes keeps them", kWrite, std::nullopt,
         [](SyncFileStream& s) {
             // The cut at 4 has to count all five written bytes, buffered or not, and leaves hell.
             write(s, "hello");
             s.setPosition(4);
             s.truncate();
             return std::string();
         },
         "hell", 4, "", false, true},
    };
    for (const Case& c : cases) {
        // A nullopt row leaves both directory levels missing, so the creating open has to make the
        // parents too.
        const std::string path = root + "/deep/er/file.bin";
        std::filesystem::remove_all(root + "/deep");
        if (c.before) {
            std::filesystem::create_directories(root + "/deep/er");
            write(path, *c.before);
        }
        auto stream = open(path, c.mode);
        ASSERT_NE(stream, nullptr) << c.name << ": " << lastError;
        EXPECT_EQ(stream->isReadable(), c.readable) << c.name;
        EXPECT_EQ(stream->isWritable(), c.writable) << c.name;
        EXPECT_EQ(c.steps(*stream), c.readBack) << c.name;
        EXPECT_EQ(stream->position(), c.position) << c.name;
        // The position is read before the close, and the file after it, when buffered bytes have
        // been written out.
        stream->close();
        EXPECT_EQ(contentsOf(path), c.after) << c.name;
        EXPECT_FALSE(stream->isReadable() || stream->isWritable()) << c.name;
    }
}

TEST_F(SyncFileStreamTest, FailuresCarryTheirKindAndId) {
    struct Case {
        const char* name;
        uint32_t mode;
        std::function<void(SyncFileStream&)> step;
        FileStreamError::Kind kind;
        // Zero asks only that the error carries some nonzero id.
        int32_t id;
    };
    const Case cases[] = {
        {"reading past the end", kRead, [](SyncFileStream& s) { read(s, 7); },
         FileStreamError::Kind::EndOfFile, 2030},
        {"positioning an appending stream", kAppend, [](SyncFileStream& s) { s.setPosition(0); },
         FileStreamError::Kind::IllegalOperation, 2037},
        {"writing a stream opened for reading", kRead,
         [](SyncFileStream& s) { write(s, std::string(5000, 'x')); }, FileStreamError::Kind::IOError, 0},
    };
    for (const Case& c : cases) {
        write(root + "/six.bin", "abcdef");
        auto stream = open(root + "/six.bin", c.mode);
        ASSERT_NE(stream, nullptr) << c.name;
        try {
            c.step(*stream);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const FileStreamError& error) {
            EXPECT_EQ(error.kind, c.kind) << c.name;
            if (c.id) {
                EXPECT_EQ(error.id, c.id) << c.name;
            } else {
                EXPECT_NE(error.id, 0) << c.name;
            }
        }
    }
    // The last row wrote the file afresh before its refused write, so the six bytes show that the
    // refused write changed nothing.
    EXPECT_EQ(contentsOf(root + "/six.bin"), "abcdef");
}

TEST_F(SyncFileStreamTest, TransfersAcrossTheBufferAndAboveItLandInOrder) {
    // The values repeat every 251 bytes, so a block lost or moved by a distance that is no
    // multiple of 251 shows up in the comparison.
    std::string data(SyncFileStream::kBufferSize * 2 + 10, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
    {
        // This block ends without a close, so the destructor has to write out what is still
        // buffered.
        auto stream = open(root + "/data.bin", kWrite);
        ASSERT_NE(stream, nullptr);
        write(*stream, data.substr(0, 100));
        write(*stream, data.substr(100, 5000));
        write(*stream, data.substr(5100, 3000));
        write(*stream, data.substr(8100));
    }
    EXPECT_EQ(contentsOf(root + "/data.bin"), data);
    auto stream = open(root + "/data.bin");
    ASSERT_NE(stream, nullptr);
    std::string got = read(*stream, SyncFileStream::kBufferSize - 1);
    got += read(*stream, 3);
    // The reads so far took kBufferSize + 2 bytes, so this one takes the remaining kBufferSize +
    // 8, more than one buffer holds.
    got += read(*stream, uint32_t(data.size()) - SyncFileStream::kBufferSize - 2);
    EXPECT_EQ(got, data);
    EXPECT_EQ(stream->bytesAvailable(), 0u);
    EXPECT_THROW(read(*stream, 1), FileStreamError);
    stream->close();
    EXPECT_TRUE(stream->isClosed());
    // A closed stream answers 0 here and does not throw.
    EXPECT_EQ(stream->bytesAvailable(), 0u);
}

// The buffer holds only what the file gave: bytes that arrive later are read from the
// file, not from the buffer's unused tail.
TEST_F(SyncFileStreamTest, BytesAddedToTheFileAfterARefillAreReadFromTheFile) {
    write(root + "/growing.bin", "0123456789");
    auto stream = open(root + "/growing.bin");
    ASSERT_NE(stream, nullptr);
    const std::string head = read(*stream, 4);
    EXPECT_EQ(head + read(*stream, 6), "0123456789");
    write(root + "/growing.bin", "abcdefghij", true);
    // The count follows the file's present size: 20 bytes less the 10 already read.
    EXPECT_EQ(stream->bytesAvailable(), 10u);
    EXPECT_EQ(read(*stream, 10), "abcdefghij");
}

TEST_F(SyncFileStreamTest, AnOpenThatFailsNamesItsError) {
    EXPECT_EQ(open(root + "/missing.bin"), nullptr);
    EXPECT_EQ(lastError, coreplayer::PlayerErrorId::FileDoesNotExist);
    EXPECT_EQ(open(root), nullptr);
    EXPECT_EQ(lastError, coreplayer::PlayerErrorId::NotAFile);
}

TEST_F(SyncFileStreamTest, WhatWasOpenedThroughALinkOutOfTheRootIsOutsideIt) {
    write(base + "/outside/secret.txt", "s");
    write(root + "/plain.txt", "p");
    // The open itself succeeds through the link; whether the file lies inside a root is a separate
    // question, asked of the open stream.
    auto outside = open(root + "/escape/secret.txt");
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(outside->isOpenInside(root));
    auto inside = open(root + "/plain.txt");
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(inside->isOpenInside(root));
    inside->close();
    // Once closed, the stream has no open file, so the same root now gives false.
    EXPECT_FALSE(inside->isOpenInside(root));
}

}  // namespace
}  // namespace storage
