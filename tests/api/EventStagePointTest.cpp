// The stage point of an event's local point, which the pointer, touch and gesture events
// share: the local pixels become twips by a 64-bit truncation (NaN 0, saturating at the
// 64-bit ends) of which the low 32 bits are kept, and are then carried to the stage
// through the object's node.

#include <limits>
#include <memory>

#include "api/events/MouseEventObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/support/TestNumbers.h"

namespace Quenvar {
namespace {

class EventStagePointTest : public CorePlayerWorldTest {};

// The sprite stands at (5, 7) pixels, (100, 140) twips. The largest 64-bit value keeps
// the low 32 bits 0xFFFFFFFF, -1 twip; the smallest keeps 0.
TEST_F(EventStagePointTest, LocalPixelsBecomeTwipsWithNaNAsZeroAndSaturatingEnds) {
    const Atom sprite = construct(definition("Sprite", "vantor.display"));
    set(sprite, "x", number(5));
    set(sprite, "y", number(7));
    struct Case {
        double local;
        double stageX;
        double stageY;
    };
    const Case cases[] = {
        {0, 5, 7},           {10.04, 15, 17},  // 200.8 twips truncate to 200
        {-10.04, -5, -3},    {kNaN, 5, 7},       {kInfinity, 4.95, 6.95},
        {1e300, 4.95, 6.95}, {-kInfinity, 5, 7}, {-1e300, 5, 7},
    };
    for (const Case& c : cases) {
        const StagePoint point = displayObjectLocalToStage(atomObject(sprite), c.local, c.local);
        EXPECT_DOUBLE_EQ(point.x, c.stageX) << c.local;
        EXPECT_DOUBLE_EQ(point.y, c.stageY) << c.local;
    }
}

}  // namespace
}  // namespace Quenvar
