// Legacy loads over a loopback server: LoadVars and XML objects load, send and
// send-and-load through the player's queue (their text reaching "onData" after the
// status), both load the bundle's files for application content, variables load into a clip and into a level
// that is made for them, a MovieClipLoader tells its listeners of a movie's and an image's load in order, and
// a cross-domain read needs the other host's policy file.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/LegacyDataLoad.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/api/LegacyNativeCalls.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/PngEncoder.h"

namespace Quenvar::legacyloadingtest {
namespace {

using LegacyAtom = avm1::ScriptAtom;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

// Calls the legacy loading natives directly and compares what the script handlers heard as lines
// of text. A native call checks its arguments and puts a request on the player's queue; the
// queue's pass then starts it, and the run loop carries it to its end. The handlers are recorders
// that append to one list shared by the tests, so a test clears that list before it counts lines
// again. Values in those lines, and members read back from script objects, go through the same
// conversion to text, in which a clip shows as its dotted path.
std::string legacyText(avm1::ScriptRuntime* runtime, LegacyAtom value) {
    if (value.isUndefined()) return "undefined";
    if (value.kind() == avm1::kMovieClipKind) {
        coreplayer::ScriptThread* timeline = value.getSObject(*runtime);
        if (!timeline || !timeline->rootObject) return "clip";
        return "clip:" +
               static_cast<coreplayer::CorePlayer*>(runtime)->getTargetPath(timeline->rootObject, '.');
    }
    return avm1::textOfAtom(runtime, value);
}
// Gives one native handler for each name, so a line in the list tells which handler ran, followed
// by its arguments: "onHTTPStatus 200" or "onData undefined".
template <const char* kName>
constexpr avm1::NativeHandler record = recordLegacyCall<kName, legacyText>;
// The names are arrays at namespace scope because a pointer template argument must point to an
// object with static storage; a string literal cannot be passed there.
constexpr char kOnData[] = "onData";
constexpr char kOnHTTPStatus[] = "onHTTPStatus";
constexpr char kOnLoadStart[] = "onLoadStart";
constexpr char kOnLoadProgress[] = "onLoadProgress";
constexpr char kOnLoadComplete[] = "onLoadComplete";
constexpr char kOnLoadInit[] = "onLoadInit";
constexpr char kOnLoadError[] = "onLoadError";

// The body `toString` gives the object that sends it.
void sendBody(avm1::NativeCallInfo& call) {
    // The same text is checked in two places: as the body of a POST and, after a "?", as the query
    // of a GET.
    call.result.setCString(call.player->strings(), "x=1&y=two", call.player->getEffectiveSwfVersion());
}

// The root movie, at 127.0.0.1, places the sprite "target" at depth 1.
class LegacyLoadingTest : public LoopbackStageWorld {
protected:
    // The list outlives the fixture, so lines of an earlier test would count towards this one's
    // totals. It is cleared after the base set-up, which also drops anything recorded while the
    // stage was built.
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        heardLegacyCalls().clear();
    }
    void beforeStage() override {
        LoopbackStageWorld::beforeStage();
        swfwriter::MovieDescription movie;
        // Expectations further down depend on this number: the policy flag a clip loader gets, the
        // order of its events on a failed load, and the replacing of a queued load by a later one
        // into the same object.
        movie.version = 10;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, namedEmptySprite(2, 1, "target")});
        // The http address gives the root remote content's rights. Tests that need application
        // rights have to enter another security context around the call.
        root = loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "http://127.0.0.1/games/load.swf");
    }
    // A verdict never given holds its request, whose receiver is a root of the player's
    // collector: it goes before the player.
    void TearDown() override {
        access.verdicts.clear();
        LoopbackStageWorld::TearDown();
    }
    // The flag is set before the access object is handed over, so checks get their answer as they
    // are made. Tests that leave this out either hold the verdicts themselves or run with the
    // player's own checks.
    void allowEveryCheck() {
        access.allowAtOnce = true;
        useAccess(access);
    }
    LegacyAtom text(const char* value) { return legacyatoms::text(*player, value); }
    // The global object keeps what the test holds.
    avm1::ScriptObject* kept(avm1::ScriptObject* object) {
        // The counter makes each name new ("kept1", "kept2"), since a reused name would overwrite
        // the member that holds an earlier object and leave that object to the collector. The
        // object is returned so that a creation can be wrapped in this call.
        const std::string name = "kept" + std::to_string(++m_keptCount);
        player->getGlobalObject()->setMember(player->nameOf(name.c_str()), object->atom(), 0);
        return object;
    }
    // Fills in a call record as a script call would and runs the handler at once. The index
    // travels in nativeData and picks the operation within a handler. The record points into
    // `args`, which is held by value and so stays alive until the handler has returned.
    LegacyAtom callHandler(avm1::NativeHandler handler, LegacyAtom self, uint64_t index,
                           std::vector<LegacyAtom> args, bool constructing = false) {
        avm1::NativeCallInfo info{};
        info.player = player.get();
        info.movie = root;
        info.argc = uint32_t(args.size());
        info.args = args.data();
        // A handler that sets no result therefore answers undefined; the tokenizer test relies on
        // this for a call with too few arguments.
        info.result = LegacyAtom::undefined();
        info.thisValue = self;
        info.nativeData = index;
        info.constructing = constructing;
        handler(info);
        return info.result;
    }
    // A LoadVars object whose onData and onHTTPStatus are heard.
    avm1::ScriptObject* loadVars() {
        avm1::ScriptObject* object = kept(player->createObject(0));
        // Operation 13, called as a constructor, prepares a data object, where 9 prepares an XML
        // document. The recorders are added afterwards as the object's own members.
        callHandler(avm1::xmlNativeHandler, object->atom(), 13, {}, true);
        player->addNativeMethod(object, "onData", record<kOnData>, 0);
        player->addNativeMethod(object, "onHTTPStatus", record<kOnHTTPStatus>, 0);
        return object;
    }
    // An object whose text is "x=1&y=two", with custom headers (name, value, name, ...).
    avm1::ScriptObject* senderWithHeaders(std::initializer_list<const char*> pairs) {
        avm1::ScriptObject* sender = kept(player->createObject(0));
        player->addNativeMethod(sender, "toString", sendBody, 0);
        avm1::ScriptObject* headers = kept(player->createArray(uint32_t(pairs.size())));
        // Names and values become the array's members in turn: {"X-Token", "abc"} gives "0" =
        // "X-Token" and "1" = "abc". An empty list still attaches an array, one without elements.
        int index = 0;
        for (const char* text : pairs)
            headers->setMember(player->nameOf(std::to_string(index++).c_str()), this->text(text), 0);
        sender->setMember(player->nameOf("_customHeaders"), headers->atom(), 0);
        return sender;
    }
    // The operations used here are 0 to load a URL, 1 to send, 2 to send and load into a receiver,
    // and 3 to decode text into members. For 0 to 2 a true answer means that the request was
    // taken, not that it succeeded.
    LegacyAtom dataCall(avm1::ScriptObject* self, uint64_t index, std::vector<LegacyAtom> args) {
        return callHandler(avm1::dataLoadingNativeHandler, self->atom(), index, std::move(args));
    }
    // Looks at the object's own members and not at its prototype. "none" stands for a null object
    // or an absent member, which keeps both apart from a member that exists and holds undefined.
    std::string member(avm1::ScriptObject* object, const char* name) {
        avm1::ScriptMember* found = object ? object->findOwnMemberByName(name) : nullptr;
        return found ? legacyText(player.get(), found->value.get()) : "none";
    }
    // The queue's pass, then the run loop until `count` lines were heard.
    bool loadUntilHeard(size_t count) {
        // Queued requests start in this pass; without it the loop would wait for lines that cannot
        // come. `count` is the length of the whole list and not of the new part, so a second load
        // needs a higher count or a cleared list.
        player->doUrlRequests(false);
        return runUntil([&] {
            player->doNetworkStep();
            return heardLegacyCalls().size() >= count;
        });
    }
    // Searches by name among the root's direct children on each call, because a movie or image
    // loaded into the clip takes its place under the same name. A pointer kept from before the
    // load would still mean the old clip.
    coreplayer::SObject* target() {
        for (coreplayer::SObject* at = root->rootObject->firstChild; at; at = at->nextSibling)
            if (at->name == "target") return at;
        return nullptr;
    }

    // Records the checks asked of it and holds the verdicts not yet given. It takes effect once a
    // test passes it to useAccess.
    PendingAccess access;
    // Set while the stage is prepared. It is the calling movie of each native call made through
    // callHandler, and its security context goes into the requests that tests build by hand.
    coreplayer::ScriptPlayer* root = nullptr;

private:
    int m_keptCount = 0;
};

TEST_F(LegacyLoadingTest, ALoadVarsLoadGivesTheStatusThenTheTextAndDecodeMakesMembers) {
    allowEveryCheck();
    const std::string body = "a=1&b=two%20words";
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(200, "", body)); });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* vars = loadVars();
    EXPECT_TRUE(dataCall(vars, 0, {text(server.url("/vars.txt").c_str())}).booleanValue());
    EXPECT_EQ(member(vars, "loaded"), "false") << "the load state is reset before the request goes";
    EXPECT_EQ(member(vars, "_bytesLoaded"), "0");
    ASSERT_TRUE(loadUntilHeard(2));
    EXPECT_EQ(heardLegacyCalls(), (std::vector<std::string>{"onHTTPStatus 200", "onData " + body}));
    // Both counts are of the bytes as sent, before decoding: "a=1&b=two%20words" is 17 bytes
    // although "%20" becomes a single space.
    EXPECT_EQ(member(vars, "_bytesTotal"), std::to_string(body.size()));
    EXPECT_EQ(member(vars, "_bytesLoaded"), std::to_string(body.size()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");

    // The recorder in place of onData keeps the text and does nothing with it, so the test decodes
    // it by operation 3 itself.
    dataCall(vars, 3, {text(body.c_str())});
    EXPECT_EQ(member(vars, "a"), "1");
    EXPECT_EQ(member(vars, "b"), "two words");
}

TEST_F(LegacyLoadingTest, AFailedLoadGivesOnDataWithoutText) {
    allowEveryCheck();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(404, "", "gone"));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* vars = loadVars();
    // The call still answers true, as the 404 is learned long after it has returned. The
    // response's own text "gone" must not reach onData, which gets undefined instead.
    EXPECT_TRUE(dataCall(vars, 0, {text(server.url("/missing.txt").c_str())}).booleanValue());
    ASSERT_TRUE(loadUntilHeard(2));
    EXPECT_EQ(heardLegacyCalls(), (std::vector<std::string>{"onHTTPStatus 404", "onData undefined"}));
}

// A POST carries the body `this` converts to, its content type and the custom headers
// (a value that would start a line of its own is left out); a GET carries the body in
// the URL and sends none.
TEST_F(LegacyLoadingTest, SendAndLoadPostsTheBodyWithItsHeadersAndGetPutsItInTheUrl) {
    allowEveryCheck();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "ok=1"));
    });
    ASSERT_TRUE(server.listening());
    // The second pair has a value with a line break, which would add a header line of its own.
    // That pair alone is dropped: the check further down is asked about "X-Token" and no other
    // name.
    avm1::ScriptObject* sender = senderWithHeaders({"X-Token", "abc", "X-Evil", "v\r\nInjected: 1"});
    avm1::ScriptObject* receiver = loadVars();

    const std::string url = server.url("/form");
    EXPECT_TRUE(dataCall(sender, 2, {text(url.c_str()), receiver->atom(), text("POST")}).booleanValue());
    ASSERT_FALSE(access.checks.empty()) << "custom headers wait for a policy check";
    EXPECT_EQ(access.checks.back().headerNames, std::vector<std::string>{"X-Token"});
    ASSERT_TRUE(loadUntilHeard(2));
    EXPECT_EQ(heardLegacyCalls().back(), "onData ok=1");

    // With the two lines of the POST still in the list, the next wait for two would end at once,
    // before the GET had been answered.
    heardLegacyCalls().clear();
    // The method is matched without regard to case, so "get" gives a GET. Its body moves into the
    // URL: "/form" becomes "/form?x=1&y=two".
    EXPECT_TRUE(dataCall(sender, 2, {text(url.c_str()), receiver->atom(), text("get")}).booleanValue());
    ASSERT_TRUE(loadUntilHeard(2));

    // The first exchange was complete before the second was queued, so the indexes are certain: 0
    // is the POST and 1 is the GET.
    const std::vector<HTTPRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "x=1&y=two");
    EXPECT_EQ(requests[0].headers.at("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].headers.at("X-Token"), "abc");
    EXPECT_EQ(requests[0].headers.count("X-Evil"), 0u);
    EXPECT_EQ(requests[0].headers.count("Injected"), 0u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/form?x=1&y=two");
    EXPECT_TRUE(requests[1].body.empty());
}

// From SWF 8 a second load into the same object before the queue's pass takes the
// first one's place; another object's load stays.
TEST_F(LegacyLoadingTest, ASecondLoadIntoTheSameObjectTakesThePlaceOfTheFirst) {
    allowEveryCheck();
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(answer(200, "", "from=" + request.path.substr(1)));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* vars = loadVars();
    avm1::ScriptObject* other = loadVars();
    // The three calls are made without a pass of the queue between them. Once the first request
    // had been started, there would be nothing left in the queue to replace.
    dataCall(vars, 0, {text(server.url("/first").c_str())});
    dataCall(other, 0, {text(server.url("/other").c_str())});
    dataCall(vars, 0, {text(server.url("/second").c_str())});
    EXPECT_EQ(player->urlRequests.size(), 2u);
    // Two requests remain, and each gives a status line and a data line, four in all.
    ASSERT_TRUE(loadUntilHeard(4));
    std::vector<std::string> data;
    for (const std::string& line : heardLegacyCalls())
        if (line.rfind("onData", 0) == 0) data.push_back(line);
    // The two responses may arrive in either order, so the data lines are sorted before they are
    // compared.
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"onData from=other", "onData from=second"}));
}

// A send without a window (or with null) posts the text and drops the response.
TEST_F(LegacyLoadingTest, ASendWithoutAWindowPostsAndDropsTheResponse) {
    allowEveryCheck();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "ignored=1"));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* sender = senderWithHeaders({});
    // A response passed to the sender by mistake would show up as a line here, which gives the
    // empty list at the end its meaning.
    player->addNativeMethod(sender, "onData", record<kOnData>, 0);
    const std::string url = server.url("/log");
    EXPECT_TRUE(dataCall(sender, 1, {text(url.c_str())}).booleanValue());
    EXPECT_TRUE(dataCall(sender, 1, {text(url.c_str()), LegacyAtom::null()}).booleanValue());
    player->doUrlRequests(false);
    // No handler is expected to run, so the wait is for the server to have seen both requests. The
    // short run after it leaves time for a response to come back and be dropped.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; }));
    runFor(0.05);
    for (const HTTPRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, "x=1&y=two");
    }
    EXPECT_TRUE(heardLegacyCalls().empty());
}

// A refused header check sends nothing and tells the target.
TEST_F(LegacyLoadingTest, ARefusedHeaderCheckSendsNothingAndTellsTheTarget) {
    // Without the flag for immediate answers the verdict stays open, so the call returns true
    // while the request is still held back. The test then gives the refusal itself.
    useAccess(access);
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "ok=1"));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* sender = senderWithHeaders({"X-Token", "abc"});
    avm1::ScriptObject* receiver = loadVars();
    EXPECT_TRUE(dataCall(sender, 2, {text(server.url("/form").c_str()), receiver->atom()}).booleanValue());
    ASSERT_EQ(access.verdicts.size(), 1u);
    verdict(access, 0, false);
    // There is one line and no onHTTPStatus, because no response ever existed to take a status
    // from.
    EXPECT_EQ(heardLegacyCalls(), std::vector<std::string>{"onData undefined"});
    // The pass is run after the refusal to show that the request did not stay behind in the queue.
    player->doUrlRequests(false);
    runFor(0.05);
    EXPECT_TRUE(server.requests().empty());
}

// The prefix is recognised after a leading space and in any case, so " ASFUNCTION:go" is turned
// down like "asfunction:go". These calls answer false themselves and leave the queue empty, unlike
// loads that fail later, which answer true and tell a handler.
TEST_F(LegacyLoadingTest, ScriptCallUrlsAndMissingArgumentsAreNotRequested) {
    avm1::ScriptObject* vars = loadVars();
    for (const char* url : {" ASFUNCTION:go", "asfunction:go"})
        EXPECT_FALSE(dataCall(vars, 0, {text(url)}).booleanValue()) << url;
    EXPECT_FALSE(dataCall(vars, 0, {}).booleanValue());
    EXPECT_FALSE(dataCall(vars, 2, {text("http://127.0.0.1/x")}).booleanValue()) << "no target object";
    EXPECT_EQ(player->urlRequests.size(), 0u);
}

// Variables go into the clip a path names and into a level, which is made with an empty
// root clip when it does not exist yet.
TEST_F(LegacyLoadingTest, VariablesLoadIntoAClipAndIntoANewLevel) {
    allowEveryCheck();
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "score=12&name=Ann+Lee"));
    });
    ASSERT_TRUE(server.listening());
    using Kind = coreplayer::QueuedUrlRequest;
    for (const char* where : {"/target", "_level3"}) {
        coreplayer::QueuedUrlRequest request;
        request.url = server.url("/vars.txt");
        request.target = where;
        // A path such as "/target" needs the flag that says so, whereas "_level3" is given by name
        // and goes without it. The variables flag makes the response be read as members and not as
        // a movie.
        request.kind = Kind::kLoadVariables | (where[0] == '/' ? Kind::kTargetIsClipPath : 0);
        // A request built by hand does not pass through a native call, so the rights it runs with
        // have to be set here.
        request.securityContext = root->securityContext;
        ASSERT_TRUE(player->addUrlRequest(std::move(request)));
    }
    player->doUrlRequests(false);
    // No recorder is installed on these targets, so the loop watches the members themselves. The
    // level's root is null until the level is made, hence the test of the pointer before "score"
    // is read from it.
    ASSERT_TRUE(runUntil([&] {
        coreplayer::SObject* level = player->levelRoot(3);
        return level && member(player->scriptObjectOf(level, true), "score") != "none" &&
               member(player->scriptObjectOf(target(), true), "score") != "none";
    }));
    avm1::ScriptObject* clip = player->scriptObjectOf(target(), true);
    EXPECT_EQ(member(clip, "score"), "12");
    // A plus sign in the text decodes to a space: "name=Ann+Lee" gives "Ann Lee".
    EXPECT_EQ(member(clip, "name"), "Ann Lee");
    EXPECT_EQ(member(player->scriptObjectOf(player->levelRoot(3), true), "name"), "Ann Lee");
}

// A movie loaded into a clip's place gets its data clip event when the load has ended:
// the clip's "onData" handler is queued as the frame's work (which this player empties
// without running).
TEST_F(LegacyLoadingTest, AMovieLoadedIntoAClipGetsItsDataEvent) {
    allowEveryCheck();
    swfwriter::MovieDescription child;
    child.version = 8;
    child.frames.push_back(swfwriter::Frame{});
    const std::vector<uint8_t> file = swfwriter::writeMovie(child);
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", std::string(file.begin(), file.end())));
    });
    ASSERT_TRUE(server.listening());
    coreplayer::QueuedUrlRequest request;
    request.url = server.url("/child.swf");
    request.target = "/target";
    // Without the variables flag the request loads a movie into the clip's place.
    request.kind = coreplayer::QueuedUrlRequest::kTargetIsClipPath;
    request.securityContext = root->securityContext;
    ASSERT_TRUE(player->addUrlRequest(std::move(request)));
    player->doUrlRequests(false);
    // Read after the pass, which has already put the new clip where the sprite was. The check near
    // the end shows that this same clip stays in place while the file arrives.
    coreplayer::SObject* holder = target();
    ASSERT_NE(holder, nullptr) << "the movie's clip took the target's place and name";
    // The event may queue its handler in either of the two lists, so their counts are added. The
    // baseline is taken before the handler exists, and the handler is added before the load can
    // end in the run loop.
    auto queuedWork = [&] { return player->frameActionList->count() + player->priorityActionList->count(); };
    const int32_t before = queuedWork();
    player->addNativeMethod(player->scriptObjectOf(holder, true), "onData", record<kOnData>, 0);
    ASSERT_TRUE(runUntil([&] { return holder->timeline->movie->loadDone; }));
    EXPECT_EQ(target(), holder);
    EXPECT_GT(queuedWork(), before) << "the data event queued the handler";
}

// The XML object's load hands its text to "onData", from which parseXML builds the tree.
TEST_F(LegacyLoadingTest, AnXmlLoadGivesTheDocumentItsText) {
    allowEveryCheck();
    const std::string document = "<scores><player name=\"ann\">12</player></scores>";
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", document));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* xml = kept(player->createObject(0));
    // Operation 9 as a constructor turns the plain object into an XML document, which the kind
    // checked next confirms.
    callHandler(avm1::xmlNativeHandler, xml->atom(), 9, {}, true);
    ASSERT_EQ(xml->kind, avm1::kXMLDocumentKind);
    player->addNativeMethod(xml, "onData", record<kOnData>, 0);
    player->addNativeMethod(xml, "onHTTPStatus", record<kOnHTTPStatus>, 0);
    EXPECT_TRUE(dataCall(xml, 0, {text(server.url("/scores.xml").c_str())}).booleanValue());
    ASSERT_TRUE(loadUntilHeard(2));
    ASSERT_EQ(heardLegacyCalls().back(), "onData " + document);
    // Operation 12 parses the text into the document and operation 6 writes the tree out again.
    // Equal text at both ends shows that element, attribute and text node all survived.
    callHandler(avm1::xmlNativeHandler, xml->atom(), 12, {text(document.c_str())});
    EXPECT_EQ(legacyText(player.get(), callHandler(avm1::xmlNativeHandler, xml->atom(), 6, {})), document);
}

// Application content loads the bundle's files: a variables file into a LoadVars and an
// XML file into a document, each text reaching "onData" whole. The remote root movie may
// not read them.
TEST_F(LegacyLoadingTest, TheBundlesVariablesAndXmlFilesLoadForApplicationContent) {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a literal. The name in it is the folder used from here on.
    char folder[32] = "/tmp/legacy-load-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The folder stands for the bundle: "app:/vars.txt" is read from "vars.txt" inside it.
    player->appRoot = folder;
    const std::string variables = "level=3&name=ann%20b";
    const std::string document = "<course holes=\"9\"><hole par=\"3\"/></course>";
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before a load can read it.
    std::ofstream(std::string(folder) + "/vars.txt") << variables;
    std::ofstream(std::string(folder) + "/course.xml") << document;
    coreplayer::SecurityContext* application = player->securityContexts.getContextInSandbox(
        "app:/main.swf", 10, false, coreplayer::SecurityContext::kApplication);

    avm1::ScriptObject* vars = loadVars();
    avm1::ScriptObject* xml = kept(player->createObject(0));
    callHandler(avm1::xmlNativeHandler, xml->atom(), 9, {}, true);
    player->addNativeMethod(xml, "onData", record<kOnData>, 0);
    {
        // Application rights hold just for the call in this block. The queue's pass comes after
        // the scope has ended, so the load depends on the rights the request was given when it was
        // made.
        coreplayer::RunningSecurityContextScope scope(player.get(), application);
        EXPECT_TRUE(dataCall(vars, 0, {text("app:/vars.txt")}).booleanValue());
    }
    // The outcome is kept and asserted after the clean-up. A failed ASSERT returns from the test
    // at once and would leave the folder and its files behind.
    const bool varsLoaded = loadUntilHeard(2);
    {
        coreplayer::RunningSecurityContextScope scope(player.get(), application);
        EXPECT_TRUE(dataCall(xml, 0, {text("app:/course.xml")}).booleanValue());
    }
    // The document has no status recorder, so its load adds one line to the two already there.
    const bool xmlLoaded = loadUntilHeard(3);
    const std::vector<std::string> heardByApplication = heardLegacyCalls();
    // The remote root's own request for the same file.
    avm1::ScriptObject* remote = loadVars();
    // Made outside any scope, with the remote root as the calling movie. The request may be turned
    // down by the call or later on, and the test accepts both as long as the file's text is not
    // heard.
    const bool remoteAsked = dataCall(remote, 0, {text("app:/vars.txt")}).booleanValue();
    if (remoteAsked) loadUntilHeard(4);
    unlink((std::string(folder) + "/vars.txt").c_str());
    unlink((std::string(folder) + "/course.xml").c_str());
    rmdir(folder);
    ASSERT_TRUE(varsLoaded && xmlLoaded);
    // The status is 0 because a file read from the bundle has no HTTP response.
    EXPECT_EQ(heardByApplication,
              (std::vector<std::string>{"onHTTPStatus 0", "onData " + variables, "onData " + document}));
    // The assertion on both loads means that at least three lines were heard, so skipping three
    // stays inside the list. What follows them belongs to the remote request.
    const std::vector<std::string> heardByRemote(heardLegacyCalls().begin() + 3, heardLegacyCalls().end());
    EXPECT_EQ(std::count(heardByRemote.begin(), heardByRemote.end(), "onData " + variables), 0)
        << "the remote root reads nothing of the bundle";
    dataCall(vars, 3, {text(variables.c_str())});
    EXPECT_EQ(member(vars, "name"), "ann b");
}

// The text of loaded bytes: a byte-order mark picks the encoding and is dropped; a
// UTF-16 text with an odd byte count loses the odd byte and is read no further.
TEST(LegacyLoadedText, AMarkPicksTheEncoding) {
    // Three rows write the same text, "a" and an accented letter, as marked UTF-8, little-endian
    // UTF-16 and big-endian UTF-16, and must give the same UTF-8 bytes. A mark alone gives empty
    // text, and the last row shows that unmarked text ends at a zero byte.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{'a', '=', '1'}, "a=1"},
        {{0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9}, "a\xC3\xA9"},
        {{0xFF, 0xFE, 'a', 0, 0xE9, 0}, "a\xC3\xA9"},
        {{0xFE, 0xFF, 0, 'a', 0, 0xE9}, "a\xC3\xA9"},
        {{0xFF, 0xFE, 'a', 0, 'b'}, "a"},
        {{0xFF, 0xFE}, ""},
        {{'a', 0, 'b'}, "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(avm1::LegacyDataLoad::loadedText(c.bytes, false), c.text) << c.text;
}

// The buffer grows by the bytes and 2049 more; a size no signed 32-bit count holds stops
// it for good, keeping what arrived, and nothing is read for the refused block.
TEST_F(LegacyLoadingTest, TheDataBufferStopsAtASizeItCannotCount) {
    std::shared_ptr<avm1::LegacyDataLoad> load =
        avm1::LegacyDataLoad::intoObject(player.get(), nullptr, nullptr);
    const uint8_t bytes[3] = {'a', '=', '1'};
    EXPECT_TRUE(load->appendData(bytes, 3));
    EXPECT_GE(load->data().capacity(), 3u + avm1::LegacyDataLoad::kGrowthSlack);
    // With 3 bytes held, the size wanted is 3 + (INT32_MAX - 2048) + 2049 = INT32_MAX + 4, which
    // no int32_t holds. The array has just 3 bytes, so the refusal must come before any copying.
    EXPECT_FALSE(load->appendData(bytes, INT32_MAX - 2048));
    EXPECT_EQ(load->bufferStatus(), avm1::LegacyDataLoad::kBufferFailed);
    // One byte would fit on its own; it is refused because the failure is remembered. The size
    // checked next is still the 3 bytes of the first block.
    EXPECT_FALSE(load->appendData(bytes, 1)) << "a failed buffer takes nothing more";
    EXPECT_EQ(load->data().size(), 3u);
}

// Class 300 turns a text into token objects in order and answers the tokenizer's status.
TEST_F(LegacyLoadingTest, TheTokenizerListsTokenObjectsInTextOrder) {
    avm1::ScriptObject* xml = kept(player->createObject(0));
    avm1::ScriptObject* tokens = kept(player->createArray(0));
    LegacyAtom falsehood;
    falsehood.setBoolean(0);
    LegacyAtom status = callHandler(avm1::xmlTokenizerNativeHandler, xml->atom(), 0,
                                    {text("<a x=\"1\">t&amp;u</a><b/>"), tokens->atom(), falsehood});
    EXPECT_EQ(legacyText(player.get(), status), "0");
    // Puts a token into one line as type, value, empty flag and attribute "x", so "1 a false 1" is
    // the opening tag <a x="1">.
    auto token = [&](const char* index) {
        avm1::ScriptObject* object = avm1::objectOf(tokens->findOwnMemberByName(index)->value.get());
        avm1::ScriptObject* attributes = avm1::objectOf(object->findOwnMemberByName("attrs")->value.get());
        return member(object, "type") + " " + member(object, "value") + " " + member(object, "empty") + " " +
               member(attributes, "x");
    };
    EXPECT_EQ(token("0"), "1 a false 1");
    // Text has type 3 and its entities are decoded: "t&amp;u" is listed as "t&u". In the lines
    // after it, a closing tag is a tag token whose value keeps the slash, and <b/> is one token
    // marked empty.
    EXPECT_EQ(token("1"), "3 t&u false none");
    EXPECT_EQ(token("2"), "1 /a false none");
    EXPECT_EQ(token("3"), "1 b true none");
    // Index 4 is absent, so the text gave exactly four tokens.
    EXPECT_EQ(tokens->findOwnMemberByName("4"), nullptr);

    avm1::ScriptObject* partial = kept(player->createArray(0));
    status = callHandler(avm1::xmlTokenizerNativeHandler, xml->atom(), 0,
                         {text("<a>x<![CDATA[y"), partial->atom(), falsehood});
    EXPECT_EQ(legacyText(player.get(), status), "-2") << "an unterminated CDATA section";
    EXPECT_NE(partial->findOwnMemberByName("1"), nullptr) << "the tokens before the error stay";
    EXPECT_EQ(callHandler(avm1::xmlTokenizerNativeHandler, xml->atom(), 0, {text("<a/>"), text("no")})
                  .isUndefined(),
              true)
        << "three arguments, the second an object";
}

// Remote content at 127.0.0.1 reads from [::1] only when that host's policy file allows it.
TEST_F(LegacyLoadingTest, ACrossDomainReadNeedsThePolicyFileOfTheOtherHost) {
    // No access object is installed, so the player makes the cross-domain decision itself. The two
    // rounds differ in whether the server has a policy file to give, and the data it would return
    // is the same.
    for (bool withPolicy : {false, true}) {
        heardLegacyCalls().clear();
        // The first argument puts this server on the IPv6 loopback host, which differs from the
        // root movie's host and makes the read cross-domain.
        LoopbackServer server(true, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
            if (request.path == "/crossdomain.xml") {
                if (withPolicy)
                    write(answer(200, "Content-Type: text/x-cross-domain-policy\r\n",
                                 "<cross-domain-policy><allow-access-from domain=\"127.0.0.1\"/>"
                                 "</cross-domain-policy>"));
                else
                    write(answer(404, "", ""));
                // Ends the answer to the policy request here, as otherwise the data would be
                // written after it.
                return;
            }
            write(answer(200, "", "secret=1"));
        });
        ASSERT_TRUE(server.listening());
        avm1::ScriptObject* vars = loadVars();
        EXPECT_TRUE(dataCall(vars, 0, {text(server.url("/data.txt").c_str())}).booleanValue());
        // Two lines are heard with and without the policy, so the wait is the same and the last
        // line carries the result.
        ASSERT_TRUE(loadUntilHeard(2)) << withPolicy;
        EXPECT_EQ(heardLegacyCalls().back(), withPolicy ? "onData secret=1" : "onData undefined")
            << withPolicy;
    }
}

// A MovieClipLoader tells its listeners (itself first) of the load of a movie into a level
// and of an image into a clip's place; a missing file is an error.
class MovieClipLoaderTest : public LegacyLoadingTest {
protected:
    // The constructor enters the loader in its own listener list, so handlers put on the loader
    // itself hear its loads without being registered.
    avm1::ScriptObject* clipLoader() {
        avm1::ScriptObject* loader = kept(player->createObject(0));
        callHandler(avm1::movieClipLoaderNativeHandler, loader->atom(), 0, {}, true);
        player->addNativeMethod(loader, "onLoadStart", record<kOnLoadStart>, 0);
        player->addNativeMethod(loader, "onLoadProgress", record<kOnLoadProgress>, 0);
        player->addNativeMethod(loader, "onLoadComplete", record<kOnLoadComplete>, 0);
        player->addNativeMethod(loader, "onLoadInit", record<kOnLoadInit>, 0);
        player->addNativeMethod(loader, "onLoadError", record<kOnLoadError>, 0);
        return loader;
    }
    // Operation 100 loads a URL into a target and 101 answers the target's progress. A target is
    // given as a number for a level or as text for a clip.
    LegacyAtom loaderCall(avm1::ScriptObject* loader, uint64_t index, std::vector<LegacyAtom> args) {
        return callHandler(avm1::movieClipLoaderNativeHandler, loader->atom(), index, std::move(args));
    }
    // The events until one ends the load, then the frame step's "onLoadInit".
    std::vector<std::string> loadEvents() {
        // Starts the queue and waits for a first line. The loop after it goes on until the newest
        // line is one that ends a load; the test for an empty list keeps back() from being called
        // on nothing.
        loadUntilHeard(1);
        runUntil([&] {
            return !heardLegacyCalls().empty() &&
                   (heardLegacyCalls().back().rfind("onLoadComplete", 0) == 0 ||
                    heardLegacyCalls().back().rfind("onLoadError", 0) == 0);
        });
        // The frame step: the timelines play, then the completed loads hear "onLoadInit".
        if (heardLegacyCalls().back().rfind("onLoadComplete", 0) == 0) {
            player->advanceTimelines();
            player->sendClipLoadInits();
        }
        return heardLegacyCalls();
    }
    // A single empty frame is enough for a clip that can play its first frame in the frame step.
    // The tests take the expected byte counts from the size of the returned file.
    static std::vector<uint8_t> childMovie() {
        swfwriter::MovieDescription movie;
        movie.version = 8;
        movie.frameSize = swfwriter::Rect{0, 200, 0, 200};
        movie.frames.push_back(swfwriter::Frame{});
        return swfwriter::writeMovie(movie);
    }
};

// The new loader must stand at index "0" of its own listeners, which is how it comes to hear its
// loads. The flag must exist as a member holding false, since an absent member would read as
// "none".
TEST_F(MovieClipLoaderTest, TheConstructorMakesTheListenersAndThePolicyFlagFromVersion9) {
    avm1::ScriptObject* loader = clipLoader();
    EXPECT_EQ(loader->kind, avm1::kMovieClipLoaderKind);
    avm1::ScriptObject* listeners = avm1::objectOf(loader->findOwnMemberByName("_listeners")->value.get());
    ASSERT_NE(listeners, nullptr);
    EXPECT_EQ(avm1::objectOf(listeners->findOwnMemberByName("0")->value.get()), loader);
    EXPECT_EQ(member(loader, "checkPolicyFile"), "false") << "the root movie is version 10";
}

TEST_F(MovieClipLoaderTest, AMovieIntoALevelAndAnImageIntoAClipTellTheirLoadInOrder) {
    allowEveryCheck();
    const std::vector<uint8_t> movie = childMovie();
    // The image is 3 by 2 pixels and so needs six colour values.
    const std::vector<uint8_t> png =
        swfwriter::encodePng(3, 2, std::vector<swfwriter::Rgba>(6, {10, 20, 30, 255}));
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        const std::vector<uint8_t>& bytes = request.path == "/child.swf" ? movie : png;
        write(answer(200, "", std::string(bytes.begin(), bytes.end())));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* loader = clipLoader();
    LegacyAtom five;
    five.setNumber(player->heap(), 5);
    // Level 5 does not exist yet, so the events up to onLoadComplete have undefined for their
    // target. The number after that event's target is the HTTP status.
    EXPECT_TRUE(loaderCall(loader, 100, {text(server.url("/child.swf").c_str()), five}).booleanValue());
    std::vector<std::string> events = loadEvents();
    const std::string size = std::to_string(movie.size());
    EXPECT_EQ(events, (std::vector<std::string>{"onLoadStart undefined",
                                                "onLoadProgress undefined " + size + " " + size,
                                                "onLoadComplete undefined 200", "onLoadInit clip:_level5"}))
        << "the new level's clip is there once its first frame has played";
    // Asked after the load by the same level number; both counts equal the file's size.
    LegacyAtom progress = loaderCall(loader, 101, {five});
    EXPECT_EQ(member(avm1::objectOf(progress), "bytesLoaded"), size);
    EXPECT_EQ(member(avm1::objectOf(progress), "bytesTotal"), size);

    // loadEvents returns the whole list, so the movie's events would otherwise stand before the
    // image's.
    heardLegacyCalls().clear();
    // "target" is resolved from the root movie to "_level0.target". The clip is there already, so
    // each event can name it from onLoadStart on.
    EXPECT_TRUE(
        loaderCall(loader, 100, {text(server.url("/picture.png").c_str()), text("target")}).booleanValue());
    events = loadEvents();
    const std::string pngSize = std::to_string(png.size());
    EXPECT_EQ(events, (std::vector<std::string>{
                          "onLoadStart clip:_level0.target",
                          "onLoadProgress clip:_level0.target " + pngSize + " " + pngSize,
                          "onLoadComplete clip:_level0.target 200", "onLoadInit clip:_level0.target"}));
    EXPECT_EQ(player->levelRoot(0)->firstChild->name, "target") << "the image took the clip's place";
}

// Application content loads a child movie of the bundle into a level, its events in the
// same order as from a server.
TEST_F(MovieClipLoaderTest, ABundleMovieLoadsIntoALevelForApplicationContent) {
    char folder[32] = "/tmp/legacy-clip-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    player->appRoot = folder;
    const std::vector<uint8_t> movie = childMovie();
    const std::string file = std::string(folder) + "/child.swf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    avm1::ScriptObject* loader = clipLoader();
    LegacyAtom three;
    three.setNumber(player->heap(), 3);
    coreplayer::SecurityContext* application = player->securityContexts.getContextInSandbox(
        "app:/main.swf", 10, false, coreplayer::SecurityContext::kApplication);
    bool asked;
    {
        coreplayer::RunningSecurityContextScope scope(player.get(), application);
        // `asked` is declared outside the block so that the scope closes before the queue's pass
        // and the answer can still be asserted after the clean-up.
        asked = loaderCall(loader, 100, {text("app:/child.swf"), three}).booleanValue();
    }
    // The events are collected before the file is removed, because the load opens it after the
    // call has returned.
    const std::vector<std::string> events = asked ? loadEvents() : std::vector<std::string>{};
    unlink(file.c_str());
    rmdir(folder);
    ASSERT_TRUE(asked);
    const std::string size = std::to_string(movie.size());
    // The order is that of a server load, but onLoadComplete ends in 0 because no HTTP status
    // exists.
    EXPECT_EQ(events, (std::vector<std::string>{"onLoadStart undefined",
                                                "onLoadProgress undefined " + size + " " + size,
                                                "onLoadComplete undefined 0", "onLoadInit clip:_level3"}));
}

TEST_F(MovieClipLoaderTest, AMissingFileIsAnErrorAndAMissingTargetHasNoProgress) {
    allowEveryCheck();
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(404, "", "")); });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* loader = clipLoader();
    LegacyAtom two;
    two.setNumber(player->heap(), 2);
    EXPECT_TRUE(loaderCall(loader, 100, {text(server.url("/none.swf").c_str()), two}).booleanValue());
    // A 404 is still a response, so onLoadStart comes first. The error then carries the real
    // status, and no onLoadInit follows because the load did not complete.
    EXPECT_EQ(loadEvents(), (std::vector<std::string>{"onLoadStart undefined",
                                                      "onLoadError undefined LoadNeverCompleted 404"}))
        << "content of version 10 hears of the response before its status";

    heardLegacyCalls().clear();
    std::string closed;
    {
        // This server lives just long enough to give an address. It is gone when the load runs, so
        // nothing listens there and its empty handler has nothing to answer.
        LoopbackServer gone(false, [](const HTTPRequest&, const LoopbackServer::Write&) {});
        closed = gone.url("/none.swf");
    }
    EXPECT_TRUE(loaderCall(loader, 100, {text(closed.c_str()), two}).booleanValue());
    // Without any response there is no onLoadStart, the error has another name, and the status is
    // 0.
    EXPECT_EQ(loadEvents(), std::vector<std::string>{"onLoadError undefined URLNotFound 0"});

    LegacyAtom progress = loaderCall(loader, 101, {text("nowhere")});
    ASSERT_NE(avm1::objectOf(progress), nullptr) << "an object, not undefined";
    EXPECT_EQ(member(avm1::objectOf(progress), "bytesLoaded"), "none");
    // Both calls answer false by themselves: one for a script-call URL, the other for a clip path
    // that leads nowhere.
    EXPECT_FALSE(loaderCall(loader, 100, {text("asfunction:go"), two}).booleanValue());
    EXPECT_FALSE(loaderCall(loader, 100, {text("x.swf"), text("nowhere")}).booleanValue());
}

// A load the URL check refuses (remote content reading a local file) is an illegal
// request for a clip loader and "onData" without text for a data object.
TEST_F(MovieClipLoaderTest, ARefusedRequestIsTold) {
    avm1::ScriptObject* loader = clipLoader();
    LegacyAtom two;
    two.setNumber(player->heap(), 2);
    // Both calls answer true, since the refusal comes from the URL check and is told through the
    // handlers.
    EXPECT_TRUE(loaderCall(loader, 100, {text("file:///etc/hosts"), two}).booleanValue());
    avm1::ScriptObject* vars = loadVars();
    EXPECT_TRUE(dataCall(vars, 0, {text("file:///etc/hosts")}).booleanValue());
    // The pass alone is enough here: no network step follows, so both refusals must be told within
    // it, in the order the loads were asked for.
    player->doUrlRequests(false);
    EXPECT_EQ(heardLegacyCalls(),
              (std::vector<std::string>{"onLoadError undefined IllegalRequest 0", "onData undefined"}));
}

}  // namespace
}  // namespace Quenvar::legacyloadingtest
