// The holes' scenery events on the game's movie: the ball mask's frame each hole's case
// picks from where the ball lies, each hole's opening started once, and the steps that
// follow their labels, the ball's strokes and the game clock.

#include "game/main/MainScenery.h"
#include "tests/player/GameMainFixture.h"

namespace {

namespace SceneryClip = abcblock::Api::vantor_display_MovieClip::instance;

// The clip at a dotted path from one of Main's layers ("gamebg", "fore", "levs").
Quenvar::MovieClipObject* sceneryClipAt(MainMovie& game, const std::string& path) {
    Quenvar::MovieClipObject* self = game.root();
    size_t dot = std::min(path.find('.'), path.size());
    const std::string layer = path.substr(0, dot);
    Quenvar::ScriptObject* at = layer == "gamebg" ? Self::get_private_gamebg(self)
                                : layer == "fore" ? Self::get_private_fore(self)
                                                  : Self::get_private_levs(self);
    while (at && dot < path.size()) {
        const size_t next = std::min(path.find('.', dot + 1), path.size());
        at = childOf(game, at, path.substr(dot + 1, next - dot - 1).c_str());
        dot = next;
    }
    return static_cast<Quenvar::MovieClipObject*>(at);
}
int32_t sceneryFrame(MainMovie& game, const std::string& path) {
    Quenvar::MovieClipObject* clip = sceneryClipAt(game, path);
    return clip ? SceneryClip::call_get_currentFrame(clip) : -1;
}
bool sceneryShown(MainMovie& game, const std::string& path) {
    return Display::call_get_visible(sceneryClipAt(game, path));
}
// The clip at `path` stopped at its label `label`, as the clip's own timeline gets there.
void sceneryStopAt(MainMovie& game, const std::string& path, const char* label) {
    SceneryClip::call_gotoAndStop(sceneryClipAt(game, path), Quenvar::stringToAtom(game.string(label)),
                                  nullptr);
}
bool sceneryRiserShown(MainMovie& game) {
    return Display::call_get_visible(
        static_cast<Quenvar::DisplayObject*>(Self::get_private_riser(game.root())));
}
double sceneryCounter(MainMovie& game, uint32_t hole) {
    return game.number(game.at(Self::get_private_stages(game.root()), int32_t(hole)));
}
void setSceneryCounter(MainMovie& game, uint32_t hole, int32_t value) {
    Self::get_private_stages(game.root())->setUintProperty(hole, Quenvar::intToAtom(value));
}
// One pass of the scenery events, as the frame loop runs them; the error they raised.
int32_t sceneryPass(MainMovie& game) {
    Quenvar::MovieClipObject* self = game.root();
    return game.errorOf([&] {
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::runSceneryEvents(scope.frame(), self, env);
    });
}

// Where the ball lies decides the mask's frame: hole, floor, ball point, surface height.
TEST(GameScenery, EachHolesCasePicksTheBallMasksFrameFromWhereTheBallLies) {
    const struct {
        int32_t hole;
        double floor, x, y, z, elev;
        int32_t mask;  // 99: no case, the frame stays
    } cases[] = {
        {0, 1, 300, 300, 0, 0, 99},    {7, 9, 556, 400, 840, 0, 8},   {7, 9, 557, 400, 840, 0, 1},
        {8, 7, 500, 600, 690, 0, 9},   {9, 7, 700, 700, 880, 0, 10},  {10, 7, 700, 700, 880, 0, 22},
        {11, 8, 700, 700, 710, 0, 1},  {11, 8, 700, 700, 709, 0, 11}, {4, 5, 370, 410, 405, 0, 5},
        {5, 9, 800, 600, 950, 0, 6},   {6, 9, 900, 600, 805, 0, 7},   {2, 5, 900, 600, 680, 0, 3},
        {3, 5, 900, 700, 550, 0, 4},   {1, 4, 588, 761, 300, 0, 2},   {12, 2, 300, 600, 100, 0, 16},
        {12, 2, 330, 600, 100, 0, 14}, {12, 2, 300, 500, 100, 0, 15}, {12, 1, 300, 600, 0, 0, 14},
        {12, 1, 300, 700, 0, 0, 12},   {12, 1, 300, 650, 0, 0, 13},   {13, 1, 300, 420, 99, 0, 17},
        {14, 9, 268, 20, 789, 0, 19},  {14, 9, 268, 20, 790, 0, 18},  {15, 7, 0, 0, 820, 0, 28},
        {15, 3, 430, 100, 250, 0, 29}, {15, 6, 300, 300, 550, 0, 20}, {15, 6, 100, 100, 550, 0, 28},
        {15, 6, 90, 90, 550, 0, 21},   {15, 4, 360, 300, 350, 0, 28}, {15, 4, 360, 300, 350, 5, 20},
        {16, 6, 557, 535, 550, 0, 23}, {17, 3, 182, 438, 100, 0, 24}, {17, 3, 182, 438, 110, 0, 27},
        {17, 1, 182, 438, 110, 0, 25}, {18, 6, 100, 200, 530, 0, 27}, {18, 7, 100, 200, 630, 0, 26},
        {18, 6, 200, 200, 530, 0, 26},
    };
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    // Every hole's scenery has played its steps: only the mask is picked.
    for (uint32_t hole = 1; hole <= 18; ++hole) setSceneryCounter(game, hole, 9);
    for (const auto& row : cases) {
        std::ostringstream where;
        where << "hole " << row.hole << " floor " << row.floor << " at (" << row.x << ", " << row.y << ", "
              << row.z << ")";
        Self::set_private_hole(self, row.hole);
        Self::set_private_cfloor(self, row.floor);
        Self::set_private_xp(self, row.x);
        Self::set_private_yp(self, row.y);
        Self::set_private_zp(self, row.z);
        Self::set_private_elev(self, row.elev);
        Self::set_private_mfrm(self, 99);
        ASSERT_EQ(sceneryPass(game), 0) << where.str();
        EXPECT_EQ(Self::get_private_mfrm(self), row.mask) << where.str();
    }
}

// A run at each hole: the first pass starts the hole's opening (its clip's frame), hides
// or shows what the hole changes, moves the counter to 1 and has the intro pose taken
// again; the next pass starts nothing again.
TEST(GameScenery, EachHolesOpeningStartsOnceOnItsFirstPass) {
    const struct {
        int32_t hole;
        const char* clip;
        int32_t frame;
        const char* shown;  // a clip the start shows, "" for none
        const char* hidden;
    } cases[] = {
        {1, "gamebg.citymove.crater", 2, "", "gamebg.dome"},
        {2, "gamebg.field", 2, "", ""},
        {3, "gamebg.field", 257, "gamebg.hedge", ""},
        {4, "gamebg.snow", 1, "", "gamebg.hedge"},
        {5, "gamebg.snow", 169, "", ""},
        {6, "gamebg.snow", 340, "", ""},
        {7, "fore.torpedo", 2, "", ""},
        {8, "fore.torpedo", 126, "", ""},
        {10, "gamebg.snow.lilypads", 32, "", ""},
        {11, "gamebg.quirenwater", 2, "gamebg.edge", ""},
        {13, "gamebg.aztecmove", 2, "", ""},
        {14, "gamebg.museum", 2, "", "gamebg.dome"},
        {15, "gamebg.balloon", 2, "gamebg.balloonmask", ""},
        {16, "gamebg.citymove.birdanim", 3, "", ""},
        {17, "gamebg.citymove.city", 2, "", ""},
        {18, "gamebg.robotarm", 2, "", ""},
    };
    for (const auto& row : cases) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        const std::string where = "hole " + std::to_string(row.hole);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, row.hole); }), 0) << where;
        ASSERT_EQ(sceneryCounter(game, uint32_t(row.hole)), 0) << where;
        Self::set_private_animstarted(self, true);
        ASSERT_EQ(sceneryPass(game), 0) << where;
        EXPECT_EQ(sceneryFrame(game, row.clip), row.frame) << where;
        EXPECT_EQ(sceneryCounter(game, uint32_t(row.hole)), 1) << where;
        EXPECT_FALSE(Self::get_private_animstarted(self)) << where << ": the intro pose is taken again";
        if (*row.shown) {
            EXPECT_TRUE(sceneryShown(game, row.shown)) << where << " " << row.shown;
        }
        if (*row.hidden) {
            EXPECT_FALSE(sceneryShown(game, row.hidden)) << where << " " << row.hidden;
        }
        // Frames later the opening runs on, started once.
        SceneryClip::call_gotoAndStop(sceneryClipAt(game, row.clip), Quenvar::intToAtom(row.frame + 1),
                                      nullptr);
        Self::set_private_animstarted(self, true);
        ASSERT_EQ(sceneryPass(game), 0) << where;
        EXPECT_EQ(sceneryFrame(game, row.clip), row.frame + 1) << where;
        EXPECT_TRUE(Self::get_private_animstarted(self)) << where;
    }
}

// The steps after the start: each waits for its condition, then moves the counter on once.
TEST(GameScenery, LaterStepsWaitForTheirLabelStrokeOrTime) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);

    // Hole 1: the crater closes on the pass in which the second stroke is counted.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    ASSERT_EQ(sceneryPass(game), 0);
    for (int32_t stroke : {0, 1, 3}) {
        Self::set_private_stroke(self, stroke);
        ASSERT_EQ(sceneryPass(game), 0);
        EXPECT_EQ(sceneryFrame(game, "levs.lev04border.L04b.craterblock"), 1) << "stroke " << stroke;
    }
    Self::set_private_stroke(self, 2);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, "levs.lev04border.L04b.craterblock"), 2);
    EXPECT_EQ(sceneryCounter(game, 1), 2);

    // Hole 14: the dome shows again once the museum's opening shows its label.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 14); }), 0);
    ASSERT_EQ(sceneryPass(game), 0);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_FALSE(sceneryShown(game, "gamebg.dome"));
    sceneryStopAt(game, "gamebg.museum", "ball");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_TRUE(sceneryShown(game, "gamebg.dome"));
    EXPECT_EQ(sceneryCounter(game, 14), 2);

    // Hole 15: the balloon's label stops the ball's swing with a trace line, its drain
    // opens the sand hole.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 15); }), 0);
    ASSERT_EQ(sceneryPass(game), 0);
    game.player.traces.clear();
    sceneryStopAt(game, "gamebg.balloon", "ball");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(game.player.traces, (std::vector<std::string>{"stop swing"}));
    EXPECT_EQ(sceneryFrame(game, "gamebg.balloon.balloon.ball"), 1);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryCounter(game, 15), 2) << "the drain waits for its label";
    sceneryStopAt(game, "gamebg.balloon", "drain");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, "gamebg.sandhole"), 2);
    EXPECT_EQ(sceneryCounter(game, 15), 3);

    // Hole 9 finishes the torpedo of hole 8 on its counter: the time of the first step,
    // then more than 500 ms of game time before the torpedo closes.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 9); }), 0);
    setSceneryCounter(game, 8, 2);
    Self::set_private_syncTimer(self, 1600);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(Self::get_private_animtime(self), 1600);
    EXPECT_EQ(sceneryCounter(game, 8), 3);
    Self::set_private_syncTimer(self, 2100);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryCounter(game, 8), 3) << "500 ms is not more than 500";
    Self::set_private_syncTimer(self, 2101);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryCounter(game, 8), 4);
    EXPECT_EQ(sceneryFrame(game, "fore.torpedo"), 146) << "the torpedo closes";
    // Its "bg" label brings the background and the riser back; its "hit" cleans the field
    // and melts the snow, whose "lily" opens the lily pads on hole 9's own counter.
    Self::call_private_ScaleGamebg(self, 0);
    Display::call_set_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_riser(self)), false);
    sceneryStopAt(game, "fore.torpedo", "bg");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_TRUE(sceneryShown(game, "gamebg"));
    EXPECT_TRUE(sceneryRiserShown(game));
    EXPECT_EQ(sceneryCounter(game, 8), 5);
    sceneryStopAt(game, "fore.torpedo", "hit");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, "gamebg.field"), 516);
    EXPECT_EQ(sceneryFrame(game, "gamebg.snow"), 397);
    EXPECT_EQ(sceneryCounter(game, 8), 6);
    EXPECT_EQ(sceneryCounter(game, 9), 0) << "the lily pads wait for the snow's label";
    sceneryStopAt(game, "gamebg.snow", "lily");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, "gamebg.snow.lilypads"), 3);
    EXPECT_EQ(sceneryCounter(game, 9), 1);

    // Hole 7: the pass that starts the torpedo reads its label too; at "enter" the
    // background and the riser hide.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 7); }), 0);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryCounter(game, 7), 1);
    EXPECT_TRUE(sceneryShown(game, "gamebg"));
    sceneryStopAt(game, "fore.torpedo", "enter");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_FALSE(sceneryShown(game, "gamebg"));
    EXPECT_FALSE(sceneryRiserShown(game));
    EXPECT_EQ(sceneryCounter(game, 7), 2);
}

// Hole 11's fountain starts silent on channel 1 and follows the height of floor 8's first
// lift in every pass, on hole 12 too, which fades the water and moves hole 11's counter.
TEST(GameScenery, TheFountainFollowsTheLiftOfFloorEight) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Quenvar::Atom sounds = game.toplevel->getDefinitionByName(game.string("SFX"));
    Quenvar::Atom receiver[] = {sounds};
    Quenvar::atomObject(sounds)->construct(0, receiver);
    auto* player = Quenvar::atomObject(sounds)->asClassClosure();
    // The volume the sound player's shared transform was given last.
    auto channelVolume = [&] {
        auto* given = static_cast<Quenvar::SoundTransformObject*>(CourseSounds::get_strans(player));
        return std::round(abcblock::Api::vantor_media_SoundTransform::instance::call_get_volume(given) *
                          1000) /
               1000;
    };
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 11); }), 0);
    auto setLift = [&](double height) {
        Quenvar::Atom floor8 = game.at(Self::get_private_zlift(self), 8);
        Quenvar::Atom lift = Quenvar::atomObject(floor8)->getUintProperty(1);
        Quenvar::atomObject(lift)->setUintProperty(0, game.core->doubleToAtom(height));
    };
    setLift(50);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(channelVolume(), 0.2) << "started silent, set from the lift in the same pass";
    setLift(100);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(channelVolume(), 0.4);
    EXPECT_EQ(sceneryCounter(game, 11), 1);
    Self::set_private_hole(self, 12);
    setLift(25);
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(channelVolume(), 0.1);
    EXPECT_EQ(sceneryCounter(game, 11), 2);
    EXPECT_FALSE(sceneryShown(game, "gamebg.edge"));
    EXPECT_EQ(sceneryFrame(game, "gamebg.quirenwater"), 11);
}

// While a tally or a medal show runs, no case runs and the mask keeps its frame.
TEST(GameScenery, NoCaseRunsWhileATallyOrAMedalShowRuns) {
    const struct {
        int32_t adtime, medalcount, medalstopwatch;
        bool runs;
    } cases[] = {{0, 0, 0, true}, {5000, 0, 0, false}, {0, 1, 0, false}, {0, 0, 5000, false}};
    for (const auto& row : cases) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
        Self::set_private_syncFrame(self, 10);
        Self::set_private_syncTimer(self, 160);
        Self::set_private_adtime(self, row.adtime);
        Self::set_private_medalcount(self, row.medalcount);
        Self::set_private_medalstopwatch(self, row.medalstopwatch);
        Self::set_private_mfrm(self, 99);
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
        ASSERT_EQ(game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, env);
            abcblock::Main::code::tallyHole(scope.frame(), self, env);
        }),
                  0);
        EXPECT_EQ(Self::get_private_mfrm(self), row.runs ? 2 : 99) << row.adtime << " " << row.medalcount;
        EXPECT_EQ(sceneryCounter(game, 1), row.runs ? 1 : 0);
    }
}

}  // namespace

namespace {

// A run at each hole on the engine's frames: the hole's scenery plays its opening to the
// label the hole start waits for, which puts the ball into play well before the 25 s
// limit, with no script error on the way.
TEST(GameScenery, EachHolesOpeningPlaysToItsLabelAndPutsTheBallIntoPlay) {
    for (int32_t hole = 1; hole <= 18; ++hole) {
        MainMovie game("iPhone6,1", kDesign, 30, true);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        const std::string where = "hole " + std::to_string(hole);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, hole); }), 0) << where;
        game.player.traces.clear();
        int frames = 0;
        while (Self::get_private_md(self) == 2 && frames < 400) {
            game.advance(34);
            ++frames;
        }
        // 400 frames are 12.8 s of game time: the opening, not the limit, handed it over.
        EXPECT_LT(frames, 400) << where;
        EXPECT_EQ(Self::get_private_md(self), 1) << where;
        const std::string start = "start_" + std::to_string(hole);
        EXPECT_NE(std::find(game.player.traces.begin(), game.player.traces.end(), start),
                  game.player.traces.end())
            << where;
        for (const std::string& line : game.player.traces) {
            EXPECT_EQ(line.find("Error"), std::string::npos) << where << ": " << line;
        }
    }
}

}  // namespace

namespace {

namespace FireworkSounds = abcblock::SFX::SFX::statics;

// The closing scene waits for the last hole's scenery to have started; then the rocket
// takes off and the music fades from its full 0.8 by 0.0015 a pass, reaching silence on
// the 533rd pass and staying there.
TEST(GameScenery, TheClosingSceneWaitsForTheLastHolesSceneryThenFadesTheMusicOut) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Self::set_private_hole(self, 19);
    Self::set_private_mvol(self, Self::get_private_mvol_top(self));
    const std::string takeoff = "gamebg.rocketstuff.takeoff";
    setSceneryCounter(game, 18, 0);
    for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, takeoff), 1);
    EXPECT_EQ(sceneryCounter(game, 18), 0);
    EXPECT_DOUBLE_EQ(Self::get_private_mvol(self), 0.8);
    setSceneryCounter(game, 18, 1);
    int silentFrom = 0;
    for (int pass = 1; pass <= 600; ++pass) {
        ASSERT_EQ(sceneryPass(game), 0);
        if (!silentFrom && Self::get_private_mvol(self) == 0) silentFrom = pass;
    }
    EXPECT_EQ(silentFrom, 533);
    EXPECT_EQ(Self::get_private_mvol(self), 0);
    EXPECT_EQ(sceneryFrame(game, takeoff), 2);
    EXPECT_EQ(sceneryCounter(game, 18), 3);
}

// The closing scene's fireworks, once its orbit shows them: a firework at its "boom"
// bangs at a random pan and explodes; one that is done or back on its first frame goes
// up again at a random size and turn from a random frame of 2 to 21; one in flight is
// left alone. A launch at rest goes up by a chance of 1 in 40 a pass, turned by less than
// 4 degrees, its trail tinted by its number. Before the orbit reaches its fireworks
// nothing is fired.
TEST(GameScenery, TheClosingScenesFireworksBangRelaunchAndLaunchInTheirColours) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Self::set_private_hole(self, 19);
    setSceneryCounter(game, 18, 3);
    const std::string space = "gamebg.rocketstuff.takeoff.space";
    auto firework = [&](int b) { return space + ".firework" + std::to_string(b); };
    auto launch = [&](int b) { return space + ".launch" + std::to_string(b); };
    auto traced = [&](const char* line) {
        return std::count(game.player.traces.begin(), game.player.traces.end(), line);
    };
    sceneryStopAt(game, firework(1), "boom");
    sceneryStopAt(game, firework(2), "end");
    SceneryClip::call_gotoAndStop(sceneryClipAt(game, firework(3)), Quenvar::intToAtom(1), nullptr);
    SceneryClip::call_gotoAndStop(sceneryClipAt(game, firework(4)), Quenvar::intToAtom(30), nullptr);
    for (int b = 1; b <= 4; ++b)
        SceneryClip::call_gotoAndStop(sceneryClipAt(game, launch(b)), Quenvar::intToAtom(10), nullptr);

    SceneryClip::call_gotoAndStop(sceneryClipAt(game, space), Quenvar::intToAtom(1), nullptr);
    game.player.traces.clear();
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, firework(1)), 40) << "no fireworks before the orbit shows them";
    EXPECT_EQ(traced("fire!"), 0);

    sceneryStopAt(game, space, "fireworks");
    ASSERT_EQ(sceneryPass(game), 0);
    EXPECT_EQ(sceneryFrame(game, firework(1)), 41) << "exploding";
    Quenvar::ClassClosure* sounds =
        Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("SFX")))->asClassClosure();
    Quenvar::ScriptObject* heard = FireworkSounds::get_private_mysoundobj(sounds);
    ASSERT_NE(heard, nullptr);
    const std::string bang = text(heard->vtable()->traits()->name());
    EXPECT_TRUE(bang == "bang1" || bang == "bang2" || bang == "bang3") << bang;
    EXPECT_EQ(traced("fire!"), 2);
    for (int b : {2, 3}) {
        SCOPED_TRACE(b);
        auto* shown = sceneryClipAt(game, firework(b));
        EXPECT_GE(sceneryFrame(game, firework(b)), 2);
        EXPECT_LE(sceneryFrame(game, firework(b)), 21);
        EXPECT_EQ(Display::call_get_scaleX(shown), Display::call_get_scaleY(shown));
        EXPECT_GE(Display::call_get_scaleX(shown), 0.8 - 1e-9);
        EXPECT_LT(Display::call_get_scaleX(shown), 1.2 + 1e-9);
    }
    EXPECT_EQ(sceneryFrame(game, firework(4)), 30) << "in flight";
    EXPECT_EQ(Display::call_get_scaleX(sceneryClipAt(game, firework(4))), 1);
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(sceneryFrame(game, launch(b)), 10) << "in flight";

    // The launches at rest go up one by one, each once.
    for (int b = 1; b <= 4; ++b)
        SceneryClip::call_gotoAndStop(sceneryClipAt(game, launch(b)), Quenvar::intToAtom(1), nullptr);
    game.player.traces.clear();
    int passes = 0;
    while (traced("launch") < 4 && passes < 2000) {
        ASSERT_EQ(sceneryPass(game), 0);
        ++passes;
    }
    ASSERT_EQ(traced("launch"), 4) << "after " << passes << " passes";
    EXPECT_GT(passes, 4) << "a chance of 1 in 40 a pass, not every pass";
    const struct {
        double red, green, blue;
    } tints[] = {{0.86, 0, 0.69}, {1, 0.83, 0.17}, {0, 1, 0.6}, {0.24, 0.47, 1}};
    // A display object keeps its colour multipliers in steps of 1/256.
    constexpr double kTintStep = 1.0 / 256;
    for (int b = 1; b <= 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(sceneryFrame(game, launch(b)), 2);
        const double turn = Display::call_get_rotation(sceneryClipAt(game, launch(b)));
        EXPECT_GE(turn, -4);
        EXPECT_LT(turn, 4);
        EXPECT_EQ(sceneryFrame(game, launch(b) + ".colour"), 2);
        const Atom tint = propertyOf(
            game, propertyOf(game, sceneryClipAt(game, launch(b) + ".colour")->toAtom(), "transform"),
            "colorTransform");
        EXPECT_NEAR(game.number(propertyOf(game, tint, "redMultiplier")), tints[b - 1].red, kTintStep);
        EXPECT_NEAR(game.number(propertyOf(game, tint, "greenMultiplier")), tints[b - 1].green, kTintStep);
        EXPECT_NEAR(game.number(propertyOf(game, tint, "blueMultiplier")), tints[b - 1].blue, kTintStep);
        EXPECT_NEAR(game.number(propertyOf(game, tint, "alphaMultiplier")), 1, kTintStep);
    }
    for (const std::string& line : game.player.traces)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

}  // namespace
