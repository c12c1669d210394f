// The legacy interval functions (setInterval, clearInterval, setTimeout) through their
// native handler, on the virtual clock of the interval timer fixture: a timer fires at
// its period in frames of virtual time and stops when cleared, a timeout fires once, the
// method-name form calls the object's method, the arguments reach every call, a timer of
// an unloaded movie stops, only content that may access a timer's creator clears it,
// and calls with missing or wrong arguments make no timer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/player/IntervalTimerFixture.h"

using namespace coreplayer;
using namespace intervaltest;

namespace {

enum : uint32_t { kSetInterval = 0, kClearInterval = 1, kSetTimeout = 2 };

class IntervalNatives : public IntervalTimers {
protected:
    void SetUp() override {
        IntervalTimers::SetUp();
        heard().clear();
        load(13);
    }

    // One call of the handler from `movie` (the root movie when null) as content of
    // `context` (none when null); its result.
    ScriptAtom callNative(uint32_t method, std::vector<ScriptAtom> arguments, ScriptThread* movie = nullptr,
                          SecurityContext* context = nullptr) {
        avm1::NativeCallInfo info{};
        info.player = player.get();
        info.movie = movie ? movie : player->rootMovie;
        info.argc = uint32_t(arguments.size());
        info.args = arguments.data();
        info.result = ScriptAtom::undefined();
        info.thisValue = ScriptAtom::undefined();
        info.nativeData = method;
        std::optional<coreplayer::RunningSecurityContextScope> scope;
        if (context) scope.emplace(player.get(), context);
        avm1::intervalNativeHandler(info);
        return info.result;
    }
    double start(uint32_t method, std::vector<ScriptAtom> arguments, ScriptThread* movie = nullptr,
                 SecurityContext* context = nullptr) {
        const ScriptAtom id = callNative(method, std::move(arguments), movie, context);
        EXPECT_FALSE(id.isUndefined());
        return id.isUndefined() ? 0 : player->atomToNumber(id, 0);
    }
    void clear(double id, SecurityContext* context = nullptr) {
        callNative(kClearInterval, {number(id)}, nullptr, context);
    }
    ScriptAtom number(double value) {
        ScriptAtom atom;
        atom.setNumber(player->collector(), value);
        return atom;
    }
    ScriptAtom text(const char* value) {
        ScriptAtom atom = ScriptAtom::undefined();
        atom.setCString(player->strings(), value, 13);
        return atom;
    }
    // An object kept by the global object whose method "onTick" records its arguments.
    ScriptObject* ticker() {
        ScriptObject* object = player->createObject(0);
        player->getGlobalObject()->setMember(player->nameOf(nextName()), object->atom(), 0);
        ScriptObject* method = player->createObject(0);
        method->setNativeHandler(recordArguments);
        object->setMember(player->nameOf("onTick"), method->atom(), 0);
        return object;
    }
    SecurityContext* remote(const char* url, int32_t version) {
        return player->securityContexts.getContext(url, version, false, 1);
    }
    void tickEvery10(int32_t first, int32_t last) {
        for (int32_t at : every(10, first, last)) tickAt(at);
    }

    // "time: arguments" of every call of a recording method.
    static std::vector<std::string>& heard() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void recordArguments(avm1::NativeCallInfo& call) {
        auto* running = dynamic_cast<CorePlayer*>(call.player);
        std::string line = std::to_string(running->getTimer()) + ":";
        for (uint32_t i = 0; i < call.argc; ++i) line += " " + avm1::textOfAtom(call.player, call.args[i]);
        heard().push_back(line);
    }
};

TEST_F(IntervalNatives, AnIntervalFiresAtItsPeriodUntilCleared) {
    const double id = start(kSetInterval, {recorder->atom(), number(100), number(7)});
    EXPECT_EQ(id, 1.0);
    tickEvery10(1010, 1250);
    clear(id);
    tickEvery10(1260, 1500);
    EXPECT_EQ(firings, (Firings{{7, {1100, 1200}}}));
    EXPECT_EQ(player->intervalManager.timerCount(), 0u) << "the cleared timer was swept";
    clear(id);
    clear(42);
    callNative(kClearInterval, {});
}

TEST_F(IntervalNatives, ATimeoutFiresOnce) {
    start(kSetTimeout, {recorder->atom(), number(50), number(3)});
    tickEvery10(1010, 1300);
    EXPECT_EQ(firings, (Firings{{3, {1050}}}));
    EXPECT_EQ(player->intervalManager.timerCount(), 0u);
}

TEST_F(IntervalNatives, TheMethodFormCallsTheNamedMethodWithTheArguments) {
    ScriptObject* object = ticker();
    start(kSetInterval, {object->atom(), text("onTick"), number(100), text("par"), number(3)});
    start(kSetTimeout, {object->atom(), text("onTick"), text("150")});
    tickEvery10(1010, 1300);
    EXPECT_EQ(heard(), (std::vector<std::string>{"1100: par 3", "1150:", "1200: par 3", "1300: par 3"}));
}

TEST_F(IntervalNatives, ATimerOfAnUnloadedMovieStops) {
    ScriptPlayer* level = player->getOrCreateLevel(player->displayList, 1, false, false);
    ASSERT_NE(level, nullptr);
    start(kSetInterval, {recorder->atom(), number(50), number(1)}, level);
    start(kSetInterval, {recorder->atom(), number(50), number(2)});
    tickEvery10(1010, 1100);
    player->unloadLevel(1);
    tickEvery10(1110, 1200);
    EXPECT_EQ(firings, (Firings{{1, {1050, 1100}}, {2, {1050, 1100, 1150, 1200}}}));
    EXPECT_EQ(player->intervalManager.timerCount(), 1u);
}

// Content of version 8 and later keeps its context in its timers; older content none.
TEST_F(IntervalNatives, OnlyContentThatMayAccessTheCreatorClearsItsTimer) {
    SecurityContext* creator = remote("http://creator.example/movie.swf", 10);
    SecurityContext* stranger = remote("http://stranger.example/movie.swf", 10);
    SecurityContext* oldCreator = remote("http://old.example/movie.swf", 7);
    ASSERT_TRUE(creator && stranger && oldCreator);
    const double kept = start(kSetInterval, {recorder->atom(), number(100), number(1)}, nullptr, creator);
    const double old = start(kSetInterval, {recorder->atom(), number(100), number(2)}, nullptr, oldCreator);
    clear(kept, stranger);
    clear(old, stranger);
    tickEvery10(1010, 1200);
    clear(kept, creator);
    tickEvery10(1210, 1300);
    EXPECT_EQ(firings, (Firings{{1, {1100, 1200}}}));
}

TEST_F(IntervalNatives, MissingOrWrongArgumentsMakeNoTimer) {
    ScriptObject* object = ticker();
    const ScriptAtom function = recorder->atom();
    struct Case {
        const char* what;
        std::vector<ScriptAtom> arguments;
    };
    const Case cases[] = {
        {"no argument", {}},
        {"no interval", {function}},
        {"an undefined interval", {function, ScriptAtom::undefined()}},
        {"a number as target", {number(5), number(100)}},
        {"a text as target", {text("recorder"), number(100)}},
        {"a method without an interval", {object->atom(), text("onTick")}},
        {"a method with an undefined interval", {object->atom(), text("onTick"), ScriptAtom::undefined()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t method : {kSetInterval, kSetTimeout})
            EXPECT_TRUE(callNative(method, c.arguments).isUndefined());
    }
    EXPECT_EQ(player->intervalManager.timerCount(), 0u);
    tickEvery10(1010, 1200);
    EXPECT_TRUE(firings.empty());
    EXPECT_TRUE(heard().empty());
}

}  // namespace
