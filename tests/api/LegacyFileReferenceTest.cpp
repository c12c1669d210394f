// The legacy movies' FileReference through its natives: a browse through the dialog
// stand-in and the file's properties (its dates read as legacy Dates), the filter arrays it refuses, an
// upload and a download against a loopback server with the handlers they reach in order, and the calls that
// answer false.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyLocalConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "host/uikit/FileDialogs.h"
#include "tests/api/LegacyNativeCalls.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/ScratchDirectory.h"

namespace Quenvar {
namespace legacyfilereftest {

using coreplayer::SecurityContext;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
using LegacyAtom = avm1::ScriptAtom;
using Heard = std::vector<std::string>;

// The position in this table is the nativeData of the matching handler, which recordingHandler
// uses as its index. Reordering the names also breaks its test for 3, which stands for onProgress.
const char* const kHandlerNames[] = {"onSelect",   "onCancel",        "onOpen",
                                     "onProgress", "onComplete",      "onHTTPError",
                                     "onIOError",  "onSecurityError", "onUploadCompleteData"};

// The recording handler is a plain function without access to the fixture, so what it hears goes
// into one static list shared by all file references of a test.
Heard& heard() {
    static Heard calls;
    return calls;
}

// "handler(arguments after the file reference)"; a run of onProgress is heard once.
void recordingHandler(avm1::NativeCallInfo& call) {
    std::string line = std::string(kHandlerNames[call.nativeData]) + "(";
    // Argument 0 is the file reference itself and is left out. A call with only that argument
    // gives "onOpen()", and one with a status behind it gives "onHTTPError(404)".
    for (uint32_t i = 1; i < call.argc; ++i)
        line += (i > 1 ? "," : "") + avm1::textOfAtom(call.player, call.args[i]);
    line += ")";
    // How many progress calls come, and with which numbers, depends on how the data arrives. The
    // arguments are dropped and a repeat directly after another is skipped, so three in a row
    // leave one "onProgress()" and the expected lists stay fixed.
    if (call.nativeData == 3) line = "onProgress()";
    if (!heard().empty() && heard().back() == line && line == "onProgress()") return;
    heard().push_back(line);
}

// These are the method numbers of fileReferenceNativeHandler, handed over as they are. Reading and
// setting the post data are two separate numbers, 309 and 310.
enum : uint32_t {
    kBrowse = 0,
    kUpload = 1,
    kDownload = 2,
    kCancel = 3,
    kConstruct = 200,
    kGetName = 300,
    kGetType = 301,
    kGetSize = 303,
    kGetModificationDate = 304,
    kGetCreationDate = 305,
    kGetCreator = 307,
    kGetPostData = 309,
    kSetPostData = 310,
};

class LegacyFileReferenceTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        // The list is static and outlives the fixture, so without this a test would start with
        // what an earlier one in the same process heard.
        heard().clear();
    }

    // The object gets all nine handlers first and is then made a file reference by running the
    // constructor's native on it. A test therefore hears unexpected handlers too, not just the
    // ones it waits for.
    avm1::ScriptObject* fileReference() {
        avm1::ScriptObject* object = keptLegacyObject(
            *player, m_kept, std::vector<const char*>(std::begin(kHandlerNames), std::end(kHandlerNames)),
            recordingHandler);
        legacyCall(object, kConstruct, {});
        return object;
    }
    LegacyAtom legacyText(const std::string& value) {
        LegacyAtom atom = LegacyAtom::undefined();
        atom.setCString(player->strings(), value.c_str(), 10);
        return atom;
    }
    // The calls run with application rights, so the answers seen here say nothing about what
    // another sandbox may do.
    LegacyAtom legacyCall(avm1::ScriptObject* object, uint32_t index, std::vector<LegacyAtom> arguments) {
        return callLegacyNative(*player, avm1::fileReferenceNativeHandler, object, index,
                                std::move(arguments), SecurityContext::kApplication);
    }
    bool call(avm1::ScriptObject* object, uint32_t index, std::vector<LegacyAtom> arguments) {
        return legacyCall(object, index, std::move(arguments)).booleanValue();
    }
    // A property through its getter (or setter) index of the class.
    std::string property(avm1::ScriptObject* object, uint32_t index) {
        return avm1::textOfAtom(player.get(), legacyCall(object, index, {}));
    }
    // Frames until a handler that ends what runs (or `until`) was heard.
    Heard run(const char* until = nullptr) {
        // The outcome of the wait is not checked here. If no ending handler comes, the caller's
        // comparison fails and shows what was heard up to then.
        runUntil([&] {
            player->doNetworkStep();
            if (heard().empty()) return false;
            const std::string& last = heard().back();
            // This matches the start of the line, so "onHTTPError" would also match
            // "onHTTPError(404)". With `until` given, the usual endings no longer stop the wait,
            // which lets a download run on past its onSelect.
            if (until) return last.rfind(until, 0) == 0;
            for (const char* end : {"onSelect", "onCancel", "onComplete", "onHTTPError", "onIOError",
                                    "onSecurityError", "onUploadCompleteData"})
                if (last.rfind(end, 0) == 0) return true;
            return false;
        });
        // An ending handler need not be the last one: after an upload's onComplete,
        // onUploadCompleteData still follows. The extra frames collect such late calls and would
        // also reveal a handler that should not have come.
        for (int frame = 0; frame < 5; ++frame) {
            runFor(0.005);
            player->doNetworkStep();
        }
        // Taking the list also empties it, so the next run() waits for new calls instead of
        // stopping at an old one.
        return std::exchange(heard(), {});
    }
    avm1::ScriptObject* selected(const std::string& path) {
        host::FileDialogAnswer choice;
        choice.paths = {path};
        // The answer must be in place before the browse asks for it. It serves that one dialog, so
        // a later browse on the same object is unanswered and ends in onCancel.
        player->fileDialogs().scriptAnswer(choice);
        avm1::ScriptObject* object = fileReference();
        EXPECT_TRUE(call(object, kBrowse, {}));
        EXPECT_EQ(run(), Heard({"onSelect()"}));
        return object;
    }

    ScratchDirectory scratch{"legacy-filereference"};
    int m_kept = 0;
};

TEST_F(LegacyFileReferenceTest, BrowseSelectsAFileWhosePropertiesAreRead) {
    avm1::ScriptObject* object = selected(scratch.write("green.txt", "eighteen"));
    EXPECT_EQ(property(object, kGetName), "green.txt");
    // The type keeps its dot, and the size is the byte count of the written text: "eighteen" has 8
    // letters.
    EXPECT_EQ(property(object, kGetType), ".txt");
    EXPECT_EQ(property(object, kGetSize), "8");
    // Unanswered, a browse ends in onCancel.
    EXPECT_TRUE(call(object, kBrowse, {}));
    EXPECT_EQ(run(), Heard({"onCancel()"}));
}

// Files here carry no creator code: a selected file's creator is null, and without a
// file the getter leaves nothing.
TEST_F(LegacyFileReferenceTest, TheCreatorOfASelectedFileIsNullAndNothingWithoutOne) {
    EXPECT_TRUE(legacyCall(fileReference(), kGetCreator, {}).isUndefined());
    avm1::ScriptObject* object = selected(scratch.write("plain.txt", "p"));
    EXPECT_TRUE(legacyCall(object, kGetCreator, {}).isNull());
}

// The date properties are legacy Dates of the file's times as the file system keeps them:
// fractions of a millisecond and times before 1970 stay as they are.
TEST_F(LegacyFileReferenceTest, TheDatePropertiesAreLegacyDatesOfTheFilesTimes) {
    struct Case {
        const char* what;
        timespec modified;
        double milliseconds;
        double utcYear;
    };
    // The nanoseconds always count forward from the seconds. So {-2, 500000000} is -2 s + 0.5 s =
    // -1.5 s, or -1500 ms, and 250000 ns add 0.25 ms to 1e12, which a double still holds exactly.
    const Case cases[] = {
        {"whole seconds", {1000000000, 0}, 1e12, 2001},
        {"a fraction of a millisecond", {1000000000, 250000}, 1e12 + 0.25, 2001},
        {"before 1970", {-2, 500000000}, -1500, 1969},
    };
    // Method `index` of the legacy Date natives on `date`, as a number.
    auto dateNumber = [&](LegacyAtom date, uint32_t index) {
        avm1::ScriptObject* object = avm1::objectOf(date);
        EXPECT_TRUE(object && object->kind == avm1::kDateObjectKind);
        // NaN equals nothing, so the comparisons with the expected time and year fail for a value
        // that is no Date, and the object is not passed on to the Date natives.
        if (!object || object->kind != avm1::kDateObjectKind) return std::nan("");
        return player->atomToNumber(callLegacyNative(*player, avm1::dateNativeHandler, object, index, {},
                                                     SecurityContext::kApplication),
                                    0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.write("dated.txt", "dated");
        // utimensat takes the access time first and the modification time second; both get the
        // same value. The fractional case needs a file system that stores times finer than a
        // millisecond.
        const timespec times[2] = {c.modified, c.modified};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        avm1::ScriptObject* object = selected(path);
        const LegacyAtom modified = legacyCall(object, kGetModificationDate, {});
        EXPECT_EQ(dateNumber(modified, 16), c.milliseconds) << "getTime";
        EXPECT_EQ(dateNumber(modified, 128), c.utcYear) << "getUTCFullYear";
        // The creation time is the file's birth (or status change), not the time just set.
        const double created = dateNumber(legacyCall(object, kGetCreationDate, {}), 16);
        // This check is needed beside the next one: NaN is unequal to every number, so a creation
        // date that could not be read would pass the inequality alone.
        EXPECT_TRUE(std::isfinite(created));
        EXPECT_NE(created, c.milliseconds);
    }
    // No file, or one gone: no Date.
    EXPECT_TRUE(legacyCall(fileReference(), kGetModificationDate, {}).isUndefined());
    avm1::ScriptObject* gone = selected(scratch.write("gone.txt", "x"));
    // The file is removed only after it was selected. The undefined answers below show that the
    // times are read from the file when asked for, not remembered from the selection.
    std::filesystem::remove(scratch.path() + "/gone.txt");
    EXPECT_TRUE(legacyCall(gone, kGetCreationDate, {}).isUndefined());
    EXPECT_TRUE(legacyCall(gone, kGetModificationDate, {}).isUndefined());
}

TEST_F(LegacyFileReferenceTest, UploadSendsTheFileAndReachesTheHandlers) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        Heard heard;
    };
    const Case cases[] = {
        {"200 with a body", 200, "kept", {"onOpen()", "onComplete()", "onUploadCompleteData(kept)"}},
        {"404", 404, "gone", {"onOpen()", "onHTTPError(404)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a server of its own, so the count of requests below is for that case alone
        // and request 0 is its upload.
        LoopbackServer server(
            false, [&](const HTTPRequest&, const auto& write) { write(answer(c.status, "", c.body)); });
        avm1::ScriptObject* object = selected(scratch.write("card.txt", "par 72"));
        legacyCall(object, kSetPostData, {legacyText("round=3")});
        EXPECT_EQ(property(object, kGetPostData), "round=3");
        // The text "null" does not replace the post data: the earlier "round=3" is still read
        // back, and it is what the upload sends.
        legacyCall(object, kSetPostData, {legacyText("null")});
        EXPECT_EQ(property(object, kGetPostData), "round=3");
        EXPECT_TRUE(call(object, kUpload, {legacyText(server.url("/up"))}));
        EXPECT_EQ(run(), c.heard);
        // The upload's body is read from element 0 next, so the test has to stop here if no
        // request came.
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string body = server.requests()[0].body;
        // No field name was passed, so the file goes under "Filedata". The post data "round=3" is
        // split at the equals sign and sent as a form field of its own, named "round" with the
        // value 3.
        EXPECT_NE(body.find("name=\"Filedata\"; filename=\"card.txt\""), std::string::npos) << body;
        EXPECT_NE(body.find("name=\"round\"\r\n\r\n3\r\n"), std::string::npos) << body;
    }
}

TEST_F(LegacyFileReferenceTest, CallsThatCannotGoAnswerFalse) {
    avm1::ScriptObject* fresh = fileReference();
    EXPECT_FALSE(call(fresh, kUpload, {legacyText("http://127.0.0.1:65000/up")})) << "nothing selected";
    avm1::ScriptObject* object = selected(scratch.write("a.txt", "a"));
    EXPECT_FALSE(call(object, kUpload, {})) << "no URL";
    EXPECT_FALSE(call(object, kUpload, {legacyText("http://127.0.0.1:65000/up"), legacyText("null")}));
    EXPECT_FALSE(call(object, kUpload, {legacyText("app:/local")}));
    // No network step has run since the refused uploads, so onIOError was called from within the
    // call itself. It stands alone in the list, which means that the app: address was reported and
    // the other refusals only answered false.
    EXPECT_EQ(std::exchange(heard(), {}), Heard({"onIOError()"}));
    EXPECT_FALSE(call(object, kDownload, {legacyText("http://127.0.0.1:65000/a.txt"), legacyText("a/b")}));
    EXPECT_FALSE(call(object, kDownload, {}));

    // Filter arrays: 1 to 1023 objects with a description and an extension.
    auto filters = [&](uint32_t count, bool wellFormed) {
        // A plain object with a "length" and members named "0", "1" and so on serves as the array
        // here, and the browse accepts it.
        avm1::ScriptObject* array = player->createObject(0);
        array->setMember(player->nameOf("length"), LegacyAtom::undefined(), 0);
        for (uint32_t i = 0; i < count; ++i) {
            avm1::ScriptObject* filter = player->createObject(0);
            filter->setMember(player->nameOf("description"), legacyText("Text"), 0);
            // A badly formed array lacks the extension in its last filter only. With a count of 2,
            // filter 0 is complete and filter 1 is not, so the refusal shows that the check goes
            // beyond the first entry.
            if (wellFormed || i + 1 < count)
                filter->setMember(player->nameOf("extension"), legacyText("*.txt"), 0);
            array->setMember(player->nameOf(std::to_string(i).c_str()), filter->atom(), 0);
        }
        LegacyAtom length;
        length.setNumber(player->collector(), count);
        array->setMember(player->nameOf("length"), length, 0);
        return array->atom();
    };
    // 1024 is one more than the limit, and all of its filters are well formed, so the count alone
    // is refused.
    EXPECT_FALSE(call(object, kBrowse, {filters(1024, true)}));
    EXPECT_FALSE(call(object, kBrowse, {filters(2, false)}));
    EXPECT_TRUE(call(object, kBrowse, {filters(2, true)}));
    EXPECT_EQ(run(), Heard({"onCancel()"}));
    // The last dialog call must begin with both filters in order. What follows "at " is left open
    // by comparing only the start.
    EXPECT_EQ(player->fileDialogs().takeCalls().back().rfind("open [Text|*.txt] [Text|*.txt] at ", 0), 0u);
}

TEST_F(LegacyFileReferenceTest, DownloadWritesTheChosenFile) {
    LoopbackServer server(false,
                          [](const HTTPRequest&, const auto& write) { write(answer(200, "", "the map")); });
    const std::string target = scratch.path() + "/map.txt";
    host::FileDialogAnswer choice;
    choice.saveTarget = std::make_shared<host::SavedFileChoice>(target, 1);
    player->fileDialogs().scriptAnswer(choice);
    avm1::ScriptObject* object = fileReference();
    EXPECT_TRUE(call(object, kDownload, {legacyText(server.url("/maps/course.txt"))}));
    // Without the argument the wait would end at onSelect, which is a download's first handler and
    // only means that a target was chosen.
    EXPECT_EQ(run("onComplete"), Heard({"onSelect()", "onOpen()", "onProgress()", "onComplete()"}));
    EXPECT_EQ(ScratchDirectory::read(target), "the map");
    // The name comes from the chosen target, not from "course.txt" in the address.
    EXPECT_EQ(property(object, kGetName), "map.txt");
}

}  // namespace legacyfilereftest
}  // namespace Quenvar
