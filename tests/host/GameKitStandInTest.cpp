#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/gamekit/GameKit.h"

namespace {

using host::GKService;

class GameKitStandIn : public ::testing::Test {
protected:
    void SetUp() override { GKService::shared().reset(); }
    void TearDown() override { GKService::shared().reset(); }
};

// Each call is kept with its arguments; its handler runs later, on the completion thread.
TEST_F(GameKitStandIn, RecordsEachCallAndAnswersOnTheCompletionThread) {
    GKService& service = GKService::shared();
    service.addPlayer({"p1", "Ann", true});
    service.addPlayer({"p2", "Bob", false});
    const std::thread::id caller = std::this_thread::get_id();
    // Atomic because the completion thread writes it and the test thread reads it.
    std::atomic<bool> otherThread = false;
    host::GKPlayerList players;
    // The identifiers are asked for in the reverse of the order they were added, so the checks
    // show that the answer follows the request.
    host::GKPlayer_loadPlayersForIdentifiers(
        {"p2", "p1"}, [&](host::GKPlayerList list, host::GKErrorRef error) {
            otherThread = std::this_thread::get_id() != caller && GKService::shared().isCompletionThread();
            EXPECT_EQ(error, nullptr);
            players = list;
        });
    host::GKScore score;
    score.value = -3;
    // All 64 bits are set, which shows that the record prints the context as unsigned:
    // 18446744073709551615.
    score.context = ~uint64_t(0);
    score.reportScoreWithCompletionHandler([](host::GKErrorRef error) { EXPECT_EQ(error, nullptr); });
    service.waitUntilIdle();

    // The flag starts false and the list starts null, so these two checks also fail if the handler
    // never ran.
    EXPECT_TRUE(otherThread);
    ASSERT_TRUE(players);
    ASSERT_EQ(players->size(), 2u);
    EXPECT_EQ((*players)[0]->alias, "Bob");
    EXPECT_EQ((*players)[1]->alias, "Ann");
    EXPECT_EQ(service.calls(), (std::vector<std::string>{
                                   "loadPlayersForIdentifiers: p2,p1",
                                   "reportScoreWithCompletionHandler: value=-3 context=18446744073709551615 "
                                   "category=(none)",
                               }));
}

// A scripted failure fails the next call of its selector only; data come from the world.
TEST_F(GameKitStandIn, ScriptedFailuresHitTheNextCallOnly) {
    GKService& service = GKService::shared();
    service.setCategories({"best", "fastest"}, {"Best", "Fastest"});
    service.failNext("loadCategoriesWithCompletionHandler:", {7, "offline"});
    // The completion thread fills this without a lock; it is read only once the service is idle.
    std::vector<std::pair<host::GKStringList, host::GKErrorRef>> answers;
    // The first round uses up the scripted failure and gets code 7; the second makes the same call
    // and gets the categories set above.
    for (int i = 0; i < 2; ++i)
        host::GKLeaderboard::loadCategoriesWithCompletionHandler(
            [&](host::GKStringList categories, host::GKStringList, host::GKErrorRef error) {
                answers.emplace_back(categories, error);
            });
    service.waitUntilIdle();

    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0].second);
    EXPECT_EQ(answers[0].second->code, 7);
    EXPECT_EQ(answers[0].second->localizedDescription, "offline");
    EXPECT_EQ(answers[1].second, nullptr);
    EXPECT_EQ(*answers[1].first, (std::vector<std::string>{"best", "fastest"}));
}

// A match tells its delegate on the completion thread; a delegate that has gone is not called.
TEST_F(GameKitStandIn, MatchCallbacksReachALiveDelegateOnly) {
    // Each callback is written down as text, so a single list shows both which callbacks came and
    // in what order.
    struct Delegate : host::GKMatchDelegate {
        std::vector<std::string> heard;
        void match_didFailWithError(host::GKMatch&, host::GKErrorRef) override { heard.push_back("failed"); }
        void match_connectionWithPlayerFailed_withError(host::GKMatch&, const std::string& id,
                                                        host::GKErrorRef) override {
            heard.push_back("connectionFailed " + id);
        }
        void match_player_didChangeState(host::GKMatch& m, const std::string& id,
                                         host::GKPlayerConnectionState state) override {
            EXPECT_TRUE(GKService::shared().isCompletionThread());
            // The expected count is read during the callback, which shows that the match updates
            // it before telling the delegate.
            heard.push_back(id + " " + std::to_string(state) + " expected " +
                            std::to_string(m.expectedPlayerCount()));
        }
        void match_didReceiveData_fromPlayer(host::GKMatch&, host::GKBytes data,
                                             const std::string& id) override {
            heard.push_back(std::to_string(data->size()) + " bytes from " + id);
        }
    };
    // The match starts with no players and one expected. When p2 connects, the count drops to 0
    // and p2 joins the player list, hence "p2 1 expected 0", where 1 is the connected state.
    auto match = std::make_shared<host::GKMatch>(std::vector<std::string>{}, 1);
    auto delegate = std::make_shared<Delegate>();
    match->setDelegate(delegate);
    match->simulatePlayerState("p2", host::GKPlayerStateConnected);
    match->simulateData({1, 2, 3}, "p2");
    GKService::shared().waitUntilIdle();
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"p2 1 expected 0", "3 bytes from p2"}));
    EXPECT_EQ(match->playerIDs(), (std::vector<std::string>{"p2"}));

    // The weak pointer shows that the match does not own its delegate: dropping the test's pointer
    // must be enough to destroy it. The earlier wait ensures that no pending callback is still
    // using it.
    std::weak_ptr<Delegate> gone = delegate;
    delegate.reset();
    // The failure is reported with no delegate left, so the match has to notice this and skip the
    // call.
    match->simulateFailure({1, "lost"});
    GKService::shared().waitUntilIdle();
    EXPECT_TRUE(gone.expired());
}

}  // namespace
