// Sprite's soundTransform over a player whose root movie is an empty writer movie: a
// copy of the sprite's timeline transform in hundredths, written back only by an
// assignment, and a null assignment refused.

#include "api/display/DisplayObject.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

// Puts one piece of sound state side by side as seen from two ends: the script property, read and
// written through get and set, and the native transform that timelineOf reaches through the
// sprite's display node. Script works in fractions and the timeline in whole hundredths, so the
// test can tell where a write lands and what it loses on the way. The timeline lookups need the
// one-frame root movie that beforeStage loads into the player.
class SpriteSoundTransformTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie));
    }
    Atom newSprite() { return keep(construct(definition("Sprite", "vantor.display"))); }
    // The cast is unchecked, so the atom must hold a display object. A sprite without a node gives
    // null, which the test rules out once before it dereferences the result.
    static coreplayer::ScriptThread* timelineOf(Atom sprite) {
        coreplayer::SObject* node = static_cast<DisplayObject*>(atomObject(sprite))->sobject();
        return node ? node->timeline.get() : nullptr;
    }
};

TEST_F(SpriteSoundTransformTest, ASpriteReadsAndWritesItsTimelinesTransformInHundredths) {
    const Atom sprite = newSprite();
    const Atom other = newSprite();
    ASSERT_NE(timelineOf(sprite), nullptr);
    const Atom read = get(sprite, "soundTransform");
    EXPECT_EQ(core->toNumber(get(read, "volume")), 1);
    EXPECT_EQ(core->toNumber(get(read, "pan")), 0);

    set(read, "volume", keep(core->doubleToAtom(0.555)));
    set(read, "leftToRight", keep(core->doubleToAtom(0.25)));
    EXPECT_EQ(core->toNumber(get(get(sprite, "soundTransform"), "volume")), 1) << "a copy until assigned";
    set(sprite, "soundTransform", read);
    // Storing whole hundredths drops what lies beyond two decimals: 0.555 becomes 55 and reads
    // back as 0.55, where rounding to nearest would give 56.
    EXPECT_DOUBLE_EQ(core->toNumber(get(get(sprite, "soundTransform"), "volume")), 0.55);
    const coreplayer::SoundXform stored = timelineOf(sprite)->getSoundTransform();
    EXPECT_EQ(stored.volume, 55);
    EXPECT_EQ(stored.leftToRight, 25);
    EXPECT_EQ(core->toNumber(get(get(other, "soundTransform"), "volume")), 1) << "each sprite its own";

    const Outcome refused = attempt([&] {
        set(sprite, "soundTransform", kNullObjectAtom);
        return kUndefinedAtom;
    });
    EXPECT_TRUE(refused.threw);
    EXPECT_EQ(refused.error.errorId, coreplayer::PlayerErrorId::NullParameter);
    EXPECT_EQ(timelineOf(sprite)->getSoundTransform().volume, 55);
}

}  // namespace
}  // namespace Quenvar
