// The player's package functions called as script calls them, through the API library in
// a world whose core is a player's core: trace lines reach the player's trace output,
// getTimer counts on the virtual clock, the multi-byte escapes, random bytes from an
// injected source, watson by the running content's version, and the name lookups.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/crypto/VantorCryptoScript.h"
#include "api/utils/VantorUtilScript.h"
#include "base/platform/PlatformSecureRandom.h"
#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/TracingPlayer.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

// A player that keeps its trace output.

// A source that writes into the buffer and then reports `status`.
class ScriptedSource : public Zunder::PlatformSecureRandom {
public:
    static inline int status = kOK;
    static inline int made = 0;
    static Zunder::PlatformSecureRandom* make() {
        ++made;
        return new ScriptedSource;
    }
    static Zunder::PlatformSecureRandom* none() { return nullptr; }
    int getRandomBytes(void* buffer, uint32_t length) override {
        if (buffer) std::memset(buffer, 0xA5, length);
        return status;
    }
};

class GlobalFunctionsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    void TearDown() override {
        VantorCryptoScript::setSecureRandomFactory(nullptr);
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<TracingPlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }
    Atom callGlobal(const char* name, const char* package, const std::vector<Atom>& args = {}) {
        return keep(callFunction(definition(name, package), kUndefinedAtom, args));
    }
    Atom utf8(const char* text) { return keep(stringToAtom(core->newStringUTF8FromCString(text))); }
    std::string utf8Of(Atom value) {
        Utf8StringHolder holder(core->convertToString(value));
        return std::string(holder.data, size_t(holder.length));
    }
    // Runs `body` as code of a movie of `swfVersion`.
    template <class Body>
    auto asContentOfVersion(int32_t swfVersion, Body&& body) {
        return Quenvar::asContentOfVersion(*this, player.get(), swfVersion, std::forward<Body>(body));
    }
    int32_t randomByteCount(uint32_t count) {
        const Atom bytes = callGlobal("generateRandomBytes", "vantor.crypto", {integerToAtom(count)});
        if (isNullAtom(bytes)) return -1;
        return int32_t(static_cast<ByteArrayObject*>(atomObject(bytes))->get_length());
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    std::unique_ptr<TracingPlayer> player;
};

TEST_F(GlobalFunctionsTest, TraceWritesItsArgumentsAsOneLineToThePlayersTraceOutput) {
    callGlobal("trace", "");
    callGlobal("trace", "", {integerToAtom(1), kNullObjectAtom, text("a")});
    callGlobal("trace", "", {utf8("caf\xc3\xa9"), kUndefinedAtom, kTrueAtom});
    EXPECT_EQ(player->lines, (std::vector<std::string>{"", "1 null a", "caf\xc3\xa9 undefined true"}));
}

TEST_F(GlobalFunctionsTest, GetTimerCountsMillisecondsOfTheClockSinceTheToplevelWasMade) {
    const int32_t before = core->toInt32(callGlobal("getTimer", "vantor.utils"));
    EXPECT_GE(before, 0);
    clock.advance(1'500'000'000);  // 1.5 s
    EXPECT_EQ(core->toInt32(callGlobal("getTimer", "vantor.utils")), before + 1500);
    clock.advance(999'000);  // below a millisecond's rounding is dropped
    EXPECT_EQ(core->toInt32(callGlobal("getTimer", "vantor.utils")), before + 1500);
}

// ASCII letters and digits stay; every other byte is escaped, the space too; decoding
// drops a bad escape up to its first bad digit and stops at one cut short.
TEST_F(GlobalFunctionsTest, MultiByteEscapesWorkOnUtf8Bytes) {
    struct Case {
        const char* function;
        const char* input;  // null: a null String
        const char* expected;
    };
    for (const Case& c : {
             Case{"escapeMultiByte", "x y-z", "x%20y%2Dz"},
             Case{"escapeMultiByte", "AZaz09", "AZaz09"},
             Case{"escapeMultiByte", "._~+%", "%2E%5F%7E%2B%25"},
             Case{"escapeMultiByte", "\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC"},
             Case{"escapeMultiByte", "", ""},
             Case{"escapeMultiByte", nullptr, "null"},
             Case{"unescapeMultiByte", "%41%4", "A"},
             Case{"unescapeMultiByte", "%zz1", "z1"},
             Case{"unescapeMultiByte", "a%4zb", "ab"},
             Case{"unescapeMultiByte", "%c3%A9%E2%82%ac!", "\xc3\xa9\xe2\x82\xac!"},
             Case{"unescapeMultiByte", "x%20y%2Dz", "x y-z"},
             Case{"unescapeMultiByte", "100%", "100"},
             Case{"unescapeMultiByte", "plain", "plain"},
             Case{"unescapeMultiByte", nullptr, "null"},
         }) {
        const Atom input = c.input ? utf8(c.input) : kNullObjectAtom;
        EXPECT_EQ(utf8Of(callGlobal(c.function, "vantor.utils", {input})), c.expected)
            << c.function << " " << (c.input ? c.input : "null");
    }
}

TEST_F(GlobalFunctionsTest, GenerateRandomBytesAnswersNullOrUpTo1024FilledBytes) {
    struct Case {
        uint32_t count;
        int32_t length;  // -1: null
    };
    for (auto [count, length] : {Case{0, -1}, Case{1, 1}, Case{16, 16}, Case{1024, 1024}})
        EXPECT_EQ(randomByteCount(count), length) << count;
    const Raised tooMany = raised([&] { randomByteCount(1025); });
    EXPECT_EQ(tooMany.classId, Toplevel::kErrorClass);
    EXPECT_EQ(tooMany.errorId, ErrorId::InvalidParam);
}

// No bytes are answered when the source fails; the source made for a request is ended
// either way, and a request that needs no source makes none.
TEST_F(GlobalFunctionsTest, AFailingRandomSourceRaisesItsErrorAndAnswersNoBytes) {
    VantorCryptoScript::setSecureRandomFactory(ScriptedSource::make);
    struct Case {
        int status;
        int32_t errorId;  // 0: the bytes are answered
    };
    for (auto [status, errorId] :
         {Case{Zunder::PlatformSecureRandom::kOK, 0},
          Case{Zunder::PlatformSecureRandom::kNoBuffer, ErrorId::InvalidParam},
          Case{Zunder::PlatformSecureRandom::kSystemFailure, coreplayer::PlayerErrorId::OperationFailed},
          Case{7, coreplayer::PlayerErrorId::OperationFailed}}) {
        ScriptedSource::status = status;
        const Outcome outcome = attempt([&] { return integerToAtom(randomByteCount(8)); });
        EXPECT_EQ(outcome.threw, errorId != 0) << status;
        if (errorId) {
            EXPECT_EQ(outcome.error.classId, Toplevel::kErrorClass) << status;
            EXPECT_EQ(outcome.error.errorId, errorId) << status;
        } else {
            EXPECT_EQ(core->toInt32(outcome.value), 8);
        }
    }
    EXPECT_EQ(ScriptedSource::made, 4);
    EXPECT_EQ(randomByteCount(0), -1);
    EXPECT_EQ(ScriptedSource::made, 4);
    VantorCryptoScript::setSecureRandomFactory(ScriptedSource::none);
    EXPECT_EQ(raised([&] { randomByteCount(8); }).errorId, ErrorId::OutOfMemory);
}

TEST_F(GlobalFunctionsTest, WatsonAnswersItsQueryOnlyForContentOfLevel7On) {
    struct Case {
        int32_t swfVersion;  // 0: no movie's code runs
        int32_t query;
        bool answer;
    };
    for (auto [swfVersion, query, answer] :
         {Case{0, 3109405, false}, Case{15, 3109405, false}, Case{16, 3109405, true}, Case{40, 3109405, true},
          Case{16, 3109404, false}, Case{16, 0, false}}) {
        auto call = [&, query = query] { return callGlobal("watson", "", {integerToAtom(query)}); };
        const Atom result = swfVersion ? asContentOfVersion(swfVersion, call) : call();
        EXPECT_EQ(result, answer ? kTrueAtom : kFalseAtom) << swfVersion << " " << query;
    }
}

TEST_F(GlobalFunctionsTest, GetDefinitionByNameLooksInTheRunningCodesDomain) {
    EXPECT_EQ(callGlobal("getDefinitionByName", "vantor.utils", {text("vantor.events.Event")}),
              kNullObjectAtom);
    const Atom found = asContentOfVersion(
        16, [&] { return callGlobal("getDefinitionByName", "vantor.utils", {text("vantor.events.Event")}); });
    EXPECT_EQ(found, definition("Event", "vantor.events"));
    const Raised missing = raised([&] {
        asContentOfVersion(
            16, [&] { return callGlobal("getDefinitionByName", "vantor.utils", {text("no.such.Thing")}); });
    });
    EXPECT_EQ(missing.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(missing.errorId, ErrorId::VariableNotDefined);
}

// The function is internal to its package, so it is called as its binding calls it, with
// an object of the world as the receiver.
TEST_F(GlobalFunctionsTest, GetAliasNameAnswersTheAliasOfAClassOrItsInstance) {
    const Atom eventClass = definition("Event", "vantor.events");
    const Atom dispatcherClass = definition("EventDispatcher", "vantor.events");
    const Atom event = keep(construct(eventClass, {text("x")}));
    ScriptObject* receiver = atomObject(event);
    auto aliasOf = [&](Atom value) {
        String* alias = VantorUtilScript::getAliasName(receiver, value);
        return alias ? textOf(alias) : std::string("<null>");
    };
    asContentOfVersion(16, [&] {  // registering needs a caller
        return callGlobal("registerClassAlias", "vantor.net", {text("game.Event"), eventClass});
    });
    EXPECT_EQ(aliasOf(eventClass), "game.Event");
    EXPECT_EQ(aliasOf(event), "game.Event");
    EXPECT_EQ(aliasOf(dispatcherClass), "<null>");
    EXPECT_EQ(aliasOf(text("a string")), "<null>");
    EXPECT_EQ(aliasOf(kNullObjectAtom), "<null>");
    const Raised undefinedValue = raised([&] { aliasOf(kUndefinedAtom); });
    EXPECT_EQ(undefinedValue.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(undefinedValue.errorId, ErrorId::UndefinedTerm);
}

// The reflection functions answer what their builtin ones answer; describeType's root
// element also names the alias the value's class is registered under, and only then.
TEST_F(GlobalFunctionsTest, TheReflectionFunctionsDescribeAndNameTypesWithTheirAlias) {
    const Atom eventClass = definition("Event", "vantor.events");
    const Atom dispatcherClass = definition("EventDispatcher", "vantor.events");
    const Atom event = keep(construct(eventClass, {text("x")}));
    asContentOfVersion(16, [&] {
        return callGlobal("registerClassAlias", "vantor.net", {text("game.Event"), eventClass});
    });
    // The root element's opening tag.
    auto rootOf = [&](Atom value) {
        const std::string xml =
            textOf(call(keep(callGlobal("describeType", "vantor.utils", {value})), "toXMLString"));
        return xml.substr(0, xml.find('>'));
    };
    EXPECT_NE(rootOf(event).find("name=\"vantor.events::Event\""), std::string::npos) << rootOf(event);
    EXPECT_NE(rootOf(event).find("alias=\"game.Event\""), std::string::npos) << rootOf(event);
    EXPECT_NE(rootOf(eventClass).find("alias=\"game.Event\""), std::string::npos) << rootOf(eventClass);
    for (Atom unaliased : {dispatcherClass, kNullObjectAtom, integerToAtom(3)})
        EXPECT_EQ(rootOf(unaliased).find("alias="), std::string::npos) << rootOf(unaliased);
    // Every flag but the instance traits': a class is described with its static side
    // and, under a factory element, its instances' members.
    const std::string described =
        textOf(call(keep(callGlobal("describeType", "vantor.utils", {dispatcherClass})), "toXMLString"));
    EXPECT_NE(described.find("isStatic=\"true\""), std::string::npos);
    EXPECT_NE(described.find("<factory type=\"vantor.events::EventDispatcher\">"), std::string::npos);
    EXPECT_NE(described.find("name=\"dispatchEvent\""), std::string::npos);

    struct Case {
        Atom value;
        const char* className;
        const char* superclassName;
    } cases[] = {
        {event, "vantor.events::Event", "Object"},
        {dispatcherClass, "vantor.events::EventDispatcher", "Object"},
        {integerToAtom(3), "int", "Object"},
        {kNullObjectAtom, "null", "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(callGlobal("getQualifiedClassName", "vantor.utils", {c.value})), c.className);
        const Atom superclass = callGlobal("getQualifiedSuperclassName", "vantor.utils", {c.value});
        EXPECT_EQ(isNullAtom(superclass) ? std::string("<null>") : textOf(superclass), c.superclassName)
            << c.className;
    }
}

// A debugger that counts its halts.
class CountingDebugger : public VMDebugger {
public:
    using VMDebugger::VMDebugger;
    void enterDebugger() override { ++halts; }
    bool onException(Exception*, bool) override { return false; }
    bool hitWatchpoint() override { return false; }
    int halts = 0;
};

TEST_F(GlobalFunctionsTest, EnterDebuggerHaltsInTheCoresDebuggerAndDoesNothingWithoutOne) {
    EXPECT_EQ(callGlobal("enterDebugger", "vantor.debugger"), kUndefinedAtom);
    auto* debugger = new (gc) CountingDebugger(core, VMDebugger::kTraceOff);
    core->debugger = debugger;
    callGlobal("enterDebugger", "vantor.debugger");
    callGlobal("enterDebugger", "vantor.debugger");
    core->debugger = nullptr;
    EXPECT_EQ(debugger->halts, 2);
}

// The outline colour is made opaque whatever alpha the script gives; without a colour
// it is red. Each call sets the switch and the colour together.
TEST_F(GlobalFunctionsTest, ShowRedrawRegionsSetsTheSwitchAndAnOpaqueColour) {
    struct Case {
        std::vector<Atom> args;
        bool shown;
        uint32_t colour;
    } cases[] = {
        {{kTrueAtom}, true, 0xFFFF0000u},
        {{kTrueAtom, integerToAtom(0x00FF00)}, true, 0xFF00FF00u},
        {{kTrueAtom, uintToAtom(0x400000FFu)}, true, 0xFF0000FFu},
        {{kFalseAtom, integerToAtom(0x123456)}, false, 0xFF123456u},
    };
    for (const Case& c : cases) {
        callGlobal("showRedrawRegions", "vantor.profiler", c.args);
        EXPECT_EQ(player->showRedrawRegions, c.shown) << std::hex << c.colour;
        EXPECT_EQ(player->displayList.redrawRegionColor, c.colour);
    }
}

}  // namespace
}  // namespace Quenvar
