// The LoaderInfo of a root movie: the variables of the movie's query and of its host
// reach `parameters`, and every read gives a copy of its own; its bytes, sizes, versions
// and content type, before and after the content is ready.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display/LoaderInfoObject.h"
#include "api/system/SandboxBridge.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

namespace PlayerErrorId = coreplayer::PlayerErrorId;

class LoaderInfoTest : public PlayerStageWorld<> {
protected:
    double numberOf(Atom object, const char* property) { return core->toNumber(get(object, property)); }
    Atom rootLoaderInfo(int32_t version, const std::string& url, const std::string& hostVariables) {
        player->hostVariables = hostVariables;
        swfwriter::MovieDescription movie;
        movie.version = version;
        movie.frameSize = swfwriter::Rect{0, 2000, 0, 2000};
        movie.frames.push_back({});
        coreplayer::ScriptPlayer* root = loadRootMovie(*this, *player, swfwriter::writeMovie(movie), url);
        LoaderInfoObject* info = rootLoaderInfoOf(root, toplevel);
        return info ? keep(info->toAtom()) : kNullObjectAtom;
    }
};

TEST_F(LoaderInfoTest, TheRootMoviesQueryAndHostVariablesAreItsParameters) {
    for (int32_t version : {8, 10}) {
        const Atom info =
            rootLoaderInfo(version, "file:///game/movie.swf?a=1&b=two%20words#c=no", "host=yes");
        ASSERT_NE(info, kNullObjectAtom);
        const Atom parameters = get(info, "parameters");
        EXPECT_EQ(textOf(get(parameters, "a")), "1") << version;
        EXPECT_EQ(textOf(get(parameters, "b")), "two words") << version;
        EXPECT_EQ(textOf(get(parameters, "host")), "yes") << version;
        EXPECT_EQ(get(parameters, "c"), kUndefinedAtom) << "the fragment is no query";
        set(parameters, "a", text("changed"));
        const Atom again = get(info, "parameters");
        EXPECT_NE(again, parameters) << "each read is a copy";
        EXPECT_EQ(textOf(get(again, "a")), "1");
    }
    const Atom bare = rootLoaderInfo(10, "file:///game/plain.swf", "");
    EXPECT_EQ(textOf(call(get(bare, "parameters"), "toString")), "[object Object]");
}

// Sizes and SWF properties answer only once the content is ready: 2099 before. The size
// is the frame's right and bottom edges, the left and top edges not taken off (a frame
// from x 200 to 11010 twips is 550 pixels wide). "init" comes with readiness, once.
TEST_F(LoaderInfoTest, AMoviesSizesAndVersionsAnswerOnceItIsReady) {
    swfwriter::MovieDescription movie;
    movie.version = 12;
    movie.frameSize = swfwriter::Rect{200, 11010, 100, 8019};
    movie.frameRate = 30 * 256 + 128;
    movie.frames.push_back({});
    const std::vector<uint8_t> file = swfwriter::writeMovie(movie);
    coreplayer::ScriptPlayer* root = loadRootMovie(*this, *player, file, "file:///game/sized.swf");
    LoaderInfoObject* native = rootLoaderInfoOf(root, toplevel);
    ASSERT_NE(native, nullptr);
    const Atom info = keep(native->toAtom());
    call(info, "addEventListener", {text("init"), listeners->listener("a")});

    EXPECT_EQ(numberOf(info, "bytesLoaded"), int32_t(file.size()));
    EXPECT_TRUE(isNullOrUndefinedAtom(get(info, "contentType"))) << "null until known";
    const char* const readyOnly[] = {"width", "height", "swfVersion", "actionScriptVersion", "frameRate"};
    for (const char* name : readyOnly)
        EXPECT_EQ(raised([&] { get(info, name); }).errorId, PlayerErrorId::NotSufficientlyLoaded) << name;
    EXPECT_TRUE(Listeners::calls().empty());

    native->markReady();
    EXPECT_EQ(Listeners::calls().size(), 1u) << "one init";
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"init"}));
    EXPECT_EQ(numberOf(info, "width"), 550);
    EXPECT_EQ(numberOf(info, "height"), 400);
    EXPECT_EQ(numberOf(info, "swfVersion"), 12);
    EXPECT_EQ(numberOf(info, "actionScriptVersion"), 2) << "no script attribute";
    EXPECT_EQ(numberOf(info, "frameRate"), 30.5);
    EXPECT_EQ(textOf(get(info, "contentType")), "application/x-brindle-vantor");
    EXPECT_EQ(numberOf(info, "bytesLoaded"), int32_t(file.size()));
}

// An image is no movie: once ready its SWF properties raise 2098, its sizes answer.
TEST_F(LoaderInfoTest, AnImagesSwfPropertiesRaiseOnceReady) {
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                      13,   'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                                      0,    1,   8,   6,   0,    0,    0,    0x1F, 0x15, 0xC4, 0x89};
    coreplayer::ScriptPlayer* root = loadRootMovie(*this, *player, png, "file:///game/dot.png");
    ASSERT_EQ(root->contentKind, uint32_t(coreplayer::ScriptPlayer::kPngContent));
    LoaderInfoObject* native = rootLoaderInfoOf(root, toplevel);
    ASSERT_NE(native, nullptr);
    const Atom info = keep(native->toAtom());
    EXPECT_EQ(raised([&] { get(info, "swfVersion"); }).errorId, PlayerErrorId::NotSufficientlyLoaded);
    native->markReady();
    for (const char* name : {"swfVersion", "actionScriptVersion", "frameRate"})
        EXPECT_EQ(raised([&] { get(info, name); }).errorId, PlayerErrorId::NotASwfFile) << name;
    EXPECT_EQ(numberOf(info, "width"), 0);
}

// A root movie has no loader: both sides are the calling code's, so the URLs are the
// caller's and the two sides are of one domain, once ready.
TEST_F(LoaderInfoTest, WithoutALoaderBothSidesAreTheCallers) {
    swfwriter::MovieDescription movie;
    movie.frames.push_back({});
    coreplayer::ScriptPlayer* root =
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "file:///game/root.swf");
    LoaderInfoObject* native = rootLoaderInfoOf(root, toplevel);
    ASSERT_NE(native, nullptr);
    const Atom info = keep(native->toAtom());
    coreplayer::PlayerCodeContext* caller = sandboxCodeContext(*this, *player, 2);
    MethodFrameScope frame(core, caller);
    EXPECT_EQ(textOf(get(info, "url")), caller->securityContext()->url);
    EXPECT_EQ(textOf(get(info, "loaderURL")), caller->securityContext()->url);
    EXPECT_EQ(raised([&] { get(info, "sameDomain"); }).errorId, PlayerErrorId::NotSufficientlyLoaded);
    native->markReady();
    EXPECT_EQ(get(info, "sameDomain"), kTrueAtom);
}

// A bridge goes to the context that set it as it is and to any other as a proxy; without
// a loader the parent side cannot set one; only null and objects are bridges.
TEST_F(LoaderInfoTest, BridgesReachOtherContextsOnlyThroughAProxy) {
    swfwriter::MovieDescription movie;
    movie.frames.push_back({});
    coreplayer::ScriptPlayer* root =
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "file:///game/root.swf");
    LoaderInfoObject* native = rootLoaderInfoOf(root, toplevel);
    ASSERT_NE(native, nullptr);
    const Atom info = keep(native->toAtom());
    const Atom offered = keep(construct(definition("Object")));
    set(offered, "score", number(7));
    {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, 2));
        EXPECT_EQ(get(info, "childSandboxBridge"), kNullObjectAtom);
        EXPECT_EQ(raised([&] { set(info, "parentSandboxBridge", offered); }).errorId,
                  PlayerErrorId::LoaderInfoPropertySetDenied);
        for (const Atom notABridge : {kUndefinedAtom, number(1), text("bridge")})
            EXPECT_EQ(raised([&] { set(info, "childSandboxBridge", notABridge); }).errorId,
                      ErrorId::InvalidParam);
        set(info, "childSandboxBridge", offered);
        EXPECT_EQ(get(info, "childSandboxBridge"), offered);
    }
    {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, 3));
        const Atom seen = get(info, "childSandboxBridge");
        ASSERT_TRUE(isObjectAtom(seen));
        EXPECT_NE(seen, offered);
        EXPECT_NE(dynamic_cast<SandboxBridgeObject*>(atomObject(seen)), nullptr);
        EXPECT_EQ(core->toInt32(get(seen, "score")), 7);
    }
    {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, 2));
        set(info, "childSandboxBridge", kNullObjectAtom);
        EXPECT_EQ(get(info, "childSandboxBridge"), kNullObjectAtom);
    }
}

}  // namespace
}  // namespace Quenvar
