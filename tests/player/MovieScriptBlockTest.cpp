#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiConstants.h"
#include "FirstBlockCode.h"
#include "PlayerMovieBlocksRecords.h"
#include "SecondBlockCode.h"
#include "ThrowingBlockCode.h"
#include "TimerBlockCode.h"
#include "UncaughtBlockCode.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "api/events/EventDispatcherObject.h"
#include "base/vmpi/ClockSource.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerToplevel.h"
#include "tests/player/MovieBlockLog.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/MethodFrame.h"

using namespace movietest;

namespace {

using Lines = std::vector<std::string>;

Bytes stubOf(const Quenvar::CompiledBlockRecord& record) {
    Bytes stub(4, 0);
    stub.insert(stub.end(), record.identifier,
                record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength);
    return stub;
}

const Bytes& first() {
    static const Bytes stub = stubOf(abcblock::FirstBlock::record);
    return stub;
}
const Bytes& second() {
    static const Bytes stub = stubOf(abcblock::SecondBlock::record);
    return stub;
}
const Bytes& throwing() {
    static const Bytes stub = stubOf(abcblock::ThrowingBlock::record);
    return stub;
}
const Bytes& timers() {
    static const Bytes stub = stubOf(abcblock::TimerBlock::record);
    return stub;
}
Bytes unknownStub() {
    Bytes stub = first();
    stub.back() ^= 0xFF;
    return stub;
}

// The flagged form; bit 0 of the flags asks for the entry script to wait for a lookup.
Bytes doAbc2(const Bytes& block, uint32_t flags = 0) {
    return tag(82, concat({u32(flags), str("block"), block}));
}
Bytes doAbc(const Bytes& block) {
    return tag(72, block);
}
Bytes symbolClass(uint16_t id, const char* name) {
    return tag(76, concat({u16(1), u16(id), str(name)}));
}

Bytes script3Movie(const Bytes& tags, uint16_t frames = 1, uint16_t frameRate = 24 << 8) {
    MovieOptions options;
    options.version = 13;
    options.frameCount = frames;
    options.frameRate = frameRate;
    return movieFile(concat({fileAttributesTag(0x08), tags}), options);
}

class TracingPlayer : public RecordingPlayer {
public:
    void traceOutput(const char* text) override { lines.emplace_back(text); }
    Lines lines;
};

// A root movie played by a player whose own core decodes its blocks: the builtin and
// API libraries load at its first block.
struct PlayedMovie {
    TracingPlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);

    PlayedMovie() {
        abcblocks::PlayerMovieBlocks::registerRecords();
        movieBlockLog().clear();
        player.rootMovie = &movie;
    }
    void feed(const Bytes& file) {
        movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
        movie.onStreamComplete();
    }
    // The report's lines that name the error.
    Lines reported(const char* errorText) const {
        Lines found;
        for (const std::string& line : player.lines)
            if (line.find(errorText) != std::string::npos) found.push_back(line);
        return found;
    }
};

TEST(MovieScriptBlocks, AFramesBlocksRunTheirEntryScriptsInTagOrder) {
    struct Case {
        const char* name;
        Bytes tags;
        Lines ran;
    };
    const Case cases[] = {
        {"one block", doAbc2(first()), {"first"}},
        {"the unflagged form", doAbc(second()), {"second"}},
        {"first, second", concat({doAbc2(first()), doAbc(second())}), {"first", "second"}},
        {"second, first", concat({doAbc(second()), doAbc2(first())}), {"second", "first"}},
        {"a lazy block waits", doAbc2(first(), 1), {}},
        {"a lazy block between two",
         concat({doAbc(second()), doAbc2(first(), 1), doAbc(throwing())}),
         {"second", "throwing"}},
    };
    for (const Case& c : cases) {
        PlayedMovie played;
        played.feed(script3Movie(concat({c.tags, showFrame(), endTag()})));
        EXPECT_EQ(movieBlockLog(), c.ran) << c.name;
        ASSERT_NE(played.player.avmCore(), nullptr) << c.name;
    }
}

// Each error is reported once, as one line, and the frame's other blocks still run.
TEST(MovieScriptBlocks, AnErrorOfOneBlockIsReportedOnceAndTheOthersRun) {
    struct Case {
        const char* name;
        Bytes tags;
        const char* error;
        Lines ran;
        bool verifyError;
    };
    const Case cases[] = {
        {"an unknown stub", concat({doAbc(unknownStub()), doAbc(first())}), "Error #1107", {"first"}, true},
        {"an entry script that throws",
         concat({doAbc(throwing()), doAbc(second())}),
         "Error #2004",
         {"throwing", "second"},
         false},
    };
    for (const Case& c : cases) {
        PlayedMovie played;
        played.feed(script3Movie(concat({c.tags, showFrame(), endTag()})));
        EXPECT_EQ(played.reported(c.error).size(), 1u) << c.name;
        EXPECT_EQ(played.player.lines.size(), 1u) << c.name;
        EXPECT_EQ(movieBlockLog(), c.ran) << c.name;
        EXPECT_EQ(played.player.avmCore()->verifyErrorSeen, c.verifyError) << c.name;
    }
}

TEST(MovieScriptBlocks, OnlyASpriteClassLinksToTheRoot) {
    struct Case {
        const char* className;
        const char* error;
    };
    for (auto [className, error] :
         {Case{"test.blocks.Root", nullptr}, Case{"test.blocks.Dispatcher", "TypeError: Error #2023"}}) {
        PlayedMovie played;
        played.feed(script3Movie(concat({doAbc(first()), symbolClass(0, className), showFrame(), endTag()})));
        EXPECT_EQ(played.reported("Error #").size(), error ? 1u : 0u) << className;
        if (error) {
            EXPECT_EQ(played.reported(error).size(), 1u) << className;
        }
        EXPECT_EQ(played.player.resourceLimitHit, error != nullptr) << className;
    }
}

// The character is made between the frames with the kind under test.
TEST(MovieScriptBlocks, ACharacterOfAKindNoClassLinksToIsInvalidData) {
    struct Case {
        uint32_t kind;
        bool refused;
    };
    for (auto [kind, refused] :
         {Case{0, false}, Case{6, false}, Case{7, false}, Case{8, true}, Case{9, false}, Case{11, true},
          Case{13, false}, Case{14, true}, Case{97, true}}) {
        PlayedMovie played;
        played.feed(script3Movie(
            concat({doAbc(first()), showFrame(), symbolClass(7, "test.blocks.Root"), showFrame(), endTag()}),
            2));
        played.movie.createCharacter(7)->type = CharacterType(kind);
        played.movie.advance();
        EXPECT_EQ(played.reported("Error #2136").size(), refused ? 1u : 0u) << kind;
        EXPECT_EQ(played.player.resourceLimitHit, refused) << kind;
    }
}

// The root is constructed when the first frame arrives; its child's class is bound but
// is no display object, so the child stays without a script object and the error is
// reported once.
TEST(MovieScriptBlocks, ASymbolClassThatIsNoDisplayObjectLeavesItsObjectWithoutOne) {
    PlayedMovie played;
    const Bytes shape = tag(2, concat({u16(1), rect16(100, 100), bytes({0, 0, 0})}));
    const Bytes place = tag(26, concat({bytes({0x06}), u16(1), u16(1), identityMatrix()}));
    played.feed(script3Movie(concat(
        {doAbc(first()), shape, symbolClass(1, "test.blocks.Dispatcher"), place, showFrame(), endTag()})));
    SObject* root = played.movie.rootObject;
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->getScriptObject(), nullptr);
    ASSERT_NE(root->firstChild.get(), nullptr);
    EXPECT_EQ(root->firstChild->getScriptObject(), nullptr);
    EXPECT_EQ(played.reported("TypeError: Error #2022").size(), 1u);
    EXPECT_EQ(played.player.lines.size(), 1u);
}

// The movie's own entry script starts a Timer of three 100 ms ticks and a 250 ms
// delayed call; the player plays 20 frames a second on virtual time, ticked every 10 ms.
TEST(MovieScriptBlocks, AMoviesTimerAndDelayedCallTraceInTimeOrderOnVirtualTime) {
    constexpr uint64_t kMillisecond = 1'000'000;
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    clock.advance(1000 * kMillisecond);
    abcblocks::PlayerMovieBlocks::registerRecords();
    playertest::TestPlayer player(clock);
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    const Bytes file = script3Movie(concat({doAbc(timers()), showFrame(), endTag()}), 1, 20 << 8);
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    movie.onStreamComplete();
    for (int tick = 0; tick < 50; ++tick) {
        clock.advance(10 * kMillisecond);
        player.doPlay(true);
    }
    EXPECT_EQ(player.traces, (Lines{"tick 1 at 100", "tick 2 at 200", "timeout at 250", "tick 3 at 300",
                                    "complete at 300"}));
}

// The player's own core decodes a record's metadata while no script runs: a record
// whose class is looked up by its alias must not need running code.
TEST(MovieScriptBlocks, PlacementMetadataDecodesWithoutRunningCode) {
    struct Case {
        const char* name;
        Bytes metadata;
    };
    const Case cases[] = {
        {"an anonymous object", bytes({0x0A, 0x0B, 0x01, 0x03, 'a', 0x06, 0x03, 'b', 0x01})},
        {"an object of an alias nobody registered", bytes({0x0A, 0x13, 0x03, 'A', 0x03, 'x', 0x04, 0x01})},
        {"a string", bytes({0x06, 0x05, 'h', 'i'})},
    };
    for (const Case& c : cases) {
        PlayedMovie played;
        const Bytes shape = tag(2, concat({u16(1), rect16(100, 100), bytes({0, 0, 0})}));
        const Bytes place =
            tag(94, concat({bytes({0x06, 0x00}), u16(1), u16(1), identityMatrix(), c.metadata}));
        played.feed(
            script3Movie(concat({doAbc(first()), showFrame(), shape, place, showFrame(), endTag()}), 2));
        played.movie.advance();
        EXPECT_EQ(played.player.lines, Lines{}) << c.name;
    }
}

// ----- uncaught errors, offered to the listeners of the root movie's LoaderInfo, which
// the tests add between the frame whose lazy block defines the listener functions and
// the frame whose entry script throws Error #2004

const Bytes& uncaughtListeners() {
    static const Bytes stub = stubOf(abcblock::UncaughtBlock::record);
    return stub;
}

struct UncaughtErrorMovie : PlayedMovie {
    UncaughtErrorMovie() {
        seenUncaughtErrors().clear();
        feed(script3Movie(
            concat({doAbc2(uncaughtListeners(), 1), showFrame(), doAbc(throwing()), showFrame(), endTag()}),
            2));
    }
    PlayerAvmCore* core() { return player.avmCore(); }
    Quenvar::Toplevel* toplevel() { return core()->getToplevelForMovie(&movie); }
    Quenvar::LoaderInfoObject* loaderInfo() { return Quenvar::rootLoaderInfoOf(&movie, toplevel()); }
    // The LoaderInfo's `uncaughtErrorEvents`, read through its getter.
    Quenvar::EventDispatcherObject* uncaughtErrorEvents() {
        return dynamic_cast<Quenvar::EventDispatcherObject*>(
            abcblock::Api::vantor_display_LoaderInfo::instance::call_get_uncaughtErrorEvents(loaderInfo()));
    }
    // The block's listener function `name`.
    Quenvar::ScriptObject* listener(const char* name) {
        auto* playerToplevel = static_cast<PlayerToplevel*>(toplevel());
        return Quenvar::atomObject(playerToplevel->getDefinitionInDomain(core()->domainEnvForMovie(&movie),
                                                                         core()->internStringLatin1(name)));
    }
    Quenvar::String* uncaughtErrorType() {
        return core()->constantString(coreplayer::kUncaughtErrorConstant);
    }
    void listenForUncaughtErrors(const char* name) {
        uncaughtErrorEvents()->addListener(uncaughtErrorType(), listener(name), false, 0, false);
    }
    // An EventDispatcher made by the movie's code.
    Quenvar::EventDispatcherObject* movieDispatcher() {
        auto* context = new (core()->gc) PlayerCodeContext(core(), &movie, core()->domainEnvForMovie(&movie));
        Quenvar::MethodFrameScope frame(core(), context);
        return dynamic_cast<Quenvar::EventDispatcherObject*>(Quenvar::constructBlockClass(
            toplevel(), Quenvar::ClassBlock::Api, abcblock::Api::vantor_events_EventDispatcher::classIndex,
            {Quenvar::kNullObjectAtom}));
    }
};

TEST(MovieScriptBlocks, TheUncaughtErrorTypeIsItsConstantString) {
    EXPECT_STREQ(coreplayer::playerConstantStringTexts[coreplayer::kUncaughtErrorConstant], "uncaughtError");
}

// The LoaderInfo is made once for the movie, and its dispatcher on the first read; it is
// ready, as the movie's root was constructed when the movie was played in.
TEST(MovieScriptBlocks, ARootMoviesLoaderInfoAndItsDispatcherAreTheSameAtEveryRead) {
    UncaughtErrorMovie played;
    ASSERT_NE(played.loaderInfo(), nullptr);
    EXPECT_EQ(played.loaderInfo(), played.loaderInfo());
    EXPECT_EQ(played.loaderInfo()->getMovie(), &played.movie);
    EXPECT_EQ(played.loaderInfo()->getLoader(), nullptr);
    EXPECT_TRUE(played.loaderInfo()->isReady());
    EXPECT_EQ(played.loaderInfo()->uncaughtErrorEvents(), nullptr);
    Quenvar::EventDispatcherObject* events = played.uncaughtErrorEvents();
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(played.uncaughtErrorEvents(), events);
    EXPECT_EQ(played.loaderInfo()->uncaughtErrorEvents(), events);
}

// The error of frame 2's entry script reaches the listener at the target phase, with
// the LoaderInfo as target and its dispatcher as current target; only a prevented
// default keeps the console line back, and a listener's own error is not reported.
TEST(MovieScriptBlocks, AnEntryScriptsErrorIsOfferedToTheListenersBeforeItsLine) {
    struct Case {
        const char* listener;
        size_t lines;
    };
    for (auto [listener, lines] :
         {Case{"test.blocks.recordUncaught", 1}, Case{"test.blocks.preventUncaught", 0},
          Case{"test.blocks.failUncaught", 1}}) {
        UncaughtErrorMovie played;
        played.listenForUncaughtErrors(listener);
        played.movie.advance();
        EXPECT_EQ(movieBlockLog(), Lines{"throwing"}) << listener;
        ASSERT_EQ(seenUncaughtErrors().size(), 1u) << listener;
        const SeenUncaughtError& seen = seenUncaughtErrors()[0];
        EXPECT_EQ(seen.phase, 2u) << listener;
        EXPECT_EQ(seen.error, "Error: Error #2004") << listener;
        EXPECT_EQ(seen.target, reinterpret_cast<uintptr_t>(played.loaderInfo())) << listener;
        EXPECT_EQ(seen.currentTarget, reinterpret_cast<uintptr_t>(played.uncaughtErrorEvents())) << listener;
        EXPECT_EQ(played.reported("Error #2004").size(), lines) << listener;
        EXPECT_EQ(played.player.lines.size(), lines) << listener;
    }
}

TEST(MovieScriptBlocks, WithoutAListenerTheLineComesAlone) {
    UncaughtErrorMovie played;
    played.uncaughtErrorEvents();
    played.movie.advance();
    EXPECT_EQ(played.player.lines, Lines{"Error: Error #2004"});
    EXPECT_TRUE(seenUncaughtErrors().empty());
}

// Error 2044's report of an IOErrorEvent nobody heard, and the error of a listener of a
// dispatcher the movie's code made, go to the movie's listeners first; an uncaught-error
// listener that throws starts no report of its own.
TEST(MovieScriptBlocks, AnUnheardErrorEventAndAListenersErrorAreOfferedFirst) {
    struct Case {
        const char* name;
        const char* listener;
        const char* error;
        const char* line;
        size_t lines;
    };
    const Case cases[] = {
        {"unheard", "test.blocks.recordUncaught", "[IOErrorEvent type=\"ioError\"",
         "Error #2044 text=Error #2032", 1},
        {"unheard, prevented", "test.blocks.preventUncaught", "[IOErrorEvent type=\"ioError\"", "Error #2044",
         0},
        {"unheard, failing", "test.blocks.failUncaught", "[IOErrorEvent type=\"ioError\"", "Error #2044", 1},
        {"listener", "test.blocks.recordUncaught", "Error: Error #2004", "Error: Error #2004", 1},
        {"listener, prevented", "test.blocks.preventUncaught", "Error: Error #2004", "Error #2004", 0},
    };
    for (const Case& c : cases) {
        UncaughtErrorMovie played;
        played.listenForUncaughtErrors(c.listener);
        Quenvar::EventDispatcherObject* dispatcher = played.movieDispatcher();
        if (std::string(c.name).starts_with("unheard")) {
            dispatcher->dispatchIOErrorEvent(played.core()->internStringLatin1("ioError"), false, false, 2032,
                                             played.core()->internStringLatin1("movie.bin"));
        } else {
            Quenvar::String* tick = played.core()->internStringLatin1("tick");
            dispatcher->addListener(tick, played.listener("test.blocks.failUncaught"), false, 0, false);
            // The failing listener records the "tick" it hears first; the uncaught
            // error's record comes last.
            dispatcher->dispatchPlainEvent(tick);
        }
        ASSERT_FALSE(seenUncaughtErrors().empty()) << c.name;
        const SeenUncaughtError& seen = seenUncaughtErrors().back();
        EXPECT_EQ(seen.error.rfind(c.error, 0), 0u) << c.name << ": " << seen.error;
        EXPECT_EQ(seen.target, reinterpret_cast<uintptr_t>(played.loaderInfo())) << c.name;
        EXPECT_EQ(played.reported(c.line).size(), c.lines) << c.name;
        EXPECT_EQ(played.player.lines.size(), c.lines) << c.name;
    }
}

// An uncatchable error (the end of every script) is never offered nor reported.
TEST(MovieScriptBlocks, AnUncatchableErrorIsNotOffered) {
    UncaughtErrorMovie played;
    played.listenForUncaughtErrors("test.blocks.recordUncaught");
    Quenvar::Exception* exception = Quenvar::Exception::create(
        played.core(), Quenvar::stringToAtom(played.core()->internStringLatin1("ended")));
    exception->flags |= Quenvar::Exception::kUncatchable;
    played.core()->reportUncaughtError(exception, played.movie.securityContext, played.toplevel(),
                                       &played.movie);
    EXPECT_TRUE(seenUncaughtErrors().empty());
    EXPECT_TRUE(played.player.lines.empty());
}

}  // namespace

// The root movie's EnableDebugger2 tag gives a debugger runtime's player its debugger and
// the movie's password; a player of another runtime makes none.
TEST(MovieScriptBlocks, ADebuggerRuntimeTakesTheRootMoviesDebuggingPassword) {
    for (const bool debuggerRuntime : {true, false}) {
        SCOPED_TRACE(debuggerRuntime);
        coreplayer::CoreGlobals globals;
        globals.init();
        globals.isDebugger = debuggerRuntime;
        PlayedMovie played;
        played.player.attachGlobals(globals);
        played.feed(script3Movie(tag(64, concat({u16(0), str("putt")}))));
        coreplayer::CorePlayerDebugger* made = played.player.existingDebugger();
        EXPECT_EQ(made != nullptr, debuggerRuntime);
        EXPECT_EQ(played.player.debuggerEnabled, debuggerRuntime);
        if (made) {
            EXPECT_TRUE(made->debugger().hasPassword());
        }
    }
}
