// The lifts and the course clock, portals, the stones of floor 5 and the bones, on the
// game's own hit map and background: a lift's ride and the frames of its zone and wall,
// the frame loop's lift animation and clock hands, a portal's exit after its wait, the
// stone puzzle and a bone's note.

#include "game/main/MainLifts.h"
#include "tests/player/GameMainFixture.h"

namespace {

namespace LiftClip = abcblock::Api::vantor_display_MovieClip::instance;
namespace LiftTransform = abcblock::Api::vantor_media_SoundTransform::instance;

// Main on the game's own hit map (its lifts' zones and walls, the portals and the stones
// have the two frames they switch between) and background, with the game's ball group
// and sound player.
struct LiftGame {
    LiftGame() : course({}) {
        self = course.self;
        game = &course.game;
        Self::set_private_gamebg(self, made("Gamebg"));
        placeHitMap(*game, static_cast<Quenvar::DisplayObject*>(made("Levs")));
        Self::set_private_portalanim(self, made("Portalanim"));
    }
    Quenvar::ScriptObject* made(const char* className) { return newSymbol(*game, className); }
    // The clip at the end of a dotted path of display-list children.
    Quenvar::MovieClipObject* clip(Quenvar::ScriptObject* holder, const std::string& path) {
        std::istringstream names(path);
        Quenvar::ScriptObject* held = holder;
        for (std::string name; held && std::getline(names, name, '.');)
            held = childOf(*game, held, name.c_str());
        return static_cast<Quenvar::MovieClipObject*>(held);
    }
    Quenvar::MovieClipObject* onMap(const std::string& path) {
        return clip(Self::get_private_levs(self), path);
    }
    Quenvar::MovieClipObject* inScenery(const std::string& path) {
        return clip(Self::get_private_gamebg(self), path);
    }
    int32_t frameOf(Quenvar::MovieClipObject* shown) { return LiftClip::call_get_currentFrame(shown); }
    Quenvar::ScriptObject* liftRow(int32_t floor, int32_t slot) {
        return Quenvar::atomObject(
            game->at(Quenvar::atomObject(game->at(Self::get_private_zlift(self), floor)), slot));
    }
    double height(int32_t floor, int32_t slot) { return game->number(game->at(liftRow(floor, slot), 0)); }
    void setHeight(int32_t floor, int32_t slot, double h) {
        liftRow(floor, slot)->setUintProperty(0, game->core->doubleToAtom(h));
    }
    // The ball at rest `above` the base of `floor` at (x, y).
    void putBall(int32_t floor, double x, double y, double above) {
        course.putBall(floor, x, y, (floor - 1) * 100 + above);
        Self::set_private_cfz(self, (floor - 1) * 100);
    }
    int32_t lift(const char* floor, const char* slot, double speed) {
        return game->errorOf(
            [&] { Self::call_private_lift(self, game->string(floor), game->string(slot), speed); });
    }
    int32_t moveLifts() {
        return game->errorOf([&] {
            Quenvar::MethodFrameScope scope(game->core, course.env);
            abcblock::Main::code::moveClockAndLifts(scope.frame(), self, course.env);
        });
    }
    void forgetSound() { abcblock::SFX::SFX::statics::set_private_mysoundobj(course.sounds, nullptr); }
    double latestPan() {
        return LiftTransform::call_get_pan(static_cast<Quenvar::SoundTransformObject*>(
            abcblock::SFX::SFX::statics::get_strans(course.sounds)));
    }
    ::testing::AssertionResult noTraces() {
        if (game->player.traces.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << game->player.traces.front();
    }

    CourseGame course;
    MainMovie* game = nullptr;
    Quenvar::MovieClipObject* self = nullptr;
};

// The zones of the hit map's lifts: floor 2's first lift at (950, 130), its second at
// (70, 240), each 30 units square.
constexpr double kLiftOneX = 950, kLiftOneY = 130, kLiftTwoX = 70, kLiftTwoY = 240;

// A ball in a lift's zone stands on the platform at its height, whatever ground an
// earlier element gave it, and rides it; the zone and the wall show frame 2 while the
// platform is less than 5 units above the ball or ridden, frame 1 otherwise; a ball
// waiting to be put back does not board; above 95 the ball passes to the floor above.
TEST(GameLift, ABallInALiftsZoneStandsOnItsPlatform) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    const struct {
        const char* name;
        double x, liftHeight, above;
        int32_t state;
        int32_t onlift, frame, floor;
        double elev;
    } cases[] = {
        {"on the lift at 40, over higher ground", kLiftOneX, 40, 40, 1, 21, 2, 2, 40},
        {"on the lift at 0", kLiftOneX, 0, 0, 1, 21, 2, 2, 0},
        {"beside a lift 3 above", 700, 3, 0, 1, 0, 2, 2, 50},
        {"beside a lift 6 above", 700, 6, 0, 1, 0, 1, 2, 50},
        {"beside a lift below the ball", 700, 20, 30, 1, 0, 2, 2, 50},
        {"waiting in the zone", kLiftOneX, 6, 0, 2, 0, 1, 2, 50},
        {"carried to 95", kLiftOneX, 95, 95, 1, 21, 2, 2, 95},
        {"carried over 95", kLiftOneX, 96, 96, 1, 21, 2, 3, -4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        lifts.putBall(2, row.x, kLiftOneY, row.above);
        Self::set_private_md(self, row.state);
        Self::set_private_elev(self, 50);
        Self::set_private_onlift(self, 0);
        lifts.setHeight(2, 1, row.liftHeight);
        ASSERT_EQ(lifts.lift("02", "01", 2), 0);
        ASSERT_TRUE(lifts.course.ballStateIsANumber());
        EXPECT_EQ(Self::get_private_onlift(self), row.onlift);
        EXPECT_EQ(Self::get_private_elev(self), row.elev);
        EXPECT_EQ(Self::get_private_cfloor(self), row.floor);
        EXPECT_EQ(Self::get_private_liftspeed(self), 2);
        EXPECT_EQ(lifts.frameOf(lifts.onMap("lev02.temps.lift01")), row.frame);
        EXPECT_EQ(lifts.frameOf(lifts.onMap("lev02border.temps.lift01")), row.frame);
        EXPECT_EQ(lifts.height(2, 1), row.liftHeight) << "the ride leaves the height to the animation";
    }
    // The speed is the last lift's called, in its zone or not.
    lifts.putBall(2, kLiftOneX, kLiftOneY, 0);
    ASSERT_EQ(lifts.lift("02", "01", 2), 0);
    ASSERT_EQ(lifts.lift("02", "02", 3.5), 0);
    EXPECT_EQ(Self::get_private_liftspeed(self), 3.5);
    EXPECT_EQ(Self::get_private_onlift(self), 21);
    // A lift the floor lacks is the script's null read.
    EXPECT_EQ(lifts.lift("02", "05", 2), 1009);
    EXPECT_TRUE(lifts.noTraces());
}

// On the temple's hole the first ride on a second lift sets the tongue to 81 and plays
// its scenery from frame 2; a later ride finds 81 and leaves the scenery alone, and other
// holes never touch it.
TEST(GameLift, TheFirstRideOnTheTemplesSecondLiftSetsOffTheTongue) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    Quenvar::MovieClipObject* tongue = lifts.onMap("lev03.floor.tongue");
    Quenvar::MovieClipObject* scenery = lifts.inScenery("citymove.city.tonguemove");
    ASSERT_NE(tongue, nullptr);
    ASSERT_NE(scenery, nullptr);
    const struct {
        const char* name;
        int32_t hole;
        const char* slot;
        double x, y;
        double heightBefore, heightAfter;
        int32_t sceneryFrame;
    } cases[] = {
        {"another hole", 3, "02", kLiftTwoX, kLiftTwoY, 40, 40, 1},
        {"the first lift", 12, "01", kLiftOneX, kLiftOneY, 40, 40, 1},
        {"the second lift, out of its zone", 12, "02", 500, kLiftTwoY, 40, 40, 1},
        {"the first ride", 12, "02", kLiftTwoX, kLiftTwoY, 40, 81, 2},
        {"a later ride", 12, "02", kLiftTwoX, kLiftTwoY, 81, 81, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Display::call_set_height(tongue, row.heightBefore);
        LiftClip::call_gotoAndStop(scenery, Quenvar::intToAtom(1), nullptr);
        Self::set_private_hole(self, row.hole);
        lifts.putBall(2, row.x, row.y, 0);
        ASSERT_EQ(lifts.lift("02", row.slot, 2), 0);
        EXPECT_NEAR(Display::call_get_height(tongue), row.heightAfter, 1e-9);
        EXPECT_EQ(lifts.frameOf(scenery), row.sceneryFrame);
    }
    EXPECT_TRUE(lifts.noTraces());
}

// Each pass of play moves every lift along its bell, s = sin(π h / 100): a ridden lift
// rises by s × liftspeed + 0.05 and one left sinks by s × 4 + 0.05, within 0 and 100; the
// three scenery lifts hold their height unless their holes move them. A lift leaving its
// bottom or its top plays its sound, panned to the left.
TEST(GameLift, TheLiftsRiseWhileRiddenAndSinkWhenLeft) {
    const double quarter = std::sin(M_PI / 4);
    struct Row {
        const char* name;
        int32_t floor, slot;
        double from;
        int32_t onlift, hole;
        double speed, to;
        const char* sound;
        double volume;
        int32_t cfloor = 2;
        double elev = 0;
        bool aztecStage = false;
        bool holestart = false;
    };
    const Row cases[] = {
        {"a ridden lift leaves its bottom", 2, 1, 0, 21, 3, 2, 0.05, "stonelift1", 0.4},
        {"a ridden lift at the middle", 2, 2, 50, 22, 3, 2, 52.05, "", 0},
        {"a ridden lift at a quarter", 7, 2, 25, 72, 3, 3.5, 25 + quarter * 3.5 + 0.05, "", 0},
        {"a ridden lift without speed", 8, 2, 50, 82, 3, 0, 50.05, "", 0},
        {"a ridden lift near its top", 2, 1, 99.99, 21, 3, 2, 100, "", 0},
        {"a lift left at its top", 7, 2, 100, 0, 3, 2, 100 - 0.05, "tubelift", 0.5},
        {"a lift left at the middle", 8, 2, 50, 0, 3, 2, 45.95, "", 0},
        {"a lift left near its bottom", 2, 2, 0.01, 0, 3, 2, 0, "", 0},
        {"a lift left at its bottom", 2, 2, 0, 0, 3, 2, 0, "", 0},
        {"the bridge after the temple's scenery", 6, 1, 0, 0, 12, 2, 0.05, "bridge", 0.3, 2, 0, true},
        {"the bridge before it", 6, 1, 50, 0, 12, 2, 50, "", 0},
        {"the bridge from the first city hole", 6, 1, 50, 0, 16, 2, 45.95, "", 0},
        {"the bridge while the hole starts", 6, 1, 50, 0, 16, 2, 50, "", 0, 2, 0, false, true},
        {"the motor lift under the ball on floor 6", 7, 1, 0, 0, 16, 2, 0.05, "emotor1", 0.3, 6},
        {"the motor lift with the ball up on floor 6", 7, 1, 50, 0, 16, 2, 50, "", 0, 6, 3},
        {"the motor lift with the ball on floor 7", 7, 1, 50, 0, 16, 2, 45.95, "", 0, 7},
        {"the motor lift on another hole", 7, 1, 50, 0, 15, 2, 50, "", 0, 7},
        {"the whale from the fountain's hole", 8, 1, 100, 0, 11, 2, 99.95, "whale", 0.3},
        {"the whale before it", 8, 1, 50, 0, 10, 2, 50, "", 0},
        {"the whale ridden", 8, 1, 50, 81, 10, 2, 52.05, "", 0},
    };
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        for (int32_t floor = 1; floor <= 9; ++floor)
            for (int32_t slot = 1; slot <= 8; ++slot) lifts.setHeight(floor, slot, 0);
        lifts.putBall(row.cfloor, 500, 500, row.elev);
        Self::set_private_elev(self, row.elev);
        Self::set_private_hole(self, row.hole);
        Self::set_private_holestart(self, row.holestart);
        Self::set_private_onlift(self, row.onlift);
        Self::set_private_liftspeed(self, row.speed);
        Self::get_private_stages(self)->setUintProperty(uint32_t(Self::get_private_e_aztec(self)),
                                                        Quenvar::intToAtom(row.aztecStage ? 1 : 0));
        lifts.setHeight(row.floor, row.slot, row.from);
        lifts.forgetSound();
        ASSERT_EQ(lifts.moveLifts(), 0);
        EXPECT_NEAR(lifts.height(row.floor, row.slot), row.to, 1e-9);
        EXPECT_EQ(lifts.course.latestSound(), row.sound);
        if (*row.sound) {
            EXPECT_NEAR(lifts.course.latestVolume(), row.volume, 1e-12);
            EXPECT_NEAR(lifts.latestPan(), -0.8, 1e-12);
        }
        // The other lifts lie at their bottoms.
        for (int32_t floor = 1; floor <= 9; ++floor)
            for (int32_t slot = 1; slot <= 8; ++slot) {
                if (floor != row.floor || slot != row.slot) {
                    ASSERT_EQ(lifts.height(floor, slot), 0) << floor << slot;
                }
            }
    }
    EXPECT_TRUE(lifts.noTraces());
}

// A lift's picture stands at the board point of its marker at the height the lift had
// before the pass moved it; the whale's picture plays while it is up and rests at frame
// 1 below 1.
TEST(GameLift, ALiftsPictureFollowsItsHeight) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    Self::set_private_hole(self, 3);
    Self::set_private_onlift(self, 72);
    Self::set_private_liftspeed(self, 2);
    lifts.setHeight(7, 2, 50);
    ASSERT_EQ(lifts.moveLifts(), 0);
    Quenvar::MovieClipObject* marker = lifts.onMap("lev07.temps.lift02");
    Quenvar::MovieClipObject* picture = lifts.inScenery("rocketstuff.rocketlift1");
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(picture, nullptr);
    const auto [x, y] =
        lifts.course.boardPoint(Display::call_get_x(marker), Display::call_get_y(marker), 650);
    // The display keeps positions to a twentieth of a pixel.
    EXPECT_NEAR(Display::call_get_x(picture), x + Self::get_private_xscreen(self), 0.05);
    EXPECT_NEAR(Display::call_get_y(picture), y + Self::get_private_yscreen(self), 0.05);
    EXPECT_NEAR(lifts.height(7, 2), 52.05, 1e-9);

    Quenvar::MovieClipObject* whale = lifts.inScenery("quirenwater.quiren_lift01");
    ASSERT_NE(whale, nullptr);
    Self::set_private_onlift(self, 0);
    lifts.setHeight(8, 1, 30);
    ASSERT_EQ(lifts.moveLifts(), 0);
    EXPECT_EQ(lifts.frameOf(whale), 2) << "up: plays from frame 2";
    lifts.setHeight(8, 1, 0.5);
    ASSERT_EQ(lifts.moveLifts(), 0);
    EXPECT_EQ(lifts.frameOf(whale), 1) << "down: rests at frame 1";
    EXPECT_TRUE(lifts.noTraces());
}

// Riding floor 2's first lift in the sub-steps of the frame loop's passes: the ball
// boards it, the lift climbs slowly off its bottom and fastest at its middle, and past 95
// the ball is on floor 3; left, the lift sinks back to its bottom, sounding once as it
// leaves the top.
TEST(GameLift, ARiddenLiftCarriesTheBallToTheFloorAbove) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    Self::set_private_hole(self, 3);
    lifts.putBall(2, kLiftOneX, kLiftOneY, 0);
    auto pass = [&] {
        // The frame loop's order: the animation, then the sub-steps with their resets.
        ASSERT_EQ(lifts.moveLifts(), 0);
        for (int32_t step = 0; step < Self::get_private_its(self); ++step) {
            Self::set_private_onlift(self, 0);
            Self::set_private_elev(self, 0);
            const int32_t floor = int32_t(Self::get_private_cfloor(self));
            ASSERT_EQ(lifts.game->errorOf([&] {
                Quenvar::MethodFrameScope scope(lifts.game->core, lifts.course.env);
                abcblock::Main::code::runFloorElements(scope.frame(), self, lifts.course.env, floor);
            }),
                      0);
            ASSERT_TRUE(lifts.course.ballStateIsANumber());
            // The ball stands on the platform.
            if (Self::get_private_cfloor(self) == 2)
                Self::set_private_zp(self, 100 + Self::get_private_elev(self));
        }
    };
    std::vector<double> heights = {lifts.height(2, 1)};
    int32_t passes = 0;
    while (Self::get_private_cfloor(self) == 2 && passes < 400) {
        pass();
        heights.push_back(lifts.height(2, 1));
        ++passes;
    }
    ASSERT_EQ(Self::get_private_cfloor(self), 3);
    // The first pass's animation runs before the ball boards.
    EXPECT_EQ(heights[1], 0);
    EXPECT_NEAR(heights[2], 0.05, 1e-12);
    double fastest = 0;
    size_t fastestAt = 0;
    for (size_t k = 2; k < heights.size(); ++k) {
        const double step = heights[k] - heights[k - 1];
        EXPECT_GT(step, 0) << k;
        if (step > fastest) fastest = step, fastestAt = k;
    }
    EXPECT_LT(std::fabs(heights[fastestAt] - 50), 3) << "fastest about the middle";
    EXPECT_LE(fastest, 2.05 + 1e-12);
    EXPECT_GT(heights.back(), 95);
    // 110 passes of 16 ms of game time, 1.76 s.
    EXPECT_EQ(passes, 110);

    // Left at the top, it sounds once and sinks to its bottom.
    Self::set_private_onlift(self, 0);
    lifts.setHeight(2, 1, 100);
    int32_t sounds = 0, sinking = 0;
    while (lifts.height(2, 1) > 0 && sinking < 400) {
        lifts.forgetSound();
        ASSERT_EQ(lifts.moveLifts(), 0);
        sounds += lifts.course.latestSound() == "stonelift1";
        ++sinking;
    }
    EXPECT_EQ(lifts.height(2, 1), 0);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(sinking, 81) << "faster down than up";
    EXPECT_TRUE(lifts.noTraces());
}

// The clock's hands turn to 6° a second, a minute and an hour of the totals, once the
// whole seconds change; they stand while the seconds do not.
TEST(GameLift, TheClockHandsShowTheGameTime) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    Quenvar::MovieClipObject* clock = lifts.inScenery("citymove.city.clock");
    ASSERT_NE(clock, nullptr);
    Self::call_private_clocktime(self, 3'725'000);
    ASSERT_EQ(lifts.moveLifts(), 0);
    EXPECT_EQ(Self::get_private_lsecs(self), 3725);
    const struct {
        const char* hand;
        double degrees;
    } hands[] = {{"arm1", 3725 * 6.0}, {"arm2", 62 * 6.0}, {"arm3", 1 * 6.0}};
    for (const auto& hand : hands) {
        // The display keeps a rotation within a half turn either way.
        const double shown = std::remainder(hand.degrees, 360.0);
        EXPECT_NEAR(Display::call_get_rotation(lifts.clip(clock, hand.hand)), shown, 1e-6) << hand.hand;
    }
    Display::call_set_rotation(lifts.clip(clock, "arm1"), 0);
    ASSERT_EQ(lifts.moveLifts(), 0);
    EXPECT_EQ(Display::call_get_rotation(lifts.clip(clock, "arm1")), 0) << "the same second";

    // In the frame loop: the clock runs while the ball rests, its lock hidden, and the
    // second hand follows; while the ball waits to be put back the clock and its hands
    // stand, the lock shown.
    giveFlatGround(*lifts.game);
    Quenvar::MovieClipObject* lock = lifts.clip(clock, "lock");
    Quenvar::MovieClipObject* seconds = lifts.clip(clock, "arm1");
    Self::set_private_hole(self, 1);
    Self::set_private_cfloor(self, 1);
    Self::set_private_gametime(self, 9'000);
    Self::call_private_clocktime(self, 9'000);
    Self::set_private_md(self, 0);
    for (int32_t frame = 0; frame < 40; ++frame)
        ASSERT_EQ(lifts.game->errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frame;
    EXPECT_EQ(Self::get_private_gametime(self), 9'000 + 40 * 32);
    EXPECT_FALSE(Display::call_get_visible(lock));
    EXPECT_NEAR(Display::call_get_rotation(seconds), 6 * 10, 1e-6) << "10.28 s";
    Self::set_private_md(self, 2);
    Self::set_private_time(self, 1e12);
    Display::call_set_rotation(seconds, 0);
    for (int32_t frame = 0; frame < 40; ++frame)
        ASSERT_EQ(lifts.game->errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frame;
    EXPECT_EQ(Self::get_private_gametime(self), 9'000 + 40 * 32);
    EXPECT_TRUE(Display::call_get_visible(lock));
    EXPECT_EQ(Display::call_get_rotation(seconds), 0);
    EXPECT_TRUE(lifts.noTraces());
}

// The portals of floor 6 and floor 5's field: the ball waits, hidden, and comes back in
// the frame loop 400 ms later at (445, 30, 405) on floor 5, thrown up at 4 without
// horizontal speed; a portal that keeps the ball's speed throws it along its angle.
TEST(GameLift, APortalTakesTheBallToItsExitAfterItsWait) {
    const struct {
        const char* name;
        const char* floorClip;
        const char* portal;
        int32_t floor;
        double x, y;
        int32_t angle;
        double keep, xv, yv;
        bool taken;
    } cases[] = {
        {"floor 6's portal", "lev06", "portal01", 6, 557, 430, 0, 0, 0, 0, true},
        {"floor 5's field", "lev05", "portals", 5, 400, -90, 0, 0, 0, 0, true},
        {"a portal keeping the speed at 90°", "lev06", "portal01", 6, 557, 430, 90, 1, 0.85 * 2, 0, true},
        {"a portal keeping the speed at 180°", "lev06", "portal01", 6, 557, 430, 180, 0.5, 0, 0.85, true},
        {"beside floor 6's portal", "lev06", "portal01", 6, 557, 470, 0, 0, 0, 0, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LiftGame lifts;
        Quenvar::MovieClipObject* self = lifts.self;
        lifts.putBall(row.floor, row.x, row.y, 0);
        Self::set_private_speed(self, 2);
        Self::set_private_syncTimer(self, 1000);
        ASSERT_EQ(lifts.game->errorOf([&] {
            Self::call_private_portal(self, lifts.game->string(row.floorClip), lifts.game->string(row.portal),
                                      445, 30, 405, 5, row.angle, row.keep);
        }),
                  0);
        if (!row.taken) {
            EXPECT_EQ(Self::get_private_md(self), 1);
            EXPECT_EQ(lifts.course.latestSound(), "");
            continue;
        }
        EXPECT_EQ(Self::get_private_md(self), 2);
        EXPECT_EQ(Self::get_private_time(self), 1400);
        EXPECT_EQ(Self::get_private_oxp(self), 445);
        EXPECT_EQ(Self::get_private_oyp(self), 30);
        EXPECT_EQ(Self::get_private_ozp(self), 405);
        EXPECT_EQ(Self::get_private_ozv(self), 4);
        EXPECT_EQ(Self::get_private_ocfloor(self), 5);
        EXPECT_NEAR(Self::get_private_oxv(self), row.xv, 1e-12);
        EXPECT_NEAR(Self::get_private_oyv(self), row.yv, 1e-12);
        EXPECT_EQ(Self::get_private_xp(self), row.x) << "the ball itself waits where it was";
        EXPECT_EQ(lifts.frameOf(static_cast<Quenvar::MovieClipObject*>(Self::get_private_portalanim(self))),
                  3);
        // The frame loop puts it into play once the game clock is past its time.
        giveHitMap(*lifts.game, {{5, {{-2000, -2000, 4000, 4000}}, {}}});
        int32_t frames = 0;
        while (Self::get_private_md(self) == 2 && frames < 100) {
            ASSERT_EQ(lifts.game->errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
            ASSERT_TRUE(lifts.course.ballStateIsANumber());
            ++frames;
        }
        EXPECT_EQ(Self::get_private_md(self), 1);
        EXPECT_GT(Self::get_private_syncTimer(self), 1400);
        EXPECT_LE(Self::get_private_syncTimer(self), 1400 + 2 * 16 + 16);
        EXPECT_EQ(Self::get_private_cfloor(self), 5);
        // Both passes of the frame that put it back moved it on.
        EXPECT_NEAR(Self::get_private_xp(self), 445, 2 * std::fabs(row.xv) + 0.01);
        EXPECT_NEAR(Self::get_private_yp(self), 30, 2 * std::fabs(row.yv) + 0.01);
        EXPECT_GE(Self::get_private_zp(self), 405);
        EXPECT_NEAR(Self::get_private_xv(self), row.xv, 0.1);
        EXPECT_NEAR(Self::get_private_yv(self), row.yv, 0.1);
        EXPECT_TRUE(lifts.noTraces());
    }
}

// The puzzle of floor 5: each touch shows the stone touched, hides its glow and sounds
// the next of "stone1" … "stone5"; the fifth counted touch switches the field off and
// lifts the ball over it, once; the portal of floor 6 sets everything back and restarts
// the field's hum.
TEST(GameLift, TheFiveStonesSwitchTheFieldOffAndFloorSixsPortalResetsThem) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    auto touch = [&](int32_t stone, double above = 0) {
        lifts.putBall(5, 510 + 110 * (stone - 1), -90, above);
        std::string name = "stone0" + std::to_string(stone);
        return lifts.game->errorOf([&] {
            Self::call_private_stone(self, lifts.game->string("lev05"), lifts.game->string(name.c_str()),
                                     stone);
        });
    };
    auto glow = [&](int32_t stone) {
        return Display::call_get_visible(lifts.inScenery("stoneglow" + std::to_string(stone)));
    };
    Quenvar::MovieClipObject* field = lifts.onMap("lev05.ramps.portals");
    Quenvar::MovieClipObject* boundary = lifts.inScenery("stoneboundary");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(boundary, nullptr);
    for (int32_t stone = 1; stone <= 4; ++stone) {
        SCOPED_TRACE(stone);
        ASSERT_EQ(touch(stone), 0);
        EXPECT_EQ(Self::get_private_stones(self), stone);
        EXPECT_EQ(lifts.frameOf(lifts.onMap("lev05.ramps.stone0" + std::to_string(stone))), 2);
        EXPECT_FALSE(glow(stone));
        EXPECT_EQ(lifts.course.latestSound(), "stone" + std::to_string(stone));
        EXPECT_EQ(lifts.frameOf(field), 1);
        EXPECT_EQ(Self::get_private_xp(self), 510 + 110 * (stone - 1));
    }
    EXPECT_TRUE(glow(5));
    // A touch beside every stone counts nothing.
    lifts.putBall(5, 600, 0, 0);
    ASSERT_EQ(lifts.game->errorOf([&] {
        Self::call_private_stone(self, lifts.game->string("lev05"), lifts.game->string("stone05"), 5);
    }),
              0);
    EXPECT_EQ(Self::get_private_stones(self), 4);
    // The fifth.
    Self::set_private_xv(self, 3);
    ASSERT_EQ(touch(5, 10), 0);
    EXPECT_EQ(Self::get_private_stones(self), 5);
    EXPECT_EQ(lifts.frameOf(field), 2);
    EXPECT_FALSE(Display::call_get_visible(boundary));
    EXPECT_EQ(Self::get_private_xp(self), 433);
    EXPECT_EQ(Self::get_private_yp(self), 38);
    EXPECT_EQ(Self::get_private_zp(self), 400 + 10 + 80);
    EXPECT_EQ(Self::get_private_lxp(self), 433);
    EXPECT_EQ(Self::get_private_lyp(self), 38);
    EXPECT_EQ(Self::get_private_xv(self), 0);
    EXPECT_EQ(Self::get_private_zv(self), 2);
    EXPECT_EQ(lifts.course.latestSound(), "deactivate");
    // A touched stone is no longer there to touch.
    ASSERT_EQ(touch(5), 0);
    EXPECT_EQ(Self::get_private_stones(self), 5);

    // Through floor 6's portal: the stones, their glows and the field back, the hum again.
    lifts.putBall(6, 557, 430, 0);
    ASSERT_EQ(lifts.game->errorOf([&] {
        Self::call_private_portal(self, lifts.game->string("lev06"), lifts.game->string("portal01"), 445, 30,
                                  405, 5, 0, 0);
    }),
              0);
    EXPECT_EQ(Self::get_private_stones(self), 0);
    for (int32_t stone = 1; stone <= 5; ++stone) {
        EXPECT_EQ(lifts.frameOf(lifts.onMap("lev05.ramps.stone0" + std::to_string(stone))), 1) << stone;
        EXPECT_TRUE(glow(stone)) << stone;
    }
    EXPECT_EQ(lifts.frameOf(field), 1);
    EXPECT_TRUE(Display::call_get_visible(boundary));
    EXPECT_EQ(lifts.course.latestSound(), "forcefield");
    EXPECT_NEAR(lifts.course.latestVolume(), 0.25, 1e-12);
    EXPECT_NEAR(lifts.latestPan(), 0.7, 1e-12);
    // Floor 5's own field takes the ball the same way and leaves the puzzle alone.
    ASSERT_EQ(touch(1), 0);
    lifts.putBall(5, 400, -90, 0);
    ASSERT_EQ(lifts.game->errorOf([&] {
        Self::call_private_portal(self, lifts.game->string("lev05"), lifts.game->string("portals"), 445, 30,
                                  405, 5, 0, 0);
    }),
              0);
    EXPECT_EQ(Self::get_private_stones(self), 1);
    EXPECT_EQ(lifts.course.latestSound(), "portalsound");
    EXPECT_TRUE(lifts.noTraces());
}

// A bone sounds its note when the ball reaches it from another note, not again while it
// stays; the game's library holds no wood-block notes, so the sound's lookup is the
// script's ReferenceError and the note is not taken.
TEST(GameLift, ABoneSoundsItsNoteOnce) {
    CourseGame course({{1, {{-2000, -2000, 4000, 4000}}, {}, {{"bone01", {-20, -20, 40, 40}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        double x;
        int32_t lastNote, error, noteAfter;
    } cases[] = {
        {"beside the key", 100, 0, 0, 0},
        {"on the key it sounded last", 0, 3, 0, 3},
        {"on a key after another", 0, 2, 1065, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        course.putBall(1, row.x, 0, 0);
        Self::set_private_bone(self, row.lastNote);
        EXPECT_EQ(course.game.errorOf([&] {
            Self::call_private_bones(self, course.game.string("lev01"), course.game.string("bone01"), 3);
        }),
                  row.error);
        EXPECT_EQ(Self::get_private_bone(self), row.noteAfter);
    }
}

// The floors' rows call the portals and the stones with their fixed arguments: floor 6's
// portal sends the ball to floor 5 at (445, 30, 405) and resets the puzzle, a stone of
// floor 5 counts its touch.
TEST(GameLift, TheFloorsRowsRunThePortalsAndTheStones) {
    LiftGame lifts;
    Quenvar::MovieClipObject* self = lifts.self;
    auto runFloor = [&](int32_t floor) {
        return lifts.game->errorOf([&] {
            Quenvar::MethodFrameScope scope(lifts.game->core, lifts.course.env);
            abcblock::Main::code::runFloorElements(scope.frame(), self, lifts.course.env, floor);
        });
    };
    Self::set_private_stones(self, 3);
    lifts.putBall(6, 557, 430, 0);
    Self::set_private_speed(self, 2);
    Self::set_private_syncTimer(self, 2000);
    ASSERT_EQ(runFloor(6), 0);
    EXPECT_EQ(Self::get_private_md(self), 2);
    EXPECT_EQ(Self::get_private_time(self), 2400);
    EXPECT_EQ(Self::get_private_oxp(self), 445);
    EXPECT_EQ(Self::get_private_oyp(self), 30);
    EXPECT_EQ(Self::get_private_ozp(self), 405);
    EXPECT_EQ(Self::get_private_ocfloor(self), 5);
    EXPECT_EQ(Self::get_private_oxv(self), 0);
    EXPECT_EQ(Self::get_private_stones(self), 0);
    lifts.putBall(5, 730, -90, 0);
    ASSERT_EQ(runFloor(5), 0);
    EXPECT_EQ(Self::get_private_stones(self), 1);
    EXPECT_EQ(lifts.frameOf(lifts.onMap("lev05.ramps.stone03")), 2);
    EXPECT_FALSE(Display::call_get_visible(lifts.inScenery("stoneglow3")));
    EXPECT_TRUE(Display::call_get_visible(lifts.inScenery("stoneglow1")));
    EXPECT_TRUE(lifts.course.ballStateIsANumber());
    EXPECT_TRUE(lifts.noTraces());
}

}  // namespace
