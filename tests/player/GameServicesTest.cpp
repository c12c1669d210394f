// Main over the services of the device: the store-rating kit that start-up configures
// and the score table's first medal step asks for a rating, and the road of a finished
// course from the closing scene's score button to the game service.

#include "tests/player/GameMainFixture.h"
#include "tests/player/GameServiceFixture.h"

namespace {

namespace ServiceDispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;

const ServiceLines kServicesRateDialog = {
    "setDialogTitle(\"Enjoying Glimmerhop?\")",
    "setDialogMessage(\"Please take a moment to rate it on the App Store.\")",
    "setLabels(\"Rate\", \"No, thanks\", \"Remind me later\")",
    "showRateDialog()",
};

ServiceLines servicesJoined(ServiceLines first, const ServiceLines& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

bool servicesListens(MainMovie& game, Quenvar::ScriptObject* target, const char* type) {
    return ServiceDispatcher::call_hasEventListener(static_cast<Quenvar::EventDispatcherObject*>(target),
                                                    game.string(type));
}

// Where the kit is supported, start-up hands it the game's two identifiers, turns its
// own prompting off and counts the launch. A kit that is not supported is only asked; a
// kit that fails on a call has its error written to the trace, skips the rest of its
// set-up, and start-up goes on to build the display list and the listeners.
TEST(GameServices, StartUpConfiguresTheRatingKitOnlyWhereItIsSupported) {
    const ServiceLines configured = {
        "isSupported()",
        "setApplicationId(\"org.glimmerhop.game\", \"Android\", \"default\")",
        "setApplicationId(\"1000000001\", \"iOS\", \"default\")",
        "setAutoPrompt(false)",
        "applicationLaunched()",
    };
    const struct {
        const char* name;
        bool supported;
        std::vector<std::string> withheld;
        ServiceLines traced;  // between the shared data's line and the course defaults'
        ServiceLines calls;
        bool autoPrompt;
    } cases[] = {
        {"supported", true, {}, {"Application Rater is supported!"}, configured, false},
        {"not supported", false, {}, {}, {"isSupported()"}, true},
        {"failing on its identifiers",
         true,
         {"setApplicationId"},
         {"Application Rater is supported!", "ArgumentError: Error #3500"},
         {"isSupported()"},
         true},
        {"failing on the launch count",
         true,
         {"applicationLaunched"},
         {"Application Rater is supported!", "ArgumentError: Error #3500"},
         ServiceLines(configured.begin(), configured.end() - 1),
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        GameServices services;
        services.kit.supported = row.supported;
        services.kit.withheld = row.withheld;
        MainMovie& game = services.launch();
        ASSERT_NE(services.self, nullptr);
        EXPECT_EQ(game.startupTraces, servicesJoined(servicesJoined({"device not detected"}, row.traced),
                                                     {"SortLayers_for_0", "medal7_0", "val_0", "bcol_0"}));
        EXPECT_EQ(services.kit.calls, row.calls);
        EXPECT_EQ(services.kit.autoPrompt, row.autoPrompt);
        // The rest of start-up ran: every child of Main and the listeners of its last steps.
        EXPECT_EQ(DisplayContainer::call_get_numChildren(services.self), 17);
        EXPECT_TRUE(servicesListens(game, services.self, "activate"));
        EXPECT_TRUE(servicesListens(game, game.stage(), "touchEnd"));
    }
}

// The rating prompt asks for the system's own review where the kit offers it; otherwise
// it shows the kit's dialog with the game's texts, unless the player declined it before.
// Where the kit is not supported nothing is shown. "No, thanks" is kept: the next prompt
// shows nothing.
TEST(GameServices, TheRatingPromptAsksForTheSystemsReviewOrTheKitsDialogUnlessDeclined) {
    const ServiceLines asked = {"isSupported()", "isReviewSupported()", "getState()"};
    const struct {
        const char* name;
        bool supported, reviewSupported;
        game::RatingKitAnswer before;
        ServiceLines calls;
    } cases[] = {
        {"not supported", false, true, game::RatingKitAnswer::None, {"isSupported()"}},
        {"the system's review",
         true,
         true,
         game::RatingKitAnswer::None,
         {"isSupported()", "isReviewSupported()", "requestReview()"}},
        {"never asked", true, false, game::RatingKitAnswer::None, servicesJoined(asked, kServicesRateDialog)},
        {"to be reminded", true, false, game::RatingKitAnswer::RemindLater,
         servicesJoined(asked, kServicesRateDialog)},
        {"rated", true, false, game::RatingKitAnswer::Rate, servicesJoined(asked, kServicesRateDialog)},
        {"declined before", true, false, game::RatingKitAnswer::Decline, asked},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        GameServices services;
        services.kit.supported = row.supported;
        services.kit.reviewSupported = row.reviewSupported;
        services.kit.lastAnswer = row.before;
        MainMovie& game = services.launch();
        services.kit.calls.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_RequestReview(services.self); }), 0);
        EXPECT_EQ(services.kit.calls, row.calls);
    }
    GameServices services;
    services.kit.nextAnswer = game::RatingKitAnswer::Decline;
    MainMovie& game = services.launch();
    services.kit.calls.clear();
    ASSERT_EQ(game.errorOf([&] {
        Self::call_private_RequestReview(services.self);
        Self::call_private_RequestReview(services.self);
    }),
              0);
    EXPECT_EQ(services.kit.calls, servicesJoined(servicesJoined(asked, kServicesRateDialog), asked));
}

// The course finished end to end on the engine's frames. A second launch in the
// container the first one saved in has every hole open and three games completed; it
// signs in, plays hole 18 of a game begun at hole 1 and sinks it: the medals of the last
// hole and of the fourth completion reach the achievements at once. The closing scene's
// rocket takes off, its score button opens the score table, and the table's tally posts
// the total, the strokes against par and, when the game took time, its time; its first
// medal step asks for the rating the fourth completion made due. Signed out, the same
// road sends nothing.
TEST(GameServices, AFinishedCoursesScoresReachTheGameServiceFromTheClosingScenesScoreButton) {
    char pattern[] = "/tmp/gameservices-XXXXXX";
    const std::string kept = mkdtemp(pattern);
    {
        MainMovie first;
        Self::set_private_unlocked(first.root(), 18);
        Self::set_private_completes(first.root(), 3);
        Self::call_private_Savescores(first.root());
        copyContainer(first.player.root, kept);
    }
    // Hole 18 on par is 3000 points, no collectables taken; the total loses a point a
    // second of the game's time. A game of no time is a course under three minutes too.
    const std::string score = "reportScoreWithCompletionHandler: value=";
    const std::string medal = "reportAchievementWithCompletionHandler: grp.achievement";
    const struct {
        const char* name;
        bool signedIn;
        int32_t gametime;
        ServiceLines scores, achievements;
    } cases[] = {
        {"a timed game",
         true,
         200000,
         {score + "2800 context=0 category=grp.hesk_totalpoints",
          score + "0 context=0 category=grp.hesk_parscore", score + "200 context=0 category=grp.hesk_time"},
         {medal + "02 percent=100.000000", medal + "07 percent=100.000000"}},
        {"a game of no time",
         true,
         0,
         {score + "3000 context=0 category=grp.hesk_totalpoints",
          score + "0 context=0 category=grp.hesk_parscore"},
         {medal + "02 percent=100.000000", medal + "06 percent=100.000000", medal + "07 percent=100.000000"}},
        {"signed out", false, 200000, {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        GameServices services;
        if (row.signedIn) {
            services.signInOnFirstTry();
        } else {
            for (int step = 0; step < 6; ++step)
                host::GKService::shared().addAuthenticationStep(
                    {nullptr, host::GKError{2, "cancelled"}, false, "", ""});
        }
        services.kit.reviewSupported = true;
        containerSeed() = kept;
        MainMovie& game = services.launch();
        containerSeed().clear();
        Quenvar::MovieClipObject* self = services.self;
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(Self::get_private_unlocked(self), 18);
        EXPECT_EQ(Self::get_private_completes(self), 3);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_initGC(self); }), 0);
        services.settle();
        ASSERT_EQ(Self::get_private_authGC(self), row.signedIn);

        // Hole 18 of a game begun at hole 1, started as the game's `--hole` run starts one
        // (the opening's collectables made, its cover taken away), played on the engine's
        // frames until its scenery has started and the ball is in play.
        ASSERT_EQ(game.errorOf([&] {
            Self::call_private_makecols(self);
            auto* cover = static_cast<Quenvar::DisplayObject*>(Self::get_private_whitefade(self));
            DisplayContainer::call_removeChild(self, cover);
            Self::set_private_whitefade(self, nullptr);
            Self::set_private_instruct(self, -1);
            Self::call_private_reset(self, 18);
        }),
                  0);
        Self::set_private_starthole(self, 1);
        game.listenForFrames();
        for (int frame = 0; frame < 900 && Self::get_private_md(self) != 0; ++frame) game.advance(34);
        ASSERT_EQ(Self::get_private_md(self), 0) << "the ball never came into play";
        EXPECT_EQ(game.number(game.at(Self::get_private_stages(self), 18)), 1);
        // Par played, the ball rolling over the cup.
        Self::set_private_stroke(self, Self::get_private_par(self));
        Self::set_private_gametime(self, row.gametime);
        placeCupOf(game, 18, 300, 200);
        Self::set_private_xp(self, 300);
        Self::set_private_yp(self, 200);
        Self::set_private_md(self, 1);
        services.kit.calls.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_holecheckflag(self, 18); }), 0);
        ASSERT_EQ(Self::get_private_hole(self), 19);
        EXPECT_EQ(Self::get_private_completes(self), 4);
        EXPECT_TRUE(Self::get_private_preorderReview(self));
        services.settle();
        EXPECT_EQ(services.scoresPosted(), ServiceLines{}) << "nothing before the table";

        // The closing scene on the engine's frames: the takeoff, then the score button.
        Quenvar::ScriptObject* space = nullptr;
        for (int frame = 0; frame < 900 && !space; ++frame) {
            game.advance(34);
            if (game.number(game.at(Self::get_private_stages(self), 18)) == 3)
                space = childOf(
                    game,
                    childOf(game, childOf(game, Self::get_private_gamebg(self), "rocketstuff"), "takeoff"),
                    "space");
        }
        ASSERT_NE(space, nullptr) << "the closing scene never armed its score button";
        Quenvar::ScriptObject* scoreButton = childOf(game, space, "score_btn");
        ASSERT_TRUE(servicesListens(game, scoreButton, "click"));
        ASSERT_EQ(game.errorOf([&] {
            ServiceDispatcher::call_dispatchEvent(static_cast<Quenvar::EventDispatcherObject*>(scoreButton),
                                                  static_cast<Quenvar::EventObject*>(game.newApi(
                                                      abcblock::Api::vantor_events_MouseEvent::classIndex,
                                                      {Quenvar::stringToAtom(game.string("click"))})));
        }),
                  0);
        for (int frame = 0; frame < 900 && !Self::get_private_submitted(self); ++frame) game.advance(34);
        EXPECT_EQ(Self::get_private_popup(self), 1) << "the score table is open";
        ASSERT_TRUE(Self::get_private_submitted(self));
        services.settle();
        EXPECT_EQ(services.scoresPosted(), row.scores);
        EXPECT_EQ(services.achievementsPosted(), row.achievements);
        // The table's medal steps follow the tally: the first asks for the rating.
        for (int frame = 0; frame < 300 && Self::get_private_preorderReview(self); ++frame) game.advance(34);
        EXPECT_FALSE(Self::get_private_preorderReview(self));
        EXPECT_EQ(services.kit.calls,
                  (ServiceLines{"isSupported()", "isReviewSupported()", "requestReview()"}));
        for (const std::string& line : game.player.traces) {
            EXPECT_EQ(line.find("Error"), std::string::npos) << line;
        }
    }
    std::filesystem::remove_all(kept);
}

}  // namespace
