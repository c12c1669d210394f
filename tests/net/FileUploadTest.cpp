// Uploads against a loopback HTTP server: the request on the wire (method, headers, the
// multipart body byte for byte), the events of each outcome in order, a refused URL, a
// server that is not there, and a cancel.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "host/uikit/FileDialogs.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/PlatformHttpClient.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/RecordingFileReference.h"
#include "tests/support/LoopbackHttpServer.h"

namespace fileuploadtest {

using net::FileEvent;
using net::FileOperation;
using net::FileReference;
using net::UploadRequest;
using nettest::RecordingFileReference;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
using Events = std::vector<std::string>;

class FileUploadTest : public Zunder::HeapTest {
protected:
    void SetUp() override {
        initHeap();
        char pattern[] = "/tmp/fileupload-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        filePath = directory + "/report \"q1\".txt";
        std::ofstream(filePath, std::ios::binary) << fileBytes;
    }
    void TearDown() override {
        manager.reset();
        std::filesystem::remove_all(directory);
        HeapTest::TearDown();
    }

    // A file reference holding the fixture file, its upload to `url` started (or refused)
    // as the policy check's answer starts it.
    RecordingFileReference* upload(const std::string& url, UploadRequest request, bool allowed = true) {
        auto* fileReference = static_cast<RecordingFileReference*>(
            manager->adopt(std::make_unique<RecordingFileReference>(manager.get())));
        fileReference->setFile(filePath, FileReference::kMayUpload | FileReference::kMayLoad);
        fileReference->setUrl(url);
        net::FileCaller caller;
        caller.known = true;
        caller.swfVersion = 10;
        fileReference->setCaller(caller);
        EXPECT_TRUE(fileReference->beginOperation(FileOperation::BrowseOrUpload));
        fileReference->setUploadRequest(std::move(request));
        fileReference->policyCheckCompleted(allowed);
        return fileReference;
    }
    // Runs frames (the run loop, then the manager's poll) until the upload reported its
    // outcome or the deadline passed.
    void runUntilReported(RecordingFileReference* fileReference) {
        const double end = host::RunLoop::now() + testsupport::kDeadline;
        while (host::RunLoop::now() < end && fileReference->operation() != FileOperation::None) {
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
            manager->poll();
        }
        // Whatever would still come after the outcome.
        for (int frame = 0; frame < 3; ++frame) manager->poll();
    }
    static Events typesOf(const std::vector<FileEvent>& events) {
        Events types;
        for (const FileEvent& event : events) types.push_back(event.type);
        return types;
    }

    const std::string fileBytes = std::string("first line\r\n--second\0\xff", 23);
    std::string directory, filePath;
    host::FileDialogs dialogs;
    std::unique_ptr<net::FileReferenceManager> manager = std::make_unique<net::FileReferenceManager>(dialogs);
};

TEST_F(FileUploadTest, TheRequestCarriesTheMultipartBodyAndTheEngineHeaders) {
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(200, "", "")); });
    UploadRequest request;
    request.fieldName = "Filedata";
    request.variables = "user=ann&empty=&score=7";
    request.extraHeaderLines = "\r\nX-Extra: one";
    RecordingFileReference* fileReference = upload(server.url("/up?x=1"), request);
    runUntilReported(fileReference);
    ASSERT_EQ(server.requests().size(), 1u);
    const HTTPRequest sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/up?x=1");
    const std::string contentType = sent.headers.at("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    const std::string b = contentType.substr(prefix.size());
    EXPECT_EQ(b.size(), 40u);
    EXPECT_EQ(sent.headers.at("X-Extra"), "one");
    EXPECT_EQ(sent.headers.at("User-Agent"), net::PlatformHttpClient::kUserAgent);
    EXPECT_EQ(sent.headers.at("x-vantor-version"), "28,0,0,126");
    EXPECT_EQ(sent.headers.at("Accept-Types"), "text/*");
    const std::string name = "report \"q1\".txt";
    EXPECT_EQ(sent.body,
              "--" + b + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\n" + name + "\r\n--" +
                  b + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\nann\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"score\"\r\n\r\n7\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"report %22q1%22.txt" +
                  "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + fileBytes + "\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + b + "--");
    EXPECT_EQ(sent.headers.at("Content-Length"), std::to_string(sent.body.size()));
}

TEST_F(FileUploadTest, AnUnencodedUploadSendsTheFileBytesAlone) {
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(200, "", "")); });
    UploadRequest request;
    request.unencoded = true;
    request.method = "PUT";
    request.extraHeaderLines = "application/octet-stream\r\nX-Extra: two";
    RecordingFileReference* fileReference = upload(server.url("/raw"), request);
    runUntilReported(fileReference);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "PUT");
    EXPECT_EQ(server.requests()[0].body, fileBytes);
    EXPECT_EQ(server.requests()[0].headers.at("Content-Type"), "application/octet-stream");
    EXPECT_EQ(server.requests()[0].headers.at("X-Extra"), "two");
}

// A file far larger than one write streams out in pieces: the server gets its bytes whole
// and in order inside the multipart body, and "progress" follows the bytes as they go,
// growing, never past the file's size, and ending at it.
TEST_F(FileUploadTest, ALargeFileStreamsOutWholeWithProgressAsItGoes) {
    std::string large(16u << 20, '\0');
    for (size_t at = 0; at + 4 <= large.size(); at += 4) {
        const auto counter = uint32_t(at / 4);
        std::memcpy(large.data() + at, &counter, 4);  // any piece out of place shows
    }
    std::ofstream(filePath, std::ios::binary | std::ios::trunc) << large;
    LoopbackServer server(false, [](const HTTPRequest&, const auto& write) { write(answer(200, "", "")); });
    UploadRequest request;
    request.fieldName = "Filedata";
    RecordingFileReference* fileReference = upload(server.url("/up"), request);
    runUntilReported(fileReference);
    const std::vector<HTTPRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    const size_t start = body.find("\r\n\r\n", body.find("filename=")) + 4;
    ASSERT_GE(body.size(), start + large.size());
    EXPECT_TRUE(body.compare(start, large.size(), large) == 0) << "the file's bytes, whole and in order";
    std::vector<double> progress;
    for (const FileEvent& event : fileReference->events)
        if (event.type == "progress") progress.push_back(event.bytesLoaded);
    ASSERT_GT(progress.size(), 1u) << "progress as the pieces went";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), double(large.size()));
    EXPECT_EQ(progress.back(), double(large.size()));
    EXPECT_EQ(typesOf(fileReference->events).back(), "complete");
}

// The events of each answer, in order. A failed upload's body reaches the script only
// when it listens for "httpResponseStatus".
TEST_F(FileUploadTest, EachAnswerGivesItsEventsInOrder) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool listensForResponseStatus;
        Events events;
    };
    const Case cases[] = {
        {"200 with a body",
         200,
         "stored",
         false,
         {"open", "httpResponseStatus", "complete", "uploadCompleteData"}},
        {"200 without a body", 200, "", false, {"open", "httpResponseStatus", "complete"}},
        {"404 with a body, listened for",
         404,
         "missing",
         true,
         {"open", "httpResponseStatus", "httpStatus", "uploadCompleteData", "ioError"}},
        {"404 with a body", 404, "missing", false, {"open", "httpResponseStatus", "httpStatus", "ioError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(
            false, [&](const HTTPRequest&, const auto& write) { write(answer(c.status, "", c.body)); });
        UploadRequest request;
        request.fieldName = "Filedata";
        RecordingFileReference* fileReference = upload(server.url("/up"), request);
        if (c.listensForResponseStatus) fileReference->listens.insert("httpResponseStatus");
        runUntilReported(fileReference);
        EXPECT_EQ(typesOf(fileReference->events), c.events);
        for (const FileEvent& event : fileReference->events) {
            if (event.type == "httpResponseStatus" || event.type == "httpStatus") {
                EXPECT_EQ(event.status, c.status);
                EXPECT_FALSE(event.redirected);
            }
            if (event.type == "httpResponseStatus") {
                EXPECT_EQ(event.responseUrl, server.url("/up"));
            }
            if (event.type == "uploadCompleteData") {
                EXPECT_EQ(event.data, c.body);
            }
            if (event.type == "ioError") {
                EXPECT_EQ(event.errorId, 2038u);
                EXPECT_EQ(event.text, server.url("/up"));
            }
            if (event.type == "progress") {
                EXPECT_LE(event.bytesLoaded, double(fileBytes.size()));
            }
        }
        EXPECT_EQ(fileReference->releases, 1);
        EXPECT_EQ(fileReference->operation(), FileOperation::None);
    }
}

// An answer in chunks reaches the script decoded; one that breaks off inside a chunk is
// a failure of the upload, not its completion.
TEST_F(FileUploadTest, AChunkedAnswerArrivesDecodedAndOneThatBreaksOffFails) {
    struct Case {
        const char* name;
        std::string reply;
        Events events;
        const char* data;
    };
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const Case cases[] = {
        {"whole",
         head + "3;part=1\r\nsto\r\n3\r\nred\r\n0\r\nX-Sum: 6\r\n\r\n",
         {"open", "httpResponseStatus", "complete", "uploadCompleteData"},
         "stored"},
        {"cut inside a chunk", head + "9\r\nsto", {"open", "ioError"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(false, [&](const HTTPRequest&, const auto& write) { write(c.reply); });
        UploadRequest request;
        request.fieldName = "Filedata";
        RecordingFileReference* fileReference = upload(server.url("/up"), request);
        runUntilReported(fileReference);
        EXPECT_EQ(typesOf(fileReference->events), c.events);
        for (const FileEvent& event : fileReference->events) {
            if (event.type == "uploadCompleteData") {
                EXPECT_EQ(event.data, c.data);
            }
        }
        EXPECT_EQ(fileReference->operation(), FileOperation::None);
    }
}

// Failures that never reach a server: a refused policy check, a name holding a line
// break, a server that is not there. Each reports once and ends the operation.
TEST_F(FileUploadTest, FailuresBeforeAnAnswerEndTheUploadWithTheirEvent) {
    int port = 0;
    int closed = testsupport::listenOnLoopback(false, port);
    ASSERT_GE(closed, 0);
    ::close(closed);
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(port) + "/up";
    struct Case {
        const char* name;
        bool allowed;
        const char* fieldName;
        Events events;
        uint32_t errorId;
    };
    const Case cases[] = {
        {"refused by the policy check", false, "Filedata", {"securityError"}, 2049},
        {"line break in the field name", true, "Filedata\r\nX-Injected: 1", {"ioError"}, 2038},
        {"no server", true, "Filedata", {"open", "ioError"}, 2038},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRequest request;
        request.fieldName = c.fieldName;
        RecordingFileReference* fileReference = upload(nowhere, request, c.allowed);
        runUntilReported(fileReference);
        EXPECT_EQ(typesOf(fileReference->events), c.events);
        EXPECT_EQ(fileReference->events.back().errorId, c.errorId);
        EXPECT_EQ(fileReference->operation(), FileOperation::None);
    }
}

TEST_F(FileUploadTest, ACancelledUploadReportsNothingMore) {
    LoopbackServer server(false,
                          [](const HTTPRequest&, const auto& write) { write(answer(200, "", "late")); });
    UploadRequest request;
    request.fieldName = "Filedata";
    RecordingFileReference* fileReference = upload(server.url("/up"), request);
    manager->poll();
    EXPECT_EQ(typesOf(fileReference->events), Events{"open"});
    fileReference->cancel();
    for (int frame = 0; frame < 20; ++frame) {
        host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
        manager->poll();
    }
    EXPECT_EQ(typesOf(fileReference->events), Events{"open"});
    EXPECT_EQ(fileReference->operation(), FileOperation::None);
}

}  // namespace fileuploadtest
