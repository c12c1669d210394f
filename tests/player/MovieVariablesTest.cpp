// Variables that reach a movie as text: the query of its URL (decoded pair by pair,
// re-applied with every chunk for version-8 movies) and the host's variables of the
// root movie, used once.
#include <gtest/gtest.h>

#include "player/core/QueryStringDecoding.h"
#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

// Records what a movie does with variables that arrive as text, for the movie tests below.
// VariableMovie sets the URL, feeds a small file whole or in chunks, and leaves two traces to
// compare: the calls in sets and the final contents of movie.parameters. The number of
// applications shows in sets, because applying the same pair again leaves the parameters
// unchanged. The last two tests call the decoder directly, without a movie.
class VariablePlayer : public RecordingPlayer {
public:
    std::vector<std::string> sets;
    std::vector<std::string> clickTags;
    void setMovieVariable(ScriptPlayer* movie, const std::string& name, const std::string& value) override {
        sets.push_back(name + "=" + value);
        // Forwarding keeps the base behaviour, so a test can check the recorded calls and the
        // movie's parameters from the same run.
        CorePlayer::setMovieVariable(movie, name, value);
    }
    void clickTagReceived(const std::string& text) override { clickTags.push_back(text); }
};

struct VariableMovie {
    VariablePlayer player;
    // Declared after player because members are initialised in declaration order and create is
    // handed the player's address.
    ScriptPlayer& movie = *ScriptPlayer::create(&player);

    // The URL is set here, before any feed, because the query is taken from it while the data
    // arrives.
    explicit VariableMovie(const std::string& url) {
        player.rootMovie = &movie;
        movie.url = url;
    }
    // A chunk of 0 hands over the whole file in one call. Otherwise each call gets at most chunk
    // bytes and the last one what is left, so a 20-byte file with chunk 7 would arrive as 7, 7 and
    // 6.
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
    // Each pair ends in ";", so a name without a value shows as "lone=;" and a movie without
    // parameters as the empty string.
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
    // In the second URL the pair with an empty name is dropped, "lone" gets an empty value, and
    // the later "a" replaces the earlier one, leaving "a=again". %E9 stays the single byte E9
    // unless useCodepage=true appears, even after it; then it becomes the UTF-8 bytes C3 A9. A "?"
    // behind the "#" starts no query, and resourceModuleURLs is not passed on.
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
    // Versions 8 and 9 sit on either side of the change. Chunks of 7 bytes make the file arrive in
    // several calls, without which version 8 would have no chance to repeat itself.
    for (int version : {8, 9}) {
        VariableMovie loaded("http://host/m.swf?p=1");
        loaded.feed(version, 7);
        long applied = std::count(loaded.player.sets.begin(), loaded.player.sets.end(), "p=1");
        if (version == 8) {
            EXPECT_GT(applied, 1) << version;
        } else {
            EXPECT_EQ(applied, 1) << version;
        }
        // Repeated application must not pile up: the result is one "p" whichever version ran.
        EXPECT_EQ(loaded.parameters(), "p=1;") << version;
    }
}

TEST(MovieVariables, TheHostVariablesReachTheRootMovieOnce) {
    // With an empty URL there is no query, so every parameter seen here comes from the host's
    // text.
    VariableMovie loaded("");
    loaded.player.hostVariables = "level=3&name=ann";
    loaded.feed(10, 5);
    EXPECT_EQ(loaded.parameters(), "level=3;name=ann;");
    EXPECT_EQ(std::count(loaded.player.sets.begin(), loaded.player.sets.end(), "level=3"), 1);
    // The text is gone from the player after its first use, which is why the remaining 5-byte
    // chunks do not apply it again.
    EXPECT_EQ(loaded.player.getHostVariables(), nullptr);

    VariableMovie preload("");
    preload.player.hostVariables = "level=3";
    // The flag has to be set before the feed. A root movie loaded this way does not receive the
    // host's variables.
    preload.movie.loadFlags = ScriptPlayer::kPreloadLoad;
    preload.feed(10);
    EXPECT_EQ(preload.parameters(), "");
}

TEST(MovieVariables, AClickTagNameHandsTheWholeTextToTheListeners) {
    struct Case {
        const char* query;
        bool clickTag;
    };
    // The name matches in any letter case at the start of the text or after "&" or ";". The ";"
    // counts here although it does not separate pairs. In "myclicktag" the match lies inside a
    // longer name, and the search does not go on to the real clickTAG after it.
    for (auto [query, clickTag] : {Case{"clickTAG=http%3A%2F%2Fa", true}, Case{"x=1&clicktag=2", true},
                                   Case{"x=1;clickTag=2", true}, Case{"myclicktag=1", false},
                                   // Only the first "clicktag" is looked at.
                                   Case{"myclicktag=1&clickTAG=2", false}}) {
        VariableMovie loaded(std::string("http://host/m.swf?") + query);
        loaded.feed(10);
        EXPECT_EQ(loaded.player.clickTags.size(), clickTag ? 1u : 0u) << query;
        // EXPECT_EQ does not stop the test, so the emptiness check keeps the index below valid
        // when nothing was recorded. The text is compared with its escapes still in place: the
        // listener gets "http%3A%2F%2Fa", not the decoded address.
        if (clickTag && !loaded.player.clickTags.empty()) {
            EXPECT_EQ(loaded.player.clickTags[0], query);
        }
    }
}

TEST(MovieVariables, TheMovieVersionPicksTheDecoding) {
    struct Case {
        int version;
        const char* url;
        // A std::string rather than a char pointer, because one expected text contains a NUL. Its
        // explicit length 4 covers "n", "=", the NUL and ";"; without it the text would end after
        // "n=".
        std::string parameters;
    };
    // Two boundaries are tested. %00 becomes a NUL byte in version 8 but stays three characters in
    // version 9, and %E9 goes through the code page in version 5 but stays a raw byte in version
    // 6.
    for (const Case& c : {
             Case{8, "http://host/m.swf?n=%00", std::string("n=\0;", 4)},
             Case{9, "http://host/m.swf?n=%00", "n=%00;"},
             Case{5, "http://host/m.swf?text=caf%E9", "text=caf\xC3\xA9;"},
             Case{6, "http://host/m.swf?text=caf%E9", "text=caf\xE9;"},
         }) {
        VariableMovie loaded(c.url);
        loaded.feed(c.version);
        EXPECT_EQ(loaded.parameters(), c.parameters) << c.version << " " << c.url;
    }
}

TEST(QueryStringDecoding, EachUnitDecodesByModeAndVersion) {
    struct Case {
        std::string text;
        int32_t version;
        // keepNul leaves %00 as text even in version 8. uriMode leaves "+" alone and keeps escapes
        // of reserved characters such as %2B and %26, while %41 still becomes "A".
        bool useCodepage, keepNul, uriMode;
        std::string decoded;
    };
    const Case cases[] = {
        {"a+b", 10, false, false, false, "a b"},
        {"a+b", 10, false, false, true, "a+b"},
        {"%2B%2b", 10, false, false, false, "++"},
        {"%2B%2b", 10, false, false, true, "%2B%2b"},
        {"%25%26%3D%41", 10, false, false, true, "%25%26%3DA"},
        {"%25%26%3D%41", 10, false, false, false, "%&=A"},
        {"%00", 9, false, false, false, "%00"},
        {"%00", 8, false, false, false, std::string(1, '\0')},
        {"%00", 8, false, true, false, "%00"},
        {"%00", 5, true, false, false, std::string(1, '\0')},
        // A bad escape stays as text.
        {"%", 10, false, false, false, "%"},
        {"%4", 10, false, false, false, "%4"},
        {"%4g%g1", 10, false, false, false, "%4g%g1"},
        {"100%+", 10, false, false, false, "100% "},
        // A UTF-8 sequence is copied whole; a byte that does not continue it is a unit
        // of its own.
        {"\xC3\xA9+", 10, false, false, false, "\xC3\xA9 "},
        {"\xE2\x82", 10, false, false, false, "\xE2\x82"},
        {"\xC3+%41", 10, false, false, false, "\xC3 A"},
        {"\xFC\x80\x80\x80\x80\x80\x80", 10, false, false, false, "\xFC\x80\x80\x80\x80\x80\x80"},
        {"\xC3\xA9+", 5, false, false, false, "\xC3\xA9 "},
    };
    for (const Case& c : cases) {
        std::string decoded;
        for (size_t at = 0; at < c.text.size();) {
            // Each call appends one decoded unit to decoded and returns where the next one starts.
            // For "a+b" the positions are 1, 2 and 3, and the text grows from "a" to "a " to "a
            // b".
            const size_t next = coreplayer::decodeUrlUnit(c.text, at, decoded, c.version, c.useCodepage,
                                                          c.keepNul, c.uriMode);
            // A return value equal to at would make this loop endless, so the test stops at once;
            // the next check keeps the position inside the text.
            ASSERT_GT(next, at) << c.text;
            ASSERT_LE(next, c.text.size()) << c.text;
            at = next;
        }
        EXPECT_EQ(decoded, c.decoded) << c.text << " version " << c.version << " uri " << c.uriMode;
        // Decoding may shrink a text, as %41 goes from three bytes to one, but must not lengthen
        // it.
        EXPECT_LE(decoded.size(), c.text.size()) << c.text;
    }
}

TEST(QueryStringDecoding, PairsTheirEncodingAndTheClickTag) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string text;
        int32_t version;
        bool plainText, stopAtHash;
        Pairs pairs;
        // These two are results, not inputs. The defaults let a case that expects neither leave
        // them out.
        bool codePage = false;
        bool clickTag = false;
    };
    // The first "=" splits a pair, so "a=b=c" gives "b=c" as the value. The code page request
    // matches "useCodepage", one character of any kind, then "true", in any letter case; "tru" is
    // not enough. With plainText set, a raw E9 byte in the text makes the request fail, while an
    // escaped %E9 does not.
    const Case cases[] = {
        {"a=1&b=2", 10, false, false, {{"a", "1"}, {"b", "2"}}},
        {"=x&b&&", 10, false, false, {{"b", ""}}},
        {"a=b=c", 10, false, false, {{"a", "b=c"}}},
        {"a=1#b=2", 10, false, true, {{"a", "1"}}},
        {"a=1#b=2", 10, false, false, {{"a", "1#b=2"}}},
        {"a#=1", 10, false, true, {{"a", ""}}},
        {"#a=1", 10, false, true, {}},
        {"t=caf%E9", 10, false, false, {{"t", "caf\xE9"}}},
        // The code page is asked for anywhere in the text, also for the pairs before.
        {"t=caf%E9&useCodepage=true",
         10,
         false,
         false,
         {{"t", "caf\xC3\xA9"}, {"useCodepage", "true"}},
         true},
        {"t=caf%E9&USECODEPAGExTRUE",
         10,
         false,
         false,
         {{"t", "caf\xC3\xA9"}, {"USECODEPAGExTRUE", ""}},
         true},
        {"t=caf%E9&useCodepage=tru", 10, false, false, {{"t", "caf\xE9"}, {"useCodepage", "tru"}}},
        {"t=caf\xE9&useCodepage=true", 10, true, false, {{"t", "caf\xE9"}, {"useCodepage", "true"}}},
        {"t=caf%E9&useCodepage=true", 10, true, false, {{"t", "caf\xC3\xA9"}, {"useCodepage", "true"}}, true},
        {"t=caf%E9", 5, false, false, {{"t", "caf\xC3\xA9"}}, true},
        {"clickTAG=http%3A%2F%2Fa", 10, false, false, {{"clickTAG", "http://a"}}, false, true},
        {"x=1;ClickTag=2", 10, false, false, {{"x", "1;ClickTag=2"}}, false, true},
        {"myclicktag=1&clickTAG=2", 10, false, false, {{"myclicktag", "1"}, {"clickTAG", "2"}}},
    };
    for (const Case& c : cases) {
        // The second argument is false here, so a true useCodepage in the result comes from the
        // text or from version 5.
        const coreplayer::QueryVariables variables =
            coreplayer::decodeQueryVariables(c.text, false, c.version, c.plainText, c.stopAtHash);
        EXPECT_EQ(variables.pairs, c.pairs) << c.text;
        EXPECT_EQ(variables.useCodepage, c.codePage) << c.text;
        EXPECT_EQ(variables.namesClickTag, c.clickTag) << c.text;
    }
    // A caller that already wants the code page keeps it, although this text does not ask for it.
    EXPECT_TRUE(coreplayer::decodeQueryVariables("a=1", true, 10, false, false).useCodepage);
}
