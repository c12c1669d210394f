// A Loader loading from loopback servers through the platform's stream, as a script
// drives it: the events of a load in order (a movie over http, an application file, a
// 404, a server that closes early, a port nobody listens on), refusals with and without
// custom headers, a second load stopping the first, the URL check of `load` itself, and
// what the LoaderInfo answers of the loaded movie's domain.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/display/LoaderObject.h"
#include "display/node/SObject.h"
#include "net/security/AccessDecisions.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/FilePromisesBlock.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/PngEncoder.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Events = std::vector<std::string>;

class LoaderLoadTest : public LoopbackStageWorld {
protected:
    // A Loader whose LoaderInfo's load events the describing listener hears.
    // It is made by remote content, or by the code given.
    Atom newLoader(coreplayer::PlayerCodeContext* maker = nullptr) {
        MethodFrameScope frame(core, maker ? maker : content(SecurityContext::kRemote));
        const Atom loader = keep(construct(definition("Loader", "vantor.display")));
        const Atom info = get(loader, "contentLoaderInfo");
        for (const char* type :
             {"open", "progress", "init", "httpStatus", "complete", "ioError", "securityError"})
            call(info, "addEventListener", {text(type), listeners->listener("describer")});
        return loader;
    }
    void load(Atom loader, const std::string& url, int32_t sandbox = SecurityContext::kRemote,
              const std::function<void(Atom)>& prepare = nullptr,
              const std::function<void(Atom)>& prepareContext = nullptr) {
        MethodFrameScope frame(core, content(sandbox));
        const Atom request = newRequest(url);
        if (prepare) prepare(request);
        const Atom context = ownDomainContext();
        if (prepareContext) prepareContext(context);
        call(loader, "load", {request, context});
    }
    // A context that loads into the calling code's own domain: content of version 19 and
    // later may load a movie into no other.
    Atom ownDomainContext() {
        const Atom domain = get(definition("ApplicationDomain", "vantor.system"), "currentDomain");
        return keep(construct(definition("LoaderContext", "vantor.system"), {kFalseAtom, domain}));
    }
    // Code of content at `url` in the sandbox given.
    coreplayer::PlayerCodeContext* codeAt(const std::string& url,
                                          int32_t sandbox = SecurityContext::kRemote) {
        return movieCodeContext(*this, *player, 30,
                                player->securityContexts.getContextInSandbox(url, 30, true, sandbox));
    }
    static std::string movieText() {
        swfwriter::MovieDescription movie;
        movie.version = 11;
        movie.frameSize = swfwriter::Rect{0, 2000, 0, 1000};
        movie.frames.push_back({});
        const std::vector<uint8_t> file = swfwriter::writeMovie(movie);
        return std::string(file.begin(), file.end());
    }
    double numberOf(Atom object, const char* property) { return core->toNumber(get(object, property)); }
    // A server that answers every request with `movie`.
    static std::unique_ptr<LoopbackServer> movieServer(const std::string& movie) {
        return std::make_unique<LoopbackServer>(
            false, [movie](const HTTPRequest&, const LoopbackServer::Write& write) {
                write(answer(200, "", movie));
            });
    }
};

// The steps of a movie over http, then of the same movie as an application file (no
// status). The movie becomes the content once its bytes are in.
TEST_F(LoaderLoadTest, AMovieLoadReportsItsStepsInOrderAndShowsTheMovie) {
    const std::string movie = movieText();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "Content-Type: application/octet-stream\r\n", movie));
    });
    ASSERT_TRUE(server.listening());
    const Atom loader = newLoader();
    load(loader, server.url("/movie.swf"));
    EXPECT_EQ(events(), Events{}) << "nothing happens inside load";
    const Events expected = {"open",
                             "progress bytesLoaded=0 bytesTotal=" + std::to_string(movie.size()),
                             withLength(movie, "progress"),
                             "init",
                             "httpStatus status=200",
                             "complete"};
    EXPECT_EQ(runLoad(), expected);
    const Atom info = get(loader, "contentLoaderInfo");
    EXPECT_EQ(textOf(get(info, "url")), server.url("/movie.swf"));
    EXPECT_EQ(numberOf(info, "bytesLoaded"), double(movie.size()));
    EXPECT_EQ(numberOf(info, "width"), 100);
    EXPECT_EQ(numberOf(info, "swfVersion"), 11);
    EXPECT_EQ(numberOf(loader, "numChildren"), 1);
    EXPECT_EQ(static_cast<LoaderObject*>(atomObject(loader))->content()->toAtom(),
              call(loader, "getChildAt", {intToAtom(0)}));

    char folder[] = "/tmp/loader-app-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    player->appRoot = folder;
    std::ofstream(std::string(folder) + "/movie.swf", std::ios::binary) << movie;
    const Atom fromFile = newLoader();
    load(fromFile, "app:/movie.swf", SecurityContext::kApplication, nullptr,
         [this](Atom context) { set(context, "allowCodeImport", kTrueAtom); });
    const Events seen = runLoad();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "open");
    EXPECT_EQ(seen.back(), "complete");
    for (const std::string& event : seen) EXPECT_EQ(event.find("httpStatus status=-1"), std::string::npos);
    EXPECT_NE(static_cast<LoaderObject*>(atomObject(fromFile))->content(), nullptr);
    unlink((std::string(folder) + "/movie.swf").c_str());
    rmdir(folder);
}

// A failure after the stream opened is 2036 (a 404, a response cut short, a port nobody
// listens on, which the platform's stream opens before it connects), before it 2035 (an
// application file that is not there), each after the status the stream had; nothing
// becomes the content.
TEST_F(LoaderLoadTest, AFailedStreamIsAnIoErrorBeforeOrAfterItOpened) {
    LoopbackServer missing(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(404, "", "gone"));
    });
    LoopbackServer early(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nFWS");
    });
    std::string nobody;
    {
        LoopbackServer closed(false, [](const HTTPRequest&, const LoopbackServer::Write&) {});
        nobody = closed.url("/none.swf");
    }
    ASSERT_TRUE(missing.listening() && early.listening());
    char folder[] = "/tmp/loader-none-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    player->appRoot = folder;
    struct Case {
        std::string url;
        int32_t sandbox;
        Events events;
    };
    const Case cases[] = {
        {missing.url("/missing.swf"),
         SecurityContext::kRemote,
         {"open", "progress bytesLoaded=0 bytesTotal=4", "progress bytesLoaded=4 bytesTotal=4",
          "httpStatus status=404", "ioError errorID=2036"}},
        {early.url("/short.swf"),
         SecurityContext::kRemote,
         {"open", "progress bytesLoaded=0 bytesTotal=1000", "progress bytesLoaded=3 bytesTotal=1000",
          "httpStatus status=200", "ioError errorID=2036"}},
        {nobody, SecurityContext::kRemote, {"open", "httpStatus status=0", "ioError errorID=2036"}},
        {"app:/absent.swf", SecurityContext::kApplication, {"httpStatus status=0", "ioError errorID=2035"}},
    };
    for (const Case& c : cases) {
        const Atom loader = newLoader();
        load(loader, c.url, c.sandbox);
        EXPECT_EQ(runLoad(), c.events) << c.url;
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom) << c.url;
    }
    rmdir(folder);
}

// A refused verdict on the final URL is a securityError: 2170 when it covered custom
// headers, 2048 otherwise; the bytes that waited for it never reach the movie (only the
// announced length was told).
TEST_F(LoaderLoadTest, ARefusedUrlIsASecurityErrorThatNamesTheHeaders) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", movieText()));
    });
    ASSERT_TRUE(server.listening());
    for (bool customHeader : {true, false}) {
        PendingAccess access;
        useAccess(access);
        const Atom loader = newLoader();
        load(loader, server.url("/movie.swf"), SecurityContext::kRemote, [&](Atom request) {
            if (customHeader) set(request, "requestHeaders", headerList(newHeader("X-A", "1")));
        });
        ASSERT_TRUE(runUntil([&] { return access.verdicts.size() == 1; }));
        verdict(access, 0, true);
        ASSERT_TRUE(runUntil([&] { return access.verdicts.size() == 2; }));
        verdict(access, 1, false);
        const int32_t id = customHeader ? PlayerErrorId::CannotSendHeaders : PlayerErrorId::CannotLoadData;
        const Events expected = {"open",
                                 "progress bytesLoaded=0 bytesTotal=" + std::to_string(movieText().size()),
                                 "httpStatus status=200", "securityError errorID=" + std::to_string(id)};
        EXPECT_EQ(runLoad(), expected) << customHeader;
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
        player->urlStreamAccess = nullptr;
    }
}

// A second load stops the first: only the second one's events come, and its movie is
// the content.
TEST_F(LoaderLoadTest, ASecondLoadStopsTheFirst) {
    const std::string movie = movieText();
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(answer(200, "", request.path == "/first.swf" ? std::string("FWS") : movie));
    });
    ASSERT_TRUE(server.listening());
    const Atom loader = newLoader();
    load(loader, server.url("/first.swf"));
    load(loader, server.url("/second.swf"));
    const Events seen = runLoad();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "complete");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "open"), 1);
    runFor(0.1);
    EXPECT_EQ(events(), Events{}) << "the first load tells nothing";
    EXPECT_EQ(textOf(get(get(loader, "contentLoaderInfo"), "url")), server.url("/second.swf"));
}

// close stops the running load, which then tells nothing; with no load running it is
// IOError 2029.
TEST_F(LoaderLoadTest, CloseStopsTheRunningLoad) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", movieText()));
    });
    ASSERT_TRUE(server.listening());
    const Atom loader = newLoader();
    EXPECT_EQ(raised([&] { call(loader, "close"); }).errorId, PlayerErrorId::StreamNotOpen);
    load(loader, server.url("/movie.swf"));
    call(loader, "close");
    runFor(0.2);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
    EXPECT_EQ(raised([&] { call(loader, "close"); }).errorId, PlayerErrorId::StreamNotOpen);
}

// A Loader keeps the last asynchronous promise it loaded from; close still stops a URL
// load started after that promise's load ended, and leaves the promise alone.
TEST_F(LoaderLoadTest, CloseStopsAUrlLoadThatFollowsAnAsynchronousPromise) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", movieText()));
    });
    ASSERT_TRUE(server.listening());
    loadFilePromisesBlock(core, toplevel, content(SecurityContext::kRemote));
    const Atom loader = newLoader();
    const Atom promise = keep(construct(definition("ScriptedPromise", "test.promise")));
    {
        MethodFrameScope frame(core, content(SecurityContext::kRemote));
        set(promise, "source", keep(construct(definition("ByteArray", "vantor.utils"))));
        set(promise, "async", kTrueAtom);
        call(loader, "loadFilePromise", {promise, ownDomainContext()});
        call(promise, "dispatchEvent",
             {keep(construct(definition("Event", "vantor.events"), {text("close")}))});
    }
    events();
    ListenerLog::ofThisThread().calls.clear();
    load(loader, server.url("/movie.swf"));
    call(loader, "close");
    runFor(0.2);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(ListenerLog::ofThisThread().calls, std::vector<std::string>{}) << "the promise was not closed";
    EXPECT_EQ(raised([&] { call(loader, "close"); }).errorId, PlayerErrorId::StreamNotOpen);
}

// A promise load stops a URL load still running: only the promise's events come, and
// the content is its movie alone, not one fed the URL's bytes as well.
TEST_F(LoaderLoadTest, APromiseLoadStopsARunningUrlLoad) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", movieText()));
    });
    ASSERT_TRUE(server.listening());
    loadFilePromisesBlock(core, toplevel, content(SecurityContext::kRemote));
    const Atom loader = newLoader();
    load(loader, server.url("/movie.swf"));
    const std::string file = movieText();
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    static_cast<ByteArrayObject*>(atomObject(bytes))
        ->byteArray()
        .write(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
    set(bytes, "position", intToAtom(0));
    const Atom promise = keep(construct(definition("ScriptedPromise", "test.promise")));
    set(promise, "source", bytes);
    {
        MethodFrameScope frame(core, content(SecurityContext::kRemote));
        call(loader, "loadFilePromise", {promise, ownDomainContext()});
    }
    const std::string fed = "progress bytesLoaded=" + std::to_string(file.size()) + " bytesTotal=0";
    // As after loadBytes, the status the stopped stream left is told before "complete".
    EXPECT_EQ(events(), (Events{"open", fed, "init", "httpStatus status=0", "complete"}));
    runFor(0.2);
    EXPECT_EQ(events(), Events{}) << "the URL load tells nothing";
    EXPECT_EQ(numberOf(get(loader, "contentLoaderInfo"), "bytesLoaded"), double(file.size()));
}

// The URL check of `load` raises before anything starts: local content with file access
// only needs a policy file for an http URL (2122); a null request is 2007.
TEST_F(LoaderLoadTest, AUrlTheCallersSandboxRefusesRaisesFromLoad) {
    const Atom loader = newLoader();
    EXPECT_EQ(raised([&] {
                  load(loader, "http://127.0.0.1:9/movie.swf", SecurityContext::kLocalWithFile);
              }).errorId,
              PlayerErrorId::PolicyFileRequired);
    EXPECT_EQ(raised([&] {
                  MethodFrameScope frame(core, content(SecurityContext::kRemote));
                  call(loader, "load", {kNullObjectAtom});
              }).errorId,
              PlayerErrorId::NullParameter);
    runFor(0.05);
    EXPECT_EQ(events(), Events{});
}

// A URL load honours the caller's allowCodeImport, with or without the caller's own
// security domain: false ends the load of a movie with "securityError" 3226 and no
// content, while an image (no code) loads either way. Application code's contexts
// start with code import refused, so its movie loads must allow it. With
// checkPolicyFile the transfer waits for the verdict on reading the content's data (at
// once here: the content is of the caller's own origin or the application's).
TEST_F(LoaderLoadTest, ACallersRefusedCodeImportEndsAMovieLoad) {
    const std::string movie = movieText();
    const std::vector<uint8_t> pngFile =
        swfwriter::encodePng(3, 2, std::vector<swfwriter::Rgba>(6, {10, 20, 30, 255}));
    const std::string image(pngFile.begin(), pngFile.end());
    const std::unique_ptr<LoopbackServer> server = std::make_unique<LoopbackServer>(
        false, [movie, image](const HTTPRequest& request, const LoopbackServer::Write& write) {
            const bool png = request.path.find(".png") != std::string::npos;
            write(answer(200, png ? "Content-Type: image/png\r\n" : "", png ? image : movie));
        });
    ASSERT_TRUE(server->listening());
    coreplayer::PlayerCodeContext* sameOrigin = codeAt(server->url("/main.swf"));
    coreplayer::PlayerCodeContext* application = codeAt("app:/main.swf", SecurityContext::kApplication);
    enum Import { kDefault, kRefused, kAllowed };
    struct Case {
        bool fromApplication;
        const char* path;
        bool withSecurityDomain;
        Import import;
        bool refused;
    };
    for (const Case& c :
         {Case{false, "/movie.swf", true, kRefused, true}, Case{false, "/movie.swf", false, kRefused, true},
          Case{false, "/movie.swf", true, kAllowed, false}, Case{false, "/movie.swf", false, kAllowed, false},
          Case{false, "/movie.swf", false, kDefault, false},
          Case{false, "/image.png", false, kRefused, false}, Case{false, "/image.png", true, kRefused, false},
          Case{true, "/movie.swf", false, kDefault, true}, Case{true, "/movie.swf", false, kAllowed, false},
          Case{true, "/image.png", false, kDefault, false}}) {
        const std::string name = std::string(c.fromApplication ? "application " : "remote ") + c.path +
                                 (c.withSecurityDomain ? " own domain" : " no domain") + " import " +
                                 (c.import == kDefault   ? "default"
                                  : c.import == kAllowed ? "allowed"
                                                         : "refused");
        coreplayer::PlayerCodeContext* code = c.fromApplication ? application : sameOrigin;
        const Atom loader = newLoader(code);
        {
            MethodFrameScope frame(core, code);
            const Atom context = ownDomainContext();
            if (c.import != kDefault)
                set(context, "allowCodeImport", c.import == kAllowed ? kTrueAtom : kFalseAtom);
            set(context, "checkPolicyFile", kTrueAtom);
            if (c.withSecurityDomain)
                set(context, "securityDomain",
                    get(definition("SecurityDomain", "vantor.system"), "currentDomain"));
            call(loader, "load", {newRequest(server->url(c.path)), context});
        }
        const Events seen = runLoad();
        ASSERT_FALSE(seen.empty()) << name;
        EXPECT_EQ(seen.back(), c.refused ? "securityError errorID=3226" : "complete") << name;
        EXPECT_EQ(static_cast<LoaderObject*>(atomObject(loader))->content() == nullptr, c.refused) << name;
        EXPECT_EQ(static_cast<LoaderObject*>(atomObject(loader))->contentAccess(), 1u) << name;
        if (std::string(c.path) == "/image.png") {
            MethodFrameScope frame(core, code);
            const Atom pixels = get(get(loader, "content"), "bitmapData");
            ASSERT_NE(pixels, kNullObjectAtom) << name;
            EXPECT_EQ(numberOf(pixels, "width"), 3) << name;
        }
    }
}

// The content of another domain: the two sides are of no one domain, and the loading
// side reaches the child only through the child's access decision; the child runs with
// the context of its own URL.
TEST_F(LoaderLoadTest, AMovieOfAnotherDomainIsNotOfTheLoadersDomain) {
    const std::string movie = movieText();
    const std::unique_ptr<LoopbackServer> server = movieServer(movie);
    ASSERT_TRUE(server->listening());
    coreplayer::PlayerCodeContext* remote =
        movieCodeContext(*this, *player, 30,
                         player->securityContexts.getContextInSandbox("http://loader.example/main.swf", 30,
                                                                      true, SecurityContext::kRemote));
    const Atom loader = newLoader(remote);
    {
        MethodFrameScope frame(core, remote);
        call(loader, "load", {newRequest(server->url("/movie.swf")), ownDomainContext()});
    }
    ASSERT_EQ(runLoad().back(), "complete");
    const Atom info = get(loader, "contentLoaderInfo");
    EXPECT_EQ(get(info, "sameDomain"), kFalseAtom);
    EXPECT_EQ(get(info, "childAllowsParent"), kFalseAtom);
    EXPECT_EQ(textOf(get(info, "loaderURL")), "http://loader.example/main.swf");
    // The child runs with the context of its own URL.
    SecurityContext* child = static_cast<LoaderObject*>(atomObject(loader))->content()->securityContext();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->url, server->url("/movie.swf"));
}

// The loading side reaches a child of another domain only through the child's access
// decision. A movie loaded here over http is remote content of its server's domain:
// application code reaches it, remote code of another domain does not (`content` on the
// Loader and on its LoaderInfo raise 2193, `childAllowsParent` is false), and the child
// reaches neither loader (`parentAllowsChild` is false). The child's bytes follow the
// policy files' verdict on its data for the loading code: none allowed it for remote
// code, so a read is "securityError" 2121 and null.
TEST_F(LoaderLoadTest, AChildOfAnotherDomainIsReachedOnlyThroughItsAccessDecision) {
    const std::string movie = movieText();
    const std::unique_ptr<LoopbackServer> server = movieServer(movie);
    ASSERT_TRUE(server->listening());
    struct Case {
        const char* loaderUrl;
        int32_t sandbox;
        bool reached;
    };
    for (const Case& c : {Case{"app:/main.swf", SecurityContext::kApplication, true},
                          Case{"http://loader.example/main.swf", SecurityContext::kRemote, false}}) {
        coreplayer::PlayerCodeContext* code = codeAt(c.loaderUrl, c.sandbox);
        const Atom loader = newLoader(code);
        MethodFrameScope frame(core, code);
        const Atom context = ownDomainContext();
        set(context, "allowCodeImport", kTrueAtom);
        call(loader, "load", {newRequest(server->url("/movie.swf")), context});
        ASSERT_EQ(runLoad().back(), "complete");
        const Atom info = get(loader, "contentLoaderInfo");
        EXPECT_EQ(get(info, "loader"), loader) << "the loading side is the caller's own";
        EXPECT_EQ(get(info, "parentAllowsChild"), kFalseAtom) << c.loaderUrl;
        EXPECT_EQ(get(info, "childAllowsParent"), c.reached ? kTrueAtom : kFalseAtom) << c.loaderUrl;
        const Atom child = static_cast<LoaderObject*>(atomObject(loader))->content()->toAtom();
        for (const Atom holder : {loader, info}) {
            if (c.reached)
                EXPECT_EQ(get(holder, "content"), child);
            else
                EXPECT_EQ(raised([&] { get(holder, "content"); }).errorId, PlayerErrorId::AccessRefused);
        }
        EXPECT_EQ(get(info, "bytes") != kNullObjectAtom, c.reached) << c.loaderUrl;
        EXPECT_EQ(events(), c.reached ? Events{} : Events{"securityError errorID=2121"}) << c.loaderUrl;
    }
}

// A remote child and its remote loader of another domain reach each other only through
// the other side's `Security.allowDomain`: the child's grant of the loader's host (or of
// every domain) opens the child to the loader, not the loader to the child; the loader's
// grant of the child's host opens the loader to the child. A grant of a third host opens
// nothing.
TEST_F(LoaderLoadTest, ARemoteChildAndItsLoaderReachEachOtherOnlyThroughAllowDomain) {
    const std::unique_ptr<LoopbackServer> server = movieServer(movieText());
    ASSERT_TRUE(server->listening());
    struct Case {
        const char* name;
        std::vector<std::string> childGrants, loaderGrants;
        bool loaderReachesChild, childReachesLoader;
    };
    const Case cases[] = {
        {"no grant", {}, {}, false, false},
        {"the child grants the loader's host", {"loader.example"}, {}, true, false},
        {"the child grants every domain", {"*"}, {}, true, false},
        {"the child grants a third host", {"other.example"}, {}, false, false},
        {"the loader grants the child's host", {}, {"127.0.0.1"}, false, true},
    };
    for (const Case& c : cases) {
        // One context per domain: each case starts without the grants of the one before.
        SecurityContext* loaderContext =
            player->securityContexts.getContext("http://loader.example/main.swf", 30, true, 1);
        ASSERT_EQ(loaderContext->sandboxType, SecurityContext::kRemote);
        loaderContext->grants.clear();
        coreplayer::PlayerCodeContext* code = movieCodeContext(*this, *player, 30, loaderContext);
        const Atom loader = newLoader(code);
        MethodFrameScope frame(core, code);
        call(loader, "load", {newRequest(server->url("/movie.swf")), ownDomainContext()});
        ASSERT_EQ(runLoad().back(), "complete") << c.name;
        SecurityContext* child = static_cast<LoaderObject*>(atomObject(loader))->content()->securityContext();
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->sandboxType, SecurityContext::kRemote) << c.name;
        child->grants.clear();
        if (!c.childGrants.empty()) {
            EXPECT_TRUE(net::addDomainGrants(child, c.childGrants, false)) << c.name;
        }
        if (!c.loaderGrants.empty()) {
            EXPECT_TRUE(net::addDomainGrants(loaderContext, c.loaderGrants, false)) << c.name;
        }
        const Atom info = get(loader, "contentLoaderInfo");
        EXPECT_EQ(get(info, "childAllowsParent"), c.loaderReachesChild ? kTrueAtom : kFalseAtom) << c.name;
        EXPECT_EQ(get(info, "parentAllowsChild"), c.childReachesLoader ? kTrueAtom : kFalseAtom) << c.name;
        if (c.loaderReachesChild)
            EXPECT_EQ(get(loader, "content"),
                      static_cast<LoaderObject*>(atomObject(loader))->content()->toAtom())
                << c.name;
        else
            EXPECT_EQ(raised([&] { get(loader, "content"); }).errorId, PlayerErrorId::AccessRefused)
                << c.name;
        events();
    }
}

// What the Loader's own load brought is the LoaderInfo's bytes: one ByteArray, every
// read, holding the file.
TEST_F(LoaderLoadTest, TheBytesOfAMovieOfTheCallersOriginAreTheFile) {
    const std::string movie = movieText();
    const std::unique_ptr<LoopbackServer> server = movieServer(movie);
    ASSERT_TRUE(server->listening());
    coreplayer::PlayerCodeContext* sameOrigin = codeAt(server->url("/main.swf"));
    const Atom loader = newLoader(sameOrigin);
    MethodFrameScope frame(core, sameOrigin);
    call(loader, "load", {newRequest(server->url("/movie.swf")), ownDomainContext()});
    ASSERT_EQ(runLoad().back(), "complete");
    const Atom info = get(loader, "contentLoaderInfo");
    const Atom bytes = get(info, "bytes");
    ASSERT_NE(bytes, kNullObjectAtom);
    EXPECT_EQ(get(info, "bytes"), bytes);
    const ByteArray& read = static_cast<ByteArrayObject*>(atomObject(bytes))->byteArray();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.readableArray()), read.length()), movie);
    EXPECT_EQ(events(), Events{});
}

// Content of the older script generation is kept apart per display list of the content
// that asked for it: its context carries the requesting Loader's display list as its
// key, so a Loader on another list (here none) never shares it, while two Loaders on the
// same list do. Content of the current generation is not keyed.
TEST_F(LoaderLoadTest, LegacyContentTakesAContextKeyedByTheRequestingDisplayList) {
    auto movieOf = [](bool script3) {
        swfwriter::MovieDescription movie;
        movie.version = 10;
        movie.frameSize = swfwriter::Rect{0, 2000, 0, 1000};
        movie.frames.push_back({});
        if (script3) movie.fileAttributes = 8;
        const std::vector<uint8_t> file = swfwriter::writeMovie(movie);
        return std::string(file.begin(), file.end());
    };
    const std::string legacy = movieOf(false);
    const std::string current = movieOf(true);
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(answer(200, "", request.path.find("current") != std::string::npos ? current : legacy));
    });
    ASSERT_TRUE(server.listening());
    auto loadInto = [&](bool staged, const char* path) -> std::pair<SecurityContext*, uintptr_t> {
        const Atom loader = newLoader();
        if (staged) call(stage, "addChild", {loader});
        load(loader, server.url(path));
        EXPECT_EQ(runLoad().back(), "complete") << path;
        auto* native = static_cast<LoaderObject*>(atomObject(loader));
        const uintptr_t list =
            native->sobject() ? reinterpret_cast<uintptr_t>(native->sobject()->getDisplayList()) : 0;
        return {native->content() ? native->content()->securityContext() : nullptr, list};
    };
    const auto [apart, noList] = loadInto(false, "/old.swf");
    const auto [first, list] = loadInto(true, "/old.swf");
    const auto [second, sameList] = loadInto(true, "/old.swf");
    ASSERT_NE(apart, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(noList, 0u);
    ASSERT_NE(list, 0u) << "a Loader on the stage is on its display list";
    EXPECT_EQ(sameList, list);
    EXPECT_EQ(apart->ownerKey, 0u);
    EXPECT_EQ(first->ownerKey, list);
    EXPECT_NE(first, apart);
    EXPECT_EQ(second, first);
    EXPECT_EQ(player->securityContexts.getOwnerKey(*first->exactDomain), list);

    const auto [modern, modernList] = loadInto(true, "/current.swf");
    ASSERT_NE(modern, nullptr);
    EXPECT_EQ(modern->ownerKey, 0u);
}

}  // namespace
}  // namespace Quenvar
