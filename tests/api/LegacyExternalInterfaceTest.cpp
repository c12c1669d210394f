// The legacy ExternalInterface natives on a player without a host: the XML escapes and
// the quoting for host script, host calls that answer null, and callbacks in the list
// both script generations share: who may register and overwrite a name, and what a
// timeline's destruction takes away.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/script/ExternalCallbacks.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar::legacyexternalinterfacetest {
namespace {

using LegacyAtom = avm1::ScriptAtom;

// call() puts these numbers into nativeData unchanged, and the one handler for the whole class
// picks its method by them. They must match the handler's own numbering: a wrong number still
// compiles and tests another method.
enum : uint64_t {
    kInitScript = 0,
    kObjectId = 1,
    kAddCallback = 2,
    kEvaluate = 3,
    kCallOut = 4,
    kEscapeXml = 5,
    kUnescapeXml = 6,
    kQuoteForScript = 7,
    kActiveX = 8,
    kAvailable = 100,
};
constexpr int32_t kApplication = coreplayer::SecurityContext::kApplication;
constexpr int32_t kLocalTrusted = coreplayer::SecurityContext::kLocalTrusted;
constexpr int32_t kRemote = coreplayer::SecurityContext::kRemote;

// The natives are called straight from C++ with no script bytecode running, so call() fills in by
// hand what a script call would supply: arguments, timeline and running security context. Results
// are compared as text through shown(), and callbacks() gives the tests the list itself, so they
// can check what a refused call left behind.
class LegacyExternalInterfaceTest : public LoopbackStageWorld {
protected:
    // The movie's single frame holds an empty sprite named "target", which the timeline test looks
    // up by that name. Version 10 puts the movie above the SWF 9 line at which the answer for
    // empty text changes.
    void beforeStage() override {
        LoopbackStageWorld::beforeStage();
        swfwriter::MovieDescription movie;
        movie.version = 10;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, namedEmptySprite(2, 1, "target")});
        root =
            loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "http://127.0.0.1/games/bridge.swf");
    }
    // The sandbox is passed in beside the URL, so each test states its caller's rights explicitly.
    coreplayer::SecurityContext* context(const char* url, int32_t sandbox) {
        return player->securityContexts.getContextInSandbox(url, 10, false, sandbox);
    }
    // Method `index` called by content of `security` from `timeline`.
    LegacyAtom call(uint64_t index, std::vector<LegacyAtom> args,
                    coreplayer::SecurityContext* security = nullptr,
                    coreplayer::ScriptThread* timeline = nullptr) {
        // The arguments are a by-value vector that info.args only points into, so the pointer
        // holds until this method returns and must not be kept longer.
        avm1::NativeCallInfo info{};
        info.player = player.get();
        info.movie = timeline;
        info.argc = uint32_t(args.size());
        info.args = args.data();
        // Starting from undefined makes a method that writes no result read as "undefined" in
        // shown(), distinct from one that answers null.
        info.result = LegacyAtom::undefined();
        info.thisValue = LegacyAtom::undefined();
        info.nativeData = index;
        // The scope has to be alive while the handler runs, since the caller's rights come from
        // the running context. It ends with this method, so a context given for one call does not
        // carry over to the next.
        coreplayer::RunningSecurityContextScope scope(
            player.get(), security ? security : context("app:/main.swf", kApplication));
        avm1::externalInterfaceNativeHandler(info);
        return info.result;
    }
    LegacyAtom text(const char* value) { return legacyatoms::text(*player, value); }
    std::string shown(LegacyAtom value) {
        // Both special values are handled before the conversion to text, so that a test can tell
        // an undefined answer from a null one.
        if (value.isUndefined()) return "undefined";
        if (value.isNull()) return "null";
        return avm1::textOfAtom(player.get(), value);
    }
    // A function object the global object keeps.
    LegacyAtom function() {
        avm1::ScriptObject* object = player->createObject(0);
        object->setNativeHandler(avm1::inertNativeHandler);
        // Each object gets a member name of its own, kept1, kept2 and so on. Under one shared name
        // a second function would replace the first and drop the reference that holds it.
        player->getGlobalObject()->setMember(player->nameOf(("kept" + std::to_string(++m_kept)).c_str()),
                                             object->atom(), 0);
        return object->atom();
    }
    coreplayer::ExternalCallbacks& callbacks() { return player->ensureAvmCore()->externalCallbacks(); }

    coreplayer::ScriptPlayer* root = nullptr;

private:
    int m_kept = 0;
};

TEST_F(LegacyExternalInterfaceTest, TextsAreEscapedUnescapedAndQuotedInOnePass) {
    struct Case {
        const char* name;
        uint64_t index;
        const char* input;
        const char* expected;
    };
    // "&amp;lt;" shows the single pass: "&amp;" becomes "&" and reading goes on behind it, so the
    // result is "&lt;" and not "<". In the last row the C++ literal holds one backslash, and one
    // comes back.
    const Case cases[] = {
        {"all five escapes", kEscapeXml, "a<b&c\"d'e>f", "a&lt;b&amp;c&quot;d&apos;e&gt;f"},
        {"a property name with <, & and a quote", kEscapeXml, "id\"<&", "id&quot;&lt;&amp;"},
        {"other characters stay", kEscapeXml, "plain \xC3\xA9 text", "plain \xC3\xA9 text"},
        {"each reference once", kUnescapeXml, "&amp;lt;", "&lt;"},
        {"every reference", kUnescapeXml, "&quot;&apos;&lt;&gt;&amp;", "\"'<>&"},
        {"an unknown reference is copied", kUnescapeXml, "&bogus; &am", "&bogus; &am"},
        {"line ends and quotes", kQuoteForScript, "a\nb\rc\"d", "a\\nb\\rc\\\"d"},
        {"a backslash stays", kQuoteForScript, "a\\b", "a\\b"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(call(c.index, {text(c.input)})), c.expected) << c.name;

    // The empty text is the empty string from SWF 9, null before.
    EXPECT_EQ(shown(call(kEscapeXml, {text("")})), "");
    // The check under version 10 has to come before this line, because the root stays at 8 for the
    // rest of the test. Other tests are not touched, as each gets a new fixture.
    root->swfVersion = 8;
    for (uint64_t index : {kEscapeXml, kUnescapeXml, kQuoteForScript}) {
        EXPECT_EQ(shown(call(index, {text("")})), "null") << index;
        EXPECT_EQ(shown(call(index, {})), "null") << index;
    }
}

TEST_F(LegacyExternalInterfaceTest, WithoutAHostEverythingAsksForIsNullOrFalse) {
    EXPECT_EQ(shown(call(kAvailable, {})), "false");
    EXPECT_EQ(shown(call(kActiveX, {})), "false");
    EXPECT_EQ(shown(call(kObjectId, {})), "null");
    for (uint64_t index : {kEvaluate, kCallOut}) {
        EXPECT_EQ(shown(call(index, {text("window.close()")})), "null") << index;
        EXPECT_EQ(shown(call(index, {})), "null") << index;
    }
    // The library counts as sent after this call even though no host is there to receive it.
    call(kInitScript, {});
    EXPECT_TRUE(callbacks().librarySent);
}

TEST_F(LegacyExternalInterfaceTest, CallbacksAreRegisteredReplacedAndRefusedByTheirContexts) {
    coreplayer::SecurityContext* app = context("app:/main.swf", kApplication);
    struct Refused {
        const char* name;
        std::vector<LegacyAtom> args;
        coreplayer::SecurityContext* caller;
    };
    // The last row passes a good name and a real function, so only the caller's remote sandbox can
    // be the reason for its refusal.
    const Refused refused[] = {
        {"an empty name", {text(""), function()}, app},
        {"a second argument that is no object", {text("f"), text("g")}, app},
        {"one argument", {text("f")}, app},
        {"content that may not script the host",
         {text("f"), function()},
         context("http://a.test/x.swf", kRemote)},
    };
    for (const Refused& c : refused)
        EXPECT_EQ(shown(call(kAddCallback, c.args, c.caller)), "false") << c.name;
    // The answer false alone would not show that nothing was stored, so the list is counted as
    // well.
    EXPECT_EQ(callbacks().count(), 0u);

    const LegacyAtom first = function();
    const LegacyAtom second = function();
    EXPECT_EQ(shown(call(kAddCallback, {text("ping"), first}, app)), "true");
    EXPECT_EQ(shown(call(kAddCallback, {text("ping"), second}, app)), "true");
    ASSERT_NE(callbacks().find("ping"), nullptr);
    // Comparing the atoms' words asks for the very same function object; all functions made here
    // behave alike and could not be told apart by calling them.
    EXPECT_EQ(callbacks().find("ping")->legacyFunction.get().word, second.word)
        << "the second replaces the first";
    EXPECT_EQ(callbacks().count(), 1u);
    EXPECT_EQ(callbacks().retiredCount(), 1u) << "the first is kept retired";

    // Trusted content of another file may not access the first's context: it stays.
    coreplayer::SecurityContext* other = context("file:///other/trusted.swf", kLocalTrusted);
    EXPECT_EQ(shown(call(kAddCallback, {text("ping"), function()}, other)), "false");
    EXPECT_EQ(callbacks().find("ping")->legacyFunction.get().word, second.word);
    EXPECT_EQ(callbacks().find("ping")->securityContext, app);
}

TEST_F(LegacyExternalInterfaceTest, ATimelineThatGoesTakesItsCallbacksWithIt) {
    coreplayer::ScriptThread* clip = nullptr;
    for (coreplayer::SObject* at = root->rootObject->firstChild; at; at = at->nextSibling)
        if (at->name == "target") clip = at->timeline;
    ASSERT_NE(clip, nullptr);
    // Both callbacks are registered with the same default security context and differ in name,
    // function and timeline, so the timeline decides which one goes when the clip is destroyed.
    EXPECT_EQ(shown(call(kAddCallback, {text("fromClip"), function()}, nullptr, clip)), "true");
    EXPECT_EQ(shown(call(kAddCallback, {text("fromRoot"), function()}, nullptr, root)), "true");
    clip->destroy();
    EXPECT_EQ(callbacks().find("fromClip"), nullptr);
    EXPECT_NE(callbacks().find("fromRoot"), nullptr);
}

}  // namespace
}  // namespace Quenvar::legacyexternalinterfacetest
