// Main's pop-up panels and what hangs off them: the info panel opened over a hidden course
// and closed with its listeners, the score table closed, the links and the share pages
// with their escaped addresses, the zones choosing the boast, Game Center over the
// platform's game service stand-in, and the collectables a rolling ball takes.

#include "game/main/MainMotion.h"
#include "game/main/MainOpening.h"
#include "host/gamekit/GameKit.h"
#include "host/uikit/UIWindow.h"
#include "tests/player/GameMainFixture.h"
#include "tests/player/GameServiceFixture.h"

namespace {

namespace PanelDispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;
namespace PanelClip = abcblock::Api::vantor_display_MovieClip::instance;
namespace PanelSounds = abcblock::SFX::SFX::statics;

// Main with its layers, its arrows and its sound player, as start-up leaves them.
struct PanelGame {
    explicit PanelGame(const char* model = "iPhone6,1") : game(model) {
        self = game.root();
        game.giveLayersAtRest();
        giveAimClips(game);
    }
    Quenvar::ScriptObject* child(Quenvar::ScriptObject* holder, const char* name) {
        return childOf(game, holder, name);
    }
    bool listens(Quenvar::ScriptObject* target, const char* type) {
        return static_cast<Quenvar::EventDispatcherObject*>(target)->hasEventListener(game.string(type));
    }
    int32_t frameOf(Quenvar::ScriptObject* clip) {
        return PanelClip::call_get_currentFrame(static_cast<Quenvar::MovieClipObject*>(clip));
    }
    bool courseShown() {
        for (Quenvar::ScriptObject* layer :
             {Self::get_private_fore(self), Self::get_private_masked(self), Self::get_private_UI(self)}) {
            auto* shown = static_cast<Quenvar::DisplayObject*>(layer);
            if (!Display::call_get_visible(shown) || Display::call_get_scaleX(shown) != 1) return false;
        }
        return true;
    }
    bool courseHidden() {
        for (Quenvar::ScriptObject* layer :
             {Self::get_private_fore(self), Self::get_private_masked(self), Self::get_private_UI(self),
              Self::get_private_holeflag(self), Self::get_private_locator(self)}) {
            auto* hidden = static_cast<Quenvar::DisplayObject*>(layer);
            if (Display::call_get_visible(hidden) || Display::call_get_scaleX(hidden) != 0 ||
                Display::call_get_scaleY(hidden) != 0)
                return false;
        }
        return !Display::call_get_visible(
            static_cast<Quenvar::DisplayObject*>(Self::get_private_riser(self)));
    }

    MainMovie game;
    Quenvar::MovieClipObject* self = nullptr;
};

constexpr const char* kPanelInfoButtons[] = {"close_btn",  "website_btn", "ghbandcamp",
                                             "ghfacebook", "ghtwitter",   "ghplovik"};

// The info panel opens on the page the player has reached, placed and enlarged for the
// device, over a hidden course; its buttons listen until it closes, and closing shows the
// course again. On the first visit it opens on the control hints whatever the count of
// games; a page past the last shows the last.
TEST(GamePanels, TheInfoPanelOpensOnItsPageOverAHiddenCourseAndClosesWithItsListeners) {
    const struct {
        const char* model;
        bool showncontrols;
        int32_t completes, page;
        double scale, dx, dy;
    } cases[] = {
        {"iPhone6,1", false, 3, 2, 1.3, -110, 5}, {"iPhone6,1", true, 0, 2, 1.3, -110, 5},
        {"iPhone6,1", true, 3, 3, 1.3, -110, 5},  {"iPhone4,1", true, 1, 3, 1.18, -70, 25},
        {"iPad2,5", true, 0, 2, 1, 0, 0},
    };
    std::unique_ptr<PanelGame> panels;
    std::string model;
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.model) + " completes " + std::to_string(row.completes));
        if (model != row.model) {
            panels.reset();
            panels = std::make_unique<PanelGame>(row.model);
            model = row.model;
        }
        PanelGame& game = *panels;
        Quenvar::MovieClipObject* self = game.self;
        Self::set_private_showncontrols(self, row.showncontrols);
        Self::set_private_completes(self, row.completes);
        Self::set_private_linkmode(self, 3);
        ASSERT_EQ(game.game.errorOf([&] { Self::call_private_OpenInfo(self, nullptr); }), 0);
        Quenvar::ScriptObject* panel = Self::get_private_helptag(self);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Self::get_private_popup(self), 2);
        EXPECT_EQ(static_cast<Quenvar::ScriptObject*>(
                      Display::call_get_parent(static_cast<Quenvar::DisplayObject*>(panel))),
                  static_cast<Quenvar::ScriptObject*>(self));
        EXPECT_EQ(game.frameOf(game.child(panel, "pages")), row.page);
        // Placed as the design's point (96, 22) at scale 1, then enlarged on phones.
        Quenvar::MovieClipObject* placed = game.game.newClip();
        Self::call_private_SetMovieclipTransform(self, placed, 96, 22, false, 1);
        auto* shown = static_cast<Quenvar::DisplayObject*>(panel);
        EXPECT_DOUBLE_EQ(Display::call_get_scaleX(shown), row.scale);
        EXPECT_DOUBLE_EQ(Display::call_get_scaleY(shown), row.scale);
        EXPECT_NEAR(Display::call_get_x(shown), Display::call_get_x(placed) + row.dx, 0.05);
        EXPECT_NEAR(Display::call_get_y(shown), Display::call_get_y(placed) + row.dy, 0.05);
        EXPECT_TRUE(game.courseHidden());
        EXPECT_EQ(Self::get_private_flagheight(self), 0);
        for (const char* button : kPanelInfoButtons)
            EXPECT_TRUE(game.listens(game.child(panel, button), "mouseUp"));
        Quenvar::ScriptObject* scoring = game.child(panel, "scoring");
        EXPECT_TRUE(game.listens(scoring, "mouseOver"));
        Self::call_private_Scoring2(self, nullptr);
        EXPECT_EQ(game.frameOf(scoring), 2);
        Self::call_private_Scoring1(self, nullptr);
        EXPECT_EQ(game.frameOf(scoring), 1);

        ASSERT_EQ(game.game.errorOf([&] { Self::call_private_CloseWindowButton(self, nullptr); }), 0);
        EXPECT_EQ(Self::get_private_popup(self), 0);
        EXPECT_EQ(Self::get_private_helptag(self), nullptr);
        EXPECT_EQ(Display::call_get_parent(shown), nullptr);
        EXPECT_EQ(Self::get_private_linkmode(self), 0);
        for (const char* button : kPanelInfoButtons)
            EXPECT_FALSE(game.listens(game.child(panel, button), "mouseUp"));
        EXPECT_FALSE(game.listens(scoring, "mouseOver"));
        EXPECT_FALSE(game.listens(scoring, "mouseOut"));
        EXPECT_TRUE(game.courseShown());
    }
}

// Opening the info panel over the score table closes the table first; closing the table
// takes the listeners off its buttons and bank tabs, takes its arrows down, and with no
// panel open CloseWindow still shows the course and clears the link state.
TEST(GamePanels, TheScoreTableClosesWithItsListenersAndClosingNothingStillShowsTheCourse) {
    PanelGame game;
    Quenvar::MovieClipObject* self = game.self;
    Quenvar::ScriptObject* table = newSymbol(game.game, "Totaltag");
    ASSERT_NE(table, nullptr);
    DisplayContainer::call_addChild(self, static_cast<Quenvar::DisplayObject*>(table));
    Self::set_private_totaltag(self, table);
    Self::set_private_popup(self, 1);
    Quenvar::ScriptObject* banks = game.child(table, "banks");
    const struct {
        Quenvar::ScriptObject* target;
        uint32_t handler;
    } listeners[] = {
        {game.child(table, "info_btn"), Self::dispatch::private_OpenInfo},
        {game.child(table, "highscores_btn"), Self::dispatch::private_loadHighscores},
        {game.child(table, "close_btn"), Self::dispatch::private_CloseWindowButton},
        {game.child(banks, "bank0"), Self::dispatch::private_Bank0},
        {game.child(banks, "bank3"), Self::dispatch::private_Bank3},
    };
    for (const auto& listener : listeners) {
        ASSERT_NE(listener.target, nullptr);
        PanelDispatcher::call_addEventListener(static_cast<Quenvar::EventDispatcherObject*>(listener.target),
                                               game.game.string("mouseUp"),
                                               game.game.method(listener.handler), false, 0, true);
    }
    ASSERT_EQ(game.game.errorOf([&] { Self::call_private_OpenInfo(self, nullptr); }), 0);
    EXPECT_EQ(Self::get_private_totaltag(self), nullptr);
    EXPECT_EQ(Display::call_get_parent(static_cast<Quenvar::DisplayObject*>(table)), nullptr);
    for (const auto& listener : listeners) EXPECT_FALSE(game.listens(listener.target, "mouseUp"));
    EXPECT_FALSE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_arrow01(self))));
    EXPECT_EQ(Self::get_private_popup(self), 2);
    ASSERT_NE(Self::get_private_helptag(self), nullptr);

    Self::call_private_CloseWindow(self);
    Self::call_private_HideGame(self);
    Self::set_private_linkmode(self, 4);
    ASSERT_EQ(game.game.errorOf([&] { Self::call_private_CloseWindow(self); }), 0);
    EXPECT_EQ(Self::get_private_popup(self), 0);
    EXPECT_EQ(Self::get_private_linkmode(self), 0);
    EXPECT_TRUE(game.courseShown());
}

// Each link opens its page in a new window; the share pages carry the boast, and the
// game's address, escaped, so that a "&" in them cannot start another query key.
TEST(GamePanels, LinksAndSharePagesOpenTheirEscapedAddresses) {
    PanelGame game;
    Quenvar::MovieClipObject* self = game.self;
    using Handler = void (*)(Quenvar::MovieClipObject*, Quenvar::ScriptObject*);
    auto opened = [&](Handler handler) {
        game.game.player.traces.clear();
        EXPECT_EQ(game.game.errorOf([&] { handler(self, nullptr); }), 0);
        return game.game.player.traces;
    };
    const struct {
        Handler handler;
        const char* address;
    } links[] = {
        {Self::call_private_Website, "http://www.glimmerhop.example/"},
        {Self::call_private_GHtwitterButton, "https://twitter.com/glimmerhop"},
        {Self::call_private_GHfacebookButton, "https://www.facebook.com/glimmerhop"},
        {Self::call_private_GHbandcampButton, "https://glimmerhop.bandcamp.com/album/glimmerhop-soundtrack"},
        {Self::call_private_GHplovikButton, "https://apps.apple.com/app/plovik/id0000000000"},
    };
    for (const auto& link : links)
        EXPECT_EQ(opened(link.handler), ServiceLines{std::string("gettingURL ") + link.address});

    Quenvar::ScriptObject* table = newSymbol(game.game, "Totaltag");
    Self::set_private_totaltag(self, table);
    auto setText = [&](const char* field, const char* value) {
        abcblock::Api::vantor_text_TextField::instance::call_set_text(
            static_cast<Quenvar::TextFieldObject*>(game.child(table, field)), game.game.string(value));
    };
    setText("totalpoints", "41905  POINTS");
    setText("clock", "00:01:35");
    Self::set_private_gameurl(self, game.game.string("http://g.example/?a=1&b=2"));
    Self::set_private_sharetype(self, 4);
    EXPECT_EQ(
        opened(Self::call_private_ShareScoreTW),
        ServiceLines{"gettingURL https://twitter.com/intent/tweet?status="
                     "I%20scored%2041905%20%20POINTS%20on%20http%3A%2F%2Fg.example%2F%3Fa%3D1%26b%3D2"});
    Self::set_private_sharetype(self, 3);
    EXPECT_EQ(opened(Self::call_private_ShareScoreFB),
              ServiceLines{
                  "gettingURL https://www.facebook.com/share.php?u=http%3A%2F%2Fg.example%2F%3Fa%3D1%26b%3D2"
                  "&t=I%20completed%20http%3A%2F%2Fg.example%2F%3Fa%3D1%26b%3D2%20in%2000%3A01%3A35"});
    // With no address of its own the rank boast ends at " on ".
    Self::set_private_gameurl(self, game.game.string(""));
    Self::set_private_rankname(self, game.game.string("CASUAL"));
    Self::set_private_sharetype(self, 5);
    Self::call_private_ScoreBoast(self);
    EXPECT_EQ(text(Self::get_private_boaststring(self)), "I'm a CASUAL on ");
    Self::set_private_sharetype(self, 0);
    Self::call_private_ScoreBoast(self);
    EXPECT_EQ(text(Self::get_private_boaststring(self)), "I'm a CASUAL on ") << "no figure leaves it";
}

// A zone chooses its figure only once the tally has shown it, and, but for the rank, only
// for a stored bank or a finished game whose last hole holds a score.
TEST(GamePanels, AZoneChoosesItsFigureOnceTheTallyShowedItOnAFinishedBank) {
    PanelGame game;
    Quenvar::MovieClipObject* self = game.self;
    const struct {
        const char* what;
        void (*handler)(Quenvar::MovieClipObject*, Quenvar::ScriptObject*);
        int32_t totaltype, showbank, hole;
        double lastHole;
        int32_t chosen;
    } cases[] = {
        {"par after its figure", Self::call_private_ParZone, 1, 1, 5, 5000, 1},
        {"par before its figure", Self::call_private_ParZone, 0, 1, 5, 5000, 4},
        {"glimmer on a game in progress", Self::call_private_GlimmerZone, 6, 0, 5, 5000, 4},
        {"time on a finished game", Self::call_private_TimeZone, 6, 0, 19, 5000, 3},
        {"time without a last hole", Self::call_private_TimeZone, 6, 2, 5, 0, 4},
        {"rank in progress", Self::call_private_RankZone, 5, 0, 5, 0, 5},
        {"rank before its figure", Self::call_private_RankZone, 4, 0, 5, 0, 4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Self::set_private_sharetype(self, 4);
        Self::set_private_totaltype(self, row.totaltype);
        Self::set_private_showbank(self, row.showbank);
        Self::set_private_hole(self, row.hole);
        Quenvar::ScriptObject* bank =
            Quenvar::atomObject(game.game.at(Self::get_private_points(self), row.showbank));
        bank->setUintProperty(18, game.game.core->doubleToAtom(row.lastHole));
        ASSERT_EQ(game.game.errorOf([&] { row.handler(self, nullptr); }), 0);
        EXPECT_EQ(Self::get_private_sharetype(self), row.chosen);
    }
}

// Main over the Game Center extension and the platform's game service stand-in, with
// its layers and aiming clips as the panel tests give them.
struct PanelGameCenter : GameServices {
    void start() {
        launch();
        main->giveLayersAtRest();
        giveAimClips(*main);
    }
    // A finished game: its total, its strokes against par and its time.
    void finishGame(int32_t total, int32_t overPar, int32_t time) {
        Self::set_private_submittotal(self, total);
        Self::get_private_parresult(self)->setUintProperty(0, Quenvar::intToAtom(overPar));
        Self::set_private_submittime(self, time);
    }
};

// Signed in, a finished game posts its total, its strokes against par and, when it has
// one, its time; a won medal reaches the achievements at 100 percent, and the leaderboard
// button opens the total-points board.
TEST(GamePanels, ASignedInPlayersScoresAndMedalReachTheGameService) {
    PanelGameCenter center;
    center.signInOnFirstTry();
    center.start();
    Quenvar::MovieClipObject* self = center.self;
    MainMovie& game = *center.main;
    ASSERT_EQ(game.errorOf([&] { Self::call_private_initGC(self); }), 0);
    center.settle();
    EXPECT_TRUE(Self::get_private_authGC(self));
    center.finishGame(41905, -4, 95500);
    game.player.traces.clear();
    ASSERT_EQ(game.errorOf([&] {
        Self::call_private_SubmitScores(self);
        Self::call_private_HostStatSubmit(self, 2);
    }),
              0);
    center.settle();
    EXPECT_EQ(
        center.calls("reportScoreWithCompletionHandler:"),
        (ServiceLines{"reportScoreWithCompletionHandler: value=41905 context=0 category=grp.hesk_totalpoints",
                      "reportScoreWithCompletionHandler: value=-4 context=0 category=grp.hesk_parscore",
                      "reportScoreWithCompletionHandler: value=95500 context=0 category=grp.hesk_time"}));
    EXPECT_EQ(center.calls("reportAchievementWithCompletionHandler:"),
              ServiceLines{"reportAchievementWithCompletionHandler: grp.achievement02 percent=100.000000"});
    EXPECT_TRUE(Self::get_private_submitted(self));
    EXPECT_EQ(std::count(game.player.traces.begin(), game.player.traces.end(), "submitting scores"), 1);
    EXPECT_EQ(Self::get_private_subTries(self), 0);
    // A game without a time posts two scores.
    center.finishGame(30000, 2, 0);
    Self::call_private_SubmitScores(self);
    center.settle();
    EXPECT_EQ(center.calls("reportScoreWithCompletionHandler:").size(), 5u);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_loadHighscores(self, nullptr); }), 0);
    center.settle();
    ASSERT_EQ(center.window->rootViewController()->modalTransitions().size(), 1u);
    auto view = std::dynamic_pointer_cast<host::GKLeaderboardViewController>(
        center.window->rootViewController()->modalTransitions()[0].controller);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->category, std::optional<std::string>("grp.hesk_totalpoints"));
    view->finish();
    center.settle();
}

// The opening's hand-over to the course starts the sign-in; scores of a game finished
// before the service answered are dropped, those after it are sent.
TEST(GamePanels, TheOpeningSignsInAndNothingIsSentBeforeTheAnswer) {
    PanelGameCenter center;
    center.signInOnFirstTry();
    center.start();
    Quenvar::MovieClipObject* self = center.self;
    MainMovie& game = *center.main;
    Self::set_private_debugmode(self, true);
    // The cover back up, the opening at its start.
    Quenvar::ScriptObject* cover = newSymbol(game, "Whitefade");
    ASSERT_NE(cover, nullptr);
    DisplayContainer::call_addChild(self, static_cast<Quenvar::DisplayObject*>(cover));
    Self::set_private_whitefade(self, cover);
    Self::set_private_introstage(self, -2);
    ASSERT_EQ(game.errorOf([&] {
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::runOpening(scope.frame(), self, env);
    }),
              0);
    EXPECT_EQ(Self::get_private_introstage(self), 2);
    EXPECT_FALSE(Self::get_private_authGC(self)) << "the answer has not come yet";
    center.finishGame(41905, -4, 95500);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_SubmitScores(self); }), 0);
    center.settle();
    EXPECT_TRUE(Self::get_private_authGC(self));
    EXPECT_EQ(center.calls("reportScoreWithCompletionHandler:"), ServiceLines{});
    ASSERT_EQ(game.errorOf([&] { Self::call_private_SubmitScores(self); }), 0);
    center.settle();
    EXPECT_EQ(center.calls("reportScoreWithCompletionHandler:").size(), 3u);
}

// A failed score is counted and not sent again; a failed achievement is sent again.
TEST(GamePanels, AFailedScoreIsNotSentAgainAndAFailedAchievementIs) {
    PanelGameCenter center;
    center.signInOnFirstTry();
    host::GKService::shared().failNext("reportScoreWithCompletionHandler:", host::GKError{3, "offline"});
    host::GKService::shared().failNext("reportAchievementWithCompletionHandler:",
                                       host::GKError{3, "offline"});
    center.start();
    Quenvar::MovieClipObject* self = center.self;
    MainMovie& game = *center.main;
    Self::call_private_initGC(self);
    center.settle();
    ASSERT_TRUE(Self::get_private_authGC(self));
    center.finishGame(41905, -4, 0);
    Self::set_private_leaderboardName(self, game.string("grp.hesk_totalpoints"));
    Self::set_private_scoretotal(self, 41905);
    Self::call_private_submitGCscore(self);
    center.settle();
    EXPECT_EQ(Self::get_private_subTries(self), 1);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_HostStatSubmit(self, 12); }), 0);
    center.settle();
    EXPECT_EQ(center.calls("reportScoreWithCompletionHandler:").size(), 1u);
    EXPECT_EQ(center.calls("reportAchievementWithCompletionHandler:"),
              (ServiceLines{"reportAchievementWithCompletionHandler: grp.achievement12 percent=100.000000",
                            "reportAchievementWithCompletionHandler: grp.achievement12 percent=100.000000"}));
    EXPECT_EQ(Self::get_private_subTries(self), 0) << "the second try went through";
}

// Signed out after the first failure and five retries, the game sends nothing and queues
// nothing for later.
TEST(GamePanels, ASignedOutRunSendsNothing) {
    PanelGameCenter center;
    for (int step = 0; step < 8; ++step)
        host::GKService::shared().addAuthenticationStep(
            {nullptr, host::GKError{2, "cancelled"}, false, "", ""});
    center.start();
    Quenvar::MovieClipObject* self = center.self;
    MainMovie& game = *center.main;
    ASSERT_EQ(game.errorOf([&] { Self::call_private_initGC(self); }), 0);
    center.settle();
    EXPECT_FALSE(Self::get_private_authGC(self));
    EXPECT_EQ(Self::get_private_authTries(self), 6);
    const size_t signIns = center.calls("authenticateWithCompletionHandler:").size() +
                           center.calls("setAuthenticateHandler:").size();
    EXPECT_EQ(signIns, 6u);
    center.finishGame(41905, -4, 95500);
    ASSERT_EQ(game.errorOf([&] {
        Self::call_private_SubmitScores(self);
        Self::call_private_HostStatSubmit(self, 2);
    }),
              0);
    center.settle();
    EXPECT_TRUE(Self::get_private_submitted(self));
    EXPECT_EQ(center.calls("reportScoreWithCompletionHandler:"), ServiceLines{});
    EXPECT_EQ(center.calls("reportAchievementWithCompletionHandler:"), ServiceLines{});
}

// A rolling ball takes the collectables of its hole lying within 14 units while it is
// less than 20 above their ground; a missing clip still counts, the chime rises with each
// pick-up, and the hole's glimmer score follows the count.
TEST(GamePanels, ARollingBallTakesTheCollectablesOfItsHoleItPassesOver) {
    const struct {
        const char* what;
        double x, z;
        int32_t hole, powerupBefore;
        bool taken;
        const char* chime;
    } cases[] = {
        {"13.9 away on the ground", 13.9, 0, 1, 0, true, "gem1"},
        {"13.9 away just under 20 up", 13.9, 19.9, 1, 0, true, "gem1"},
        {"13.9 away 20 up", 13.9, 20.2, 1, 0, false, ""},
        {"14 away", 14, 0, 1, 0, false, ""},
        {"of another hole", 0, 0, 2, 0, false, ""},
        {"the third of the hole", 5, 0, 1, 2, true, "gem3"},
    };
    CourseGame course({{1, {{-2000, -2000, 4000, 4000}}, {}}});
    MainMovie& game = course.game;
    Quenvar::MovieClipObject* self = course.self;
    Quenvar::MovieClipObject* colcont = game.newClip();
    game.setChild(Self::get_private_gamebg(self), "colcont", colcont);
    Quenvar::ScriptObject* piece = newSymbol(game, "Collectable01");
    Display::call_set_name(static_cast<Quenvar::DisplayObject*>(piece), game.string("102"));
    DisplayContainer::call_addChild(colcont, static_cast<Quenvar::DisplayObject*>(piece));
    Self::set_private_completes(self, 1);
    Self::set_private_hole(self, 1);
    // The data class's script has run (a phone test reads it) before the test gives it
    // its table.
    Self::call_Oniphone(self);
    Quenvar::ScriptObject* shared =
        Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("myData")));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Floor 1 holds record 1 (no clip) at the test's distance and record 2 (the clip
        // "102") far away; the other floors hold none.
        Quenvar::ArrayObject* table = game.newArray(10);
        for (int32_t floor = 1; floor <= 9; ++floor) {
            Quenvar::ArrayObject* list = game.newArray();
            Quenvar::ArrayObject* count = game.newArray();
            count->setUintProperty(0, Quenvar::intToAtom(floor == 1 ? 2 : 0));
            list->setUintProperty(0, count->toAtom());
            table->setUintProperty(uint32_t(floor), list->toAtom());
        }
        auto record = [&](double x, int32_t hole) {
            Quenvar::ArrayObject* made = game.newArray();
            const double values[] = {0, 0, x, 0, double(hole), 0};
            for (uint32_t k = 0; k < 6; ++k) made->setUintProperty(k, game.core->doubleToAtom(values[k]));
            return made;
        };
        Quenvar::ArrayObject* near = record(row.x, row.hole);
        Quenvar::ArrayObject* far = record(500, 1);
        Quenvar::atomObject(table->getUintProperty(1))->setUintProperty(1, near->toAtom());
        Quenvar::atomObject(table->getUintProperty(1))->setUintProperty(2, far->toAtom());
        abcblock::myData::myData::statics::set_colArray(shared, table);
        Self::set_private_powerup(self, row.powerupBefore);
        Self::set_private_collected(self, 7);
        Quenvar::ScriptObject* glimmer = Quenvar::atomObject(game.at(Self::get_private_glimmer(self), 0));
        glimmer->setUintProperty(1, Quenvar::intToAtom(0));
        CourseSounds::set_private_mysoundobj(course.sounds, nullptr);
        course.putBall(1, 0, 0, row.z);
        ASSERT_EQ(game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, course.env);
            abcblock::Main::code::moveBall(scope.frame(), self, course.env);
        }),
                  0);
        EXPECT_TRUE(course.ballStateIsANumber());
        EXPECT_EQ(game.number(game.at(near, 1)), row.taken ? 1 : 0);
        EXPECT_EQ(game.number(game.at(far, 1)), 0);
        EXPECT_EQ(Self::get_private_powerup(self), row.powerupBefore + (row.taken ? 1 : 0));
        EXPECT_EQ(Self::get_private_collected(self), 7 + (row.taken ? 1 : 0));
        EXPECT_EQ(game.number(game.at(glimmer, 1)), row.taken ? (row.powerupBefore + 1) * 1000 : 0);
        EXPECT_EQ(course.latestSound(), row.chime);
    }
    // The clip of a taken piece plays its pick-up and the ball's ring flashes.
    Quenvar::ScriptObject* floorOne =
        Quenvar::atomObject(game.at(abcblock::myData::myData::statics::get_colArray(shared), 1));
    Quenvar::ScriptObject* withClip = Quenvar::atomObject(game.at(floorOne, 2));
    withClip->setUintProperty(2, Quenvar::intToAtom(3));
    course.putBall(1, 0, 0, 0);
    ASSERT_EQ(game.errorOf([&] {
        Quenvar::MethodFrameScope scope(game.core, course.env);
        abcblock::Main::code::moveBall(scope.frame(), self, course.env);
    }),
              0);
    EXPECT_EQ(game.number(game.at(withClip, 1)), 1);
    EXPECT_EQ(textOf(game, propertyOf(game, piece->toAtom(), "currentLabel")), "collected");
    EXPECT_NEAR(Display::call_get_alpha(course.ballChild("wring")), 0.4, 0.01);
}

// The vanishing ball shows at the ball's place at the height of its ground, with its
// sound, and leaves the ball resting.
TEST(GamePanels, TheBallVanishesAtItsPlaceOnItsGround) {
    CourseGame course({{1, {{-2000, -2000, 4000, 4000}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(1, 100, 200, 55);
    Self::set_private_cfz(self, -100);
    ASSERT_EQ(course.game.errorOf([&] { Self::call_private_Vapourise(self); }), 0);
    Quenvar::DisplayObject* drop = course.ballChild("balldrop");
    ASSERT_NE(drop, nullptr);
    const auto [x, y] = course.boardPoint(100, 200, -100);
    EXPECT_NEAR(Display::call_get_x(drop), x, 0.05);
    EXPECT_NEAR(Display::call_get_y(drop), y, 0.05);
    EXPECT_EQ(textOf(course.game, propertyOf(course.game, drop->toAtom(), "currentLabel")), "vapour");
    EXPECT_EQ(course.latestSound(), "vanish");
    EXPECT_EQ(Self::get_private_md(self), 0);
}

// A run's set-up closes an open panel. LoopsOff puts the blower ducts and the light path
// at rest, and lets a raised riser fall and open; a riser already down stays as it is.
TEST(GamePanels, ARunsSetUpClosesThePanelAndLoopsOffRestsTheScenery) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_OpenInfo(self, nullptr); }), 0);
    ASSERT_EQ(Self::get_private_popup(self), 2);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    EXPECT_EQ(Self::get_private_popup(self), 0);
    EXPECT_EQ(Self::get_private_helptag(self), nullptr);
    auto clipAt = [&](Quenvar::ScriptObject* from, std::initializer_list<const char*> path) {
        Quenvar::ScriptObject* at = from;
        for (const char* name : path) {
            if (!at) return static_cast<Quenvar::MovieClipObject*>(nullptr);
            at = childOf(game, at, name);
        }
        return static_cast<Quenvar::MovieClipObject*>(at);
    };
    Quenvar::MovieClipObject *ducts = nullptr, *path = nullptr, *flap = nullptr;
    auto* riser = static_cast<Quenvar::MovieClipObject*>(Self::get_private_riser(self));
    ASSERT_EQ(game.errorOf([&] {
        ducts = clipAt(Self::get_private_gamebg(self), {"cityducts", "airducts"});
        path = clipAt(Self::get_private_gamebg(self), {"rocketstuff", "lightpath"});
        flap = clipAt(riser, {"riser"});
    }),
              0);
    ASSERT_NE(ducts, nullptr);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(flap, nullptr);
    for (const bool raised : {true, false}) {
        SCOPED_TRACE(raised ? "raised" : "down");
        ASSERT_EQ(game.errorOf([&] {
            PanelClip::call_gotoAndStop(ducts, Quenvar::intToAtom(3), nullptr);
            PanelClip::call_gotoAndStop(path, Quenvar::intToAtom(1), nullptr);
            PanelClip::call_gotoAndStop(riser, Quenvar::intToAtom(raised ? 5 : 1), nullptr);
            PanelClip::call_gotoAndStop(flap, Quenvar::intToAtom(1), nullptr);
        }),
                  0);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_LoopsOff(self); }), 0);
        EXPECT_EQ(PanelClip::call_get_currentFrame(ducts), 1);
        EXPECT_EQ(PanelClip::call_get_currentFrame(path), 2);
        EXPECT_EQ(PanelClip::call_get_currentFrame(riser), raised ? 20 : 1);
        EXPECT_EQ(PanelClip::call_get_currentFrame(flap), raised ? 2 : 1);
    }
}

}  // namespace
