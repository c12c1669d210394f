/*
 * Drives a recording stream through method selection, redirect statuses, success classification
 * and redirect permission, then compares the fields it would send, the resends it noted and the
 * events its client received. Streams are created in a registry, released by the test and deleted
 * later when the registry is swept. Redirect permission comes from a scripted access object, which
 * answers at once by host name or keeps a callback. A test calls that callback when it chooses, so
 * the state between the question and the verdict can be examined, as can a verdict that arrives
 * after the stream is deleted.
 */
#include "net/url/URLStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/net/ASyncManager.h"
#include "net/url/UrlStreamAccess.h"
#include "tests/net/RecordingUrlStream.h"

namespace net {
namespace {

using nettest::RecordingClient;
using nettest::RecordingStream;

// Redirects to hosts named "allowed" pass, those named "refused" are refused, any other
// waits for the header check; policy checks wait for the test's verdict.
class ScriptedAccess final : public UrlStreamAccess {
public:
    RedirectAnswer mayRedirect(const URLStream&, const std::string& target) override {
        if (target.find("allowed") != std::string::npos) return RedirectAnswer::Allowed;
        if (target.find("refused") != std::string::npos) return RedirectAnswer::Refused;
        return RedirectAnswer::NeedsHeaderCheck;
    }
    // Records the question and returns without answering it. The verdict is moved into the list
    // and can be called at any later time, even after the stream that asked has been deleted.
    void startPolicyCheck(const StreamPolicyRequest& check, Verdict verdict) override {
        checks.push_back(check);
        verdicts.push_back(std::move(verdict));
    }
    // The two lists run in parallel: verdicts[i] answers checks[i]. Whoever clears one must clear
    // the other, or the indexes no longer match.
    std::vector<StreamPolicyRequest> checks;
    std::vector<Verdict> verdicts;
};

// GoogleTest builds a new fixture for each test, so the lists of checks start empty there. Rows
// looped over inside one test share the fixture, and what one row records is still there for the
// next unless the test clears it.
class URLStreamTest : public ::testing::Test {
protected:
    // Cancelling comes before the sweep because the sweep takes only finished streams. A stream
    // can still be unreleased at this point when a failed ASSERT left the test body early.
    void TearDown() override {
        m_registry.cancelAll();
        m_registry.removeFinished(nullptr);
    }
    // A stream of the registry, which deletes it once it is finished.
    RecordingStream* makeStream(const std::string& url, RecordingClient& client) {
        // There is no matching delete: the test calls release() when it is done and leaves the
        // deletion to the registry. Deleting the pointer in a test would free the stream twice.
        auto* stream = new RecordingStream(m_registry, nullptr, &client, url);
        stream->setAccess(&access);
        return stream;
    }
    // The first line of the header text is the content type and the custom headers follow it, as
    // in "text/plain\r\nX-A: 1". An empty optional means that the request has no header text at
    // all, which is a different case from text holding only the content type.
    URLStream::Request requestWithHeaders(std::optional<std::string> headers) {
        URLStream::Request request;
        request.headerText = std::move(headers);
        request.security = std::make_unique<UrlStreamSecurity>();
        request.security->checkKind = 1;
        request.playerSwfVersion = 10;
        return request;
    }

    // Declared before the registry, so it is destroyed after it. The streams were given this
    // object's address and may exist as long as the registry does.
    ScriptedAccess access;
    Zunder::ASyncManager m_registry;
};

// An explicit GET loses its body, while a GET chosen by the stream keeps it: with no method, the
// text body "a=1" goes out as GET with "a=1", and a binary body turns the choice into POST. The
// version matters for a text POST: version 9 sends it as POST, version 7 as GET with the body
// kept. A binary POST stays POST in version 7 too. Method names are sent in capitals.
TEST_F(URLStreamTest, TheMethodFollowsTheGivenMethodTheBodyAndTheContentVersion) {
    struct Case {
        const char* method;
        const char* body;
        bool binary;
        int32_t playerVersion;
        const char* sentMethod;
        const char* sentBody;
    };
    const Case cases[] = {
        {"GET", "a=1", false, 10, "GET", ""},
        {"get", "a=1", true, 10, "GET", ""},
        {"PUT", "a=1", false, 10, "PUT", "a=1"},
        {"", "a=1", false, 9, "GET", "a=1"},
        {"", "\x01\x02", true, 9, "POST", "\x01\x02"},
        {"POST", "a=1", false, 9, "POST", "a=1"},
        {"post", "", false, 8, "POST", ""},
        {"POST", "a=1", false, 7, "GET", "a=1"},
        {"POST", "\x01", true, 7, "POST", "\x01"},
        {"DELETE", "", false, 7, "DELETE", ""},
    };
    for (const Case& c : cases) {
        RecordingClient client;
        RecordingStream* stream = makeStream("http://127.0.0.1/a", client);
        URLStream::Request request;
        request.method = c.method;
        request.body = c.body;
        request.binaryBody = c.binary;
        request.playerSwfVersion = c.playerVersion;
        stream->setRequest(std::move(request));
        EXPECT_EQ(stream->method, c.sentMethod) << c.method << " v" << c.playerVersion;
        EXPECT_EQ(stream->body, c.sentBody) << c.method << " v" << c.playerVersion;
        EXPECT_TRUE(stream->requestSet());
        stream->release();
    }
}

// For a POST, 301, 302 and 303 give a GET without a body. A redirect that is not followed must
// leave method and body untouched, as POST with 307 and both PUT rows show.
TEST_F(URLStreamTest, ARedirectStatusTurnsPostIntoGetExceptA307WhichIsNotFollowed) {
    struct Case {
        const char* method;
        int32_t status;
        bool follows;
        const char* method2;
        const char* body;
    };
    const Case cases[] = {
        {"POST", 302, true, "GET", ""},    {"POST", 301, true, "GET", ""},  {"POST", 303, true, "GET", ""},
        {"POST", 307, false, "POST", "b"}, {"GET", 307, true, "GET", ""},   {"HEAD", 302, true, "HEAD", ""},
        {"PUT", 302, false, "PUT", "b"},   {"PUT", 307, false, "PUT", "b"},
    };
    for (const Case& c : cases) {
        RecordingClient client;
        RecordingStream* stream = makeStream("http://127.0.0.1/a", client);
        stream->method = c.method;
        // The fields are set directly and not through setRequest, which would already have emptied
        // the body of a GET. That way the GET and HEAD rows can show that following a redirect
        // drops the body for them as well.
        stream->body = "b";
        EXPECT_EQ(stream->applyRedirectStatus(c.status), c.follows) << c.method << " " << c.status;
        EXPECT_EQ(stream->method, c.method2) << c.method << " " << c.status;
        EXPECT_EQ(stream->body, c.body) << c.method << " " << c.status;
        stream->release();
    }
}

TEST_F(URLStreamTest, OnlyZeroAndTheTwoHundredsAreSuccess) {
    struct Case {
        int32_t status;
        bool success;
    };
    // The rows test both sides of each limit: 199 and 200, 299 and 300. The first element names
    // its type so that the element type of the list can be deduced; the plain braces after it rely
    // on that.
    for (auto [status, success] :
         {Case{0, true}, {200, true}, {299, true}, {199, false}, {300, false}, {404, false}}) {
        RecordingClient client;
        RecordingStream* stream = makeStream("http://127.0.0.1/a", client);
        stream->httpStatus = status;
        EXPECT_EQ(stream->isSuccessStatus(), success) << status;
        stream->release();
    }
}

// A true answer goes with a recorded resend, a false one with an "error" event at the client. The
// scheme is compared without regard to case, so HTTPS passes. An undecided host is refused at once
// here, because neither missing header text nor a lone content-type line gives a policy check
// anything to ask about.
TEST_F(URLStreamTest, AnAllowedRedirectIsResentAndARefusedOneFailsUnlessItWaitsForItsHeaders) {
    struct Case {
        std::string target;
        std::optional<std::string> headers;
        bool answer;
        std::vector<std::string> resent;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"http://allowed.test/b", std::nullopt, true, {"follow http://allowed.test/b"}, {}},
        {"HTTPS://allowed.test/b", "text/plain\r\nX-A: 1", true, {"follow HTTPS://allowed.test/b"}, {}},
        // Not a web target: refused whatever the access says.
        {"file:///allowed/b", std::nullopt, false, {}, {"error"}},
        {"file:///other/b", "text/plain\r\nX-A: 1", false, {}, {"error"}},
        // Refused for another reason than its headers: no policy check decides it.
        {"http://refused.test/b", "text/plain\r\nX-A: 1", false, {}, {"error"}},
        {"http://other.test/b", std::nullopt, false, {}, {"error"}},
        // Only the content-type line: no custom header to ask about.
        {"http://other.test/b", "text/plain", false, {}, {"error"}},
    };
    for (const Case& c : cases) {
        RecordingClient client;
        RecordingStream* stream = makeStream("http://127.0.0.1/a", client);
        stream->setRequest(requestWithHeaders(c.headers));
        EXPECT_EQ(stream->checkRedirect(c.target), c.answer) << c.target;
        EXPECT_EQ(stream->resent, c.resent) << c.target;
        EXPECT_EQ(client.events, c.events) << c.target;
        // The list is not cleared between rows, so it also proves that no earlier row started a
        // check.
        EXPECT_TRUE(access.checks.empty()) << c.target;
        EXPECT_EQ(stream->requestedUrl(), "http://127.0.0.1/a");
        stream->release();
    }
}

// True from checkRedirect means only that the redirect is not refused yet. A positive verdict then
// resends to the new target. A negative one stops the stream, recorded with its original URL, and
// tells the client first which target was denied and then that there was an error.
TEST_F(URLStreamTest, ARefusedRedirectWithCustomHeadersWaitsForAPolicyVerdict) {
    struct Case {
        bool allowed;
        std::vector<std::string> resent;
        std::vector<std::string> events;
    };
    for (const Case& c :
         {Case{true, {"follow http://other.test/b"}, {}},
          Case{false, {"stop http://127.0.0.1/a"}, {"denied http://other.test/b", "error"}}}) {
        RecordingClient client;
        RecordingStream* stream = makeStream("http://127.0.0.1/a", client);
        stream->setRequest(requestWithHeaders("text/plain\r\nX-One: 1\r\nX-Two: 2\r\n"));
        // Both rows share the fixture's access object. Without clearing, index 0 in the second row
        // would be the first row's check and a callback for a stream already released.
        access.checks.clear();
        access.verdicts.clear();
        EXPECT_TRUE(stream->checkRedirect("http://other.test/b"));
        ASSERT_EQ(access.checks.size(), 1u);
        EXPECT_EQ(access.checks[0].url, "http://other.test/b");
        EXPECT_TRUE(access.checks[0].redirect);
        EXPECT_EQ(access.checks[0].operationId, stream->id());
        // Only names are passed on, without values. The content-type line is skipped, and the line
        // break at the end of the header text adds no empty name.
        EXPECT_EQ(access.checks[0].headerNames, (std::vector<std::string>{"X-One", "X-Two"}));
        EXPECT_TRUE(stream->resent.empty()) << "nothing is resent before the verdict";
        access.verdicts[0](c.allowed);
        EXPECT_EQ(stream->resent, c.resent) << c.allowed;
        EXPECT_EQ(client.events, c.events) << c.allowed;
        stream->release();
    }
}

TEST_F(URLStreamTest, AVerdictForAStreamThatHasGoneDoesNothing) {
    RecordingClient client;
    RecordingStream* stream = makeStream("http://127.0.0.1/a", client);
    stream->setRequest(requestWithHeaders("text/plain\r\nX-One: 1\r\n"));
    ASSERT_TRUE(stream->checkRedirect("http://other.test/b"));
    // The order matters: release, sweep, then verdict. After the sweep the stream pointer dangles,
    // so the rest of the test uses only the client and the stored callback.
    stream->release();
    m_registry.removeFinished(nullptr);  // the released, idle stream is deleted here
    ASSERT_EQ(access.verdicts.size(), 1u);
    // The callback is called with both answers, since a refusal would report to the client and a
    // permission would resend. Neither may reach the deleted stream.
    access.verdicts[0](false);
    access.verdicts[0](true);
    EXPECT_TRUE(client.events.empty());
}

}  // namespace
}  // namespace net
