// Main's runs started at each hole: the set-up, the hole's opening handing the ball over,
// the ball put into play, the flag, the collectables, the ball's colour and the holes'
// timed scenery.

#include "tests/player/GameMainFixture.h"

namespace {

namespace HoleClip = abcblock::Api::vantor_display_MovieClip::instance;

// The display child of `holder` named `name`.
Atom holeChild(MainMovie& game, Atom holder, const char* name) {
    auto* container = static_cast<Quenvar::ContainerObject*>(Quenvar::atomObject(holder));
    Quenvar::ScriptObject* child = Container2::call_getChildByName(container, game.string(name));
    return child ? child->toAtom() : Quenvar::kNullObjectAtom;
}
// The clip at a dotted path of children from `holder`; from Main, the path starts at one
// of its layers.
Quenvar::MovieClipObject* holeClipAt(MainMovie& game, Quenvar::ScriptObject* holder, std::string path) {
    if (holder == game.root()) {
        Quenvar::MovieClipObject* self = game.root();
        const size_t dot = std::min(path.find('.'), path.size());
        const std::string layer = path.substr(0, dot);
        holder = layer == "gamebg"   ? Self::get_private_gamebg(self)
                 : layer == "fore"   ? Self::get_private_fore(self)
                 : layer == "masked" ? Self::get_private_masked(self)
                 : layer == "levs"   ? Self::get_private_levs(self)
                                     : Self::get_private_riser(self);
        if (dot == path.size()) return static_cast<Quenvar::MovieClipObject*>(holder);
        path = path.substr(dot + 1);
    }
    Atom at = holder->toAtom();
    size_t from = 0;
    while (from <= path.size()) {
        const size_t dot = std::min(path.find('.', from), path.size());
        at = holeChild(game, at, path.substr(from, dot - from).c_str());
        if (Quenvar::isNullOrUndefinedAtom(at)) return nullptr;
        from = dot + 1;
    }
    return static_cast<Quenvar::MovieClipObject*>(Quenvar::atomObject(at));
}
std::string holeLabel(Quenvar::MovieClipObject* clip) {
    return clip ? text(HoleClip::call_get_currentLabel(clip)) : "<missing>";
}
// The ball's state is a number everywhere.
bool holeBallIsNumbers(Quenvar::MovieClipObject* self) {
    for (double value : {Self::get_private_xp(self), Self::get_private_yp(self), Self::get_private_zp(self),
                         Self::get_private_xv(self), Self::get_private_yv(self), Self::get_private_zv(self),
                         Self::get_private_cfz(self), Self::get_private_cfloor(self)})
        if (std::isnan(value)) return false;
    return true;
}

// Each hole: where it starts (the row of the hole before), the opening's clip and label,
// the play pose, and the cup the flag stands on with its height and the flag's height.
struct HoleRowCase {
    int32_t hole;
    double start[7];  // floor, x, y, z, xv, yv, zv
    const char* opening;
    const char* label;
    double pose[3];
    double cup[3];  // x, y of the cup's clip on its floor, height
    double flag;
    int32_t par;
};
const HoleRowCase kHoleRows[] = {
    {1,
     {4, 588, 761, 300, 0, 0, -1},
     "gamebg.citymove.crater",
     "ball",
     {320, 500, 2.5},
     {588, 470, 290},
     12,
     5},
    {2, {5, 910, 600, 680, 0, 0, -25}, "gamebg.field", "ball", {630, 530, 2.5}, {910, 470, 500}, 50, 4},
    {3, {5, 934, 795, 550, 0, 0, -20}, "gamebg.field", "ball2", {630, 530, 2.4}, {800, 795, 500}, 25, 4},
    {4, {5, 370, 410, 405, 2.5, 0, 3}, "gamebg.snow", "ball01", {610, 450, 2}, {540, 330, 100}, 15, 6},
    {5, {9, 845, 668, 950, 0, 4.17, 4}, "gamebg.snow", "ball02", {630, 430, 2.5}, {760, 790, 800}, 25, 4},
    {6, {9, 928, 668, 805, -5, 0.1, 20}, "gamebg.snow", "ball03", {630, 430, 2.5}, {600, 740, 800}, 36, 4},
    {7, {9, 556, 415, 840, 0, 2.8, 3}, "fore.torpedo", "ready", {471, 353, 2.3}, {470, 430, 800}, 25, 4},
    {8, {7, 528, 686, 690, 0, 0, -2}, "fore.torpedo", "ready2", {471, 353, 2.1}, {440, 690, 600}, 20, 4},
    {9, {7, 762, 740, 880, -2.3, -5.8, 21}, "gamebg.snow", "ball04", {630, 430, 2.3}, {720, 380, 700}, 15, 5},
    {10,
     {7, 762, 740, 880, -4.45, -4.3, 21},
     "gamebg.snow.lilypads",
     "ball",
     {630, 430, 2.4},
     {480, 600, 700},
     30,
     6},
    {11,
     {8, 762, 740, 880, -8.5, -12, 21},
     "gamebg.quirenwater",
     "ball",
     {510, 230, 2.4},
     {300, 250, 800},
     30,
     4},
    {12, {2, 312, 752, 100, 0, 0, 0}, "gamebg.citymove", "ball", {330, 480, 2.2}, {150, 752, 200}, 25, 7},
    {13,
     {1, 300, 420, 99, 0.7, 1.3, -1},
     "gamebg.aztecmove",
     "ball",
     {330, 550, 2.3},
     {430, 520, -10},
     28,
     5},
    {14, {9, 268, 20, 800, 0, 0, 3}, "gamebg.museum", "ball", {600, 140, 2.5}, {230, 330, 700}, 10, 4},
    {15, {7, 284, -105, 820, 0, 0, 1}, "gamebg.balloon", "ball", {680, 240, 2.3}, {420, 70, 285}, 40, 6},
    {16,
     {6, 557, 535, 550, 0, 0, -8},
     "gamebg.citymove.birdanim",
     "ball",
     {470, 370, 1.9},
     {766, 420, 600},
     30,
     6},
    {17,
     {2, 182, 438, 100, 0, 0, 0},
     "gamebg.citymove.city",
     "ball",
     {230, 310, 2.1},
     {182, 560, 100},
     15,
     4},
    {18, {7, 60, 290, 630, 0, 0, -2}, "gamebg.robotarm", "ball", {290, 140, 2.5}, {150, 330, 600}, 55, 6},
};

// A run started at each hole in turn on one game: reset waits the ball at the start the
// row of the hole before gives, the opening's label hands it over and gives the camera
// the hole's play pose, the ball enters play in the next pass, and once it rests the flag
// stands on the hole's cup and starts to rise.
TEST(GameMain, EachHoleIsSetUpStartedAndFlagged) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    const double angle = 38 * M_PI / 180;
    for (const HoleRowCase& row : kHoleRows) {
        const std::string where = "hole " + std::to_string(row.hole);
        game.player.traces.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, row.hole); }), 0) << where;
        // The set-up starts every hole's scenery afresh; here it counts as played: the
        // holes' openings are set by hand below.
        for (uint32_t hole = 1; hole <= 18; ++hole)
            Self::get_private_stages(self)->setUintProperty(hole, Quenvar::intToAtom(9));
        Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
        const std::string sorted = "SortLayers_for_" + std::to_string(row.hole);
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"collectstate", sorted, sorted, "medal7_0", "val_0", "bcol_0"}))
            << where << ": the hit map is placed by the hole's set-up and by its defaults";
        EXPECT_EQ(Self::get_private_md(self), 2) << where;
        EXPECT_TRUE(Self::get_private_holestart(self)) << where;
        EXPECT_EQ(Self::get_private_hole(self), row.hole) << where;
        EXPECT_EQ(Self::get_private_par(self), row.par) << where;
        EXPECT_EQ(Self::get_private_gametime(self), (row.hole - 1) * 30000) << where;
        EXPECT_EQ(Self::get_private_time(self), 25000) << where;
        const double placed[] = {Self::get_private_ocfloor(self), Self::get_private_oxp(self),
                                 Self::get_private_oyp(self),     Self::get_private_ozp(self),
                                 Self::get_private_oxv(self),     Self::get_private_oyv(self),
                                 Self::get_private_ozv(self)};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(placed[i], row.start[i]) << where << " start " << i;
        EXPECT_EQ(Self::get_private_cfz(self), (row.start[0] - 1) * 100) << where;
        EXPECT_EQ(Self::get_private_holecamsc(self), 1) << where << ": the overview until the hole opens";

        Quenvar::MovieClipObject* opening = holeClipAt(game, self, row.opening);
        ASSERT_NE(opening, nullptr) << where;
        ASSERT_EQ(game.errorOf([&] {
            HoleClip::call_gotoAndStop(opening, Quenvar::stringToAtom(game.string(row.label)), nullptr);
        }),
                  0)
            << where;
        game.player.traces.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << where;
        std::ostringstream pose;
        pose << "START_PUTT_" << row.hole << "_" << row.pose[2];
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"start_" + std::to_string(row.hole), "collectstate", pose.str()}))
            << where;
        EXPECT_FALSE(Self::get_private_holestart(self)) << where;
        EXPECT_EQ(Self::get_private_holecamx(self), row.pose[0]) << where;
        EXPECT_EQ(Self::get_private_holecamy(self), row.pose[1]) << where;
        EXPECT_EQ(Self::get_private_holecamsc(self), row.pose[2]) << where;
        EXPECT_DOUBLE_EQ(Self::get_private_scaleoffset_targ(self), row.pose[2]) << where << ": a phone zooms";
        // Put into play in the second pass, at its start and with its speed.
        EXPECT_EQ(Self::get_private_md(self), 1) << where;
        EXPECT_EQ(Self::get_private_lxp(self), row.start[1]) << where;
        EXPECT_EQ(Self::get_private_lyp(self), row.start[2]) << where;
        EXPECT_EQ(Self::get_private_lzp(self), row.start[3]) << where;
        EXPECT_TRUE(holeBallIsNumbers(self)) << where;
        auto* ball = static_cast<Quenvar::DisplayObject*>(holeClipAt(game, self, "masked.ball02"));
        EXPECT_TRUE(Display::call_get_visible(ball)) << where;

        // At rest: the flag on the cup, its texts on the hole and its par.
        Self::set_private_md(self, 0);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << where;
        const double x = row.cup[0], y = row.cup[1];
        const double flagY = (x * std::sin(angle) + y * std::cos(angle)) * 0.38 - row.cup[2] * 0.3 + 279 +
                             (row.hole == 11 ? 30 : 0);
        EXPECT_NEAR(Self::get_private_holeflagx(self), x * std::cos(angle) - y * std::sin(angle) + 405, 1e-9)
            << where;
        EXPECT_NEAR(Self::get_private_holeflagy(self), flagY, 1e-9) << where;
        auto* flag = static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self));
        EXPECT_TRUE(Display::call_get_visible(flag)) << where;
        EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, flag, "flag.text01")), row.hole + 1)
            << where;
        EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, flag, "flag.text03")), row.par + 1)
            << where;
        EXPECT_NEAR(Self::get_private_flagheight(self), row.flag * 0.15, 1e-9) << where << ": one eased pass";
        EXPECT_NEAR(Display::call_get_y(holeClipAt(game, flag, "flag")), -21 - 1.68 * row.flag * 0.15, 0.05)
            << where;
        EXPECT_NEAR(Display::call_get_y(holeClipAt(game, flag, "back")),
                    Display::call_get_y(holeClipAt(game, flag, "flag")), 1e-9)
            << where;
        EXPECT_TRUE(game.player.traces.size() == 3) << where << ": " << game.player.traces.back();
    }
    // Every set-up replaced the background and foreground layers in their places; the
    // white cover has faded and gone, as the runs count the opening as done.
    EXPECT_EQ(Self::get_private_whitefade(self), nullptr);
    EXPECT_EQ(Container2::call_get_numChildren(self), 16);
    EXPECT_EQ(Container2::call_getChildAt(self, 2), Self::get_private_gamebg(self));
    EXPECT_EQ(Container2::call_getChildAt(self, 3), Self::get_private_fore(self));
}

}  // namespace

namespace {

bool holeShown(Quenvar::MovieClipObject* clip) {
    return Display::call_get_visible(clip);
}

// The engine's frames on virtual time: a run at hole 2, whose opening has not played,
// keeps its ball hidden and waiting until game time passes 25 s; with a panel open it
// waits on though the clock runs, and enters play in the first pass after the panel
// closes, at its start and with its speed. Past the last hole a waiting ball stays.
TEST(GameMain, AWaitingBallEntersPlayOnceGameTimePassesItsTimeWithNoPanelOpen) {
    MainMovie game("iPhone6,1", kDesign, 30, true);
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 2); }), 0);
    Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
    // The hole's scenery counts as started, so its opening never plays.
    Self::get_private_stages(self)->setUintProperty(2, Quenvar::intToAtom(1));
    game.player.traces.clear();
    Quenvar::MovieClipObject* ball = holeClipAt(game, self, "masked.ball02");
    // The ball waits 25 s of game time; the test shortens the wait to 3 s.
    ASSERT_EQ(Self::get_private_time(self), Self::get_private_syncTimer(self) + 25000.0);
    const int32_t due = Self::get_private_syncTimer(self) + 3000;
    Self::set_private_time(self, due);
    int frames = 0;
    while (Self::get_private_syncTimer(self) < due - 1000 && frames < 2000) {
        game.advance(34);
        ++frames;
        ASSERT_EQ(Self::get_private_md(self), 2) << Self::get_private_syncTimer(self);
        ASSERT_FALSE(holeShown(ball)) << Self::get_private_syncTimer(self);
    }
    Self::set_private_popup(self, 2);
    while (Self::get_private_syncTimer(self) < due + 1000 && frames < 2000) {
        game.advance(34);
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 2) << "a panel is open";
    EXPECT_FALSE(holeShown(ball));
    Self::set_private_popup(self, 0);
    const int32_t before = Self::get_private_syncFrame(self);
    game.advance(34);
    ASSERT_EQ(Self::get_private_syncFrame(self), before + 2) << "one displayed frame";
    EXPECT_EQ(Self::get_private_md(self), 1);
    EXPECT_TRUE(holeShown(ball));
    // Placed in the first pass, moved by the second pass's sub-steps.
    EXPECT_EQ(Self::get_private_lxp(self), 910);
    EXPECT_EQ(Self::get_private_lyp(self), 600);
    EXPECT_TRUE(holeBallIsNumbers(self));
    EXPECT_TRUE(game.player.traces.empty()) << game.player.traces.front();

    Self::set_private_hole(self, 19);
    Self::set_private_md(self, 2);
    Self::set_private_time(self, 0);
    for (int frame = 0; frame < 5; ++frame) game.advance(34);
    EXPECT_EQ(Self::get_private_md(self), 2) << "the closing scene places no ball";
}

// A run started at hole 1 waits while the crater's opening plays; the frame its label
// shows hands the ball over, which enters play in the same frame, the camera glides
// toward the hole's pose (zoomed on a phone, at 1 on a tablet), and the ball comes to
// rest on its floor with the flag on the cup.
TEST(GameMain, AHoleStartsWhenItsOpeningReachesItsLabel) {
    const struct {
        const char* model;
        double zoom;
    } devices[] = {{"iPhone6,1", 2.5}, {"iPad3,1", 1}};
    for (const auto& device : devices) {
        MainMovie game(device.model, kDesign, 30, true);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
        Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
        // The hole's scenery started already: the test plays its opening from near its label.
        Self::get_private_stages(self)->setUintProperty(1, Quenvar::intToAtom(1));
        Quenvar::MovieClipObject* crater = holeClipAt(game, self, "gamebg.citymove.crater");
        HoleClip::call_gotoAndPlay(crater, Quenvar::intToAtom(140), nullptr);
        game.player.traces.clear();
        int frames = 0;
        while (Self::get_private_holestart(self) && frames < 60) {
            EXPECT_NE(holeLabel(crater), "ball") << device.model;
            game.advance(34);
            ++frames;
            if (Self::get_private_holestart(self)) {
                EXPECT_EQ(Self::get_private_md(self), 2) << device.model;
                EXPECT_EQ(Self::get_private_holecamsc(self), 1) << device.model;
            }
        }
        EXPECT_EQ(holeLabel(crater), "ball") << device.model;
        EXPECT_GE(frames, 9) << device.model << ": the opening played to its label";
        EXPECT_EQ(Self::get_private_md(self), 1) << device.model;
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"start_1", "collectstate", "START_PUTT_1_2.5"}))
            << device.model;
        EXPECT_DOUBLE_EQ(Self::get_private_scaleoffset_targ(self), device.zoom) << device.model;
        const double xfocus = Self::get_private_xfocus(self);
        for (int frame = 0; frame < 200 && Self::get_private_md(self) != 0; ++frame) game.advance(34);
        EXPECT_EQ(Self::get_private_md(self), 0) << device.model << ": at rest";
        EXPECT_NEAR(Self::get_private_zp(self), 300, 0.5) << device.model << ": on the ground of floor 4";
        EXPECT_TRUE(holeBallIsNumbers(self)) << device.model;
        EXPECT_LT(Self::get_private_xfocus(self), xfocus) << device.model << ": toward the pose's 320";
        game.advance(34);
        EXPECT_TRUE(
            Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self))))
            << device.model;
        EXPECT_TRUE(game.player.traces.size() == 3) << device.model << ": " << game.player.traces.back();
    }
}

// The scenery of a run started later shows what the earlier holes' events left: the
// catch-up lines of the holes passed, in order, over the pieces' first states.
TEST(GameMain, ARunStartedLaterShowsTheSceneryTheEarlierHolesLeft) {
    const struct {
        int32_t level;
        const char* path;
        const char* label;  // or null: the frame below
        int32_t frame;
    } cases[] = {
        {1, "gamebg.citymove.crater", nullptr, 1},
        {1, "gamebg.block01move", "bottom", 1},
        {1, "gamebg.balloon", "inflate", 2},
        {1, "gamebg.snow.lilypads", nullptr, 2},
        {1, "gamebg.citymove.birdanim", nullptr, 2},
        {1, "levs.lev07.floor.lightplatform", nullptr, 2},
        {1, "levs.lev02.ramps.airduct01", nullptr, 2},
        {1, "levs.lev05.ramps.portals", nullptr, 2},
        {1, "levs.lev05.ramps.stone03", nullptr, 1},
        {1, "gamebg.rocketstuff.lightpath", nullptr, 2},
        {2, "gamebg.citymove.crater", "settled", 197},
        {13, "gamebg.citymove.crater", "settled", 197},
        {13, "gamebg.field", "clean", 516},
        {13, "gamebg.snow", "end", 601},
        {13, "fore.torpedo", "start", 127},
        {13, "gamebg.citymove", "settled", 58},
        {13, "gamebg.aztecmove", nullptr, 1},
        {13, "gamebg.citymove.city.tonguemove", nullptr, 1},
        {18, "gamebg.citymove.city", "end", 160},
        {18, "gamebg.cityducts", "fade", 16},
        {18, "gamebg.balloon", "done", 219},
        {18, "gamebg.sandhole", "end", 29},
        {18, "gamebg.citymove.birdanim", "end", 124},
    };
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    int32_t level = 0;
    for (const auto& row : cases) {
        if (row.level != level) {
            level = row.level;
            ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, level); }), 0) << level;
        }
        const std::string where = std::to_string(row.level) + " " + row.path;
        Quenvar::MovieClipObject* clip = holeClipAt(game, self, row.path);
        ASSERT_NE(clip, nullptr) << where;
        if (row.label) {
            EXPECT_EQ(holeLabel(clip), row.label) << where;
        }
        EXPECT_EQ(HoleClip::call_get_currentFrame(clip), row.frame) << where;
    }
    EXPECT_EQ(Self::get_private_gametime(self), 17 * 30000);
    EXPECT_TRUE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_riser(self))));
    for (const char* hidden : {"gamebg.hedge", "gamebg.edge", "gamebg.stoneglow4", "gamebg.balloon.balloon"})
        EXPECT_FALSE(holeShown(holeClipAt(game, self, hidden))) << hidden;
    EXPECT_EQ(game.number(game.at(Quenvar::atomObject(game.at(
                                      Quenvar::atomObject(game.at(Self::get_private_zlift(self), 6)), 1)),
                                  0)),
              0)
        << "the bird has taken the lift of floor 6 away";
}

}  // namespace

namespace {

// myData.colArray[floor][index], a collectable's record.
Quenvar::ScriptObject* holeRecord(MainMovie& game, int32_t floor, int32_t index) {
    Quenvar::ScriptObject* shared =
        Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("myData")));
    Quenvar::ScriptObject* table = abcblock::myData::myData::statics::get_colArray(shared);
    return Quenvar::atomObject(game.at(Quenvar::atomObject(game.at(table, floor)), index));
}

// The collectables' clips are made afresh for every run, named by floor and record, drawn
// at their placeholders' board points and hidden; once the course has been completed the
// hole's available ones show at its start, and the next run's set-up dissolves the shown
// ones that were not taken.
TEST(GameMain, EachRunMakesTheCollectablesAndAHolesStartShowsItsOwn) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    // The placeholders record themselves on their first frame on the stage; the opening
    // sequence makes their clips before the first run.
    game.advance(34);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_makecols(self); }), 0);
    Self::set_private_completes(self, 1);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    EXPECT_TRUE(Self::get_private_completeonce(self));
    auto* container = static_cast<Quenvar::ContainerObject*>(holeClipAt(game, self, "gamebg.colcont"));
    ASSERT_NE(container, nullptr);
    const double angle = 38 * M_PI / 180;
    struct Shown {
        Quenvar::MovieClipObject* clip;
        Quenvar::ScriptObject* record;
        int32_t hole;
    };
    std::vector<Shown> floorOne;
    const int32_t count = int32_t(game.number(game.at(holeRecord(game, 1, 0), 0)));
    ASSERT_EQ(count, 4);
    for (int32_t b = 1; b <= count; ++b) {
        Quenvar::ScriptObject* record = holeRecord(game, 1, b);
        auto* clip = static_cast<Quenvar::MovieClipObject*>(
            Container2::call_getChildByName(container, game.string(std::to_string(100 + b).c_str())));
        ASSERT_NE(clip, nullptr) << b;
        const double x = game.number(game.at(record, 2)), y = game.number(game.at(record, 3));
        const double code = game.number(game.at(record, 5));
        const int32_t lift = code <= 100 ? int32_t(0.3 * code) : int32_t(-0.3 * (code - 100));
        EXPECT_NEAR(Display::call_get_x(clip), 405 + (x * std::cos(angle) - y * std::sin(angle)) - 70, 0.05)
            << b;
        EXPECT_NEAR(Display::call_get_y(clip),
                    28 + (279 + (0.38 * (x * std::sin(angle) + y * std::cos(angle)) - lift)), 0.05)
            << b;
        EXPECT_EQ(holeLabel(clip), "end") << b;
        EXPECT_EQ(game.number(game.at(record, 1)), 0) << b;
        floorOne.push_back({clip, record, int32_t(game.number(game.at(record, 4)))});
    }
    HoleClip::call_gotoAndStop(holeClipAt(game, self, "gamebg.citymove.crater"),
                               Quenvar::stringToAtom(game.string("ball")), nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    int shownOnHole = 0;
    for (const Shown& piece : floorOne) {
        EXPECT_EQ(holeLabel(piece.clip) == "end", piece.hole != 1) << piece.hole;
        shownOnHole += piece.hole == 1;
    }
    EXPECT_EQ(shownOnHole, 2);
    // Leaving the hole dissolves the shown ones, which count as taken; the next run's
    // set-up clears every flag again.
    game.player.traces.clear();
    ASSERT_EQ(game.errorOf([&] { Self::call_private_CollectState(self, false); }), 0);
    EXPECT_EQ(game.player.traces, std::vector<std::string>{"collectstate"});
    for (const Shown& piece : floorOne) {
        EXPECT_EQ(holeLabel(piece.clip), piece.hole == 1 ? "disolve" : "end") << piece.hole;
        EXPECT_EQ(game.number(game.at(piece.record, 1)), piece.hole == 1 ? 1 : 0) << piece.hole;
    }
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 2); }), 0);
    for (const Shown& piece : floorOne) EXPECT_EQ(game.number(game.at(piece.record, 1)), 0);
}

// The ball's colour is the one given, or the best the medals earned: every picture of the
// ball shows it.
TEST(GameMain, TheBallTakesTheColourItsMedalsEarned) {
    const struct {
        std::vector<int32_t> medals;
        int32_t given, colour;
    } cases[] = {{{7, 12}, 0, 5}, {{7, 8}, 0, 3}, {{9}, 0, 4}, {{7}, 0, 2}, {{}, 0, 0}, {{12}, 3, 3}};
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    const char* pictures[] = {"masked.ball02.ballcolour", "masked.ballmo1.ballcolour",
                              "masked.balldrop.ball.ballcolour",
                              "gamebg.balloon.balloon.ball.ball.ballcolour"};
    for (const auto& row : cases) {
        Quenvar::ScriptObject* medals = Self::get_private_medals(self);
        for (int32_t k = 0; k <= 16; ++k) medals->setUintProperty(uint32_t(k), Quenvar::intToAtom(0));
        for (int32_t k : row.medals) medals->setUintProperty(uint32_t(k), Quenvar::intToAtom(1));
        game.player.traces.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_ballcolour(self, row.given); }), 0);
        const std::string where = "colour " + std::to_string(row.colour);
        const std::string medal7 = std::count(row.medals.begin(), row.medals.end(), 7) ? "1" : "0";
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"medal7_" + medal7, "val_" + std::to_string(row.given),
                                            "bcol_" + std::to_string(row.colour)}))
            << where;
        // Frame 0 is asked for as the first frame.
        for (const char* path : pictures)
            EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, self, path)), std::max(row.colour, 1))
                << where << " " << path;
    }
}

// Three holes toggle a piece of scenery on a period of game time, from the false phase
// the run's set-up leaves: first out of it, then back, one toggle a pass at most.
TEST(GameMain, ThreeHolesToggleTheirSceneryOnAPeriod) {
    const struct {
        int32_t hole;
        int32_t period;
        const char* path;
        int32_t frameAfterFirst, frameAfterSecond;  // 0: not looked at
        const char* other;
        int32_t otherAfterFirst, otherAfterSecond;
    } cases[] = {{18, 1500, "levs.lev07.floor.lightplatform", 1, 2, "gamebg.rocketstuff.lightpath", 1, 2},
                 {14, 1500, "gamebg.block01move", 2, 5, "", 0, 0},
                 {17, 1000, "levs.lev02.ramps.airduct01", 1, 2, "gamebg.cityducts.airducts", 2, 1}};
    for (const auto& row : cases) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        const std::string where = "hole " + std::to_string(row.hole);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, row.hole); }), 0) << where;
        EXPECT_FALSE(Self::get_private_blockstate(self));
        Self::set_private_md(self, 0);
        Quenvar::MovieClipObject* piece = holeClipAt(game, self, row.path);
        ASSERT_NE(piece, nullptr) << where;
        for (int toggle = 1; toggle <= 2; ++toggle) {
            const bool before = Self::get_private_blockstate(self);
            int frames = 0;
            while (Self::get_private_blockstate(self) == before && frames < 200) {
                ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << where;
                ++frames;
            }
            // The first pass whose clock is beyond the last toggle plus the period.
            const int32_t at = (toggle * (row.period / 16 + 1)) * 16;
            EXPECT_EQ(Self::get_private_blockstopwatch(self), at) << where << " toggle " << toggle;
            EXPECT_EQ(HoleClip::call_get_currentFrame(piece),
                      toggle == 1 ? row.frameAfterFirst : row.frameAfterSecond)
                << where << " toggle " << toggle;
            if (*row.other) {
                EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, self, row.other)),
                          toggle == 1 ? row.otherAfterFirst : row.otherAfterSecond)
                    << where << " toggle " << toggle;
            }
        }
        EXPECT_TRUE(holeBallIsNumbers(self)) << where;
    }
}

}  // namespace

namespace {

// The key event of `type` for key `code`.
Quenvar::ScriptObject* holeKey(MainMovie& game, const char* type, uint32_t code) {
    return game.newApi(abcblock::Api::vantor_events_KeyboardEvent::classIndex,
                       {Quenvar::stringToAtom(game.string(type)), Quenvar::kTrueAtom, Quenvar::kFalseAtom,
                        Quenvar::intToAtom(0), Quenvar::intToAtom(int32_t(code))});
}

// With debugging on, each key acts once per press: the down arrow drops the ball onto the
// cup, the space bar restarts the hole, shift slows the game's timer while held.
TEST(GameMain, DebuggingKeysActOncePerPress) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
    Self::get_private_stages(self)->setUintProperty(1, Quenvar::intToAtom(1));  // and the scenery started
    Self::set_private_debugmode(self, true);
    Self::set_private_md(self, 0);
    game.player.traces.clear();
    auto frameOk = [&] { return game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }) == 0; };

    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 32));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(Self::get_private_lxp(self), 588) << "the hole's start";
    EXPECT_EQ(Self::get_private_lyp(self), 761);
    EXPECT_EQ(Self::get_private_md(self), 1);
    Self::call_private_checkKeysUp(self, holeKey(game, "keyUp", 32));

    const Atom timer = Self::get_private_timer(self)->toAtom();
    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 16));
    game.player.traces.clear();
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(game.number(propertyOf(game, timer, "delay")), 140);
    EXPECT_EQ(game.player.traces, (std::vector<std::string>{"slow", "slow"})) << "every pass";
    Self::call_private_checkKeysUp(self, holeKey(game, "keyUp", 16));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(game.number(propertyOf(game, timer, "delay")), 16);

    // The ball is put on the cup of hole 1, on floor 4, and the hole check sinks it in the
    // same frame: the run moves on to hole 2.
    Self::set_private_md(self, 0);
    game.player.traces.clear();
    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 40));
    ASSERT_TRUE(frameOk());
    ASSERT_FALSE(game.player.traces.empty());
    EXPECT_EQ(game.player.traces.front(), "4");
    EXPECT_EQ(Self::get_private_hole(self), 2);
    EXPECT_EQ(Self::get_private_ldownkey(self), 1);
    const size_t lines = game.player.traces.size();
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(std::count(game.player.traces.begin() + lines, game.player.traces.end(), "4"), 0)
        << "a held key does not act again";
    Self::call_private_checkKeysUp(self, holeKey(game, "keyUp", 40));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(Self::get_private_ldownkey(self), 0);

    // Without debugging the keys do nothing.
    Self::set_private_debugmode(self, false);
    Self::set_private_md(self, 0);
    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 40));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(Self::get_private_md(self), 0);
}

// Once a tally's display time is over and no medal waits, the score tab and the medal fade
// by 0.05 a pass, the hole's remaining collectables dissolving at the first; at nothing
// they are hidden. A struck ball takes the flag down at once.
TEST(GameMain, TheScoreTabFadesAfterTheTallyAndTheFlagFollowsTheBall) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    Self::get_private_stages(self)->setUintProperty(1, Quenvar::intToAtom(1));  // the scenery started
    Self::set_private_md(self, 0);
    auto* tab = static_cast<Quenvar::DisplayObject*>(Self::get_private_scoretab(self));
    auto* medal = static_cast<Quenvar::DisplayObject*>(Self::get_private_medal(self));
    Display::call_set_visible(tab, true);
    Display::call_set_alpha(tab, 1);
    Display::call_set_visible(medal, true);
    Self::set_private_adtime(self, 100);
    Self::set_private_medalstopwatch(self, 0);
    Self::set_private_syncTimer(self, 96);
    Self::set_private_syncFrame(self, 6);
    Self::set_private_animstarted(self, true);  // the hole's intro pose is taken
    game.player.traces.clear();
    // The passes at 96 and 112: the display time runs to 100.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_EQ(game.player.traces, std::vector<std::string>{"collectstate"});
    EXPECT_NEAR(Display::call_get_alpha(tab), 0.95, 0.01) << "one pass past it";
    EXPECT_EQ(Self::get_private_adtime(self), 0);
    EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, tab, "cols")), 2);
    EXPECT_TRUE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self))));
    for (int frame = 0; frame < 12; ++frame)
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_FALSE(Display::call_get_visible(tab));
    EXPECT_FALSE(Display::call_get_visible(medal));
    EXPECT_EQ(Display::call_get_scaleX(medal), 0);
    EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, tab, "glimmerpoints")), 100);
    EXPECT_EQ(game.player.traces.size(), 1u) << "the collectables dissolve once";
    // Without power-ups the glow is clear.
    EXPECT_EQ(Display::call_get_alpha(holeClipAt(game, self, "masked.flare")), 0);
    EXPECT_GT(Self::get_private_flagheight(self), 0);
    Self::set_private_md(self, 1);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_FALSE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self))));
    EXPECT_EQ(Self::get_private_flagheight(self), 0);
}

}  // namespace
