/*
 * Drives a stream that opens local files by URL and reports what it reads to a recording client.
 * The fixture gives each test a temporary bundle and storage folder, a registry, a player bound to
 * that registry, and a virtual clock. A test writes files, makes a stream over them, opens it,
 * turns the run loop where a reader thread is at work, and compares the client's recorded events.
 * The stream is then released and swept out of the registry, except where a test deletes it
 * itself.
 */
#include "ios/shell/net/CocoaURLStreamProvider.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "base/vmpi/ClockSource.h"
#include "host/foundation/RunLoop.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/ApplicationUrl.h"
#include "tests/ios/URLStreamTestSupport.h"
#include "tests/support/TestTime.h"

namespace ios::testing {
namespace {

// The kernel lists one entry per live thread of the process, so the calling thread is counted too.
size_t threadsOfProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A joined thread's task leaves the process's list a moment after the join returns (the
// kernel wakes the joiner before it releases the task): wait a little for it.
size_t threadsOfProcessSettled(size_t expected) {
    size_t count = threadsOfProcess();
    for (int i = 0; i < 100 && count != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadsOfProcess();
    }
    // After about 100 ms the last count is returned even if it differs, so the caller's comparison
    // reports the mismatch.
    return count;
}

class CocoaURLStreamProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "urlstreamXXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        // mkdtemp replaces the X's in place, so the folder's name can be copied only after the
        // call.
        m_folder = pattern;
        bundle = m_folder + "/Bundle.app";
        storage = m_folder + "/Storage";
        std::filesystem::create_directories(bundle);
        std::filesystem::create_directories(storage);
    }
    // Runs before the fixture's members are destroyed, so the registry is emptied while the player
    // and the clock still exist.
    void TearDown() override {
        m_registry.cancelAll();
        m_registry.removeFinished(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::vector<uint8_t> writeFile(const std::string& path, size_t size) {
        std::vector<uint8_t> bytes(size);
        // The i / 251 term keeps the pattern from repeating every 256 bytes. Byte 0 is 0, but byte
        // 65536 is 5 (65536 * 7 wraps to 0, and 65536 / 251 = 261 wraps to 5), so swapped or
        // repeated blocks of 65536 bytes show up in a comparison.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (size) std::fwrite(bytes.data(), 1, size, file);
        std::fclose(file);
        return bytes;
    }
    // A stream of the registry; the registry deletes it once it is finished.
    CocoaURLStreamProvider* makeStream(const std::string& url, RecordingClient& client) {
        // The lambda takes its own copy of the roots, since this local is gone when the function
        // returns.
        const storage::ApplicationFileRoots::Folders roots{bundle, storage};
        return new CocoaURLStreamProvider(
            m_registry, &m_player, &client, url, [roots](const std::string& text) {
                const storage::ApplicationUrlPath path = storage::ApplicationUrl::realPathOf(text, roots);
                return path.isRefused() ? std::nullopt : std::optional<std::string>(path.nativePath);
            });
    }
    // Runs the test thread's loop on the virtual clock, a millisecond a pass, until the
    // client has heard the end (or ten seconds of real time have gone by).
    void runUntilEnded(RecordingClient& client) {
        host::RunLoop* loop = host::RunLoop::current();
        // The deadline uses real time because the virtual clock moves only when this loop advances
        // it. Running out of time fails nothing here; the caller's checks on the client do that.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!client.ended && std::chrono::steady_clock::now() < deadline) {
            m_clock.advance(kMillisecond);
            // Handed over before run(), so that each pass ends instead of waiting for further
            // work.
            loop->perform([loop] { loop->stop(); });
            loop->run();
        }
    }
    // The stream must not be used after this call: once it is idle, the sweep deletes it.
    void finish(CocoaURLStreamProvider* stream) {
        stream->release();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stream->idle() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        m_registry.removeFinished(nullptr);
    }

    std::string bundle, storage;
    // Must stay declared before m_installed, which refers to it and has to be destroyed first.
    Zunder::VirtualClock m_clock;
    Zunder::ScopedClockSource m_installed{m_clock};

private:
    std::string m_folder;
    Zunder::ASyncManager m_registry;
    MainLoopPlayer m_player{m_registry};
};

TEST_F(CocoaURLStreamProviderTest, LocalFilesArriveWholeInlineUpTo65536BytesAndOnTheMainLoopAbove) {
    struct Case {
        size_t size;
        bool onThread;
        std::vector<std::string> events;
    };
    // Up to 65536 bytes, the end is marked by an empty "data 0"; above that, the last block is
    // followed directly by "complete", even at an exact multiple such as 196608. An empty file
    // reports no length.
    const Case cases[] = {
        {0, false, {"open", "data 0", "complete"}},
        {1, false, {"open", "length 1", "data 1", "data 0", "complete"}},
        {65536, false, {"open", "length 65536", "data 65536", "data 0", "complete"}},
        {65537, true, {"open", "length 65537", "data 65536", "data 1", "complete"}},
        {3 * 65536, true, {"open", "length 196608", "data 65536", "data 65536", "data 65536", "complete"}},
    };
    for (const Case& c : cases) {
        const std::string path = bundle + "/movie" + std::to_string(c.size) + ".swf";
        const std::vector<uint8_t> bytes = writeFile(path, c.size);
        for (const std::string& url :
             {"app:/movie" + std::to_string(c.size) + ".swf", "file://" + path, " FILE://localhost" + path}) {
            RecordingClient client;
            CocoaURLStreamProvider* stream = makeStream(url, client);
            EXPECT_TRUE(stream->open()) << url;
            EXPECT_EQ(stream->readsOnThread(), c.onThread) << url;
            // Checked before the loop has turned: an inline read has already ended inside open(),
            // a threaded one cannot have.
            EXPECT_EQ(client.ended, !c.onThread) << url;
            runUntilEnded(client);
            EXPECT_EQ(client.events, c.events) << url;
            EXPECT_TRUE(client.received == bytes) << url;
            EXPECT_FALSE(client.offThread) << url << ": a call came on the reader thread";
            finish(stream);
        }
    }
}

TEST_F(CocoaURLStreamProviderTest, URLsThatNameNoReadableFileInsideTheirRootFail) {
    // Resolves to a sibling of the bundle folder. The file really exists, so the URLs leading to
    // it fail for leaving the root and not for a missing file.
    const std::string outside = bundle + "/../outside.swf";
    writeFile(outside, 10);
    writeFile(bundle + "/inside.swf", 10);
    std::filesystem::create_symlink(outside, bundle + "/link.swf");
    std::filesystem::create_directories(bundle + "/folder.swf");
    const std::string urls[] = {
        "app:/../outside.swf", "app:/%2E%2E/outside.swf", "app:/link.swf",
        "app:/missing.swf",    "app:/folder.swf",         "file://" + bundle + "/missing.swf",
    };
    for (const std::string& url : urls) {
        RecordingClient client;
        CocoaURLStreamProvider* stream = makeStream(url, client);
        EXPECT_FALSE(stream->open()) << url;
        EXPECT_EQ(client.events, std::vector<std::string>{"error"}) << url;
        finish(stream);
    }
}

// The path is cut at 1023 bytes inside its last name, where a file of the cut name waits.
TEST_F(CocoaURLStreamProviderTest, APathTooLongForItsBufferFailsAndIsNeverCutToAnotherFile) {
    std::string folder = bundle;
    // Each pass adds 201 bytes while the folder stays below the limit. With a limit of 1023, a
    // folder of 700 grows to 901 and stops; the long path is then 1102 bytes, and its cut form
    // keeps 121 of the 200 f's.
    while (folder.size() + 201 < CocoaURLStreamProvider::kMaxPathBytes) {
        folder += "/" + std::string(200, 'd');
        std::filesystem::create_directories(folder);
    }
    const std::string longPath = folder + "/" + std::string(200, 'f');
    ASSERT_GT(longPath.size(), CocoaURLStreamProvider::kMaxPathBytes);
    const std::string cutPath = longPath.substr(0, CocoaURLStreamProvider::kMaxPathBytes);
    ASSERT_EQ(cutPath.rfind('/'), folder.size());
    // The differing sizes, 5 and 7, tell which file was opened.
    writeFile(longPath, 5);
    writeFile(cutPath, 7);
    for (const std::string& url : {"file://" + longPath, "app:/" + longPath.substr(bundle.size() + 1)}) {
        RecordingClient client;
        CocoaURLStreamProvider* stream = makeStream(url, client);
        EXPECT_FALSE(stream->open()) << url;
        EXPECT_EQ(client.events, std::vector<std::string>{"error"}) << url;
        finish(stream);
    }
    // The counterpart: a path of exactly kMaxPathBytes opens, so the failures above come from
    // length alone. Seven bytes arrive inside open(), hence no loop run.
    RecordingClient client;
    CocoaURLStreamProvider* stream = makeStream("file://" + cutPath, client);
    EXPECT_TRUE(stream->open()) << "the cut path itself is short enough";
    EXPECT_EQ(client.received.size(), 7u);
    finish(stream);
}

// A stream deleted while its reader thread still reads leaves no thread behind.
TEST_F(CocoaURLStreamProviderTest, AStreamJoinsItsReaderThreadBeforeItIsFreed) {
    const std::string path = bundle + "/large.swf";
    // 16 MiB is 256 blocks of 65536 bytes, enough to keep the reader busy until the delete.
    writeFile(path, 16 << 20);
    // A thread sanitizer starts a thread of its own at the process's first thread: one
    // made and joined first (and gone from the list) keeps it out of the count.
    pid_t first = 0;
    std::thread([&first] { first = gettid(); }).join();
    const std::string firstTask = "/proc/self/task/" + std::to_string(first);
    for (int i = 0; i < 100 && std::filesystem::exists(firstTask); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t before = threadsOfProcess();
    RecordingClient client;
    CocoaURLStreamProvider* stream = makeStream("file://" + path, client);
    ASSERT_TRUE(stream->open());
    ASSERT_TRUE(stream->readsOnThread());
    EXPECT_FALSE(stream->idle());
    delete stream;
    EXPECT_EQ(threadsOfProcessSettled(before), before);
    // One turn of the loop gives any message still queued its chance to arrive; the client
    // outlives the stream, so a late one would be recorded.
    host::RunLoop* loop = host::RunLoop::current();
    loop->perform([loop] { loop->stop(); });
    loop->run();
    EXPECT_FALSE(client.ended) << "the messages of a deleted stream reach nobody";
}

}  // namespace
}  // namespace ios::testing
