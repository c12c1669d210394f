// FileReference and FileFilter as scripts drive them, through the dialog stand-in answered
// by the test: browses offering filters, a selected file loaded into a ByteArray, data
// saved to the file the save dialog chose, cancelled dialogs, the calls refused before a
// selection, while a dialog is open or outside the root player, and the events in the order they come. The
// file threads run for real, so every wait has a deadline.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/uikit/FileDialogs.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/NetworkWorld.h"
#include "tests/api/ScratchDirectory.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Events = std::vector<std::string>;

// Stands for a user who picks one existing file. `paths` is a list because a list browse may
// select several; the test for that fills it with two.
host::FileDialogAnswer selecting(const std::string& path) {
    host::FileDialogAnswer answer;
    answer.paths = {path};
    return answer;
}

// Stands for a user who confirms a save dialog: the answer carries a `saveTarget` and leaves
// `paths` empty.
host::FileDialogAnswer savingTo(const std::string& path) {
    host::FileDialogAnswer answer;
    answer.saveTarget = std::make_shared<host::SavedFileChoice>(path, 1);
    return answer;
}

// Each operation here runs in two halves: a script call starts it, and its events come only while
// `stepUntil` runs the player's network step. A test therefore puts the dialog's answer in place,
// makes the call, then steps to the event it expects. Two logs carry state between these steps,
// the thread's descriptions and the dialogs' calls; reading either through its take function
// empties it.
class FileReferenceScriptTest : public NetworkWorld {
protected:
    // The world comes first because the frame needs its `core` and a code context from `content`.
    // With the frame in place, the script calls of a test run as application-sandbox content.
    void SetUp() override {
        NetworkWorld::SetUp();
        directory = scratch.path();
        frame = std::make_unique<MethodFrameScope>(core, content(SecurityContext::kApplication));
    }
    // The frame refers to `core`, so it has to go before the world is taken down. Left to the
    // member's own destructor, it would be destroyed only after this method had run.
    void TearDown() override {
        frame.reset();
        NetworkWorld::TearDown();
    }

    host::FileDialogs& dialogs() { return player->fileDialogs(); }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        return scratch.write(name, bytes);
    }
    static std::string readFile(const std::string& path) { return ScratchDirectory::read(path); }

    // A new FileReference whose events of the usual types the describer hears.
    Atom newReference() {
        const Atom reference = keep(construct(definition("FileReference", "vantor.net")));
        // Only these six types reach the log, so an exact event list in a test says nothing about
        // events of other types.
        for (const char* type : {"select", "cancel", "open", "progress", "complete", "ioError"})
            call(reference, "addEventListener", {text(type), listeners->listener("describer")});
        return reference;
    }
    // Without `macType` the constructor gets a null string, not an empty one. The filter array
    // cases depend on telling filters that have a type list from those that have none.
    Atom filter(const char* description, const char* extension, const char* macType = nullptr) {
        return construct(definition("FileFilter", "vantor.net"),
                         {text(description), text(extension), macType ? text(macType) : kNullStringAtom});
    }
    Atom array(const std::vector<Atom>& items) {
        const Atom made = construct(definition("Array"));
        for (Atom item : items) call(made, "push", {item});
        return made;
    }
    // An empty `filters` still passes an empty array to the script method, which differs from the
    // tests that call "browse" with no argument at all.
    Atom browse(Atom reference, std::vector<Atom> filters) {
        return call(reference, "browse", {array(filters)});
    }

    // The types of the events described since the last call; the log is cleared.
    static Events takeEvents() {
        Events types;
        // Static, so the pattern is compiled once. The backslash before the last quote matters:
        // without it the group's closing parenthesis and that quote would end the raw string
        // early. To the regex it is just a quote, so type="select" gives select.
        static const std::regex typeField(R"(type="([^"]*)\")");
        for (const std::string& text : ListenerLog::ofThisThread().descriptions) {
            std::smatch match;
            // A description without a type field is dropped silently; it adds no entry to the
            // result.
            if (!std::regex_search(text, match, typeField)) continue;
            types.push_back(match[1]);
        }
        ListenerLog::ofThisThread().descriptions.clear();
        return types;
    }
    // Runs the frame's network step until an event of type `last` was described or the
    // deadline passes; the events seen, in order, a run of "progress" shown once.
    Events stepUntil(const std::string& last) {
        Events seen;
        // The file threads may take any time, so the loop ends on a deadline of ten seconds and
        // not after a count of steps. When time runs out the events seen so far are returned, and
        // the caller's comparison fails showing them instead of hanging.
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            player->doNetworkStep();
            // How many "progress" events a transfer sends depends on its size and timing, so
            // neighbours are merged, also across steps: open, progress, progress, complete becomes
            // open, progress, complete. A "progress" after some other event is kept.
            for (const std::string& event : takeEvents())
                if (event != "progress" || seen.empty() || seen.back() != "progress") seen.push_back(event);
            // Checked after the whole step's events are taken, and only against the newest one. If
            // another event follows `last` in the same step, the loop goes on and the extra event
            // shows up in the result.
            if (!seen.empty() && seen.back() == last) break;
            std::this_thread::sleep_for(1ms);
        }
        return seen;
    }
    // A FileReference holding the file `path` (the dialog selected it).
    Atom selected(const std::string& path) {
        // The answer is put in place before the browse, because a browse with no answer ends in
        // "cancel".
        dialogs().scriptAnswer(selecting(path));
        const Atom reference = newReference();
        call(reference, "browse");
        // This also takes the "select" out of the log, so the event lists of the calling test
        // start with its own operation.
        EXPECT_EQ(stepUntil("select"), Events({"select"}));
        // Drops the record of this browse, so that a test checking dialog calls sees only those it
        // caused.
        dialogs().takeCalls();
        return reference;
    }
    // `readUTFBytes` reads from the current position, so the array is rewound to get all of it.
    // The position is left at the end; a test interested in the position after a load must read it
    // before calling this.
    std::string bytesText(Atom bytes) {
        set(bytes, "position", intToAtom(0));
        return textOf(call(bytes, "readUTFBytes", {get(bytes, "length")}));
    }

    ScratchDirectory scratch{"filereference-script"};
    std::string directory;
    std::unique_ptr<MethodFrameScope> frame;
};

TEST_F(FileReferenceScriptTest, BrowseOffersTheFiltersAndSelectsTheFile) {
    const std::string path = writeFile("course.txt", "hole one");
    dialogs().scriptAnswer(selecting(path));
    const Atom reference = newReference();
    EXPECT_EQ(browse(reference, {filter("Text", "*.txt"), filter("Levels", "*.lvl;*.dat")}), kTrueAtom);
    EXPECT_EQ(stepUntil("select"), Events({"select"}));
    EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>({"open [Text|*.txt] [Levels|*.lvl;*.dat]"}));
    EXPECT_EQ(textOf(get(reference, "name")), "course.txt");
    // "hole one" is eight bytes long.
    EXPECT_EQ(core->toInt32(get(reference, "size")), 8);
    EXPECT_EQ(textOf(get(reference, "type")), ".txt");
}

// Each entry is checked in order: a bad first entry refuses the array, a later one ends
// the list; the type list is used by all accepted filters or by none.
TEST_F(FileReferenceScriptTest, FilterArraysBecomeDialogFiltersOrAreRefused) {
    struct Case {
        const char* what;
        // A function and not a ready list, so that a case's filters are constructed when its turn
        // comes and do not wait in the table while earlier cases run scripts.
        std::function<std::vector<Atom>()> filters;
        int32_t errorId;  // 0: browses
        // Null for a refused case, where no dialog may open and the field is not read.
        const char* dialogCall;
    };
    const Case cases[] = {
        {"empty array: every file", [&] { return std::vector<Atom>{}; }, 0, "open"},
        {"null first",
         [&] {
             return std::vector<Atom>{kNullObjectAtom, filter("Text", "*.txt")};
         },
         PlayerErrorId::FileFilterArrayFormat, nullptr},
        {"not a filter first", [&] { return std::vector<Atom>{text("*.txt")}; },
         PlayerErrorId::FileFilterArrayFormat, nullptr},
        {"empty description first", [&] { return std::vector<Atom>{filter("", "*.txt")}; },
         PlayerErrorId::FileFilterArrayFormat, nullptr},
        {"null second: the first only",
         [&] {
             return std::vector<Atom>{filter("Text", "*.txt"), kNullObjectAtom};
         },
         0, "open [Text|*.txt]"},
        {"empty extension second ends the list",
         [&] {
             // The list stops at B, so the valid C behind it is lost as well and only A is
             // offered.
             return std::vector<Atom>{filter("A", "*.a"), filter("B", ""), filter("C", "*.c")};
         },
         0, "open [A|*.a]"},
        {"type lists on all",
         [&] {
             // The type lists are accepted but do not appear in the recorded call.
             return std::vector<Atom>{filter("A", "*.a", "TEXT"), filter("B", "*.b", "DATA")};
         },
         0, "open [A|*.a] [B|*.b]"},
        {"type list on the second only",
         [&] {
             // Unlike an empty or null second entry, which only ends the list, a type list missing
             // from the first filter and present on the second refuses the whole array.
             return std::vector<Atom>{filter("A", "*.a"), filter("B", "*.b", "DATA")};
         },
         PlayerErrorId::FileFilterArrayFormat, nullptr},
    };
    for (const Case& c : cases) {
        const Atom reference = newReference();
        const std::vector<Atom> filters = c.filters();
        if (c.errorId) {
            EXPECT_EQ(raised([&] { browse(reference, filters); }).errorId, c.errorId) << c.what;
            // The refusal has to come before the dialog opens, not after it.
            EXPECT_TRUE(dialogs().takeCalls().empty()) << c.what;
            // The refused browse left no operation behind: the next one starts.
            EXPECT_EQ(browse(reference, {}), kTrueAtom) << c.what;
        } else {
            EXPECT_EQ(browse(reference, filters), kTrueAtom) << c.what;
            EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>({c.dialogCall})) << c.what;
        }
        // In both branches a browse without an answer is pending here. Waiting for its "cancel"
        // also ends the browse session; a session still open would make the next case's browse
        // fail.
        EXPECT_EQ(stepUntil("cancel"), Events({"cancel"})) << c.what;
        dialogs().takeCalls();
    }
}

TEST_F(FileReferenceScriptTest, ADialogLeftUnansweredEndsInCancel) {
    const Atom reference = newReference();
    EXPECT_EQ(call(reference, "browse"), kTrueAtom);
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
    // The cancelled browse recorded no file.
    EXPECT_EQ(raised([&] { get(reference, "name"); }).errorId, PlayerErrorId::CallsOutOfSequence);
    // Nor did it hold the operation: a new browse starts.
    dialogs().scriptAnswer(selecting(writeFile("a.txt", "a")));
    EXPECT_EQ(call(reference, "browse"), kTrueAtom);
    EXPECT_EQ(stepUntil("select"), Events({"select"}));
}

// The modification date is the file's time in whole milliseconds toward zero; a time just
// before the epoch becomes a positive zero.
TEST_F(FileReferenceScriptTest, TheModificationDateIsTheFilesTimeInWholeMilliseconds) {
    struct Case {
        const char* what;
        // The nanoseconds count upward from the seconds, also before the epoch: {-2, 500'000'000}
        // is -1.5 seconds, so -1500 ms. {1234, 567'890'000} is 1234567.89 ms, of which 1234567
        // remains.
        timespec stamp;
        double time;
    };
    const Case cases[] = {
        {"the epoch", {0, 0}, 0},
        {"a fraction of a millisecond dropped", {1234, 567'890'000}, 1'234'567},
        {"half a millisecond before the epoch", {-1, 999'999'500}, 0},
        {"before the epoch, toward zero", {-2, 500'000'000}, -1500},
    };
    const std::string path = writeFile("dated.txt", "d");
    // One selection serves all the cases, so the date must be read from the file at each access; a
    // value kept from the time of the selection would fail here.
    const Atom reference = selected(path);
    for (const Case& c : cases) {
        // `utimensat` takes the access time first and the modification time second. Both are set
        // alike, though only the second is tested.
        const timespec times[2] = {c.stamp, c.stamp};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.what;
        const double time = core->toNumber(call(get(reference, "modificationDate"), "getTime"));
        EXPECT_EQ(time, c.time) << c.what;
        if (c.time == 0) {
            // The comparison above cannot tell the zeros apart, since -0.0 equals 0.0, so the sign
            // is checked separately.
            EXPECT_FALSE(std::signbit(time)) << c.what;
        }
    }
    EXPECT_TRUE(isObjectAtom(get(reference, "creationDate")));
    EXPECT_EQ(get(reference, "creator"), kNullStringAtom) << "files here carry no creator code";
    std::filesystem::remove(path);
    // The reference still has its selection, so this is a file error and not the out-of-sequence
    // error of a reference that never had a file.
    EXPECT_EQ(raised([&] { get(reference, "modificationDate"); }).errorId, PlayerErrorId::FileIOError);
}

TEST_F(FileReferenceScriptTest, WhatNeedsASelectedFileIsRefusedBeforeOne) {
    struct Case {
        const char* what;
        std::function<void(Atom)> use;
    };
    const Case cases[] = {
        {"name", [&](Atom reference) { get(reference, "name"); }},
        {"size", [&](Atom reference) { get(reference, "size"); }},
        {"type", [&](Atom reference) { get(reference, "type"); }},
        {"creationDate", [&](Atom reference) { get(reference, "creationDate"); }},
        {"modificationDate", [&](Atom reference) { get(reference, "modificationDate"); }},
        {"creator", [&](Atom reference) { get(reference, "creator"); }},
        {"load", [&](Atom reference) { call(reference, "load"); }},
    };
    for (const Case& c : cases) {
        // A new reference for each case, so that no refusal can depend on what an earlier one left
        // behind.
        const Atom reference = newReference();
        EXPECT_EQ(raised([&] { c.use(reference); }).errorId, PlayerErrorId::CallsOutOfSequence) << c.what;
    }
    // A refused load leaves no operation behind.
    const Atom reference = newReference();
    // The error itself was checked in the table; `raised` is used here only to catch it.
    raised([&] { call(reference, "load"); });
    EXPECT_EQ(call(reference, "browse"), kTrueAtom);
    // `data` is the exception among the properties: before a selection it answers null and raises
    // nothing.
    EXPECT_EQ(get(reference, "data"), kNullObjectAtom);
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
}

TEST_F(FileReferenceScriptTest, LoadReadsTheSelectedFileIntoData) {
    struct Case {
        const char* what;
        std::string content;
    };
    // The long content is 1300 * 1024 + 3 = 1331203 bytes. Its different ending makes a lost or
    // misplaced last chunk visible in the comparison.
    const Case cases[] = {
        {"a few bytes", "the first green"},
        {"empty file", ""},
        {"more than one chunk", std::string(1300 * 1024, 'g') + "end"},
    };
    for (const Case& c : cases) {
        const Atom reference = selected(writeFile("file.bin", c.content));
        call(reference, "load");
        // No step has run since the call, so the result cannot have been delivered yet, however
        // quickly the file was read.
        EXPECT_EQ(get(reference, "data"), kNullObjectAtom) << c.what;
        const Events events = stepUntil("complete");
        // An empty file has no bytes to report, so "open" is followed directly by "complete". Its
        // `data` must still be an empty ByteArray and not null.
        const Events expected =
            c.content.empty() ? Events{"open", "complete"} : Events{"open", "progress", "complete"};
        EXPECT_EQ(events, expected) << c.what;
        const Atom data = get(reference, "data");
        ASSERT_NE(data, kNullObjectAtom) << c.what;
        EXPECT_EQ(core->toInt32(get(data, "position")), 0) << c.what;
        EXPECT_EQ(bytesText(data), c.content) << c.what;
    }
}

TEST_F(FileReferenceScriptTest, ASecondOperationWhileOneRunsIsRefused) {
    const Atom reference = selected(writeFile("a.txt", "abc"));
    call(reference, "load");
    // No step runs between the two calls, so the first load still counts as running whatever its
    // thread has done. The wait below shows that the refusal does not disturb it.
    EXPECT_EQ(raised([&] { call(reference, "load"); }).errorId, PlayerErrorId::OneFileOperationAtATime);
    EXPECT_EQ(stepUntil("complete"), Events({"open", "progress", "complete"}));
}

// A cancelled load says nothing more and leaves no data; the file reference is idle, and
// its next load reads the whole file.
TEST_F(FileReferenceScriptTest, CancelStopsALoadAndAnotherMayFollow) {
    const std::string content = std::string(2 * 1024 * 1024, 'c') + "last";
    const Atom reference = selected(writeFile("big.bin", content));
    call(reference, "load");
    call(reference, "cancel");
    // These steps give anything the cancelled load still had under way the chance to arrive. The
    // counter hides the fixture's `frame` inside the loop.
    for (int frame = 0; frame < 20; ++frame) player->doNetworkStep();
    // The describer also listens for "cancel", so the empty list shows that the script's `cancel`
    // sends no such event; in these tests it comes from dialogs.
    EXPECT_EQ(takeEvents(), Events());
    EXPECT_EQ(get(reference, "data"), kNullObjectAtom);
    call(reference, "load");
    EXPECT_EQ(stepUntil("complete"), Events({"open", "progress", "complete"}));
    EXPECT_EQ(bytesText(get(reference, "data")), content);
}

TEST_F(FileReferenceScriptTest, SaveWritesTheDataToTheChosenFile) {
    struct Case {
        const char* what;
        // Either form of data `save` is given here, built when the case runs, for the same reason
        // as the filters above.
        std::function<Atom()> data;
        std::string written;
    };
    const Case cases[] = {
        {"a ByteArray",
         [&] {
             const Atom bytes = construct(definition("ByteArray", "vantor.utils"));
             call(bytes, "writeUTFBytes", {text("par three")});
             return bytes;
         },
         "par three"},
        {"a string as UTF-8",
         [&] { return keep(stringToAtom(core->newStringUTF8FromCString("caf\xc3\xa9"))); }, "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        const std::string target = directory + "/saved.txt";
        // Both cases write to the same path. Removing the file first ensures that what is read
        // back was written by this case.
        std::filesystem::remove(target);
        dialogs().scriptAnswer(savingTo(target));
        const Atom reference = newReference();
        call(reference, "save", {c.data(), text("score.txt")});
        // A single `save` call covers both the dialog and the writing: after "select" the file is
        // opened and written with no further call from the script.
        EXPECT_EQ(stepUntil("complete"), Events({"select", "open", "progress", "complete"})) << c.what;
        // The name passed to `save` is only what the dialog is offered. The bytes go to the path
        // the answer chose, saved.txt, not to score.txt.
        EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>({"save score.txt"})) << c.what;
        EXPECT_EQ(readFile(target), c.written) << c.what;
    }
}

TEST_F(FileReferenceScriptTest, ARefusedSaveDialogEndsInCancelAndWritesNothing) {
    const Atom reference = newReference();
    call(reference, "save", {text("lost"), text("score.txt")});
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
    // This test puts nothing in the directory itself, so the check would also notice a file left
    // under some other name.
    EXPECT_TRUE(std::filesystem::is_empty(directory));
    // The file reference is idle again.
    call(reference, "save", {text("lost"), text("score.txt")});
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
}

TEST_F(FileReferenceScriptTest, SaveRefusesProhibitedNamesAndAnOpenDialog) {
    const Atom reference = newReference();
    // Each name holds one character that is refused: a slash, a question mark or a colon. The
    // check comes before the dialog, so no answer is needed.
    for (const char* name : {"a/b.txt", "what?.txt", "x:y"})
        EXPECT_EQ(raised([&] {
                      call(reference, "save", {text("d"), text(name)});
                  }).errorId,
                  PlayerErrorId::ProhibitedFileName)
            << name;
    // A second reference holds the dialog while `reference` itself is idle. The refusals below
    // therefore come from the session shared between references, and carry a different error from
    // a second operation on one reference.
    const Atom browsing = newReference();
    call(browsing, "browse");
    EXPECT_EQ(raised([&] {
                  call(reference, "save", {text("d"), text("a.txt")});
              }).errorId,
              PlayerErrorId::OneBrowseSessionAtATime);
    EXPECT_EQ(raised([&] { call(newReference(), "browse"); }).errorId,
              PlayerErrorId::OneBrowseSessionAtATime);
    // All three references report to the same describer, so a single "cancel" means that the
    // refused calls sent no event of their own.
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
    // Every refusal left the file reference idle: its save starts now.
    call(reference, "save", {text("d"), text("a.txt")});
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
}

TEST_F(FileReferenceScriptTest, OlderContentHasNoLoadSaveOrDataButMayBrowse) {
    SecurityContext* old = player->securityContexts.getContextInSandbox("file:///content/old.swf", 9, true,
                                                                        SecurityContext::kApplication);
    // Pushed on top of the fixture's frame, this makes version 9 content the caller for the rest
    // of the test. Being local, it is gone before `TearDown` resets the frame beneath it.
    MethodFrameScope older(core, movieCodeContext(*this, *player, 9, old));
    const Atom reference = newReference();
    EXPECT_EQ(raised([&] { call(reference, "load"); }).errorId, PlayerErrorId::FeatureNotAvailableNow);
    EXPECT_EQ(raised([&] { call(reference, "save", {text("d")}); }).errorId,
              PlayerErrorId::FeatureNotAvailableNow);
    EXPECT_EQ(raised([&] { get(reference, "data"); }).errorId, PlayerErrorId::FeatureNotAvailableNow);
    // The same caller on the same reference may still browse, so the three refusals concern those
    // members and not the class as a whole.
    EXPECT_EQ(call(reference, "browse"), kTrueAtom);
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
}

TEST_F(FileReferenceScriptTest, BrowseIsRefusedWhenNetworkingIsOff) {
    player->networkingMode = coreplayer::CorePlayer::kNetworkingNone;
    const Atom reference = newReference();
    EXPECT_EQ(raised([&] { call(reference, "browse"); }).errorId, PlayerErrorId::NetworkingNotAllowed);
    // The networking check has to stop the call before a dialog appears.
    EXPECT_TRUE(dialogs().takeCalls().empty());
}

// Dialogs and downloads belong to the root player: elsewhere a browse (of a file or a
// list) answers false and opens nothing, a download throws 3731.
TEST_F(FileReferenceScriptTest, OutsideTheRootPlayerBrowseAnswersFalseAndDownloadThrows) {
    const Atom reference = newReference();
    const Atom list = keep(construct(definition("FileReferenceList", "vantor.net")));
    const Atom request =
        construct(definition("URLRequest", "vantor.net"), {text("http://127.0.0.1:1/a.txt")});
    // With no root player set, this player no longer counts as the root. It is put back below, so
    // that the last browse can show that the false answers came from this alone.
    player->rootPlayer = nullptr;
    EXPECT_EQ(browse(reference, {filter("Text", "*.txt")}), kFalseAtom);
    EXPECT_EQ(call(list, "browse"), kFalseAtom);
    EXPECT_EQ(raised([&] { call(reference, "download", {request}); }).errorId,
              PlayerErrorId::NotAvailableInThisContext);
    player->rootPlayer = player.get();
    EXPECT_TRUE(dialogs().takeCalls().empty());
    EXPECT_EQ(get(list, "fileList"), kNullObjectAtom) << "the refused browse made no list";
    EXPECT_EQ(call(reference, "browse"), kTrueAtom) << "the root player's browse opens the dialog";
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
}

// A list's browse makes one FileReference per selected file, each holding its file for
// the list's caller: it loads like any selected file.
TEST_F(FileReferenceScriptTest, AListBrowseMakesAFileReferenceForEachSelectedFile) {
    host::FileDialogAnswer answer;
    answer.paths = {writeFile("front.txt", "nine holes"), writeFile("back.txt", "nine more")};
    dialogs().scriptAnswer(answer);
    const Atom list = keep(construct(definition("FileReferenceList", "vantor.net")));
    for (const char* type : {"select", "cancel"})
        call(list, "addEventListener", {text(type), listeners->listener("describer")});
    // Null until a browse has been accepted; a cancelled browse leaves an empty array instead, as
    // the next test shows.
    EXPECT_EQ(get(list, "fileList"), kNullObjectAtom);
    EXPECT_EQ(call(list, "browse", {array({filter("Text", "*.txt")})}), kTrueAtom);
    EXPECT_EQ(stepUntil("select"), Events({"select"}));
    EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>({"open multiple [Text|*.txt]"}));
    const Atom files = get(list, "fileList");
    // An assertion that stops the test, because the two `shift` calls below take their elements
    // for granted.
    ASSERT_EQ(core->toInt32(get(files, "length")), 2);
    EXPECT_EQ(textOf(get(call(files, "shift"), "name")), "front.txt");
    // `shift` removes from the front, so the names also prove that the references keep the order
    // of the selected paths.
    const Atom back = call(files, "shift");
    EXPECT_EQ(textOf(get(back, "name")), "back.txt");
    // The browse made these references, not `newReference`, so they have no listeners yet. Without
    // these the load would run unheard and the wait would time out.
    for (const char* type : {"open", "progress", "complete"})
        call(back, "addEventListener", {text(type), listeners->listener("describer")});
    // Loading the second file and not the first shows that each reference holds its own file.
    call(back, "load");
    EXPECT_EQ(stepUntil("complete"), Events({"open", "progress", "complete"}));
    EXPECT_EQ(bytesText(get(back, "data")), "nine more");
}

TEST_F(FileReferenceScriptTest, AListBrowseEndsInCancelOrIsRefused) {
    const Atom list = keep(construct(definition("FileReferenceList", "vantor.net")));
    for (const char* type : {"select", "cancel"})
        call(list, "addEventListener", {text(type), listeners->listener("describer")});
    // Unanswered: accepted with no file, so cancelled, with an empty list.
    EXPECT_EQ(call(list, "browse"), kTrueAtom);
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
    EXPECT_EQ(core->toInt32(get(get(list, "fileList"), "length")), 0);
    // The list applies the same rule as a single reference: a null first entry refuses the whole
    // array.
    EXPECT_EQ(raised([&] { call(list, "browse", {array({kNullObjectAtom})}); }).errorId,
              PlayerErrorId::FileFilterArrayFormat);
    // One dialog at a time, whichever kind.
    call(newReference(), "browse");
    EXPECT_EQ(raised([&] { call(list, "browse"); }).errorId, PlayerErrorId::OneBrowseSessionAtATime);
    // This "cancel" ends the FileReference's dialog. The list is heard by the same describer, so a
    // single event also shows that its refused browse sent none.
    EXPECT_EQ(stepUntil("cancel"), Events({"cancel"}));
    player->networkingMode = coreplayer::CorePlayer::kNetworkingNone;
    EXPECT_EQ(raised([&] { call(list, "browse"); }).errorId, PlayerErrorId::NetworkingNotAllowed);
    dialogs().takeCalls();
}

}  // namespace
}  // namespace Quenvar
