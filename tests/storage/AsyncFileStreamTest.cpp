// The asynchronous file stream: its thread reads ahead and writes queued requests while
// the player's thread reads the buffer; the events arrive on the player's thread, in
// order, as the player's message pump delivers them.

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "player/globals/FileManager.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/AsyncFileStream.h"
#include "storage/file/SyncFileStream.h"
#include "tests/base/FakeAsyncPlayer.h"

namespace storage {
namespace {

using coreplayer::kOpenAppend;
using coreplayer::kOpenCreate;
using coreplayer::kOpenRead;
using coreplayer::kOpenTruncate;
using coreplayer::kOpenWrite;

// The default read-ahead. At the largest 64-bit value it is no limit for these small files, so
// just the tests that pass their own value make the thread hold back.
constexpr uint64_t kUnlimited = UINT64_MAX;

// Flattens every callback into one text line, so order, arguments and calling thread can be
// checked together by comparing strings.
class EventLog final : public AsyncFileStreamTarget {
public:
    void streamIOError(int32_t errorId) override { add("ioError " + std::to_string(errorId)); }
    void streamProgress(uint64_t loaded, uint64_t total) override {
        add("progress " + std::to_string(loaded) + "/" + std::to_string(total));
    }
    void streamOutputProgress(uint64_t pending, uint64_t total) override {
        add("outputProgress " + std::to_string(pending) + "/" + std::to_string(total));
    }
    void streamComplete() override { add("complete"); }
    void streamClosed() override { add("close"); }
    void streamDropped() override { add("dropped"); }

    std::vector<std::string> events;
    std::function<void()> onProgress;

private:
    void add(const std::string& event) {
        // The suffix changes the text of an event raised on another thread. It then no longer
        // equals what a test waits for, and pumpUntil gives up.
        events.push_back(event + (std::this_thread::get_id() == m_main ? "" : " off the main thread"));
        // rfind with position 0 matches just at the start: "progress 10/10" runs the hook,
        // "outputProgress 0/8000" does not. The event is stored first, so the hook sees it in the
        // log.
        if (onProgress && event.rfind("progress", 0) == 0) onProgress();
    }
    std::thread::id m_main = std::this_thread::get_id();
};

class AsyncFileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/async-stream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // mkdtemp writes the final name into the array itself, which is why the pattern is a
        // mutable local.
        base = std::filesystem::canonical(pattern).string();
    }
    void TearDown() override {
        // Streams go first: release joins their threads, so none still uses a file when the
        // directory is removed. The last test has already released its stream, so the object must
        // outlive its first release.
        for (AsyncFileStream* stream : streams) stream->release();
        registry.removeFinished(nullptr);
        std::filesystem::remove_all(base);
    }
    AsyncFileStream* open(const std::string& name, uint32_t mode, uint64_t readAhead = kUnlimited) {
        auto* stream = new AsyncFileStream(registry, &player, log, base + "/" + name, mode, readAhead);
        // Recorded before the start, so TearDown releases the stream even when the test stops at a
        // failed assertion.
        streams.push_back(stream);
        stream->start();
        return stream;
    }
    // Delivers messages as the player's pump does until `last` is the last event (at
    // most a few seconds of real time).
    bool pumpUntil(const std::string& last) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Looks at the newest event alone. If another event follows `last` in the same delivery,
        // the loop runs on to the deadline, and a log that already ends in `last` returns at once
        // without pumping.
        while (log.events.empty() || log.events.back() != last) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player.waitForMessages(1);
            player.deliverMessages();
        }
        return true;
    }
    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, so the bytes are flushed
        // and the file closed before a test opens it.
        std::ofstream(base + "/" + name) << bytes;
    }
    std::string contentsOf(const std::string& name) {
        std::ifstream file(base + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string base;
    EventLog log;
    // Declared before the player, which is built on it, and after the log; members are destroyed
    // in reverse, so the log outlives both.
    Zunder::ASyncManager registry;
    Zunder::FakeAsyncPlayer player{registry};
    std::vector<AsyncFileStream*> streams;
};

TEST_F(AsyncFileStreamTest, ASmallFileIsReadAheadWholeThenCompletesAndCloses) {
    write("small.txt", "0123456789");
    AsyncFileStream* stream = open("small.txt", kOpenRead);
    ASSERT_TRUE(pumpUntil("complete")) << testing::PrintToString(log.events);
    EXPECT_EQ(log.events.front(), "progress 10/10");
    EXPECT_EQ(stream->bytesAvailable(), 10u);
    std::string bytes(10, '\0');
    stream->readBytes(bytes.data(), 10);
    EXPECT_EQ(bytes, "0123456789");
    // The ten bytes have been taken, so the buffer is empty; asking for more than is available
    // throws instead of giving a short read.
    EXPECT_THROW(stream->readBytes(bytes.data(), 1), FileStreamError);
    stream->close();
    ASSERT_TRUE(pumpUntil("close")) << testing::PrintToString(log.events);
}

TEST_F(AsyncFileStreamTest, AMissingFileEndsInAnIoErrorAndNoClose) {
    open("missing.txt", kOpenRead);
    ASSERT_TRUE(pumpUntil("ioError " + std::to_string(coreplayer::PlayerErrorId::FileDoesNotExist)));
    // pumpUntil returned at the error, so a close sent after it would go unseen. The pause and the
    // extra delivery give such an event time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player.deliverMessages();
    EXPECT_EQ(log.events, (std::vector<std::string>{"ioError 3003"}));
}

// The script reads as progress arrives; the thread stays within the read-ahead limit
// and waits for the script.
TEST_F(AsyncFileStreamTest, ALargeFileArrivesWholeThroughTheReadAheadWindow) {
    std::string data(100000, '\0');
    // The pattern repeats every 251 bytes, which does not divide a power of two: losing a block of
    // 16384 bytes would shift what follows by 69 places and break the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 % 251);
    write("large.bin", data);
    AsyncFileStream* stream = open("large.bin", kOpenRead, 16384);
    std::string got;
    size_t mostBuffered = 0;
    // Draining the buffer inside the callback is what lets the thread go on: the file is about six
    // times the limit, so without it "complete" would not come.
    log.onProgress = [&] {
        const uint32_t available = stream->bytesAvailable();
        mostBuffered = std::max<size_t>(mostBuffered, available);
        std::string bytes(available, '\0');
        stream->readBytes(bytes.data(), available);
        got += bytes;
    };
    ASSERT_TRUE(pumpUntil("complete"));
    EXPECT_EQ(got, data);
    // A read that starts just under the limit may pass it by up to one chunk.
    EXPECT_LE(mostBuffered, 16384u + AsyncFileStream::kReadChunk);
    for (const std::string& event : log.events)
        EXPECT_EQ(event.find("off the main thread"), std::string::npos);
}

TEST_F(AsyncFileStreamTest, WithNoReadAheadNothingIsReadUntilItIsRaised) {
    write("held.txt", "abc");
    AsyncFileStream* stream = open("held.txt", kOpenRead, 0);
    // An event that should not happen cannot be waited for, so the thread gets a fixed time in
    // which it could wrongly read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    player.deliverMessages();
    EXPECT_EQ(stream->bytesAvailable(), 0u);
    EXPECT_TRUE(log.events.empty()) << testing::PrintToString(log.events);
    stream->setReadAhead(kUnlimited);
    ASSERT_TRUE(pumpUntil("complete"));
    EXPECT_EQ(stream->bytesAvailable(), 3u);
}

TEST_F(AsyncFileStreamTest, QueuedWritesAreWrittenBeforeTheCloseAndReportedAsTheyGo) {
    // The test does not make the out directory; opening with kOpenCreate has to.
    AsyncFileStream* stream = open("out/written.bin", kOpenWrite | kOpenCreate | kOpenTruncate);
    const std::string first(4000, 'a'), second(4000, 'b');
    stream->writeBytes(first.data(), 4000);
    stream->writeBytes(second.data(), 4000);
    stream->close();
    ASSERT_TRUE(pumpUntil("close")) << testing::PrintToString(log.events);
    EXPECT_EQ(contentsOf("out/written.bin"), first + second);
    ASSERT_GE(log.events.size(), 2u);
    // Nothing pending of 2 x 4000 bytes, directly before the close. The size check above keeps the
    // unsigned subtraction from wrapping.
    EXPECT_EQ(log.events[log.events.size() - 2], "outputProgress 0/8000");
}

TEST_F(AsyncFileStreamTest, AppendAndTruncateReachTheFileInOrder) {
    write("log.txt", "start");
    AsyncFileStream* appending = open("log.txt", kOpenWrite | kOpenCreate | kOpenAppend);
    appending->writeBytes("-more", 5);
    EXPECT_THROW(appending->setPosition(0), FileStreamError);
    appending->close();
    ASSERT_TRUE(pumpUntil("close"));
    EXPECT_EQ(contentsOf("log.txt"), "start-more");

    // The log still ends in "close" from the first stream, which would satisfy the next wait
    // before anything was written.
    log.events.clear();
    AsyncFileStream* updating = open("log.txt", kOpenRead | kOpenWrite | kOpenCreate);
    // Without kOpenTruncate the old text stays; position 3 then cuts "start-more" to "sta", which
    // needs both requests carried out in this order.
    updating->setPosition(3);
    updating->truncate();
    updating->close();
    ASSERT_TRUE(pumpUntil("close"));
    EXPECT_EQ(contentsOf("log.txt"), "sta");
}

// Released, the stream's thread is joined and nothing more reaches the target.
TEST_F(AsyncFileStreamTest, AReleasedStreamJoinsItsThreadAndDispatchesNothing) {
    write("small.txt", "0123456789");
    AsyncFileStream* stream = open("small.txt", kOpenRead);
    stream->release();
    EXPECT_TRUE(stream->isFinished());
    // The thread may have posted messages before the release; delivering them now must not reach
    // the log.
    player.deliverMessages();
    EXPECT_TRUE(log.events.empty()) << testing::PrintToString(log.events);
}

}  // namespace
}  // namespace storage
