// File's browse dialogs as scripts drive them, through the dialog stand-in answered by
// the test: each dialog starts at the File's path with its title (and its filters), a
// choice becomes the File's path before "select", a cancelled dialog is "cancel", several
// files come as new Files in "selectMultiple", a second dialog is refused while one is
// open, and the refusals come in their order. The stand-in's dialogs wait on the calling
// thread, so every outcome arrives at a fixed frame.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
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

using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Events = std::vector<std::string>;

// The value `Raised::classId` has for a SecurityError, which the tests expect whenever a privilege
// is lacking.
constexpr int kBrowseSecurityErrorClass = 22;

// A player that can be told it has no dialogs to show now.
class BrowsingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // The switch is an ordinary field, so a test can turn the dialogs off and on again within one
    // run.
    bool canBrowseForFiles() override { return dialogsAvailable; }
    bool dialogsAvailable = true;
};

// Leaves `accepted` as it is by default; the paths may be empty or relative, as one test uses to
// see them dropped.
host::FileDialogAnswer choosing(std::vector<std::string> paths) {
    host::FileDialogAnswer answer;
    answer.paths = std::move(paths);
    return answer;
}

// Saving is answered with a target object in place of the path list that the open and directory
// dialogs use.
host::FileDialogAnswer choosingSaveTarget(const std::string& path) {
    host::FileDialogAnswer answer;
    answer.saveTarget = std::make_shared<host::SavedFileChoice>(path, 1);
    return answer;
}

// This is not the same as giving no answer: a dismissed open dialog sends cancel in the first
// frame, an unanswered one in the second.
host::FileDialogAnswer dismissing() {
    host::FileDialogAnswer answer;
    answer.accepted = false;
    return answer;
}

// Every test body runs inside a method frame of some content, application content to begin with,
// so the privileges in force are those of the last `useContent` call.
class FileBrowseTest : public NetworkWorldOf<BrowsingPlayer> {
public:
    void SetUp() override {
        NetworkWorldOf::SetUp();
        directory = scratch.path();
        start = directory + "/start.txt";
        useContent(SecurityContext::kApplication);
    }
    void TearDown() override {
        // The frame refers to the core, so it has to be left before the base class takes the world
        // down.
        frame.reset();
        NetworkWorldOf::TearDown();
    }
    void useContent(int32_t sandbox) {
        // The old frame must be left before the new one is entered. Assigning alone would build
        // the new frame first and then destroy the old one beneath it, breaking their nesting.
        frame.reset();
        frame = std::make_unique<MethodFrameScope>(core, content(sandbox));
    }

    host::FileDialogs& dialogs() { return player->fileDialogs(); }
    Atom newFile(const std::string& path) {
        const Atom file = keep(construct(definition("File", "vantor.filesystem"), {text(path.c_str())}));
        for (const char* type : {"select", "cancel", "selectMultiple", "ioError"})
            call(file, "addEventListener", {text(type), listeners->listener("describer")});
        return file;
    }
    Atom filters() {
        const Atom list = keep(construct(definition("Array")));
        call(list, "push",
             {construct(definition("FileFilter", "vantor.net"),
                        {text("Text"), text("*.txt"), kNullStringAtom})});
        return list;
    }
    // The describer's texts since the last call, shortened to their types unless `whole`.
    static Events takeEvents(bool whole = false) {
        Events seen;
        for (const std::string& text : ListenerLog::ofThisThread().descriptions) {
            // The six characters of type=" are skipped and the text up to the next quote is kept,
            // so [Event type="select" bubbles=false ...] becomes select. A text without a type is
            // kept whole.
            const size_t at = text.find("type=\"");
            seen.push_back(whole || at == std::string::npos
                               ? text
                               : text.substr(at + 6, text.find('"', at + 6) - (at + 6)));
        }
        // Clearing makes each call return only what is new, which is what lets events be assigned
        // to single frames.
        ListenerLog::ofThisThread().descriptions.clear();
        return seen;
    }
    // The events of each of `frames` network steps.
    std::vector<Events> eventsPerFrame(int frames) {
        std::vector<Events> seen;
        for (int i = 0; i < frames; ++i) {
            player->doNetworkStep();
            seen.push_back(takeEvents());
        }
        return seen;
    }
    std::string nativePathOf(Atom file) { return textOf(get(file, "nativePath")); }

    ScratchDirectory scratch{"file-browse"};
    std::string directory, start;
    std::unique_ptr<MethodFrameScope> frame;
};

TEST_F(FileBrowseTest, EachDialogStartsAtTheFileAndItsChoiceBecomesTheFilesPath) {
    // `answer` without a value leaves the dialog unanswered, and `eventsPerFrame` sets both the
    // expected events and the number of steps to run.
    struct Case {
        const char* what;
        std::function<void(FileBrowseTest&, Atom)> browse;
        std::optional<host::FileDialogAnswer> answer;
        std::string dialogCall;
        std::vector<Events> eventsPerFrame;
        std::string pathAfter;  // empty: the start
    };
    const std::string chosen = directory + "/chosen.txt";
    // The frame in which an outcome arrives depends on the dialog. A choice is reported in the
    // second step for all of them, and so is an unanswered open or directory dialog, while an
    // unanswered save dialog cancels in the first. The save dialog is also offered the File's own
    // name, start.txt.
    const Case cases[] = {
        {"open chosen",
         [](FileBrowseTest& t, Atom f) {
             t.call(f, "browseForOpen", {t.text("Pick"), t.filters()});
         },
         choosing({chosen}),
         "open [Text|*.txt] at " + start + " titled Pick",
         {{}, {"select"}, {}},
         chosen},
        {"open without filters",
         [](FileBrowseTest& t, Atom f) { t.call(f, "browseForOpen", {t.text("Pick")}); },
         choosing({chosen}),
         "open at " + start + " titled Pick",
         {{}, {"select"}, {}},
         chosen},
        {"open unanswered: nothing selected",
         [](FileBrowseTest& t, Atom f) {
             t.call(f, "browseForOpen", {t.text("Pick"), t.filters()});
         },
         std::nullopt,
         "open [Text|*.txt] at " + start + " titled Pick",
         {{}, {"cancel"}, {}},
         ""},
        {"open refused",
         [](FileBrowseTest& t, Atom f) { t.call(f, "browseForOpen", {t.text("Pick")}); },
         dismissing(),
         "open at " + start + " titled Pick",
         {{"cancel"}, {}},
         ""},
        {"save chosen",
         [](FileBrowseTest& t, Atom f) { t.call(f, "browseForSave", {t.text("Keep")}); },
         choosingSaveTarget(chosen),
         "save start.txt at " + start + " titled Keep",
         {{}, {"select"}, {}},
         chosen},
        {"save unanswered",
         [](FileBrowseTest& t, Atom f) { t.call(f, "browseForSave", {t.text("Keep")}); },
         std::nullopt,
         "save start.txt at " + start + " titled Keep",
         {{"cancel"}, {}},
         ""},
        {"directory chosen",
         [](FileBrowseTest& t, Atom f) { t.call(f, "browseForDirectory", {t.text("Where")}); },
         choosing({directory}),
         "directory at " + start + " titled Where",
         {{}, {"select"}, {}},
         directory},
        {"directory unanswered",
         [](FileBrowseTest& t, Atom f) { t.call(f, "browseForDirectory", {t.text("Where")}); },
         std::nullopt,
         "directory at " + start + " titled Where",
         {{}, {"cancel"}, {}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new File for each case, because a choice changes the path of the File it was made
        // with.
        const Atom file = newFile(start);
        // The answer has to be in place before the browse call, which is where the dialog is
        // opened.
        if (c.answer) dialogs().scriptAnswer(*c.answer);
        c.browse(*this, file);
        // Taking the events also empties the log, so the first frame starts from nothing.
        EXPECT_EQ(takeEvents(), Events{}) << "nothing before the frames";
        EXPECT_EQ(eventsPerFrame(int(c.eventsPerFrame.size())), c.eventsPerFrame);
        // Comparing with a list of one shows that the call opened a single dialog; taking the
        // record empties it for the next case.
        EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>{c.dialogCall});
        EXPECT_EQ(nativePathOf(file), c.pathAfter.empty() ? start : c.pathAfter);
    }
}

// A file chosen to open is read without a check; a save target is written without one.
TEST_F(FileBrowseTest, AChosenFileIsReadOrWrittenWithoutAPrivilege) {
    const std::string chosen = scratch.write("picked.txt", "abc");
    const Atom opened = newFile(start);
    dialogs().scriptAnswer(choosing({chosen}));
    call(opened, "browseForOpen", {text("Pick")});
    const Atom saved = newFile(start);
    // Two steps are enough, as a choice is reported in the second.
    eventsPerFrame(2);
    dialogs().scriptAnswer(choosingSaveTarget(directory + "/made"));
    call(saved, "browseForSave", {text("Keep")});
    eventsPerFrame(2);
    takeEvents();
    // Remote content lacks the file privileges, so whatever succeeds from here on does so because
    // of the user's choice.
    useContent(SecurityContext::kRemote);
    EXPECT_EQ(get(opened, "exists"), kTrueAtom);
    // Choosing a file to open grants reading it and nothing more, so deleting it is still refused.
    EXPECT_EQ(raised([&] { call(opened, "deleteFile"); }).classId, kBrowseSecurityErrorClass);
    // The save target is the mirror image: creating something at that path is allowed, but asking
    // whether it exists counts as reading and is refused.
    call(saved, "createDirectory");
    EXPECT_EQ(raised([&] { get(saved, "exists"); }).classId, kBrowseSecurityErrorClass);
    // Returns to content that may read, to confirm that the directory really was made by the
    // remote call.
    useContent(SecurityContext::kApplication);
    EXPECT_EQ(get(saved, "isDirectory"), kTrueAtom);
}

TEST_F(FileBrowseTest, SeveralChosenFilesComeAsNewFilesOfTheEvent) {
    const Atom file = newFile(directory);
    // Four paths go in and two Files come out: the empty and the relative path are dropped, and
    // the space in b c.txt appears as %20 in its URL.
    dialogs().scriptAnswer(choosing({directory + "/a.txt", directory + "/b c.txt", "", "relative"}));
    call(file, "browseForOpenMultiple", {text("Several"), filters()});
    player->doNetworkStep();
    player->doNetworkStep();
    EXPECT_EQ(takeEvents(true),
              Events{"[Event type=\"selectMultiple\" bubbles=false cancelable=false eventPhase=2] files: "
                     "file://" +
                     directory + "/a.txt file://" + directory + "/b%20c.txt"});
    EXPECT_EQ(dialogs().takeCalls(),
              std::vector<std::string>{"open multiple [Text|*.txt] at " + directory + " titled Several"});
    EXPECT_EQ(nativePathOf(file), directory) << "the File itself keeps its path";

    // No answer was scripted for this second dialog, so it ends in cancel and not in an empty
    // selection.
    call(file, "browseForOpenMultiple", {text("Several")});
    EXPECT_EQ(eventsPerFrame(3), (std::vector<Events>{{}, {"cancel"}, {}})) << "none chosen";
}

TEST_F(FileBrowseTest, ASecondDialogIsRefusedWhileOneIsOpen) {
    const Atom first = newFile(start), second = newFile(start);
    // No step is run before the loop, so this dialog stays open throughout it.
    call(first, "browseForDirectory", {text("Where")});
    for (const char* name :
         {"browseForOpen", "browseForOpenMultiple", "browseForSave", "browseForDirectory"}) {
        const Raised error = raised([&] { call(second, name, {text("Other")}); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << name;
        EXPECT_EQ(error.errorId, PlayerErrorId::OneBrowseSessionAtATime) << name;
        // The File that owns the open dialog is refused just like the other one, so the limit
        // applies to the player and not to each File.
        EXPECT_EQ(raised([&] { call(first, name, {text("Other")}); }).errorId,
                  PlayerErrorId::OneBrowseSessionAtATime)
            << name;
    }
    EXPECT_EQ(eventsPerFrame(2), (std::vector<Events>{{}, {"cancel"}}));
    // One recorded call for the whole test so far: the eight refused attempts never reached the
    // dialogs.
    EXPECT_EQ(dialogs().takeCalls().size(), 1u);
    call(second, "browseForDirectory", {text("Where")});
    EXPECT_EQ(eventsPerFrame(2), (std::vector<Events>{{}, {"cancel"}})) << "the next dialog opens";
}

// Outside the root player a browse does nothing at all, not even refuse. A player that
// cannot show dialogs tells the File before any other check; then the privilege, the
// title, an open dialog and the filters, in that order.
TEST_F(FileBrowseTest, TheRefusalsComeInTheirOrder) {
    const Atom file = newFile(start);
    // Everything else is wrong as well, with no dialogs available and a null title below, so the
    // silence shows that the root player is looked at first.
    player->rootPlayer = nullptr;
    player->dialogsAvailable = false;
    for (const char* name : {"browseForOpen", "browseForOpenMultiple", "browseForSave", "browseForDirectory"})
        call(file, name, {kNullStringAtom});
    EXPECT_EQ(eventsPerFrame(2), (std::vector<Events>{{}, {}}));
    EXPECT_TRUE(dialogs().takeCalls().empty());
    // Makes the player its own root again, without which the browse calls below would do nothing.
    player->rootPlayer = player.get();

    player->dialogsAvailable = false;
    useContent(SecurityContext::kRemote);
    // Three things are wrong at once: dialogs are unavailable, the content is remote and the title
    // is null. Only the first is reported, and as an event during the call, before any step is
    // run.
    call(file, "browseForOpen", {kNullStringAtom});
    EXPECT_EQ(
        takeEvents(true),
        Events{"[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"Error "
               "#3230\" errorID=3230]"});
    player->dialogsAvailable = true;

    struct Case {
        const char* name;
        std::vector<Atom> arguments;
        int32_t sandbox;
        int classId;
        int32_t errorId;  // 0: a SecurityError naming the privilege
        const char* privilege;
    };
    // Holds plain text where a FileFilter is expected, which makes the array malformed.
    const Atom badFilters = keep(construct(definition("Array")));
    call(badFilters, "push", {text("*.txt")});
    // Rows with two faults fix the order. A null title from remote content gives the privilege
    // error, so the privilege comes before the title; a null title with bad filters gives the null
    // error, so the title comes before the filters.
    const Case cases[] = {
        {"browseForOpen", {text("Pick")}, SecurityContext::kRemote, kBrowseSecurityErrorClass, 0, "fileRead"},
        {"browseForSave",
         {text("Keep")},
         SecurityContext::kRemote,
         kBrowseSecurityErrorClass,
         0,
         "fileWrite"},
        {"browseForDirectory",
         {kNullStringAtom},
         SecurityContext::kRemote,
         kBrowseSecurityErrorClass,
         0,
         "fileRead"},
        {"browseForOpenMultiple",
         {kNullStringAtom, badFilters},
         SecurityContext::kApplication,
         Toplevel::kTypeErrorClass,
         PlayerErrorId::NullParameter,
         nullptr},
        {"browseForOpen",
         {text("Pick"), badFilters},
         SecurityContext::kApplication,
         Toplevel::kArgumentErrorClass,
         PlayerErrorId::FileFilterArrayFormat,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useContent(c.sandbox);
        const Raised error = raised([&] { call(file, c.name, c.arguments); });
        EXPECT_EQ(error.classId, c.classId);
        // The privilege cases have no number to compare; their error is recognised by its class
        // and by a message that consists of the privilege's name.
        if (c.errorId) {
            EXPECT_EQ(error.errorId, c.errorId);
        }
        if (c.privilege) {
            EXPECT_EQ(error.message, c.privilege);
        }
        EXPECT_TRUE(dialogs().takeCalls().empty());
        // A refused call must leave nothing behind that would send a late cancel or error in the
        // following steps.
        EXPECT_EQ(eventsPerFrame(2), (std::vector<Events>{{}, {}}));
    }
}

}  // namespace
}  // namespace Quenvar
