/*
 * Tests how a PlayerToplevel is made, shared and used by movies: name lookups, the calling movie,
 * argument checks, and the conversion of values to and from script objects. Most tests begin with
 * movieAt, which gives a movie at a URL, and then toplevelOf, which gives the toplevel of that
 * movie's security domain. Lookups also need the movie's DomainEnv from playerCore, because the
 * same toplevel is asked on behalf of a given domain. Expected errors are caught with raised,
 * which hands back the class, id and message. Where a success must be told from an error, attempt
 * is used instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/geom/ColorTransformObject.h"
#include "api/geom/RectangleObject.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/player/PlayerCoreWorld.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/runtime/MethodFrame.h"

using coreplayer::CorePlayer;
using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;
using coreplayer::ScriptPlayer;

namespace Quenvar {
namespace {

namespace Api = abcblock::Api;

// The world's helpers work in the last toplevel made.
class PlayerToplevelTest : public PlayerCoreWorld {
protected:
    // Gives the interned string, so equal texts are one String object here. The test that needs a
    // string outside the intern table has to build it by hand.
    String* string(const char* text) { return core->internStringLatin1(text); }
    // Expects a name with a single namespace. textOf reads atoms, so the URI string is turned into
    // one first.
    std::string namespaceOf(const Multiname& name) { return textOf(name.getNamespace()->getURI()->toAtom()); }
};

TEST_F(PlayerToplevelTest, MoviesOfOneSecurityDomainShareAToplevelAndOnlyTheFirstMakesTheStage) {
    ScriptPlayer* first = movieAt("app://game/main.swf");
    ScriptPlayer* sameDomain = movieAt("app://game/level.swf");
    ScriptPlayer* otherDomain = movieAt("app://other/main.swf");
    // Three movies exist by now and there is still no stage, so making a movie is not what creates
    // it. This check must stay ahead of the first toplevelOf call.
    EXPECT_EQ(playerCore->stage(), nullptr);
    PlayerToplevel* shared = toplevelOf(first);
    ASSERT_NE(shared, nullptr);
    ScriptObject* stage = playerCore->stage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(toplevelOf(sameDomain), shared);
    // Asking the core directly must give the same object as the helper, with no second toplevel
    // made for a movie of a known domain.
    EXPECT_EQ(playerCore->getToplevelForMovie(sameDomain), shared);
    PlayerToplevel* other = toplevelOf(otherDomain);
    EXPECT_NE(other, shared);
    EXPECT_EQ(playerCore->stage(), stage);
    // The toplevel stays tied to the movie it was made for, even after level.swf has been answered
    // with it.
    EXPECT_EQ(shared->getScriptPlayer(), first);
    EXPECT_EQ(playerCore->domainEnvForMovie(sameDomain), playerCore->domainEnvForMovie(first));
    EXPECT_NE(playerCore->domainEnvForMovie(otherDomain), playerCore->domainEnvForMovie(first));
}

TEST_F(PlayerToplevelTest, AMovieWithoutASecurityContextHasNoToplevel) {
    // Made directly instead of through movieAt, so the movie has no URL and no security context
    // from which a domain could be found.
    ScriptPlayer* movie = ScriptPlayer::create(player.get());
    keep(Atom(movie));
    EXPECT_EQ(playerCore->getToplevelForMovie(movie), nullptr);
    // A null movie gets the same quiet null answer as one without a context.
    EXPECT_EQ(playerCore->getToplevelForMovie(nullptr), nullptr);
}

// The core makes the Stage without its constructor; a script cannot make one
// (ArgumentError 2012), and what it inherits of the event dispatcher is there.
TEST_F(PlayerToplevelTest, TheStageIsMadeByTheCoreAloneWithoutItsConstructor) {
    // Needed before the stage is read below, since the stage only comes into being with the first
    // toplevel.
    PlayerToplevel* toplevel = toplevelOf(movieAt("app://game/main.swf"));
    ClassClosure* stageClass = toplevel->apiClassAt(Api::vantor_display_Stage::classIndex);
    ScriptObject* stage = playerCore->stage();
    EXPECT_TRUE(stageClass->isType(stage->toAtom()));
    EXPECT_TRUE(
        toplevel->apiClassAt(Api::vantor_events_EventDispatcher::classIndex)->isType(stage->toAtom()));
    // The same class that the stage is an instance of refuses an ordinary construction, so the
    // core must not make the stage through newInstance.
    const Raised error = raised([&] { stageClass->newInstance(); });
    EXPECT_EQ(error.errorId, int32_t(ErrorId::CannotInstantiate));
}

// The library lies in a child of the builtin domain: the movie's domain sees both.
TEST_F(PlayerToplevelTest, AMoviesDomainSeesTheLibraryAndTheBuiltins) {
    ScriptPlayer* movie = movieAt("app://game/main.swf");
    PlayerToplevel* toplevel = toplevelOf(movie);
    DomainEnv* movieEnv = playerCore->domainEnvForMovie(movie);
    ClassClosure* event = toplevel->apiClassAt(Api::vantor_events_Event::classIndex);
    ASSERT_NE(event, nullptr);
    // The dotted and the double-colon spelling must both end at the class object that the class
    // index gives, not at a second copy of it.
    EXPECT_EQ(toplevel->getClassByNameInDomain(movieEnv, string("vantor.events.Event")), event);
    EXPECT_EQ(toplevel->getClassByNameInDomain(movieEnv, string("vantor.events::Event")), event);
    // Array comes from the builtins, yet it is found through the same movie environment as the
    // library's Event.
    EXPECT_EQ(toplevel->getClassByNameInDomain(movieEnv, string("Array")), classById(Toplevel::kArrayClass));
    EXPECT_EQ(toplevel->builtinClassAt(PlayerToplevel::kSecurityErrorClass),
              toplevel->getClassByNameInDomain(movieEnv, string("SecurityError")));
}

TEST_F(PlayerToplevelTest, QualifiedNamesSplitAtTheLastDoubleColonElseAtTheLastDot) {
    PlayerToplevel* toplevel = toplevelOf(movieAt("app://game/main.swf"));
    // The double colon is looked for first: "a::b.Ball" gives URI "a" and local name "b.Ball",
    // although a dot comes later. With two double colons the last one splits, so "a::b::Ball"
    // gives "a::b" and "Ball". "Ball" has neither and gets an empty URI.
    struct Case {
        const char* name;
        const char* uri;
        const char* local;
    };
    for (const Case& c :
         {Case{"a.b.Ball", "a.b", "Ball"}, Case{"a::b.Ball", "a", "b.Ball"}, Case{"Ball", "", "Ball"},
          Case{"a::b::Ball", "a::b", "Ball"}, Case{"x.y::z", "x.y", "z"}}) {
        // A fresh name for each case, so nothing left by the previous parse can make the flags
        // below look right.
        Multiname parsed;
        toplevel->parseQualifiedName(string(c.name), parsed);
        EXPECT_EQ(namespaceOf(parsed), c.uri) << c.name;
        EXPECT_EQ(textOf(parsed.getName()->toAtom()), c.local) << c.name;
        EXPECT_TRUE(parsed.isQName()) << c.name;
        EXPECT_FALSE(parsed.isAttribute()) << c.name;
    }
    // A bare name is public at the version a found URI gets, so it sees the top-level names a
    // movie's blocks define as a qualified name sees their packaged ones.
    Multiname bare;
    Multiname qualified;
    toplevel->parseQualifiedName(string("Ball"), bare);
    toplevel->parseQualifiedName(string("a.b.Ball"), qualified);
    EXPECT_EQ(bare.getNamespace()->getKind(), Namespace::kPublic);
    EXPECT_EQ(bare.getNamespace()->getApiVersionRank().value,
              qualified.getNamespace()->getApiVersionRank().value);
    // Compares the namespace objects themselves, not their URIs: the bare name must carry the very
    // object the core hands out for the public namespace at that version rank.
    EXPECT_EQ(bare.getNamespace(), core->getVersionedNamespace(
                                       core->publicNamespace, qualified.getNamespace()->getApiVersionRank()));
}

TEST_F(PlayerToplevelTest, DefinitionLookupsApplyVectorNamesAndRaiseByTheirRules) {
    ScriptPlayer* movie = movieAt("app://game/main.swf");
    PlayerToplevel* toplevel = toplevelOf(movie);
    DomainEnv* env = playerCore->domainEnvForMovie(movie);
    ScriptObject* vector = toplevel->builtinClassAt(PlayerToplevel::kVectorClass);
    // Type arguments are looked up as definitions first, since applyTypeArgs takes a count and a
    // pointer to atoms; here one atom is passed by its address.
    Atom intType = toplevel->getDefinitionInDomain(env, string("int"));
    Atom stringType = toplevel->getDefinitionInDomain(env, string("String"));
    // The atoms must be identical, so applying the same argument to Vector twice has to give one
    // class, not two equal ones.
    EXPECT_EQ(toplevel->getDefinitionInDomain(env, string("Vector.<int>")),
              vector->applyTypeArgs(1, &intType));
    EXPECT_EQ(toplevel->getDefinitionInDomain(env, string("__AS3__.vec::Vector.<String>")),
              vector->applyTypeArgs(1, &stringType));
    // When withEnvironment is false a null environment is passed, which has an error id of its own
    // even for a name as common as Array.
    struct Failure {
        const char* name;
        bool withEnvironment;
        int32_t errorId;
        int classId;
    };
    // An unclosed "Vector.<int" ends in the same undefined-name error as a missing class, and so
    // does an unknown type argument. A null name is the one row that is an ArgumentError.
    for (const Failure& f :
         {Failure{"Vector.<int", true, ErrorId::VariableNotDefined, Toplevel::kReferenceErrorClass},
          Failure{"NoSuchThing", true, ErrorId::VariableNotDefined, Toplevel::kReferenceErrorClass},
          Failure{"Vector.<NoSuchThing>", true, ErrorId::VariableNotDefined, Toplevel::kReferenceErrorClass},
          Failure{"Array", false, coreplayer::PlayerErrorId::DefinitionNotFound,
                  Toplevel::kReferenceErrorClass},
          Failure{nullptr, true, ErrorId::NullArgument, Toplevel::kArgumentErrorClass}}) {
        SCOPED_TRACE(f.name ? f.name : "null");
        const Raised error = raised([&] {
            toplevel->getDefinitionInDomain(f.withEnvironment ? env : nullptr,
                                            f.name ? string(f.name) : nullptr);
        });
        EXPECT_EQ(error.errorId, f.errorId);
        EXPECT_EQ(error.classId, f.classId);
    }
    // The class lookup reports a name that yields no class with ClassNotFound, where the
    // definition lookup above uses VariableNotDefined. The message has to include the name asked
    // for.
    const Raised notAClass =
        raised([&] { toplevel->getClassByNameInDomain(env, string("vantor.utils.getTimer")); });
    EXPECT_EQ(notAClass.errorId, int32_t(ErrorId::ClassNotFound));
    EXPECT_NE(notAClass.message.find("getTimer"), std::string::npos) << notAClass.message;
}

TEST_F(PlayerToplevelTest, HasDefinitionAnswersFalseForEveryError) {
    ScriptPlayer* movie = movieAt("app://game/main.swf");
    PlayerToplevel* toplevel = toplevelOf(movie);
    DomainEnv* env = playerCore->domainEnvForMovie(movie);
    struct Case {
        const char* name;
        bool defined;
    };
    // The package in front of Vector counts too: "no.such::Vector.<int>" is false although int is
    // a good argument. "Vector.<NoSuch>" raises in getDefinitionInDomain but must only answer
    // false here.
    for (const Case& c : {Case{"vantor.events.Event", true}, Case{"Vector.<int>", true},
                          Case{"__AS3__.vec::Vector.<String>", true}, Case{"Vector.<NoSuch>", false},
                          Case{"no.such::Vector.<int>", false}, Case{"NoSuch", false}})
        EXPECT_EQ(toplevel->hasDefinitionInDomain(env, string(c.name)), c.defined) << c.name;
    // A missing environment, an error for getDefinitionInDomain, is false here even though Array
    // exists.
    EXPECT_FALSE(toplevel->hasDefinitionInDomain(nullptr, string("Array")));
}

TEST_F(PlayerToplevelTest, TheCallerIsTheRunningCodeContextsMovieAndWithoutOneASecurityError) {
    ScriptPlayer* movie = movieAt("app://game/main.swf");
    PlayerToplevel* toplevel = toplevelOf(movie);
    // No method frame has been entered yet, so there is no running code to name a caller. The
    // checks down to the frame below depend on that.
    const Raised error = raised([&] { toplevel->getCallerScriptPlayer(); });
    EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::NoActiveSecurityContext);
    EXPECT_NE(error.message.find("No active security context."), std::string::npos) << error.message;
    EXPECT_EQ(raised([&] { toplevel->getCallerDomainEnv(); }).errorId,
              coreplayer::PlayerErrorId::NoActiveSecurityContext);
    // Without a caller this lookup answers null, while the two caller queries above raise.
    EXPECT_EQ(toplevel->getDefinitionByName(string("Array")), kNullObjectAtom);
    // Puts the toplevel's code context on the frame stack until the test ends. From here on the
    // caller is the movie, so the checks without a caller cannot be moved below this line.
    MethodFrameScope frame(core, toplevel->getCodeContext());
    EXPECT_EQ(toplevel->getCallerScriptPlayer(), movie);
    EXPECT_EQ(toplevel->getCallerSecurityContext(), movie->securityContext);
    EXPECT_EQ(toplevel->getCallerDomainEnv(), toplevel->getCodeContext()->domainEnv());
    EXPECT_EQ(toplevel->getDefinitionByName(string("Array")), classById(Toplevel::kArrayClass)->toAtom());
}

TEST_F(PlayerToplevelTest, TheAppGlobalObjectIsAPlainObjectAndTheClipboardClassIsAnswered) {
    PlayerToplevel* toplevel = toplevelOf(movieAt("app://game/main.swf"));
    ClassClosure* clipboard = playerCore->createAppGlobalObject(toplevel, toplevel->getCodeContext());
    // The return value is the Clipboard class, not the object just made; that object is read from
    // the core afterwards.
    EXPECT_EQ(clipboard, toplevel->apiClassAt(Api::vantor_desktop_Clipboard::classIndex));
    ASSERT_NE(playerCore->appGlobalObject(), nullptr);
    // Sharing the instance vtable of Object shows that the object is a direct Object and not of a
    // subclass.
    EXPECT_EQ(playerCore->appGlobalObject()->vtable(), classById(Toplevel::kObjectClass)->ivtable());
}

// Each check passes at its boundary and raises its error class, id and arguments past it.
TEST_F(PlayerToplevelTest, ArgumentChecksRaiseTheirErrorsWithTheirArguments) {
    PlayerToplevel* tl = toplevelOf(movieAt("app://game/main.swf"));
    // The null name ends the table. Looking up the value 3 has to run through both entries and
    // stop there before it raises.
    static const PlayerToplevel::EnumName kinds[] = {{"one", 1}, {"two", 2}, {nullptr, 0}};
    // This table is keyed by constant numbers instead of by text, and a zero constant ends it.
    static const PlayerToplevel::EnumConstant modes[] = {{PlayerToplevel::kFirstBlendModeConstant + 1, 7},
                                                         {0, 0}};
    int probe = 0;
    // The text is searched for inside the message, so a row may give only its beginning, as
    // "Parameter kind" does.
    struct Case {
        const char* what;
        std::function<void()> check;
        int classId;  // -1: passes
        int32_t errorId;
        const char* text;
    };
    using coreplayer::PlayerErrorId::InvalidEnumeration;
    // Each rule is tried on both sides of its limit where it has one: a count of 0 passes and -1
    // raises, 2 arguments of 2 pass and 1 of 2 raises. A null name is a TypeError, while an
    // unknown one is an ArgumentError. Blend names are case-sensitive, so "NORMAL" is refused.
    const Case cases[] = {
        {"non-null", [&] { tl->checkNullArgument(&probe, "target"); }, -1, 0, ""},
        {"null", [&] { tl->checkNullArgument(nullptr, "target"); }, Toplevel::kTypeErrorClass, 2007,
         "Parameter target must be non-null."},
        {"zero", [&] { tl->checkNonNegative(0, "count"); }, -1, 0, ""},
        {"negative", [&] { tl->checkNonNegative(-1, "count"); }, Toplevel::kRangeErrorClass, 2027,
         "Parameter count must be a non-negative number; got -1."},
        {"enough", [&] { tl->checkArgumentCount(2, 2); }, -1, 0, ""},
        {"too few", [&] { tl->checkArgumentCount(1, 2); }, Toplevel::kArgumentErrorClass, 2001,
         "Too few arguments were specified; got 1, 2 expected."},
        {"upper-case blend", [&] { tl->toBlendMode(string("NORMAL")); }, Toplevel::kArgumentErrorClass,
         InvalidEnumeration, "Parameter blendMode must be one of the accepted values."},
        {"unnamed value", [&] { tl->enumValueToString(kinds, "kind", 3); }, Toplevel::kArgumentErrorClass,
         InvalidEnumeration, "Parameter kind must be"},
        {"null name", [&] { tl->enumStringToValue(kinds, "kind", nullptr); }, Toplevel::kTypeErrorClass, 2007,
         "Parameter kind must be non-null."},
        {"unknown name", [&] { tl->enumStringToValue(kinds, "kind", string("three")); },
         Toplevel::kArgumentErrorClass, InvalidEnumeration, "Parameter kind"},
        {"unknown constant", [&] { tl->enumConstantToValue(modes, "mode", string("layer")); },
         Toplevel::kArgumentErrorClass, InvalidEnumeration, "Parameter mode"},
        {"floats of a non-array",
         [&] {
             // The text "1,2" looks like a list but is a String, and it must be refused by type
             // rather than split into numbers.
             float out[2];
             tl->arrayToFloats(string("1,2")->toAtom(), out, 2);
         },
         Toplevel::kArgumentErrorClass, 2005, "Parameter 0 is of the incorrect type. Should be type Array."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passing rows go through attempt, which reports whether anything was thrown. It wants an
        // atom back, so the lambda returns undefined after the check.
        if (c.classId < 0) {
            const Outcome outcome = attempt([&] {
                c.check();
                return kUndefinedAtom;
            });
            EXPECT_FALSE(outcome.threw) << outcome.error.message;
            continue;
        }
        const Raised error = raised(c.check);
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_NE(error.message.find(c.text), std::string::npos) << error.message;
    }
}

TEST_F(PlayerToplevelTest, ConversionsAnswerByIdentityOfConstantsAndFillPastTheArraysEnd) {
    PlayerToplevel* tl = toplevelOf(movieAt("app://game/main.swf"));
    static const PlayerToplevel::EnumName kinds[] = {{"one", 1}, {"two", 2}, {nullptr, 0}};
    static const PlayerToplevel::EnumConstant modes[] = {{PlayerToplevel::kFirstBlendModeConstant + 1, 7},
                                                         {0, 0}};
    // A valid name can map to 0, so a caller cannot take 0 from toBlendMode as a sign of failure.
    EXPECT_EQ(tl->toBlendMode(string("opaque")), 0);
    EXPECT_EQ(tl->toBlendMode(string("normal")), 1);
    EXPECT_EQ(tl->toBlendMode(string("shader")), 15);
    EXPECT_EQ(textOf(tl->enumValueToString(kinds, "kind", 2)->toAtom()), "two");
    EXPECT_EQ(tl->enumStringToValue(kinds, "kind", string("one")), 1);
    // Joining two new strings gives a "normal" that is a different object from the interned one.
    // It must still match its constant and give 7, the value in the modes table, not the 1 that
    // toBlendMode answers.
    String* notInterned = String::concatStrings(core->newStringLatin1("nor"), core->newStringLatin1("mal"));
    EXPECT_EQ(tl->enumConstantToValue(modes, "mode", notInterned), 7);
    ArrayObject* numbers =
        atomObject(construct(classById(Toplevel::kArrayClass)->toAtom(),
                             {core->doubleToAtom(1.5), core->doubleToAtom(2), core->doubleToAtom(3)}))
            ->asArray();
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(PlayerToplevel::asArray(numbers->toAtom()), numbers);
    // asArray answers a null pointer for the null atom instead of raising, so its callers have to
    // test the result.
    EXPECT_EQ(PlayerToplevel::asArray(kNullObjectAtom), nullptr);
    // Filled with 9 beforehand so that untouched slots would show. The array has 3 elements and 5
    // are asked for, so the last two floats must be written as 0.
    float out[5] = {9, 9, 9, 9, 9};
    tl->arrayToFloats(numbers->toAtom(), out, 5);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{1.5f, 2, 3, 0, 0}));
    EXPECT_EQ(textOf(tl->toStringOrXMLString(core->doubleToAtom(4))->toAtom()), "4");
}

// What the builders make is what a script reads, and the conversions give back what went
// in.
TEST_F(PlayerToplevelTest, ValueBuildersMakeGeometryObjectsThatScriptsAndConversionsRead) {
    PlayerToplevel* tl = toplevelOf(movieAt("app://game/main.swf"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    using Channel = Zunder::ColorTransform::Channel;
    // Multipliers are kept in 256ths and offsets as they are: 384 reads as 1.5, 128 as 0.5 and
    // -256 as -1 in the script object. The values include a negative multiplier and a negative
    // offset to check that signs survive.
    Zunder::ColorTransform record;
    record.pairs[Channel::kAlpha] = {128, -5};
    record.pairs[Channel::kRed] = {384, 20};
    record.pairs[Channel::kGreen] = {0, 255};
    record.pairs[Channel::kBlue] = {-256, 0};
    // Called after the last pair is set, because the flags are worked out from the pairs and are
    // compared at the end of the test.
    record.updateFlags();
    Zunder::MATRIX matrix;
    // Comes before setA, since setting the identity afterwards would overwrite the 2.5.
    matrix.setFixedIdentity();
    matrix.setA(2.5);
    // Translations are kept in twentieths of a pixel: 200 becomes tx=10 and -30 becomes ty=-1.5.
    matrix.tx = 200;
    matrix.ty = -30;
    struct Case {
        const char* what;
        std::function<Atom()> build;
        const char* text;
    };
    const Case cases[] = {
        {"createRectangle", [&] { return tl->createRectangle(1, -2, 3, -4); }, "(x=1, y=-2, w=3, h=-4)"},
        {"createRectangle at the integer limits",
         [&] { return tl->createRectangle(INT32_MIN, INT32_MAX, 0, 0); },
         "(x=-2147483648, y=2147483647, w=0, h=0)"},
        {"createRectangleFromBounds",
         [&] {
             // The bounds are in the order left, top, right, bottom, and the size is their
             // difference: 4 - 1.5 = 2.5 wide and 7 - 2 = 5 high.
             return tl->createRectangleFromBounds({1.5, 2, 4, 7});
         },
         "(x=1.5, y=2, w=2.5, h=5)"},
        {"createRectangleFromBounds of NaN and infinite bounds",
         [&] {
             // Infinity minus NaN is NaN, so the width is NaN while the height stays 1e12. Neither
             // bound may be clamped or cause an error.
             return tl->createRectangleFromBounds({nan, 0, infinity, 1e12});
         },
         "(x=NaN, y=0, w=NaN, h=1000000000000)"},
        {"createPoint", [&] { return tl->createPoint(nan, -infinity); }, "(x=NaN, y=-Infinity)"},
        {"createColorTransform", [&] { return tl->createColorTransform(record); },
         "(redMultiplier=1.5, greenMultiplier=0, blueMultiplier=-1, alphaMultiplier=0.5, redOffset=20, "
         "greenOffset=255, blueOffset=0, alphaOffset=-5)"},
        {"createMatrix", [&] { return tl->createMatrix(matrix); }, "(a=2.5, b=0, c=0, d=1, tx=10, ty=-1.5)"},
    };
    for (const Case& row : cases) {
        const Outcome built = attempt(row.build);
        // Stops the test on a failed build, as there would be no object on which to call toString.
        ASSERT_FALSE(built.threw) << row.what << ": " << built.error.message;
        EXPECT_EQ(textOf(call(built.value, "toString")), row.text) << row.what;
    }

    const Atom rectangle = keep(tl->createRectangle(1, -2, 3, -4));
    // The cast is unchecked and relies on createRectangle giving a RectangleObject.
    const Zunder::SRECT edges = static_cast<RectangleObject*>(atomObject(rectangle))->toSRECT();
    // The edges are position plus size, 1 + 3 = 4 and -2 + -4 = -6. A negative height is not
    // normalised, so ymax may lie below ymin.
    EXPECT_EQ(std::vector<int32_t>({edges.xmin, edges.xmax, edges.ymin, edges.ymax}),
              std::vector<int32_t>({1, 4, -2, -6}));
    const Atom transform = keep(tl->createColorTransform(record));
    Zunder::ColorTransform readBack;
    static_cast<ColorTransformObject*>(atomObject(transform))->toColorTransform(readBack);
    // Compares the raw words, so each multiplier and offset must come back exactly: 1.5 in the
    // script object has to return as 384.
    EXPECT_EQ(std::vector<uint32_t>(readBack.words, readBack.words + 4),
              std::vector<uint32_t>(record.words, record.words + 4));
    EXPECT_EQ(readBack.flags, record.flags);
}

}  // namespace
}  // namespace Quenvar
