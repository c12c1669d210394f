// Variables that reach a movie as text: the query of its URL (decoded pair by pair,
// re-applied with every chunk for version-8 movies) and the host's variables of the
// root movie, used once.
#include <gtest/gtest.h>

#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

class VariablePlayer : public RecordingPlayer {
public:
    std::vector<std::string> sets;
    std::vector<std::string> clickTags;
    void setMovieVariable(ScriptPlayer* movie, const std::string& name, const std::string& value) override {
        sets.push_back(name + "=" + value);
        CorePlayer::setMovieVariable(movie, name, value);
    }
    void clickTagReceived(const std::string& text) override { clickTags.push_back(text); }
};

struct VariableMovie {
    VariablePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);

    explicit VariableMovie(const std::string& url) {
        player.rootMovie = &movie;
        movie.url = url;
    }
    void feed(int version, size_t chunk = 0) {
        MovieOptions options;
        options.version = version;
        Bytes file =
            movieFile(concat({shapeTag(1), shapeTag(2), shapeTag(3), showFrame(), endTag()}), options);
        for (size_t at = 0; at < file.size();) {
            size_t n = chunk == 0 ? file.size() : std::min(chunk, file.size() - at);
            movie.onStreamData(file.data() + at, static_cast<int32_t>(n));
            at += n;
        }
        movie.onStreamComplete();
    }
    std::string parameters() const {
        std::string text;
        for (const auto& [name, value] : movie.parameters) text += name + "=" + value + ";";
        return text;
    }
};

}  // namespace

TEST(MovieVariables, TheQueryIsDecodedPairByPairUpToTheFragment) {
    struct Case {
        const char* url;
        const char* parameters;
    };
    for (auto [url, parameters] : {
             Case{"http://host/m.swf?p=1&q=2#r=3", "p=1;q=2;"},
             Case{"http://host/m.swf?a=%41%2x+b&=skipped&lone&a=again", "a=again;lone=;"},
             Case{"http://host/m.swf?text=caf%E9", "text=caf\xE9;"},
             Case{"http://host/m.swf?text=caf%E9&useCodepage=true", "text=caf\xC3\xA9;useCodepage=true;"},
             Case{"http://host/m.swf#frag?p=1", ""},
             Case{"http://host/m.swf", ""},
             Case{"http://host/m.swf?resourceModuleURLs=x&keep=1", "keep=1;"},
         }) {
        VariableMovie loaded(url);
        loaded.feed(10);
        EXPECT_EQ(loaded.parameters(), parameters) << url;
    }
}

TEST(MovieVariables, AVersion8MovieAppliesItsQueryAgainWithEveryChunk) {
    for (int version : {8, 9}) {
        VariableMovie loaded("http://host/m.swf?p=1");
        loaded.feed(version, 7);
        long applied = std::count(loaded.player.sets.begin(), loaded.player.sets.end(), "p=1");
        if (version == 8) {
            EXPECT_GT(applied, 1) << version;
        } else {
            EXPECT_EQ(applied, 1) << version;
        }
        EXPECT_EQ(loaded.parameters(), "p=1;") << version;
    }
}

TEST(MovieVariables, TheHostVariablesReachTheRootMovieOnce) {
    VariableMovie loaded("");
    loaded.player.hostVariables = "level=3&name=ann";
    loaded.feed(10, 5);
    EXPECT_EQ(loaded.parameters(), "level=3;name=ann;");
    EXPECT_EQ(std::count(loaded.player.sets.begin(), loaded.player.sets.end(), "level=3"), 1);
    EXPECT_EQ(loaded.player.getHostVariables(), nullptr);

    VariableMovie preload("");
    preload.player.hostVariables = "level=3";
    preload.movie.loadFlags = ScriptPlayer::kPreloadLoad;
    preload.feed(10);
    EXPECT_EQ(preload.parameters(), "");
}

TEST(MovieVariables, AClickTagNameHandsTheWholeTextToTheListeners) {
    struct Case {
        const char* query;
        bool clickTag;
    };
    for (auto [query, clickTag] : {Case{"clickTAG=http%3A%2F%2Fa", true}, Case{"x=1&clicktag=2", true},
                                   Case{"x=1;clickTag=2", true}, Case{"myclicktag=1", false}}) {
        VariableMovie loaded(std::string("http://host/m.swf?") + query);
        loaded.feed(10);
        EXPECT_EQ(loaded.player.clickTags.size(), clickTag ? 1u : 0u) << query;
        if (clickTag && !loaded.player.clickTags.empty()) {
            EXPECT_EQ(loaded.player.clickTags[0], query);
        }
    }
}
