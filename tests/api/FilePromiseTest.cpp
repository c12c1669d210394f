// File promises: a promise written in script (a class of another block, which the
// library reaches only through IFilePromise) read through FilePromiseWrapper, and loaded
// by Loader.loadFilePromise, synchronously in chunks or driven by the promise's events,
// with the load's events in order and its errors as numbered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/system/FilePromiseWrapperObject.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/FilePromisesBlock.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/LoaderWorld.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
namespace Api = abcblock::Api;
namespace Wrapper = Api::vantor_desktop_FilePromiseWrapper::instance;

// The nine events a wrapper forwards from an asynchronous promise's data source.
const char* const kForwardedTypes[] = {"open",          "close",      "complete",
                                       "progress",      "socketData", "ioError",
                                       "securityError", "httpStatus", "httpResponseStatus"};
// The five a Loader listens for on an asynchronous promise.
const char* const kLoaderPromiseTypes[] = {"complete", "progress", "socketData", "close", "ioError"};

class FilePromiseTest : public LoaderWorld {
protected:
    void SetUp() override {
        LoaderWorld::SetUp();
        loadFilePromisesBlock(core, toplevel, caller);
        log().calls.clear();
        log().descriptions.clear();
    }
    static ListenerLog& log() { return ListenerLog::ofThisThread(); }
    // The calls the promise heard, without the describer's.
    static std::vector<std::string> promiseCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : log().calls)
            if (call != "describer") calls.push_back(call);
        return calls;
    }

    Atom newPromise(Atom source, bool async, const char* path = "shots/one.png") {
        const Atom promise = keep(construct(definition("ScriptedPromise", "test.promise")));
        set(promise, "source", source);
        set(promise, "async", async ? kTrueAtom : kFalseAtom);
        set(promise, "path", text(path));
        return promise;
    }
    FilePromiseWrapperObject* newWrapper(Atom promise) {
        ScriptObject* made = constructBlockClass(
            toplevel, ClassBlock::Api, Api::vantor_desktop_FilePromiseWrapper::classIndex, {promise});
        keep(made->toAtom());
        return static_cast<FilePromiseWrapperObject*>(made);
    }
    Atom newStream() { return keep(construct(definition("URLStream", "vantor.net"))); }
    bool listensFor(Atom dispatcher, const char* type) {
        return call(dispatcher, "hasEventListener", {text(type)}) == kTrueAtom;
    }
    Atom newEvent(const char* className, const char* type, std::vector<Atom> further = {}) {
        std::vector<Atom> arguments = {text(type), kFalseAtom, kFalseAtom};
        arguments.insert(arguments.end(), further.begin(), further.end());
        return keep(construct(definition(className, "vantor.events"), arguments));
    }
    void loadPromise(Atom loader, Atom promise) {
        call(loader, "loadFilePromise", {promise, ownDomainContext()});
    }
};

// The wrapper answers its promise's path and mode, hands an error to it, and keeps
// the promise it was made with.
TEST_F(FilePromiseTest, TheWrapperReachesAScriptPromiseThroughItsInterface) {
    MethodFrameScope frame(core, caller);
    const Atom promise = newPromise(kNullObjectAtom, false, "clips/a.mov");
    FilePromiseWrapperObject* wrapper = newWrapper(promise);
    EXPECT_EQ(get(wrapper->toAtom(), "filePromise"), promise);
    EXPECT_EQ(textOf(Wrapper::call_private_relativePath(wrapper)), "clips/a.mov");
    EXPECT_FALSE(Wrapper::call_private_isAsync(wrapper));
    Wrapper::call_private_reportError(
        wrapper, atomObject(newEvent("IOErrorEvent", "ioError", {text("gone"), intToAtom(2038)})));
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"relativePath", "isAsync", "reportError 2038"}));
}

// Between open and close the data source of an asynchronous promise carries the
// wrapper's nine listeners, which take each kind of event they are given; close removes
// them all and closes the promise.
TEST_F(FilePromiseTest, AnAsynchronousPromisesSourceCarriesTheNineListenersUntilClose) {
    MethodFrameScope frame(core, caller);
    const Atom stream = newStream();
    const Atom promise = newPromise(stream, true);
    FilePromiseWrapperObject* wrapper = newWrapper(promise);
    for (const char* type : kForwardedTypes) EXPECT_FALSE(listensFor(stream, type)) << type;

    EXPECT_EQ(Wrapper::call_private_open(wrapper)->toAtom(), stream);
    for (const char* type : kForwardedTypes) EXPECT_TRUE(listensFor(stream, type)) << type;
    for (Atom event :
         {newEvent("Event", "open"), newEvent("ProgressEvent", "progress", {number(10), number(20)}),
          newEvent("ProgressEvent", "socketData"),
          newEvent("IOErrorEvent", "ioError", {text("lost"), intToAtom(2032)}),
          newEvent("SecurityErrorEvent", "securityError", {text("no"), intToAtom(2048)}),
          newEvent("HTTPStatusEvent", "httpStatus", {intToAtom(404)}), newEvent("Event", "complete")})
        EXPECT_EQ(call(stream, "dispatchEvent", {event}), kTrueAtom);

    Wrapper::call_private_close(wrapper);
    for (const char* type : kForwardedTypes) EXPECT_FALSE(listensFor(stream, type)) << type;
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"open", "isAsync", "isAsync", "close"}));
}

// A synchronous promise's source gets no listeners, and closing removes none: a
// listener of the test's own stays.
TEST_F(FilePromiseTest, ASynchronousPromisesSourceGetsNoListeners) {
    MethodFrameScope frame(core, caller);
    const Atom stream = newStream();
    call(stream, "addEventListener", {text("progress"), listeners->listener("describer")});
    FilePromiseWrapperObject* wrapper = newWrapper(newPromise(stream, false));
    Wrapper::call_private_open(wrapper);
    for (const char* type : kForwardedTypes)
        EXPECT_EQ(listensFor(stream, type), std::string(type) == "progress") << type;
    Wrapper::call_private_close(wrapper);
    EXPECT_TRUE(listensFor(stream, "progress"));
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"open", "isAsync", "isAsync", "close"}));
}

// An asynchronous promise's source must be an event dispatcher (TypeError 1034); a
// listener given no event is 1009; a wrapper of no promise is 1009 on open.
TEST_F(FilePromiseTest, TheWrappersRefusalsAreTypeErrors) {
    MethodFrameScope frame(core, caller);
    FilePromiseWrapperObject* notADispatcher = newWrapper(newPromise(byteArrayOf({1, 2, 3}), true));
    EXPECT_EQ(raised([&] { Wrapper::call_private_open(notADispatcher); }).errorId,
              int32_t(ErrorId::TypeCoercionFailed));
    FilePromiseWrapperObject* wrapper = newWrapper(newPromise(newStream(), true));
    EXPECT_EQ(raised([&] { Wrapper::call_private_onDataSourceEvent(wrapper, nullptr); }).errorId,
              int32_t(ErrorId::NullObjectReference));
    FilePromiseWrapperObject* empty = newWrapper(kNullObjectAtom);
    EXPECT_EQ(raised([&] { Wrapper::call_private_open(empty); }).errorId,
              int32_t(ErrorId::NullObjectReference));
}

// A synchronous promise is fed inside loadFilePromise in chunks of at most 200000 bytes,
// then completed: 450000 bytes are three chunks, 200000 one, an empty stream one empty
// chunk (which feeds nothing).
TEST_F(FilePromiseTest, ASynchronousPromiseIsFedInChunksInsideTheCall) {
    MethodFrameScope frame(core, caller);
    struct Case {
        size_t size;
        std::vector<std::string> progress;
    };
    const Case cases[] = {
        {450000, {progress(200000, 0), progress(400000, 0), progress(450000, 0)}},
        {200000, {progress(200000, 0)}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        descriptions().clear();
        const Atom source = byteArrayOf(std::vector<uint8_t>(c.size, 'x'));
        const Atom loader = newLoader();
        loadPromise(loader, newPromise(source, false));
        std::vector<std::string> expected = {plain("open")};
        expected.insert(expected.end(), c.progress.begin(), c.progress.end());
        ASSERT_GE(descriptions().size(), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(descriptions().begin(), descriptions().begin() + expected.size()),
                  expected);
        EXPECT_NE(descriptions().back().find("errorID=2124"), std::string::npos)
            << "bytes that are no content, completed: " << descriptions().back();
        EXPECT_EQ(get(source, "bytesAvailable"), intToAtom(0)) << "the stream is drained";
    }
}

// A movie from a synchronous promise becomes the Loader's child: "open", its bytes, then
// "init" and "complete", the length known once the data has ended.
TEST_F(FilePromiseTest, AMovieFromASynchronousPromiseBecomesTheChild) {
    MethodFrameScope frame(core, caller);
    const std::vector<uint8_t> file = writerMovie();
    const Atom loader = newLoader();
    loadPromise(loader, newPromise(byteArrayOf(file), false));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{plain("open"), progress(file.size(), 0),
                                                        plain("init"), plain("complete")}));
    EXPECT_NE(get(loader, "content"), kNullObjectAtom);
    const Atom info = get(loader, "contentLoaderInfo");
    EXPECT_EQ(core->toNumber(get(info, "bytesTotal")), double(file.size()));
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"isAsync", "open", "isAsync"}));
}

// A promise the interpreter runs is reached through the same interface calls: its
// stream is read and the movie becomes the Loader's child; the wrapper answers its path.
TEST_F(FilePromiseTest, APromiseRunByTheInterpreterIsLoadedTheSameWay) {
    MethodFrameScope frame(core, caller);
    const std::vector<uint8_t> file = writerMovie();
    const Atom promise = keep(construct(definition("BytecodePromise", "test.promise")));
    set(promise, "source", byteArrayOf(file));
    EXPECT_EQ(textOf(Wrapper::call_private_relativePath(newWrapper(promise))), "saved/b.bin");
    const Atom loader = newLoader();
    loadPromise(loader, promise);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{plain("open"), progress(file.size(), 0),
                                                        plain("init"), plain("complete")}));
    EXPECT_NE(get(loader, "content"), kNullObjectAtom);
}

// An asynchronous promise's load is fed as the promise's events arrive: "progress" reads
// what the stream holds, "complete" reads the rest and completes; then the Loader no
// longer listens on the promise.
TEST_F(FilePromiseTest, AnAsynchronousPromiseIsFedAsItsEventsArrive) {
    MethodFrameScope frame(core, caller);
    const std::vector<uint8_t> file = writerMovie();
    const std::vector<uint8_t> head(file.begin(), file.begin() + 10);
    const Atom source = byteArrayOf(head);
    const Atom promise = newPromise(source, true);
    const Atom loader = newLoader();
    loadPromise(loader, promise);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{plain("open")})) << "nothing is read before an event";
    for (const char* type : kLoaderPromiseTypes) EXPECT_TRUE(listensFor(promise, type)) << type;

    call(promise, "dispatchEvent", {newEvent("ProgressEvent", "progress")});
    static_cast<ByteArrayObject*>(atomObject(source))
        ->byteArray()
        .write(file.data() + head.size(), uint32_t(file.size() - head.size()));
    set(source, "position", intToAtom(int32_t(head.size())));
    call(promise, "dispatchEvent", {newEvent("Event", "complete")});
    EXPECT_EQ(descriptions(),
              (std::vector<std::string>{plain("open"), progress(head.size(), 0), progress(file.size(), 0),
                                        plain("init"), plain("complete")}));
    for (const char* type : kLoaderPromiseTypes) EXPECT_FALSE(listensFor(promise, type)) << type;
    EXPECT_NE(get(loader, "content"), kNullObjectAtom);
}

// An "ioError" of the promise ends the load with the promise's error id; "close" ends the
// data where it stands.
TEST_F(FilePromiseTest, ThePromisesIoErrorAndCloseEndTheLoad) {
    MethodFrameScope frame(core, caller);
    {
        const Atom promise = newPromise(byteArrayOf({1, 2, 3}), true);
        const Atom loader = newLoader();
        loadPromise(loader, promise);
        call(promise, "dispatchEvent",
             {newEvent("IOErrorEvent", "ioError", {text("lost"), intToAtom(2038)})});
        ASSERT_EQ(descriptions().size(), 2u);
        EXPECT_NE(descriptions()[1].find("errorID=2038"), std::string::npos) << descriptions()[1];
        for (const char* type : kLoaderPromiseTypes) EXPECT_FALSE(listensFor(promise, type)) << type;
    }
    descriptions().clear();
    const std::vector<uint8_t> file = writerMovie();
    const Atom promise = newPromise(byteArrayOf(file), true);
    const Atom loader = newLoader();
    loadPromise(loader, promise);
    call(promise, "dispatchEvent", {newEvent("ProgressEvent", "progress")});
    call(promise, "dispatchEvent", {newEvent("Event", "close")});
    EXPECT_EQ(descriptions(), (std::vector<std::string>{plain("open"), progress(file.size(), 0),
                                                        plain("init"), plain("complete")}));
}

// Closing a Loader while its asynchronous promise feeds closes the promise; once the load
// has ended, close is IOError 2029 and unload still closes the last promise.
TEST_F(FilePromiseTest, CloseAndUnloadCloseTheLastAsynchronousPromise) {
    MethodFrameScope frame(core, caller);
    const Atom promise = newPromise(byteArrayOf(writerMovie()), true);
    const Atom loader = newLoader();
    loadPromise(loader, promise);
    log().calls.clear();
    call(loader, "close");
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"close"}));
    for (const char* type : kLoaderPromiseTypes) EXPECT_FALSE(listensFor(promise, type)) << type;
    EXPECT_EQ(raised([&] { call(loader, "close"); }).errorId, PlayerErrorId::StreamNotOpen);
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"close"})) << "the refused close changes nothing";
    call(loader, "unload");
    EXPECT_EQ(promiseCalls(), (std::vector<std::string>{"close", "close"}));
}

// No promise is ArgumentError 2007, raised once the context is complete; a promise
// that opens no stream ends in one "ioError" 2032 and no exception.
TEST_F(FilePromiseTest, NoPromiseIsRaisedAndNoStreamIsAStreamError) {
    MethodFrameScope frame(core, caller);
    const Atom loader = newLoader();
    const Atom context = keep(construct(definition("LoaderContext", "vantor.system")));
    const Raised refused = raised([&] { call(loader, "loadFilePromise", {kNullObjectAtom, context}); });
    EXPECT_EQ(refused.errorId, PlayerErrorId::NullParameter);
    EXPECT_EQ(refused.classId, int(Toplevel::kArgumentErrorClass)) << refused.message;
    EXPECT_NE(get(context, "applicationDomain"), kNullObjectAtom) << "the context was completed first";

    const Atom promise = newPromise(kNullObjectAtom, true);
    loadPromise(loader, promise);
    ASSERT_EQ(descriptions().size(), 2u);
    EXPECT_EQ(descriptions()[0], plain("open"));
    EXPECT_NE(descriptions()[1].find("errorID=2032"), std::string::npos) << descriptions()[1];
    for (const char* type : kLoaderPromiseTypes) EXPECT_FALSE(listensFor(promise, type)) << type;
}

}  // namespace
}  // namespace Quenvar
