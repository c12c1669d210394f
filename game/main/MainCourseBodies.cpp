// The course under the ball. Every contact is a shape hit test on the hidden hit map
// `levs`, which start-up scales by `resol`: the course point (x, y) is the stage point
// (x × resol + xoff, y × resol + yoff), and SortLayers chooses the offsets for each hole
// so that its start lies in the middle of the screen.
//
// In a moving sub-step the ground of the ball's floor is tested from floor 9 down; a
// ball without ground that has sunk to its floor's base drops to the floor below, and
// may fall through several floors in one sub-step. Then a ball below the course (at
// −100 or lower) vanishes and comes back where its last stroke was played, the slope
// push of the sub-step is taken off (not on a conveyor), and the walls of the floor (its
// border clip) are felt at a ring of 17 points about the ball: when some but not all
// touch, the touching points and the fine points next to the nearest ones on each side
// of the direction of motion give the wall's direction, and a ball moving toward the
// wall is reflected with 0.8 of its speed toward it.
//
// The wall direction is the sum of the touching points' directions. Points that cancel
// leave it of length 0; its unit vector is then NaN, the ball's speed toward the wall
// NaN, no greater than 0, and the velocity stays as it was.

#include <cassert>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/utils/VantorUtilScript.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainCourse.h"
#include "game/main/MainElements.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

namespace CourseSounds = abcblock::SFX::SFX::statics;
namespace CourseContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// clip1 = the border clip of the ball's floor, "lev0" + cfloor + "border" among the hit
// map's children.
ScriptObject* lookUpBorder(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    String* name = aotConcatStrings(frame, bodies::poolString(env, strings::levPrefix),
                                    aotConvertToString(frame, number(env, Self::get_private_cfloor(self))));
    name = aotConcatStrings(frame, name, bodies::poolString(env, strings::border));
    auto* levs = static_cast<ContainerObject*>(present(env, Self::get_private_levs(self)));
    DisplayObject* child = CourseContainer::call_getChildByName(levs, name);
    Self::set_private_clip1(self, asMovieClip(env, objectAtom(child)));
    return Self::get_private_clip1(self);
}

// Whether the ring point (cx, cy) about the ball touches a wall of its floor: the border
// clip's shape holds it and the ground is low enough for walls to count.
bool ringPointTouches(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    auto* border = static_cast<DisplayObject*>(present(env, lookUpBorder(frame, self, env)));
    const double resol = Self::get_private_resol(self);
    const bool hit =
        Display::call_hitTestPoint(border,
                                   Self::get_private_xp(self) * resol + Self::get_private_cx(self) * resol +
                                       Self::get_private_xoff(self),
                                   Self::get_private_yp(self) * resol + Self::get_private_cy(self) * resol +
                                       Self::get_private_yoff(self),
                                   true);
    return hit && Self::get_private_elev(self) < Self::get_private_elevt(self);
}

bool ballOnTheCourse(MovieClipObject* self) {
    const double floor = Self::get_private_cfloor(self);
    return 0 < floor && floor <= Self::get_private_ltot(self);
}

void dropToTheFloorBelow(MovieClipObject* self) {
    Self::set_private_cfloor(self, Self::get_private_cfloor(self) - 1);
    Self::set_private_cfz(self, (Self::get_private_cfloor(self) - 1) * 100 + Self::get_private_elev(self));
}

}  // namespace

// target.hitTestPoint(xp × resol + xoff, yp × resol + yoff, true), called by name as the
// script calls it on whatever `target` holds.
bool holdsTheBallsPoint(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, Atom target) {
    const double resol = Self::get_private_resol(self);
    const Multiname hitTest = bodies::poolName(env, multinames::hitTestPoint);
    Atom arguments[] = {
        target, number(env, Self::get_private_xp(self) * resol + Self::get_private_xoff(self)),
        number(env, Self::get_private_yp(self) * resol + Self::get_private_yoff(self)), kTrueAtom};
    return aotToBoolean(frame, aotCallProperty(frame, &hitTest, 4, arguments));
}

namespace {

// The ground test of floor `floor`: the floor clip's child "floor" holds the ball's
// hit-map point.
bool standsOnGround(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t floor) {
    static constexpr uint32_t kFloorClips[] = {multinames::lev01, multinames::lev02, multinames::lev03,
                                               multinames::lev04, multinames::lev05, multinames::lev06,
                                               multinames::lev07, multinames::lev08, multinames::lev09};
    assert(floor >= 1 && floor <= int32_t(std::size(kFloorClips)) && "the hit map has nine floors");
    const Names names{frame, env};
    const Atom floorClip = names.get(objectAtom(Self::get_private_levs(self)), kFloorClips[floor - 1]);
    return holdsTheBallsPoint(frame, self, env, names.get(floorClip, multinames::floor));
}

void playWallHitSound(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    CourseSounds::call_playSound(
        soundPlayer(env),
        aotConcatStrings(frame, Self::get_private_surface(self), bodies::poolString(env, strings::hitTail)),
        0, Self::get_private_vol(self), 0, Self::get_private_ballpan(self), 2);
}

// A ball at −100 or lower vanishes and is put back at rest where its last stroke was
// played; the rest of the sub-step still runs.
void returnLostBall(MovieClipObject* self) {
    if (!(Self::get_private_zp(self) <= -100)) return;
    Self::call_private_Vapourise(self);
    Self::set_private_xp(self, Self::get_private_pxp(self));
    Self::set_private_yp(self, Self::get_private_pyp(self));
    Self::set_private_zp(self, Self::get_private_pzp(self));
    Self::set_private_xv(self, 0);
    Self::set_private_yv(self, 0);
    Self::set_private_zv(self, 0);
    Self::set_private_lxp(self, Self::get_private_xp(self));
    Self::set_private_lyp(self, Self::get_private_yp(self));
    Self::set_private_lzp(self, Self::get_private_zp(self));
    Self::set_private_cfloor(self, Self::get_private_pcfloor(self));
}

// The coarse ring, 17 points with the first repeated last: col counts the touching
// points and (avx, avy) sums their directions, divtween times each; divcol keeps which
// touched. Off the course nothing is tested and divcol keeps its entries.
void scanRing(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    Self::set_private_lcol(self, Self::get_private_col(self));
    Self::set_private_col(self, 0);
    Self::set_private_avx(self, 0);
    Self::set_private_avy(self, 0);
    const Atom divx = objectAtom(Self::get_private_divx(self));
    const Atom divy = objectAtom(Self::get_private_divy(self));
    const double divtween = Self::get_private_divtween(self);
    for (Self::set_private_a(self, 0); Self::get_private_a(self) <= Self::get_private_div(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const int32_t point = Self::get_private_a(self) * Self::get_private_divtween(self);
        Self::set_private_cx(self, aotToNumber(frame, entry(frame, divx, point)));
        Self::set_private_cy(self, aotToNumber(frame, entry(frame, divy, point)));
        if (!ballOnTheCourse(self)) continue;
        const bool touches = ringPointTouches(frame, self, env);
        if (touches) {
            Self::set_private_avx(self, Self::get_private_avx(self) + Self::get_private_cx(self) * divtween);
            Self::set_private_avy(self, Self::get_private_avy(self) + Self::get_private_cy(self) * divtween);
            Self::set_private_col(self, Self::get_private_col(self) + 1);
        }
        setEntry(frame, objectAtom(Self::get_private_divcol(self)), Self::get_private_a(self),
                 touches ? kTrueAtom : kFalseAtom);
    }
}

// The nearest touching ring point from `startcol` stepping by `step` (+1 or −1), never
// `startcol` itself; `startcol` when none touches.
int32_t nearestTouching(MethodFrame* frame, MovieClipObject* self, int32_t step) {
    const int32_t div = Self::get_private_div(self);
    const int32_t start = Self::get_private_startcol(self);
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= div - 1;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const double around = step < 0 ? double(start) + div - Self::get_private_a(self)
                                       : double(start) + Self::get_private_a(self);
        Self::set_private_b(self, aotDoubleToInt(aotModulo(around, div)));
        if (aotToBoolean(frame,
                         entry(frame, objectAtom(Self::get_private_divcol(self)), Self::get_private_b(self))))
            return Self::get_private_b(self);
    }
    return start;
}

void callBetween(MethodFrame* frame, ScriptObject* locals, int32_t colside, int32_t val) {
    Atom arguments[] = {kNullObjectAtom, intToAtom(colside), intToAtom(val)};
    aotCallFunction(frame, objectAtom(Locals::get_Between(locals)), 3, arguments);
}

// Some but not all ring points touch: the wall's direction from the touching points,
// refined on both sides of the direction of motion at the first contact, and the
// reflection of a ball moving toward it with its hit sound.
void bounceOffWall(MethodFrame* frame, MovieClipObject* self, ScriptObject* locals, MethodEnv* env) {
    Traits* scopeTypes[] = {env->method()->declaringTraits(), locals->vtable()->traits()};
    Atom scopes[] = {self->toAtom(), locals->toAtom()};
    Locals::set_Between(locals, atomObject(aotNewFunction(env, Main::closure::private_mainloop_Between,
                                                          scopeTypes, 0, 2, scopes)));
    if (Self::get_private_lcol(self) == 0) {
        const double xv = Self::get_private_xv(self);
        const double yv = Self::get_private_yv(self);
        Self::set_private_can(self, aotModulo(std::atan2(xv, yv) * 180 / M_PI + 180, 360));
        Self::set_private_startcol(self, aotDoubleToInt(Self::get_private_can(self) /
                                                        (360.0 / double(Self::get_private_div(self)))));
    }
    Self::set_private_leftcol(self, nearestTouching(frame, self, -1));
    Self::set_private_rightcol(self, nearestTouching(frame, self, 1));
    callBetween(frame, locals, Self::get_private_leftcol(self), 1);
    callBetween(frame, locals, Self::get_private_rightcol(self), -1);
    const double avx = Self::get_private_avx(self);
    const double avy = Self::get_private_avy(self);
    Self::set_private_dis(self, std::sqrt(avx * avx + avy * avy));
    Self::set_private_nx(self, avx / Self::get_private_dis(self));
    Self::set_private_ny(self, avy / Self::get_private_dis(self));
    Self::set_private_dotp(self, Self::get_private_xv(self) * Self::get_private_nx(self) +
                                     Self::get_private_yv(self) * Self::get_private_ny(self));
    if (!(Self::get_private_dotp(self) > 0 && Self::get_private_elev(self) < 95)) return;
    const double dotp = Self::get_private_dotp(self);
    const double absorb = Self::get_private_absorb(self);
    Self::set_private_xv(self, Self::get_private_xv(self) - 2 * Self::get_private_nx(self) * dotp * absorb);
    Self::set_private_yv(self, Self::get_private_yv(self) - 2 * Self::get_private_ny(self) * dotp * absorb);
    Self::set_private_vol(self, std::fabs(Self::get_private_dotp(self)) * 0.25);
    if (Self::get_private_vol(self) > 1) Self::set_private_vol(self, 1);
    playWallHitSound(frame, self, env);
}

// The board projection of the ball's point at the height of its ground (xp, yp, cfz).
void placeAtTheBallsGround(const Names& names, MovieClipObject* self, Atom clip) {
    const double xp = Self::get_private_xp(self);
    const double yp = Self::get_private_yp(self);
    const double cos = Self::get_private_cos(self);
    const double sin = Self::get_private_sin(self);
    names.setNumber(clip, multinames::x, Self::get_private_xworld(self) + (xp * cos - yp * sin));
    names.setNumber(
        clip, multinames::y,
        Self::get_private_yworld(self) + (Self::get_private_yscale(self) * (xp * sin + yp * cos) -
                                          Self::get_private_cfz(self) * Self::get_private_zgap(self)));
}

}  // namespace

void testFloors(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    if (Self::get_private_cfloor(self) > Self::get_private_ltot(self) &&
        Self::get_private_zp(self) - (Self::get_private_cfloor(self) - 1) * 100 < 1)
        dropToTheFloorBelow(self);
    // Each floor is a test of its own, so a ball dropping from one floor is tested
    // against the floor below in the same sub-step.
    for (int32_t floor = 9; floor >= 1; --floor) {
        if (Self::get_private_cfloor(self) != floor) continue;
        if (standsOnGround(frame, self, env, floor)) {
            Self::set_private_shad(self, 1);
            runFloorElements(frame, self, env, floor);
            continue;
        }
        const double base = (Self::get_private_cfloor(self) - 1) * 100;
        const bool sunk = floor > 1 ? Self::get_private_zp(self) - base < 1
                                    : Self::get_private_zp(self) < base + Self::get_private_elev(self);
        if (sunk) dropToTheFloorBelow(self);
    }
}

ScriptObject* lookUpZone(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, String* floorClip,
                         String* element) {
    auto* levs = static_cast<ContainerObject*>(present(env, Self::get_private_levs(self)));
    Self::set_private_clip1(
        self, asMovieClip(env, objectAtom(CourseContainer::call_getChildByName(levs, floorClip))));
    const Names names{frame, env};
    const Atom ramps = names.get(objectAtom(Self::get_private_clip1(self)), multinames::ramps);
    const Multiname byName = bodies::poolName(env, multinames::getChildByName);
    Atom arguments[] = {ramps, element ? stringToAtom(element) : kNullObjectAtom};
    Self::set_private_clip1(self, asMovieClip(env, aotCallProperty(frame, &byName, 2, arguments)));
    return Self::get_private_clip1(self);
}

bool ballInZone(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    return holdsTheBallsPoint(frame, self, env, objectAtom(Self::get_private_clip1(self)));
}

bool ballInZoneOf(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, String* floorClip,
                  String* element) {
    lookUpZone(frame, self, env, floorClip, element);
    return ballInZone(frame, self, env);
}

void collideWithWalls(MethodFrame* frame, MovieClipObject* self, ScriptObject* locals, MethodEnv* env) {
    returnLostBall(self);
    if (!Self::get_private_onconv(self)) {
        const double steps = Self::get_private_its(self);
        Self::set_private_xv(self, Self::get_private_xv(self) - Self::get_private_xvstore(self) / steps);
        Self::set_private_yv(self, Self::get_private_yv(self) - Self::get_private_yvstore(self) / steps);
    }
    scanRing(frame, self, env);
    if (0 < Self::get_private_col(self) && Self::get_private_col(self) < Self::get_private_div(self))
        bounceOffWall(frame, self, locals, env);
}

// Between(colside, val): of the divtween fine points after ring point `colside` in
// direction `val`, the last that touches gives its step count n, and n times the fine
// point next to the following ring point is added to the wall's direction.
Atom Main_closure_private_mainloop_Between(Atom, int32_t p_colside, int32_t p_val, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    ScopeChain* chain = env->scope();
    auto* self = static_cast<MovieClipObject*>(atomObject(chain->getScope(chain->getSize() - 2)));
    if (!ballOnTheCourse(self)) return kUndefinedAtom;
    int32_t n = 0;
    const int32_t divtween = Self::get_private_divtween(self);
    const double ring = double(divtween) * Self::get_private_div(self);
    const Atom divx = objectAtom(Self::get_private_divx(self));
    const Atom divy = objectAtom(Self::get_private_divy(self));
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= divtween;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const double along = double(p_val) * Self::get_private_a(self) +
                             double(divtween) * (double(p_colside) + Self::get_private_div(self));
        Self::set_private_b(self, aotDoubleToInt(aotModulo(along, ring)));
        Self::set_private_cx(self, aotToNumber(frame, entry(frame, divx, Self::get_private_b(self))));
        Self::set_private_cy(self, aotToNumber(frame, entry(frame, divy, Self::get_private_b(self))));
        if (ringPointTouches(frame, self, env)) n = Self::get_private_a(self);
    }
    if (n >= 1) {
        Self::set_private_avx(self, Self::get_private_avx(self) + n * Self::get_private_cx(self));
        Self::set_private_avy(self, Self::get_private_avy(self) + n * Self::get_private_cy(self));
    }
    return kUndefinedAtom;
}

Atom Main_instance_private_SortLayers(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Atom line =
        stringToAtom(aotConcatStrings(frame, bodies::poolString(env, strings::sortLayersFor),
                                      aotConvertToString(frame, intToAtom(Self::get_private_hole(self)))));
    VantorUtilScript::trace(atomObject(env->scope()->getScope(0)), &line, 1);
    auto stage = [&] { return static_cast<StageObject*>(present(env, Display::call_get_stage(self))); };
    const double design = Self::get_private_originalheight(self);
    const double resol = Self::get_private_resol(self);
    Self::set_private_xoff(
        self, aotDoubleToInt(double(Screen::call_get_fullScreenWidth(stage())) *
                                 (design / double(Screen::call_get_fullScreenHeight(stage()))) * 0.5 -
                             resol * Self::get_private_oxp(self)));
    Self::set_private_yoff(
        self, aotDoubleToInt(double(Screen::call_get_fullScreenHeight(stage())) *
                                 (design / double(Screen::call_get_fullScreenHeight(stage()))) * 0.5 -
                             resol * Self::get_private_oyp(self)));
    // The holes whose start would leave the course's far parts off the hit map's drawn
    // area are moved by fixed amounts.
    const struct {
        int32_t hole;
        bool onlyAtStart;
        int32_t x, y;
    } shifts[] = {
        {11, true, 1600, 1600}, {13, false, -300, -600}, {15, false, -200, -200}, {17, false, 600, 700}};
    for (const auto& shift : shifts) {
        if (Self::get_private_hole(self) != shift.hole) continue;
        if (shift.onlyAtStart && !Self::get_private_holestart(self)) continue;
        Self::set_private_xoff(self, Self::get_private_xoff(self) + shift.x);
        Self::set_private_yoff(self, Self::get_private_yoff(self) + shift.y);
    }
    auto* levs = static_cast<DisplayObject*>(present(env, Self::get_private_levs(self)));
    Display::call_set_x(levs, Self::get_private_xoff(self));
    Display::call_set_y(static_cast<DisplayObject*>(present(env, Self::get_private_levs(self))),
                        Self::get_private_yoff(self));
    return kUndefinedAtom;
}

Atom Main_instance_private_elevThresh(MovieClipObject* self, MethodEnv*) {
    if (!(Self::get_private_elev(self) >= Self::get_private_elevt(self))) return kUndefinedAtom;
    Self::set_private_rampup(self, 1);
    Self::set_private_elev(self, Self::get_private_elev(self) - 100);
    Self::set_private_cfloor(self, Self::get_private_cfloor(self) + 1);
    Self::set_private_cfz(self, (Self::get_private_cfloor(self) - 1) * 100 + Self::get_private_elev(self));
    return kUndefinedAtom;
}

// The surface code of the hole's row, compared strictly with 1, 2 and 3; any other
// value keeps the surface the ball had.
Atom Main_instance_private_PickSurface(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Atom row = entry(frame, objectAtom(Self::get_private_holes(self)), Self::get_private_hole(self));
    const Atom code = entry(frame, row, 12);
    const uint32_t kinds[] = {strings::Sft, strings::Ice, strings::Hrd};
    for (int32_t kind = 1; kind <= 3; ++kind)
        if (aotStrictEquals(frame, code, intToAtom(kind)))
            Self::set_private_surface(self, bodies::poolString(env, kinds[kind - 1]));
    return kUndefinedAtom;
}

Atom Main_instance_private_Ballripple(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom ripple =
        names.get(objectAtom(present(env, Self::get_private_masked(self))), multinames::ballripple);
    names.setNumber(ripple, multinames::scaleX, p_val * 0.55);
    names.setNumber(ripple, multinames::scaleY, p_val * 0.25);
    placeAtTheBallsGround(names, self, ripple);
    names.call(ripple, multinames::gotoAndPlay, intToAtom(3));
    CourseSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::waterHit), 0, 0.2, 0,
                                 Self::get_private_ballpan(self), 2);
    return kUndefinedAtom;
}

Atom Main_instance_private_Vapourise(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom drop =
        names.get(objectAtom(present(env, Self::get_private_masked(self))), multinames::balldrop);
    placeAtTheBallsGround(names, self, drop);
    names.call(drop, multinames::gotoAndPlay, stringToAtom(bodies::poolString(env, strings::vapour)));
    CourseSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::vanish), 0, 0.2, 0,
                                 Self::get_private_ballpan(self), 0);
    Self::set_private_md(self, 0);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
