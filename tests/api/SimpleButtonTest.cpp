// SimpleButton made by script code over a player whose root movie is an empty writer
// movie: the placeholder character it shows without a bound symbol, the state objects
// its constructor and setters give it, the one its node shows in each button state, and
// its legacy flags.

#include <cstdint>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/ButtonTracking.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::SObject;

class SimpleButtonTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie));
    }
    Atom newButton(const std::vector<Atom>& states = {}) {
        return keep(construct(definition("SimpleButton", "vantor.display"), states));
    }
    Atom newShape() { return keep(construct(definition("Shape", "vantor.display"))); }
    static SObject* nodeOf(Atom object) { return static_cast<DisplayObject*>(atomObject(object))->sobject(); }
    // The node's children, which a button keeps to the one state object it shows.
    static std::vector<SObject*> childrenOf(Atom button) {
        std::vector<SObject*> children;
        for (SObject* child = nodeOf(button)->firstChild; child; child = child->nextSibling)
            children.push_back(child);
        return children;
    }
};

TEST_F(SimpleButtonTest, AButtonWithoutASymbolShowsTheEmptyPlaceholderAndNoStates) {
    const Atom button = newButton();
    SObject* node = nodeOf(button);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->character->id, coreplayer::CharacterId::ScriptButton);
    EXPECT_EQ(node->character->type, coreplayer::CharacterType::Button);
    EXPECT_EQ(nodeOf(newButton())->character, node->character) << "one placeholder per movie";
    for (const char* state : {"upState", "overState", "downState", "hitTestState"})
        EXPECT_TRUE(isNullAtom(get(button, state))) << state;
    EXPECT_TRUE(childrenOf(button).empty());
    EXPECT_EQ(node->buttonState(), uint32_t(coreplayer::kButtonIdle));
    for (const char* flag : {"useHandCursor", "enabled", "tabEnabled"})
        EXPECT_EQ(get(button, flag), kTrueAtom);
    EXPECT_EQ(get(button, "trackAsMenu"), kFalseAtom);
}

// The constructor's states are kept as given; the node shows the up state alone.
TEST_F(SimpleButtonTest, TheConstructorsStatesAreKeptAndTheUpStateIsShown) {
    const Atom up = newShape(), over = newShape(), down = newShape(), hit = newShape();
    const Atom button = newButton({up, over, down, hit});
    EXPECT_EQ(get(button, "upState"), up);
    EXPECT_EQ(get(button, "overState"), over);
    EXPECT_EQ(get(button, "downState"), down);
    EXPECT_EQ(get(button, "hitTestState"), hit);
    EXPECT_EQ(childrenOf(button), std::vector<SObject*>{nodeOf(up)});
    EXPECT_EQ(nodeOf(up)->parent.get(), nodeOf(button));
}

// Each button state shows its state object: over also for pressed outside. A setter
// re-shows the state it replaced the object of; another state's object waits.
TEST_F(SimpleButtonTest, EachButtonStateShowsItsObjectAndASetterReshowsOnlyItsOwn) {
    struct Case {
        uint32_t state;
        const char* shownBefore;
        const char* setProperty;
        bool reshown;
    };
    const Case cases[] = {
        {coreplayer::kButtonIdle, "upState", "upState", true},
        {coreplayer::kButtonIdle, "upState", "overState", false},
        {coreplayer::kButtonIdle, "upState", "hitTestState", false},
        {coreplayer::kButtonOver, "overState", "overState", true},
        {coreplayer::kButtonOver, "overState", "upState", false},
        {coreplayer::kButtonPressedOutside, "overState", "overState", true},
        {coreplayer::kButtonPressedOutside, "overState", "downState", false},
        {coreplayer::kButtonDown, "downState", "downState", true},
        {coreplayer::kButtonDown, "downState", "overState", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << ", set " << c.setProperty);
        const Atom button = newButton({newShape(), newShape(), newShape(), newShape()});
        player->setButtonState(nodeOf(button), c.state, false);
        const Atom before = get(button, c.shownBefore);
        EXPECT_EQ(childrenOf(button), std::vector<SObject*>{nodeOf(before)});
        const Atom replacement = newShape();
        set(button, c.setProperty, replacement);
        EXPECT_EQ(get(button, c.setProperty), replacement);
        EXPECT_EQ(childrenOf(button), std::vector<SObject*>{nodeOf(c.reshown ? replacement : before)});
    }
}

TEST_F(SimpleButtonTest, TheFlagsReadBackWhatWasWritten) {
    const Atom button = newButton({newShape()});
    for (const char* flag : {"useHandCursor", "enabled", "trackAsMenu"}) {
        set(button, flag, kFalseAtom);
        EXPECT_EQ(get(button, flag), kFalseAtom) << flag;
        set(button, flag, kTrueAtom);
        EXPECT_EQ(get(button, flag), kTrueAtom) << flag;
    }
}

// Every button of a player reads and writes the player's one button sound transform,
// kept in hundredths.
TEST_F(SimpleButtonTest, TheSoundTransformIsThePlayersOneForEveryButton) {
    const Atom first = newButton();
    const Atom second = newButton();
    const Atom read = get(first, "soundTransform");
    EXPECT_EQ(core->toNumber(get(read, "volume")), 1);
    EXPECT_EQ(core->toNumber(get(read, "pan")), 0);
    set(read, "volume", keep(core->doubleToAtom(0.555)));
    set(first, "soundTransform", read);
    EXPECT_DOUBLE_EQ(core->toNumber(get(get(second, "soundTransform"), "volume")), 0.55);
    EXPECT_EQ(player->buttonSoundXform.volume, 55);
    const Outcome cleared = attempt([&] {
        set(second, "soundTransform", kNullObjectAtom);
        return kUndefinedAtom;
    });
    EXPECT_TRUE(cleared.threw);
    EXPECT_EQ(cleared.error.errorId, coreplayer::PlayerErrorId::NullParameter);
    EXPECT_EQ(player->buttonSoundXform.volume, 55);
}

}  // namespace
}  // namespace Quenvar
