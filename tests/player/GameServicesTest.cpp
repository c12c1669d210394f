// Main over the services of the device: the store-rating kit that start-up configures
// and the rating prompt asks.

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

}  // namespace
