/*
 * Tests the life of a file reference under its manager: dialogs, loads, saves, downloads and file
 * lists, all answered by scripted dialogs on real temporary files. Worker threads read and write
 * the files, but events appear only while the test polls the manager, as a frame loop would. A
 * recording file reference stores its events and bytes for comparison. The manager owns the
 * references, so the raw pointers in the tests last until it removes them or goes itself. An
 * operation usually takes three steps: begin it, start its thread, and show its dialog.
 */
#include "net/fileref/FileReference.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/uikit/FileDialogs.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/MultipleFileBrowse.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/RecordingFileReference.h"

namespace filereftest {

using net::FileEvent;
using net::FileOperation;
using net::FileReference;
using net::FileReferenceManager;
using nettest::RecordingFileReference;

// An accepted answer with a single path, for the open and directory dialogs. Save dialogs take
// their target from another field, filled by the function below.
host::FileDialogAnswer selecting(const std::string& path) {
    host::FileDialogAnswer answer;
    answer.paths = {path};
    return answer;
}

host::FileDialogAnswer savingTo(const std::string& path, uint32_t handle = 1) {
    host::FileDialogAnswer answer;
    answer.saveTarget = std::make_shared<host::SavedFileChoice>(path, handle);
    return answer;
}

// The user's refusal. It differs from an accepted answer without a usable path: a directory dialog
// reports the refusal one poll earlier.
host::FileDialogAnswer refusing() {
    host::FileDialogAnswer answer;
    answer.accepted = false;
    return answer;
}

// The second term keeps the pattern from repeating every 256 bytes, so swapped or repeated chunks
// show up. Byte 0 is 0, for instance, while byte 524288, the first of the second 512 KB chunk, is
// 40: the product contributes 0 and 524288 / 251 = 2088 leaves 40.
std::vector<uint8_t> patternBytes(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class FileReferenceTest : public Zunder::HeapTest {
protected:
    void SetUp() override {
        initHeap();
        // Must be a writable array, since mkdtemp replaces the X characters in place with the name
        // it has made.
        char pattern[] = "/tmp/filereference-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        // The manager goes first, and with it the file references it owns, so that none of them
        // still works on the folder or the heap when those are taken down. A test may have reset
        // it already; doing so again does nothing.
        manager.reset();
        std::filesystem::remove_all(directory);
        HeapTest::TearDown();
    }

    // Hands the new object to the manager and returns a plain pointer to it, so nothing here may
    // delete it. The cast back is valid because the object adopted is of exactly this type.
    RecordingFileReference* make(uint32_t swfVersion = 10) {
        auto* fileReference = static_cast<RecordingFileReference*>(
            manager->adopt(std::make_unique<RecordingFileReference>(manager.get())));
        net::FileCaller caller;
        caller.known = true;
        // This address reappears in the tests: security errors quote it as their first argument.
        caller.url = "http://movie.test/m.swf";
        caller.swfVersion = swfVersion;
        fileReference->setCaller(caller);
        return fileReference;
    }
    std::string writeFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = directory + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Polls as frames would until `done` holds (a generous real-time limit: the threads
    // run on real time).
    template <typename Done>
    bool pollUntil(Done done) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is looked at before the first poll; if it holds already, no poll happens
        // and no further event can arrive.
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            manager->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Looks through all events recorded so far, so an event that is no longer the last one still
    // counts.
    bool pollUntilEvent(RecordingFileReference* fileReference, const std::string& type) {
        return pollUntil([&] {
            for (const FileEvent& event : fileReference->events)
                if (event.type == type) return true;
            return false;
        });
    }
    // Selects `path` for the file reference through a scripted open dialog.
    void select(RecordingFileReference* fileReference, const std::string& path) {
        // The answer has to be scripted before the dialog starts. Two polls follow, as one fetches
        // the result and the next reports it. The events are cleared at the end so that a test
        // sees only those of its own operation, and "select" has by then ended the browse, which
        // lets the next operation begin. A failed assertion here leaves only this helper, not the
        // test that called it.
        dialogs.scriptAnswer(selecting(path));
        ASSERT_TRUE(fileReference->beginOperation(FileOperation::BrowseOrUpload));
        ASSERT_TRUE(manager->browse(fileReference, {}));
        manager->poll();
        manager->poll();
        ASSERT_EQ(fileReference->eventTypes(), std::vector<std::string>{"select"});
        fileReference->events.clear();
    }
    // Starts the save thread before the dialog: the thread waits for the target that the dialog
    // brings. Both calls need the bytes and the answer to be in place. Nothing is reported until
    // the caller polls.
    void startSave(RecordingFileReference* fileReference, std::vector<uint8_t> bytes,
                   host::FileDialogAnswer answer) {
        fileReference->source = std::move(bytes);
        dialogs.scriptAnswer(std::move(answer));
        ASSERT_TRUE(fileReference->beginOperation(FileOperation::Save));
        ASSERT_TRUE(fileReference->startSave());
        ASSERT_TRUE(manager->save(fileReference, "out.bin"));
    }

    // The dialogs are declared before the manager because it is constructed with a reference to
    // them, and so that they are destroyed after it.
    std::string directory;
    host::FileDialogs dialogs;
    std::unique_ptr<FileReferenceManager> manager = std::make_unique<FileReferenceManager>(dialogs);
};

// Each status becomes its event and either ends the operation or leaves it recorded;
// the error events carry their ids and the URLs.
TEST_F(FileReferenceTest, StatusesBecomeEventsAndEndTheOperationOrNot) {
    struct Case {
        int code, detail;
        const char* type;  // "" for no event
        uint32_t errorId;
        bool ends;
    };
    // The detail matters only for some codes. Code 4 gives an ioError for -7 and a securityError
    // for -6, and ends silently for -3; code 7 with -6 is a securityError with another id. Codes 0
    // and 2 both report "select", but only 0 ends the operation.
    const Case cases[] = {
        {0, 0, "select", 0, true},      {1, 0, "cancel", 0, true},
        {2, 0, "select", 0, false},     {3, 0, "open", 0, false},
        {4, -7, "ioError", 2038, true}, {4, -6, "securityError", 2048, true},
        {4, -3, "", 0, true},           {5, 0, "complete", 0, true},
        {6, 0, "open", 0, false},       {7, -6, "securityError", 2049, true},
        {7, -1, "", 0, true},           {8, 0, "", 0, false},
    };
    for (const Case& c : cases) {
        RecordingFileReference* fileReference = make();
        fileReference->setUrl("http://files.test/up");
        // An operation has to be under way, or there would be nothing for the status to end.
        ASSERT_TRUE(fileReference->beginOperation(FileOperation::Download));
        fileReference->dispatchStatus(c.code, c.detail);
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.detail));
        if (*c.type == 0) {
            EXPECT_TRUE(fileReference->events.empty());
        } else {
            ASSERT_EQ(fileReference->events.size(), 1u);
            const FileEvent& event = fileReference->events[0];
            EXPECT_EQ(event.type, c.type);
            EXPECT_EQ(event.errorId, c.errorId);
            if (event.type == "ioError") {
                EXPECT_EQ(event.text, "http://files.test/up");
            }
            if (event.type == "securityError") {
                EXPECT_EQ(event.messageArguments,
                          (std::vector<std::string>{"http://movie.test/m.swf", "http://files.test/up"}));
            }
        }
        EXPECT_EQ(fileReference->operation() == FileOperation::None, c.ends);
        // Beginning another operation succeeds only if the status has ended the first, so this
        // checks the same rule through the guard that callers meet.
        EXPECT_EQ(fileReference->beginOperation(FileOperation::Load), c.ends);
    }
}

TEST_F(FileReferenceTest, OneOperationAtATimePerFileReferenceButTwoReferencesMayEachRunOne) {
    RecordingFileReference* first = make();
    RecordingFileReference* second = make();
    EXPECT_TRUE(first->beginOperation(FileOperation::Load));
    EXPECT_FALSE(first->beginOperation(FileOperation::Save));
    EXPECT_TRUE(second->beginOperation(FileOperation::Save));
    // Ending the operation frees this reference for any other kind; the one running on the second
    // reference has no influence.
    first->endOperation();
    EXPECT_TRUE(first->beginOperation(FileOperation::Download));
}

// Without a scripted answer every dialog ends as the phone's do: a browse fetches an empty
// result at the first poll and reports "cancel" at the second, a save reports "cancel" at
// the first. An accepted dialog fetches its result at one poll and reports "select" at the
// next; the dialog may wait on its own thread.
TEST_F(FileReferenceTest, DialogsReportTheirOutcomeAtTheirPoll) {
    struct Case {
        const char* name;
        bool save, scripted, onThread;
        // One inner list for each poll, holding the event types recorded up to and including that
        // poll.
        std::vector<std::vector<std::string>> eventsPerPoll;
    };
    const Case cases[] = {
        {"browse unanswered", false, false, false, {{}, {"cancel"}}},
        {"browse answered", false, true, false, {{}, {"select"}}},
        {"browse answered on a thread", false, true, true, {{}, {"select"}}},
        {"save unanswered", true, false, false, {{"cancel"}}},
        {"save answered", true, true, false, {{}, {"select"}}},
        {"save answered on a thread", true, true, true, {{}, {"select"}}},
    };
    std::string chosen = writeFixture("chosen.txt", {1, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.setDialogNeedsThread(c.onThread);
        RecordingFileReference* fileReference = make();
        if (c.scripted) {
            dialogs.scriptAnswer(c.save ? savingTo(directory + "/saved.bin") : selecting(chosen));
        }
        if (c.save) {
            // The save must be started before its dialog, as its thread takes over the chosen
            // target.
            ASSERT_TRUE(fileReference->startSave());
            ASSERT_TRUE(manager->save(fileReference, "saved.bin"));
        } else {
            ASSERT_TRUE(manager->browse(fileReference, {{"Text", "*.txt", ""}}));
        }
        // A second dialog is refused while one is current, even for another file reference.
        EXPECT_FALSE(manager->browse(make(), {}));
        // A chosen save target lets the save go on (its "complete" may come in the poll that
        // reported "select"), so only the events up to the dialog's are compared.
        auto dialogEvents = [&](size_t count) {
            std::vector<std::string> types = fileReference->eventTypes();
            types.resize(std::min(types.size(), count));
            return types;
        };
        if (c.onThread) {
            // With a dialog thread the number of polls until the result is not fixed, so only the
            // final event is compared.
            ASSERT_TRUE(pollUntil([&] { return !fileReference->events.empty(); }));
            EXPECT_EQ(dialogEvents(1), c.eventsPerPoll.back());
        } else {
            for (const auto& expected : c.eventsPerPoll) {
                manager->poll();
                // A browse is given room for one event more than expected, so that a surplus event
                // makes the comparison fail. A save gets no such room, because its own events may
                // follow in the same poll.
                EXPECT_EQ(dialogEvents(expected.size() + (c.save ? 0 : 1)), expected);
            }
        }
        EXPECT_FALSE(manager->dialogCurrent());
        if (c.scripted && !c.save) {
            EXPECT_EQ(fileReference->path(), chosen);
            EXPECT_EQ(fileReference->name(), "chosen.txt");
            // 3 is the upload and the load permission together; a file chosen in a dialog gets
            // both.
            EXPECT_EQ(fileReference->flags(), 3);
            // The file reference just chosen stands at the front of the active list, ahead of
            // those from earlier cases.
            EXPECT_EQ(manager->active().front(), fileReference);
            uint32_t size = 0;
            EXPECT_TRUE(fileReference->getSize(size));
            EXPECT_EQ(size, 3u);
        }
        // Stops a save that may still be running before the next case starts.
        fileReference->cancel();
    }
    std::vector<std::string> calls = dialogs.takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "open [Text|*.txt]");
    // Index 3 is the fourth case, so the browses refused while a dialog was current have left no
    // entry among the calls.
    EXPECT_EQ(calls[3], "save saved.bin");
}

// Loads hand the file over in 512 KB chunks behind an empty first one: "open" once,
// "progress" for each chunk of a non-empty file, then "complete", and the byte array
// holds the file.
TEST_F(FileReferenceTest, LoadDeliversTheFileChunkByChunk) {
    struct Case {
        size_t length;
        std::vector<std::string> events;
        std::vector<double> progress;
    };
    // 1 MB is two full chunks, which with the empty first one makes three reports: 0, 524288 and
    // 1048576. One byte more than 512 KB also makes three, the last chunk holding a single byte.
    // An empty file opens and completes without any progress.
    const Case cases[] = {
        {0, {"open", "complete"}, {}},
        {1 << 20, {"open", "progress", "progress", "progress", "complete"}, {0, 524288, 1 << 20}},
        {524289, {"open", "progress", "progress", "progress", "complete"}, {0, 524288, 524289}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> bytes = patternBytes(c.length);
        RecordingFileReference* fileReference = make();
        select(fileReference, writeFixture("in-" + std::to_string(c.length), bytes));
        ASSERT_TRUE(fileReference->beginOperation(FileOperation::Load));
        ASSERT_TRUE(fileReference->startLoad());
        ASSERT_TRUE(pollUntilEvent(fileReference, "complete"));
        EXPECT_EQ(fileReference->eventTypes(), c.events);
        std::vector<double> progress;
        for (const FileEvent& event : fileReference->events)
            if (event.type == "progress") {
                progress.push_back(event.bytesLoaded);
                EXPECT_EQ(event.bytesTotal, double(c.length));
            }
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(fileReference->data, bytes);
        EXPECT_TRUE(fileReference->loadFinished());
        EXPECT_EQ(fileReference->operation(), FileOperation::None);
        // The pins may be released a little after "complete", so they are awaited rather than
        // checked at once.
        ASSERT_TRUE(pollUntil([&] { return fileReference->pins == 0; }));
    }
}

TEST_F(FileReferenceTest, LoadFailuresEndInIoErrorAndEndTheOperation) {
    std::string present = writeFixture("present", patternBytes(100));
    struct Case {
        const char* name;
        bool removeFile, refuseResize;
    };
    for (const Case& c :
         {Case{"missing file", true, false}, Case{"byte array refuses its length", false, true}}) {
        SCOPED_TRACE(c.name);
        RecordingFileReference* fileReference = make();
        select(fileReference, present);
        // The file disappears only after it was selected, so the failure belongs to the load and
        // not to the dialog.
        if (c.removeFile) std::filesystem::rename(present, present + ".gone");
        fileReference->refuseResize = c.refuseResize;
        ASSERT_TRUE(fileReference->beginOperation(FileOperation::Load));
        ASSERT_TRUE(fileReference->startLoad());
        ASSERT_TRUE(pollUntilEvent(fileReference, "ioError"));
        // No "open" may come before the error, even where the file itself could be read and only
        // the byte array refuses.
        EXPECT_EQ(fileReference->eventTypes(), std::vector<std::string>{"ioError"});
        EXPECT_EQ(fileReference->events[0].errorId, 2038u);
        EXPECT_EQ(fileReference->operation(), FileOperation::None);
        EXPECT_FALSE(fileReference->loadFinished());
        // Put back because the next case selects the same file.
        if (c.removeFile) std::filesystem::rename(present + ".gone", present);
    }
}

TEST_F(FileReferenceTest, LoadIsRefusedWhileTheLoadThreadStillRuns) {
    RecordingFileReference* fileReference = make();
    select(fileReference, writeFixture("big", patternBytes(3 << 20)));
    ASSERT_TRUE(fileReference->startLoad());
    // Unpolled, the thread waits for its first chunk to be taken.
    EXPECT_FALSE(fileReference->startLoad());
    // The cancel has to be finished when it returns, or the load started on the next line would be
    // refused like the one above.
    fileReference->cancel();
    EXPECT_TRUE(fileReference->startLoad());
    ASSERT_TRUE(pollUntilEvent(fileReference, "complete"));
    // Exactly 3 MB: the cancelled load must not have left bytes in front of those of the second
    // one.
    EXPECT_EQ(fileReference->data.size(), size_t(3 << 20));
}

// Saves write the byte array to the chosen file byte for byte; "open" comes with the
// first bytes handed over, "progress" with each chunk.
TEST_F(FileReferenceTest, SaveWritesTheByteArrayToTheChosenFile) {
    struct Case {
        size_t length;
        std::vector<std::string> events;
    };
    // The last size is two chunks of 512 KB and 7 bytes, hence three progress events. Without
    // bytes there is nothing to hand over, so an empty save goes from "select" straight to
    // "complete", and still has to complete.
    const Case cases[] = {
        {0, {"select", "complete"}},
        {10, {"select", "open", "progress", "complete"}},
        {(1 << 20) + 7, {"select", "open", "progress", "progress", "progress", "complete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string target = directory + "/saved-" + std::to_string(c.length);
        RecordingFileReference* fileReference = make();
        startSave(fileReference, patternBytes(c.length), savingTo(target));
        ASSERT_TRUE(pollUntilEvent(fileReference, "complete"));
        EXPECT_EQ(fileReference->eventTypes(), c.events);
        // The pattern is made anew because the first copy was moved into the file reference.
        EXPECT_EQ(readFileBytes(target), patternBytes(c.length));
        EXPECT_EQ(fileReference->name(), "saved-" + std::to_string(c.length));
        EXPECT_EQ(fileReference->operation(), FileOperation::None);
        ASSERT_TRUE(pollUntil([&] { return fileReference->pins == 0; }));
    }
}

TEST_F(FileReferenceTest, ACancelledSaveDialogReportsCancelAndWritesNothing) {
    RecordingFileReference* fileReference = make();
    startSave(fileReference, patternBytes(1000), refusing());
    manager->poll();
    // The cancel is due at the poll above. These further frames give the save thread time, so that
    // a late event or a file written in spite of the cancel would be noticed.
    for (int frame = 0; frame < 20; ++frame) {
        manager->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(fileReference->eventTypes(), std::vector<std::string>{"cancel"});
    // This test writes no fixture, so any entry in the folder would come from the save.
    EXPECT_TRUE(std::filesystem::is_empty(directory));
    EXPECT_EQ(fileReference->operation(), FileOperation::None);
}

TEST_F(FileReferenceTest, ASaveThatCannotOpenItsFileEndsInIoError) {
    RecordingFileReference* fileReference = make();
    // The dialog itself succeeds, hence "select" first; the missing folders make opening the
    // target fail afterwards.
    startSave(fileReference, patternBytes(1000), savingTo(directory + "/no/such/folder/out"));
    ASSERT_TRUE(pollUntilEvent(fileReference, "ioError"));
    EXPECT_EQ(fileReference->eventTypes(), (std::vector<std::string>{"select", "ioError"}));
    EXPECT_EQ(fileReference->events[1].errorId, 2038u);
    EXPECT_EQ(fileReference->operation(), FileOperation::None);
}

// A cancel, or the file reference's end, while a thread waits for the main thread or
// for the dialog returns at once and leaves no thread behind.
TEST_F(FileReferenceTest, CancelAndRemovalStopTheThreadsWithoutWaitingOutTheirLimit) {
    auto started = std::chrono::steady_clock::now();
    RecordingFileReference* loading = make();
    select(loading, writeFixture("big", patternBytes(2 << 20)));
    // Nothing polls from here on, so the load thread is left waiting for the main thread to take
    // its chunk.
    ASSERT_TRUE(loading->startLoad());
    RecordingFileReference* saving = make();
    saving->source = patternBytes(2 << 20);
    ASSERT_TRUE(saving->startSave());  // its dialog never starts: the thread waits for it
    loading->cancel();
    saving->cancel();
    // Neither cancel may report anything: the caller asked for it and needs no event.
    EXPECT_TRUE(loading->events.empty());
    EXPECT_TRUE(saving->events.empty());
    RecordingFileReference* removed = make();
    removed->source = patternBytes(10);
    ASSERT_TRUE(removed->startSave());
    // The pointer must not be used after this. Removing the reference has to end its waiting
    // thread as well, which the count of running threads confirms.
    manager->remove(removed);
    EXPECT_EQ(manager->runningFileThreads(), 0);
    // The limit covers the whole test, including the selection at its start; a thread left to wait
    // out its own time would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(FileReferenceTest, AFileReferenceWhoseScriptObjectIsGoneLeavesAtThePoll) {
    RecordingFileReference* kept = make();
    RecordingFileReference* gone = make();
    select(kept, writeFixture("a", {1}));
    select(gone, writeFixture("b", {2}));
    // Stands for a script object that has been collected; the manager finds out at its next poll.
    gone->alive = false;
    manager->poll();
    // From here on this pointer serves only as an address to look up.
    EXPECT_FALSE(manager->knows(gone));
    EXPECT_TRUE(manager->knows(kept));
    EXPECT_EQ(manager->active(), std::vector<FileReference*>{kept});
}

TEST_F(FileReferenceTest, AFileReferenceRemovedDuringItsDialogIsForgottenByTheDialog) {
    RecordingFileReference* fileReference = make();
    dialogs.scriptAnswer(selecting(writeFixture("a", {1})));
    ASSERT_TRUE(manager->browse(fileReference, {}));
    manager->remove(fileReference);
    // These are the two polls that would fetch the result and report it; with the reference gone
    // they must merely close the dialog.
    manager->poll();
    manager->poll();
    EXPECT_FALSE(manager->dialogCurrent());
    EXPECT_TRUE(manager->active().empty());
}

TEST_F(FileReferenceTest, AManagerThatGoesFirstTellsTheLivingFileReferences) {
    RecordingFileReference* loading = make();
    // Lives outside the manager, because the watching objects are destroyed with it and could not
    // be asked afterwards.
    std::vector<bool> told;
    // The recording objects go with the manager; what they saw is read just before.
    struct Watch final : FileReference {
        std::vector<bool>& told;
        bool alive;
        Watch(FileReferenceManager* manager, std::vector<bool>& told, bool alive)
            : FileReference(manager), told(told), alive(alive) {}
        bool scriptObjectAlive() const override { return alive; }
        void deliverEvent(const FileEvent&) override {}
        // Records whether this object's script side was alive, so the single true expected below
        // proves that the dead one was not told.
        void managerGone() override { told.push_back(alive); }
        bool resizeLoadTarget(uint32_t) override { return true; }
        void appendToLoadTarget(const uint8_t*, size_t) override {}
        uint32_t saveSourceLength() override { return 0; }
        void copyFromSaveSource(uint32_t, uint8_t*, uint32_t) override {}
    };
    manager->adopt(std::make_unique<Watch>(manager.get(), told, true));
    manager->adopt(std::make_unique<Watch>(manager.get(), told, false));
    // Leaves a load thread running, so the manager has to cope with unfinished work while it goes.
    ASSERT_TRUE(loading->startLoad());
    manager.reset();
    EXPECT_EQ(told, std::vector<bool>{true});
}

}  // namespace filereftest

namespace filereftest {

TEST(FileReferenceManagerNames, AFileNameRefusesControlCharactersAndTheReservedOnes) {
    // Two dots and names outside ASCII are accepted: the check looks for forbidden characters and
    // does not judge what a name means as a path.
    for (const char* name : {"a.txt", "report 2024.pdf", "..", "été.txt"})
        EXPECT_TRUE(FileReferenceManager::isValidFileName(name)) << name;
    // Each name holds one kind of forbidden character, so a failure points to the rule that broke.
    for (const char* name :
         {"a/b", "a\\b", "c:d", "*", "why?", "\"q\"", "<a>", "50%", "a|b", "tab\there", "\x1f"})
        EXPECT_FALSE(FileReferenceManager::isValidFileName(name)) << name;
}

// A download offers the URL's last component (without its query) when no name is given,
// and starts its save dialog only for an HTTP or HTTPS URL.
TEST_F(FileReferenceTest, ADownloadOffersItsNameOrRefusesWithItsCode) {
    struct Case {
        const char* url;
        const char* name;
        int result;
        const char* offered;  // the save dialog's call, or "" for none
        const char* resolved;
    };
    // 1 means that the save dialog was started. -3 comes from a URL that ends in a slash and
    // offers no name, and -2 from a scheme other than HTTP or HTTPS. For -4 the last component is
    // taken as it stands: "a%20b.txt" still holds a percent sign, which is not allowed in a file
    // name. A relative URL is resolved against the movie's address.
    const Case cases[] = {
        {"http://files.test/get/a.txt?x=1", "", 1, "save a.txt", "http://files.test/get/a.txt?x=1"},
        {"https://files.test/", "report.txt", 1, "save report.txt", "https://files.test/"},
        {"relative/b.bin", "", 1, "save b.bin", "http://movie.test/relative/b.bin"},
        {"http://files.test/get/", "", -3, "", ""},
        {"http://files.test/get/a%20b.txt", "", -4, "", ""},
        {"file:///etc/passwd", "", -2, "", ""},
        {"ftp://files.test/x.bin", "", -2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingFileReference* fileReference = make();
        EXPECT_EQ(manager->download(fileReference, c.url, "http://movie.test/m.swf", c.name), c.result);
        // Taking the calls also empties the record, so each case sees only its own.
        std::vector<std::string> calls = dialogs.takeCalls();
        EXPECT_EQ(calls, *c.offered ? std::vector<std::string>{c.offered} : std::vector<std::string>{});
        if (c.result == 1) {
            EXPECT_EQ(fileReference->url(), c.resolved);
            // The unanswered save dialog ends with this poll, which frees the manager for the next
            // case.
            manager->poll();
            EXPECT_EQ(fileReference->eventTypes(), std::vector<std::string>{"cancel"});
        }
    }
    // Keeps a dialog current, so that a download with a perfectly good URL is refused for that
    // reason alone.
    ASSERT_TRUE(manager->browse(make(), {}));
    EXPECT_EQ(manager->download(make(), "http://files.test/a.txt", "", ""),
              FileReferenceManager::kDialogBusy);
}

// A file list whose files are recording file references of the manager.
class RecordingFileList final : public net::FileListOwner {
public:
    explicit RecordingFileList(FileReferenceManager& manager) : m_manager(manager) {}
    FileReference* addFile(const std::string& path) override {
        auto* made = static_cast<RecordingFileReference*>(
            m_manager.adopt(std::make_unique<RecordingFileReference>(&m_manager)));
        made->setFile(path, FileReference::kMayUpload | FileReference::kMayLoad);
        // Plain pointers, as the manager owns the files. The path is taken without a check, so a
        // skipped path must have been dropped before this method is called.
        files.push_back(made);
        return made;
    }
    size_t fileCount() const override { return files.size(); }
    FileReference* file(size_t index) const override { return files.at(index); }
    void notifyList(int code) override { outcomes.push_back(code); }

    std::vector<RecordingFileReference*> files;
    std::vector<int> outcomes;

private:
    FileReferenceManager& m_manager;
};

// Every selected path becomes a file of the list, made active; a path the list cannot
// take is skipped, and a list that has gone is told nothing.
TEST_F(FileReferenceTest, AMultipleFileDialogFillsItsListOrForgetsIt) {
    host::FileDialogAnswer answer;
    // The empty path in the middle must be left out without ending the list: two files are
    // expected from three paths.
    answer.paths = {directory + "/a.txt", "", directory + "/b.txt"};
    dialogs.scriptAnswer(answer);
    auto list = std::make_shared<RecordingFileList>(*manager);
    ASSERT_TRUE(manager->browseMultiple(list, {{"Text", "*.txt", ""}}));
    EXPECT_FALSE(manager->browseMultiple(list, {}));
    EXPECT_TRUE(pollUntil([&] { return !list->outcomes.empty(); }));
    EXPECT_EQ(list->outcomes, std::vector<int>({FileReference::kSelected}));
    ASSERT_EQ(list->files.size(), 2u);
    EXPECT_EQ(list->files[0]->name(), "a.txt");
    EXPECT_EQ(list->files[1]->name(), "b.txt");
    EXPECT_EQ(manager->active().size(), 2u);
    EXPECT_EQ(dialogs.takeCalls(), std::vector<std::string>({"open multiple [Text|*.txt]"}));

    dialogs.scriptAnswer(answer);
    auto going = std::make_shared<RecordingFileList>(*manager);
    ASSERT_TRUE(manager->browseMultiple(going, {}));
    // The weak pointer shows whether anything still holds the list once the dialog is over; the
    // test's own reference is dropped on the next line, before any poll.
    std::weak_ptr<RecordingFileList> gone = going;
    going.reset();
    EXPECT_TRUE(pollUntil([&] { return !manager->dialogCurrent(); }));
    EXPECT_TRUE(gone.expired());

    // No path the list takes: cancelled.
    host::FileDialogAnswer nothing;
    // Accepted, but with nothing usable, which is reported to the list like a cancelled dialog.
    nothing.paths = {""};
    dialogs.scriptAnswer(nothing);
    auto empty = std::make_shared<RecordingFileList>(*manager);
    ASSERT_TRUE(manager->browseMultiple(empty, {}));
    EXPECT_TRUE(pollUntil([&] { return !empty->outcomes.empty(); }));
    EXPECT_EQ(empty->outcomes, std::vector<int>({FileReference::kDialogCancelled}));
}

// File's dialogs start at the file's path with their title. The directory dialog shows
// and waits in one call: unanswered (as on the phone) it is accepted with no directory
// and ends in "cancel" at the second poll; a chosen directory becomes the path.
TEST_F(FileReferenceTest, FileDialogsOfEachModeStartAtTheFileAndEndAsAnswered) {
    using Mode = FileReferenceManager::BrowseMode;
    struct Case {
        const char* name;
        Mode mode;
        // Without a value no answer is scripted, and the dialog ends as it does when nobody
        // answers.
        std::optional<host::FileDialogAnswer> answer;
        std::string call;
        std::vector<std::vector<std::string>> eventsPerPoll;
        std::string path;  // the file's path afterwards
        uint16_t flags;
    };
    // Nothing is created at this path; it serves only as the place where the dialogs start and as
    // the value that has to survive a cancel.
    const std::string start = directory + "/start";
    const std::string chosen = writeFixture("chosen.txt", {1});
    host::FileDialogAnswer noDirectory;
    noDirectory.paths = {""};
    // A cancel of any kind leaves path and flags as they were set, while a chosen directory
    // replaces the path and reduces the flags from 3 to 1. A refusal reports "cancel" at the first
    // poll, whereas an accepted but empty answer needs two, like a successful one.
    const Case cases[] = {
        {"directory unanswered",
         Mode::kBrowseDirectory,
         std::nullopt,
         "directory at " + start + " titled Pick",
         {{}, {"cancel"}},
         start,
         3},
        {"directory chosen",
         Mode::kBrowseDirectory,
         selecting(directory),
         "directory at " + start + " titled Pick",
         {{}, {"select"}},
         directory,
         1},
        {"directory accepted empty",
         Mode::kBrowseDirectory,
         noDirectory,
         "directory at " + start + " titled Pick",
         {{}, {"cancel"}},
         start,
         3},
        {"directory refused",
         Mode::kBrowseDirectory,
         refusing(),
         "directory at " + start + " titled Pick",
         {{"cancel"}},
         start,
         3},
        {"open chosen",
         Mode::kBrowseOpen,
         selecting(chosen),
         "open [Text|*.txt] at " + start + " titled Pick",
         {{}, {"select"}},
         chosen,
         3},
        {"save unanswered",
         Mode::kBrowseSave,
         std::nullopt,
         "save start at " + start + " titled Pick",
         {{"cancel"}},
         start,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFileReference* fileReference = make();
        fileReference->setFile(start, FileReference::kMayUpload | FileReference::kMayLoad);
        if (c.answer) dialogs.scriptAnswer(*c.answer);
        // Only the save mode needs a save under way before its dialog.
        if (c.mode == Mode::kBrowseSave) {
            ASSERT_TRUE(fileReference->startSave());
        }
        ASSERT_TRUE(manager->browseForFile(c.mode, fileReference, "Pick", {{"Text", "*.txt", ""}}));
        EXPECT_FALSE(manager->browseForFile(Mode::kBrowseDirectory, make(), "Other", {}));
        for (const auto& expected : c.eventsPerPoll) {
            manager->poll();
            std::vector<std::string> types = fileReference->eventTypes();
            // Events beyond the expected count are cut off, so only the start of the record is
            // compared.
            types.resize(std::min(types.size(), expected.size()));
            EXPECT_EQ(types, expected);
        }
        EXPECT_FALSE(manager->dialogCurrent());
        EXPECT_EQ(fileReference->path(), c.path);
        EXPECT_EQ(fileReference->flags(), c.flags);
        // Exactly one call: the second dialog, refused above, must not have reached the platform.
        EXPECT_EQ(dialogs.takeCalls(), std::vector<std::string>({c.call}));
        fileReference->cancel();
    }
    // The mode 2 is refused, and the refusal must not leave a dialog marked as current.
    EXPECT_FALSE(manager->browseForFile(2, make(), "Pick", {}));
    EXPECT_FALSE(manager->dialogCurrent());
}

TEST_F(FileReferenceTest, ADirectoryDialogWaitsOnItsThreadWhenThePlatformAsks) {
    dialogs.setDialogNeedsThread(true);
    dialogs.scriptAnswer(selecting(directory));
    RecordingFileReference* fileReference = make();
    ASSERT_TRUE(manager->browseForFile(FileReferenceManager::kBrowseDirectory, fileReference, "Pick", {}));
    // The dialog's thread decides when the answer is there, so the polls are not counted as in the
    // test above.
    ASSERT_TRUE(pollUntil([&] { return !fileReference->events.empty(); }));
    EXPECT_EQ(fileReference->eventTypes(), std::vector<std::string>{"select"});
    EXPECT_EQ(fileReference->path(), directory);
}

// File's open-multiple dialog hands each path to its collector, as a list's does, and
// offers the file's path and the title.
TEST_F(FileReferenceTest, AFileOpenMultipleDialogFillsItsCollector) {
    host::FileDialogAnswer answer;
    answer.paths = {directory + "/a.txt", directory + "/b.txt"};
    dialogs.scriptAnswer(answer);
    RecordingFileReference* fileReference = make();
    fileReference->setFile(directory, FileReference::kMayUpload);
    auto files = std::make_shared<RecordingFileList>(*manager);
    // The collector is passed besides the file reference: the reference supplies the starting
    // path, while the files and the outcome go to the collector.
    ASSERT_TRUE(manager->browseForFile(FileReferenceManager::kBrowseOpenMultiple, fileReference, "Several",
                                       {{"Text", "*.txt", ""}}, files));
    EXPECT_TRUE(pollUntil([&] { return !files->outcomes.empty(); }));
    EXPECT_EQ(files->outcomes, std::vector<int>({FileReference::kSelected}));
    ASSERT_EQ(files->files.size(), 2u);
    EXPECT_EQ(files->files[1]->name(), "b.txt");
    EXPECT_TRUE(fileReference->events.empty()) << "the collector hears of the outcome";
    EXPECT_EQ(dialogs.takeCalls(),
              std::vector<std::string>({"open multiple [Text|*.txt] at " + directory + " titled Several"}));

    // No answer is scripted this time, so the new collector is told of a cancel. The same file
    // reference can be used again because the first dialog is over.
    auto unanswered = std::make_shared<RecordingFileList>(*manager);
    ASSERT_TRUE(manager->browseForFile(FileReferenceManager::kBrowseOpenMultiple, fileReference, "Several",
                                       {}, unanswered));
    EXPECT_TRUE(pollUntil([&] { return !unanswered->outcomes.empty(); }));
    EXPECT_EQ(unanswered->outcomes, std::vector<int>({FileReference::kDialogCancelled}));
}

// A creator code is its four bytes as characters, the most significant first; 0 is none.
// This file system keeps no creator codes, so a file has none, as has no file.
TEST_F(FileReferenceTest, ACreatorCodeIsItsFourCharactersAndAFileHereHasNone) {
    struct Case {
        uint32_t code;
        std::optional<std::string> text;
    };
    // 0x41 alone gives three NUL characters and "A", which is why that string is built with an
    // explicit length. The byte A9 becomes the character U+00A9, two bytes in UTF-8, so the last
    // text has four characters but five bytes. Its literal is split because A, B and C would
    // otherwise be read as further digits of the hexadecimal escape.
    const Case cases[] = {
        {0, std::nullopt},
        {0x54455854, "TEXT"},
        {0x3F3F3F3F, "????"},
        {0x00000041, std::string("\0\0\0A", 4)},
        {0xA9414243,
         "\xC2\xA9"
         "ABC"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileReference::creatorText(c.code), c.text) << std::hex << c.code;

    RecordingFileReference* fileReference = make();
    // Asked before any file is selected, and again afterwards with a real file: both must give no
    // value rather than an empty text.
    EXPECT_EQ(fileReference->getCreator(), std::nullopt);
    select(fileReference, writeFixture("plain.txt", {1}));
    EXPECT_EQ(fileReference->getCreator(), std::nullopt);
}

}  // namespace filereftest
