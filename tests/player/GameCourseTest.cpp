// The course under Main's ball, on hit maps of the tests' own: the hit map's placement,
// the ground of each floor and the drop to the floor below, the walls' bounce, the lost
// ball's return, the floors' element rows, the hole check and the force and friction
// zones.

#include "tests/player/GameMainFixture.h"
#include "tests/player/GameServiceFixture.h"

namespace {

// Each hole's start lies in the middle of the screen, 706 units high: the offsets are
// half the screen less four times the start, truncated toward zero, with the fixed
// shifts of holes 11 (only while its start is pending), 13, 15 and 17. The hit map moves
// there, and a course point is then tested four stage units a unit from the offsets.
TEST(GameMain, SortLayersCentresEachHolesStartOnTheHitMap) {
    const struct {
        int32_t hole;
        bool holestart;
        double oxp, oyp;
        int32_t xoff, yoff;  // on a 1024 by 768 screen
    } cases[] = {{1, true, 100, 50, 70, 153},     {11, true, 100, 50, 1670, 1753},
                 {11, false, 100, 50, 70, 153},   {13, true, 100, 50, -230, -447},
                 {15, false, 100, 50, -130, -47}, {17, true, 100, 50, 670, 853},
                 {4, true, 200, 100, -329, -47},  {2, true, -10.4, 0, 512, 353}};
    CourseGame course({{1, {{95, 45, 10, 10}}, {}}}, {1024, 768});
    Quenvar::MovieClipObject* self = course.self;
    auto* levs = static_cast<Quenvar::DisplayObject*>(Self::get_private_levs(self));
    for (const auto& row : cases) {
        Self::set_private_hole(self, row.hole);
        Self::set_private_holestart(self, row.holestart);
        Self::set_private_oxp(self, row.oxp);
        Self::set_private_oyp(self, row.oyp);
        course.game.player.traces.clear();
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_SortLayers(self); }), 0) << row.hole;
        EXPECT_EQ(Self::get_private_xoff(self), row.xoff) << row.hole;
        EXPECT_EQ(Self::get_private_yoff(self), row.yoff) << row.hole;
        EXPECT_EQ(Display::call_get_x(levs), row.xoff) << row.hole;
        EXPECT_EQ(Display::call_get_y(levs), row.yoff) << row.hole;
        EXPECT_EQ(course.game.player.traces,
                  std::vector<std::string>{"SortLayers_for_" + std::to_string(row.hole)});
    }
    // Hole 1 again: its start stands on the 10-unit square of ground about it, a point
    // just inside its edge too, one just outside not.
    Self::set_private_hole(self, 1);
    Self::set_private_oxp(self, 100);
    Self::set_private_oyp(self, 50);
    Self::call_private_SortLayers(self);
    const struct {
        double x, y;
        double shad;
    } points[] = {{100, 50, 1}, {104.9, 54.9, 1}, {95.1, 50, 1}, {105.1, 50, 0}, {100, 44.9, 0}};
    for (const auto& point : points) {
        course.putBall(1, point.x, point.y, 0);
        ASSERT_EQ(course.testFloors(), 0);
        EXPECT_EQ(Self::get_private_shad(self), point.shad) << point.x << "," << point.y;
        EXPECT_EQ(Self::get_private_cfloor(self), 1);
    }
}

// The ground is tested from floor 9 down, each floor after the one above it has run: a
// ball on its floor's ground casts its shadow; one without ground that has sunk within
// a unit of its floor's base drops to the floor below, and on to the next while it
// misses again; on floor 1 the ball drops only below the ground, to floor 0. Above the
// top floor a ball within a unit of floor 10's base comes down to floor 9 first.
TEST(GameMain, TheGroundIsTestedFromFloorNineDown) {
    // Floor 9 has ground left of x = 50, floor 8 from 50 to 100, floor 4 and floor 1 all
    // over; the floors between have none.
    CourseGame course({{9, {{-200, -200, 250, 400}}, {}},
                       {8, {{50, -200, 50, 400}}, {}},
                       {4, {{-200, -200, 400, 400}}, {}},
                       {1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        double floor, x, z;
        double floorAfter, shad;
    } cases[] = {
        {"on floor 9's ground", 9, 25, 800, 9, 1},
        {"a unit above floor 9's base, no ground", 9, 75, 801, 9, 0},
        {"just within a unit, onto floor 8's ground", 9, 75, 800.99, 8, 1},
        {"onto floor 8 without ground", 9, 150, 800.5, 8, 0},
        {"through floors 9 to 5 in one sub-step", 9, 150, 350, 4, 1},
        {"floor 1 keeps a ball above its ground", 1, 250, 0.5, 1, 0},
        {"floor 1 drops a ball below its ground", 1, 250, -0.5, 0, 0},
        {"from above the top floor onto floor 9's ground", 10, 25, 900.5, 9, 1},
        {"high above the top floor", 10, 25, 901, 10, 0},
        {"below the course", 0, 25, -50, 0, 0},
    };
    for (const auto& row : cases) {
        course.putBall(row.floor, row.x, 0, row.z);
        Self::set_private_cfz(self, -1);
        ASSERT_EQ(course.testFloors(), 0) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.floorAfter) << row.name;
        EXPECT_EQ(Self::get_private_shad(self), row.shad) << row.name;
        const double cfz = row.floorAfter == row.floor ? -1 : (row.floorAfter - 1) * 100;
        EXPECT_EQ(Self::get_private_cfz(self), cfz) << row.name << ": set by a drop only";
        EXPECT_EQ(Self::get_private_zp(self), row.z) << row.name;
    }
    // A floor clip without its ground child ends the sub-step with 1010, as the script's
    // read of the missing child does.
    Quenvar::ScriptObject* floor4 = Quenvar::atomObject(course.game.toplevel->getPublicProperty(
        Self::get_private_levs(self)->toAtom(), course.game.string("lev04")));
    course.game.toplevel->setPublicProperty(floor4->toAtom(), course.game.string("floor"),
                                            Quenvar::kUndefinedAtom);
    course.putBall(4, 0, 0, 300);
    EXPECT_EQ(course.testFloors(), 1010);
}

// A ball rolling off the edge of floor 2's ground falls to floor 1 below and comes to
// rest on its ground: the frame loop's sub-steps drop it a floor once it has sunk to
// floor 2's base, and land it on floor 1 with a hit sound.
TEST(GameMain, ABallRollingOffItsFloorFallsToTheFloorBelow) {
    CourseGame course({{2, {{-200, -200, 300, 400}}, {}}, {1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(2, 95, 0, 100, 2, 0);
    int frames = 0;
    bool dropped = false;
    while (Self::get_private_md(self) == 1 && frames < 400) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
        ASSERT_TRUE(course.ballStateIsANumber()) << frames;
        if (!dropped && Self::get_private_cfloor(self) == 1) {
            dropped = true;
            EXPECT_GT(Self::get_private_xp(self), 100) << "off the ground's edge";
            EXPECT_LT(Self::get_private_zp(self), 101);
        }
        ++frames;
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Self::get_private_md(self), 0) << "at rest after " << frames << " frames";
    EXPECT_EQ(Self::get_private_cfloor(self), 1);
    // The sub-step that rests the ball still moves it under gravity once.
    EXPECT_NEAR(Self::get_private_zp(self), 0, 0.5);
    EXPECT_EQ(Self::get_private_cfz(self), 0);
    EXPECT_GT(Self::get_private_xp(self), 100);
    EXPECT_EQ(Self::get_private_shad(self), 1);
    const std::string hit = course.latestSound();
    EXPECT_TRUE(hit == "Sft_Hit1" || hit == "Sft_Hit2") << hit;
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// A straight wall whose edge passes `gap` units from the ball at (0, 0), on the side of
// the ring direction `angle` (degrees from +y toward +x, as the ring's points are laid):
// a square of 60 whose near side is that edge.
CourseArea wallToward(double angle, double gap) {
    const double radians = angle * M_PI / 180;
    const double nx = std::sin(radians), ny = std::cos(radians);  // into the wall
    const double tx = ny, ty = -nx;                               // along it
    const double ex = gap * nx, ey = gap * ny;
    return {0,
            0,
            0,
            0,
            {{ex - 30 * tx, ey - 30 * ty},
             {ex + 30 * tx, ey + 30 * ty},
             {ex + 30 * tx + 60 * nx, ey + 30 * ty + 60 * ny},
             {ex - 30 * tx + 60 * nx, ey - 30 * ty + 60 * ny}}};
}

// The walls of a floor bounce a ball moving toward them: the ring points within 3.045
// units of the wall (those within 59.5 degrees of its direction) and their fine
// neighbours on each side give its direction, and the speed toward the wall comes back
// as 0.8 of it, the speed along it kept, with a hit sound of a quarter of the speed
// toward it. Along the axes the shape test finds the ring's points exactly as the
// geometry has them, so the direction is exact; across them the hit map's raster of an
// eighth of a unit decides points near the edge, and the direction is found within
// six degrees. A ball moving away and a ball on raised ground (elev 55 or more) keep
// their velocity.
TEST(GameMain, WallsBounceABallMovingTowardThem) {
    const struct {
        const char* name;
        double wall;      // the wall's direction from the ball
        double approach;  // the ball's direction of motion from the wall's
        double speed;
        double elev;
        bool bounces;
        double tolerance;  // of the wall's direction
    } cases[] = {
        {"head-on along +y", 0, 0, 4, 0, true, 1e-12},
        {"head-on along -y", 180, 0, 2, 0, true, 1e-12},
        {"glancing along -x", 270, 30, 5, 0, true, 1e-12},
        {"steeply glancing", 90, -60, 3, 0, true, 1e-12},
        {"a slow touch", 0, -10, 0.5, 0, true, 1e-12},
        {"a hard hit", 180, 20, 12, 0, true, 1e-12},
        {"across the axes", 22.5, 30, 5, 0, true, 0.1},
        {"on a diagonal", 315, 45, 6, 0, true, 0.1},
        {"on the other diagonal", 135, -15, 2, 0, true, 0.1},
        {"moving away", 90, 120, 3, 0, false, 0},
        {"on raised ground", 0, 0, 4, 55, false, 0},
        {"just below raised ground", 0, 0, 4, 54.9, true, 1e-12},
    };
    CourseGame course({});
    Quenvar::MovieClipObject* self = course.self;
    for (const auto& row : cases) {
        giveHitMap(course.game, {{1, {{-200, -200, 400, 400}}, {wallToward(row.wall, 3.045)}}});
        const double heading = (row.wall + row.approach) * M_PI / 180;
        const double xv = row.speed * std::sin(heading), yv = row.speed * std::cos(heading);
        course.putBall(1, 0, 0, 0, xv, yv);
        Self::set_private_elev(self, row.elev);
        Self::set_private_col(self, 0);
        Self::set_private_vol(self, -1);
        ASSERT_EQ(course.collideWithWalls(), 0) << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_EQ(Self::get_private_lcol(self), 0) << row.name;
        if (!row.bounces) {
            EXPECT_EQ(Self::get_private_xv(self), xv) << row.name;
            EXPECT_EQ(Self::get_private_yv(self), yv) << row.name;
            EXPECT_EQ(Self::get_private_vol(self), -1) << row.name << ": no sound";
            continue;
        }
        EXPECT_GT(Self::get_private_col(self), 0) << row.name;
        EXPECT_LT(Self::get_private_col(self), 16) << row.name;
        EXPECT_NEAR(Self::get_private_nx(self), std::sin(row.wall * M_PI / 180), row.tolerance) << row.name;
        EXPECT_NEAR(Self::get_private_ny(self), std::cos(row.wall * M_PI / 180), row.tolerance) << row.name;
        // The reflection about the direction found.
        const double nx = Self::get_private_nx(self), ny = Self::get_private_ny(self);
        const double toward = xv * nx + yv * ny;
        EXPECT_NEAR(toward, row.speed * std::cos(row.approach * M_PI / 180), row.speed * row.tolerance)
            << row.name;
        EXPECT_NEAR(Self::get_private_dotp(self), toward, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_xv(self), xv - 1.8 * toward * nx, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_yv(self), yv - 1.8 * toward * ny, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_xv(self) * nx + Self::get_private_yv(self) * ny, -0.8 * toward, 1e-9)
            << row.name;
        EXPECT_NEAR(Self::get_private_vol(self), std::min(1.0, toward * 0.25), 1e-9) << row.name;
        const std::string hit = course.latestSound();
        EXPECT_TRUE(hit == "Sft_Hit1" || hit == "Sft_Hit2") << row.name << ": " << hit;
        // The direction of the first contact, the ring point behind the ball.
        const double can = std::fmod(std::atan2(xv, yv) * 180 / M_PI + 180, 360);
        EXPECT_NEAR(Self::get_private_can(self), can, 1e-9) << row.name;
        EXPECT_EQ(Self::get_private_startcol(self), int32_t(can / 22.5)) << row.name;
    }
}

// A contact keeps the ring point of its first sub-step while it lasts; a new one takes
// the ball's direction: straight along +y gives the point behind it, 8, along -y 0.
TEST(GameMain, AContactKeepsTheDirectionOfItsFirstSubStep) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {wallToward(0, 3.87), wallToward(180, 3.87)}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        double yv;
        int32_t colBefore, startcolBefore;
        double can;
        int32_t startcol;
    } cases[] = {{1, 0, 3, 180, 8}, {-1, 0, 3, 0, 0}, {1, 6, 3, -1, 3}};
    for (const auto& row : cases) {
        course.putBall(1, 0, 0, 0, 0, row.yv);
        Self::set_private_col(self, row.colBefore);
        Self::set_private_startcol(self, row.startcolBefore);
        Self::set_private_can(self, -1);
        ASSERT_EQ(course.collideWithWalls(), 0);
        EXPECT_EQ(Self::get_private_lcol(self), row.colBefore);
        EXPECT_EQ(Self::get_private_col(self), 11) << "6 and 5 points, point 0 counted twice";
        EXPECT_EQ(Self::get_private_can(self), row.can) << row.yv << " " << row.colBefore;
        EXPECT_EQ(Self::get_private_startcol(self), row.startcol) << row.yv << " " << row.colBefore;
        // Between leaves its counter, Main's `a`, one past the last fine point.
        EXPECT_EQ(Self::get_private_a(self), 8);
    }
    // A ball buried in a wall has every point touching, 17 with the first repeated: no
    // bounce.
    CourseGame buried({{1, {{-200, -200, 400, 400}}, {{-20, -20, 40, 40}}}});
    buried.putBall(1, 0, 0, 0, 3, 1);
    Self::set_private_col(buried.self, 0);
    ASSERT_EQ(buried.collideWithWalls(), 0);
    EXPECT_EQ(Self::get_private_col(buried.self), 17);
    EXPECT_EQ(Self::get_private_xv(buried.self), 3);
    EXPECT_EQ(Self::get_private_yv(buried.self), 1);
}

// Two posts touching the ring at opposite points, 2 and 10, whose directions cancel to
// the last bit: the wall direction has length 0, its unit vector and the speed toward
// it are NaN, so the ball is not deflected and makes no sound, and its velocity stays a
// number.
TEST(GameMain, TouchingPointsThatCancelLeaveTheVelocityAlone) {
    const double post = 6 * std::sin(M_PI / 4);
    CourseGame course({{1,
                        {{-200, -200, 400, 400}},
                        {{post - 0.15, post - 0.15, 0.3, 0.3}, {-post - 0.15, -post - 0.15, 0.3, 0.3}}}});
    Quenvar::MovieClipObject* self = course.self;
    for (auto [xv, yv] : {std::pair{1.0, 0.5}, std::pair{-2.0, 3.0}, std::pair{0.0, -4.0}}) {
        course.putBall(1, 0, 0, 0, xv, yv);
        Self::set_private_col(self, 0);
        Self::set_private_vol(self, -1);
        ASSERT_EQ(course.collideWithWalls(), 0);
        EXPECT_EQ(Self::get_private_col(self), 2);
        EXPECT_EQ(Self::get_private_avx(self), 0);
        EXPECT_EQ(Self::get_private_avy(self), 0);
        EXPECT_EQ(Self::get_private_dis(self), 0);
        EXPECT_TRUE(std::isnan(Self::get_private_nx(self)));
        EXPECT_TRUE(std::isnan(Self::get_private_dotp(self)));
        EXPECT_EQ(Self::get_private_xv(self), xv);
        EXPECT_EQ(Self::get_private_yv(self), yv);
        EXPECT_EQ(Self::get_private_vol(self), -1);
        EXPECT_TRUE(course.ballStateIsANumber());
    }
}

// A ball at -100 or lower vanishes where it is, at the board point of its ground, and
// comes back at rest where its last stroke was played; at -99.9 it keeps falling. The
// slope push of the sub-step is taken off the velocity, except on a conveyor.
TEST(GameMain, ALostBallComesBackToItsLastStroke) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    for (double z : {-100.0, -99.9}) {
        course.putBall(0, 30, 40, z, 2, 1);
        Self::set_private_cfz(self, -100);
        Self::set_private_pxp(self, 10);
        Self::set_private_pyp(self, 20);
        Self::set_private_pzp(self, 5);
        Self::set_private_pcfloor(self, 1);
        Self::set_private_lyp(self, -7);
        ASSERT_EQ(course.collideWithWalls(), 0) << z;
        const bool lost = z <= -100;
        EXPECT_EQ(Self::get_private_md(self), lost ? 0 : 1) << z;
        EXPECT_EQ(Self::get_private_xp(self), lost ? 10 : 30) << z;
        EXPECT_EQ(Self::get_private_zp(self), lost ? 5 : z) << z;
        EXPECT_EQ(Self::get_private_xv(self), lost ? 0 : 2) << z;
        EXPECT_EQ(Self::get_private_lyp(self), lost ? 20 : -7) << z;
        EXPECT_EQ(Self::get_private_cfloor(self), lost ? 1 : 0) << z;
    }
    Quenvar::DisplayObject* drop = course.ballChild("balldrop");
    ASSERT_NE(drop, nullptr);
    const auto [x, y] = course.boardPoint(30, 40, -100);
    EXPECT_NEAR(Display::call_get_x(drop), x, 0.05);
    EXPECT_NEAR(Display::call_get_y(drop), y, 0.05);
    EXPECT_EQ(abcblock::Api::vantor_display_MovieClip::instance::call_get_currentFrame(
                  static_cast<Quenvar::MovieClipObject*>(drop)),
              47)
        << "at its \"vapour\" label";
    EXPECT_EQ(course.latestSound(), "vanish");

    for (bool onConveyor : {false, true}) {
        course.putBall(1, 0, 0, 0, 2, 1);
        Self::set_private_xvstore(self, 0.5);
        Self::set_private_yvstore(self, -1);
        Self::set_private_onconv(self, onConveyor);
        ASSERT_EQ(course.collideWithWalls(), 0);
        EXPECT_EQ(Self::get_private_xv(self), onConveyor ? 2 : 1.75) << onConveyor;
        EXPECT_EQ(Self::get_private_yv(self), onConveyor ? 1 : 1.5) << onConveyor;
    }
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// Through the frame loop: a ball rolling off the only ground of the course falls to
// floor 0, lands on -100 and is back where it was struck, ready for the next stroke.
TEST(GameMain, ABallOffTheCourseIsReturnedByTheFrameLoop) {
    CourseGame course({{1, {{-200, -200, 260, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(1, 50, 0, 0, 3, 0);
    Self::set_private_pxp(self, 50);
    Self::set_private_pyp(self, 0);
    Self::set_private_pzp(self, 0);
    Self::set_private_pcfloor(self, 1);
    int frames = 0;
    while (Self::get_private_md(self) == 1 && frames < 400) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
        ASSERT_TRUE(course.ballStateIsANumber()) << frames;
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 0);
    EXPECT_EQ(Self::get_private_xp(self), 50);
    EXPECT_EQ(Self::get_private_zp(self), 0);
    EXPECT_EQ(Self::get_private_cfloor(self), 1);
    EXPECT_EQ(course.latestSound(), "vanish");
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// The climb to the floor above at an elevation of 55 or more, once a call; the surface
// kind of the hole's row, kept for any code but 1, 2 and 3 (strictly compared); the
// water ripple at the ball's ground point at the size asked.
TEST(GameMain, ElevationSurfaceAndRippleFollowTheCourse) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        double elev;
        double elevAfter, floorAfter, rampup;
    } climbs[] = {{55, -45, 4, 1}, {54.99, 54.99, 3, 0}, {60, -40, 4, 1}, {160, 60, 4, 1}};
    for (const auto& row : climbs) {
        Self::set_private_cfloor(self, 3);
        Self::set_private_elev(self, row.elev);
        Self::set_private_rampup(self, 0);
        Self::set_private_cfz(self, 200 + row.elev);
        Self::call_private_elevThresh(self);
        EXPECT_EQ(Self::get_private_elev(self), row.elevAfter) << row.elev;
        EXPECT_EQ(Self::get_private_cfloor(self), row.floorAfter) << row.elev;
        EXPECT_EQ(Self::get_private_rampup(self), row.rampup) << row.elev;
        EXPECT_DOUBLE_EQ(Self::get_private_cfz(self), 200 + row.elev) << row.elev << ": the climb keeps cfz";
    }

    auto* holes = course.game.newArray(19);
    Self::set_private_holes(self, holes);
    Self::set_private_hole(self, 2);
    const struct {
        Atom code;
        const char* surface;
    } codes[] = {{Quenvar::intToAtom(0), ""},
                 {Quenvar::intToAtom(2), "Ice"},
                 {Quenvar::intToAtom(4), "Ice"},
                 {Quenvar::intToAtom(1), "Sft"},
                 {Quenvar::intToAtom(3), "Hrd"},
                 {Quenvar::stringToAtom(course.game.string("1")), "Hrd"},
                 {course.game.core->doubleToAtom(2.0), "Ice"}};
    Self::set_private_surface(self, course.game.string(""));
    for (const auto& row : codes) {
        auto* cells = course.game.newArray(13);
        cells->setUintProperty(12, row.code);
        holes->setUintProperty(2, cells->toAtom());
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_PickSurface(self); }), 0);
        EXPECT_EQ(text(Self::get_private_surface(self)), row.surface);
    }
    Self::set_private_hole(self, 5);
    EXPECT_EQ(course.game.errorOf([&] { Self::call_private_PickSurface(self); }), 1010) << "no row";
    Self::set_private_holes(self, nullptr);
    EXPECT_EQ(course.game.errorOf([&] { Self::call_private_PickSurface(self); }), 1009) << "no table";

    Self::set_private_xp(self, 100);
    Self::set_private_yp(self, 200);
    Self::set_private_zp(self, 40);
    Self::set_private_cfz(self, 25);
    Quenvar::DisplayObject* ripple = course.ballChild("ballripple");
    ASSERT_NE(ripple, nullptr);
    for (int32_t size : {1, 2}) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_Ballripple(self, size); }), 0);
        EXPECT_NEAR(Display::call_get_scaleX(ripple), size * 0.55, 1e-3) << size;
        EXPECT_NEAR(Display::call_get_scaleY(ripple), size * 0.25, 1e-3) << size;
        const auto [x, y] = course.boardPoint(100, 200, 25);
        EXPECT_NEAR(Display::call_get_x(ripple), x, 0.05) << size;
        EXPECT_NEAR(Display::call_get_y(ripple), y, 0.05) << size;
        EXPECT_EQ(abcblock::Api::vantor_display_MovieClip::instance::call_get_currentFrame(
                      static_cast<Quenvar::MovieClipObject*>(ripple)),
                  3);
        const std::string splash = course.latestSound();
        EXPECT_TRUE(splash == "Waterhit1" || splash == "Waterhit2") << splash;
    }
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// A course element's zone is the shape of its clip among the floor clip's "ramps": the
// ball's centre alone decides, however close the ball's edge or high the ball. A floor
// clip the hit map lacks raises 1009 at the read of its "ramps", an element it lacks
// 1009 at the zone test, and a child that is no movie clip fails the conversion (1034).
TEST(GameMain, AnElementsZoneHoldsTheBallsCentreOnly) {
    CourseGame course({{9, {{-200, -200, 400, 400}}, {}, {{"ramp05", {10, 10, 20, 20}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        double x, y, z;
        int32_t answer;
    } cases[] = {
        {20, 20, 800, 1}, {10.2, 29.8, 800, 1}, {9.8, 20, 800, 0}, {20, 31, 800, 0}, {20, 20, 5000, 1}};
    for (const auto& row : cases) {
        course.putBall(9, row.x, row.y, row.z);
        EXPECT_EQ(course.inZone("lev09", "ramp05"), row.answer) << row.x << "," << row.y << "," << row.z;
    }
    auto* element = static_cast<Quenvar::DisplayObject*>(Self::get_private_clip1(self));
    EXPECT_EQ(text(Display::call_get_name(element)), "ramp05") << "clip1 is the element's clip";
    EXPECT_EQ(course.inZone("lev10", "ramp05"), -1009);
    EXPECT_EQ(course.inZone("lev09", "ramp99"), -1009);
    Quenvar::ScriptObject* floor9 = Quenvar::atomObject(course.game.toplevel->getPublicProperty(
        Self::get_private_levs(self)->toAtom(), course.game.string("lev09")));
    Quenvar::ScriptObject* shape = course.game.newApi(abcblock::Api::vantor_display_Shape::classIndex);
    Display::call_set_name(static_cast<Quenvar::DisplayObject*>(shape), course.game.string("flat"));
    HitMapContainer::call_addChild(
        static_cast<Quenvar::ContainerObject*>(Quenvar::atomObject(
            course.game.toplevel->getPublicProperty(floor9->toAtom(), course.game.string("ramps")))),
        static_cast<Quenvar::DisplayObject*>(shape));
    EXPECT_EQ(course.inZone("lev09", "flat"), -1034);
}

// The element clip `element` of floor clip `floorClip`, to move or scale it.
Quenvar::DisplayObject* courseElementClip(CourseGame& course, const char* floorClip, const char* element) {
    Quenvar::ScriptObject* floorObject = Quenvar::atomObject(course.game.toplevel->getPublicProperty(
        Self::get_private_levs(course.self)->toAtom(), course.game.string(floorClip)));
    auto* ramps = static_cast<Quenvar::ContainerObject*>(Quenvar::atomObject(
        course.game.toplevel->getPublicProperty(floorObject->toAtom(), course.game.string("ramps"))));
    return HitMapContainer::call_getChildByName(ramps, course.game.string(element));
}

// The ground state a test sets before calling an element, as the surface reset leaves it.
void resetCourseSurface(Quenvar::MovieClipObject* self) {
    Self::set_private_elev(self, 0);
    Self::set_private_fric(self, 0.02);
    Self::set_private_rampup(self, 0);
    Self::set_private_onconv(self, false);
    Self::set_private_xvstore(self, 0);
    Self::set_private_yvstore(self, 0);
    Self::set_private_cfz(self, 0);
}

// A ramp L = 100 units long (its clip's vertical scale 1) at the origin: its height at the
// ball is its profile at t = 1 − fdir × (clip − ball) / L along its axis, times its
// height; the push stored is the profile's slope times 0.18 of height over length, and
// only while the ball touches the ramp (within 4 units above it) off a conveyor. Ground
// at 55 or more is the floor above; once the ball has climbed, later ramps keep away.
TEST(GameMain, ARampRaisesTheGroundAlongItsAxisAndPushesDownhill) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"ramp01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        int32_t fperc, fdir;
        const char* axis;
        int32_t curve;
        double x, y, z;
        double elevBefore;
        bool onconv, rampup;
        double elev, xvstore, yvstore, cfloor;
    } cases[] = {
        {"straight, falling toward -x", 40, 1, "x", 0, -50, 0, 0, 0, false, false, 20, 0.072, 0, 1},
        {"straight, falling toward +x", 40, -1, "x", 0, 25, 0, 0, 0, false, false, 30, -0.072, 0, 1},
        {"along y", 40, 1, "y", 0, 30, -50, 0, 0, false, false, 20, 0, 0.072, 1},
        {"any other axis is y", 40, 1, "z", 0, 30, -50, 0, 0, false, false, 20, 0, 0.072, 1},
        {"flat at the low end", 40, 1, "x", -1, -50, 0, 0, 0, false, false, 40 * (1 - std::sqrt(0.75)),
         0.072 * 4 * (1 - std::sqrt(0.75)), 0, 1},
        {"flat at the top", 40, 1, "x", 1, -50, 0, 0, 0, false, false, 40 * std::sqrt(0.75),
         0.072 * 4 * (1 - std::sqrt(0.75)), 0, 1},
        {"an S, steepest halfway", 40, 1, "x", 2, -50, 0, 0, 0, false, false, 20, 0.144, 0, 1},
        {"in the air above it: no push", 40, 1, "x", 0, -50, 0, 24, 0, false, false, 20, 0, 0, 1},
        {"just touching", 40, 1, "x", 0, -50, 0, 23.9, 0, false, false, 20, 0.072, 0, 1},
        {"on a conveyor: height, no push", 40, 1, "x", 0, -50, 0, 0, 0, true, false, 20, 0, 0, 1},
        {"below higher ground", 40, 1, "x", 0, -50, 0, 0, 30, false, false, 30, 0, 0, 1},
        {"after a climb", 40, 1, "x", 0, -50, 0, 0, 0, false, true, 0, 0, 0, 1},
        {"at 55 the floor above", 100, 1, "x", 0, -45, 0, 0, 0, false, false, -45, 0.18, 0, 2},
        {"just under 55", 100, 1, "x", 0, -45.01, 0, 0, 0, false, false, 54.99, 0.18, 0, 1},
        {"outside the zone", 40, 1, "x", 0, -150, 0, 0, 0, false, false, 0, 0, 0, 1},
    };
    for (const auto& row : cases) {
        course.putBall(1, row.x, row.y, row.z);
        resetCourseSurface(self);
        Self::set_private_elev(self, row.elevBefore);
        Self::set_private_onconv(self, row.onconv);
        Self::set_private_rampup(self, row.rampup ? 1 : 0);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_ramp(self, course.game.string("lev01"), course.game.string("ramp01"),
                                    row.fperc, row.fdir, course.game.string(row.axis), row.curve);
        }),
                  0)
            << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_xvstore(self), row.xvstore, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_yvstore(self), row.yvstore, 1e-12) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.cfloor) << row.name;
        if (row.cfloor == 2) {
            EXPECT_EQ(Self::get_private_rampup(self), 1) << row.name;
            EXPECT_NEAR(Self::get_private_cfz(self), 55, 1e-9)
                << row.name << ": the ground stays where it was";
        }
    }
    // The length is the clip's vertical scale times 100, and the high end its position.
    Quenvar::DisplayObject* clip = courseElementClip(course, "lev01", "ramp01");
    Display::call_set_scaleY(clip, 2);
    Display::call_set_x(clip, 50);
    course.putBall(1, 0, 0, 0);
    resetCourseSurface(self);
    Self::call_private_ramp(self, course.game.string("lev01"), course.game.string("ramp01"), 40, 1,
                            course.game.string("x"), 0);
    EXPECT_NEAR(Self::get_private_elev(self), 40 * 0.75, 1e-9);
    EXPECT_NEAR(Self::get_private_xvstore(self), 40 * 0.18 / 200, 1e-12);
}

// A vortex of outer radius R = 100 at the origin: t runs from 0 at the outer rim to 1 at
// the inner one (R × finner); a mound rises toward the centre and pushes outward, a funnel
// sinks below the ground around it and pulls inward, and holds a ball at its bottom with
// friction 0.2. The ring profile is 0 at both rims and tops halfway, where the push turns;
// fflip turns the profile over. A ball exactly at the centre feels no push.
TEST(GameMain, AVortexMakesAMoundOrAFunnelAboutItsCentre) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"vort01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        int32_t fperc, curve;
        double inner;
        bool flip;
        double x, y;
        double elev, xvstore, yvstore, fric;
        int32_t side;  // the ring profile's side in `a`; 0 for the others
    } cases[] = {
        {"a mound pushes outward", 40, 0, 0, false, 50, 0, 20, -0.072, 0, 0.02, 0},
        {"a funnel pulls inward", -50, 0, 0.5, false, 0, 75, -25, 0, 0.18, 0.02, 0},
        {"the bottom of a funnel holds the ball", -50, 0, 0.5, false, 0, 50.5, -49.5, 0, 0, 0.2, 0},
        {"inside the inner rim, at the bottom", -50, 0, 0.5, false, 0, 10, -50, 0, 0, 0.02, 0},
        {"a ring, outer half", 40, 2, 0, false, 0, 75, 20, 0, -0.144, 0.02, 1},
        {"a ring, inner half", 40, 2, 0, false, 0, 25, 20, 0, 0.144, 0.02, -1},
        {"a flipped funnel, near its inner rim", -50, 0, 0.5, true, 0, 60, -10, 0, -0.18, 0.02, 0},
        {"a flipped funnel is deepest at the outer rim", -50, 0, 0.5, true, 0, 99, -49, 0, -0.18, 0.02, 0},
        {"height 0 never acts", 0, 0, 0, false, 50, 0, 0, 0, 0, 0.02, 0},
        {"at the very centre of a mound", 40, 0, 0, false, 0, 0, 40, 0, 0, 0.02, 0},
        {"at the very centre of a ringed mound", 40, 0, 0.5, false, 0, 0, 40, 0, 0, 0.02, 0},
    };
    for (const auto& row : cases) {
        course.putBall(1, row.x, row.y, -100);
        resetCourseSurface(self);
        Self::set_private_a(self, 0);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_vortex(self, course.game.string("lev01"), course.game.string("vort01"),
                                      row.fperc, row.curve, row.inner, row.flip);
        }),
                  0)
            << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-6) << row.name;
        EXPECT_NEAR(Self::get_private_xvstore(self), row.xvstore, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_yvstore(self), row.yvstore, 1e-12) << row.name;
        EXPECT_FALSE(std::isnan(Self::get_private_xvstore(self)) ||
                     std::isnan(Self::get_private_yvstore(self)))
            << row.name;
        EXPECT_EQ(Self::get_private_fric(self), row.fric) << row.name;
        EXPECT_EQ(Self::get_private_a(self), row.side) << row.name;
    }
    // A funnel under higher ground lowers it; a mound under higher ground leaves it.
    course.putBall(1, 50, 0, -100);
    resetCourseSurface(self);
    Self::set_private_elev(self, 30);
    Self::call_private_vortex(self, course.game.string("lev01"), course.game.string("vort01"), 40, 0, 0,
                              false);
    EXPECT_EQ(Self::get_private_elev(self), 30);
    EXPECT_EQ(Self::get_private_xvstore(self), 0);
}

// The helix about its clip: its height is (fbase + the ball's angle about it) × 10/27,
// turned over when it winds the other way; a ball on the spiral is lifted and pushed
// along it (at 55 it climbs to the floor above), one more than 5 units below its surface
// (allowing for twice its vertical speed) drops through to the floor below.
TEST(GameMain, TheHelixLiftsTheBallAlongItsSpiral) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"helix01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const double third = 90 * 0.37037037037037035, twoThirds = 180 * 0.37037037037037035;
    const struct {
        const char* name;
        int32_t cwise;
        double x, y, z, zv;
        double cfloor, elev, xv, yv;
    } cases[] = {
        {"a quarter turn up", 1, 0, -50, 30, 0, 1, third, 0.05, 0},
        {"half a turn up, to the floor above", 1, -50, 0, 65, 0, 2, twoThirds - 100, 0, -0.05},
        {"three quarters up", 1, 0, 50, 96, 0, 2, 0, -0.05, 0},
        {"wound the other way", -1, 0, -50, 65, 0, 2, 100 - third - 100, -0.05, 0},
        {"above the spiral: lifted, no push", 1, 0, -50, 40, 0, 1, third, 0, 0},
        {"too far below it drops", 1, 0, -50, 28, 0, 0, 0, 0, 0},
        {"falling fast drops too", 1, 0, -50, 30, 10, 0, 0, 0, 0},
        {"where its height is 0 drops", 1, 50, 0, 30, 0, 0, 0, 0, 0},
    };
    for (const auto& row : cases) {
        course.putBall(1, row.x, row.y, row.z);
        resetCourseSurface(self);
        Self::set_private_zv(self, row.zv);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_helix(self, course.game.string("lev01"), course.game.string("helix01"), 100,
                                     row.cwise, 90);
        }),
                  0)
            << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.cfloor) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-6) << row.name;
        EXPECT_NEAR(Self::get_private_xv(self), row.xv, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_yv(self), row.yv, 1e-9) << row.name;
    }
}

// A platform raises lower ground to its height and nothing more: no push, no climb.
TEST(GameMain, APlatformRaisesLowerGroundOnly) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"plat01", {-10, -10, 20, 20}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        int32_t height;
        double x, elevBefore, elev;
    } cases[] = {{50, 0, 0, 50}, {50, 0, 60, 60}, {70, 0, 0, 70}, {50, 20, 0, 0}};
    for (const auto& row : cases) {
        course.putBall(1, row.x, 0, 0);
        resetCourseSurface(self);
        Self::set_private_elev(self, row.elevBefore);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_platform(self, course.game.string("lev01"), course.game.string("plat01"),
                                        row.height);
        }),
                  0);
        EXPECT_EQ(Self::get_private_elev(self), row.elev) << row.height << " at " << row.x;
        EXPECT_EQ(Self::get_private_cfloor(self), 1);
        EXPECT_EQ(Self::get_private_xvstore(self), 0);
        EXPECT_EQ(Self::get_private_rampup(self), 0);
    }
}

// A ball on a floor's ground runs that floor's rows in their order with their own
// arguments: floor 3's S-shaped ramp of 100 falling toward +x, floor 2's platform of 50
// under which its later, lower ramps change nothing while a higher ramp overrides a lower
// one's push, floor 8's helix up to floor 9. A ball off the ground runs none.
TEST(GameMain, TheFloorsRowsRunInOrderWhileTheBallHasGround) {
    const CourseArea all{-200, -200, 400, 400};
    CourseGame course({{3, {all}, {}, {{"ramp01", {0, -50, 100, 100}}}},
                       {2,
                        {all},
                        {},
                        {{"ramp08", {-100, -100, 100, 100}},
                         {"ramp07", {-100, -100, 100, 100}},
                         {"plat01", {-30, -90, 20, 20}}}},
                       {8, {all}, {}, {{"helix01", {-100, -100, 200, 200}}}},
                       {7, {{150, 150, 10, 10}}, {}, {{"ramp01", all}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        double floor, x, y, z;
        double cfloor, elev, xvstore, yvstore, shad;
    } cases[] = {
        {"floor 3's ramp halfway", 3, 50, 0, 200, 3, 50, -0.36, 0, 1},
        {"floor 2: the higher of two ramps", 2, -20, -50, 100, 2, 40, 0.09, 0, 1},
        {"floor 2: the platform under lower ramps", 2, -20, -80, 100, 2, 50, 0, 0, 1},
        {"floor 8's helix to floor 9", 8, -50, 0, 765, 9, 180 * 0.37037037037037035 - 100, 0, 0, 1},
        {"floor 7 without ground under the ball", 7, 0, 0, 650, 7, 0, 0, 0, 0},
    };
    for (const auto& row : cases) {
        course.putBall(row.floor, row.x, row.y, row.z);
        resetCourseSurface(self);
        ASSERT_EQ(course.testFloors(), 0) << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.cfloor) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_xvstore(self), row.xvstore, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_yvstore(self), row.yvstore, 1e-12) << row.name;
        EXPECT_EQ(Self::get_private_shad(self), row.shad) << row.name;
    }
    // A floor clip without an element its rows name ends the sub-step with 1009.
    Quenvar::DisplayObject* plat = courseElementClip(course, "lev02", "plat01");
    Display::call_set_name(plat, course.game.string("gone"));
    course.putBall(2, -20, -50, 100);
    EXPECT_EQ(course.testFloors(), 1009);
}

// A ball rolled into one of floor 1's funnels is drawn toward its centre and comes to rest
// at its bottom, the frame loop never meeting a script error or a NaN.
TEST(GameMain, ABallRolledIntoAFunnelRestsAtItsBottom) {
    CourseGame course({{1, {{-400, -400, 800, 800}}, {}, {{"vort01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(1, 150, 0, 0, -2, 0.3);
    int frames = 0;
    while (Self::get_private_md(self) == 1 && frames < 600) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
        ASSERT_TRUE(course.ballStateIsANumber()) << frames;
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 0) << "at rest after " << frames << " frames";
    EXPECT_LT(std::hypot(Self::get_private_xp(self), Self::get_private_yp(self)), 10);
    EXPECT_LT(Self::get_private_elev(self), -15);
}

// The course layout's row `order` of floor `floor`.
const game::course::Element& courseRow(int floor, int order) {
    for (const game::course::Element& row : game::course::kElements)
        if (row.floor == floor && row.order == order) return row;
    ADD_FAILURE() << "no row " << order << " on floor " << floor;
    return game::course::kElements[0];
}

// A row runs while its condition holds: floor 9's ice cups and magnets for their own hole
// only, floor 8's block while `blockstate` is true, the others always. Its arguments read
// the slots they name at the moment of the call, as the declared parameters take them.
TEST(GameMain, AnElementRowRunsOnItsConditionWithItsArgumentsReadNow) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        int floor, order;
        int32_t hole;
        bool blockstate, runs;
    } conditions[] = {
        {9, 4, 5, true, true},   {9, 5, 5, true, true},    {9, 4, 6, true, false}, {9, 6, 6, true, true},
        {9, 7, 5, true, false},  {9, 7, 1, true, false},   {8, 17, 1, true, true}, {8, 17, 1, false, false},
        {9, 26, 1, false, true}, {8, 16, 18, false, true}, {8, 1, 9, false, true}, {8, 1, 10, false, false},
    };
    for (const auto& row : conditions) {
        Self::set_private_hole(self, row.hole);
        Self::set_private_blockstate(self, row.blockstate);
        EXPECT_EQ(abcblock::Main::code::elementRowHolds(self, courseRow(row.floor, row.order)), row.runs)
            << "floor " << row.floor << " row " << row.order << " on hole " << row.hole;
    }
    Self::set_private_xv(self, 3);
    Self::set_private_yv(self, 2);
    Self::set_private_xp(self, 10);
    Self::set_private_yp(self, -20);
    Self::set_private_pcfloor(self, 4);
    ASSERT_EQ(course.game.errorOf([&] {
        Quenvar::MethodFrameScope scope(course.game.core, course.env);
        auto call = [&](int floor, int order) {
            return abcblock::Main::code::ElementCall{scope.frame(), self, course.env,
                                                     courseRow(floor, order)};
        };
        EXPECT_EQ(call(9, 26).number(2), -3) << "minus abs(xv)";
        Self::set_private_xv(self, -3);
        EXPECT_EQ(call(9, 26).number(2), -3) << "minus abs(xv)";
        EXPECT_EQ(call(8, 8).number(6), -2) << "minus yv";
        EXPECT_EQ(call(8, 8).integer(2), 9);
        EXPECT_EQ(call(5, 1).number(3), 176) << "xp + 166";
        EXPECT_NEAR(call(5, 1).number(4), 192.3, 1e-12) << "yp + 212.3";
        EXPECT_EQ(call(5, 1).number(6), -3) << "xv";
        EXPECT_EQ(text(call(5, 1).text(0)), "lev05");
        EXPECT_EQ(call(4, 3).integer(2), 4) << "pcfloor";
        EXPECT_TRUE(call(5, 2).flag(5)) << "floor 5's flipped funnel";
        EXPECT_FALSE(call(1, 2).flag(5));
        EXPECT_NEAR(call(9, 8).number(4), 0.2, 1e-15);
        EXPECT_EQ(text(call(8, 16).text(1)), "helix01");
    }),
              0);
    for (auto operation : {game::course::Operation::Ramp, game::course::Operation::Vortex,
                           game::course::Operation::Helix, game::course::Operation::Platform})
        EXPECT_NE(abcblock::Main::code::elementCaller(operation), nullptr);
}

}  // namespace

namespace {

namespace HoleCheckClip = abcblock::Api::vantor_display_MovieClip::instance;

// Main on floor 4's ground with the cups and transfer holes the test places, the game's
// own score tab and scenery, and the holes' table start-up fills: a hole is a circle of
// its radius about its clip's point, among the floor clip's own children.
struct HoleCheckGame {
    HoleCheckGame() : course({{4, {{-2000, -2000, 4000, 4000}}, {}}}) {
        self = course.self;
        Self::set_private_scoretab(self, made("Infotab"));
        Self::set_private_gamebg(self, made("Gamebg"));
        Self::set_private_hole(self, 1);
        Self::set_private_par(self, 5);
        Self::set_private_syncTimer(self, 1000);
    }
    Quenvar::ScriptObject* made(const char* className) { return newSymbol(course.game, className); }
    Quenvar::DisplayObject* child(Quenvar::ScriptObject* holder, const char* name) {
        return HitMapContainer::call_getChildByName(static_cast<Quenvar::ContainerObject*>(holder),
                                                    course.game.string(name));
    }
    void placeHole(const char* floorName, const char* holeName, double x, double y, double radius = 8) {
        placeCup(course.game, floorName, holeName, x, y, radius);
    }
    // The ball on floor 4's ground (or `above` it) at (x, y), moving along +x at `speed`.
    void rollBall(double x, double y, double speed, double above = 0) {
        course.putBall(4, x, y, 300 + above, speed, 0);
        Self::set_private_cfz(self, 300);
        Self::set_private_speed(self, speed);
        for (const char* picture : {"ball02", "ballmo1", "shadow01"})
            Display::call_set_visible(course.ballChild(picture), true);
    }
    struct Return {
        int32_t floor;
        double xp, yp, zp, xv, yv, zv, wait;
    };
    int32_t holecheck(const char* floorName, const char* holeName, const Return& to, double flag) {
        return course.game.errorOf([&] {
            Self::call_private_holecheck(self, course.game.string(floorName), course.game.string(holeName),
                                         to.floor, to.xp, to.yp, to.zp, to.xv, to.yv, to.zv, to.wait, flag);
        });
    }
    int32_t holecheckflag(int32_t hole) {
        return course.game.errorOf([&] { Self::call_private_holecheckflag(self, hole); });
    }
    int32_t frameOf(Quenvar::DisplayObject* clip) {
        return HoleCheckClip::call_get_currentFrame(static_cast<Quenvar::MovieClipObject*>(clip));
    }
    double bankEntry(Quenvar::ScriptObject* banks, int32_t index) {
        return course.game.number(course.game.at(Quenvar::atomObject(course.game.at(banks, 0)), index));
    }
    void setBankEntry(Quenvar::ScriptObject* banks, int32_t index, double value) {
        Quenvar::atomObject(course.game.at(banks, 0))
            ->setUintProperty(uint32_t(index), course.game.core->doubleToAtom(value));
    }
    // The cup of `hole` as its row of the holes' table names it.
    void placeCupOf(int32_t hole, double x, double y) { ::placeCupOf(course.game, hole, x, y); }
    double medal(int32_t number) {
        return course.game.number(course.game.at(Self::get_private_medals(self), number));
    }

    CourseGame course;
    Quenvar::MovieClipObject* self = nullptr;
};

// Cups and shafts (flag 0 and up) take a ball slower than `rebound` 8 and throw a faster
// one back up at 60 % of its speed; a flag of -1 takes any ball; water (-2 and lower)
// takes a ball slower than 3.5 and lets a faster one skip (only -2 ripples). A taken
// ball waits where it comes back, for the hole's wait.
TEST(GameMain, HolesTakeASlowBallAndRejectAFastOne) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev04", "hole05", 100, 50);
    const HoleCheckGame::Return back{6, 445, 30, 505, 1.5, -2, 3, 700};
    enum Outcome { Taken, JumpsOut, Skips, Ignored };
    const struct {
        double flag, speed;
        Outcome outcome;
    } cases[] = {{1, 8.0, JumpsOut}, {0, 7.9, Taken},    {0, 8.0, JumpsOut}, {0, 12, JumpsOut},
                 {-1, 7.9, Taken},   {-1, 30, Taken},    {-2, 3.4, Taken},   {-2, 3.5, Skips},
                 {-3, 3.4, Taken},   {-3, 3.5, Ignored}, {-1.5, 20, Taken}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << row.flag << " at speed " << row.speed);
        holes.rollBall(100, 50, row.speed);
        Quenvar::DisplayObject* drop = holes.course.ballChild("balldrop");
        HoleCheckClip::call_gotoAndStop(static_cast<Quenvar::MovieClipObject*>(drop), Quenvar::intToAtom(58),
                                        nullptr);
        ASSERT_EQ(holes.holecheck("lev04", "hole05", back, row.flag), 0);
        ASSERT_TRUE(holes.course.ballStateIsANumber());
        switch (row.outcome) {
            case Taken:
                EXPECT_EQ(Self::get_private_md(self), 2);
                EXPECT_EQ(Self::get_private_time(self), 1700);
                EXPECT_EQ(Self::get_private_cfloor(self), 6);
                EXPECT_EQ(Self::get_private_ocfloor(self), 6);
                EXPECT_EQ(Self::get_private_cfz(self), 500);
                EXPECT_EQ(Self::get_private_xp(self), 445);
                EXPECT_EQ(Self::get_private_zp(self), 505);
                EXPECT_EQ(Self::get_private_lyp(self), 30);
                EXPECT_EQ(Self::get_private_oxv(self), 1.5);
                EXPECT_EQ(Self::get_private_ozv(self), 3);
                EXPECT_EQ(Self::get_private_xv(self), 1.5);
                EXPECT_EQ(holes.course.latestVolume(), 0) << "the rolling loop falls silent";
                EXPECT_EQ(Display::call_get_visible(holes.course.ballChild("ball02")), row.flag == -1);
                // Only water (-2) drowns the ball where it is; other holes drop it into their centre.
                EXPECT_EQ(holes.frameOf(drop), row.flag == -1 ? 58 : row.flag == -2 ? 7 : 1);
                if (row.flag == -2) {
                    EXPECT_EQ(holes.course.latestSound(), "Drip");
                }
                break;
            case JumpsOut:
                EXPECT_EQ(Self::get_private_md(self), 1);
                EXPECT_EQ(Self::get_private_zp(self), 301);
                EXPECT_DOUBLE_EQ(Self::get_private_xv(self), row.speed * 0.6);
                EXPECT_EQ(Self::get_private_zv(self), 6);
                EXPECT_EQ(holes.course.latestSound(), "Hrd_Hit1");
                break;
            case Skips:
                EXPECT_EQ(Self::get_private_md(self), 1);
                EXPECT_EQ(Self::get_private_zp(self), 301);
                EXPECT_DOUBLE_EQ(Self::get_private_zv(self), 3.2);
                EXPECT_EQ(Self::get_private_xv(self), row.speed);
                break;
            case Ignored:
                EXPECT_EQ(Self::get_private_md(self), 1);
                EXPECT_EQ(Self::get_private_zp(self), 300);
                EXPECT_EQ(Self::get_private_zv(self), 0);
                break;
        }
    }
    // Off the hole, or a unit or more above its ground, nothing happens.
    for (auto [x, above] : {std::pair{109.0, 0.0}, std::pair{100.0, 1.0}}) {
        holes.rollBall(x, 50, 1, above);
        ASSERT_EQ(holes.holecheck("lev04", "hole05", back, 0), 0);
        EXPECT_EQ(Self::get_private_md(self), 1) << x;
        EXPECT_EQ(Self::get_private_zp(self), 300 + above) << x;
    }
    // A floor the hit map lacks is the script's null read; a hole it lacks is one for a
    // ball on the ground only, at the hit test.
    EXPECT_EQ(holes.holecheck("lev10", "hole05", back, 0), 1009);
    EXPECT_EQ(holes.holecheck("lev04", "hole99", back, 0), 0);
    holes.rollBall(100, 50, 1);
    EXPECT_EQ(holes.holecheck("lev04", "hole99", back, 0), 1009);
}

// A cup or shaft draws a taken ball more than 3 units from its centre toward it, the
// ball hanging 7.2 - 0.8 x dis below the ground; within 3 units it drops. A -1 hole and
// every hole on hole 18 take it at once, hole 18 at any height.
TEST(GameMain, ATakenBallRollsInWithinThreeUnits) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev04", "hole05", 100, 50);
    const HoleCheckGame::Return back{6, 445, 30, 505, 0, 0, 0, 500};
    const struct {
        int32_t hole;
        double flag, offset, above;
        bool drops;
    } cases[] = {{1, 0, 3.5, 0, false}, {1, 0, 3.0, 0, true}, {1, 0, 6, 0, false}, {1, -1, 6, 0, true},
                 {18, 0, 6, 0, true},   {18, 0, 0, 40, true}, {1, 0, 0, 40, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "hole " << row.hole << " flag " << row.flag << " " << row.offset
                                        << " from the centre, " << row.above << " up");
        Self::set_private_hole(self, row.hole);
        holes.rollBall(100 - row.offset, 50, 2, row.above);
        ASSERT_EQ(holes.holecheck("lev04", "hole05", back, row.flag), 0);
        ASSERT_TRUE(holes.course.ballStateIsANumber());
        EXPECT_EQ(Self::get_private_md(self), row.drops ? 2 : 1);
        if (row.drops || row.above > 0) continue;
        EXPECT_DOUBLE_EQ(Self::get_private_dis(self), row.offset);
        EXPECT_DOUBLE_EQ(Self::get_private_xv(self), 2 * 0.97 + 0.4);
        EXPECT_DOUBLE_EQ(Self::get_private_yv(self), 0);
        EXPECT_DOUBLE_EQ(Self::get_private_zp(self), 300 - 7.2 + row.offset * 0.8);
    }
}

// A transferred ball comes back at the hole's values once game time has passed its
// wait, and rolls on from there.
TEST(GameMain, ATransferredBallComesBackAfterItsWait) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev04", "hole05", 100, 50);
    Self::set_private_syncFrame(self, 0);
    Self::set_private_syncTimer(self, 0);
    Self::set_private_holestart(self, false);
    holes.rollBall(100, 50, 1);
    ASSERT_EQ(holes.holecheck("lev04", "hole05", {4, -300, -200, 300, 2, 0, 0, 500}, 0), 0);
    EXPECT_EQ(Self::get_private_time(self), 500);
    int frames = 0;
    while (Self::get_private_md(self) == 2 && frames < 60) {
        ASSERT_EQ(holes.course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0)
            << frames;
        ASSERT_TRUE(holes.course.ballStateIsANumber()) << frames;
        if (Self::get_private_md(self) == 2) {
            EXPECT_EQ(Self::get_private_xp(self), -300) << frames;
            EXPECT_LE(Self::get_private_syncTimer(self), 532) << frames;
        }
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 1);
    EXPECT_GT(Self::get_private_syncTimer(self), 500);
    EXPECT_NEAR(Self::get_private_xp(self), -300, 4) << "back at its place, rolling on";
    EXPECT_GT(Self::get_private_xp(self), -300);
    EXPECT_EQ(Self::get_private_cfloor(self), 4);
}

// Two transfer holes have a picture of their own: the city's shaft on floor 9 runs its
// lift, the crater's hole on floor 4 vaporises the ball where it went in; the ball still
// waits at the hole's values.
TEST(GameMain, TwoTransferHolesShowTheirOwnPictures) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev09", "hole04", 100, 50);
    holes.placeHole("lev04", "hole03", -100, 50);
    auto* gamebg = Self::get_private_gamebg(self);
    auto* lift = holes.child(holes.child(holes.child(gamebg, "citymove"), "crater"), "liftdown");
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(holes.frameOf(lift), 1);
    holes.rollBall(100, 50, 2);
    ASSERT_EQ(holes.holecheck("lev09", "hole04", {7, 745, 681, 650, 2, 0, 0, 1900}, -1), 0);
    EXPECT_EQ(holes.frameOf(lift), 2);
    EXPECT_EQ(Self::get_private_md(self), 2);
    EXPECT_EQ(Self::get_private_time(self), 2900);

    holes.rollBall(-100, 50, 2);
    ASSERT_EQ(holes.holecheck("lev04", "hole03", {5, 20, 30, 405, 0, 0, 0, 500}, -1), 0);
    Quenvar::DisplayObject* drop = holes.course.ballChild("balldrop");
    EXPECT_EQ(holes.frameOf(drop), 47) << "at its \"vapour\" label";
    const auto [x, y] = holes.course.boardPoint(-100, 50, 300);
    EXPECT_NEAR(Display::call_get_x(drop), x, 0.05);
    EXPECT_NEAR(Display::call_get_y(drop), y, 0.05);
    EXPECT_EQ(holes.course.latestSound(), "vanish");
    EXPECT_EQ(Self::get_private_md(self), 2) << "waiting, not at rest";
    EXPECT_EQ(Self::get_private_xp(self), 20);
    EXPECT_EQ(Self::get_private_time(self), 1500);
}

// The cup of the hole being played scores it: the strokes, never better than three
// under par, give its points and result frame; the hole moves on with its par, the
// ball waits at the next hole's start for 25 s, the tally is armed and the cup sounds.
// The cup of another hole on the same floor is not a cup for this hole.
TEST(GameMain, TheCupOfTheHoleBeingPlayedScoresIt) {
    const struct {
        int32_t hole, strokes;
        int32_t recorded;
        double points;
        bool holeInOne;
    } cases[] = {{1, 1, 2, 6000, false}, {2, 1, 1, 6000, true},  {1, 5, 5, 3000, false},
                 {2, 5, 5, 2000, false}, {1, 9, 9, 1000, false}, {2, 3, 3, 4000, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "hole " << row.hole << " in " << row.strokes);
        HoleCheckGame holes;
        Quenvar::MovieClipObject* self = holes.self;
        holes.placeCupOf(row.hole, 300, 200);
        holes.placeCupOf(15, 300, 200);
        Self::set_private_hole(self, row.hole);
        Self::set_private_par(self, row.hole == 1 ? 5 : 4);
        Self::set_private_stroke(self, row.strokes);
        Self::set_private_unlocked(self, 1);
        // Floor 4 holds the cup of hole 15 too: it does nothing for this hole.
        holes.rollBall(300, 200, 1);
        ASSERT_EQ(holes.holecheckflag(15), 0);
        EXPECT_EQ(Self::get_private_md(self), 1);
        EXPECT_EQ(Self::get_private_hole(self), row.hole);
        holes.course.game.player.traces.clear();
        ASSERT_EQ(holes.holecheckflag(row.hole), 0);
        ASSERT_TRUE(holes.course.ballStateIsANumber());
        EXPECT_EQ(Self::get_private_md(self), 2);
        EXPECT_EQ(Self::get_private_hole(self), row.hole + 1);
        EXPECT_EQ(Self::get_private_unlocked(self), row.hole + 1);
        EXPECT_EQ(Self::get_private_par(self), 4) << "the next hole's par";
        EXPECT_EQ(Self::get_private_stroke(self), 0);
        EXPECT_EQ(holes.course.game.number(holes.course.game.at(Self::get_private_scores(self), row.hole)),
                  row.recorded);
        EXPECT_EQ(holes.bankEntry(Self::get_private_points(self), row.hole), row.points);
        EXPECT_EQ(Self::get_private_parpoints(self), row.points);
        EXPECT_EQ(holes.medal(3), row.holeInOne ? 1 : 0);
        // The next hole's start: row `hole` of the table.
        const double startX = row.hole == 1 ? 910 : 934;
        EXPECT_EQ(Self::get_private_xp(self), startX);
        EXPECT_EQ(Self::get_private_oxp(self), startX);
        EXPECT_EQ(Self::get_private_cfloor(self), 5);
        EXPECT_EQ(Self::get_private_zv(self), row.hole == 1 ? -25 : -20);
        EXPECT_EQ(Self::get_private_time(self), 26000);
        EXPECT_EQ(Self::get_private_tabstopwatch(self), 1000);
        EXPECT_EQ(Self::get_private_holestopwatch(self), 2500);
        EXPECT_EQ(Self::get_private_adtime(self), 101000);
        EXPECT_TRUE(Self::get_private_holestart(self));
        EXPECT_EQ(holes.course.latestSound(), "hole1");
        EXPECT_FALSE(
            Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_medal(self))));
        auto* digits = holes.child(holes.child(Self::get_private_scoretab(self), "pointszoom"), "points");
        ASSERT_NE(digits, nullptr);
        for (const char* digit : {"num1", "num3", "num5"})
            EXPECT_EQ(holes.frameOf(holes.child(digits, digit)), 11);
        std::vector<std::string> traces = {"gold_0"};
        if (row.holeInOne) traces.push_back("MEDAL_grp.achievement03");
        traces.push_back("SortLayers_for_" + std::to_string(row.hole + 1));
        EXPECT_EQ(holes.course.game.player.traces, traces);
    }
}

// The medals of a sunk hole and of the whole course, each won once: the ninth and the
// last hole, gold holes counted 1, 3, 6 and 9, three holes in a row at three under par
// or with every collectable; a course finished in under three minutes, the 4th, 8th and
// 12th completion (the 4th and 12th ask for a rating), and the course's totals. A game
// started at a later hole completes the course only the first time.
TEST(GameMain, ASunkHoleWinsItsMedalsOnce) {
    const struct {
        const char* name;
        int32_t hole, overPar, starthole, completes;
        int32_t goldsBefore, sixThousandsBefore;
        bool glimmerRow;
        double glimmerHere;
        bool perfectCourse;
        double gametime;
        std::vector<int32_t> won;
        int32_t completesAfter;
        bool review;
    } cases[] = {
        {"the ninth hole", 9, 0, 1, 0, 0, 0, false, 0, false, 9e5, {1}, 0, false},
        {"a first gold hole", 4, -3, 1, 0, 0, 0, false, 4000, false, 9e5, {4}, 0, false},
        {"the third gold hole", 4, -3, 1, 0, 2, 0, false, 4000, false, 9e5, {13}, 0, false},
        {"the sixth gold hole", 4, -3, 1, 0, 5, 0, false, 4000, false, 9e5, {14}, 0, false},
        {"the ninth gold hole", 4, -3, 1, 0, 8, 0, false, 4000, false, 9e5, {5}, 0, false},
        {"a tenth gold hole", 4, -3, 1, 0, 9, 0, false, 4000, false, 9e5, {}, 0, false},
        {"three in a row at three under", 4, -3, 1, 0, 0, 2, false, 0, false, 9e5, {15}, 0, false},
        {"two in a row at three under", 4, -3, 1, 0, 0, 1, false, 0, false, 9e5, {}, 0, false},
        {"three in a row with every collectable", 4, 0, 1, 0, 0, 0, true, 4000, false, 9e5, {16}, 0, false},
        {"the fourth completion, fast", 18, 0, 1, 3, 0, 0, false, 0, false, 179999, {2, 6, 7}, 4, true},
        {"the eighth completion", 18, 0, 1, 7, 0, 0, false, 0, false, 9e5, {2, 8}, 8, false},
        {"the twelfth completion", 18, 0, 1, 11, 0, 0, false, 0, false, 180000, {2, 9}, 12, true},
        {"a later start completes only once", 18, 0, 5, 3, 0, 0, false, 0, false, 9e5, {2}, 3, false},
        {"a later start's first completion", 18, 0, 5, 0, 0, 0, false, 0, false, 9e5, {2}, 1, false},
        {"every hole perfect", 18, -3, 1, 0, 0, 0, false, 4000, true, 9e5, {2, 10, 11, 12, 15, 16}, 1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HoleCheckGame holes;
        Quenvar::MovieClipObject* self = holes.self;
        Quenvar::ScriptObject* points = Self::get_private_points(self);
        Quenvar::ScriptObject* glimmer = Self::get_private_glimmer(self);
        const int32_t par =
            int32_t(holes.course.game.number(holes.course.game.at(Self::get_private_pars(self), row.hole)));
        Self::set_private_hole(self, row.hole);
        Self::set_private_par(self, par);
        Self::set_private_stroke(self, par + row.overPar);
        Self::set_private_starthole(self, row.starthole);
        Self::set_private_completes(self, row.completes);
        Self::set_private_gametime(self, int32_t(row.gametime));
        // Gold holes after hole 9; the holes just before at 6000 or with every collectable.
        for (int32_t h = 0; h < row.goldsBefore; ++h) {
            holes.setBankEntry(points, 10 + h, 7000);
            holes.setBankEntry(glimmer, 10 + h, 3000);
        }
        for (int32_t h = row.hole - row.sixThousandsBefore; h < row.hole; ++h)
            holes.setBankEntry(points, h, 6000);
        if (row.glimmerRow)
            for (int32_t h = row.hole - 2; h < row.hole; ++h) holes.setBankEntry(glimmer, h, 4000);
        if (row.perfectCourse)
            for (int32_t h = 1; h < row.hole; ++h) {
                holes.setBankEntry(points, h, 6000);
                holes.setBankEntry(glimmer, h, 4000);
            }
        holes.setBankEntry(glimmer, row.hole, row.glimmerHere);
        holes.placeCupOf(row.hole, 300, 200);
        holes.rollBall(300, 200, 1);
        ASSERT_EQ(holes.holecheckflag(row.hole), 0);
        ASSERT_EQ(Self::get_private_md(self), 2);
        std::vector<int32_t> won;
        for (int32_t m = 1; m <= 16; ++m)
            if (holes.medal(m) == 1) won.push_back(m);
        EXPECT_EQ(won, row.won);
        EXPECT_EQ(Self::get_private_completes(self), row.completesAfter);
        EXPECT_EQ(Self::get_private_preorderReview(self), row.review);
        for (int32_t m : row.won) {
            const std::string id =
                std::string("MEDAL_grp.achievement") + (m <= 9 ? "0" : "") + std::to_string(m);
            EXPECT_NE(
                std::find(holes.course.game.player.traces.begin(), holes.course.game.player.traces.end(), id),
                holes.course.game.player.traces.end())
                << id;
        }
    }
    // A medal already won keeps its state and is not reported again.
    HoleCheckGame again;
    Self::get_private_medals(again.self)->setUintProperty(1, Quenvar::intToAtom(2));
    Self::set_private_hole(again.self, 9);
    Self::set_private_par(again.self, 5);
    Self::set_private_stroke(again.self, 5);
    again.placeCupOf(9, 300, 200);
    again.rollBall(300, 200, 1);
    ASSERT_EQ(again.holecheckflag(9), 0);
    EXPECT_EQ(again.medal(1), 2);
    EXPECT_EQ(again.course.game.player.traces, (std::vector<std::string>{"gold_0", "SortLayers_for_10"}));
}

// Golds counts the holes whose par points and glimmer points add up to 10000 exactly; an
// achievement is reported only while Game Center is in use, by its two-digit number.
TEST(GameMain, GoldHolesAndAchievementsAreCountedAndNamed) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.setBankEntry(Self::get_private_points(self), 2, 7000);
    holes.setBankEntry(Self::get_private_glimmer(self), 2, 3000);
    holes.setBankEntry(Self::get_private_points(self), 3, 6000);
    holes.setBankEntry(Self::get_private_glimmer(self), 3, 3000);
    holes.setBankEntry(Self::get_private_points(self), 18, 6000);
    holes.setBankEntry(Self::get_private_glimmer(self), 18, 4000);
    int32_t golds = -1;
    ASSERT_EQ(holes.course.game.errorOf([&] { golds = Self::call_private_Golds(self); }), 0);
    EXPECT_EQ(golds, 2);
    const struct {
        bool inUse;
        int32_t medal;
        const char* id;
    } cases[] = {{true, 7, "grp.achievement07"},
                 {true, 12, "grp.achievement12"},
                 {true, 9, "grp.achievement09"},
                 {false, 10, ""}};
    for (const auto& row : cases) {
        Self::set_private_enableNewGC(self, row.inUse);
        Self::set_private_achievementString(self, holes.course.game.string(""));
        Self::set_private_achievementNumber(self, 0);
        holes.course.game.player.traces.clear();
        ASSERT_EQ(holes.course.game.errorOf([&] { Self::call_private_WinMedal(self, row.medal); }), 0);
        EXPECT_EQ(holes.medal(row.medal), 1) << row.medal;
        EXPECT_EQ(text(Self::get_private_achievementString(self)), row.id);
        EXPECT_EQ(Self::get_private_achievementNumber(self), row.inUse ? 100 : 0);
        EXPECT_EQ(holes.course.game.player.traces,
                  row.inUse ? std::vector<std::string>{std::string("MEDAL_") + row.id}
                            : std::vector<std::string>{});
    }
    // Signed in without a local player, nothing is sent and nothing fails.
    Self::set_private_enableNewGC(self, true);
    Self::set_private_authGC(self, true);
    EXPECT_EQ(holes.course.game.errorOf([&] { Self::call_private_HostStatSubmit(self, 3); }), 0);
}

// The force and friction zones of floor 2, each the shape of its clip among the floor
// clip's "ramps": a magnet about its clip's point, two damping zones that overlap, a
// belt, the block and the blower duct, apart from each other.
struct ZoneGame {
    ZoneGame()
        : course({{2,
                   {{-2000, -2000, 4000, 4000}},
                   {},
                   {{"mag01", {-40, -40, 80, 80}},
                    {"damp01", {100, -20, 40, 40}},
                    {"damp02", {120, -20, 40, 40}},
                    {"conv01", {200, -20, 40, 40}},
                    {"block01", {300, -20, 40, 40}},
                    {"airduct01", {400, -20, 40, 40}}}}}) {
        self = course.self;
    }
    // The ball on floor 2, `above` its ground, at (x, y) moving by (xv, yv, zv).
    void putBall(double x, double y, double above, double xv, double yv, double zv) {
        course.putBall(2, x, y, 100 + above, xv, yv);
        Self::set_private_zv(self, zv);
        Self::set_private_cfz(self, 100);
        Self::set_private_fric(self, 0.02);
        Self::set_private_onconv(self, false);
    }
    Quenvar::String* string(const char* value) { return course.game.string(value); }
    int32_t run(const std::function<void()>& call) { return course.game.errorOf(call); }

    CourseGame course;
    Quenvar::MovieClipObject* self = nullptr;
};

// Each zone acts only on a ball whose centre it holds, in one sub-step of two: a magnet
// pulls by its strength over `its` toward its point, not within 3 units of it, and sets
// the friction; a damping zone sets the friction, the one called last winning; a belt
// drives a ball less than 5 units above it along its axis and marks the sub-step as on
// a conveyor even in the air, a blowing belt raising the wind; a block sets the
// horizontal velocity outright with a knock; the duct pushes in full and lifts by
// 0.006 a unit below 100 above the ground, off the ground, with the wind as loud.
TEST(GameMain, ForceAndFrictionZonesActOnTheBallInThem) {
    ZoneGame zones;
    Quenvar::MovieClipObject* self = zones.self;
    const struct {
        const char* name;
        double x, above, xv, yv, zv;
        std::function<void()> call;
        double xvAfter, yvAfter, zvAfter, aboveAfter, fric;
        bool onconv;
    } cases[] = {
        {"a magnet 10 units off its point", 10, 0, 0, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.03, 0.05); },
         -0.015, 0, 0, 0, 0.05, false},
        {"a magnet 10 units off its point, high up", 10, 300, 1, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.06, 0.05); },
         0.97, 0, 0, 300, 0.05, false},
        {"a magnet within 3 units", 2, 0, 1, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.03, 0.05); },
         1, 0, 0, 0, 0.05, false},
        {"outside a magnet", 50, 0, 1, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.03, 0.05); },
         1, 0, 0, 0, 0.02, false},
        {"two damping zones", 130, 0, 1, 0, 0,
         [&] {
             Self::call_private_damp(self, zones.string("lev02"), zones.string("damp01"), 0.04);
             Self::call_private_damp(self, zones.string("lev02"), zones.string("damp02"), 0.06);
         },
         1, 0, 0, 0, 0.06, false},
        {"a belt along y", 210, 0, 0, 1, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, -3,
                                         zones.string("y"), 0);
         },
         0, 0.97, 0, 0, 0.02, true},
        {"a belt along x, 4.9 above it", 210, 4.9, 0, 0, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, 2,
                                         zones.string("x"), 0);
         },
         0.02, 0, 0, 4.9, 0.02, true},
        {"a ball flying over a belt", 210, 5, 0, 0, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, 2,
                                         zones.string("x"), 0);
         },
         0, 0, 0, 5, 0.02, true},
        {"outside a belt", 250, 0, 0, 0, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, 2,
                                         zones.string("x"), 0);
         },
         0, 0, 0, 0, 0.02, false},
        {"the block", 310, 0, 5, 3, 2,
         [&] { Self::call_private_block(self, zones.string("lev02"), zones.string("block01"), -5, 0); }, -5,
         0, 2, 0, 0.02, false},
        {"the duct, on the ground", 410, 0, 0, 0, 0,
         [&] {
             Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0, -0.01);
         },
         0, -0.01, 0.6, 1, 0.02, false},
        {"the duct, 50 up", 410, 50, 1, 0, 0,
         [&] { Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0.5, 0); },
         1.5, 0, 0.3, 50, 0.02, false},
        {"the duct, 150 up", 410, 150, 0, 0, 0,
         [&] { Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0, 0); }, 0,
         0, -0.3, 150, 0.02, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        zones.putBall(row.x, 0, row.above, row.xv, row.yv, row.zv);
        ASSERT_EQ(zones.run(row.call), 0);
        ASSERT_TRUE(zones.course.ballStateIsANumber());
        EXPECT_NEAR(Self::get_private_xv(self), row.xvAfter, 1e-12);
        EXPECT_NEAR(Self::get_private_yv(self), row.yvAfter, 1e-12);
        EXPECT_NEAR(Self::get_private_zv(self), row.zvAfter, 1e-12);
        EXPECT_EQ(Self::get_private_zp(self), 100 + row.aboveAfter);
        EXPECT_EQ(Self::get_private_fric(self), row.fric);
        EXPECT_EQ(Self::get_private_onconv(self), row.onconv);
    }
    // The sounds: a knock for each sub-step in the block, the wind of a blowing belt at
    // 0.1 whether or not the ball is on it, the duct's as strong as its lift.
    zones.putBall(310, 0, 0, 1, 1, 0);
    ASSERT_EQ(zones.run([&] {
        Self::call_private_block(self, zones.string("lev02"), zones.string("block01"), 0, -10.5);
    }),
              0);
    EXPECT_EQ(zones.course.latestSound(), "putt1");
    for (double above : {0.0, 20.0}) {
        zones.putBall(210, 0, above, 0, 0, 0);
        ASSERT_EQ(zones.run([&] {
            Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, -3,
                                        zones.string("x"), 1);
        }),
                  0);
        EXPECT_NEAR(zones.course.latestVolume(), 0.1, 1e-12) << above;
    }
    zones.putBall(410, 0, 50, 0, 0, 0);
    ASSERT_EQ(zones.run([&] {
        Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0, 0);
    }),
              0);
    EXPECT_NEAR(zones.course.latestVolume(), 0.3, 1e-12);
    // A zone the floor lacks is the script's null read at the zone test.
    EXPECT_EQ(zones.run([&] {
        Self::call_private_damp(self, zones.string("lev02"), zones.string("damp09"), 0.04);
    }),
              1009);
    EXPECT_TRUE(zones.course.game.player.traces.empty()) << zones.course.game.player.traces.front();
}

}  // namespace
