// The frame loop's aiming and striking, run in each pass while the ball lies still. The
// player pulls back: the drag point, half the finger's way from its press point laid
// from the ball, pulled 5 units back toward the ball, is the aim point; the ball leaves
// away from it at 0.1 of its ground distance per pass, a distance beyond 150 striking as
// 120. A press on the ball itself raises the drag notice (at most twice in all) and drops
// the press; a release within 90 ms, or with a strength of 7 or less, strikes nothing.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.geom.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventDispatcherObject.h"
#include "game/main/MainAim.h"
#include "game/main/MainBodySupport.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

// Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
double scriptRound(double value) {
    return std::floor(value + 0.5);
}

// A NaN on either side comes back as NaN. The plain comparison alone would return b whenever a is
// NaN and so hide it.
double larger(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    return a > b ? a : b;
}

// The null check runs before the conversion, so a caller gets either a real object or the thrown
// TypeError, not a null atom.
Atom fieldAtom(MethodEnv* env, ScriptObject* object) {
    return objectAtom(present(env, object));
}

// B1.2.1: a press on the ball itself raises the drag notice on the far side of the screen.
void raiseDragNotice(const Names& names, MovieClipObject* self, ScriptObject* locals) {
    MethodEnv* env = names.env;
    // Half the side of the square tested around the pointer below, so the hit area is a box and
    // not a circle.
    Locals::set_touchrad(locals, 40);
    const Atom ball = names.get(fieldAtom(env, Self::get_private_masked(self)), multinames::ball02);
    // The point (0, 0) in the ball clip's own coordinates; localToGlobal turns it into the place
    // of the clip's origin on the stage.
    ScriptObject* origin =
        constructBlockClass(env->toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Point::classIndex,
                            {intToAtom(0), intToAtom(0)});
    const Multiname toGlobal = bodies::poolName(env, multinames::localToGlobal);
    // The receiver takes the first slot and counts as an argument, hence the count of 2 for a call
    // with one parameter.
    Atom arguments[] = {ball, origin->toAtom()};
    const Atom point = aotCallProperty(names.frame, &toGlobal, 2, arguments);
    ClassClosure* pointClass = apiClass(env->toplevel(), abcblock::Api::vantor_geom_Point::classIndex);
    Locals::set_globalPos(locals,
                          atomObject(env->toplevel()->coerce(point, pointClass->ivtable()->traits())));
    const Atom position = objectAtom(present(env, Locals::get_globalPos(locals)));
    const double x = names.number(position, multinames::x);
    const double y = names.number(position, multinames::y);
    const double radius = Locals::get_touchrad(locals);
    const double mouseX = Display::call_get_mouseX(self);
    const double mouseY = Display::call_get_mouseY(self);
    // The edges are excluded: with a radius of 40 and the pointer at 330, a ball at 300 is inside
    // (300 > 290), but with the pointer at 340 it is not (300 > 300 fails). Leaving here changes
    // neither the notice field nor the count.
    if (!(x > mouseX - radius && x < mouseX + radius && y > mouseY - radius && y < mouseY + radius)) return;
    const Atom noticeClass = globalValue(env, multinames::DragNotice);
    Atom receiver[] = {noticeClass};
    ClassClosure* clipClass = apiClass(env->toplevel(), abcblock::Api::vantor_display_MovieClip::classIndex);
    // Once this field is set, the caller's test for an existing notice keeps a second one from
    // being built while it stays set.
    Self::set_private_dragnotice(
        self, atomObject(env->toplevel()->coerce(aotConstruct(names.frame, noticeClass, 1, receiver),
                                                 clipClass->ivtable()->traits())));
    auto* notice = static_cast<DisplayObject*>(present(env, Self::get_private_dragnotice(self)));
    Locals::set_adjust(locals, 0);
    if (!Self::call_Oniphone(self)) Locals::set_adjust(locals, 50);
    auto* stage = static_cast<StageObject*>(present(env, Display::call_get_stage(self)));
    // Half the screen's width in the game's own units: the full width is scaled by the ratio of
    // the original height to the real height. With an original height of 600, a 1000 by 500 screen
    // gives 1000 * 1.2 * 0.5 = 600.
    const double halfScreen =
        double(Screen::call_get_fullScreenWidth(stage)) *
        (Self::get_private_originalheight(self) / double(Screen::call_get_fullScreenHeight(stage))) * 0.5;
    // A ball in the right half puts the notice at the left, at 57 or 107, and otherwise it goes to
    // the right, at 687 or 637. The inner value of each pair is the one used when Oniphone is
    // false.
    Display::call_set_x(notice,
                        x > halfScreen ? 57 + Locals::get_adjust(locals) : 687 - Locals::get_adjust(locals));
    Display::call_set_y(notice, 325);
    Display::call_set_scaleX(notice, Self::call_Oniphone(self) ? 2.5 : 1.25);
    Display::call_set_scaleY(notice, Display::call_get_scaleX(notice));
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_addChild(
        static_cast<ContainerObject*>(present(env, Self::get_private_UI(self))), notice);
    // Reading the method as a property of self gives a closure bound to self, which is what the
    // listener needs as its handler.
    const Atom acknowledge = property(names.frame, env, multinames::DragNoticeAcknowledge, self->toAtom());
    abcblock::Api::vantor_events_EventDispatcher::instance::call_addEventListener(
        static_cast<EventDispatcherObject*>(static_cast<ScriptObject*>(notice)),
        bodies::poolString(env, strings::mouseDown), atomObject(acknowledge), false, 0, true);
    Self::call_private_InfoSound(self);
    Self::call_private_Untouch(self);
    // Counted only after a notice has really gone up, so presses that miss the ball do not use up
    // the two showings the caller allows.
    Self::set_private_showndragnotice(self, Self::get_private_showndragnotice(self) + 1);
}

// B1.2.2: the finger gauge grows after 200 ms of the press and closes as the drag nears
// the strength that strikes.
void showGauge(const Names& names, MovieClipObject* self, ScriptObject* locals) {
    MethodEnv* env = names.env;
    // This throws when the field is null, so the pointer cast on the next line needs no check of
    // its own.
    const Atom gauge = fieldAtom(env, Self::get_private_fingernotice(self));
    auto* notice = static_cast<DisplayObject*>(Self::get_private_fingernotice(self));
    // A hidden notice marks the start of a new showing, so the scale begins again from 0 and grows
    // from there.
    if (!Display::call_get_visible(notice)) {
        names.call(gauge, multinames::gotoAndStop, intToAtom(2));
        Display::call_set_visible(notice, true);
        Self::set_private_fingerscale(self, 0);
    }
    // Each pass covers a fifth of the gap that is left: toward 0.7 from 0, fingerscale goes 0.14,
    // 0.252, 0.3416. Only the field moves here, while the stopping test reads the clip's actual
    // scaleX.
    if (std::fabs(Display::call_get_scaleX(notice) - Self::get_private_fingertarg(self)) > 0.01 &&
        double(Self::get_private_aimstopwatch(self)) < double(Self::get_private_syncTimer(self)) - 200) {
        Self::set_private_fingerscale(
            self, Self::get_private_fingerscale(self) +
                      (Self::get_private_fingertarg(self) - Self::get_private_fingerscale(self)) * 0.2);
    }
    // Set after the step above, so that step works with the target left by the previous pass.
    Self::set_private_fingertarg(self, 0.7);
    const Atom first = names.get(gauge, multinames::gauge1);
    // fdisconv is measured before the pull back of fingerdist is taken off, so the drag that
    // reaches minim is about the sum of both. With 5 and 7, no drag puts the mark at 22, a drag of
    // 6 at 11 and a drag of 12 at 0.
    names.setNumber(first, multinames::x,
                    22 - 22 * Locals::get_fdisconv(locals) /
                             (double(Self::get_private_fingerdist(self)) + Self::get_private_minim(self)));
    // The second mark mirrors the first, and the line between them shrinks with it: a mark at 22
    // gives the line a scale of 0.44.
    names.setNumber(names.get(gauge, multinames::gauge2), multinames::x, -names.number(first, multinames::x));
    names.setNumber(names.get(gauge, multinames::gaugeline), multinames::scaleX,
                    names.number(first, multinames::x) * 0.02);
}

// B3: both arrows at the ball, turned to the aim and sized by the strength.
void placeArrows(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    ClassClosure* clipClass = apiClass(env->toplevel(), abcblock::Api::vantor_display_MovieClip::classIndex);
    const double power = Self::get_private_pow(self);
    const double soft = Self::get_private_disoft(self);
    // The loop counts in a field of Main, not in a local, so the field is left at 3 afterwards,
    // and code called from the loop body must not write it.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 2;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        String* name = aotConcatStrings(names.frame, bodies::poolString(env, strings::arrowName),
                                        env->core()->intToString(Self::get_private_a(self)));
        DisplayObject* child =
            abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_getChildByName(self, name);
        const Atom arrowAtom = env->toplevel()->coerce(objectAtom(child), clipClass->ivtable()->traits());
        auto* arrow = static_cast<MovieClipObject*>(atomObject(arrowAtom));
        // Dividing by the counter lifts the first arrow by the whole of hov and the second by
        // half: a hov of 10 puts them 10 and 5 above the ball's screen point.
        Self::call_private_SetMovieclipTransform(
            self, arrow, Self::get_private_xpn(self),
            Self::get_private_ypn(self) - double(Self::get_private_hov(self)) / Self::get_private_a(self),
            true, 1);
        // This multiplies whatever scaleY the arrow has by now, so it belongs after the transform
        // call and must run once per pass.
        Display::call_set_scaleY(arrow, Display::call_get_scaleY(arrow) * Self::get_private_yscale(self));
        const Atom tip = names.get(arrowAtom, multinames::Atip);
        // The turn goes on the inner tip and the yscale squash on the outer arrow. The squash
        // therefore applies to the already turned shape, which makes it lie in the ground plane at
        // every angle.
        names.setNumber(tip, multinames::rotation, Self::get_private_arot(self));
        const Atom point = names.get(tip, multinames::Apoint);
        // Eases back to 1 by 15% of the gap per pass. After aimAndStrike sets it to 2, it goes
        // 1.85, 1.7225 and so on, which gives a short pulse.
        names.setNumber(
            point, multinames::scaleY,
            names.number(point, multinames::scaleY) + (1 - names.number(point, multinames::scaleY)) * 0.15);
        // The second term carries the pulse into the width: a scaleY of 1.85 gives 4.4, settling
        // to 1. The first term overtakes that resting width only when the smoothed strength passes
        // about 41.7; at 100 it gives 1.7.
        names.setNumber(
            point, multinames::scaleX,
            larger((soft * 1.2 + 50) * 0.01, (names.number(point, multinames::scaleY) - 1) * 4 + 1));
        // The same strict comparison decides the strike, so a hidden tip tells the player that
        // letting go now would not hit the ball.
        names.set(tip, multinames::visible, power > Self::get_private_minim(self) ? kTrueAtom : kFalseAtom);
        const Atom stick = names.get(tip, multinames::Astick);
        names.setNumber(stick, multinames::scaleY, (soft - 17) * 0.01);
        names.setNumber(stick, multinames::scaleX, (soft * 2.2 + 10) * 0.01);
        // Strength as a share of its cap of 1.25 * maxpower, on a scale of 100, with the fraction
        // cut off: half the cap lands at about frame 50.
        names.call(stick, multinames::gotoAndStop,
                   intToAtom(aotDoubleToInt(100.0 / Self::get_private_maxpower(self) / 1.25 * power)));
        Display::call_set_visible(arrow, true);
    }
}

}  // namespace

// The order of the sections matters: the vector and strength are worked out first, then the aim
// state is chosen from them, and the release at the end strikes with the values of this same pass.
void aimAndStrike(MethodFrame* frame, MovieClipObject* self, ScriptObject* locals, MethodEnv* env) {
    const Names names{frame, env};
    const double xpn = Self::get_private_xpn(self);
    const double ypn = Self::get_private_ypn(self);
    const double yscale = Self::get_private_yscale(self);
    const double fingerdist = Self::get_private_fingerdist(self);
    const double maxpower = Self::get_private_maxpower(self);
    const double minim = Self::get_private_minim(self);
    // A. The aim vector.
    Self::set_private_xd(self, Self::get_private_xm(self) - xpn);
    Self::set_private_yd(self, Self::get_private_ym(self) - ypn);
    double xd = Self::get_private_xd(self);
    double yd = Self::get_private_yd(self);
    Self::set_private_fdis(self, std::sqrt(xd * xd + yd * yd));
    Locals::set_fdisconv(locals, std::sqrt(xd * xd + yd * yd / yscale));
    // Taking at least fingerdist as the divisor avoids dividing by zero for a drag of no length,
    // and keeps the pull back from overshooting the ball. A drag of (30, 40) with fingerdist 5 is
    // pulled back by (3, 4); a drag of (3, 0) is pulled back by all of itself.
    Self::set_private_dis(self, larger(fingerdist, Self::get_private_fdis(self)));
    Self::set_private_xd(self, xd / Self::get_private_dis(self) * fingerdist);
    Self::set_private_yd(self, yd / Self::get_private_dis(self) * fingerdist);
    // The aim point is cut to whole units, toward zero, and everything below is measured from this
    // cut point.
    Self::set_private_xmp(self, aotDoubleToInt(Self::get_private_xm(self) - Self::get_private_xd(self)));
    Self::set_private_ymp(self, aotDoubleToInt(Self::get_private_ym(self) - Self::get_private_yd(self)));
    const double dx = Self::get_private_xmp(self) - xpn;
    const double dy = (Self::get_private_ymp(self) - ypn) / yscale;
    // From screen to ground: the vertical part was stretched by 1 / yscale, so 10 units at a
    // yscale of 0.5 count as 20. The offset is then turned by the mcos and msin pair and laid from
    // the ball's ground position.
    Self::set_private_mxmp(self, dx * Self::get_private_mcos(self) - dy * Self::get_private_msin(self) +
                                     Self::get_private_xp(self));
    Self::set_private_mymp(self, dx * Self::get_private_msin(self) + dy * Self::get_private_mcos(self) +
                                     Self::get_private_yp(self));
    // The two fields are reused: from here they hold the ball to aim point offset, no longer the
    // pull back.
    Self::set_private_xd(self, Self::get_private_xmp(self) - xpn);
    Self::set_private_yd(self, Self::get_private_ymp(self) - ypn);
    xd = Self::get_private_xd(self);
    yd = Self::get_private_yd(self);
    Self::set_private_disflat(self, std::sqrt(xd * xd + yd * yd));
    // The sign is turned as well as the scale undone, so an aim point above the ball on the screen
    // gives a positive value, as the angle below expects.
    Self::set_private_yd(self, (ypn - Self::get_private_ymp(self)) / yscale);
    yd = Self::get_private_yd(self);
    Self::set_private_dis(self, std::sqrt(xd * xd + yd * yd));
    const double dis = Self::get_private_dis(self);
    // The mean of the screen and ground lengths decides: 200 and 300 give 250 and drop the aim.
    // The branch below then already takes the not aiming side in this pass, and aiming can resume
    // only with a screen length under 120.
    if ((Self::get_private_disflat(self) + dis) * 0.5 > 240) Self::set_private_aim(self, 0);
    // Only the ground vector is cut to maxpower; the strength shown by the arrows stops at 1.25 *
    // maxpower. With maxpower 120, a distance of 200 scales the offset by 0.6 and shows 150.
    if (dis > 1.25 * maxpower) {
        Self::set_private_mxmp(self,
                               (Self::get_private_mxmp(self) - Self::get_private_xp(self)) / dis * maxpower +
                                   Self::get_private_xp(self));
        Self::set_private_mymp(self,
                               (Self::get_private_mymp(self) - Self::get_private_yp(self)) / dis * maxpower +
                                   Self::get_private_yp(self));
        Self::set_private_pow(self, 1.25 * maxpower);
    } else {
        Self::set_private_pow(self, dis);
    }
    // With x given first, the angle runs clockwise from straight up: an aim point above the ball
    // gives 0, one to its right gives 90.
    Self::set_private_arotarg(self, scriptRound(std::atan2(xd, yd) * 180 / M_PI));
    const double target = Self::get_private_arotarg(self);
    const double arot = Self::get_private_arot(self);
    // Half the gap is closed per pass, by the shorter way round. From 170 to -170 the plain
    // difference is -340, so 360 is added and the step is +10, to 180, not a swing back through 0.
    if (std::fabs(target - arot) < 180)
        Self::set_private_arot(self, arot + (target - arot) * 0.5);
    else if (target < arot)
        Self::set_private_arot(self, Self::call_private_wrapvalue(self, arot + (target + 360 - arot) * 0.5));
    else
        Self::set_private_arot(self, Self::call_private_wrapvalue(self, arot + (target - 360 - arot) * 0.5));
    // A smoothed strength for drawing only; the strike does not use it. From 1 toward 101 it goes
    // 41, then 65.
    Self::set_private_disoft(self, Self::get_private_disoft(self) +
                                       (Self::get_private_pow(self) - Self::get_private_disoft(self)) * 0.4);

    auto* notice = static_cast<DisplayObject*>(present(env, Self::get_private_fingernotice(self)));
    auto* locator = static_cast<DisplayObject*>(present(env, Self::get_private_locator(self)));
    // Here 1 means aiming. Both 0, a dropped aim, and 2, a stroke just made, take the other
    // branch.
    if (Self::get_private_aim(self) == 1) {
        // B. Aiming.
        if (Self::get_private_pow(self) <= minim) {
            Self::set_private_fingernoticex(self, xpn);
            Self::set_private_fingernoticey(self, ypn - 60);
            if (Self::get_private_mouseb(self) != 0) {
                // The gauge call after this runs in the same pass even when the notice has gone up
                // and dropped the press, since mouseb is not read again.
                if (Self::get_private_showndragnotice(self) < 2 && !Self::get_private_dragnotice(self) &&
                    Self::get_private_mousehold(self) == 1)
                    raiseDragNotice(names, self, locals);
                showGauge(names, self, locals);
            }
        } else if (Display::call_get_visible(notice)) {
            // The notice's visibility doubles as the marker for the moment the strength passes
            // minim: once hidden, this block is skipped, so the arrows' pulse starts once per
            // crossing and not in each pass.
            Display::call_set_visible(notice, false);
            Self::set_private_fingerscale(self, 0);
            for (ScriptObject* arrow : {Self::get_private_arrow01(self), Self::get_private_arrow02(self)})
                names.setNumber(
                    names.get(names.get(fieldAtom(env, arrow), multinames::Atip), multinames::Apoint),
                    multinames::scaleY, 2);
        }
        placeArrows(names, self);
        Display::call_set_visible(locator, false);
    } else {
        // N. Not aiming.
        Display::call_set_visible(notice, false);
        Self::set_private_fingerscale(self, 0);
        // A hidden locator means this is the first pass after aiming, so the arrows are hidden and
        // the stroke animation restarted once. Doing it in each pass would hold the animation at
        // its start.
        if (!Display::call_get_visible(locator)) {
            Display::call_set_visible(
                static_cast<DisplayObject*>(present(env, Self::get_private_arrow01(self))), false);
            Display::call_set_visible(
                static_cast<DisplayObject*>(present(env, Self::get_private_arrow02(self))), false);
            Self::set_private_locatorx(self, xpn);
            Self::set_private_locatory(self, ypn - Self::get_private_hov(self));
            Display::call_set_visible(locator, true);
            names.call(names.get(locator->toAtom(), multinames::stroketab), multinames::gotoAndPlay,
                       intToAtom(1));
        }
        if (Self::get_private_mouseb(self) != 0 && !Self::get_private_overtab(self) &&
            Self::get_private_disflat(self) < 120 && Self::get_private_popup(self) == 0) {
            // The aiming branch has already been passed over, so the arrows first appear in the
            // next pass. Starting the smoothed strength at 1 lets them grow from small and not
            // from the last stroke's size.
            Self::set_private_aim(self, 1);
            Self::set_private_disoft(self, 1);
        }
    }
    // S. Release and stroke.
    names.call(names.get(locator->toAtom(), multinames::num), multinames::gotoAndStop,
               intToAtom(Self::get_private_stroke(self) + 2));
    const int32_t clock = Self::get_private_syncTimer(self);
    // The button is up while lmb still holds 1. The clock is widened to double before 90 is added,
    // so the sum cannot wrap. A later release that is too weak meets neither this branch nor the
    // one below, and aim stays at 1.
    if (Self::get_private_mouseb(self) == 0 && Self::get_private_lmb(self) == 1 &&
        Self::get_private_aim(self) == 1 &&
        double(clock) > double(Self::get_private_aimstopwatch(self)) + 90 &&
        Self::get_private_pow(self) > minim) {
        Self::set_private_md(self, 1);
        Self::set_private_aim(self, 2);
        Self::set_private_xm(self, 0);
        Self::set_private_ym(self, 0);
        Self::set_private_ptime(self, clock);
        // Restarting the stopwatch also means that passes in the next 90 ms take the branch below,
        // which lays the drag point on the ball.
        Self::set_private_aimstopwatch(self, clock);
        const double hit = Self::get_private_hitstrength(self);
        // Ball minus aim point, so the ball leaves the opposite way: an aim point 60 to the right
        // with a hitstrength of 0.1 gives -6.
        Self::set_private_xv(self, (Self::get_private_xp(self) - Self::get_private_mxmp(self)) * hit);
        Self::set_private_yv(self, (Self::get_private_yp(self) - Self::get_private_mymp(self)) * hit);
        Self::set_private_stroke(self, Self::get_private_stroke(self) + 1);
        const double xv = Self::get_private_xv(self);
        const double yv = Self::get_private_yv(self);
        Self::set_private_vol(self, std::sqrt(xv * xv + yv * yv) * 0.015);
        if (Self::get_private_vol(self) > 1) Self::set_private_vol(self, 1);
        // The putt plays at full loudness; vol is kept as the stroke computed it.
        abcblock::SFX::SFX::statics::call_playSound(soundPlayer(env), bodies::poolString(env, strings::putt1),
                                                    0, 1, 0, Self::get_private_ballpan(self), 0);
        // The position and floor the stroke was played from are stored before the new velocity has
        // moved the ball.
        Self::set_private_pxp(self, Self::get_private_xp(self));
        Self::set_private_pyp(self, Self::get_private_yp(self));
        Self::set_private_pzp(self, Self::get_private_zp(self));
        Self::set_private_pcfloor(self, aotDoubleToInt(Self::get_private_cfloor(self)));
        Self::call_RemoveDragNotice(self);
    } else if (double(clock) <= double(Self::get_private_aimstopwatch(self)) + 90) {
        // With the drag point on the ball, the drag vector starts from zero in the next pass
        // unless input moves the point again, so a quick tap builds up no strength.
        Self::set_private_xm(self, xpn);
        Self::set_private_ym(self, ypn);
    }
}

// Also reached through raiseDragNotice. It uses nothing of the instance and returns undefined, as
// a script method without a result does.
Atom Main_instance_private_InfoSound(MovieClipObject*, MethodEnv* env) {
    abcblock::SFX::SFX::statics::call_playSound(soundPlayer(env), bodies::poolString(env, strings::info), 0,
                                                0.4, 0, 0, 0);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
