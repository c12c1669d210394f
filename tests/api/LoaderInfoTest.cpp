// The LoaderInfo of a root movie: the variables of the movie's query and of its host
// reach `parameters`, and every read gives a copy of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display/LoaderInfoObject.h"
#include "player/core/CorePlayer.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

class LoaderInfoTest : public PlayerStageWorld<> {
protected:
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

}  // namespace
}  // namespace Quenvar
