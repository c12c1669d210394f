// ExternalInterface and fscommand on a platform whose application is its own host: no
// page, so no host call answers; the checks on what content hands the bridge, the
// quoting of text for host script by content version, the callbacks' sandbox rule, and
// fscommand's way through the request queue to the platform.

#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "player/script/ExternalCallbacks.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;

// Stands in as the world's player: the template argument of PlayerStageWorld below makes `player`
// this type, so a test can read what reached the platform from `player->commands`.
class CommandPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // Joins both parts with a bar, so one string comparison covers command and argument. A null
    // argument is recorded as empty text, which keeps a null pointer out of the string
    // concatenation.
    void platformCommand(const char* command, const char* argument) override {
        commands.push_back(std::string(command) + "|" + (argument ? argument : ""));
    }
    // Grows in order of arrival and is not emptied here; a test that checks several commands
    // clears it between them.
    std::vector<std::string> commands;
};

class ExternalInterfaceTest : public PlayerStageWorld<CommandPlayer> {
protected:
    // Gives the class object itself, not an instance: the tests read its properties and call its
    // methods as statics.
    Atom bridge() { return definition("ExternalInterface", "vantor.external"); }
    // Code of `version` from `url` in `sandbox`.
    coreplayer::PlayerCodeContext* codeOf(int32_t sandbox, int32_t version = 30,
                                          const std::string& url = "http://content.example/movie.swf") {
        // The same version goes to the security context and to the code context built on it, so
        // both describe one piece of content.
        SecurityContext* security = player->securityContexts.getContextInSandbox(url, version, true, sandbox);
        return movieCodeContext(*this, *player, version, security);
    }
    // Runs `body` with `context` as the calling code. The frame lasts until the body's result has
    // been computed and is left on return, so a script error that a test expects has to be caught
    // by `raised` inside the body, while the frame is still there.
    template <class Body>
    auto as(coreplayer::PlayerCodeContext* context, Body body) {
        MethodFrameScope frame(core, context);
        return body();
    }
    // The cast is unchecked and holds because this world's core is a PlayerAvmCore.
    coreplayer::ExternalCallbacks& callbacks() {
        return static_cast<coreplayer::PlayerAvmCore*>(core)->externalCallbacks();
    }
    Atom newFunction() { return construct(definition("Function")); }
};

TEST_F(ExternalInterfaceTest, WithoutAHostNothingIsAvailable) {
    // Application code is used so that a refusal below comes from the absent host and not from the
    // sandbox, which has its own error, 2060, in the next test.
    auto* code = codeOf(SecurityContext::kApplication);
    EXPECT_EQ(as(code, [&] { return get(bridge(), "available"); }), kFalseAtom);
    EXPECT_TRUE(isNullAtom(as(code, [&] { return get(bridge(), "objectID"); })));
    EXPECT_EQ(as(code, [&] { return get(bridge(), "activeX"); }), kFalseAtom);
    // The public methods raise 2067 without a host, while the underscored ones checked after this
    // loop answer null quietly.
    for (const char* method : {"call", "addCallback"}) {
        const Raised error = as(code, [&] {
            return raised([&] { call(bridge(), method, {text("f"), newFunction()}); });
        });
        EXPECT_EQ(error.errorId, 2067) << method;
    }
    EXPECT_TRUE(isNullAtom(as(code, [&] { return call(bridge(), "_callOut", {text("<invoke/>")}); })));
    EXPECT_TRUE(isNullAtom(as(code, [&] { return call(bridge(), "_evalJS", {text("1+1")}); })));
}

TEST_F(ExternalInterfaceTest, NullArgumentsAndHostScripting) {
    struct Case {
        const char* method;
        const char* parameter;
    };
    // This sandbox may script the host, so the null check is the one that can raise in the first
    // loop.
    auto* code = codeOf(SecurityContext::kApplication);
    for (const auto& [method, parameter] : {Case{"_evalJS", "expression"},
                                            {"_callOut", "request"},
                                            {"_quotedStringFromString", "string"},
                                            {"_quotedStringFromError", "error"}}) {
        const Raised error =
            as(code, [&] { return raised([&] { call(bridge(), method, {kNullObjectAtom}); }); });
        EXPECT_EQ(error.errorId, int(ErrorId::NullPointer)) << method << " " << parameter;
    }
    // Remote content may not script the host: evaluation and the support library are refused.
    auto* remote = codeOf(SecurityContext::kRemote);
    for (const char* method : {"_evalJS", "_initJS"}) {
        // `_initJS` is called without arguments, and `_evalJS` needs a non-empty expression here:
        // empty text returns null before the sandbox is looked at.
        const std::vector<Atom> arguments =
            std::string(method) == "_evalJS" ? std::vector<Atom>{text("x")} : std::vector<Atom>{};
        const Raised error = as(remote, [&] { return raised([&] { call(bridge(), method, arguments); }); });
        EXPECT_EQ(error.errorId, 2060) << method;
    }
    EXPECT_TRUE(isNullAtom(as(remote, [&] { return call(bridge(), "_evalJS", {text("")}); })))
        << "an empty expression gives null before the check";
    // With no page to receive it, the support library still counts as sent; the flag on the core's
    // callbacks object is the visible result of the call.
    as(code, [&] { return call(bridge(), "_initJS"); });
    EXPECT_TRUE(callbacks().librarySent);
}

TEST_F(ExternalInterfaceTest, QuotingFollowsTheContentVersion) {
    struct Case {
        int32_t version;
        const char* text;
        const char* quoted;
    };
    for (const auto& [version, input, quoted] : {
             Case{25, "a\tb/c", "\"a\\tb\\/c\""},
             {24, "a\tb/c", "\"a\tb/c\""},
             {25, "say \"hi\"\\\n\x01", "\"say \\\"hi\\\"\\\\\\n\\u0001\""},
             {24, "say \"hi\"\r\n", "\"say \\\"hi\\\"\\r\\n\""},
         }) {
        auto* code = codeOf(SecurityContext::kApplication, version);
        const Atom result =
            as(code, [&] { return call(bridge(), "_quotedStringFromString", {text(input)}); });
        EXPECT_EQ(textOf(result), quoted) << version << " " << input;
    }
    // The text that gets quoted is the error's string form, so name and message appear together as
    // Error: bad "x".
    const Atom error = construct(definition("Error"), {text("bad \"x\"")});
    // Errors and strings differ for version 24: the string method escapes inner quotes for it, but
    // this method only puts a quote at each end.
    EXPECT_EQ(textOf(as(codeOf(SecurityContext::kApplication, 24),
                        [&] { return call(bridge(), "_quotedStringFromError", {error}); })),
              "\"Error: bad \"x\"\"")
        << "older content quotes an error's text without escaping";
    EXPECT_EQ(textOf(as(codeOf(SecurityContext::kApplication, 25),
                        [&] { return call(bridge(), "_quotedStringFromError", {error}); })),
              "\"Error: bad \\\"x\\\"\"");
}

TEST_F(ExternalInterfaceTest, PropertyNamesAreReadableValuesOnly) {
    auto* code = codeOf(SecurityContext::kApplication);
    // A Point covers three kinds of member at once: x and y are variables, length is a getter,
    // clone and add are methods.
    const Atom point = construct(definition("Point", "vantor.geom"), {number(1), number(2)});
    std::vector<std::string> names;
    const Atom list = as(code, [&] { return call(bridge(), "_getPropNames", {point}); });
    // The list is a script array, so its length is read as a property once and its elements are
    // fetched by index.
    for (int32_t i = 0, n = core->toInt32(get(list, "length")); i < n; ++i)
        names.push_back(textOf(atomObject(list)->getUintProperty(uint32_t(i))));
    auto has = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has("x") && has("y") && has("length")) << "variables and getters";
    EXPECT_FALSE(has("clone") || has("add")) << "methods are left out";

    // Both properties are dynamic, so what separates them is the value held: a number is listed, a
    // function is not.
    const Atom object = construct(definition("Object"));
    set(object, "count", number(3));
    set(object, "run", newFunction());
    const Atom dynamicNames = as(code, [&] { return call(bridge(), "_getPropNames", {object}); });
    // An array's text is its elements joined with commas, so this also shows that the list has one
    // entry; a second name would give something like count,run.
    EXPECT_EQ(textOf(dynamicNames), "count") << "a dynamic property holding a function is left out";
    // A plain number has no properties to list and yields an empty result rather than an error.
    EXPECT_EQ(textOf(as(code, [&] { return call(bridge(), "_getPropNames", {number(4)}); })), "");
}

TEST_F(ExternalInterfaceTest, ACallbackNameIsKeptFromOtherSandboxes) {
    // The first two movies share the host one.example and differ in file name only; the third
    // comes from two.example. The rule under test goes by domain, not by full URL.
    auto* first = codeOf(SecurityContext::kRemote, 30, "http://one.example/a.swf");
    auto* sameDomain = codeOf(SecurityContext::kRemote, 30, "http://one.example/b.swf");
    auto* stranger = codeOf(SecurityContext::kRemote, 30, "http://two.example/c.swf");
    const Atom function = newFunction();
    // The third argument is stored as the callback's `flag`; it starts out false for f, so the
    // later replacement can be recognised.
    as(first, [&] { return call(bridge(), "_addCallback", {text("f"), function, kFalseAtom}); });
    as(first, [&] { return call(bridge(), "_addCallback", {text("g"), function, kTrueAtom}); });
    EXPECT_EQ(callbacks().count(), 2u);
    // The name f is already held by one.example, so a stranger gets 2059 and the existing entry
    // stays.
    const Raised refused = as(stranger, [&] {
        return raised([&] { call(bridge(), "_addCallback", {text("f"), function, kFalseAtom}); });
    });
    EXPECT_EQ(refused.errorId, 2059);
    // Content of the same domain may take the name over. The table still holds f and g, so the
    // count remains 2, and the entry that was replaced moves to the retired ones, giving 1 there.
    as(sameDomain, [&] { return call(bridge(), "_addCallback", {text("f"), function, kTrueAtom}); });
    EXPECT_EQ(callbacks().count(), 2u) << "replaced in place";
    EXPECT_EQ(callbacks().retiredCount(), 1u);
    // Stops the test here if the name is missing, because the next line dereferences the result.
    // The flag seen there is true, so the entry found is the second registration.
    ASSERT_NE(callbacks().find("f"), nullptr);
    EXPECT_TRUE(callbacks().find("f")->flag);
    // A null name is refused even for the content that registered f and g.
    EXPECT_EQ(as(first,
                 [&] {
                     return raised([&] {
                         call(bridge(), "_addCallback", {kNullObjectAtom, function, kFalseAtom});
                     });
                 })
                  .errorId,
              int(ErrorId::NullPointer));
}

// Five commands pass without the right to script the host; every other one needs it.
// What passes reaches the platform at the next queue pass, never a load.
TEST_F(ExternalInterfaceTest, FscommandsReachThePlatformThroughTheQueue) {
    // This is a package-level function and not a method, hence `callFunction` with a null
    // receiver.
    const Atom fscommand = definition("fscommand", "vantor.system");
    struct Case {
        const char* command;
        int32_t sandbox;
        int errorId;
    };
    // Names are matched with their case: quit passes from the remote sandbox, but Quit is treated
    // as another command and gets 2149. The showmenu rows change the sandbox alone, which shows
    // that the refusal depends on the caller's rights.
    for (const auto& [command, sandbox, errorId] : {
             Case{"quit", SecurityContext::kRemote, 0},
             {"exec", SecurityContext::kRemote, 0},
             {"allowscale", SecurityContext::kRemote, 0},
             {"fullscreen", SecurityContext::kRemote, 0},
             {"trapAllKeys", SecurityContext::kRemote, 0},
             {"Quit", SecurityContext::kRemote, 2149},
             {"showmenu", SecurityContext::kRemote, 2149},
             {"showmenu", SecurityContext::kApplication, 0},
             {"launch", SecurityContext::kLocalTrusted, 0},
         }) {
        // Each row compares the complete list, so the commands of the row before must be gone.
        player->commands.clear();
        auto* code = codeOf(sandbox);
        auto send = [&] { callFunction(fscommand, kNullObjectAtom, {text(command), text("on")}); };
        if (errorId)
            EXPECT_EQ(as(code, [&] { return raised(send); }).errorId, errorId) << command << " " << sandbox;
        else
            as(code, [&] { return send(), 0; });
        // Runs one pass of the request queue, without which an accepted command would not have
        // reached the platform yet. The pass is made after a refusal as well, so an empty list
        // then proves that nothing was queued.
        player->doUrlRequests(false);
        // The platform sees the command with a prefix: quit sent with on arrives as
        // FSCommand:quit|on.
        const std::vector<std::string> expected =
            errorId ? std::vector<std::string>{}
                    : std::vector<std::string>{std::string("FSCommand:") + command + "|on"};
        EXPECT_EQ(player->commands, expected) << command << " " << sandbox;
    }
    // The application sandbox passes the rights check for the other commands, so the error here is
    // about the null command; the second argument is left out.
    const Raised nullCommand = as(codeOf(SecurityContext::kApplication), [&] {
        return raised([&] { callFunction(fscommand, kNullObjectAtom, {kNullObjectAtom}); });
    });
    EXPECT_EQ(nullCommand.errorId, int(ErrorId::NullPointer));
}

}  // namespace
}  // namespace Quenvar
