// FileReference uploads and downloads as scripts drive them, against loopback servers:
// the multipart body the server receives, the raw body of an unencoded upload, the
// events of each answer in order, a download written to the file the save dialog chose
// (and only there), the refusals of the calls with their error ids, and the storage
// permission.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/uikit/FileDialogs.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/ScratchDirectory.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
namespace PlayerErrorId = coreplayer::PlayerErrorId;

// Drives FileReference through script calls and turns what its listeners hear into a list of
// strings that a test compares whole. A test first scripts the dialog's answer, then makes a
// reference, calls it, and steps the player with `run` or `runDialog` until an event shows that
// the work has ended. The application frame opened in SetUp is the caller of these calls unless a
// test opens another on top of it. Files live in one scratch directory, so a test can also check
// that nothing else was left there.
class FileTransferScriptTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        // The frame is built from the base's `core` and `content`, so the base is set up first;
        // TearDown undoes the two in the opposite order.
        LoopbackStageWorld::SetUp();
        directory = scratch.path();
        frame = std::make_unique<MethodFrameScope>(core, content(SecurityContext::kApplication));
    }
    void TearDown() override {
        frame.reset();
        LoopbackStageWorld::TearDown();
    }

    host::FileDialogs& dialogs() { return player->fileDialogs(); }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        return scratch.write(name, bytes);
    }
    static std::string readFile(const std::string& path) { return ScratchDirectory::read(path); }
    std::vector<std::string> filesInDirectory() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no set order, so they are sorted before a test
        // compares them.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives every listened event type the same "describer" listener, which is what makes `events`
    // return comparable text. "httpResponseStatus" is optional because hearing it changes what a
    // failed upload tells: a 404 with a body adds "uploadCompleteData" when it is heard and leaves
    // it out when it is not. An event type missing from this list would never show up in a test's
    // expectations.
    Atom newReference(bool hearsResponseStatus = true) {
        const Atom reference = keep(construct(definition("FileReference", "vantor.net")));
        for (const char* type : {"select", "cancel", "open", "progress", "httpStatus", "complete",
                                 "uploadCompleteData", "ioError", "securityError", "permissionStatus"})
            call(reference, "addEventListener", {text(type), listeners->listener("describer")});
        if (hearsResponseStatus)
            call(reference, "addEventListener",
                 {text("httpResponseStatus"), listeners->listener("describer")});
        return reference;
    }
    // A FileReference holding `path`, selected through the dialog.
    Atom selected(const std::string& path, bool hearsResponseStatus = true) {
        // The answer is scripted before `browse`, since a dialog that finds none is refused and
        // gives "cancel".
        host::FileDialogAnswer choice;
        choice.paths = {path};
        dialogs().scriptAnswer(choice);
        const Atom reference = newReference(hearsResponseStatus);
        EXPECT_EQ(call(reference, "browse"), kTrueAtom);
        EXPECT_EQ(runDialog(), Events({"select"}));
        // Drops the record of this browse, so that a later `takeCalls` shows just the dialogs the
        // test itself caused.
        dialogs().takeCalls();
        return reference;
    }
    // Scripts the answer for the next save dialog and so goes before the `download` call. One
    // answer serves one dialog: a second download without a new answer ends in "cancel".
    void answerSaveDialog(const std::string& path) {
        host::FileDialogAnswer choice;
        choice.saveTarget = std::make_shared<host::SavedFileChoice>(path, 1);
        dialogs().scriptAnswer(choice);
    }
    // Without `data` the request's property is left unset, which is not the same as setting an
    // empty string.
    Atom postRequest(const std::string& url, const char* data = nullptr) {
        const Atom request = newRequest(url);
        set(request, "method", text("POST"));
        if (data) set(request, "data", text(data));
        return request;
    }
    // Compares only the start of the text, because events carry details: "ioError errorID=2038"
    // counts as "ioError". "uploadCompleteData" needs its own entry, as it does not begin with
    // "complete".
    static bool ends(const std::string& event) {
        for (const char* last :
             {"complete", "uploadCompleteData", "ioError", "securityError", "select", "cancel"})
            if (event.rfind(last, 0) == 0) return true;
        return false;
    }
    // Turns the run loop and the frame's network step until an event ends what runs (a
    // "complete" may still be followed by "uploadCompleteData"), then a few frames more;
    // a run of "progress" is shown once, without its counts.
    Events run() {
        Events seen;
        // One step turns the run loop briefly, delivers pending messages, does the frame's network
        // work and then collects what the listeners heard. Collecting comes last so that events
        // raised in this step are seen in it.
        auto step = [&] {
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
            player->pumpAsyncMessagesIfIdle(100);
            player->doNetworkStep();
            for (std::string event : events()) {
                // The counts are cut off first, so that neighbouring reports become equal and fold
                // into one: two "progress" events and a "complete" give "progress", "complete".
                // How many reports come depends on timing, and no expectation may rest on that.
                if (event.rfind("progress", 0) == 0) event = "progress";
                if (event != "progress" || seen.empty() || seen.back() != "progress") seen.push_back(event);
            }
        };
        // "select" does not stop the loop though `ends` accepts it, because a download goes on
        // from there to "open" and the rest. Only the last event seen is tested.
        runUntil([&] {
            step();
            return !seen.empty() && ends(seen.back()) && seen.back().rfind("select", 0) != 0;
        });
        // These extra steps catch what follows the event that stopped the loop. After a 404 that
        // is heard, "uploadCompleteData" may stop it while "ioError" is still to come.
        for (int frame = 0; frame < 5; ++frame) step();
        return seen;
    }
    // Like `run`, for a dialog that ends what runs with "select" or "cancel".
    Events runDialog() {
        // Stops at the first events of any kind and keeps them unshortened. A download whose
        // dialog was answered is therefore still under way on return, which lets a test cancel it
        // or hold back its verdict at that point.
        Events seen;
        runUntil([&] {
            player->doNetworkStep();
            for (const std::string& event : events()) seen.push_back(event);
            return !seen.empty();
        });
        return seen;
    }

    ScratchDirectory scratch{"filetransfer-script"};
    std::string directory;
    std::unique_ptr<MethodFrameScope> frame;
    // The length is passed because a string built from the literal alone would end at the zero
    // byte inside it. The line break, the "--" and the bytes 0 and 0xff are there to show that
    // content which resembles a boundary or is not text passes through unchanged. A change to the
    // text needs a matching length.
    const std::string fileBytes = std::string("hole 1: par 3\r\n--\0\xff end", 24);
};

// The body on the wire, byte for byte, with the request's variables as parts; a standard
// multipart reader finds the same parts in it.
TEST_F(FileTransferScriptTest, UploadSendsTheSelectedFileInAMultipartBody) {
    LoopbackServer server(false,
                          [](const HTTPRequest&, const auto& write) { write(answer(200, "", "stored")); });
    // The quotes in the name matter: they appear as they are in the "Filename" part but as %22 in
    // the file part's header, where a bare quote would end the quoted value.
    const Atom reference = selected(writeFile("card \"a\".txt", fileBytes));
    // The query in the URL stays in the request's path, while the variables in `data` become parts
    // of the body. The last argument names the file's own part.
    call(reference, "upload",
         {postRequest(server.url("/up?round=2"), "player=ann&score=41"), text("scorecard")});
    EXPECT_EQ(run(), Events({"open", "httpResponseStatus status=200", "complete", "uploadCompleteData"}));
    ASSERT_EQ(server.requests().size(), 1u);
    const HTTPRequest sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/up?round=2");
    const std::string contentType = sent.headers.at("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    // The boundary is not known beforehand, so it is read from the header. The check is fatal
    // because cutting off a prefix that is not there would make the comparison below meaningless.
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    const std::string b = contentType.substr(prefix.size());
    // The order is fixed: the file's name, the variables in the order of the data string, the
    // file, then the "Upload" part. Each boundary after the first is preceded by a line break that
    // does not belong to the part's content, and the closing one ends in "--" with no line break
    // after it.
    EXPECT_EQ(sent.body,
              "--" + b + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\ncard \"a\".txt\r\n--" +
                  b + "\r\nContent-Disposition: form-data; name=\"player\"\r\n\r\nann\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"score\"\r\n\r\n41\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"scorecard\"; filename=\"card %22a%22.txt\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n" +
                  fileBytes + "\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + b + "--");

    // A content type header, an empty line and the body form a complete MIME message, which is
    // what the parser below reads.
    const std::string message = writeFile("message", "Content-Type: " + contentType + "\r\n\r\n" + sent.body);
    const std::string parts = directory + "/parts";
    // Prints one line per part, its name and file name parted by "|", with nothing after the bar
    // for a part that has no file name. The output goes to the `parts` file.
    const std::string command =
        "python3 -c \"import sys, email, email.policy; m = email.message_from_binary_file(open(sys.argv[1], "
        "'rb'), policy=email.policy.HTTP); print(''.join(p.get_param('name', header='content-disposition') + "
        "'|' + (p.get_filename() or '') + chr(10) for p in m.iter_parts()), end='')\" " +
        message + " > " + parts;
    // Needs python3 on the machine. If it is missing or the script raises, the shell returns a
    // nonzero status and the test stops here with the command in its message.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readFile(parts), "Filename|\nplayer|\nscore|\nscorecard|card %22a%22.txt\nUpload|\n");
}

// A GET request is sent as a POST without its variables in the body; an unencoded upload
// sends the file's bytes alone with the request's method and content type.
TEST_F(FileTransferScriptTest, TheRequestsMethodDecidesWhatTheBodyHolds) {
    // The answer has an empty body, so a successful upload ends at "complete" with no
    // "uploadCompleteData".
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(200, "", "")); });
    const Atom reference = selected(writeFile("a.bin", fileBytes));
    const Atom get = newRequest(server.url("/get"));
    set(get, "data", text("skipped=1"));
    call(reference, "upload", {get, text("Filedata")});
    EXPECT_EQ(run(), Events({"open", "httpResponseStatus status=200", "complete"}));

    const Atom put = newRequest(server.url("/raw"));
    set(put, "method", text("PUT"));
    set(put, "contentType", text("application/x-golf"));
    // An unencoded upload takes no field name, as there is no part to name. It runs on the same
    // reference, which keeps its selected file after the first upload.
    call(reference, "uploadUnencoded", {put});
    EXPECT_EQ(run(), Events({"open", "httpResponseStatus status=200", "complete"}));

    ASSERT_EQ(server.requests().size(), 2u);
    const HTTPRequest first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    // The variables of a GET request move into the URL: "/get" with "skipped=1" arrives as
    // "/get?skipped=1", and the body must not repeat them.
    EXPECT_EQ(first.path, "/get?skipped=1");
    EXPECT_EQ(first.body.find("skipped"), std::string::npos);
    const HTTPRequest second = server.requests()[1];
    EXPECT_EQ(second.method, "PUT");
    // Equality with the file's bytes also proves that no boundary or part header surrounds them.
    EXPECT_EQ(second.body, fileBytes);
    EXPECT_EQ(second.headers.at("Content-Type"), "application/x-golf");
}

// A failed upload's body reaches the script only when it hears "httpResponseStatus". A
// small file is sent whole before a frame sees it on its way, so no "progress" comes.
TEST_F(FileTransferScriptTest, EachAnswerOfAnUploadGivesItsEventsInOrder) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool hearsResponseStatus;
        Events events;
    };
    // The two 404 rows differ only in whether "httpResponseStatus" is heard. Unheard, the body's
    // "uploadCompleteData" goes missing too, while "httpStatus" and "ioError" still come.
    const Case cases[] = {
        {"200 with a body",
         200,
         "ok",
         true,
         {"open", "httpResponseStatus status=200", "complete", "uploadCompleteData"}},
        {"200 without a body", 200, "", true, {"open", "httpResponseStatus status=200", "complete"}},
        {"404 with a body, heard",
         404,
         "gone",
         true,
         {"open", "httpResponseStatus status=404", "httpStatus status=404", "uploadCompleteData",
          "ioError errorID=2038"}},
        {"404 with a body, unheard",
         404,
         "gone",
         false,
         {"open", "httpStatus status=404", "ioError errorID=2038"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler refers to `c`, which outlives the server: both last for one pass of the
        // loop.
        LoopbackServer server(
            false, [&](const HTTPRequest&, const auto& write) { write(answer(c.status, "", c.body)); });
        const Atom reference = selected(writeFile("a.bin", fileBytes), c.hearsResponseStatus);
        call(reference, "upload", {postRequest(server.url("/up")), text("Filedata")});
        EXPECT_EQ(run(), c.events);
        // The operation has ended: another starts.
        call(reference, "upload", {postRequest(server.url("/up")), text("Filedata")});
        // Any event will do, since this checks that the second upload was accepted; its exact
        // events were compared for the first.
        EXPECT_FALSE(run().empty());
    }
}

// Separates two kinds of failure. Bad arguments or a wrong state throw from the call and leave the
// reference idle, while a URL or field name that cannot be sent is reported as an "ioError" event
// after a call that returns normally.
TEST_F(FileTransferScriptTest, UploadsThatCannotStartAreRefusedOrFail) {
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(200, "", "")); });
    const Atom reference = selected(writeFile("a.bin", fileBytes));
    struct Case {
        const char* what;
        std::function<void()> use;
        int32_t errorId;
    };
    // Leaves `data` unset unless a value is given, so that a row fails for the one reason it
    // names.
    auto request = [&](const char* method, Atom data = kUndefinedAtom) {
        const Atom made = newRequest(server.url("/up"));
        set(made, "method", text(method));
        if (data != kUndefinedAtom) set(made, "data", data);
        return made;
    };
    // A null field name and an empty one give different errors. Method names are matched by case:
    // "post" is refused with the same error as "PUT", which a form upload does not allow. "GET" is
    // refused for an unencoded upload though a form upload accepts it.
    const Case cases[] = {
        {"no request", [&] { call(reference, "upload", {kNullObjectAtom}); }, ErrorId::NullPointer},
        {"no field name",
         [&] {
             call(reference, "upload", {request("POST"), kNullStringAtom});
         },
         ErrorId::NullPointer},
        {"empty field name",
         [&] {
             call(reference, "upload", {request("POST"), text("")});
         },
         ErrorId::EmptyStringParameter},
        {"PUT for a form upload",
         [&] {
             call(reference, "upload", {request("PUT"), text("f")});
         },
         ErrorId::InvalidParam},
        {"small post",
         [&] {
             call(reference, "upload", {request("post"), text("f")});
         },
         ErrorId::InvalidParam},
        {"GET unencoded", [&] { call(reference, "uploadUnencoded", {request("GET")}); },
         ErrorId::InvalidParam},
        {"ByteArray data",
         [&] {
             call(reference, "upload",
                  {request("POST", construct(definition("ByteArray", "vantor.utils"))), text("f")});
         },
         PlayerErrorId::ByteArrayPostData},
        {"nothing selected",
         [&] {
             call(newReference(), "upload", {request("POST"), text("f")});
         },
         PlayerErrorId::CallsOutOfSequence},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.use).errorId, c.errorId) << c.what;
    // None of them left an operation behind, and nothing was sent.
    EXPECT_TRUE(server.requests().empty());
    // That this call is accepted shows that the refusals above left nothing running. The second
    // call is made before any step, while the first upload is still under way, and its refusal
    // must not disturb that one, which goes on to "complete".
    call(reference, "upload", {request("POST"), text("f")});
    EXPECT_EQ(raised([&] {
                  call(reference, "upload", {request("POST"), text("f")});
              }).errorId,
              PlayerErrorId::OneFileOperationAtATime);
    EXPECT_EQ(run().back(), "complete");

    // A URL that is not HTTP or HTTPS is an event, not a throw.
    call(reference, "upload", {postRequest("app:/elsewhere"), text("f")});
    // Read without a step in between: this "ioError" is raised within the `upload` call, whereas
    // the one below is awaited with `run`.
    EXPECT_EQ(events(), Events({"ioError errorID=2039"}));
    // A line break in the field name would add a header: the upload fails instead.
    call(reference, "upload", {postRequest(server.url("/up")), text("f\r\nX-Injected: 1")});
    EXPECT_EQ(run(), Events({"ioError errorID=2038"}));
    // The one request is the accepted upload; neither of the two failing ones reached the server.
    EXPECT_TRUE(server.requests().size() == 1u);
}

// A cancel silences the transfer it cancelled, not the next one.
TEST_F(FileTransferScriptTest, AfterACancelTheNextUploadReportsItsFailure) {
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(404, "", "")); });
    const Atom reference = selected(writeFile("a.bin", fileBytes));
    call(reference, "upload", {postRequest(server.url("/up")), text("f")});
    call(reference, "cancel");
    // Gives whatever the cancelled upload still had on its way time to arrive. The `events` call
    // after the frames throws the list away, so that the next comparison holds the second upload's
    // events alone.
    runFor(0.1);
    for (int frame = 0; frame < 5; ++frame) player->doNetworkStep();
    events();
    call(reference, "upload", {postRequest(server.url("/up")), text("f")});
    // "uploadCompleteData" comes here although the answer's body is empty. A 200 without a body
    // leaves it out, so the two cases must not be treated alike.
    EXPECT_EQ(run(), Events({"open", "httpResponseStatus status=404", "httpStatus status=404",
                             "uploadCompleteData", "ioError errorID=2038"}));
}

// Holds the access decision open and gives it by hand, to check what a transfer does before and
// after it. An upload asks within the call, a download only after its dialog has been answered.
// The refusals differ as well: 2049 for an upload, 2048 for a download.
TEST_F(FileTransferScriptTest, APolicyRefusalEndsTheTransferWithSecurityError) {
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(200, "", "x")); });
    PendingAccess access;
    useAccess(access);
    const Atom reference = selected(writeFile("a.bin", fileBytes));
    call(reference, "upload", {postRequest(server.url("/up")), text("f")});
    ASSERT_EQ(access.verdicts.size(), 1u);
    verdict(access, 0, false);
    EXPECT_EQ(run(), Events({"securityError errorID=2049"}));
    // Cancelled before the verdict: an allowing one starts nothing.
    call(reference, "upload", {postRequest(server.url("/up")), text("f")});
    call(reference, "cancel");
    // The question was already asked when the cancel came, so its verdict can still arrive and has
    // to be ignored.
    ASSERT_EQ(access.verdicts.size(), 2u);
    verdict(access, 1, true);
    runFor(0.1);
    for (int frame = 0; frame < 5; ++frame) player->doNetworkStep();
    EXPECT_EQ(events(), Events());

    const std::string target = directory + "/got.txt";
    answerSaveDialog(target);
    call(reference, "download", {newRequest(server.url("/file.txt"))});
    EXPECT_EQ(runDialog(), Events({"select"}));
    // Waits for the third question, which takes some turns of the run loop after "select". The
    // wait is bounded, so a question that never comes fails the next line instead of hanging.
    for (int frame = 0; frame < 5 && access.verdicts.size() < 3; ++frame) runFor(0.01);
    ASSERT_EQ(access.verdicts.size(), 3u);
    verdict(access, 2, false);
    EXPECT_EQ(run(), Events({"securityError errorID=2048"}));
    EXPECT_FALSE(std::filesystem::exists(target));
    // Covers all three transfers, including the upload that was allowed after its cancel.
    EXPECT_TRUE(server.requests().empty());
}

// The response goes to the file the save dialog chose and nowhere else; a failed download
// leaves a file that was there as it was.
TEST_F(FileTransferScriptTest, DownloadWritesTheResponseToTheChosenFile) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        Events events;
        bool written;
    };
    // 300 * 1024 + 3 = 307203 bytes, with a tail unlike the rest, so that a lost or misplaced last
    // block shows in the comparison.
    const std::string big = std::string(300 * 1024, 'g') + "end";
    // An empty response gives no "progress" but is still written, emptying the old file. A failed
    // download reports neither "httpStatus" nor "httpResponseStatus", though the reference listens
    // for both.
    const Case cases[] = {
        {"a small file", 200, "the course map", {"select", "open", "progress", "complete"}, true},
        {"several blocks", 200, big, {"select", "open", "progress", "complete"}, true},
        {"an empty file", 200, "", {"select", "open", "complete"}, true},
        {"404", 404, "not here", {"select", "open", "ioError errorID=2038"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(
            false, [&](const HTTPRequest&, const auto& write) { write(answer(c.status, "", c.body)); });
        // The target exists beforehand with known content and mode, which lets the checks below
        // tell a replaced file from an untouched one and show that the mode survives either way.
        const std::string target = writeFile("map.txt", "the old map");
        std::filesystem::permissions(target, std::filesystem::perms(0640));
        answerSaveDialog(target);
        const Atom reference = newReference();
        call(reference, "download", {newRequest(server.url("/maps/course.txt?v=2"))});
        EXPECT_EQ(run(), c.events);
        // The suggested name is the last piece of the URL's path without its query:
        // "/maps/course.txt?v=2" gives "course.txt".
        EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>({"save course.txt"}));
        EXPECT_EQ(readFile(target), c.written ? c.body : "the old map");
        // No temporary file may remain beside the target, neither after a success nor after a
        // failure.
        EXPECT_EQ(filesInDirectory(), std::vector<std::string>({"map.txt"}));
        EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
        // The reference takes its name from the file chosen in the dialog, not from the suggested
        // one, and does so even when the download fails.
        EXPECT_EQ(textOf(get(reference, "name")), "map.txt");
    }
}

// Covers the two ways a download stops without an error: the dialog is refused, or the script
// cancels once a file has been chosen. The first is told as "cancel", the second is silent.
TEST_F(FileTransferScriptTest, ADownloadCancelledOrRefusedInTheDialogWritesNothing) {
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) {
        write(answer(200, "", std::string(200 * 1024, 'x')));
    });
    // The dialog left unanswered is refused.
    const Atom reference = newReference();
    // The name given here is offered in the dialog in place of the URL's "a.txt". Nothing is
    // requested from the server until a file is chosen.
    call(reference, "download", {newRequest(server.url("/a.txt")), text("mine.txt")});
    EXPECT_EQ(runDialog(), Events({"cancel"}));
    EXPECT_EQ(dialogs().takeCalls(), std::vector<std::string>({"save mine.txt"}));
    EXPECT_TRUE(server.requests().empty());

    // Cancelled once the transfer runs: nothing more is told, nothing is left.
    const std::string target = directory + "/b.txt";
    answerSaveDialog(target);
    call(reference, "download", {newRequest(server.url("/b.txt"))});
    // `runDialog` returns at "select", so the cancel below meets a download that has its target
    // but has not finished.
    EXPECT_EQ(runDialog(), Events({"select"}));
    call(reference, "cancel");
    runFor(0.2);
    for (int frame = 0; frame < 5; ++frame) player->doNetworkStep();
    EXPECT_EQ(events(), Events());
    EXPECT_TRUE(filesInDirectory().empty());
    // The file reference is idle again.
    call(reference, "download", {newRequest(server.url("/c.txt"))});
    // The scripted answer was used up by the previous download, so this dialog is refused.
    // Reaching it at all shows that the reference accepted the call.
    EXPECT_EQ(runDialog(), Events({"cancel"}));
}

// Checks that a download with bad arguments throws from the call itself, before a dialog opens.
// The address needs no server behind it: the calls are either refused at once or end in a refused
// dialog.
TEST_F(FileTransferScriptTest, DownloadsAreRefusedWithTheirErrors) {
    struct Case {
        const char* what;
        std::function<void(Atom)> use;
        int32_t errorId;
    };
    // The name is judged whether it is passed or taken from the URL. A slash in a passed name and
    // the "%20" left undecoded in the URL's name are both prohibited, while a URL ending in "/"
    // gives no name and fails with the protocol error instead.
    const Case cases[] = {
        {"no request", [&](Atom r) { call(r, "download", {kNullObjectAtom}); }, ErrorId::NullPointer},
        {"ByteArray data",
         [&](Atom r) {
             const Atom request = postRequest("http://127.0.0.1:65000/a.txt");
             set(request, "data", construct(definition("ByteArray", "vantor.utils")));
             call(r, "download", {request});
         },
         PlayerErrorId::ByteArrayPostData},
        {"a prohibited name",
         [&](Atom r) {
             call(r, "download", {newRequest("http://127.0.0.1:65000/a"), text("a/b")});
         },
         PlayerErrorId::ProhibitedFileName},
        {"no name in the URL",
         [&](Atom r) { call(r, "download", {newRequest("http://127.0.0.1:65000/dir/")}); },
         PlayerErrorId::InvalidRemoteProtocol},
        {"an escape in the URL's name",
         [&](Atom r) { call(r, "download", {newRequest("http://127.0.0.1:65000/a%20b.txt")}); },
         PlayerErrorId::ProhibitedFileName},
        {"not HTTP", [&](Atom r) { call(r, "download", {newRequest("app:/a.txt")}); },
         PlayerErrorId::InvalidRemoteProtocol},
    };
    for (const Case& c : cases) {
        const Atom reference = newReference();
        EXPECT_EQ(raised([&] { c.use(reference); }).errorId, c.errorId) << c.what;
        // The refusal left the file reference idle.
        call(reference, "download", {newRequest("http://127.0.0.1:65000/a.txt")});
        EXPECT_EQ(runDialog(), Events({"cancel"})) << c.what;
    }
    EXPECT_TRUE(filesInDirectory().empty());

    // While a dialog is open.
    const Atom browsing = newReference();
    // The open dialog belongs to another reference than the download, so the limit of one dialog
    // holds across references, not for each of them.
    call(browsing, "browse");
    EXPECT_EQ(raised([&] {
                  call(newReference(), "download", {newRequest("http://127.0.0.1:65000/a.txt")});
              }).errorId,
              PlayerErrorId::OneBrowseSessionAtATime);
    // The refused download must leave the open dialog alone: it still ends with its own single
    // "cancel".
    EXPECT_EQ(runDialog(), Events({"cancel"}));
}

// Content outside the application sandbox needs the user's action for a download, and
// the configuration's transfer settings may refuse it; application content is never held
// to them.
TEST_F(FileTransferScriptTest, TheUserActionAndTheTransferSettingsDecideForOtherContent) {
    // Opened on top of the fixture's application frame, so that the calls below come from remote
    // content.
    MethodFrameScope remote(core, content(SecurityContext::kRemote));
    const Atom reference = newReference();
    const Atom request = newRequest("http://127.0.0.1:65000/a.txt");
    EXPECT_EQ(raised([&] { call(reference, "download", {request}); }).errorId,
              PlayerErrorId::UserInteractionRequired);
    // Stays set for the rest of the test, so the refusals in the table come from the settings and
    // not from a missing user action.
    player->userActionInProgress = true;
    call(reference, "download", {request});
    EXPECT_EQ(runDialog(), Events({"cancel"}));

    struct Case {
        const char* what;
        std::function<void()> configure;
        bool uploadRefused, downloadRefused;
    };
    // An empty list restricts nothing; once it has an entry, the caller has to be on it. The last
    // row writes the same URL in capitals for uploads and in small letters for downloads, and both
    // are accepted, so case does not count.
    const Case cases[] = {
        {"transfers disabled", [&] { globals.fileUploadDisable = globals.fileDownloadDisable = true; }, true,
         true},
        {"the caller not on the upload list",
         [&] { globals.fileUploadEnabledDomains.push_front("other.example"); }, true, false},
        {"the caller on both lists",
         [&] {
             globals.fileUploadEnabledDomains.push_front("FILE:///CONTENT/V30-0.SWF");
             globals.fileDownloadEnabledDomains.push_front("file:///content/v30-0.swf");
         },
         false, false},
    };
    for (const Case& c : cases) {
        // Clears what the previous row set, since the rows would otherwise add up; `configure`
        // runs after this.
        globals.fileUploadDisable = globals.fileDownloadDisable = false;
        globals.fileUploadEnabledDomains.clear();
        globals.fileDownloadEnabledDomains.clear();
        c.configure();
        const Atom each = newReference();
        // No file is selected, so this call throws in every row. The id tells which check came
        // first: the settings are tested before the selection, and a row that allows uploads fails
        // with some other error.
        const int32_t upload = raised([&] {
                                   call(each, "upload", {postRequest("http://127.0.0.1:65000/u"), text("f")});
                               }).errorId;
        EXPECT_EQ(upload == PlayerErrorId::FileTransferProhibited, c.uploadRefused) << c.what;
        if (c.downloadRefused) {
            EXPECT_EQ(raised([&] { call(each, "download", {request}); }).errorId,
                      PlayerErrorId::FileTransferProhibited)
                << c.what;
        } else {
            call(each, "download", {request});
            EXPECT_EQ(runDialog(), Events({"cancel"})) << c.what;
        }
        // Loads are refused by any upload list at all, saves by any download list.
        const bool loadRefused = globals.fileUploadDisable || !globals.fileUploadEnabledDomains.empty();
        const bool saveRefused = globals.fileDownloadDisable || !globals.fileDownloadEnabledDomains.empty();
        // Uses `attempt` because the call may succeed, as `save` does when it is permitted. Any
        // other error, such as one for the missing selection, does not count as prohibited.
        auto prohibited = [&](const char* method, std::vector<Atom> arguments) {
            const Outcome outcome = attempt([&] { return call(each, method, arguments); });
            return outcome.threw && outcome.error.errorId == PlayerErrorId::FileTransferProhibited;
        };
        EXPECT_EQ(prohibited("load", {}), loadRefused) << c.what;
        EXPECT_EQ(prohibited("save", {text("d"), text("a.txt")}), saveRefused) << c.what;
        if (!saveRefused) {
            // An accepted `save` has opened a dialog. It has to end here, or the next row's
            // download would be refused because of the open one.
            EXPECT_EQ(runDialog(), Events({"cancel"})) << c.what;
        }
    }
    // Application content is never refused.
    globals.fileUploadDisable = globals.fileDownloadDisable = true;
    MethodFrameScope application(core, content(SecurityContext::kApplication));
    // The same reference and request as at the start of the test, now called from an application
    // frame. The dialog opens even though both transfers are disabled.
    call(reference, "download", {request});
    EXPECT_EQ(runDialog(), Events({"cancel"}));
    globals.fileUploadDisable = globals.fileDownloadDisable = false;
}

// The status is read from the class itself, while the request is made on an instance. The event is
// there as soon as the call returns, without a step of the player.
TEST_F(FileTransferScriptTest, TheStoragePermissionIsReported) {
    EXPECT_EQ(textOf(get(definition("FileReference", "vantor.net"), "permissionStatus")), "granted");
    const Atom reference = newReference();
    call(reference, "requestPermission");
    EXPECT_EQ(events(), Events({"permissionStatus status=\"granted\""}));
}

}  // namespace
}  // namespace Quenvar
