// The asynchronous File operations and the asynchronous FileStream of a player's script
// world: the calls return at once, the player's job thread or the stream's thread does
// the file work, and the events reach the script objects on the player's thread when the
// player delivers its messages.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/jobs/AsyncJobThread.h"
#include "base/net/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

using coreplayer::PlayerErrorId::CallsOutOfSequence;
using coreplayer::PlayerErrorId::DestinationContainsSource;
using coreplayer::PlayerErrorId::FileDoesNotExist;

constexpr ApiVersion kPlayerApiLibraryVersion = 68;

// A player over the world's core, with a registry of asynchronous operations, so that
// it has a message queue and a job thread on demand.
class FileAsyncTest : public WorkerWorldTest {
public:
    // The manager has to be in `globals` before the base set-up, because `createCore` hands
    // `globals` to the player.
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this, kPlayerApiLibraryVersion);
        listeners = std::make_unique<Listeners>(*this);
        // `mkdtemp` writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/file-async-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves symbolic links in the temporary path, so that the file URLs the tests build
        // from `path` have the same spelling as those of a resolved file.
        base = std::filesystem::canonical(pattern).string();
    }
    // The order matters: listeners go while the core still exists, the player gives up its core
    // before it is destroyed, and the directory is deleted last, when the player that worked on it
    // is gone.
    void TearDown() override {
        // The roots are installed through a static call and would outlast the test that set them,
        // so they are cleared for every test.
        storage::ApplicationFileRoots::install({});
        listeners.reset();
        player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
        std::filesystem::remove_all(base);
    }
    // The player gets its collector and globals before the core is built on top of it, and then
    // learns of that core. The raw pointer goes back to the caller, while `player` stays a member
    // so that `TearDown` can end the two in the right order.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        player->attachCollector(collector);
        player->attachGlobals(globals);
        auto* made = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(made);
        return made;
    }

    std::string path(const std::string& name) { return base + "/" + name; }
    void write(const std::string& name, const std::string& bytes) {
        // Creates missing parents, so one call with tree/sub/d.txt builds the whole tree.
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // in the file before any job looks for them.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Makes only the script object; nothing is created on disk, which is how a test gets a File
    // whose file is missing.
    Atom newFile(const std::string& name) {
        return keep(construct(definition("File", "vantor.filesystem"), {text(path(name).c_str())}));
    }
    Atom newStream() { return keep(construct(definition("FileStream", "vantor.filesystem"))); }
    // Only the types named here leave a trace in `events`, so a test that wants to prove the
    // absence of an event has to list its type too.
    void listen(Atom dispatcher, std::initializer_list<const char*> types) {
        for (const char* type : types)
            call(dispatcher, "addEventListener", {text(type), listeners->listener("describer")});
    }
    // The log belongs to the calling thread. An event dispatched on a job's thread would not
    // appear here, so finding one also shows that it came on the player's thread.
    static std::vector<std::string>& events() { return ListenerLog::ofThisThread().descriptions; }
    // Delivers the player's messages until `done` holds, for at most a few seconds.
    bool pumpUntil(const std::function<bool()>& done) {
        // A steady clock keeps the ten-second limit independent of changes to the system time. The
        // condition is tested before the limit, so one that already holds returns true without
        // delivering anything.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->pumpAsyncMessagesIfIdle(1000);
            // The short pause gives the worker threads time to run instead of spinning on an empty
            // queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits for at least `count` events, so more may be there on return; tests that need an exact
    // number keep delivering for a while and then compare the full list.
    bool pumpUntilEvents(size_t count) {
        return pumpUntil([&] { return events().size() >= count; });
    }
    // Delivers for a while, for what must not come.
    void pumpFor(std::chrono::milliseconds span) {
        // Runs for the whole span whatever arrives, since the absence of an event can only be
        // shown by waiting.
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            player->pumpAsyncMessagesIfIdle(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The same number appears twice, in the text after Error # and as errorID, so a comparison
    // with this string checks both.
    static std::string ioError(int32_t errorId) {
        return "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"Error #" +
               std::to_string(errorId) + "\" errorID=" + std::to_string(errorId) + "]";
    }
    static std::string plain(const char* type) {
        return std::string("[Event type=\"") + type + "\" bubbles=false cancelable=false eventPhase=2]";
    }
    static std::string progress(uint64_t loaded, uint64_t total) {
        return "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=" +
               std::to_string(loaded) + " bytesTotal=" + std::to_string(total) + "]";
    }

    // Declared before `player` and therefore destroyed after it, because the player works with
    // these globals.
    coreplayer::CoreGlobals globals;
    std::unique_ptr<coreplayer::CorePlayer> player;
    std::unique_ptr<Listeners> listeners;
    std::string base;
};

// ----- the File's jobs

TEST_F(FileAsyncTest, EachOperationReportsItsResultOnThePlayersThreadAfterReturning) {
    // `start` makes the one asynchronous call, `event` is the complete description of the single
    // event it must lead to, and `after` looks at the disk once that event has come.
    struct Case {
        const char* name;
        std::function<void(FileAsyncTest&, Atom file)> start;
        std::string event;
        std::function<bool(FileAsyncTest&)> after;
    };
    // Used without anything after it, this prefix stands for a listing that found no files.
    const std::string listing =
        "[Event type=\"directoryListing\" bubbles=false cancelable=false "
        "eventPhase=2] files:";
    // Some results are easy to guess wrongly: copying a file onto itself is reported as an ioError
    // event and not raised by the call, and listing a plain file gives an empty listing, whereas
    // listing a missing path is an error.
    const Case cases[] = {
        {"a.txt", [](FileAsyncTest& t, Atom f) { t.call(f, "copyToAsync", {t.newFile("copy.txt")}); },
         plain("complete"), [](FileAsyncTest& t) { return std::filesystem::exists(t.path("copy.txt")); }},
        {"a.txt", [](FileAsyncTest& t, Atom f) { t.call(f, "copyToAsync", {f}); },
         ioError(DestinationContainsSource), nullptr},
        {"b.txt", [](FileAsyncTest& t, Atom f) { t.call(f, "moveToAsync", {t.newFile("moved.txt")}); },
         plain("complete"), [](FileAsyncTest& t) { return !std::filesystem::exists(t.path("b.txt")); }},
        {"c.txt", [](FileAsyncTest& t, Atom f) { t.call(f, "deleteFileAsync"); }, plain("complete"),
         [](FileAsyncTest& t) { return !std::filesystem::exists(t.path("c.txt")); }},
        {"none", [](FileAsyncTest& t, Atom f) { t.call(f, "deleteFileAsync"); }, ioError(FileDoesNotExist),
         nullptr},
        {"tree", [](FileAsyncTest& t, Atom f) { t.call(f, "deleteDirectoryAsync", {kTrueAtom}); },
         plain("complete"), [](FileAsyncTest& t) { return !std::filesystem::exists(t.path("tree")); }},
        {"dir", [](FileAsyncTest& t, Atom f) { t.call(f, "getDirectoryListingAsync"); },
         listing + " file://" + path("dir/e.txt"), nullptr},
        {"a.txt", [](FileAsyncTest& t, Atom f) { t.call(f, "getDirectoryListingAsync"); }, listing, nullptr},
        {"none", [](FileAsyncTest& t, Atom f) { t.call(f, "getDirectoryListingAsync"); },
         ioError(FileDoesNotExist), nullptr},
    };
    // The files are written again for each case because earlier cases move or delete them; b.txt,
    // for example, is gone after the move.
    for (const Case& c : cases) {
        write("a.txt", "a");
        write("b.txt", "b");
        write("c.txt", "c");
        write("tree/sub/d.txt", "d");
        write("dir/e.txt", "e");
        events().clear();
        Atom file = newFile(c.name);
        listen(file, {"complete", "ioError", "directoryListing"});
        c.start(*this, file);
        // Holds even if the job has already finished its work, since events are dispatched only
        // when messages are delivered, and that has not happened yet.
        EXPECT_TRUE(events().empty()) << c.event;
        ASSERT_TRUE(pumpUntilEvents(1)) << c.event;
        // Leaves time for a second event to show up, so that the comparison below proves there was
        // exactly one.
        pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(events(), std::vector<std::string>{c.event}) << c.name;
        // A case given nullptr has an empty function here, and calling that would throw.
        if (c.after) {
            EXPECT_TRUE(c.after(*this)) << c.event;
        }
    }
}

TEST_F(FileAsyncTest, AFileHasOneJobAtATimeAndACancelledJobReportsNothing) {
    write("a.txt", "a");
    Atom file = newFile("a.txt");
    listen(file, {"complete", "ioError", "directoryListing"});
    // The thread is made on demand: there is none until the first asynchronous operation starts.
    EXPECT_EQ(player->asyncMessageOwner.jobThread(), nullptr);
    call(file, "getDirectoryListingAsync");
    EXPECT_NE(player->asyncMessageOwner.jobThread(), nullptr);
    // No messages are delivered inside this loop, so the listing has not reported yet and the File
    // still counts as busy for all three calls.
    for (const char* name : {"getDirectoryListingAsync", "deleteFileAsync", "moveToTrashAsync"}) {
        const Raised error = raised([&] { call(file, name); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << name;
        EXPECT_EQ(error.errorId, CallsOutOfSequence) << name;
    }
    // Cancelling frees the File at once, so the delete that follows is accepted without an error;
    // it is then cancelled as well.
    call(file, "cancel");
    call(file, "deleteFileAsync");
    call(file, "cancel");
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(events().empty());
    // The cancelled delete may have run; a job started after it reports.
    call(file, "getDirectoryListingAsync");
    ASSERT_TRUE(pumpUntilEvents(1));
    // Checks the number and not the kind of event: if the cancelled delete removed a.txt the
    // listing ends in an error, otherwise in an empty listing.
    EXPECT_EQ(events().size(), 1u);
}

// The Files of an asynchronous listing keep their directory's root and flags, as those
// of the synchronous listing do: one listed under the storage directory is still named
// by an "app-storage:" URL and checked as a file of that directory.
TEST_F(FileAsyncTest, TheFilesOfAnAsynchronousListingKeepTheirDirectorysRoot) {
    write("bundle/x", "x");
    write("store/d/e.txt", "e");
    // The second root is the storage directory, so app-storage:/d below means store/d under the
    // test's directory.
    storage::ApplicationFileRoots::install({path("bundle"), path("store")});
    Atom directory = keep(construct(definition("File", "vantor.filesystem"), {text("app-storage:/d")}));
    listen(directory, {"directoryListing", "ioError"});
    call(directory, "getDirectoryListingAsync");
    ASSERT_TRUE(pumpUntilEvents(1));
    // A listing that lost the root would name the same file with a file URL, as the dir case of
    // the earlier test does.
    EXPECT_EQ(events(),
              std::vector<std::string>{"[Event type=\"directoryListing\" bubbles=false "
                                       "cancelable=false eventPhase=2] files: app-storage:/d/e.txt"});
}

// ----- the asynchronous stream

TEST_F(FileAsyncTest, AnAsynchronousStreamReadsAheadWithProgressThenClosesWithAnEvent) {
    const std::string bytes(20000, 'x');
    write("big.bin", bytes);
    Atom stream = newStream();
    listen(stream, {"progress", "complete", "close", "ioError"});
    call(stream, "openAsync", {newFile("big.bin"), text("read")});
    // The number of progress events depends on how the reads are split up, so the wait is for
    // complete as the latest event and not for a fixed count.
    ASSERT_TRUE(pumpUntil([&] { return !events().empty() && events().back() == plain("complete"); }));
    ASSERT_GE(events().size(), 2u) << testing::PrintToString(events());
    // The event just before complete must already report all 20000 bytes.
    EXPECT_EQ(events()[events().size() - 2], progress(20000, 20000));
    // Covers all events but the last. Searching backwards from position 0 finds the text only at
    // the very start, so this is a prefix test.
    for (size_t i = 0; i + 1 < events().size(); ++i)
        EXPECT_EQ(events()[i].rfind("[ProgressEvent", 0), 0u) << events()[i];
    EXPECT_EQ(core->toInt32(get(stream, "bytesAvailable")), 20000);
    // The data was read ahead, so this returns directly; the position moves to 1 with the one byte
    // taken.
    EXPECT_EQ(core->toInt32(call(stream, "readUnsignedByte")), 'x');
    EXPECT_EQ(core->toNumber(get(stream, "position")), 1.0);
    events().clear();
    // Closing is asynchronous as well: the event has to be waited for, and a read after it raises
    // an error as on a stream that was never opened.
    call(stream, "close");
    ASSERT_TRUE(pumpUntilEvents(1));
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(events(), std::vector<std::string>{plain("close")});
    EXPECT_EQ(raised([&] { call(stream, "readByte"); }).errorId, coreplayer::PlayerErrorId::StreamNotOpen);
}

TEST_F(FileAsyncTest, AnAsynchronousStreamWritesWhatItQueuedBeforeItCloses) {
    Atom stream = newStream();
    listen(stream, {"outputProgress", "close", "ioError"});
    // The directory out does not exist yet, so the open has to create it along with the file.
    call(stream, "openAsync", {newFile("out/written.bin"), text("write")});
    call(stream, "writeUTFBytes", {text("hello")});
    call(stream, "writeUTFBytes", {text(" there")});
    // Called right after the writes, with no messages delivered in between, so the close has to
    // wait for the queued bytes.
    call(stream, "close");
    ASSERT_TRUE(pumpUntil([&] { return !events().empty() && events().back() == plain("close"); }));
    // The last report before close shows nothing pending and 11 bytes in total: 5 for the first
    // text and 6 for the second, with its leading space.
    EXPECT_EQ(events()[events().size() - 2],
              "[OutputProgressEvent type=\"outputProgress\" bubbles=false cancelable=false eventPhase=2 "
              "bytesPending=0 bytesTotal=11]");
    std::ifstream in(path("out/written.bin"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello there");
}

TEST_F(FileAsyncTest, AnAsynchronousOpenOfAMissingFileEndsWithAnIOErrorAndNoClose) {
    Atom stream = newStream();
    listen(stream, {"progress", "complete", "close", "ioError"});
    call(stream, "openAsync", {newFile("missing.bin"), text("read")});
    ASSERT_TRUE(pumpUntilEvents(1));
    // The error may be only the first event to arrive; this wait would let a close or complete
    // that follows it be seen.
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(events(), std::vector<std::string>{ioError(FileDoesNotExist)});
}

// A stream replaced mid-read is released: its thread is joined at once and nothing more
// of it is dispatched; the registry deletes it.
TEST_F(FileAsyncTest, AStreamReleasedMidReadDispatchesNothingMore) {
    // One mebibyte, so that the first event can arrive while there is still data left to read.
    write("big.bin", std::string(1 << 20, 'y'));
    write("small.bin", "z");
    Atom stream = newStream();
    listen(stream, {"progress", "complete", "close", "ioError"});
    call(stream, "openAsync", {newFile("big.bin"), text("read")});
    ASSERT_TRUE(pumpUntilEvents(1));
    // Opens synchronously on the same script object, which replaces the stream still reading
    // big.bin.
    call(stream, "open", {newFile("small.bin"), text("read")});
    // Counted after the new open has returned, so events dispatched before the replacement are not
    // held against it.
    const size_t seen = events().size();
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(events().size(), seen);
    // The byte has to come from small.bin; a y would mean that data of the replaced stream is
    // still being served.
    EXPECT_EQ(core->toInt32(call(stream, "readUnsignedByte")), 'z');
}

}  // namespace
}  // namespace Quenvar
