// Main's opening and the controls around play, on the game's movie: the white cover's
// stages on game time, the instructions panel armed, closed and dropped, the music's
// flourishes, the two-finger zoom, the play, music and sound switches, freezing on the
// player's deactivation and the landscape orientation.

#include "game/main/MainOpening.h"
#include "tests/player/GameMainFixture.h"

namespace {

namespace OpeningClip = abcblock::Api::vantor_display_MovieClip::instance;
namespace OpeningEvents = abcblock::Api::vantor_events_EventDispatcher::instance;
namespace OpeningSoundCalls = abcblock::SFX::SFX::statics;

// One pass of the opening sections as the frame loop runs them at P11, then the pass's
// end of the game clock.
int32_t openingPass(MainMovie& game) {
    Quenvar::MovieClipObject* self = game.root();
    Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
    const int32_t error = game.errorOf([&] {
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::runOpening(scope.frame(), self, env);
    });
    Self::set_private_syncFrame(self, Self::get_private_syncFrame(self) + 1);
    Self::set_private_syncTimer(self, Self::get_private_frate(self) * Self::get_private_syncFrame(self));
    return error;
}

Quenvar::ClassClosure* openingSounds(MainMovie& game) {
    return Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("SFX")))->asClassClosure();
}

// The class of the sound the sound player made last.
std::string openingLatestSound(MainMovie& game) {
    Quenvar::ScriptObject* made = OpeningSoundCalls::get_private_mysoundobj(openingSounds(game));
    return made ? text(made->vtable()->traits()->name()) : "";
}

double openingLatestVolume(MainMovie& game) {
    return abcblock::Api::vantor_media_SoundTransform::instance::call_get_volume(
        static_cast<Quenvar::SoundTransformObject*>(OpeningSoundCalls::get_strans(openingSounds(game))));
}

Quenvar::MovieClipObject* openingPanel(Quenvar::MovieClipObject* self) {
    return static_cast<Quenvar::MovieClipObject*>(Self::get_private_instructions(self));
}

Quenvar::EventDispatcherObject* openingPlayButton(MainMovie& game) {
    return static_cast<Quenvar::EventDispatcherObject*>(
        childOf(game, Self::get_private_instructions(game.root()), "playgame"));
}

bool openingIsChild(Quenvar::MovieClipObject* self, Quenvar::ScriptObject* object) {
    return object && DisplayContainer::call_contains(self, static_cast<Quenvar::DisplayObject*>(object));
}

// From start-up on game time: the cover's animation after 200 ms, the flourish after
// 1950 ms, the music and the collectables after 4050 ms; the cover then fades by 0.02 a
// pass and is removed, and 1500 ms after that the instructions panel opens.
TEST(GameOpening, TheCoverFadesAndTheInstructionsOpenOnGameTime) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Quenvar::ScriptObject* cover = Self::get_private_whitefade(self);
    ASSERT_TRUE(openingIsChild(self, cover));
    auto* website = static_cast<Quenvar::MovieClipObject*>(childOf(game, cover, "website_btn"));
    ASSERT_NE(website, nullptr);
    struct Step {
        int32_t stage;
        int32_t at;  // syncTimer of the pass that reached it
    };
    std::vector<Step> reached;
    int32_t removedAt = -1;
    double lastAlpha = 1;
    for (int pass = 0; pass < 600 && Self::get_private_introstage(self) < 3; ++pass) {
        const int32_t before = Self::get_private_introstage(self);
        const int32_t now = Self::get_private_syncTimer(self);
        ASSERT_EQ(openingPass(game), 0) << now;
        const int32_t after = Self::get_private_introstage(self);
        if (after != before) reached.push_back({after, now});
        if (before == 0 && after == 1) {
            EXPECT_EQ(openingLatestSound(game), "flourish2");
        }
        if (before == 1 && after == 2) {
            EXPECT_EQ(openingLatestSound(game), "music1") << "the music starts with the hand-over";
        }
        if (before == -1) {
            EXPECT_EQ(OpeningClip::call_get_currentFrame(website), after == 0 ? 2 : 1) << now;
        }
        if (Self::get_private_whitefade(self)) {
            const double alpha = Display::call_get_alpha(static_cast<Quenvar::DisplayObject*>(cover));
            EXPECT_LE(alpha, lastAlpha);
            lastAlpha = alpha;
        } else if (removedAt < 0) {
            removedAt = now;
            EXPECT_EQ(Self::get_private_stopwatch(self), now);
            EXPECT_FALSE(openingIsChild(self, cover));
        }
    }
    ASSERT_GE(reached.size(), 5u);
    EXPECT_EQ(reached[0].stage, -1);
    EXPECT_EQ(reached[0].at, 0);
    EXPECT_EQ(reached[1].stage, 0);
    EXPECT_EQ(reached[1].at, 208);
    EXPECT_EQ(reached[2].stage, 1);
    EXPECT_EQ(reached[2].at, 1952);
    EXPECT_EQ(reached[3].stage, 2);
    EXPECT_EQ(reached[3].at, 4064);
    // The fade: a step of 0.02 a pass, the alpha kept in steps of 1/256, so a little
    // under fifty passes.
    ASSERT_GT(removedAt, 0);
    EXPECT_GE(removedAt - 4064, 40 * 16);
    EXPECT_LE(removedAt - 4064, 51 * 16);
    EXPECT_EQ(reached.back().stage, 3);
    EXPECT_EQ(reached.back().at, removedAt + 1504);
    EXPECT_TRUE(openingIsChild(self, Self::get_private_instructions(self)));
    EXPECT_EQ(Self::get_private_instruct(self), 1);
    EXPECT_TRUE(game.player.traces.empty()) << game.player.traces.front();
}

// The cover gone, the panel waits while a window is open; debug mode skips the waits.
TEST(GameOpening, APanelWaitsForAnOpenWindowAndDebugModeSkipsTheWaits) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Self::set_private_debugmode(self, true);
    ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_introstage(self), 2) << "from -2 to 2 in the first pass";
    Self::set_private_debugmode(self, false);
    for (int pass = 0; pass < 80 && Self::get_private_whitefade(self); ++pass)
        ASSERT_EQ(openingPass(game), 0);
    ASSERT_EQ(Self::get_private_whitefade(self), nullptr);
    Self::set_private_popup(self, 2);
    for (int pass = 0; pass < 120; ++pass) ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_introstage(self), 2);
    EXPECT_EQ(Self::get_private_instructions(self), nullptr);
    Self::set_private_popup(self, 0);
    ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_introstage(self), 3);
    // A panel opened again replaces the one shown.
    Quenvar::ScriptObject* first = Self::get_private_instructions(self);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_AddInstructions(self); }), 0);
    EXPECT_NE(Self::get_private_instructions(self), first);
    EXPECT_FALSE(openingIsChild(self, first));
    EXPECT_EQ(Self::get_private_introstage(self), 4) << "the replaced panel was removed";
}

// The panel is armed on its "ready" label only (the page by the completed games once the
// controls were shown); its play button starts hole 1 and the panel closes, then is
// dropped on its closing animation's last frame.
TEST(GameOpening, TheInstructionsPanelArmsOnItsLabelClosesAndIsDropped) {
    const struct {
        bool showncontrols;
        int32_t completes;
        int32_t page;
    } pages[] = {{false, 2, 2}, {true, 1, 3}, {true, 0, 2}};
    for (const auto& row : pages) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        const std::string where = "completes " + std::to_string(row.completes);
        Self::set_private_showncontrols(self, row.showncontrols);
        Self::set_private_completes(self, row.completes);
        // The opening's hand-over done, as the cover's removal leaves it.
        Self::set_private_introstage(self, 3);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_AddInstructions(self); }), 0);
        Quenvar::MovieClipObject* panel = openingPanel(self);
        ASSERT_NE(panel, nullptr);
        EXPECT_DOUBLE_EQ(Display::call_get_scaleX(panel), 1.7) << "a phone";
        Quenvar::EventDispatcherObject* play = openingPlayButton(game);
        ASSERT_NE(play, nullptr);
        ASSERT_EQ(openingPass(game), 0);
        EXPECT_EQ(Self::get_private_instruct(self), 1) << "not yet on its label";
        EXPECT_FALSE(OpeningEvents::call_hasEventListener(play, game.string("click")));
        OpeningClip::call_gotoAndStop(panel, Quenvar::stringToAtom(game.string("ready")), nullptr);
        ASSERT_EQ(openingPass(game), 0);
        EXPECT_EQ(Self::get_private_instruct(self), 0) << where;
        EXPECT_TRUE(OpeningEvents::call_hasEventListener(play, game.string("click")));
        auto* shown = static_cast<Quenvar::MovieClipObject*>(childOf(game, panel, "pages"));
        EXPECT_EQ(OpeningClip::call_get_currentFrame(shown), row.page) << where;
        EXPECT_EQ(openingLatestSound(game), "menu");

        OpeningEvents::call_dispatchEvent(play, static_cast<Quenvar::EventObject*>(game.newApi(
                                                    abcblock::Api::vantor_events_MouseEvent::classIndex,
                                                    {Quenvar::stringToAtom(game.string("click"))})));
        EXPECT_EQ(Self::get_private_instruct(self), -1);
        EXPECT_EQ(Self::get_private_hole(self), 1) << "the play button started hole 1";
        EXPECT_EQ(Self::get_private_md(self), 2);
        // The hole's set-up took the listener off with the course defaults.
        EXPECT_EQ(std::count(game.player.traces.begin(), game.player.traces.end(),
                             "D removed play button listener"),
                  1);
        EXPECT_FALSE(OpeningEvents::call_hasEventListener(play, game.string("click")));
        game.player.traces.clear();
        ASSERT_EQ(openingPass(game), 0);
        EXPECT_EQ(Self::get_private_instruct(self), -2);
        EXPECT_EQ(text(OpeningClip::call_get_currentLabel(panel)), "close");
        EXPECT_TRUE(game.player.traces.empty()) << "no listener left to remove";
        ASSERT_EQ(openingPass(game), 0);
        EXPECT_NE(Self::get_private_instructions(self), nullptr) << "the closing animation runs on";
        OpeningClip::call_gotoAndStop(panel, Quenvar::intToAtom(24), nullptr);
        ASSERT_EQ(openingPass(game), 0);
        EXPECT_EQ(Self::get_private_instructions(self), nullptr);
        EXPECT_FALSE(openingIsChild(self, panel));
        EXPECT_EQ(Self::get_private_introstage(self), 4);
        EXPECT_EQ(Self::get_private_instruct(self), 0);
        // A panel asked to close while its button listens takes the listener off itself.
        ASSERT_EQ(game.errorOf([&] { Self::call_private_AddInstructions(self); }), 0);
        panel = openingPanel(self);
        OpeningClip::call_gotoAndStop(panel, Quenvar::stringToAtom(game.string("ready")), nullptr);
        ASSERT_EQ(openingPass(game), 0);
        Self::set_private_instruct(self, -1);
        game.player.traces.clear();
        ASSERT_EQ(openingPass(game), 0);
        EXPECT_EQ(game.player.traces, std::vector<std::string>{"removed play button listener"});
        EXPECT_FALSE(OpeningEvents::call_hasEventListener(openingPlayButton(game), game.string("click")));
        ASSERT_EQ(game.errorOf([&] { Self::call_private_RemoveInstructions(self); }), 0);
        // Removing no panel changes nothing.
        Self::set_private_introstage(self, 3);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_RemoveInstructions(self); }), 0);
        EXPECT_EQ(Self::get_private_introstage(self), 3);
    }
}

// A music channel at a position past the next flourish point raises the point by one
// per pass; position 0 brings it back to the first point.
TEST(GameOpening, TheFlourishCountsTheMusicsPointsOnePerPass) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Self::set_private_introstage(self, 4);
    Self::set_private_whitefade(self, nullptr);
    Quenvar::ScriptObject* channels = OpeningSoundCalls::get_schanArray(openingSounds(game));
    ASSERT_NE(channels, nullptr);
    // A stand-in for the music's channel: an object whose position the test sets.
    const Atom objectClass = game.toplevel->getDefinitionByName(game.string("Object"));
    Atom receiver[] = {objectClass};
    Quenvar::ScriptObject* music =
        Quenvar::atomObject(Quenvar::atomObject(objectClass)->construct(0, receiver));
    auto at = [&](double position) {
        game.toplevel->setPublicProperty(music->toAtom(), game.string("position"),
                                         game.core->doubleToAtom(position));
    };
    channels->setUintProperty(3, music->toAtom());
    at(10100);
    ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_flourish(self), 2);
    ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_flourish(self), 3) << "the point at 10077.5 in the next pass";
    ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_flourish(self), 3);
    at(0);
    ASSERT_EQ(openingPass(game), 0);
    EXPECT_EQ(Self::get_private_flourish(self), 1);
    // Over many points, about one in four sounds a flourish with its trace line.
    game.player.traces.clear();
    for (int point = 1; point <= 200; ++point) {
        at(5038.75 * point);
        ASSERT_EQ(openingPass(game), 0);
    }
    const auto sounded = std::count(game.player.traces.begin(), game.player.traces.end(), "flourish");
    EXPECT_GT(sounded, 25);
    EXPECT_LT(sounded, 80);
    EXPECT_EQ(size_t(sounded), game.player.traces.size());
}

// The zoom target follows the ratio of the fingers' distances since the last frame;
// two fingers that stood on one point do not zoom in that frame; every finger's latest
// point becomes its previous one.
TEST(GameOpening, TwoFingersScaleTheZoomTarget) {
    const struct {
        const char* name;
        std::vector<std::array<double, 4>> fingers;  // slot, then previous x, latest x, y
        double holecamsc;
        double target;
        double multiplier;
    } cases[] = {
        {"apart from 100 to 150", {{1, 0, 0, 0}, {2, 100, 150, 0}}, 2, 1.5, 0.5},
        {"together from 150 to 100", {{1, 0, 0, 0}, {2, 150, 100, 0}}, 2, 1.0 / 1.5, -1.0 / 3},
        {"the camera's scale 1", {{1, 0, 0, 0}, {2, 100, 150, 0}}, 1, 1.5, 1},
        {"on one point and apart", {{1, 40, 40, 0}, {2, 40, 90, 0}}, 2, 1, 0},
        {"on one point and still", {{1, 40, 40, 0}, {2, 40, 40, 0}}, 2, 1, 0},
        {"one finger", {{1, 0, 70, 0}}, 2, 1, 0},
        {"slots 2 and 3", {{2, 0, 0, 0}, {3, 100, 150, 0}}, 2, 1, 0},
    };
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
    for (const auto& row : cases) {
        Quenvar::ArrayObject* table = game.newArray(6);
        for (const auto& finger : row.fingers) {
            Quenvar::ArrayObject* entry = game.newArray(5);
            const double values[] = {finger[0], finger[1], finger[3], finger[2], finger[3]};
            for (uint32_t k = 0; k < 5; ++k) entry->setUintProperty(k, game.core->doubleToAtom(values[k]));
            table->setUintProperty(uint32_t(finger[0]), entry->toAtom());
        }
        Self::set_private_touch_array(self, table);
        Self::set_private_scaleoffset_targ(self, 1);
        Self::set_private_zoommultiplier(self, 0);
        Self::set_private_holecamsc(self, row.holecamsc);
        Quenvar::ScriptObject* locals = Quenvar::aotNewActivation(env);
        abcblock::Main::Main::activation::private_mainloop::set_tcount(locals, int32_t(row.fingers.size()));
        ASSERT_EQ(game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, env);
            abcblock::Main::code::zoomWithTwoFingers(scope.frame(), self, locals, env);
        }),
                  0)
            << row.name;
        EXPECT_NEAR(Self::get_private_scaleoffset_targ(self), row.target, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_zoommultiplier(self), row.multiplier, 1e-6) << row.name;
        for (const auto& finger : row.fingers) {
            Atom entry = game.at(table, int32_t(finger[0]));
            EXPECT_EQ(game.number(game.at(Quenvar::atomObject(entry), 1)), finger[2]) << row.name;
            EXPECT_EQ(game.number(game.at(Quenvar::atomObject(entry), 2)), finger[3]) << row.name;
        }
    }
}

// Playing again: at once from hole 1 after three completed games; otherwise back to the
// opening's stage 2 once the instructions were gone, the music restarted when it was low;
// before that, nothing.
TEST(GameOpening, PlayAgainStartsAtOnceOrGoesBackToTheOpening) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Self::set_private_introstage(self, 3);
    // Even this early the open panel closes first.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
    ASSERT_NE(Self::get_private_totaltag(self), nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_PlayAgain(self); }), 0);
    EXPECT_EQ(Self::get_private_introstage(self), 3);
    EXPECT_EQ(Self::get_private_md(self), -1);
    EXPECT_EQ(Self::get_private_popup(self), 0);
    EXPECT_EQ(Self::get_private_totaltag(self), nullptr);

    Self::set_private_introstage(self, 4);
    Self::set_private_syncTimer(self, 5000);
    Self::set_private_md(self, 0);
    Self::set_private_mvol(self, 0.2);
    game.player.traces.clear();
    ASSERT_EQ(game.errorOf([&] { Self::call_private_PlayAgain(self); }), 0);
    EXPECT_EQ(Self::get_private_introstage(self), 2);
    EXPECT_EQ(Self::get_private_md(self), -1);
    EXPECT_EQ(Self::get_private_stopwatch(self), 5000 - 100000);
    EXPECT_DOUBLE_EQ(Self::get_private_mvol(self), 0.8);
    ASSERT_FALSE(game.player.traces.empty());
    EXPECT_EQ(game.player.traces.back(), "mplay1_0.8");
    EXPECT_EQ(openingLatestSound(game), "music1");

    Self::set_private_completes(self, 3);
    Self::set_private_hole(self, 7);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_PlayAgain(self); }), 0);
    EXPECT_EQ(Self::get_private_hole(self), 1);
    EXPECT_EQ(Self::get_private_md(self), 2);
}

// The play-again button arms on a first tap and plays on the second; the music and the
// master sound switches; the interface sounds; the info button's roll-over.
TEST(GameOpening, TheButtonsAndSwitchesAroundPlay) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Quenvar::ScriptObject* table = newSymbol(game, "Totaltag");
    Self::set_private_totaltag(self, table);
    auto* again = static_cast<Quenvar::MovieClipObject*>(childOf(game, table, "playagain_btn"));
    auto* music = static_cast<Quenvar::MovieClipObject*>(childOf(game, table, "music"));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(music, nullptr);
    Self::set_private_introstage(self, 4);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_Restart(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(again), 5);
    EXPECT_FALSE(Self::get_private_confirmEnable(self));
    EXPECT_EQ(openingLatestSound(game), "bip");
    ASSERT_EQ(game.errorOf([&] { Self::call_private_CloseConfirm(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(again), 1);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_Restart(self, nullptr); }), 0);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_Restart(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(again), 1);
    EXPECT_EQ(Self::get_private_introstage(self), 2) << "played again";

    ASSERT_EQ(game.errorOf([&] { Self::call_private_MusicOff(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(music), 2);
    EXPECT_FALSE(Self::get_private_musicEnabled(self));
    EXPECT_EQ(openingLatestSound(game), "menu");
    ASSERT_EQ(game.errorOf([&] { Self::call_private_MusicOn(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(music), 1);
    EXPECT_TRUE(Self::get_private_musicEnabled(self));
    EXPECT_EQ(openingLatestSound(game), "music1");

    auto* mixer = static_cast<Quenvar::SoundMixerClass*>(
        Quenvar::apiClass(game.toplevel, abcblock::Api::vantor_media_SoundMixer::classIndex));
    auto mixedVolume = [&] {
        return abcblock::Api::vantor_media_SoundTransform::instance::call_get_volume(
            static_cast<Quenvar::SoundTransformObject*>(
                abcblock::Api::vantor_media_SoundMixer::statics::call_get_soundTransform(mixer)));
    };
    auto* audio = static_cast<Quenvar::MovieClipObject*>(childOf(game, Self::get_private_UI(self), "audio"));
    ASSERT_EQ(game.errorOf([&] { Self::call_private_AudioOff(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(audio), 2);
    EXPECT_EQ(mixedVolume(), 0);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_AudioOn(self, nullptr); }), 0);
    EXPECT_EQ(OpeningClip::call_get_currentFrame(audio), 1);
    EXPECT_EQ(mixedVolume(), 1);

    const struct {
        void (*play)(Quenvar::MovieClipObject*);
        const char* sound;
        double volume;
    } sounds[] = {{Self::call_private_BeepSound, "beep", 0.13},
                  {Self::call_private_BipSound, "bip", 0.7},
                  {Self::call_private_HoverSound, "hover", 0.3},
                  {Self::call_private_InfoSound, "info", 0.4},
                  {Self::call_private_MenuSound, "menu", 1}};
    for (const auto& row : sounds) {
        ASSERT_EQ(game.errorOf([&] { row.play(self); }), 0) << row.sound;
        const std::string made = openingLatestSound(game);
        EXPECT_EQ(made.substr(0, std::string(row.sound).size()), row.sound);
        EXPECT_NEAR(openingLatestVolume(game), row.volume, 1e-9) << row.sound;
    }
    Self::set_private_aim(self, 2);
    Quenvar::ScriptObject* info = childOf(game, Self::get_private_UI(self), "info_btn");
    OpeningEvents::call_dispatchEvent(
        static_cast<Quenvar::EventDispatcherObject*>(info),
        static_cast<Quenvar::EventObject*>(game.newApi(abcblock::Api::vantor_events_MouseEvent::classIndex,
                                                       {Quenvar::stringToAtom(game.string("mouseOver"))})));
    EXPECT_EQ(Self::get_private_aim(self), 0);
    EXPECT_TRUE(game.player.traces.empty() || game.player.traces.back() != "") << "no error line";
}

// The player's deactivation freezes the game: frame rate 0 (the stage's lowest), the
// timer stopped, the mixer silent while sound is on, no frame run however long it waits;
// activation brings 30 frames a second, the timer and the sound back. With sound off the
// mixer is not touched.
TEST(GameOpening, DeactivationFreezesTheFramesAndActivationBringsThemBack) {
    for (bool soundOn : {true, false}) {
        MainMovie game("iPhone6,1", kDesign, 60, true);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        auto* stage = static_cast<Quenvar::StageObject*>(game.stage());
        namespace StageCalls = abcblock::Api::vantor_display_Stage::instance;
        Atom timer = Self::get_private_timer(self)->toAtom();
        Atom mixtrans = Self::get_private_mixtrans(self)->toAtom();
        // The sound switch stands on its frame, as its buttons leave it.
        ASSERT_EQ(game.errorOf([&] {
            soundOn ? Self::call_private_AudioOn(self, nullptr) : Self::call_private_AudioOff(self, nullptr);
        }),
                  0);
        for (int ms = 0; ms < 100; ms += 5) game.advance(5);
        game.player.traces.clear();
        game.player.setActive(false);
        EXPECT_EQ(game.player.traces, std::vector<std::string>{"FREEZE"});
        EXPECT_EQ(StageCalls::call_get_frameRate(stage), Quenvar::StageObject::kLowestFrameRate);
        EXPECT_FALSE(game.core->toBoolean(propertyOf(game, timer, "running")));
        EXPECT_EQ(game.number(propertyOf(game, mixtrans, "volume")), 0) << soundOn;
        // The frame already due at the old rate plays; then none, however long it waits.
        const int32_t before = Self::get_private_iter(self);
        for (int ms = 0; ms < 100; ms += 5) game.advance(5);
        EXPECT_LE(Self::get_private_iter(self) - before, 1);
        const int32_t frozenAt = Self::get_private_iter(self);
        const int32_t clock = Self::get_private_syncTimer(self);
        for (int ms = 0; ms < 20000; ms += 50) game.advance(50);
        EXPECT_EQ(Self::get_private_iter(self), frozenAt) << "no frame while frozen";
        EXPECT_EQ(Self::get_private_syncTimer(self), clock);

        game.player.setActive(true);
        EXPECT_EQ(game.player.traces, (std::vector<std::string>{"FREEZE", "UN-FREEZE"}));
        EXPECT_EQ(StageCalls::call_get_frameRate(stage), 30);
        EXPECT_TRUE(game.core->toBoolean(propertyOf(game, timer, "running")));
        EXPECT_EQ(game.number(propertyOf(game, mixtrans, "volume")), soundOn ? 1 : 0);
        for (int ms = 0; ms < 1000; ms += 5) game.advance(5);
        EXPECT_NEAR(Self::get_private_iter(self) - frozenAt, 30, 2) << "frames at 30 a second again";
        EXPECT_FALSE(std::isnan(Self::get_private_scaleoffset_targ(self)));
    }
}

// The stage never turns to a portrait orientation; it turns between the landscape ones.
TEST(GameOpening, TheStageStaysInLandscape) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    auto* stage = static_cast<Quenvar::EventDispatcherObject*>(game.stage());
    const struct {
        const char* after;
        bool cancelled;
    } turns[] = {{"default", true}, {"upsideDown", true}, {"rotatedLeft", false}, {"unknown", false}};
    for (const auto& turn : turns) {
        auto* event = static_cast<Quenvar::EventObject*>(
            game.newApi(abcblock::Api::vantor_events_StageOrientationEvent::classIndex,
                        {Quenvar::stringToAtom(game.string("orientationChanging")), Quenvar::kFalseAtom,
                         Quenvar::kTrueAtom, Quenvar::stringToAtom(game.string("rotatedRight")),
                         Quenvar::stringToAtom(game.string(turn.after))}));
        const bool delivered = OpeningEvents::call_dispatchEvent(stage, event);
        EXPECT_EQ(!delivered, turn.cancelled) << turn.after;
    }
    EXPECT_TRUE(game.player.traces.empty()) << game.player.traces.front();
}

}  // namespace
