// Main's scoring: the score banks and ranks, the saved record, a sunk hole's points, and
// the end-of-hole tally pass by pass.

#include "tests/player/GameMainFixture.h"

namespace {

namespace ScoreSounds = abcblock::SFX::SFX::statics;
namespace ScoreTransform = abcblock::Api::vantor_media_SoundTransform::instance;
namespace ScoreContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace ScoreClip = abcblock::Api::vantor_display_MovieClip::instance;

// The game on its movie with the score banks, the score table and the tally's clips
// within reach: the banks are written as the hole check and the saved scores leave them,
// a score table is made as the table opens it, and the tally's section runs one pass at
// a time on a clock the test moves.
struct ScoringGame {
    ScoringGame() {
        self = game.root();
        Self::set_private_holestart(self, false);
        sounds =
            Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("SFX")))->asClassClosure();
    }
    Quenvar::ScriptObject* row(Quenvar::ScriptObject* banks, int32_t bank) {
        return Quenvar::atomObject(game.at(banks, bank));
    }
    void setEntry(Quenvar::ScriptObject* array, int32_t index, double value) {
        array->setUintProperty(uint32_t(index), game.core->doubleToAtom(value));
    }
    // Bank `bank` with its totals, its time and its strokes against par.
    void setBank(int32_t bank, double parPoints, double glimmerPoints, double time, double overPar) {
        setEntry(row(Self::get_private_points(self), bank), 0, parPoints);
        setEntry(row(Self::get_private_glimmer(self), bank), 0, glimmerPoints);
        setEntry(Self::get_private_times(self), bank, time);
        setEntry(Self::get_private_parresult(self), bank, overPar);
    }
    double bankTotal(Quenvar::ScriptObject* banks, int32_t bank) {
        return game.number(game.at(row(banks, bank), 0));
    }
    Quenvar::ScriptObject* openScoreTable() {
        Atom made = game.toplevel->getDefinitionByName(game.string("Totaltag"));
        Atom receiver[] = {made};
        Quenvar::ScriptObject* table = Quenvar::atomObject(Quenvar::atomObject(made)->construct(0, receiver));
        Self::set_private_totaltag(self, table);
        return table;
    }
    Quenvar::ScriptObject* child(Quenvar::ScriptObject* holder, const char* name) {
        return ScoreContainer::call_getChildByName(static_cast<Quenvar::ContainerObject*>(holder),
                                                   game.string(name));
    }
    std::string fieldText(Quenvar::ScriptObject* table, const char* name) {
        return text(abcblock::Api::vantor_text_TextField::instance::call_get_text(
            static_cast<Quenvar::TextFieldObject*>(child(table, name))));
    }
    int32_t frameOf(Quenvar::ScriptObject* clip) {
        return ScoreClip::call_get_currentFrame(static_cast<Quenvar::MovieClipObject*>(clip));
    }
    // The name, volume and pan of the latest sound the game's sound player made.
    struct Sound {
        std::string name;
        double volume, pan;
        bool operator==(const Sound&) const = default;
    };
    Sound latestSound() {
        Quenvar::ScriptObject* made = ScoreSounds::get_private_mysoundobj(sounds);
        auto* given = static_cast<Quenvar::SoundTransformObject*>(ScoreSounds::get_strans(sounds));
        if (!made || !given) return {"", 0, 0};
        return {text(made->vtable()->traits()->name()), ScoreTransform::call_get_volume(given),
                std::round(ScoreTransform::call_get_pan(given) * 10) / 10};
    }
    // One pass of the tally at the game clock's value, then the clock's 16 ms.
    void tallyPass() {
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_TotalCalc);
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::tallyHole(scope.frame(), self, env);
        Self::set_private_syncFrame(self, Self::get_private_syncFrame(self) + 1);
        Self::set_private_syncTimer(self, 16 * Self::get_private_syncFrame(self));
    }
    // The hole check's scoring of the hole being played.
    void scoreHole() {
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_TotalCalc);
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::scoreSunkHole(scope.frame(), self, env);
    }
    // The state the hole check leaves when hole `hole` is sunk at the clock's `now` in
    // `strokes` with `powerup` collectables: the hole scored, its tally armed, the next
    // hole's number and the ball parked.
    void sinkHole(int32_t hole, int32_t strokes, int32_t powerup, int32_t now) {
        Self::set_private_syncFrame(self, now / 16);
        Self::set_private_syncTimer(self, now);
        Self::set_private_hole(self, hole);
        Self::set_private_par(self, int32_t(game.number(game.at(Self::get_private_pars(self), hole))));
        Self::set_private_stroke(self, strokes);
        Self::set_private_powerup(self, powerup);
        scoreHole();
        Self::set_private_tabstopwatch(self, now);
        Self::set_private_pointclimb(self, 0);
        Self::set_private_pointstopwatch(self, 0);
        Self::set_private_medalstopwatch(self, 0);
        Self::set_private_adtime(self, now + 100000.0);
        Self::set_private_hole(self, hole + 1);
        Self::set_private_md(self, 2);
    }
    // The flag point of the hole just played, inside its floor of the hit maps.
    Quenvar::DisplayObject* flagPoint(const char* floor, const char* cup, double x, double y) {
        auto* level = static_cast<Quenvar::ContainerObject*>(child(Self::get_private_levs(self), floor));
        Quenvar::DisplayObject* found = ScoreContainer::call_getChildByName(level, game.string(cup));
        if (!found) {
            found = game.newClip();
            Display::call_set_name(found, game.string(cup));
            ScoreContainer::call_addChild(level, found);
        }
        Display::call_set_x(found, x);
        Display::call_set_y(found, y);
        return found;
    }

    MainMovie game;
    Quenvar::MovieClipObject* self = nullptr;
    Quenvar::ClassClosure* sounds = nullptr;
};

TEST(GameMain, ABanksTotalIsItsPointsLessOneAWholeSecond) {
    ScoringGame scoring;
    const struct {
        double parPoints, glimmerPoints, time;
        int32_t total;
    } cases[] = {{30000, 20000, 95500, 49905}, {0, 0, 0, 0},     {1000, 0, 999, 1000},
                 {1000, 0, 1000, 999},         {0, 0, 5000, -5}, {108000, 72000, 180000.9, 179820}};
    for (const auto& row : cases) {
        scoring.setBank(3, row.parPoints, row.glimmerPoints, row.time, 0);
        EXPECT_EQ(Self::call_private_TotalCalc(scoring.self, 3), row.total)
            << row.parPoints << " " << row.time;
    }
    // The current game's sums: the game time and the holes 1 to 18, index 0 not counted.
    Quenvar::MovieClipObject* self = scoring.self;
    Quenvar::ScriptObject* points = scoring.row(Self::get_private_points(self), 0);
    Quenvar::ScriptObject* glimmer = scoring.row(Self::get_private_glimmer(self), 0);
    scoring.setEntry(points, 0, 777);
    for (int32_t h = 1; h <= 18; ++h) {
        scoring.setEntry(points, h, 1000 * (h % 6 + 1));
        scoring.setEntry(glimmer, h, h == 4 ? 4000 : 0);
    }
    Self::set_private_gametime(self, 123456);
    Self::call_private_TotalParWonTime(self);
    EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 0), 63000);
    EXPECT_EQ(scoring.bankTotal(Self::get_private_glimmer(self), 0), 4000);
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_times(self), 0)), 123456);
    EXPECT_EQ(Self::get_private_a(self), 19);
}

// The title's three words from the best game: glimmer thresholds at 7200 beyond each
// 14400, time at 150 s plus 15 s doubling, par at 27000 beyond each 18000; each strict.
TEST(GameMain, TheBestGameIsRankedByGlimmerTimeAndPar) {
    ScoringGame scoring;
    Quenvar::ScriptObject* table = scoring.openScoreTable();
    const struct {
        double glimmer, time, par;
        const char* rank;
    } cases[] = {
        {64800, 165000, 45000, "ASTOUNDING  LIGHTNING  BOGEY"},
        {64801, 165001, 45001, "ULTIMATE  FRANTIC  PAR "},
        {7200, 0, 99001, "COLOURFUL  LIGHTNING  ALBATROSS"},
        {21600, 180000, 99000, "COLOURFUL  FRANTIC  EAGLE"},
        {21601, 180001, 81000, "REMARKABLE  SLICK  BIRDIE"},
        {36001, 210000, 63001, "GLIMMERFUL  SLICK  BIRDIE"},
        {0, 210001, 1, "COLOURFUL  CASUAL  BOGEY"},
        {0, 270001, 1, "COLOURFUL  RELAXED  BOGEY"},
    };
    for (const auto& row : cases) {
        scoring.setBank(2, row.par, row.glimmer, row.time, 0);
        Self::call_private_ShowRank(scoring.self);
        EXPECT_EQ(text(Self::get_private_rankname(scoring.self)), row.rank);
        EXPECT_EQ(scoring.fieldText(table, "rank"), row.rank);
        EXPECT_EQ(Self::get_private_d(scoring.self), 5) << "the par loop's counter";
    }
    // No best game yet: neither the title nor the table's text changes.
    scoring.setBank(2, 0, 50000, 1000, 0);
    Self::set_private_rankname(scoring.self, scoring.game.string("unranked"));
    Self::call_private_ShowRank(scoring.self);
    EXPECT_EQ(text(Self::get_private_rankname(scoring.self)), "unranked");
    EXPECT_EQ(scoring.fieldText(table, "rank"), "COLOURFUL  RELAXED  BOGEY");
    Self::set_private_totaltag(scoring.self, nullptr);
    scoring.setBank(2, 1, 0, 0, 0);
    EXPECT_EQ(scoring.game.errorOf([&] { Self::call_private_ShowRank(scoring.self); }), 1009);
}

// A bank on the score table: its figures as texts, the tab strip on its frame, gold
// pillars for the holes of 10000, the new-best badge, and the glimmer locked until the
// course was completed once.
TEST(GameMain, TheScoreTableShowsTheChosenBank) {
    const struct {
        int32_t bank;
        bool completeonce;
        double overPar;
        const char* parresult;
        const char* glimmerpoints;
        const char* glimmerresult;
        bool newbest;
    } cases[] = {
        {0, true, -4, "-4 under par", "12000", "12 collectables", true},
        {0, false, 0, "0 on par", "0", "LOCKED", false},
        {1, true, 3, "3 over par", "12000", "12 collectables", false},
        {2, true, 0, "0 on par", "12000", "12 collectables", false},
    };
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Quenvar::ScriptObject* table = scoring.openScoreTable();
    auto showByTab = [&](int32_t bank) {
        switch (bank) {
            case 0:
                Self::call_private_Bank0(self, nullptr);
                break;
            case 1:
                Self::call_private_Bank1(self, nullptr);
                break;
            case 2:
                Self::call_private_Bank2(self, nullptr);
                break;
            default:
                Self::call_private_Bank3(self, nullptr);
                break;
        }
    };
    for (const auto& row : cases) {
        scoring.game.player.traces.clear();
        for (int32_t bank = 0; bank <= 3; ++bank) scoring.setBank(bank, 30000, 12000, 95500, row.overPar);
        scoring.setEntry(scoring.row(Self::get_private_points(self), row.bank), 3, 6000);
        scoring.setEntry(scoring.row(Self::get_private_glimmer(self), row.bank), 3, 4000);
        scoring.setEntry(scoring.row(Self::get_private_points(self), row.bank), 4, 6000);
        scoring.setEntry(scoring.row(Self::get_private_glimmer(self), row.bank), 4, 3999);
        Self::set_private_completeonce(self, row.completeonce);
        Self::set_private_hole(self, 5);
        ASSERT_EQ(scoring.game.errorOf([&] { showByTab(row.bank); }), 0) << row.bank;
        EXPECT_EQ(Self::get_private_showbank(self), row.bank);
        EXPECT_EQ(Self::get_private_totaltype(self), 6);
        EXPECT_EQ(Self::get_private_sharetype(self), 0);
        EXPECT_EQ(scoring.fieldText(table, "parpoints"), "30000") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "parresult"), row.parresult) << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "glimmerpoints"), row.glimmerpoints) << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "glimmerresult"), row.glimmerresult) << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "seconds"), "95") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "clock"), "00:01:35") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "totalpoints"), "41905  POINTS") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "rank"), "COLOURFUL  LIGHTNING  BOGEY") << row.bank;
        EXPECT_EQ(scoring.frameOf(scoring.child(table, "mixer")), 150) << "the mixer's end";
        EXPECT_EQ(scoring.frameOf(scoring.child(table, "banks")), row.bank + 1);
        for (const char* pillar : {"bar", "war"}) {
            for (const char* part : {"top", "collumn", "bottom"}) {
                const std::string gold = pillar + std::string("3"), plain = pillar + std::string("4");
                EXPECT_EQ(scoring.frameOf(scoring.child(scoring.child(table, gold.c_str()), part)), 2)
                    << gold;
                EXPECT_EQ(scoring.frameOf(scoring.child(scoring.child(table, plain.c_str()), part)), 1)
                    << plain;
            }
        }
        auto* badge = static_cast<Quenvar::DisplayObject*>(scoring.child(table, "newbest"));
        EXPECT_EQ(Display::call_get_visible(badge), row.newbest) << row.bank;
        EXPECT_EQ(scoring.frameOf(badge), row.newbest ? 2 : 1) << row.bank;
        EXPECT_EQ(scoring.latestSound(), (ScoringGame::Sound{"bip", 0.7, -0.5}));
        EXPECT_EQ(scoring.game.player.traces, std::vector<std::string>{"totalpoints1"});
        EXPECT_FALSE(Self::get_private_submitted(self)) << "a game still being played";
    }
    // A finished game shown on its own bank posts its scores once; another bank never.
    scoring.game.player.traces.clear();
    Self::set_private_hole(self, 19);
    Self::call_private_Bank1(self, nullptr);
    EXPECT_FALSE(Self::get_private_submitted(self));
    Self::call_private_Bank0(self, nullptr);
    EXPECT_TRUE(Self::get_private_submitted(self));
    EXPECT_EQ(scoring.game.player.traces,
              (std::vector<std::string>{"totalpoints1", "totalpoints1", "submitting scores"}));
    Self::call_private_Bank0(self, nullptr);
    EXPECT_EQ(scoring.game.player.traces.size(), 4u);
    // Closed, the table has nothing to show on.
    Self::set_private_totaltag(self, nullptr);
    EXPECT_EQ(scoring.game.errorOf([&] { Self::call_private_Bank2(self, nullptr); }), 1009);
}

// The finished game is ranked against the best and second-best banks by total; a game
// equal to the best is copied nowhere.
TEST(GameMain, AFinishedGameTakesItsPlaceAmongTheBestGames) {
    const struct {
        const char* name;
        double game, best, second;
        double bestAfter, secondAfter;  // totals of banks 2 and 3
        double bestResult, secondResult;
    } cases[] = {
        {"a new best", 50000, 40000, 30000, 50000, 40000, -7, 1},
        {"a new second best", 35000, 40000, 30000, 40000, 35000, 1, -7},
        {"equal to the best", 40000, 40000, 30000, 40000, 30000, 1, 2},
        {"equal to the second", 30000, 40000, 30000, 40000, 30000, 1, 2},
        {"below both", 1000, 40000, 30000, 40000, 30000, 1, 2},
    };
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    for (const auto& row : cases) {
        scoring.setBank(0, row.game, 0, 0, -7);
        scoring.setEntry(scoring.row(Self::get_private_points(self), 0), 18, 6000);
        scoring.setEntry(scoring.row(Self::get_private_points(self), 2), 18, 1);
        scoring.setBank(2, row.best, 0, 0, 1);
        scoring.setBank(3, row.second, 0, 0, 2);
        Self::call_private_CheckBest(self, 0);
        EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 2), row.bestAfter) << row.name;
        EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 3), row.secondAfter) << row.name;
        EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 2)), row.bestResult)
            << row.name;
        EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 3)),
                  row.secondResult)
            << row.name;
        // The holes move with their bank.
        const double hole18 =
            scoring.game.number(scoring.game.at(scoring.row(Self::get_private_points(self), 2), 18));
        EXPECT_EQ(hole18, row.bestResult == -7 ? 6000 : 1) << row.name;
        EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 0), row.game) << "bank 0 is kept";
    }
}

TEST(GameMain, SavingWritesTheWholeRecord) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Self::set_private_unlocked(self, 7);
    Self::set_private_completes(self, 3);
    Self::set_private_showncontrols(self, true);
    Self::set_private_showndragnotice(self, 10);
    Self::call_private_Savescores(self);
    Atom data = propertyOf(scoring.game, Self::get_private_mySharedObject(self)->toAtom(), "data");
    EXPECT_EQ(propertyOf(scoring.game, data, "points"), Self::get_private_points(self)->toAtom());
    EXPECT_EQ(propertyOf(scoring.game, data, "medals"), Self::get_private_medals(self)->toAtom());
    EXPECT_EQ(propertyOf(scoring.game, data, "times"), Self::get_private_times(self)->toAtom());
    const struct {
        const char* key;
        double value;
    } figures[] = {{"unlocked", 7}, {"completes", 3}, {"saveID", 4}, {"showndragnotice", 10}};
    for (const auto& figure : figures)
        EXPECT_EQ(scoring.game.number(propertyOf(scoring.game, data, figure.key)), figure.value)
            << figure.key;
    EXPECT_EQ(propertyOf(scoring.game, data, "showncontrols"), Quenvar::kTrueAtom);
}

// Strokes against par give the hole's points and the result frame; a hole is never
// scored better than three under par.
TEST(GameMain, StrokesAgainstParGiveTheHolesPoints) {
    const struct {
        int32_t hole, strokes, powerup;
        int32_t counted, frame, points, holepoints;
    } cases[] = {
        {1, 1, 0, 2, 17, 6000, 6000},  // par 5: a hole in one counts as two
        {2, 1, 0, 1, 17, 6000, 6000},  // par 4
        {2, 2, 2, 2, 18, 5000, 7000},   {2, 3, 0, 3, 19, 4000, 4000}, {2, 4, 4, 4, 20, 3000, 7000},
        {2, 5, 0, 5, 21, 2000, 2000},   {2, 6, 0, 6, 22, 1000, 1000}, {2, 11, 1, 11, 27, 1000, 2000},
        {12, 3, 4, 4, 17, 6000, 10000},  // par 7
    };
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    for (const auto& row : cases) {
        scoring.setEntry(Self::get_private_parresult(self), 0, 5);
        ASSERT_EQ(scoring.game.errorOf([&] { scoring.sinkHole(row.hole, row.strokes, row.powerup, 1600); }),
                  0);
        const int32_t par = Self::get_private_par(self);
        EXPECT_EQ(Self::get_private_stroke(self), row.counted) << row.hole << " in " << row.strokes;
        Quenvar::ScriptObject* boost =
            scoring.child(scoring.child(Self::get_private_scoretab(self), "boostup"), "boost");
        EXPECT_EQ(scoring.frameOf(boost), row.frame) << row.hole << " in " << row.strokes;
        EXPECT_EQ(
            scoring.game.number(scoring.game.at(scoring.row(Self::get_private_points(self), 0), row.hole)),
            row.points);
        EXPECT_EQ(Self::get_private_parpoints(self), row.points);
        EXPECT_EQ(Self::get_private_holepoints(self), row.holepoints);
        EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 0)),
                  5 + row.counted - par);
    }
}

// The tally of hole 1 sunk in five strokes (par) with one collectable: the tab rises 150
// after the cup, the count starts more than 225 after that and climbs 200 every second
// pass with a tick, pauses 1.2 s at the strokes' 3000 with the result word, counts the
// collectable pink, then the medal won is shown and, the pause over, hole 2's intro.
TEST(GameMain, TheTallyCountsTheHoleInStepsOfTwoHundred) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Quenvar::DisplayObject* flag = scoring.flagPoint("lev04", "hole01", 300, 200);
    scoring.setEntry(Self::get_private_medals(self), 3, 1);
    // Hole 2's scenery counts as started, so its start does not take the pose again.
    scoring.setEntry(Self::get_private_stages(self), 2, 1);
    scoring.sinkHole(1, 5, 1, 1600);
    ASSERT_EQ(Self::get_private_holepoints(self), 4000);
    auto* tab = static_cast<Quenvar::DisplayObject*>(Self::get_private_scoretab(self));
    struct Step {
        int32_t clock, pointclimb;
        ScoringGame::Sound sound;
    };
    std::vector<Step> steps;
    std::vector<int32_t> introClock;
    int32_t tabClock = 0;
    for (int pass = 0; pass < 600; ++pass) {
        const int32_t now = Self::get_private_syncTimer(self);
        const int32_t before = Self::get_private_pointclimb(self);
        const bool shown = Display::call_get_visible(tab);
        ASSERT_EQ(scoring.game.errorOf([&] { scoring.tallyPass(); }), 0) << now;
        if (!shown && Display::call_get_visible(tab)) tabClock = now;
        if (Self::get_private_pointclimb(self) != before)
            steps.push_back({now, Self::get_private_pointclimb(self), scoring.latestSound()});
        if (Self::get_private_animstarted(self) && introClock.empty()) introClock.push_back(now);
    }
    EXPECT_EQ(tabClock, 1760);
    EXPECT_NEAR(Self::get_private_scoretabx(self),
                300 * std::cos(38 * M_PI / 180) - 200 * std::sin(38 * M_PI / 180) + 405, 1e-9);
    EXPECT_NEAR(
        Self::get_private_scoretaby(self),
        (300 * std::sin(38 * M_PI / 180) + 200 * std::cos(38 * M_PI / 180)) * 0.38 - 290 * 0.3 + 279 - 50,
        1e-9);
    EXPECT_EQ(Display::call_get_x(flag), 300);
    ASSERT_EQ(steps.size(), 20u);
    for (size_t i = 0; i < steps.size(); ++i) {
        const int32_t climb = int32_t(200 * (i + 1));
        EXPECT_EQ(steps[i].pointclimb, climb);
        // Every second pass from 2000 to 3000, then 1200 later and every second pass on.
        const int32_t expected = climb <= 3000 ? 2000 + 32 * int32_t(i) : 3680 + 32 * (int32_t(i) - 15);
        EXPECT_EQ(steps[i].clock, expected) << climb;
        const ScoringGame::Sound tick =
            climb < 4000 ? ScoringGame::Sound{"biff1", 0.4, 0.3} : ScoringGame::Sound{"biff1", 1, 0.3};
        EXPECT_EQ(steps[i].sound, tick) << climb;
    }
    EXPECT_EQ(Self::get_private_medalcount(self), 0);
    // The medal of a hole in one shown once, and marked presented.
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_medals(self), 3)), 2);
    auto* medal = static_cast<Quenvar::DisplayObject*>(Self::get_private_medal(self));
    EXPECT_TRUE(Display::call_get_visible(medal));
    EXPECT_EQ(scoring.frameOf(medal), 4);
    EXPECT_EQ(Display::call_get_scaleX(medal), 4) << "a phone's medal";
    EXPECT_EQ(abcblock::medalselect_base::medalselect_base::instance::get_medal(medal), 3);
    // The count ends at 3808; the medal numbers are stepped from the first pass after
    // 3808 + 900, one a pass, medal 3 shown at 4752 for 2600; then medals 4 to 16, one a
    // pass from 7360, end the show at 7552, past the pause of 1500: hole 2's pose, once.
    EXPECT_EQ(steps.back().clock, 3808);
    ASSERT_EQ(introClock.size(), 1u);
    EXPECT_EQ(introClock.front(), 7552);
    EXPECT_EQ(Self::get_private_holecamsc(self), 2.2);
    EXPECT_EQ(Self::get_private_camweight(self), 0);
    EXPECT_EQ(scoring.game.player.traces, std::vector<std::string>{"START_ANIM_2_2.2"});
}

// The word announced once the strokes' share is counted follows the result frame: a hole
// without collectables ends its count on it, and the record is saved then.
TEST(GameMain, TheResultWordFollowsTheResultFrame) {
    const struct {
        int32_t strokes;
        ScoringGame::Sound word;
    } cases[] = {{1, {"albatross", 0.8, -0.3}}, {2, {"eagle", 0.8, -0.3}}, {3, {"birdie", 0.3, -0.3}},
                 {4, {"par", 0.7, -0.3}},       {5, {"bogey", 0.7, -0.3}}, {9, {"bogey", 0.7, -0.3}}};
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev06", "hole01", 100, 100);
    Atom data = propertyOf(scoring.game, Self::get_private_mySharedObject(self)->toAtom(), "data");
    for (const auto& row : cases) {
        Self::set_private_medalcount(self, 0);
        scoring.sinkHole(2, row.strokes, 0, 1600);
        Self::set_private_unlocked(self, row.strokes);
        int passes = 0;
        while (Self::get_private_pointclimb(self) < Self::get_private_holepoints(self) && passes++ < 200)
            ASSERT_EQ(scoring.game.errorOf([&] { scoring.tallyPass(); }), 0) << row.strokes;
        EXPECT_EQ(scoring.latestSound(), row.word) << row.strokes;
        EXPECT_EQ(scoring.game.number(propertyOf(scoring.game, data, "unlocked")), row.strokes);
        auto* banner =
            static_cast<Quenvar::DisplayObject*>(scoring.child(Self::get_private_scoretab(self), "boostup"));
        EXPECT_TRUE(Display::call_get_visible(banner));
        EXPECT_EQ(Self::get_private_medalcount(self), 1) << "the medal show follows";
    }
    EXPECT_TRUE(scoring.game.player.traces.empty()) << scoring.game.player.traces.front();
}

// Three under par with all four collectables: the count passes 6000, turns pink with the
// collectables' sound named for their number, drains the hole's meter and fills the
// rainbow at each thousand, and ends gold at 10000 with its five digits.
TEST(GameMain, ACountOfTenThousandEndsGold) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev03", "hole02", 50, 60);
    namespace Shared = abcblock::myData::myData::statics;
    Quenvar::ScriptObject* shared =
        Quenvar::atomObject(scoring.game.toplevel->getDefinitionByName(scoring.game.string("myData")));
    // The collectables of the hole just played and of the course, as their clips count
    // themselves in.
    const double holeCount = 4, courseCount = 40;
    scoring.setEntry(Shared::get_ctotsArray(shared), 12, holeCount);
    Shared::set_colcount(shared, int32_t(courseCount));
    Self::set_private_collected(self, int32_t(courseCount / 2));
    scoring.sinkHole(12, 4, 4, 1600);
    ASSERT_EQ(Self::get_private_holepoints(self), 10000);
    Quenvar::ScriptObject* tab = Self::get_private_scoretab(self);
    Atom counter = scoring.child(tab, "pointszoom")->toAtom();
    Atom meter = scoring.child(tab, "glimmerpoints")->toAtom();
    auto tint = [&] {
        namespace Tint = abcblock::Api::vantor_geom_ColorTransform::instance;
        Quenvar::ScriptObject* given = Self::get_private_ClipTransform(self);
        return std::vector<double>{Tint::get_redMultiplier(given), Tint::get_greenMultiplier(given),
                                   Tint::get_blueMultiplier(given)};
    };
    std::vector<std::string> collectableSounds;
    int passes = 0;
    while (Self::get_private_pointclimb(self) < 10000 && passes++ < 400) {
        const int32_t before = Self::get_private_pointclimb(self);
        ASSERT_EQ(scoring.game.errorOf([&] { scoring.tallyPass(); }), 0);
        const int32_t climb = Self::get_private_pointclimb(self);
        if (climb == before) continue;
        if (climb <= 6000) {
            EXPECT_EQ(
                Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(meter))),
                false)
                << climb;
        }
        if (climb == 6200) {
            EXPECT_EQ(
                Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(meter))),
                true);
            EXPECT_EQ(tint(), (std::vector<double>{1, 0.25, 0.8}));
        }
        // The meter drained to 0 stands on its first frame.
        if (climb > 6000) {
            EXPECT_EQ(scoring.frameOf(Quenvar::atomObject(meter)),
                      std::max(1, 100 - int32_t((climb - 6000) * 0.001 / holeCount * 100)))
                << climb;
        }
        if (climb == 5000) {
            EXPECT_EQ(scoring.frameOf(Quenvar::atomObject(counter)), 4) << "the counter plays up";
        }
    }
    EXPECT_EQ(tint(), (std::vector<double>{1.5, 1, 0}));
    EXPECT_EQ(scoring.latestSound(), (ScoringGame::Sound{"gold", 0.5, 0}));
    EXPECT_NEAR(Display::call_get_scaleX(static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(counter))),
                3.2, 1e-3);
    Atom rainbow = scoring.child(Self::get_private_gamebg(self), "rainbow")->toAtom();
    EXPECT_EQ(scoring.frameOf(Quenvar::atomObject(rainbow)),
              101 - int32_t(int32_t(courseCount / 2) / courseCount * 100));
    Atom places = scoring.child(Quenvar::atomObject(counter), "points")->toAtom();
    const double x[] = {-21, -10.5, 0, 10.5, 21};
    for (int32_t a = 1; a <= 5; ++a) {
        auto* digit = static_cast<Quenvar::DisplayObject*>(
            scoring.child(Quenvar::atomObject(places), ("num" + std::to_string(a)).c_str()));
        EXPECT_EQ(scoring.frameOf(digit), a == 1 ? 2 : 1) << a;
        EXPECT_EQ(Display::call_get_x(digit), x[a - 1]) << a;
        EXPECT_NEAR(Display::call_get_y(digit), x[a - 1] * 0.297, 0.05) << a;
    }
    // A count below five places stands right-aligned, the leading places blank.
    scoring.sinkHole(12, 9, 0, 1600);
    passes = 0;
    while (Self::get_private_pointclimb(self) < 200 && passes++ < 100) scoring.tallyPass();
    auto* first = static_cast<Quenvar::DisplayObject*>(scoring.child(Quenvar::atomObject(places), "num1"));
    auto* third = static_cast<Quenvar::DisplayObject*>(scoring.child(Quenvar::atomObject(places), "num3"));
    EXPECT_EQ(scoring.frameOf(first), 11);
    EXPECT_EQ(scoring.frameOf(third), 3);
    EXPECT_EQ(Display::call_get_x(third), 10.5 * 3 - 5.25 * 8);
}

// No points, no count: nothing starts the medal show. Medals not won or already shown
// cost no time.
TEST(GameMain, ANoughtPointHoleStartsNoMedalShow) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev04", "hole01", 0, 0);
    scoring.sinkHole(1, 5, 0, 1600);
    Self::set_private_holepoints(self, 0);
    for (int pass = 0; pass < 100; ++pass) scoring.tallyPass();
    EXPECT_EQ(Self::get_private_pointclimb(self), 0);
    EXPECT_EQ(Self::get_private_medalcount(self), 0);
    EXPECT_FALSE(Self::get_private_animstarted(self)) << "the pause of the sunk hole holds the intro";
    // A show over medals of which only 16 was won and 2 shown before: 15 passes to 16.
    scoring.setEntry(Self::get_private_medals(self), 2, 2);
    scoring.setEntry(Self::get_private_medals(self), 16, 1);
    Self::set_private_medalcount(self, 1);
    Self::set_private_medalstopwatch(self, 0);
    for (int pass = 0; pass < 15; ++pass) scoring.tallyPass();
    EXPECT_EQ(Self::get_private_medalcount(self), 16);
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_medals(self), 2)), 2);
    const int32_t shownAt = Self::get_private_syncTimer(self);
    scoring.tallyPass();
    EXPECT_EQ(Self::get_private_medalcount(self), 0);
    EXPECT_EQ(Self::get_private_medalstopwatch(self), shownAt + 2600);
    EXPECT_EQ(scoring.latestSound(), (ScoringGame::Sound{"trophy", 2, 0}));
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_medals(self), 16)), 2);
}

// The course's end, once the medals are shown: the game ranked among the best and the
// record saved. After a completed course the rainbow drains a frame a pass to its last.
TEST(GameMain, TheCourseEndRanksTheGameAndTheRainbowDrains) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Self::set_private_syncFrame(self, 100);
    Self::set_private_syncTimer(self, 1600);
    Self::set_private_hole(self, 19);
    Self::set_private_md(self, 2);
    Self::set_private_adtime(self, 1e9);
    // The table that opens sums bank 0 from its holes and the game's time.
    scoring.setBank(0, 0, 0, 0, -10);
    for (int32_t h = 1; h <= 16; ++h) {
        scoring.setEntry(scoring.row(Self::get_private_points(self), 0), h, 5000);
        scoring.setEntry(scoring.row(Self::get_private_glimmer(self), 0), h, 1250);
    }
    Self::set_private_gametime(self, 200000);
    Self::set_private_completestopwatch(self, 1600);
    Self::set_private_medalcount(self, 3);
    Self::set_private_medalstopwatch(self, 0);
    while (Self::get_private_medalcount(self) != 0) {
        EXPECT_EQ(Self::get_private_completestopwatch(self), 1600) << Self::get_private_medalcount(self);
        scoring.tallyPass();
    }
    EXPECT_EQ(Self::get_private_completestopwatch(self), 0) << "the pass that ends the show ends the course";
    EXPECT_EQ(Self::get_private_popup(self), 1) << "the score table is open";
    EXPECT_EQ(scoring.game.player.traces, std::vector<std::string>(16, "meds0"));
    scoring.game.player.traces.clear();
    EXPECT_TRUE(Self::get_private_showncontrols(self));
    EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 2), 80000);
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 2)), -10);
    Atom data = propertyOf(scoring.game, Self::get_private_mySharedObject(self)->toAtom(), "data");
    EXPECT_EQ(propertyOf(scoring.game, data, "showncontrols"), Quenvar::kTrueAtom);

    Self::set_private_completeonce(self, true);
    Self::set_private_hole(self, 3);
    Self::set_private_md(self, 0);
    Atom rainbow = scoring.child(Self::get_private_gamebg(self), "rainbow")->toAtom();
    auto* shown = static_cast<Quenvar::MovieClipObject*>(Quenvar::atomObject(rainbow));
    ScoreClip::call_gotoAndStop(shown, Quenvar::intToAtom(1), nullptr);
    for (int pass = 1; pass <= 100; ++pass) {
        scoring.tallyPass();
        EXPECT_EQ(scoring.frameOf(shown), 1 + pass);
        EXPECT_EQ(Self::get_private_rainbowempty(self), pass == 100) << pass;
    }
    scoring.tallyPass();
    EXPECT_EQ(scoring.frameOf(shown), 101);
    EXPECT_TRUE(scoring.game.player.traces.empty()) << scoring.game.player.traces.front();
}

// The frame loop runs the tally in each of its passes: one step of 200 a displayed frame.
TEST(GameMain, TheFrameLoopRunsTheTally) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev04", "hole01", 300, 200);
    scoring.sinkHole(1, 5, 0, 1600);
    Self::set_private_time(self, 1e9);
    std::vector<int32_t> counts;
    for (int frame = 0; frame < 24; ++frame) {
        ASSERT_EQ(scoring.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frame;
        counts.push_back(Self::get_private_pointclimb(self));
    }
    // The tab at 1760 (frame 5), the first step at 2000 (frame 12), then one a frame.
    EXPECT_TRUE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_scoretab(self))));
    const std::vector<int32_t> expected = {0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    200,  400,  600,  800,
                                           1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400};
    EXPECT_EQ(counts, expected);
    EXPECT_TRUE(scoring.game.player.traces.empty()) << scoring.game.player.traces.front();
}

}  // namespace
