// Uncaught errors of loaded content: a movie loaded by a Loader inside a movie that a
// Loader loaded throws from a listener, and the UncaughtErrorEvent goes through the
// dispatchers of both levels, capturing from the outermost in, at the child's LoaderInfo,
// then bubbling out, each level's LoaderInfo before its Loader. Levels whose content
// may not reach the failing code take no part.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/display/LoaderObject.h"
#include "net/security/AccessDecisions.h"
#include "tests/api/LoaderWorld.h"

namespace Quenvar {
namespace {

class LoaderUncaughtErrorTest : public LoaderWorld {
protected:
    void SetUp() override {
        LoaderWorld::SetUp();
        buildLevels();
    }
    // A new outer Loader whose content holds a new inner Loader, each with its content.
    void buildLevels() {
        MethodFrameScope frame(core, caller);
        outerLoader = newLoader();
        call(outerLoader, "loadBytes", {byteArrayOf(script3Movie()), ownDomainContext()});
        const Atom outerContent = get(outerLoader, "content");
        EXPECT_NE(outerContent, kNullObjectAtom);
        // The inner Loader belongs to the outer content and sits in its display tree.
        outerCode = codeContextOfMovie(*this, loaderOf(outerLoader)->movie(), 30, caller->securityContext());
        MethodFrameScope outer(core, outerCode);
        innerLoader = newLoader();
        call(outerContent, "addChild", {innerLoader});
        call(innerLoader, "loadBytes", {byteArrayOf(script3Movie()), ownDomainContext()});
        EXPECT_NE(get(innerLoader, "content"), kNullObjectAtom);
        names = {{events(get(innerLoader, "contentLoaderInfo")), "inner info"},
                 {events(innerLoader), "inner loader"},
                 {events(get(outerLoader, "contentLoaderInfo")), "outer info"},
                 {events(outerLoader), "outer loader"}};
    }
    // A movie of the script generation whose root is a MovieClip, which may hold a Loader.
    static std::vector<uint8_t> script3Movie() {
        swfwriter::MovieDescription movie;
        movie.version = 12;
        movie.fileAttributes = 8;
        movie.frames.push_back({});
        return swfwriter::writeMovie(movie);
    }
    static LoaderObject* loaderOf(Atom loader) { return static_cast<LoaderObject*>(atomObject(loader)); }
    // The holder's UncaughtErrorEvents, made by its first read.
    Atom events(Atom holder) { return keep(get(holder, "uncaughtErrorEvents")); }
    void listenEverywhere(bool capture) {
        for (const auto& [dispatcher, name] : names)
            call(dispatcher, "addEventListener",
                 {text("uncaughtError"), listeners->listener("a"), capture ? kTrueAtom : kFalseAtom});
    }
    // Code of the inner content, under `context`, throws from a listener of a
    // dispatcher it made; the answer is the dispatchers the UncaughtErrorEvent reached,
    // with the phase at each.
    std::vector<std::string> throwFromInnerContent(coreplayer::SecurityContext* context) {
        coreplayer::PlayerCodeContext* innerCode =
            codeContextOfMovie(*this, loaderOf(innerLoader)->movie(), 30, context);
        ListenerLog& log = ListenerLog::ofThisThread();
        log = ListenerLog{};
        {
            MethodFrameScope inner(core, innerCode);
            const Atom dispatcher = keep(construct(definition("EventDispatcher", "vantor.events")));
            call(dispatcher, "addEventListener", {text("thrown"), listeners->listener("thrower")});
            call(dispatcher, "dispatchEvent",
                 {keep(construct(definition("Event", "vantor.events"), {text("thrown")}))});
        }
        std::vector<std::string> reached;
        const Atom innerInfo = get(innerLoader, "contentLoaderInfo");
        for (size_t i = 0; i < log.types.size(); ++i) {
            if (log.types[i] != "uncaughtError") continue;
            EXPECT_EQ(log.targets[i], innerInfo) << "the failing content's LoaderInfo is the target";
            reached.push_back(names[log.currentTargets[i]] + " " + std::to_string(log.phases[i]));
        }
        return reached;
    }

    Atom outerLoader = 0;
    Atom innerLoader = 0;
    coreplayer::PlayerCodeContext* outerCode = nullptr;
    std::map<Atom, std::string> names;
};

TEST_F(LoaderUncaughtErrorTest, TheEventBubblesFromTheChildsLoaderInfoThroughEachLoaderOutward) {
    listenEverywhere(false);
    EXPECT_EQ(throwFromInnerContent(caller->securityContext()),
              (std::vector<std::string>{"inner info 2", "inner loader 3", "outer info 3", "outer loader 3"}));
}

TEST_F(LoaderUncaughtErrorTest, CaptureRunsFromTheOutermostLevelInBeforeTheTarget) {
    listenEverywhere(true);
    listenEverywhere(false);
    EXPECT_EQ(throwFromInnerContent(caller->securityContext()),
              (std::vector<std::string>{"outer info 1", "outer loader 1", "inner loader 1", "inner info 2",
                                        "inner loader 3", "outer info 3", "outer loader 3"}));
}

// The levels belong to the loading content; content of another domain that fails is
// reached by them only once it grants them access.
TEST_F(LoaderUncaughtErrorTest, LevelsThatMayNotReachTheFailingCodeAreLeftOut) {
    listenEverywhere(false);
    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "http://child.example/inner.swf", 30, true, coreplayer::SecurityContext::kRemote);
    EXPECT_EQ(throwFromInnerContent(remote), (std::vector<std::string>{"inner info 2"}));
    ASSERT_TRUE(net::addDomainGrants(remote, {"*"}, false));
    EXPECT_EQ(throwFromInnerContent(remote),
              (std::vector<std::string>{"inner info 2", "inner loader 3", "outer info 3", "outer loader 3"}));
}

TEST_F(LoaderUncaughtErrorTest, StoppingEndsTheDispatchWhereThePhaseSays) {
    struct Case {
        const char* stopper;
        const char* at;
        bool capture;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {"propagationStopper", "outer info", true, {"outer info 1", "outer loader 1"}},
        {"stopper", "outer info", true, {"outer info 1"}},
        {"propagationStopper", "inner loader", false, {"inner info 2", "inner loader 3"}},
        {"propagationStopper", "inner info", false, {"inner info 2"}},
    };
    for (const Case& c : cases) {
        buildLevels();
        for (const auto& [dispatcher, name] : names) {
            const char* listener = name == c.at ? c.stopper : "a";
            call(dispatcher, "addEventListener",
                 {text("uncaughtError"), listeners->listener(listener), c.capture ? kTrueAtom : kFalseAtom});
            if (c.capture)
                call(dispatcher, "addEventListener", {text("uncaughtError"), listeners->listener("a")});
        }
        EXPECT_EQ(throwFromInnerContent(caller->securityContext()), c.reached) << c.stopper << " " << c.at;
    }
}

// Each holder makes its dispatcher once and answers the same object from then on.
TEST_F(LoaderUncaughtErrorTest, ALoadersUncaughtErrorEventsIsMadeOnceAndKept) {
    LoaderObject* loader = loaderOf(innerLoader);
    ASSERT_NE(loader->uncaughtErrorEvents(), nullptr);
    EXPECT_EQ(get(innerLoader, "uncaughtErrorEvents"), get(innerLoader, "uncaughtErrorEvents"));
    EXPECT_EQ(loader->uncaughtErrorEvents()->toAtom(), get(innerLoader, "uncaughtErrorEvents"));
    EXPECT_NE(get(innerLoader, "uncaughtErrorEvents"),
              get(get(innerLoader, "contentLoaderInfo"), "uncaughtErrorEvents"));
    core->gc->collect();
    EXPECT_EQ(loader->uncaughtErrorEvents()->toAtom(), get(innerLoader, "uncaughtErrorEvents"));
}

}  // namespace
}  // namespace Quenvar
