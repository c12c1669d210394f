// The player's support classes: the growable list's growth rule, the media components'
// list, the player's collector callback, its memory-status operation and the
// script-timeout rule; and the platform operations' defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/vmpi/ClockSource.h"
#include "player/core/GrowablePointerList.h"
#include "player/core/MediaComponentManager.h"
#include "player/core/PlayerEntry.h"
#include "render/bitmaps/BitmapCache.h"
#include "tests/player/TestPlayer.h"

namespace {

using coreplayer::CorePlayer;
using coreplayer::GrowablePointerList;

// Growth works in steps of twice the present capacity and takes one step more than the whole steps
// in the wanted size. From 8 the step is 16: 20 holds one whole step, so the list grows to 32; 9
// holds none and gives 16; 16 holds exactly one and still gives 32. From 1, 1000 holds 500 steps
// of 2, which gives 1002. An empty list takes the wanted size as it is, and a size that already
// fits changes nothing.
TEST(GrowablePointerList, ReserveGrowsToTheWantedSizeOrAMultipleOfTwiceTheCapacity) {
    struct Case {
        uint32_t capacity, wanted, grown;
    };
    for (auto [capacity, wanted, grown] : {Case{0, 20, 20},
                                           {8, 20, 32},
                                           {8, 9, 16},
                                           {8, 16, 32},
                                           {10, 25, 40},
                                           {8, 8, 8},
                                           {8, 3, 8},
                                           {1, 1000, 1002}}) {
        GrowablePointerList<int> list;
        if (capacity) list.reserve(capacity);
        ASSERT_EQ(list.capacity(), capacity);
        list.reserve(wanted);
        EXPECT_EQ(list.capacity(), grown) << capacity << " " << wanted;
    }
}

TEST(GrowablePointerList, ElementsSurviveGrowthAndRemovalKeepsTheOrder) {
    std::vector<int> values(40);
    GrowablePointerList<int> list;
    for (int& value : values) list.append(&value);
    ASSERT_EQ(list.count(), 40u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(list.at(i), &values[i]);
    EXPECT_TRUE(list.remove(&values[3]));
    EXPECT_FALSE(list.remove(&values[3]));
    EXPECT_EQ(list.count(), 39u);
    // Removal closes the gap: the elements after index 3 move down by one, so the last,
    // values[39], is now at 38.
    EXPECT_EQ(list.at(3), &values[4]);
    EXPECT_EQ(list.at(38), &values[39]);
}

// Notes itself in a list shared by the components, so one vector shows both which were polled and
// in what order.
struct CountingComponent : coreplayer::MediaComponent {
    void poll() override { polls.push_back(this); }
    std::vector<CountingComponent*>& polls;
    explicit CountingComponent(std::vector<CountingComponent*>& polls) : polls(polls) {}
};

TEST(MediaComponentManager, PollsEveryComponentInTheOrderAdded) {
    std::vector<CountingComponent*> polls;
    CountingComponent a(polls), b(polls), c(polls);
    coreplayer::MediaComponentManager manager;
    EXPECT_EQ(manager.count(), 0u);
    for (CountingComponent* component : {&a, &b, &c}) manager.add(component);
    manager.remove(&b);
    manager.pollAll();
    EXPECT_EQ(polls, (std::vector<CountingComponent*>{&a, &c}));
}

// A player on a collector of the test's.
class PlayerSupport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        Zunder::HeapEntryFrame frame;
        gc = new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig());
        Zunder::GCEnterScope scope(gc);
        player = new playertest::TestPlayer(clock, gc);
    }
    // The player ends before its collector is deleted. Nothing deletes the player here: the
    // shutdown is requested and then carried out through an empty entry, after which the pointer
    // must not be used.
    void TearDown() override {
        if (player) {
            player->requestShutdown();
            coreplayer::enterPlayer(*player, [] {});
        }
        Zunder::HeapEntryFrame frame;
        delete gc;
    }
    void collect() {
        coreplayer::enterPlayer(*player, [this] { gc->collect(); });
    }

    Zunder::VirtualClock clock;
    Zunder::GC* gc = nullptr;
    playertest::TestPlayer* player = nullptr;
};

TEST_F(PlayerSupport, TheCollectorCallbackCountsSweepsUntilThePlayerCloses) {
    // Under stress the player's start may have left a sweep under way in slices; the
    // first collection ends it, and its callback hears of that sweep too.
    const uint32_t before = player->gcCallbackCount + (gc->sweepUnderWay() ? 1 : 0);
    collect();
    collect();
    EXPECT_EQ(player->gcCallbackCount, before + 2);
    // The object outlives close(), so the count can still be read after it and TearDown can still
    // end the player.
    coreplayer::enterPlayer(*player, [this] { player->close(); });
    collect();
    EXPECT_EQ(player->gcCallbackCount, before + 2) << "unlinked by close";
}

// Holds 100 purgeable bytes in its cache until it is purged.
class PurgeableItem final : public render::BitmapCacheItem {
public:
    // The item enters the cache as it is built and leaves it as it is destroyed, so it must not
    // outlive the player that owns the cache.
    explicit PurgeableItem(render::BitmapCache& cache) : BitmapCacheItem(&cache, 1) { addToCache(); }
    ~PurgeableItem() override { removeFromCache(); }
    uint32_t getSize() const override { return 100; }
    bool canPurge() const override { return !purged; }
    void purge() override { purged = true; }
    void rebuild() override { purged = false; }
    bool purged = false;
};

// A request to free memory purges the bitmap cache only while no thread is inside the
// player's collector, and asks for the enter-frame purge only while the movie plays;
// the abort halts the player; the other statuses and a closing player change nothing.
TEST_F(PlayerSupport, TheMemoryStatusPurgesTheBitmapCacheOrHaltsThePlayer) {
    using Zunder::MemoryStatus;
    struct Case {
        MemoryStatus status;
        bool entered, started, paused, closing;
        bool purged, purgePending, halted;
    };
    const Case cases[] = {
        {MemoryStatus::kFreeMemoryRequest, false, false, false, false, true, false, false},
        {MemoryStatus::kFreeMemoryRequest, true, false, false, false, false, false, false},
        {MemoryStatus::kFreeMemoryRequest, false, true, false, false, true, true, false},
        {MemoryStatus::kFreeMemoryRequest, true, true, false, false, false, true, false},
        {MemoryStatus::kFreeMemoryRequest, false, true, true, false, true, false, false},
        {MemoryStatus::kNormal, false, true, false, false, false, false, false},
        {MemoryStatus::kSoftLimit, false, true, false, false, false, false, false},
        {MemoryStatus::kAbort, false, true, false, false, false, false, true},
        {MemoryStatus::kFreeMemoryRequest, false, true, false, true, false, false, false},
        {MemoryStatus::kAbort, false, true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.status) << c.entered << c.started << c.paused << c.closing);
        // A fresh player for each case, on the fixture's collector and clock; it hides the
        // fixture's own player, which TearDown still ends.
        auto* player = new playertest::TestPlayer(clock, gc);
        if (c.started) player->frameClock.startMovieClock(player->getTimer(), 50);
        // The pause comes before the request, because a pause carries out a pending purge and
        // would clear the flag that is checked below.
        if (c.paused) player->pause();
        player->closing = c.closing;
        {
            // The inner block destroys the item, and so takes it out of the cache, before the
            // player is shut down.
            PurgeableItem item(player->bitmapCache);
            // With entered set, the calling thread is inside the collector during the call. The
            // bitmap cache is then left alone, and if the movie plays, the purge is only marked as
            // pending.
            if (c.entered)
                coreplayer::enterPlayer(*player, [&] { player->memoryStatusChange(c.status, c.status); });
            else
                player->memoryStatusChange(c.status, c.status);
            EXPECT_EQ(item.purged, c.purged);
        }
        EXPECT_EQ(player->cachePurgePending, c.purgePending);
        EXPECT_EQ(player->resourceLimitHit, c.halted);
        player->closing = false;
        player->requestShutdown();
        coreplayer::enterPlayer(*player, [] {});
    }
}

// The purge a request to free memory leaves for later happens at the next pause or
// enter-frame slice, once: the whole bitmap cache goes.
TEST_F(PlayerSupport, ThePendingPurgeEmptiesTheBitmapCacheAtThePause) {
    for (bool viaPause : {true, false}) {
        SCOPED_TRACE(viaPause ? "pause" : "enter-frame slice");
        auto* player = new playertest::TestPlayer(clock, gc);
        // Without a started movie the request would leave nothing pending, as the second case of
        // the table above shows.
        player->frameClock.startMovieClock(player->getTimer(), 50);
        {
            PurgeableItem item(player->bitmapCache);
            coreplayer::enterPlayer(*player, [&] {
                // The two statuses differ here: the purge becomes pending although the first is
                // kNormal, so it is the second that decides.
                player->memoryStatusChange(Zunder::MemoryStatus::kNormal,
                                           Zunder::MemoryStatus::kFreeMemoryRequest);
            });
            EXPECT_FALSE(item.purged) << "a thread was inside the collector";
            ASSERT_TRUE(player->cachePurgePending);
            if (viaPause)
                player->pause();
            else
                player->purgePendingCaches();
            EXPECT_TRUE(item.purged);
            EXPECT_FALSE(player->cachePurgePending);
            // After rebuild() the item could be purged again, so a second purge would show; the
            // pending flag is already clear and the call leaves the item alone.
            item.rebuild();
            player->purgePendingCaches();
            EXPECT_FALSE(item.purged) << "once";
        }
        player->requestShutdown();
        coreplayer::enterPlayer(*player, [] {});
    }
}

// Lets a test choose the process's override; 0 stands for none, and the setters then apply their
// own rules.
struct SupportTimeoutPlayer : playertest::TestPlayer {
    using TestPlayer::TestPlayer;
    int32_t scriptTimeoutOverride() override { return override; }
    int32_t override = 0;
};

// The bounded setter cuts 90000 to 60000, while the unbounded one keeps it. Lifting the cap does
// not lift the default: 0 is replaced by it in both. An override of 500 wins over the given value
// in both setters.
TEST(ScriptTimeout, IsCappedDefaultedAndOverriddenByTheProcess) {
    Zunder::VirtualClock clock;
    auto* player = new SupportTimeoutPlayer(clock);
    struct Case {
        int32_t value, override;
        bool unbounded;
        int32_t stored;
    };
    for (auto [value, override, unbounded, stored] : {Case{90000, 0, false, 60000},
                                                      {60000, 0, false, 60000},
                                                      {20000, 0, false, 20000},
                                                      {0, 0, false, CorePlayer::kDefaultScriptTimeoutMs},
                                                      {-5, 0, false, CorePlayer::kDefaultScriptTimeoutMs},
                                                      {90000, 0, true, 90000},
                                                      {0, 0, true, CorePlayer::kDefaultScriptTimeoutMs},
                                                      {90000, 500, false, 500},
                                                      {0, 500, true, 500}}) {
        // The override has to be in place before the setter runs, because the stored value is
        // settled there.
        player->override = override;
        if (unbounded)
            player->setScriptTimeoutUnbounded(value);
        else
            player->setScriptTimeout(value);
        EXPECT_EQ(player->scriptTimeoutMs, stored) << value << " " << override << " " << unbounded;
    }
    player->requestShutdown();
    coreplayer::enterPlayer(*player, [] {});
}

// What the core relies on when no platform answers.
TEST(PlatformOperations, APlayerWithoutAPlatformAnswersTheDefaults) {
    // The base class itself, with no test player over it, so the calls below reach its own
    // answers.
    auto* player = new CorePlayer;
    EXPECT_FALSE(player->startTimer(20, 400));
    EXPECT_FALSE(player->refreshView(nullptr));
    EXPECT_FALSE(player->createGLContext());
    EXPECT_TRUE(player->isApplicationActive());
    EXPECT_TRUE(player->canRunInBackground());
    EXPECT_TRUE(player->isPingbackEnabled());
    EXPECT_TRUE(player->hostAllowsThirdPartyStorage(nullptr));
    EXPECT_EQ(player->navigateToUrl("http://a", "_self", false), 1);
    EXPECT_EQ(player->getDefaultScriptTimeout(), 15000);
    EXPECT_EQ(player->getLocalizedString(7), "");
    EXPECT_TRUE(player->setDepthAndStencil(true));
    EXPECT_FALSE(player->setDepthAndStencil(false));
    for (auto query : {&CorePlayer::getHostPageUrl, &CorePlayer::getHostPageUrlAlternate}) {
        // The pointer starts out as something other than null, so the check shows that the query
        // writes null to it when the URL is unknown.
        const char* url = "stale";
        EXPECT_EQ((player->*query)(&url), CorePlayer::kHostPageUrlUnknown);
        EXPECT_EQ(url, nullptr);
    }
    EXPECT_FALSE(player->getRunInBackground());
    // The player keeps this setting, which starts as false although canRunInBackground() above
    // answers true; the two are separate.
    player->setRunInBackground(true);
    EXPECT_TRUE(player->getRunInBackground());
    std::string query = "v=1";
    player->addPingbackParameters(query);
    EXPECT_EQ(query, "v=1");
    player->requestShutdown();
    coreplayer::enterPlayer(*player, [] {});
}

}  // namespace
