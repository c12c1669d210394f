/*
 * Tests PlatformInterfaceBase through a subclass that overrides its two operations, so that each
 * test sees what the base class passes to them and makes of their results. The owner given at
 * construction decides whether the interface is attached and whose content version its query uses.
 */
#include "player/core/PlatformInterfaceBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "tests/player/TestPlayer.h"

namespace coreplayer {
namespace {

// Records the answers its version-dependent operation is asked for.
class RecordingInterface final : public PlatformInterfaceBase {
public:
    using PlatformInterfaceBase::PlatformInterfaceBase;
    // Echoing the argument lets a query's result show which value it passed; the record also
    // proves that the operation was called at all, which a plain false could not.
    bool versionDependentAnswer(bool earlyContent) override {
        asked.push_back(earlyContent);
        return earlyContent;
    }
    bool checkedOperation() override { return operationSucceeds; }
    std::vector<bool> asked;
    bool operationSucceeds = false;
};

TEST(PlatformInterfaceBase, AnInterfaceWithAnOwnerStartsAttachedAndThePlainOneDetached) {
    Zunder::VirtualClock clock;
    // Declared before the interfaces, the player is destroyed after them, so their owner pointer
    // stays valid.
    playertest::TestPlayer player(clock);
    RecordingInterface attached(&player), plain;
    EXPECT_TRUE(attached.isAttached());
    EXPECT_EQ(attached.owner(), &player);
    EXPECT_FALSE(plain.isAttached());
    EXPECT_EQ(plain.owner(), nullptr);
    EXPECT_STREQ(plain.name(), "UNKNOWN");
    EXPECT_TRUE(plain.hasCapability());
}

TEST(PlatformInterfaceBase, TheVersionQueryAsksWithTheOwnersContentVersionAndTheForwardingOneWithFalse) {
    Zunder::VirtualClock clock;
    playertest::TestPlayer player(clock);
    RecordingInterface platform(&player);
    // Versions 5 and 6 stand on either side of the boundary: 5 still counts as early content, 6
    // does not.
    for (auto [version, early] : {std::pair{4, true}, std::pair{5, true}, std::pair{6, false}}) {
        player.rootMovie->swfVersion = version;
        platform.asked.clear();
        EXPECT_EQ(platform.contentVersionQuery(), early) << version;
        EXPECT_EQ(platform.forwardingQuery(), false) << version;
        // For version 4 the record is true, then false: the forwarding query ignores the owner's
        // version.
        EXPECT_EQ(platform.asked, (std::vector<bool>{early, false})) << version;
    }
    // Without an owner there is no version to read, yet the operation is still asked, with false.
    RecordingInterface ownerless;
    EXPECT_FALSE(ownerless.contentVersionQuery());
    EXPECT_EQ(ownerless.asked, (std::vector<bool>{false}));
}

TEST(PlatformInterfaceBase, TheCheckedCallHoldsOnlyWhenItsOperationSucceedsAndTheFlagIsSet) {
    struct Case {
        bool succeeds, flag, holds;
    };
    for (const Case& row : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                            Case{true, true, true}}) {
        RecordingInterface platform;
        platform.operationSucceeds = row.succeeds;
        platform.checkedFlag = row.flag;
        EXPECT_EQ(platform.checkedCall(), row.holds) << row.succeeds << row.flag;
    }
}

}  // namespace
}  // namespace coreplayer
