// Cups and transfer holes. A hole is the shape of a clip among its floor clip's direct
// children; it tests a ball on the ground (at any height on hole 18) whose centre it
// holds. `flag` tells the kinds apart: 1 a cup, 0 a shaft, −1 a hole that moves the ball
// at once without any display, −2 or lower water. A cup or shaft takes a ball slower
// than `rebound` and throws a faster one back up, a −1 hole takes any ball, water takes
// a ball slower than 3.5 and lets a faster one skip. A taken ball is drawn toward the
// centre of a cup or shaft until it is within 3 units, then drops: it is moved at once
// to the values it comes back with and waits (`md` 2) until `time`, 25 s after a cup
// (the tally and the next hole's start set it anew), `ftime` after a transfer hole.
//
// A sunk cup scores the hole, awards the medals of the hole and, at the end of the
// course, those of the whole course, and moves `hole` on. Only the cup of the hole being
// played takes the ball: a floor holds the cups of several holes, and another hole's cup
// would score the hole being played and park the ball at the other hole's start.
//
// A medal is won once (its state goes from 0 to 1) and reported as the Game Center
// achievement "grp.achievement" and its two-digit number.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainCourse.h"
#include "game/main/MainHole.h"
#include "game/main/MainScore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

namespace CupSounds = abcblock::SFX::SFX::statics;
namespace CupContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// The kinds of hole `flag` names.
constexpr double kCupFlag = 1;
constexpr double kSilentFlag = -1;
constexpr double kWaterFlag = -2;

// clip1 = the floor clip `floorClip` among the hit map's children, then the hole `hole`
// among that clip's own children, each converted to MovieClip.
DisplayObject* lookUpHole(MethodEnv* env, MovieClipObject* self, String* floorClip, String* hole) {
    auto* levs = static_cast<ContainerObject*>(present(env, Self::get_private_levs(self)));
    Self::set_private_clip1(self,
                            asMovieClip(env, objectAtom(CupContainer::call_getChildByName(levs, floorClip))));
    auto* floor = static_cast<ContainerObject*>(present(env, Self::get_private_clip1(self)));
    Self::set_private_clip1(self,
                            asMovieClip(env, objectAtom(CupContainer::call_getChildByName(floor, hole))));
    return static_cast<DisplayObject*>(Self::get_private_clip1(self));
}

bool holeTakesTheBall(MovieClipObject* self, double flag) {
    const double speed = Self::get_private_speed(self);
    return (flag < 0 || speed < Self::get_private_rebound(self)) && (flag > kWaterFlag || speed < 3.5);
}

// Step 5: a cup or shaft throws a fast ball back up at 60 % of its speed; water lets it
// skip with a ripple; a −1 hole never rejects.
void rejectTheBall(MovieClipObject* self, MethodEnv* env, double flag) {
    if (flag >= 0) {
        Self::set_private_zp(self, Self::get_private_cfz(self) + 1);
        Self::set_private_xv(self, Self::get_private_xv(self) * 0.6);
        Self::set_private_yv(self, Self::get_private_yv(self) * 0.6);
        Self::set_private_zv(self, 6);
        CupSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::Hrd_Hit1), 0, 1.0, 0,
                                  Self::get_private_ballpan(self), 0);
    } else if (flag == kWaterFlag) {
        Self::call_private_Ballripple(self, 1);
        Self::set_private_zp(self, Self::get_private_cfz(self) + 1);
        Self::set_private_zv(self, Self::get_private_speed(self) * 0.2 + 2.5);
    }
}

// Step 7: toward the centre, the ball hanging lower the nearer it is to it.
void drawTowardTheCentre(MovieClipObject* self) {
    const double steps = Self::get_private_its(self);
    const double dis = Self::get_private_dis(self);
    Self::set_private_xv(self, Self::get_private_xv(self) * (1 - 0.06 / steps) +
                                   (Self::get_private_xx(self) / dis) * 0.8 / steps);
    Self::set_private_yv(self, Self::get_private_yv(self) * (1 - 0.06 / steps) +
                                   (Self::get_private_yy(self) / dis) * 0.8 / steps);
    Self::set_private_zp(self, Self::get_private_cfz(self) - 7.2 + dis * 0.8);
}

// The board projection of the course point (x, y) at the height `z`.
void placeOnTheBoard(const Names& names, MovieClipObject* self, Atom clip, double x, double y, double z) {
    const double cos = Self::get_private_cos(self);
    const double sin = Self::get_private_sin(self);
    names.setNumber(clip, multinames::x, Self::get_private_xworld(self) + (x * cos - y * sin));
    names.setNumber(clip, multinames::y,
                    Self::get_private_yworld(self) + (Self::get_private_yscale(self) * (x * sin + y * cos) -
                                                      z * Self::get_private_zgap(self)));
}

// Step 8: the ball's pictures hide and the drop plays, drowning at the ball's point on
// water, falling into the hole's centre elsewhere.
void showTheDrop(const Names& names, MovieClipObject* self, double flag) {
    MethodEnv* env = names.env;
    const Atom masked = objectAtom(present(env, Self::get_private_masked(self)));
    for (uint32_t picture : {multinames::ball02, multinames::ballmo1, multinames::shadow01})
        holes::setShown(names, names.get(masked, picture), false);
    const Atom drop = names.get(masked, multinames::balldrop);
    if (flag == kWaterFlag) {
        Self::call_private_Ballripple(self, 2);
        CupSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::Drip), 0, 0.4, 0,
                                  Self::get_private_ballpan(self), 0);
        placeOnTheBoard(names, self, drop, Self::get_private_xp(self), Self::get_private_yp(self),
                        Self::get_private_cfz(self));
        holes::goPlay(names, drop, holes::text(env, strings::drown));
        return;
    }
    auto* hole = static_cast<DisplayObject*>(present(env, Self::get_private_clip1(self)));
    placeOnTheBoard(names, self, drop, Display::call_get_x(hole), Display::call_get_y(hole),
                    Self::get_private_cfz(self));
    holes::goPlay(names, drop, intToAtom(1));
}

void awardOnce(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t medal) {
    if (aotEquals(frame, entry(frame, objectAtom(present(env, Self::get_private_medals(self))), medal),
                  intToAtom(0)))
        Self::call_private_WinMedal(self, medal);
}

// Bank 0's entries of the three holes up to `hole` all equal `value`.
bool threeInARow(MethodFrame* frame, MethodEnv* env, ScriptObject* banks, int32_t hole, int32_t value) {
    const Atom row = entry(frame, objectAtom(present(env, banks)), 0);
    for (int32_t h = hole - 2; h <= hole; ++h)
        if (!aotEquals(frame, entry(frame, row, h), intToAtom(value))) return false;
    return true;
}

// Step 9.12: the medals of the hole just sunk, `golds` the count of gold holes.
void awardHoleMedals(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t golds) {
    const int32_t hole = Self::get_private_hole(self);
    const struct {
        int32_t medal;
        bool won;
    } medals[] = {
        {1, hole == 9},
        {2, hole == 18},
        {3, Self::get_private_stroke(self) == 1},
        {4, golds == 1},
        {13, golds == 3},
        {14, golds == 6},
        {5, golds == 9},
        {15, hole >= 3 && threeInARow(frame, env, Self::get_private_points(self), hole, 6000)},
        {16, hole >= 3 && threeInARow(frame, env, Self::get_private_glimmer(self), hole, 4000)},
    };
    for (const auto& medal : medals)
        if (medal.won) awardOnce(frame, self, env, medal.medal);
}

// Step 9.13: the whole course played; a game started at a later hole completes it only
// the first time.
void completeTheCourse(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    if (Self::get_private_hole(self) != Self::get_private_htot(self)) return;
    if (!(Self::get_private_starthole(self) == 1 || Self::get_private_completes(self) == 0)) return;
    Self::set_private_completes(self, Self::get_private_completes(self) + 1);
    Self::call_private_TotalParWonTime(self);
    const int32_t completes = Self::get_private_completes(self);
    const double courseHoles = Self::get_private_htot(self);
    const Atom points =
        entry(frame, entry(frame, objectAtom(present(env, Self::get_private_points(self))), 0), 0);
    const Atom glimmer =
        entry(frame, entry(frame, objectAtom(present(env, Self::get_private_glimmer(self))), 0), 0);
    const double time =
        aotToNumber(frame, entry(frame, objectAtom(present(env, Self::get_private_times(self))), 0));
    const struct {
        int32_t medal;
        bool won;
        bool asksForARating;
    } medals[] = {
        {6, time < 180000, false},
        {7, completes == 4, true},
        {8, completes == 8, false},
        {9, completes == 12, true},
        {10, aotEquals(frame, points, number(env, courseHoles * 6000)), false},
        {11, aotEquals(frame, glimmer, number(env, courseHoles * 4000)), false},
        {12, aotToNumber(frame, env->core()->add(points, glimmer)) >= courseHoles * 10000, false},
    };
    for (const auto& medal : medals) {
        if (!medal.won) continue;
        if (!aotEquals(frame,
                       entry(frame, objectAtom(present(env, Self::get_private_medals(self))), medal.medal),
                       intToAtom(0)))
            continue;
        Self::call_private_WinMedal(self, medal.medal);
        if (medal.asksForARating) Self::set_private_preorderReview(self, true);
    }
}

// Step 9: the cup of the hole being played: the light from the cup, the tally armed,
// the hole scored and its medals won, and the next hole numbered.
void sinkTheHole(const Names& names, MovieClipObject* self) {
    MethodFrame* frame = names.frame;
    MethodEnv* env = names.env;
    CupSounds::call_stopSound(soundPlayer(env), 2);
    if (Self::get_private_hole(self) != Self::get_private_e_escher(self)) Self::call_private_LoopsOff(self);
    auto* cup = static_cast<DisplayObject*>(present(env, Self::get_private_clip1(self)));
    Self::set_private_xx(self, Display::call_get_x(cup));
    Self::set_private_yy(self, Display::call_get_y(cup));
    const Atom row =
        entry(frame, objectAtom(present(env, Self::get_private_holes(self))), Self::get_private_hole(self));
    Self::set_private_zz(self, aotToNumber(frame, entry(frame, row, 3)));
    const Atom ray = names.get(objectAtom(present(env, Self::get_private_masked(self))), multinames::holeray);
    placeOnTheBoard(names, self, ray, Self::get_private_xx(self), Self::get_private_yy(self),
                    Self::get_private_zz(self));
    holes::callOn(names, ray, multinames::play, {});
    if (Self::get_private_hole(self) <= Self::get_private_htot(self))
        Self::set_private_tabstopwatch(self, Self::get_private_syncTimer(self));
    holes::goStop(names,
                  names.get(objectAtom(present(env, Self::get_private_holeflag(self))), multinames::flag),
                  intToAtom(2));
    scoreSunkHole(frame, self, env);
    Self::set_private_pointclimb(self, 0);
    Self::set_private_pointstopwatch(self, 0);
    Self::set_private_medalstopwatch(self, 0);
    holes::setShown(names, objectAtom(present(env, Self::get_private_medal(self))), false);
    Self::set_private_b(self, Self::call_private_Golds(self));
    awardHoleMedals(frame, self, env, Self::get_private_b(self));
    completeTheCourse(frame, self, env);
    Self::set_private_adtime(self, double(Self::get_private_syncTimer(self)) + 100000);
    setEntry(frame, objectAtom(present(env, Self::get_private_scores(self))), Self::get_private_hole(self),
             intToAtom(Self::get_private_stroke(self)));
    Self::set_private_stroke(self, 0);
    Self::set_private_hole(self, Self::get_private_hole(self) + 1);
    if (Self::get_private_hole(self) > Self::get_private_unlocked(self))
        Self::set_private_unlocked(self, Self::get_private_hole(self));
    Self::set_private_par(self,
                          aotToInt(frame, entry(frame, objectAtom(present(env, Self::get_private_pars(self))),
                                                Self::get_private_hole(self))));
    // The score tab's five digits start blank.
    const Atom digits = holes::chain(names, objectAtom(present(env, Self::get_private_scoretab(self))),
                                     {multinames::pointszoom, multinames::points});
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 5;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const Atom name = stringToAtom(holes::joined(frame, bodies::poolString(env, strings::numName),
                                                     intToAtom(Self::get_private_a(self))));
        Self::set_private_clip1(
            self, asMovieClip(env, holes::callOn(names, digits, multinames::getChildByName, {name})));
        holes::goStop(names, objectAtom(present(env, Self::get_private_clip1(self))), intToAtom(11));
    }
    Self::set_private_holestopwatch(self,
                                    Self::get_private_scorewait(self) + Self::get_private_syncTimer(self));
    CupSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::hole1), 0, 1.25, 0,
                              Self::get_private_ballpan(self), 0);
    Self::set_private_time(self, double(Self::get_private_syncTimer(self)) + 25000);
    Self::set_private_holestart(self, true);
}

// given == text, as the script compares a String argument with a literal.
bool sameText(MethodFrame* frame, MethodEnv* env, String* given, uint32_t id) {
    return aotEquals(frame, given ? stringToAtom(given) : kNullObjectAtom, holes::text(env, id));
}

// Step 10: a transfer hole's wait, and the two holes with a picture of their own: the
// city's shaft runs its lift, the crater's shaft vaporises the ball.
void transferTheBall(const Names& names, MovieClipObject* self, String* floorClip, String* hole,
                     double wait) {
    MethodEnv* env = names.env;
    Self::set_private_time(self, double(Self::get_private_syncTimer(self)) + wait);
    if (sameText(names.frame, env, floorClip, strings::lev09) &&
        sameText(names.frame, env, hole, strings::hole04))
        holes::goPlay(names,
                      holes::chain(names, objectAtom(present(env, Self::get_private_gamebg(self))),
                                   {multinames::citymove, multinames::crater, multinames::liftdown}),
                      intToAtom(2));
    if (sameText(names.frame, env, floorClip, strings::lev04) &&
        sameText(names.frame, env, hole, strings::hole03))
        Self::call_private_Vapourise(self);
}

}  // namespace

Atom Main_instance_private_holecheck(MovieClipObject* self, String* p_fmov1, String* p_fmov2,
                                     int32_t p_fcfloor, double p_fxp, double p_fyp, double p_fzp,
                                     double p_fxv, double p_fyv, double p_fzv, double p_ftime, double p_flag,
                                     MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    lookUpHole(env, self, p_fmov1, p_fmov2);
    const bool lastHole = Self::get_private_hole(self) == Self::get_private_e_end(self);
    if (!(Self::get_private_zp(self) - Self::get_private_cfz(self) < 1 || lastHole)) return kUndefinedAtom;
    if (!ballInZone(frame, self, env)) return kUndefinedAtom;
    if (!holeTakesTheBall(self, p_flag)) {
        rejectTheBall(self, env, p_flag);
        return kUndefinedAtom;
    }
    auto* hole = static_cast<DisplayObject*>(present(env, Self::get_private_clip1(self)));
    Self::set_private_xx(self, Display::call_get_x(hole) - Self::get_private_xp(self));
    Self::set_private_yy(self, Display::call_get_y(hole) - Self::get_private_yp(self));
    const double xx = Self::get_private_xx(self), yy = Self::get_private_yy(self);
    Self::set_private_dis(self, std::sqrt(xx * xx + yy * yy));
    if (p_flag > kSilentFlag && Self::get_private_dis(self) > 3 && !lastHole) {
        drawTowardTheCentre(self);
        return kUndefinedAtom;
    }
    if (p_flag != kSilentFlag) showTheDrop(names, self, p_flag);
    if (p_flag == kCupFlag)
        sinkTheHole(names, self);
    else
        transferTheBall(names, self, p_fmov1, p_fmov2, p_ftime);
    // Both kinds: the ball waits where it comes back.
    CupSounds::call_volumeSound(soundPlayer(env), 2, 0);
    Self::set_private_xp(self, p_fxp);
    Self::set_private_yp(self, p_fyp);
    Self::set_private_zp(self, p_fzp);
    Self::set_private_xv(self, p_fxv);
    Self::set_private_yv(self, p_fyv);
    Self::set_private_zv(self, p_fzv);
    Self::set_private_cfloor(self, p_fcfloor);
    Self::set_private_lxp(self, p_fxp);
    Self::set_private_lyp(self, p_fyp);
    Self::set_private_lzp(self, p_fzp);
    Self::set_private_oxp(self, p_fxp);
    Self::set_private_oyp(self, p_fyp);
    Self::set_private_ozp(self, p_fzp);
    Self::set_private_oxv(self, p_fxv);
    Self::set_private_oyv(self, p_fyv);
    Self::set_private_ozv(self, p_fzv);
    Self::set_private_cfz(self, (double(p_fcfloor) - 1) * 100 + Self::get_private_elev(self));
    Self::set_private_ocfloor(self, p_fcfloor);
    Self::set_private_md(self, 2);
    Self::call_private_SortLayers(self);
    return kUndefinedAtom;
}

// The cup of hole `a` with the values of its row, the start of the next hole; only the
// hole being played is tested.
Atom Main_instance_private_holecheckflag(MovieClipObject* self, int32_t p_a, MethodEnv* env) {
    if (p_a != Self::get_private_hole(self)) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Atom row = entry(frame, objectAtom(present(env, Self::get_private_holes(self))), p_a);
    auto cell = [&](int32_t index) { return aotToNumber(frame, entry(frame, row, index)); };
    String* floorClip = aotConvertToString(frame, entry(frame, row, 1));
    String* cup = aotConvertToString(frame, entry(frame, row, 2));
    const int32_t floor = aotToInt(frame, entry(frame, row, 4));
    Self::call_private_holecheck(self, floorClip, cup, floor, cell(5), cell(6), cell(7), cell(8), cell(9),
                                 cell(10), cell(11), kCupFlag);
    return kUndefinedAtom;
}

Atom Main_instance_private_WinMedal(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    setEntry(scope.frame(), objectAtom(present(env, Self::get_private_medals(self))), p_val, intToAtom(1));
    Self::call_private_HostStatSubmit(self, p_val);
    return kUndefinedAtom;
}

// A gold hole's par points and glimmer points add up to 10000 exactly.
int32_t Main_instance_private_Golds(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Atom points = entry(frame, objectAtom(present(env, Self::get_private_points(self))), 0);
    const Atom glimmer = entry(frame, objectAtom(present(env, Self::get_private_glimmer(self))), 0);
    int32_t golds = 0;
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= Self::get_private_htot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const int32_t h = Self::get_private_a(self);
        const Atom sum = env->core()->add(entry(frame, points, h), entry(frame, glimmer, h));
        if (aotEquals(frame, sum, intToAtom(10000))) ++golds;
    }
    holes::traceLine(env,
                     holes::joined(frame, bodies::poolString(env, strings::goldTrace), intToAtom(golds)));
    return golds;
}

Atom Main_instance_private_HostStatSubmit(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    if (!Self::get_private_enableNewGC(self)) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    String* id = bodies::poolString(env, strings::grp_achievement);
    if (p_val <= 9) id = String::concatStrings(id, bodies::poolString(env, strings::zero));
    id = holes::joined(frame, id, intToAtom(p_val));
    holes::traceLine(env, String::concatStrings(bodies::poolString(env, strings::medalPrefix), id));
    Self::set_private_achievementString(self, id);
    Self::set_private_achievementNumber(self, 100);
    Self::call_private_submitGCachievement(self);
    return kUndefinedAtom;
}

// Only a signed-in player's achievement is sent; nothing is queued for later.
Atom Main_instance_private_submitGCachievement(MovieClipObject* self, MethodEnv* env) {
    if (!Self::get_private_authGC(self)) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom controller = objectAtom(present(env, Self::get_private_gcController(self)));
    if (isNullOrUndefinedAtom(names.get(controller, multinames::localPlayer))) return kUndefinedAtom;
    String* achievement = Self::get_private_achievementString(self);
    holes::callOn(names, controller, multinames::submitAchievement,
                  {achievement ? stringToAtom(achievement) : kNullObjectAtom,
                   number(env, Self::get_private_achievementNumber(self))});
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
