// The Stage as scripts reach it over a player with a recording view: the refused setters, the owner check of
// the guarded members and natives, the validated orientation, aspect-ratio and focus names, the frame rate's
// clamp, the display state and the full-screen source rectangle, and the layout the scale
// mode and alignment setters ask for.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "api/display/WorkerPlatformStage.h"
#include "avm1/actions/ActionList.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/TestViewClient.h"
#include "tests/support/TestNumbers.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using Orientation = coreplayer::ViewClient::Orientation;
using AspectRatio = coreplayer::ViewClient::AspectRatio;
using coreplayer::DisplayList;

// A player that records the platform commands it is asked to send.
class CommandPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // Joins the command and its argument with one space, so a test compares a whole entry such as
    // "FSCommand:showmenu false". Both must be real C strings, since they are appended without a
    // null check.
    void platformCommand(const char* command, const char* argument) override {
        commands.push_back(std::string(command) + " " + argument);
    }
    // Kept in the order sent and with repeats, so that a test can tell a command sent once from
    // the same command sent twice.
    std::vector<std::string> commands;
};

// The fixture of these tests. The stage, the core and the script helpers come from the base; what
// is added here loads a movie, attaches a recording view and runs a block as code with another
// security context. A test that looks at orientation, full screen or layout attaches a view first.
class StageTest : public PlayerStageWorld<CommandPlayer> {
protected:
    DisplayList& list() { return player->displayList; }
    // The rectangle is given as left, right, top, bottom, not as corner pairs: {0, 1100, 0, 600}
    // is a view 1100 pixels wide and 600 high. The client returned is the recording end of the
    // view, whose fields tests both read and preset.
    playertest::TestViewClient& attachView(Zunder::SRECT content) {
        return playertest::attachTestView(*player, list(), content);
    }
    // A 550 x 400 pixel movie of `version` in the root level.
    void loadMovie(int version = 10) {
        // The movie is a single empty frame, so only its header can influence the layout. The
        // whole file is handed over in one piece and the stream is then completed; the buffer is
        // local, and lives until both calls have returned.
        movietest::MovieOptions options;
        options.version = version;
        const movietest::Bytes file =
            movietest::movieFile(movietest::concat({movietest::tag(coreplayer::TagCode::ShowFrame),
                                                    movietest::tag(coreplayer::TagCode::End)}),
                                 options);
        coreplayer::ScriptPlayer* movie = player->getOrCreateLevel(list(), 0, false, false);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
    }
    Atom newSprite() { return construct(definition("Sprite", "vantor.display")); }
    Atom newRectangle(double x, double y, double width, double height) {
        return construct(definition("Rectangle", "vantor.geom"),
                         {number(x), number(y), number(width), number(height)});
    }
    std::string textAt(Atom object, const char* name) { return textOf(get(object, name)); }

    // Runs `body` as remote code of another security domain than the root movie's remote
    // content; `sandbox` may make the caller application content instead, and
    // `callerDomain` 1 puts it in the root movie's domain.
    void asForeignCode(const std::function<void()>& body,
                       int32_t sandbox = coreplayer::SecurityContext::kRemote, int32_t callerDomain = 2) {
        // The two contexts come from different URLs, but the sandbox and domain that matter here
        // are written by hand below. With the defaults the owner is in domain 1 and the caller in
        // domain 2, both remote, which is the combination the owner check refuses.
        coreplayer::SecurityContext* owner =
            player->securityContexts.getContext("http://a.example/a.swf", 10, true, 1);
        coreplayer::SecurityContext* caller =
            player->securityContexts.getContext("http://b.example/b.swf", 10, true, 1);
        owner->sandboxType = coreplayer::SecurityContext::kRemote;
        caller->sandboxType = sandbox;
        owner->domain = 1;
        caller->domain = callerDomain;
        // The owner check compares the running code with the root movie, so the root movie must
        // carry the owner's context while the body runs. The assertion confirms that the player
        // reports this context; if it fails, only this helper returns and the body is not run.
        player->rootMovie->securityContext = owner;
        ASSERT_EQ(player->getRootSecurityContext(), owner);
        runAs(caller, body);
        // The root movie goes back to having no context, so the statements after the call run
        // unrestricted again. This line is reached only when the body returns normally, which is
        // why the bodies wrap calls that may throw in raised or attempt.
        player->rootMovie->securityContext = nullptr;
    }
    // Makes a throwaway movie and a code context that carries the given security context, then
    // pushes a method frame for it. Members called from the body find that frame on top and take
    // its context as the caller's. Each new object is passed to keep before the next allocation on
    // the collected heap.
    void runAs(coreplayer::SecurityContext* context, const std::function<void()>& body) {
        coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player.get());
        keep(Atom(movie));
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        // The compatibility flags are for version 10 whatever version the security context has. A
        // test that needs a newer caller must therefore set swfVersion on the context, as the
        // source rectangle test does.
        auto* codeContext = new (core->gc)
            coreplayer::PlayerCodeContext(movie, domainEnv, core->newCompatibilityFlags(10), context);
        keep(Atom(codeContext));
        // The frame is in force from here to the end of the function, so the body has to be called
        // inside this scope; called after it, the body would run as the test's own code.
        MethodFrameScope frame(core, codeContext);
        body();
    }
};

// ----- refused and guarded members

TEST_F(StageTest, TheStageRefusesTheDisplayPropertiesItCannotHave) {
    struct Case {
        const char* setter;
        Atom value;
    };
    // The rows mix ordinary values with null ones, and all expect the same error, so the refusal
    // depends on the member alone and not on the value given.
    const Case cases[] = {
        {"name", text("s")},
        {"mask", kNullObjectAtom},
        {"visible", kFalseAtom},
        {"x", number(10)},
        {"y", number(1)},
        {"z", number(1)},
        {"scaleX", number(2)},
        {"scaleY", number(2)},
        {"scaleZ", number(2)},
        {"rotation", number(9)},
        {"rotationX", number(9)},
        {"rotationY", number(9)},
        {"rotationZ", number(9)},
        {"alpha", number(0.5)},
        {"width", number(100)},
        {"height", number(100)},
        {"cacheAsBitmap", kTrueAtom},
        {"opaqueBackground", number(1)},
        {"scrollRect", kNullObjectAtom},
        {"filters", kNullObjectAtom},
        {"blendMode", text("add")},
        {"transform", kNullObjectAtom},
        {"accessibilityProperties", kNullObjectAtom},
        {"scale9Grid", kNullObjectAtom},
        {"tabEnabled", kTrueAtom},
        {"tabIndex", intToAtom(3)},
        {"focusRect", kTrueAtom},
        {"mouseEnabled", kFalseAtom},
        {"contextMenu", kNullObjectAtom},
    };
    for (const Case& c : cases) {
        const Raised error = raised([&] { set(stage, c.setter, c.value); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << c.setter;
        EXPECT_EQ(error.errorId, 2071) << c.setter;
    }
    // This one is refused on reading. The other members can still be read: x is 0 and alpha is 1
    // afterwards, although 10 and 0.5 were asked for above.
    EXPECT_EQ(raised([&] { get(stage, "textSnapshot"); }).errorId, 2071);
    EXPECT_EQ(core->toNumber(get(stage, "x")), 0);
    EXPECT_EQ(core->toNumber(get(stage, "alpha")), 1);
}

TEST_F(StageTest, CodeThatMayNotReachTheRootMovieIsRefusedByEveryCheckedMember) {
    // The child is added before the foreign code runs, so that removeChild, getChildAt,
    // setChildIndex and contains have a valid target. Their error can then only come from the
    // owner check, not from a missing child.
    const Atom child = newSprite();
    call(stage, "addChild", {child});
    const Atom listener = listeners->listener("a");
    // The bodies are only stored here and run later under the foreign frame. Setting scaleMode or
    // displayState to null would give the test's own code error 2007; the 2070 expected here shows
    // that the owner check comes before the argument check.
    const std::vector<std::pair<const char*, std::function<void()>>> checked = {
        {"mouseChildren", [&] { get(stage, "mouseChildren"); }},
        {"set mouseChildren", [&] { set(stage, "mouseChildren", kFalseAtom); }},
        {"tabChildren", [&] { get(stage, "tabChildren"); }},
        {"set tabChildren", [&] { set(stage, "tabChildren", kFalseAtom); }},
        {"numChildren", [&] { get(stage, "numChildren"); }},
        {"width", [&] { get(stage, "width"); }},
        {"height", [&] { get(stage, "height"); }},
        {"addChild", [&] { call(stage, "addChild", {newSprite()}); }},
        {"addChildAt",
         [&] {
             call(stage, "addChildAt", {newSprite(), intToAtom(0)});
         }},
        {"setChildIndex",
         [&] {
             call(stage, "setChildIndex", {child, intToAtom(0)});
         }},
        {"removeChild", [&] { call(stage, "removeChild", {child}); }},
        {"getChildAt", [&] { call(stage, "getChildAt", {intToAtom(0)}); }},
        {"contains", [&] { call(stage, "contains", {child}); }},
        {"addEventListener",
         [&] {
             call(stage, "addEventListener", {text("resize"), listener});
         }},
        {"removeEventListener",
         [&] {
             call(stage, "removeEventListener", {text("resize"), listener});
         }},
        {"dispatchEvent",
         [&] {
             call(stage, "dispatchEvent", {construct(definition("Event", "vantor.events"), {text("e")})});
         }},
        {"hasEventListener", [&] { call(stage, "hasEventListener", {text("resize")}); }},
        {"willTrigger", [&] { call(stage, "willTrigger", {text("resize")}); }},
        {"set frameRate", [&] { set(stage, "frameRate", number(30)); }},
        {"scaleMode", [&] { get(stage, "scaleMode"); }},
        {"set scaleMode", [&] { set(stage, "scaleMode", kNullObjectAtom); }},
        {"align", [&] { get(stage, "align"); }},
        {"set align", [&] { set(stage, "align", text("T")); }},
        {"stageWidth", [&] { get(stage, "stageWidth"); }},
        {"stageHeight", [&] { get(stage, "stageHeight"); }},
        {"quality", [&] { get(stage, "quality"); }},
        {"set quality", [&] { set(stage, "quality", text("low")); }},
        {"displayState", [&] { get(stage, "displayState"); }},
        {"set displayState", [&] { set(stage, "displayState", kNullObjectAtom); }},
        {"fullScreenSourceRect", [&] { get(stage, "fullScreenSourceRect"); }},
        {"fullScreenWidth", [&] { get(stage, "fullScreenWidth"); }},
        {"set color", [&] { set(stage, "color", intToAtom(0)); }},
        {"stageFocusRect", [&] { get(stage, "stageFocusRect"); }},
        {"showDefaultContextMenu", [&] { get(stage, "showDefaultContextMenu"); }},
        {"mouseLock", [&] { get(stage, "mouseLock"); }},
        {"stageVideos", [&] { get(stage, "stageVideos"); }},
    };
    asForeignCode([&] {
        for (const auto& [member, body] : checked) {
            const Raised error = raised(body);
            EXPECT_EQ(error.errorId, 2070) << member;
        }
        // The guard is per accessor, not per property: frameRate and color can be read here
        // although setting them was refused above, and stageWidth can be set although reading it
        // was refused.
        for (const char* open :
             {"frameRate", "color", "orientation", "focus", "wmodeGPU", "allowsFullScreen"})
            EXPECT_FALSE(attempt([&] { return get(stage, open); }).threw) << open;
        EXPECT_FALSE(attempt([&] {
                         set(stage, "stageWidth", intToAtom(0));
                         return kUndefinedAtom;
                     }).threw);
    });
    // The refused addChild, addChildAt and removeChild left the one child in place, and the
    // refused addEventListener registered nothing. These reads run after the foreign frame is
    // gone, so the same guarded members now answer.
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), 1) << "nothing changed";
    EXPECT_EQ(call(stage, "hasEventListener", {text("resize")}), kFalseAtom);
}

// The caller stays in domain 2 while the root movie is in domain 1, so it passes on its
// application sandbox alone. The removal comes last because the calls before it need the child in
// the list, and the final count of 0 shows that it took effect.
TEST_F(StageTest, ApplicationContentOfAnotherDomainPassesTheOwnerCheck) {
    const Atom child = newSprite();
    asForeignCode(
        [&] {
            EXPECT_FALSE(attempt([&] { return call(stage, "addChild", {child}); }).threw);
            EXPECT_FALSE(attempt([&] { return call(stage, "getChildAt", {intToAtom(0)}); }).threw);
            EXPECT_FALSE(attempt([&] { return call(stage, "contains", {child}); }).threw);
            EXPECT_FALSE(attempt([&] { return call(stage, "removeChild", {child}); }).threw);
        },
        coreplayer::SecurityContext::kApplication);
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), 0);
}

// The constructor property hides the class: it reads null, and a value assigned to it is dropped
// without an error, so scripts cannot reach the class through the stage instance.
TEST_F(StageTest, TheStageCannotBeConstructedAndItsConstructorPropertyReadsNull) {
    const Raised error = raised([&] { construct(definition("Stage", "vantor.display")); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, 2012);
    EXPECT_EQ(get(stage, "constructor"), kNullObjectAtom);
    set(stage, "constructor", number(1));
    EXPECT_EQ(get(stage, "constructor"), kNullObjectAtom);
}

// ----- validated names

TEST_F(StageTest, OrientationAspectRatioAndFocusDirectionNamesAreCheckedExactly) {
    playertest::TestViewClient& client = attachView({0, 100, 0, 100});
    const Atom sprite = newSprite();
    struct Case {
        const char* method;
        std::vector<Atom> args;
        bool accepted;
    };
    // The names are case sensitive, so "RotatedLeft" and "Portrait" fail. "unknown" is refused as
    // well, even though the orientation getter can return it. The accepted rows of each method
    // stand before its refused ones, so a refused name that got through would alter the state
    // checked after the loop.
    const Case cases[] = {
        {"setOrientation", {text("rotatedLeft")}, true},
        {"setOrientation", {text("upsideDown")}, true},
        {"setOrientation", {text("unknown")}, false},
        {"setOrientation", {kNullObjectAtom}, false},
        {"setOrientation", {text("RotatedLeft")}, false},
        {"setAspectRatio", {text("portrait")}, true},
        {"setAspectRatio", {text("any")}, true},
        {"setAspectRatio", {text("Portrait")}, false},
        {"assignFocus", {sprite, text("top")}, true},
        {"assignFocus", {kNullObjectAtom, text("none")}, true},
        {"assignFocus", {sprite, text("left")}, false},
        {"assignFocus", {sprite, kNullObjectAtom}, false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt([&] { return call(stage, c.method, c.args); });
        EXPECT_EQ(outcome.threw, !c.accepted) << c.method << " " << textOf(c.args.back());
        if (c.accepted) continue;
        EXPECT_EQ(outcome.error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(outcome.error.errorId, 2004) << c.method << " " << textOf(c.args.back());
    }
    // The last accepted orientation is "upsideDown" and the last accepted ratio is "any", and both
    // are still there after the refused rows.
    EXPECT_EQ(client.orientation, Orientation::kUpsideDown) << "the refused names reached nothing";
    EXPECT_EQ(client.aspectRatio, AspectRatio::kAny);
    // The row with the sprite and "top" came first, then null with "none" cleared the focus. The
    // two refused rows name the sprite again, so a null focus shows that neither of them moved it.
    EXPECT_EQ(get(stage, "focus"), kNullObjectAtom) << "the null object was passed on";
    // The sprite was never added to the stage, and it still takes the focus.
    call(stage, "assignFocus", {sprite, text("bottom")});
    EXPECT_EQ(get(stage, "focus"), sprite);
}

TEST_F(StageTest, OrientationIsTheViewsAndAutoOrientsGoesToIt) {
    playertest::TestViewClient& client = attachView({0, 100, 0, 100});
    // The fields are changed directly on the client, behind the stage's back. The getters must
    // follow, so the stage may not keep its own copy of the orientation.
    client.orientation = Orientation::kRotatedRight;
    client.deviceOrientation = Orientation::kUpsideDown;
    EXPECT_EQ(textAt(stage, "orientation"), "rotatedRight");
    EXPECT_EQ(textAt(stage, "deviceOrientation"), "upsideDown");
    set(stage, "autoOrients", kTrueAtom);
    EXPECT_TRUE(client.autoOrients);
    EXPECT_EQ(get(stage, "autoOrients"), kTrueAtom);
    EXPECT_EQ(get(definition("Stage", "vantor.display"), "supportsOrientationChange"), kTrueAtom);
    const Atom supported = get(stage, "supportedOrientations");
    EXPECT_EQ(core->toInt32(get(supported, "length")), 4);
    EXPECT_EQ(textOf(call(supported, "join", {text(",")})), "default,rotatedLeft,rotatedRight,upsideDown");
    EXPECT_EQ(get(stage, "supportedOrientations"), supported) << "one list, kept";
    // A name the platform does not know is the unknown orientation.
    set(stage, "_orientation", text("sideways"));
    // This setter skips the name check of setOrientation: "sideways" raises no error and reaches
    // the view as the unknown orientation. It then reads back as "unknown", because the name is
    // made from the view's value and the given text is not kept.
    EXPECT_EQ(client.orientation, Orientation::kUnknown);
    EXPECT_EQ(textAt(stage, "orientation"), "unknown");
}

// ----- frame rate, quality, layout words

TEST_F(StageTest, TheFrameRateIsClampedAndANaNRateChangesNothing) {
    struct Case {
        double given;
        double readBack;
    };
    // Rates of zero or less become 0.01 and rates above 1000 become 1000, infinities included. The
    // lower limit is not a plain minimum: 0.005 is positive and stays 0.005, although it is below
    // 0.01.
    const Case cases[] = {
        {24, 24},     {0, 0.01},    {-5, 0.01},        {0.005, 0.005},     {1000, 1000},
        {5000, 1000}, {kNaN, 1000}, {kInfinity, 1000}, {-kInfinity, 0.01},
    };
    // Each rate is set after the one before it, so NaN finds 1000.
    for (const Case& c : cases) {
        set(stage, "frameRate", number(c.given));
        EXPECT_EQ(core->toNumber(get(stage, "frameRate")), c.readBack) << c.given;
        // The period is in milliseconds and must follow the clamped rate, not the given one. A
        // rate of 24 gives about 41.67, and the 0.01 that replaces 0 gives 100000, so a zero rate
        // never leads to a division by zero.
        EXPECT_DOUBLE_EQ(player->rootMovie->framePeriod, 1000 / c.readBack) << c.given;
    }
}

TEST_F(StageTest, QualityNamesMatchInAnyCaseAndReadBackAsTheirLevel) {
    struct Case {
        const char* given;
        const char* readBack;
    };
    // Several names may share one level, so "8x8linear" reads back as "8X8" and "autoHigh" as
    // "HIGH". "nonsense" raises no error and reads "LOW", the level set by the row before it. Keep
    // these two rows together when adding others.
    const Case cases[] = {{"best", "BEST"}, {"8x8linear", "8X8"}, {"autoHigh", "HIGH"},
                          {"low", "LOW"},   {"nonsense", "LOW"},  {"16X16", "16X16"}};
    for (const Case& c : cases) {
        set(stage, "quality", text(c.given));
        EXPECT_EQ(textAt(stage, "quality"), c.readBack) << c.given;
    }
    // Null is an error, unlike an unrecognised name, which is accepted silently.
    EXPECT_EQ(raised([&] { set(stage, "quality", kNullObjectAtom); }).errorId, 2007);
}

TEST_F(StageTest, ScaleModeNamesAreExactAndAlignmentReadsBackInItsOwnOrder) {
    set(stage, "scaleMode", text("noScale"));
    EXPECT_EQ(textAt(stage, "scaleMode"), "noScale");
    // The right letters in the wrong case are refused, in contrast to the quality names. The
    // errors differ too: 2008 for a bad name and 2007 for null.
    const Raised upper = raised([&] { set(stage, "scaleMode", text("NOSCALE")); });
    EXPECT_EQ(upper.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(upper.errorId, 2008);
    EXPECT_EQ(raised([&] { set(stage, "scaleMode", kNullObjectAtom); }).errorId, 2007);
    struct Case {
        const char* given;
        const char* readBack;
    };
    // The alignment is read letter by letter: case, order and repeats do not matter, and other
    // letters are ignored. It is written back in the fixed order T, B, L, R, so "LT" gives "TL"
    // and "rbrb" gives "BR". Opposite edges may both be set, as in "TBLR".
    for (const Case& c : {Case{"tl", "TL"}, Case{"LT", "TL"}, Case{"BR", "BR"}, Case{"rbrb", "BR"},
                          Case{"xyz", ""}, Case{"", ""}, Case{"TBLR", "TBLR"}}) {
        set(stage, "align", text(c.given));
        EXPECT_EQ(textAt(stage, "align"), c.readBack) << c.given;
    }
    EXPECT_EQ(raised([&] { set(stage, "align", kNullObjectAtom); }).errorId, 2007);
    EXPECT_EQ(textAt(stage, "scaleMode"), "noScale") << "the alignment keeps the scale mode";
}

TEST_F(StageTest, ColourIsStoredOpaqueAndTheContextMenuFlagIsSentOnChange) {
    set(stage, "color", intToAtom(0x123456));
    // The alpha byte is forced to FF and the result is read as an unsigned number, 4279383126.
    // That does not fit a signed 32-bit integer, so the comparison is made on doubles.
    EXPECT_EQ(core->toNumber(get(stage, "color")), double(0xFF123456u));
    set(stage, "showDefaultContextMenu", kFalseAtom);
    set(stage, "showDefaultContextMenu", kFalseAtom);
    set(stage, "showDefaultContextMenu", kTrueAtom);
    // Three assignments give two commands. The first false differs from the initial true, the
    // second false changes nothing and sends nothing, and true is sent again.
    EXPECT_EQ(player->commands,
              (std::vector<std::string>{"FSCommand:showmenu false", "FSCommand:showmenu true"}));
    EXPECT_EQ(textAt(stage, "colorCorrectionSupport"), "notSupported");
    set(stage, "colorCorrection", text("on"));
    // The assignment is accepted and dropped: no error is raised, and the property still reads
    // null.
    EXPECT_TRUE(isNullAtom(get(stage, "colorCorrection")));
    // Even switching the lock off is refused, so the error does not depend on the value.
    const Raised lock = raised([&] { set(stage, "mouseLock", kFalseAtom); });
    EXPECT_EQ(lock.classId, Toplevel::kErrorClass);
    EXPECT_EQ(lock.errorId, 3708);
    // The keyboard area is a real rectangle of zero width, not null, so scripts can read its
    // fields without a check.
    const Atom keyboard = get(stage, "softKeyboardRect");
    EXPECT_EQ(core->toNumber(get(keyboard, "width")), 0);
}

// ----- display state and full screen

TEST_F(StageTest, DisplayStateNamesAreExactAndFullScreenNeedsTrustedCode) {
    playertest::TestViewClient& client = attachView({0, 100, 0, 100});
    EXPECT_EQ(textAt(stage, "displayState"), "normal");
    // The permission reads false until the display state has been set once, and setting the state
    // it already has is enough to count.
    EXPECT_EQ(get(stage, "allowsFullScreenInteractive"), kFalseAtom) << "before the first change";
    set(stage, "displayState", text("normal"));
    EXPECT_EQ(client.fullScreenRequests, 1) << "an unchanged state asks the view again";
    EXPECT_EQ(get(stage, "allowsFullScreenInteractive"), kTrueAtom);
    struct Case {
        Atom name;
        int classId;
        int errorId;
    };
    // Wrong names and null fail differently: 2008 with an argument error for the names, 2007 with
    // a type error for null.
    for (const Case& c : {Case{text("FullScreen"), Toplevel::kArgumentErrorClass, 2008},
                          Case{text("full"), Toplevel::kArgumentErrorClass, 2008},
                          Case{kNullObjectAtom, Toplevel::kTypeErrorClass, 2007}}) {
        const Raised error = raised([&] { set(stage, "displayState", c.name); });
        EXPECT_EQ(error.classId, c.classId) << textOf(c.name);
        EXPECT_EQ(error.errorId, c.errorId) << textOf(c.name);
    }
    // The caller is put in the root movie's own domain, so it passes the owner check and the 2152
    // below can only be the full-screen check. Leaving full screen is not restricted, so "normal"
    // succeeds for the same caller.
    asForeignCode(
        [&] {
            for (const char* name : {"fullScreen", "fullScreenInteractive"}) {
                const Raised error = raised([&] { set(stage, "displayState", text(name)); });
                EXPECT_EQ(error.errorId, 2152) << name;
            }
            EXPECT_FALSE(attempt([&] {
                             set(stage, "displayState", text("normal"));
                             return kUndefinedAtom;
                         }).threw);
        },
        coreplayer::SecurityContext::kRemote, 1);
    // The test's own code may go full screen. The view only records whether it is full screen, so
    // the two full-screen states are told apart by the name that the stage reads back, also when
    // switching directly from one to the other.
    EXPECT_FALSE(client.fullScreen) << "a refused change leaves the state";
    set(stage, "displayState", text("fullScreenInteractive"));
    EXPECT_TRUE(client.fullScreen);
    EXPECT_EQ(textAt(stage, "displayState"), "fullScreenInteractive");
    set(stage, "displayState", text("fullScreen"));
    EXPECT_EQ(textAt(stage, "displayState"), "fullScreen");
}

// Each row: the player's two full-screen permissions, and the error (0 for none) of
// asking for full screen and then for interactive full screen. Either permission allows
// plain full screen; interactive full screen needs its own, which the stage's
// allowsFullScreenInteractive reports.
TEST_F(StageTest, EitherPermissionAllowsFullScreenAndOnlyTheInteractiveOneInteractiveFullScreen) {
    struct Case {
        bool plain;
        bool interactive;
        int fullScreenError;
        int interactiveError;
    };
    // The state is set once before the table because allowsFullScreenInteractive reads false until
    // then, whatever the permissions say.
    attachView({0, 100, 0, 100});
    set(stage, "displayState", text("normal"));
    for (const Case& c : {Case{true, true, 0, 0}, Case{true, false, 0, 2152}, Case{false, true, 0, 0},
                          Case{false, false, 2152, 2152}}) {
        // The permissions are changed on the player itself, and the property is read before
        // another request is made, so it must follow them at once.
        player->allowFullScreen = c.plain;
        player->allowFullScreenInteractive = c.interactive;
        // The label shows the two permissions as digits: "10" is plain full screen only, "01"
        // interactive only.
        const std::string row = std::to_string(c.plain) + std::to_string(c.interactive);
        EXPECT_EQ(get(stage, "allowsFullScreenInteractive"), c.interactive ? kTrueAtom : kFalseAtom) << row;
        for (auto [name, errorId] : {std::pair{"fullScreen", c.fullScreenError},
                                     std::pair{"fullScreenInteractive", c.interactiveError}}) {
            const Outcome outcome = attempt([&] {
                set(stage, "displayState", text(name));
                return kUndefinedAtom;
            });
            // A request that goes through counts as 0. The state then returns to "normal", so that
            // each request is a real change into full screen and not a switch between two
            // full-screen states.
            EXPECT_EQ(outcome.threw ? outcome.error.errorId : 0, errorId) << row << " " << name;
            set(stage, "displayState", text("normal"));
        }
    }
}

// A request made while the view changes full screen may keep whether it is full screen,
// not change it; the view is no longer changing once the outer request returns.
TEST_F(StageTest, ARequestInsideAFullScreenChangeMayNotChangeWhetherTheViewIsFullScreen) {
    playertest::TestViewClient& client = attachView({0, 100, 0, 100});
    std::vector<int> nested;
    bool inside = false;
    // The callback acts only once. The requests made inside it can start it again, and without the
    // flag it would recurse and add further entries to the results.
    client.duringFullScreenChange = [&] {
        if (inside) return;
        inside = true;
        for (const char* name : {"normal", "fullScreenInteractive"}) {
            const Outcome outcome = attempt([&] {
                set(stage, "displayState", text(name));
                return kUndefinedAtom;
            });
            nested.push_back(outcome.threw ? outcome.error.errorId : 0);
        }
    };
    set(stage, "displayState", text("fullScreen"));
    // While the outer change is running the view still counts as not full screen. The nested
    // "normal" keeps that and passes with 0, while "fullScreenInteractive" would change it and
    // gets 2152.
    EXPECT_EQ(nested, (std::vector<int>{0, 2152}));
    EXPECT_FALSE(list().view->isFullScreenChanging());
    // The outer request decides the final state, although the nested "normal" was accepted.
    EXPECT_EQ(textAt(stage, "displayState"), "fullScreen");
}

TEST_F(StageTest, AFullScreenSourceRectangleIsClearedWhenInvertedAndCutTo2880) {
    struct Case {
        Atom rectangle;
        const char* readBack;  // x, y, width, height, or "null"
    };
    // A negative width makes the rectangle inverted and clears the setting, but a width of 0 is
    // kept. A width of 4000 is cut to 2880. NaN and infinity both become 0, so an infinite width
    // is not cut to 2880. Each row that expects null follows one that stored a rectangle, so it
    // proves that the old one was cleared.
    const Case cases[] = {
        {newRectangle(10, 20, 300, 200), "10,20,300,200"},  {newRectangle(0, 0, -10, 50), "null"},
        {newRectangle(0, 0, 4000, 100), "0,0,2880,100"},    {newRectangle(5, 5, 0, 10), "5,5,0,10"},
        {newRectangle(kNaN, 0, kInfinity, 10), "0,0,0,10"}, {kNullObjectAtom, "null"},
    };
    for (const Case& c : cases) {
        set(stage, "fullScreenSourceRect", c.rectangle);
        const Atom read = get(stage, "fullScreenSourceRect");
        // This local hides the fixture's text function for the rest of the loop body, so script
        // strings cannot be made with it here.
        std::string text = "null";
        if (read != kNullObjectAtom)
            text = textAt(read, "x") + "," + textAt(read, "y") + "," + textAt(read, "width") + "," +
                   textAt(read, "height");
        EXPECT_EQ(text, c.readBack) << textOf(c.rectangle);
    }
    // Content of version 17 or later cannot set one here.
    set(stage, "fullScreenSourceRect", newRectangle(1, 2, 3, 4));
    // The version that counts is the one on the security context, since the code context made by
    // runAs has version 10 flags. The assignment is ignored without an error, so x is still 1 and
    // not 9.
    coreplayer::SecurityContext* modern = player->securityContexts.getContext("app:/modern.swf", 17, true, 1);
    modern->swfVersion = 17;
    runAs(modern, [&] { set(stage, "fullScreenSourceRect", newRectangle(9, 9, 9, 9)); });
    EXPECT_EQ(textAt(get(stage, "fullScreenSourceRect"), "x"), "1");
}

TEST_F(StageTest, TheFullScreenSizeIsTheViewsPixelsInStageUnits) {
    attachView({0, 1536, 0, 2048});
    // Two view pixels make one stage unit, so 1536 x 2048 pixels read as 768 x 1024. The same
    // factor is what contentsScaleFactor returns.
    list().scaleFactors.set(0, 2.0f);
    EXPECT_EQ(core->toNumber(get(stage, "fullScreenWidth")), 768);
    EXPECT_EQ(core->toNumber(get(stage, "fullScreenHeight")), 1024);
    EXPECT_EQ(core->toNumber(get(stage, "contentsScaleFactor")), 2);
}

// The player deletes its display list as it goes, while the stage may live on in the
// heap until a collection: the stage then names no list, and a collection tracing it
// reaches nothing of the deleted one.
TEST_F(StageTest, AStageOutlivingItsPlayerNamesNoDisplayList) {
    attachView({0, 1536, 0, 2048});
    // The native pointer is taken while the player is alive, and the assertion makes sure that the
    // stage names the list at this point; otherwise the null check further down would prove
    // nothing.
    auto* stageObject = static_cast<StageObject*>(atomObject(stage));
    ASSERT_EQ(stageObject->displayList(), &list());
    // The player lets go of the core before it is destroyed, because the heap and the stage on it
    // are still used below.
    player->releaseAvmCore();
    player.reset();
    EXPECT_EQ(stageObject->displayList(), nullptr);
    ASSERT_NE(stageObject->platformStage(), nullptr);
    // With no display list there is no view to measure, so the width is 0 instead of the 1536
    // pixels of the deleted view.
    EXPECT_EQ(stageObject->platformStage()->getFullScreenWidth(), 0u);
    // No expectation follows: the step passes when the collector can trace the stage without
    // following a pointer into the deleted list.
    gc->collect();
}

// ----- layout through the stage

// The setters change the layout word and lay the stage out once per change; the stage
// size scripts read is the layout's from content version 10, and a resize reaches the
// stage's listeners when the size changes.
TEST_F(StageTest, ScaleModeAlignAndContentScaleSetFromScriptLayTheStageOut) {
    struct Case {
        const char* scaleMode;
        const char* align;
        float contentScale;
        double scaleX, scaleY;  // view pixels per movie pixel
        int32_t originX, originY;
        int32_t stageWidth, stageHeight;
        bool resized;
    };
    // The view is 1100 x 600 and the movie 550 x 400, giving ratios of 2 and 1.5. showAll takes
    // the smaller: the movie is 825 wide and half of the remaining 275 is 137 in whole pixels.
    // noBorder takes the larger: 800 high, 200 too many, so it starts at -100. noScale centres at
    // 275 and 100. A content scale of 2 halves the noScale stage to 550 x 300, while showAll
    // ignores it.
    const Case cases[] = {
        {"showAll", "", 1, 1.5, 1.5, 137, 0, 550, 400, false},
        {"showAll", "TL", 1, 1.5, 1.5, 0, 0, 550, 400, false},
        {"exactFit", "", 1, 2, 1.5, 0, 0, 550, 400, false},
        {"noBorder", "", 1, 2, 2, 0, -100, 550, 400, false},
        {"noScale", "", 1, 1, 1, 275, 100, 1100, 600, true},
        {"noScale", "BR", 1, 1, 1, 550, 200, 1100, 600, false},
        {"noScale", "tl", 2, 2, 2, 0, 0, 550, 300, true},
        {"showAll", "tl", 2, 1.5, 1.5, 0, 0, 550, 400, false},
    };
    loadMovie();
    attachView({0, 1100, 0, 600});
    call(stage, "addEventListener", {text("resize"), listeners->listener("a")});
    // The rows build on one another, since the resize column compares with the row before. The
    // last row goes from 550 x 300 back to 550 x 400 without a resize: the rows that expect one
    // are both noScale.
    for (const Case& c : cases) {
        // Cleared before the first change of the row, so that an event caused by either setter or
        // by the explicit layout below counts for this row.
        Listeners::calls().clear();
        list().scaleFactors.set(0, c.contentScale);
        set(stage, "scaleMode", text(c.scaleMode));
        set(stage, "align", text(c.align));
        // The content scale was written straight to the list, so the layout is run explicitly and
        // does not depend on a setter having found a change.
        list().recalculateViewLayout();
        const auto where = ::testing::Message() << c.scaleMode << " " << c.align << " " << c.contentScale;
        double scaleX = 0, scaleY = 0;
        list().getStageScale(scaleX, scaleY);
        EXPECT_NEAR(scaleX, c.scaleX, 1e-4) << where;
        EXPECT_NEAR(scaleY, c.scaleY, 1e-4) << where;
        // The movie's top left corner in view pixels. It is negative when the movie overflows the
        // view, as in the noBorder row.
        const Zunder::SPOINT origin = playertest::pointInView(list(), {0, 0});
        EXPECT_EQ(origin.x, c.originX) << where;
        EXPECT_EQ(origin.y, c.originY) << where;
        EXPECT_EQ(core->toInt32(get(stage, "stageWidth")), c.stageWidth) << where;
        EXPECT_EQ(core->toInt32(get(stage, "stageHeight")), c.stageHeight) << where;
        // Only whether an event arrived is checked, not how many, because a row may lay the stage
        // out more than once.
        EXPECT_EQ(!Listeners::calls().empty(), c.resized) << where;
    }
}

TEST_F(StageTest, BelowContentVersion10TheStageSizeIsTheAbsentWindowsAndSettingItKeepsTheLayout) {
    loadMovie(9);
    attachView({0, 1100, 0, 600});
    set(stage, "scaleMode", text("noScale"));
    // With noScale and no content scale the layout's stage is as wide as the view, 1100. A version
    // 9 movie reads 0 instead, and its assignment of 300 is accepted without touching the layout.
    EXPECT_EQ(list().stageWidth, 1100);
    EXPECT_EQ(core->toInt32(get(stage, "stageWidth")), 0) << "no native window shows the stage";
    set(stage, "stageWidth", intToAtom(300));
    EXPECT_EQ(list().stageWidth, 1100);
}

// ----- a worker's stage

TEST_F(StageTest, AWorkersStageNeitherOrientsNorGoesFullScreen) {
    attachView({0, 100, 0, 100});
    auto* toplevelOfPlayer = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    // The worker's platform stage is built directly over the player's list. The stage object
    // passed to its methods is the fixture's own, so what is tested are the worker's answers and
    // not those of the stage's usual platform side.
    auto* worker = new (core->gc) WorkerPlatformStage(&list(), toplevelOfPlayer);
    keep(Atom(worker));
    auto* stageObject = static_cast<StageObject*>(atomObject(stage));
    EXPECT_FALSE(worker->supportsOrientationChange());
    EXPECT_EQ(textOf(worker->getDeviceOrientation()), "default");
    EXPECT_FALSE(worker->getAutoOrients());
    // The supported orientations are a null pointer and not an empty list, whereas the stage
    // videos below are a real list of length 0.
    EXPECT_EQ(worker->getSupportedOrientations(), nullptr);
    EXPECT_FALSE(worker->allowsFullScreen());
    EXPECT_FALSE(worker->isWmodeGPU());
    ScriptObject* videos = worker->getStageVideos(stageObject);
    EXPECT_EQ(core->toInt32(get(videos->toAtom(), "length")), 0);
    EXPECT_EQ(worker->getStageVideos(stageObject), videos) << "made once and kept";
    // Even "normal" is refused, which the player's own stage accepts from remote code. Both names
    // are valid, so error 3200 is about the worker and not about the name.
    for (const char* name : {"normal", "fullScreen"}) {
        const Raised error =
            raised([&] { worker->setDisplayState(stageObject, core->internStringLatin1(name)); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << name;
        EXPECT_EQ(error.errorId, 3200) << name;
    }
}

}  // namespace
}  // namespace Quenvar
