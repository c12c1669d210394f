// The player's side of loading: the root URL made from a path, loaded movies found by
// URL, the script timeout and the boolean texts of the settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "tests/player/TestPlayer.h"

namespace {

using coreplayer::CorePlayer;

TEST(PlayerLoading, BooleanTextsAreNonZeroNumbersOrTrueOrYes) {
    struct Case {
        const char* text;
        bool value;
    };
    // Numbers count by value, so "0.0" is false and "-2.5" true, and a leading space is accepted.
    // Words must match whole but in either case: "TRUE" passes and "truex" does not.
    for (auto [text, value] : {Case{"1", true},
                               {"0", false},
                               {"-2.5", true},
                               {"0.0", false},
                               {" 3", true},
                               {"true", true},
                               {"TRUE", true},
                               {"Yes", true},
                               {"no", false},
                               {"false", false},
                               {"", false},
                               {"truex", false},
                               {"on", false}}) {
        EXPECT_EQ(CorePlayer::parseBooleanText(text), value) << text;
    }
    EXPECT_FALSE(CorePlayer::parseBooleanText(nullptr));
}

// Stands in for the platform's two answers with plain fields, so a test can change them between
// calls and see whether the player asks again.
struct TimeoutPlayer : playertest::TestPlayer {
    using TestPlayer::TestPlayer;
    int32_t getDefaultScriptTimeout() override { return platformDefault; }
    int32_t scriptTimeoutOverride() override { return override; }
    int32_t platformDefault = CorePlayer::kDefaultScriptTimeoutMs;
    int32_t override = 0;
};

TEST(PlayerLoading, TheScriptTimeoutIsThePlatformsCappedDefaultOrTheOverrideComputedOnce) {
    struct Case {
        int32_t platformDefault, override, timeout;
    };
    // The rows show the choice: a default of 90000 is cut to 60000, a negative default passes
    // through as it is, an override of 500 wins over the default, and an override of 0 or -1 is
    // ignored.
    for (auto [platformDefault, override, timeout] :
         {Case{15000, 0, 15000}, {90000, 0, 60000}, {-7, 0, -7}, {90000, 500, 500}, {15000, -1, 15000}}) {
        Zunder::VirtualClock clock;
        auto* player = new TimeoutPlayer(clock);
        player->platformDefault = platformDefault;
        player->override = override;
        EXPECT_EQ(player->getScriptTimeout(), timeout) << platformDefault << " " << override;
        player->override = 1234;
        // The override was changed to 1234 after the first call, so getting the old value again
        // proves the result was kept. The row whose timeout is -7 is left out of this check.
        if (timeout > 0) {
            EXPECT_EQ(player->getScriptTimeout(), timeout) << "computed once";
        }
        // The player is made with new and has no delete here; the shutdown is requested first, and
        // the player is then entered once with an empty body.
        player->requestShutdown();
        coreplayer::enterPlayer(*player, [] {});
    }
}

TEST(PlayerLoading, ARootPathBecomesAnAbsoluteFileUrlAndAUrlStaysAsGiven) {
    // Given a null buffer, getcwd allocates one itself, so the text is copied into a string and
    // the buffer returned with free.
    char* directory = getcwd(nullptr, 0);
    const std::string cwd = directory;
    std::free(directory);
    struct Case {
        std::string given, url;
    };
    for (const auto& [given, url] : {Case{"/a b/c.swf", "file:///a%20b/c.swf"},
                                     {"app:/main.swf", "app:/main.swf"},
                                     {"file:///x/y.swf", "file:///x/y.swf"},
                                     {"http://example.com/m.swf", "http://example.com/m.swf"},
                                     {"m.swf", "file://" + cwd + "/m.swf"},
                                     {"", ""}}) {
        EXPECT_EQ(CorePlayer::rootUrlFor(given), url) << given;
    }
}

TEST(PlayerLoading, ALoadedMovieIsFoundByItsUrlResolvedAgainstTheContextWithoutRegardToCase) {
    Zunder::VirtualClock clock;
    auto* player = new playertest::TestPlayer(clock);
    // This URL is the base even when the context passed is null: "main.SWF" resolves to
    // "app:/Movies/main.SWF" and matches apart from case, while "../Main.swf" resolves to
    // "app:/Main.swf", a different movie.
    player->rootMovie->url = "app:/Movies/Main.swf";
    EXPECT_EQ(player->findLoadedMovieByUrl("main.SWF", nullptr), player->rootMovie);
    EXPECT_EQ(player->findLoadedMovieByUrl("APP:/movies/main.swf", nullptr), player->rootMovie);
    EXPECT_EQ(player->findLoadedMovieByUrl("../Main.swf", nullptr), nullptr);
    EXPECT_EQ(player->findLoadedMovieByUrl("other.swf", player->rootMovie), nullptr);
    std::unique_ptr<coreplayer::RequestOrigin> origin;
    EXPECT_EQ(player->loadMovie("app:/Movies/Main.swf", origin), nullptr)
        << "without the platform's stream nothing loads";
    player->requestShutdown();
    coreplayer::enterPlayer(*player, [] {});
}

}  // namespace
