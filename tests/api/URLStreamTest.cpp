// URLStream and URLLoader loading from loopback servers through the platform's stream,
// driven as scripts drive them: the events of a load in order (a success, a 404 for
// content before and from version 10, a redirect, a server that ends early, a port
// nobody listens on, an application file), the final URL's verdict holding the data,
// refusals with and without custom headers, a second load replacing the first, the
// loader's data formats, a loader whose stream was taken away, and the natives' own errors.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.desktop.h"
#include "api/ApiClassLookup.h"
#include "api/net/URLStreamObject.h"
#include "api/system/FilePromiseWrapperObject.h"
#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/net/CocoaURLStreamProvider.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/FilePromisesBlock.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/support/LoopbackHttpServer.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Events = std::vector<std::string>;

class URLStreamTest : public LoopbackStageWorld {
protected:
    // A URLStream (or URLLoader) whose load events the describing listener hears; the
    // response status too when `statusHeard`.
    Atom listened(const char* className, bool statusHeard = false) {
        const Atom target = keep(construct(definition(className, "vantor.net")));
        for (const char* type : {"open", "progress", "httpStatus", "complete", "ioError", "securityError"})
            call(target, "addEventListener", {text(type), listeners->listener("describer")});
        if (statusHeard)
            call(target, "addEventListener", {text("httpResponseStatus"), listeners->listener("describer")});
        return target;
    }
    // Loads `url` on `target` as content of that sandbox and version would, with a
    // request that content made (and `prepare` set up).
    void load(Atom target, const std::string& url, int32_t sandbox, int32_t version = 30,
              const std::function<void(Atom)>& prepare = nullptr) {
        MethodFrameScope frame(core, content(sandbox, version));
        const Atom request = newRequest(url);
        if (prepare) prepare(request);
        call(target, "load", {request});
    }
    std::string readAll(Atom stream) {
        const double available = core->toNumber(get(stream, "bytesAvailable"));
        return textOf(call(stream, "readUTFBytes", {number(available)}));
    }
};

// Application content hears the response's status and headers as soon as the response
// arrives; other content only the status at the end.
TEST_F(URLStreamTest, AnHttpLoadReportsItsStepsInOrder) {
    const std::string body = "0123456789";
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "X-Kind: test\r\n", body));
    });
    ASSERT_TRUE(server.listening());
    for (int32_t sandbox : {SecurityContext::kApplication, SecurityContext::kRemote}) {
        const Atom stream = listened("URLStream", true);
        load(stream, server.url("/data.txt"), sandbox);
        EXPECT_EQ(events(), Events{}) << "nothing happens inside load";
        Events expected = {"open", withLength(body, "progress"), "httpStatus status=200", "complete"};
        if (sandbox == SecurityContext::kApplication)
            expected.insert(expected.begin() + 1, "httpResponseStatus status=200");
        lastHeaders.clear();
        EXPECT_EQ(runLoad(), expected) << sandbox;
        if (sandbox == SecurityContext::kApplication) {
            EXPECT_NE(lastHeaders.find("X-Kind: test"), std::string::npos) << lastHeaders;
        }
        EXPECT_EQ(lastResponseUrl, server.url("/data.txt"));
        EXPECT_EQ(core->toNumber(get(stream, "bytesAvailable")), 10);
        EXPECT_EQ(core->toInt32(call(stream, "readShort")), 0x3031);
        EXPECT_EQ(readAll(stream), "23456789");
        EXPECT_EQ(raised([&] { call(stream, "readByte"); }).errorId, ErrorId::EndOfFileEncountered);
        EXPECT_EQ(get(stream, "connected"), kTrueAtom);
        call(stream, "close");
        EXPECT_EQ(get(stream, "connected"), kFalseAtom);
        EXPECT_EQ(raised([&] { call(stream, "close"); }).errorId, PlayerErrorId::StreamNotOpen);
    }
}

// A URLStream that a script's asynchronous file promise hands out, read through the
// wrapper: while it is open the wrapper's listeners take the load's events beside the
// script's own, which hear every step in order; closing the wrapper removes its
// listeners only.
TEST_F(URLStreamTest, AStreamAPromiseHandsOutIsReadThroughTheWrapper) {
    const std::string body = "0123456789";
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(200, "", body)); });
    ASSERT_TRUE(server.listening());
    loadFilePromisesBlock(core, toplevel, content(SecurityContext::kApplication));
    const Atom stream = listened("URLStream", true);
    const Atom promise = keep(construct(definition("ScriptedPromise", "test.promise")));
    set(promise, "source", stream);
    set(promise, "async", kTrueAtom);
    ScriptObject* wrapper = constructBlockClass(
        toplevel, ClassBlock::Api, abcblock::Api::vantor_desktop_FilePromiseWrapper::classIndex, {promise});
    keep(wrapper->toAtom());
    namespace Wrapper = abcblock::Api::vantor_desktop_FilePromiseWrapper::instance;
    auto* wrapped = static_cast<FilePromiseWrapperObject*>(wrapper);
    EXPECT_EQ(Wrapper::call_private_open(wrapped)->toAtom(), stream);
    EXPECT_EQ(call(stream, "hasEventListener", {text("socketData")}), kTrueAtom);
    load(stream, server.url("/data.txt"), SecurityContext::kApplication);
    EXPECT_EQ(runLoad(), (Events{"open", "httpResponseStatus status=200", withLength(body, "progress"),
                                 "httpStatus status=200", "complete"}));
    EXPECT_EQ(readAll(stream), body);
    Wrapper::call_private_close(wrapped);
    EXPECT_EQ(call(stream, "hasEventListener", {text("socketData")}), kFalseAtom);
    EXPECT_EQ(call(stream, "hasEventListener", {text("complete")}), kTrueAtom) << "the script's own stays";
}

// Content before version 10 gets no data of a failed status; later content gets the
// error page before the ioError. A listener for the response status takes the response
// whatever its status: it completes.
TEST_F(URLStreamTest, ANotFoundStatusEndsInAnIoErrorWithThePageFromVersionTen) {
    const std::string page = "not found";
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(404, "", page)); });
    ASSERT_TRUE(server.listening());
    struct Case {
        int32_t version;
        bool statusHeard;
        Events events;
        std::string readable;
    };
    const Case cases[] = {
        {9, false, {"open", "httpStatus status=404", "ioError errorID=2032"}, ""},
        {10,
         false,
         {"open", withLength(page, "progress"), "httpStatus status=404", "ioError errorID=2032"},
         page},
        {9, true, {"open", withLength(page, "progress"), "httpStatus status=404", "complete"}, page},
    };
    for (const Case& c : cases) {
        const Atom stream = listened("URLStream", c.statusHeard);
        load(stream, server.url("/missing"), SecurityContext::kRemote, c.version);
        EXPECT_EQ(runLoad(), c.events) << c.version;
        EXPECT_EQ(readAll(stream), c.readable);
    }
}

// The final URL of a redirect is checked with the requested URL's query; the status
// event names where the response came from.
TEST_F(URLStreamTest, ARedirectIsCheckedAtItsFinalUrlWithTheRequestedQuery) {
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        if (request.path.rfind("/go", 0) == 0)
            write(answer(302, "Location: /final?y=2\r\n", ""));
        else
            write(answer(200, "", "done"));
    });
    ASSERT_TRUE(server.listening());
    PendingAccess access;
    access.allowAtOnce = true;
    useAccess(access);
    const Atom stream = listened("URLStream");
    load(stream, server.url("/go?x=1"), SecurityContext::kRemote);
    EXPECT_EQ(runLoad(),
              (Events{"open", "progress bytesLoaded=4 bytesTotal=4", "httpStatus status=200", "complete"}));
    ASSERT_EQ(access.checks.size(), 2u);
    EXPECT_EQ(access.checks[0].url, server.url("/go?x=1"));
    EXPECT_EQ(access.checks[1].url, server.url("/final?x=1"));
    EXPECT_EQ(lastResponseUrl, server.url("/final?y=2"));
    EXPECT_EQ(readAll(stream), "done");
}

// A refused verdict ends the load in "securityError": 2170 when the check covered the
// request's custom headers, 2048 otherwise; nothing of the response is readable.
TEST_F(URLStreamTest, ARefusedFinalUrlIsASecurityErrorThatNamesTheHeaders) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "secret"));
    });
    ASSERT_TRUE(server.listening());
    struct Case {
        bool customHeader;
        int32_t errorId;
    };
    for (const Case& c :
         {Case{true, PlayerErrorId::CannotSendHeaders}, Case{false, PlayerErrorId::CannotLoadData}}) {
        PendingAccess access;
        useAccess(access);
        const Atom stream = listened("URLStream");
        load(stream, server.url("/secret"), SecurityContext::kRemote, 30, [&](Atom request) {
            if (c.customHeader) set(request, "requestHeaders", headerList(newHeader("X-A", "1")));
        });
        ASSERT_TRUE(runUntil([&] { return access.verdicts.size() == 1; }));
        EXPECT_EQ(access.checks[0].headerNames,
                  c.customHeader ? std::vector<std::string>{"X-A"} : std::vector<std::string>{});
        verdict(access, 0, true);
        ASSERT_TRUE(runUntil([&] { return access.verdicts.size() == 2; }));
        verdict(access, 1, false);
        EXPECT_EQ(runLoad(), (Events{"open", "httpStatus status=200",
                                     "securityError errorID=" + std::to_string(c.errorId)}));
        EXPECT_EQ(core->toNumber(get(stream, "bytesAvailable")), 0);
    }
}

// While the final URL waits for its verdict the data is counted but held: no progress,
// nothing available; the allowing verdict sends one progress, then the end.
TEST_F(URLStreamTest, ASlowVerdictHoldsTheDataAndItsProgress) {
    const std::string body(5000, 'b');
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(200, "", body)); });
    ASSERT_TRUE(server.listening());
    PendingAccess access;
    useAccess(access);
    const Atom stream = listened("URLStream");
    load(stream, server.url("/slow"), SecurityContext::kRemote);
    ASSERT_TRUE(runUntil([&] { return access.verdicts.size() == 1; }));
    verdict(access, 0, true);
    auto* native = static_cast<URLStreamObject*>(atomObject(stream));
    ASSERT_TRUE(
        runUntil([&] { return access.verdicts.size() == 2 && native->bytesLoaded() == body.size(); }));
    runFor(0.1);
    EXPECT_EQ(events(), Events{"open"});
    EXPECT_EQ(core->toNumber(get(stream, "bytesAvailable")), 0);
    verdict(access, 1, true);
    EXPECT_EQ(runLoad(), (Events{withLength(body, "progress"), "httpStatus status=200", "complete"}));
    EXPECT_EQ(readAll(stream), body);
}

// A response cut short fails after what arrived; a port nobody listens on fails with no
// status.
TEST_F(URLStreamTest, AServerThatEndsEarlyOrIsNotThereEndsInAnIoError) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
    });
    ASSERT_TRUE(server.listening());
    std::string gone;
    {
        LoopbackServer closed(false, [](const HTTPRequest&, const LoopbackServer::Write&) {});
        gone = closed.url("/nobody");
    }
    struct Case {
        std::string url;
        Events events;
    };
    const Case cases[] = {
        {server.url("/short"),
         {"open", "progress bytesLoaded=10 bytesTotal=100", "httpStatus status=200", "ioError errorID=2032"}},
        {gone, {"open", "httpStatus status=0", "ioError errorID=2032"}},
    };
    for (const Case& c : cases) {
        const Atom stream = listened("URLStream");
        load(stream, c.url, SecurityContext::kRemote);
        EXPECT_EQ(runLoad(), c.events) << c.url;
    }
}

// An application file opens, arrives and completes without an HTTP status.
TEST_F(URLStreamTest, AnApplicationFileLoadsInOrder) {
    char folder[] = "/tmp/urlstream-app-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    player->appRoot = folder;
    std::ofstream(std::string(folder) + "/data.bin") << "file bytes";
    const Atom stream = listened("URLStream");
    load(stream, "app:/data.bin", SecurityContext::kApplication);
    EXPECT_EQ(runLoad(),
              (Events{"open", "progress bytesLoaded=10 bytesTotal=10", "httpStatus status=0", "complete"}));
    EXPECT_EQ(readAll(stream), "file bytes");
    unlink((std::string(folder) + "/data.bin").c_str());
    rmdir(folder);
}

// A second load stops the first before it started: only the second is heard, and the
// first server is never asked.
TEST_F(URLStreamTest, ASecondLoadStopsTheFirst) {
    std::atomic<int> firstAsked{0};
    LoopbackServer first(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        ++firstAsked;
        write(answer(200, "", "first"));
    });
    LoopbackServer second(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "second"));
    });
    ASSERT_TRUE(first.listening() && second.listening());
    const Atom stream = listened("URLStream");
    load(stream, first.url("/a"), SecurityContext::kRemote);
    load(stream, second.url("/b"), SecurityContext::kRemote);
    EXPECT_EQ(runLoad(),
              (Events{"open", "progress bytesLoaded=6 bytesTotal=6", "httpStatus status=200", "complete"}));
    runFor(0.05);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(readAll(stream), "second");
    EXPECT_EQ(firstAsked.load(), 0);
}

// The player's credentials for the host (by "host:port") answer the server's challenge;
// without an entry the challenge stays unanswered and the load fails with its 401.
TEST_F(URLStreamTest, ThePlayersCredentialsForTheHostAnswerAChallenge) {
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        const auto authorization = request.headers.find("Authorization");
        if (authorization != request.headers.end() && authorization->second == "Basic dXNlcjpwdw==")
            write(answer(200, "", "in"));
        else
            write(answer(401, "WWW-Authenticate: Basic realm=\"t\"\r\n", ""));
    });
    ASSERT_TRUE(server.listening());
    const std::string url = server.url("/private");
    const std::string hostAndPort = url.substr(7, url.find('/', 7) - 7);
    for (bool known : {false, true}) {
        if (known) player->loginCredentials.set(hostAndPort, "user", "pw");
        const Atom stream = listened("URLStream");
        load(stream, url, SecurityContext::kApplication);
        const Events seen = runLoad();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), known ? "complete" : "ioError errorID=2032");
        if (known) {
            EXPECT_EQ(readAll(stream), "in");
        }
    }
}

// The loader takes the whole body in its format; any format it does not know is text,
// and an empty "variables" body is the empty text. The counters follow the progress.
TEST_F(URLStreamTest, AURLLoaderTakesTheBodyInItsFormat) {
    std::string body;
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(200, "", body)); });
    ASSERT_TRUE(server.listening());
    struct Case {
        const char* format;
        std::string body;
    };
    const Case cases[] = {{"text", "a=1&b=2"},
                          {"binary", "a=1&b=2"},
                          {"variables", "a=1&b=2"},
                          {"variables", ""},
                          {"other", "a=1&b=2"}};
    for (const Case& c : cases) {
        body = c.body;
        const Atom loader = listened("URLLoader");
        EXPECT_EQ(get(loader, "data"), kUndefinedAtom);
        EXPECT_EQ(textOf(get(loader, "dataFormat")), "text");
        set(loader, "dataFormat", text(c.format));
        load(loader, server.url("/v"), SecurityContext::kRemote);
        const Events seen = runLoad();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), "complete") << c.format;
        const Atom data = get(loader, "data");
        const std::string format = c.format;
        if (format == "binary") {
            EXPECT_EQ(core->toNumber(get(data, "length")), 7);
            EXPECT_EQ(textOf(call(data, "toString")), c.body);
        } else if (format == "variables" && !c.body.empty()) {
            EXPECT_EQ(textOf(get(data, "a")), "1");
            EXPECT_EQ(textOf(get(data, "b")), "2");
        } else {
            EXPECT_TRUE(isStringAtom(data)) << c.format;
            EXPECT_EQ(textOf(data), c.body) << c.format;
        }
        EXPECT_EQ(core->toNumber(get(loader, "bytesLoaded")), double(c.body.size()));
        EXPECT_EQ(core->toNumber(get(loader, "bytesTotal")), double(c.body.size()));
    }
}

// On an ioError the loader's data is the error page; the response status reaches the
// loader only once someone listens for it there.
TEST_F(URLStreamTest, AURLLoaderKeepsTheErrorPageAndForwardsTheResponseStatusWhenHeard) {
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(answer(request.path == "/missing" ? 404 : 200, "", request.path == "/missing" ? "gone" : "ok"));
    });
    ASSERT_TRUE(server.listening());
    const Atom failing = listened("URLLoader");
    load(failing, server.url("/missing"), SecurityContext::kRemote, 10);
    EXPECT_EQ(runLoad().back(), "ioError errorID=2032");
    EXPECT_EQ(textOf(get(failing, "data")), "gone");

    for (bool heard : {false, true}) {
        const Atom loader = keep(construct(definition("URLLoader", "vantor.net")));
        for (const char* type : {"complete", heard ? "httpResponseStatus" : "open"})
            call(loader, "addEventListener", {text(type), listeners->listener("describer")});
        load(loader, server.url("/ok"), SecurityContext::kApplication);
        const Events expected =
            heard ? Events{"httpResponseStatus status=200", "complete"} : Events{"open", "complete"};
        EXPECT_EQ(runLoad(), expected);
    }
}

// "stream" is a public variable: a loader whose stream was set to null raises TypeError
// 1009 from each method that hands work to it.
TEST_F(URLStreamTest, AURLLoaderWithoutItsStreamRaises1009) {
    const Atom loader = keep(construct(definition("URLLoader", "vantor.net")));
    set(loader, "stream", kNullObjectAtom);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"load", [&] { load(loader, "http://127.0.0.1:8080/", SecurityContext::kRemote); }},
        {"close", [&] { call(loader, "close"); }},
        {"addEventListener httpResponseStatus",
         [&] {
             call(loader, "addEventListener", {text("httpResponseStatus"), listeners->listener("describer")});
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.call).errorId, 1009) << c.what;
}

TEST_F(URLStreamTest, TheNativesRaiseTheirErrors) {
    const Atom stream = keep(construct(definition("URLStream", "vantor.net")));
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t errorId;
    };
    const Case cases[] = {
        {"close", [&] { call(stream, "close"); }, PlayerErrorId::StreamNotOpen},
        {"readByte", [&] { call(stream, "readByte"); }, PlayerErrorId::StreamNotOpen},
        {"bytesAvailable", [&] { get(stream, "bytesAvailable"); }, PlayerErrorId::StreamNotOpen},
        {"objectEncoding 1", [&] { set(stream, "objectEncoding", number(1)); },
         PlayerErrorId::InvalidEnumeration},
        {"endian middle", [&] { set(stream, "endian", text("middle")); }, PlayerErrorId::InvalidEnumeration},
        {"endian null", [&] { set(stream, "endian", kNullObjectAtom); }, PlayerErrorId::NullParameter},
        {"load null",
         [&] {
             MethodFrameScope frame(core, content(SecurityContext::kRemote));
             call(stream, "load", {kNullObjectAtom});
         },
         PlayerErrorId::NullParameter},
        {"load with a header content may not set",
         [&] {
             load(stream, "http://127.0.0.1:8080/", SecurityContext::kRemote, 30, [&](Atom request) {
                 set(request, "requestHeaders", headerList(newHeader("Host", "elsewhere")));
             });
         },
         PlayerErrorId::RequestHeaderRefused},
        {"load of a local file by remote content",
         [&] { load(stream, "file:///etc/hosts", SecurityContext::kRemote); },
         PlayerErrorId::LocalResourceRefused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised(c.call).errorId, c.errorId) << c.what;
        EXPECT_EQ(get(stream, "connected"), kFalseAtom) << c.what << ": a refused load starts nothing";
    }
    set(stream, "objectEncoding", number(0));
    EXPECT_EQ(core->toNumber(get(stream, "objectEncoding")), 0);
    set(stream, "endian", text("littleEndian"));
    EXPECT_EQ(textOf(get(stream, "endian")), "littleEndian");
    EXPECT_EQ(core->toNumber(get(stream, "position")), 0);
    EXPECT_EQ(core->toNumber(get(stream, "length")), 0);
    EXPECT_EQ(get(stream, "connected"), kFalseAtom);
    EXPECT_EQ(get(stream, "diskCacheEnabled"), kFalseAtom);
}

}  // namespace
}  // namespace Quenvar
