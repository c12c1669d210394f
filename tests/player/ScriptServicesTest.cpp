// The player's services for the script API: the root content's origin, the policy-file
// log by kind, the depth-and-stencil rule without running code, the rasterizer
// allocators of a thread slot, the shared gradient ramps, and the one offscreen system
// display.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/globals/LogFiles.h"
#include "player/view/SystemDisplay.h"
#include "render/bitmaps/FixedSizeCacheItem.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/TestViewClient.h"

using coreplayer::CorePlayer;
using coreplayer::SecurityContext;
using coreplayer::SystemDisplay;
using playertest::TestPlayer;

namespace {

TEST(ScriptServices, OnlyRemoteRootContentFromAHostUnderTheMakersDomainIsTheMakers) {
    struct Case {
        const char* url;
        int32_t sandbox;
        bool makers;
    };
    // The host must end in the domain with its leading dot, in either letter case, once port and
    // user information are set aside. The last two rows carry the name but are not in the remote
    // sandbox.
    const Case cases[] = {
        {"https://games.vantor.io/main.swf", SecurityContext::kRemote, true},
        {"http://a.vantor.io:8080/x.swf", SecurityContext::kRemote, true},
        {"HTTPS://Games.Vantor.IO/main.swf", SecurityContext::kRemote, true},
        {"http://user:pw@games.vantor.io/x.swf", SecurityContext::kRemote, true},
        // User information that looks like a maker's host: the server is another.
        {"http://games.vantor.io:pw@evil.example/x.swf", SecurityContext::kRemote, false},
        {"http://games.vantor.io@evil.example/x.swf", SecurityContext::kRemote, false},
        {"https://vantor.io/main.swf", SecurityContext::kRemote, false},  // no leading dot
        {"https://games.vantor.io.example/x.swf", SecurityContext::kRemote, false},
        {"file:///docs/games.vantor.io/x.swf", SecurityContext::kLocalWithFile, false},
        {"app://games.vantor.io/main.swf", SecurityContext::kApplication, false},
    };
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    EXPECT_FALSE(player.isRootFromMakerDomain()) << "no context yet";
    for (const Case& c : cases) {
        SecurityContext* context = player.securityContexts.getContext(c.url, 10, true, 1);
        // The sandbox is overwritten so that each row decides it, whatever the table derived from
        // the URL.
        context->sandboxType = c.sandbox;
        // One player serves all rows, so the answer has to follow the root movie's present
        // context; a remembered first answer would fail the later rows.
        player.rootMovie->securityContext = context;
        EXPECT_EQ(player.getRootSecurityContext(), context);
        EXPECT_EQ(player.isRootFromMakerDomain(), c.makers) << c.url;
    }
}

TEST(ScriptServices, TheDepthAndStencilRuleHoldsWithoutACoreAndUntilTheDescriptorIsRead) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    // The stored value is true and the questions below pass false, so a true answer means that the
    // rule did not compare the two.
    player.depthAndStencilKnown = true;
    player.depthAndStencil = true;
    EXPECT_TRUE(player.depthAndStencilMatches(false)) << "no VM core";
    player.ensureAvmCore();
    EXPECT_TRUE(player.depthAndStencilMatches(false)) << "no running code";
    player.depthAndStencilKnown = false;
    EXPECT_TRUE(player.depthAndStencilMatches(false));
    EXPECT_TRUE(player.getAppDepthAndStencil());
    EXPECT_TRUE(player.allowsParallelRendering());
    EXPECT_FALSE(player.isDoActionsThreadCurrent());
}

// The process is read as the debugging flavour, so mm.cfg counts.
struct PolicyLogProcess : coreplayer::ConfiguredProcess {
    explicit PolicyLogProcess(coreplayer::ContainerDescription description)
        : ConfiguredProcess(std::move(description)) {
        // Both globals must be set before createPlayer is called. The factory makes every player a
        // TestPlayer, which the downcast in the test below relies on.
        g.globals.isDebugger = true;
        g.globals.playerFactory = TestPlayer::factory(clock);
    }
    std::string policyLog() const {
        const std::string path = container.documents() + "/Logs/" + coreplayer::kPolicyFileLogName;
        size_t length = 0;
        coreplayer::PosixFileManager files(container.root(), container.bundle());
        coreplayer::SystemBytes text = files.readWholeFile(path.c_str(), &length);
        // A file that cannot be read gives "(none)", which keeps it apart from a log that exists
        // but is empty.
        return text ? std::string(text.get(), length) : "(none)";
    }
    Zunder::VirtualClock clock;
};

TEST(ScriptServices, APolicyFileMessageIsWrittenByKindWithItsLocalizedPrefix) {
    PolicyLogProcess process({});
    auto* player = static_cast<TestPlayer*>(process.g.globals.createPlayer(nullptr, nullptr));
    ASSERT_TRUE(player);
    // Strings 57 to 59 are the prefixes and 100 is the message pattern, in which each %s takes the
    // next argument and %% gives one percent sign.
    player->localizedStrings = {{57, "Info: "}, {58, "Warning: "}, {59, "Error: "}, {100, "%s denied %s%%"}};
    enterPlayer(*player, [&] {
        player->logPolicyFileMessage(0, 100, true, {"a", "b"});
        player->logPolicyFileMessage(1, 100, true, {"kind 1"});
        player->logPolicyFileMessage(2, 100, false, {"not to file"});
        player->logPolicyFileMessage(3, 100, true, {"c"});
        player->logPolicyFileMessage(4, 100, true, {"kind 4"});
        player->logPolicyFileMessage(2, 999, true, {"no message"});
        // Without its prefix string a kind 2 message is left out altogether, not written bare.
        player->localizedStrings.erase(58);
        player->logPolicyFileMessage(2, 100, true, {"no prefix"});
    });
    // Only the first call and the kind 3 call leave a line. The latter passes one argument for two
    // places, so the second place is empty: "c denied %".
    EXPECT_EQ(process.policyLog(), "Info: a denied b%\nError: c denied %\n");
    player->requestShutdown();
    enterPlayer(*player, [] {});
}

TEST(ScriptServices, ANewKeyRebuildsOnlyTheRunAllocatorOfItsSlot) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    auto& first = player.getRasterAllocators(3, 2);
    // Plain addresses are noted now because rekeying the slot replaces its run allocator, and the
    // later checks need the earlier values.
    const void* runs = first.runs.get();
    const void* edges = first.activeEdges.get();
    const void* temporary = first.temporary.get();
    ASSERT_NE(runs, nullptr);
    auto& same = player.getRasterAllocators(3, 2);
    EXPECT_EQ(same.runs.get(), runs);
    auto& rekeyed = player.getRasterAllocators(3, 4);
    EXPECT_EQ(rekeyed.runScale, 4);
    // Slot 4 is made with the old scale of 2 to have something to compare with. Record sizes are
    // compared because a new allocator may land on the address of the freed one. The reference to
    // slot 3 must stay valid while other slots are filled.
    EXPECT_NE(rekeyed.runs->recordSize(), player.getRasterAllocators(4, 2).runs->recordSize());
    EXPECT_EQ(rekeyed.activeEdges.get(), edges);
    EXPECT_EQ(rekeyed.temporary.get(), temporary);
    EXPECT_NE(player.getRasterAllocators(0, 4).runs.get(), rekeyed.runs.get()) << "slots are apart";
}

// The player's ramps are its renderers' table: one ramp per key (mode, stops), kept
// while any fill holds it; a release of a key no one holds changes nothing.
TEST(ScriptServices, FillsWithOneGradientShareThePlayersRampUntilBothReleaseIt) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    render::GradientFillData first{}, same{}, otherMode{};
    first.gradient.count = 2;
    first.gradient.ratio[1] = 255;
    first.gradient.colour[0] = 0xFF000000;
    first.gradient.colour[1] = 0xFFFFFFFF;
    // The stops are equal by value but sit in separate fill objects, so a shared ramp shows that
    // the key is the content and not the address.
    same.gradient = otherMode.gradient = first.gradient;
    otherMode.spreadAndInterpolation = 1;  // linear-light interpolation, the low two bits
    const uint32_t* ramp = player.acquireGradientRamp(first);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(player.acquireGradientRamp(same), ramp);
    EXPECT_NE(player.acquireGradientRamp(otherMode), ramp);
    // Three acquires made two entries: one held twice, by first and same, and one held once, by
    // otherMode.
    EXPECT_EQ(player.gradientRamps.entryCount(), 2u);
    player.releaseGradientRamp(first);
    EXPECT_EQ(player.gradientRamps.useCount(same), 1u) << "still held by the second fill";
    player.releaseGradientRamp(same);
    // The shared ramp goes from 2 uses to 1 to 0 and its entry is dropped, so this further release
    // finds no entry. It must leave the ramp of otherMode alone, hence the one entry counted
    // below.
    player.releaseGradientRamp(same);
    EXPECT_EQ(player.gradientRamps.useCount(first), 0u);
    EXPECT_EQ(player.gradientRamps.entryCount(), 1u);
    player.releaseGradientRamp(otherMode);
    EXPECT_EQ(player.gradientRamps.entryCount(), 0u);
}

TEST(ScriptServices, TheSystemDisplayIsOneAtATimeAndUsedAgainWhileItFits) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    playertest::TestViewClient& client =
        playertest::attachTestView(player, player.displayList, {0, 10, 0, 10});
    coreplayer::View* view = player.displayList.view;
    // The rectangle lists the x range before the y range, so this asks for 64 by 32.
    SystemDisplay* display = player.acquireSystemDisplay(view, {0, 64, 0, 32}, render::Canvas::kAlpha32);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->width.get(), 64);
    EXPECT_EQ(display->height.get(), 32);
    EXPECT_NE(display->surface->getBaseAddress(), nullptr) << "locked whole";
    EXPECT_EQ(player.bitmapCache.counts[render::FixedSizeCacheItem::kSystemDisplayCategory], 1u);
    // A second request during use gets null even though the display would fit.
    EXPECT_EQ(player.acquireSystemDisplay(view, {0, 64, 0, 32}, render::Canvas::kAlpha32), nullptr);
    // This ends the use but keeps the display and its surface for the next request;
    // releaseSystemDisplay, called further down, gives up the display itself.
    player.releaseSystemDisplayUse();
    // Smaller and of the same format: the same display.
    EXPECT_EQ(player.acquireSystemDisplay(view, {10, 40, 0, 20}, render::Canvas::kAlpha32), display);
    player.releaseSystemDisplayUse();
    EXPECT_EQ(client.surfacesMade, 1);
    // Larger: a new one in place of the old.
    SystemDisplay* larger = player.acquireSystemDisplay(view, {0, 128, 0, 32}, render::Canvas::kAlpha32);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->width.get(), 128);
    EXPECT_EQ(client.surfacesMade, 2);
    // The old display has left the cache, so the category still counts one although two surfaces
    // were made.
    EXPECT_EQ(player.bitmapCache.counts[render::FixedSizeCacheItem::kSystemDisplayCategory], 1u);
    player.releaseSystemDisplayUse();
    // A view that makes no surface answers null and leaves the display free.
    player.releaseSystemDisplay();
    // The display had to be given up first: an 8 by 8 request fits the 128 by 32 one and would
    // never ask the view for a surface.
    client.makesSurfaces = false;
    EXPECT_EQ(player.acquireSystemDisplay(view, {0, 8, 0, 8}, render::Canvas::kAlpha32), nullptr);
    // A failed request must not leave the in-use mark set, or the request below would be refused
    // as well.
    EXPECT_FALSE(player.systemDisplayInUse);
    client.makesSurfaces = true;
    EXPECT_NE(player.acquireSystemDisplay(view, {0, 8, 0, 8}, render::Canvas::kAlpha32), nullptr);
}

// A purge of the bitmap cache, by age or by bytes, takes the system display only while
// no one uses it; the next use then makes a new surface. Each row: whether the display
// is in use at the purge, and how the cache purges.
TEST(ScriptServices, TheCachePurgesTheSystemDisplayOnlyWhileItIsNotInUse) {
    using render::FixedSizeCacheItem;
    struct Case {
        const char* name;
        bool inUse;
        bool byAge;
    };
    for (const Case& c : {Case{"in use, by age", true, true}, Case{"in use, by bytes", true, false},
                          Case{"free, by age", false, true}, Case{"free, by bytes", false, false}}) {
        // Each row gets its own player and client, so the surface count starts from zero.
        Zunder::VirtualClock clock;
        TestPlayer player{clock};
        playertest::TestViewClient& client =
            playertest::attachTestView(player, player.displayList, {0, 10, 0, 10});
        coreplayer::View* view = player.displayList.view;
        ASSERT_NE(player.acquireSystemDisplay(view, {0, 64, 0, 32}, render::Canvas::kAlpha32), nullptr)
            << c.name;
        if (!c.inUse) player.releaseSystemDisplayUse();
        // Asking for a single byte still frees the display whole, and both purges answer with the
        // bytes freed: 64 * 32 * 4 = 8192, or 0 while it is in use.
        const uint32_t freed = c.byAge ? player.bitmapCache.purgeOlderThan(render::BitmapCache::kEverything)
                                       : player.bitmapCache.purgeBytes(1);
        EXPECT_EQ(freed, c.inUse ? 0u : 64u * 32u * 4u) << c.name;
        EXPECT_EQ(player.systemDisplay != nullptr, c.inUse) << c.name;
        EXPECT_EQ(player.bitmapCache.counts[FixedSizeCacheItem::kSystemDisplayCategory], c.inUse ? 1u : 0u)
            << c.name;
        // The in-use rows need this, since the next request would otherwise get null. In the free
        // rows the use has already ended, and the repeated call must do no harm.
        player.releaseSystemDisplayUse();
        ASSERT_NE(player.acquireSystemDisplay(view, {0, 64, 0, 32}, render::Canvas::kAlpha32), nullptr)
            << c.name;
        // A display that survived the purge serves the second request from its first surface; a
        // purged one needs a second surface.
        EXPECT_EQ(client.surfacesMade, c.inUse ? 1 : 2) << c.name;
    }
}

}  // namespace
