// The lifts and the course clock.
//
// A lift is a platform that carries the ball from its floor to the one above. Its height
// over the floor's base, 0 to 100, is `zlift[floor][slot][0]`. Its zone (the child
// "liftNN" of the floor clip's `temps`) puts a ball standing in it on the platform at the
// lift's height, and its wall (the same child of the border clip's `temps`) fences the
// platform while it stands 5 units or more above the ball; both show frame 1 then and
// frame 2 otherwise. In every pass of play the frame loop turns the clock's hands to the
// player's game time, draws each lift's picture at its height and moves the lift along a
// bell: a lift rises while the ball rides it and sinks back once it is left, three
// scenery lifts keep their height unless their holes move them.

#include <algorithm>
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
#include "game/main/MainLifts.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

namespace LiftSounds = abcblock::SFX::SFX::statics;

// The row of `zlift` of lift `slot` on `floor`; its entry 0 is the lift's height.
Atom liftRow(MethodFrame* frame, MovieClipObject* self, int32_t floor, int32_t slot) {
    return entry(frame, entry(frame, objectAtom(Self::get_private_zlift(self)), floor), slot);
}

double liftHeight(MethodFrame* frame, MovieClipObject* self, int32_t floor, int32_t slot) {
    return aotToNumber(frame, entry(frame, liftRow(frame, self, floor, slot), 0));
}

void setLiftHeight(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t floor, int32_t slot,
                   double height) {
    setEntry(frame, liftRow(frame, self, floor, slot), 0, number(env, height));
}

// The two-digit name "lev" + floor or "lift" + slot, as the frame loop builds it from a
// one-digit number.
String* numberedName(MethodFrame* frame, MethodEnv* env, uint32_t prefix, int32_t number) {
    return aotConcatStrings(frame, bodies::poolString(env, prefix), env->core()->intToString(number));
}

// The picture of lift (floor, slot) where it is not the background's "lift0F0S": the
// named children leading to it from the background.
struct LiftPicture {
    int32_t floor, slot;
    uint32_t path[3];
    int32_t length;
};
const LiftPicture kLiftPictures[] = {
    {2, 1, {multinames::aztecmove, multinames::aztec, multinames::aztec_lift01}, 3},
    {2, 2, {multinames::aztecmove, multinames::aztec, multinames::aztec_lift02}, 3},
    {6, 1, {multinames::citymove, multinames::city, multinames::city_lift01}, 3},
    {7, 1, {multinames::citymove, multinames::city, multinames::city_lift02}, 3},
    {7, 2, {multinames::rocketstuff, multinames::rocketlift1}, 2},
    {8, 1, {multinames::quirenwater, multinames::quiren_lift01}, 2},
    {8, 2, {multinames::rocketstuff, multinames::rocketlift2}, 2},
};

ScriptObject* liftPicture(const Names& names, MovieClipObject* self, int32_t floor, int32_t slot) {
    const Atom background = objectAtom(present(names.env, Self::get_private_gamebg(self)));
    for (const LiftPicture& picture : kLiftPictures) {
        if (picture.floor != floor || picture.slot != slot) continue;
        Atom held = background;
        for (int32_t k = 0; k < picture.length; ++k) held = names.get(held, picture.path[k]);
        return asMovieClip(names.env, held);
    }
    String* name =
        aotConcatStrings(names.frame, numberedName(names.frame, names.env, strings::liftPrefix, floor),
                         aotConcatStrings(names.frame, bodies::poolString(names.env, strings::zero),
                                          names.env->core()->intToString(slot)));
    return asMovieClip(names.env, childNamed(names.frame, names.env, background, name));
}

bool isLift(int32_t floor, int32_t slot, int32_t wantedFloor, int32_t wantedSlot) {
    return floor == wantedFloor && slot == wantedSlot;
}

// Whether lift (a, b) rises in this pass: while it is ridden, and the two city lifts on
// their own on the holes that move them.
bool liftRises(MovieClipObject* self, MethodFrame* frame, int32_t a, int32_t b) {
    const int32_t hole = Self::get_private_hole(self);
    if (Self::get_private_onlift(self) == 10 * a + b) return true;
    if (isLift(a, b, 6, 1) && hole < Self::get_private_e_city1(self) &&
        aotToNumber(frame, entry(frame, objectAtom(Self::get_private_stages(self)),
                                 Self::get_private_e_aztec(self))) > 0)
        return true;
    return isLift(a, b, 7, 1) && hole == Self::get_private_e_city1(self) &&
           Self::get_private_cfloor(self) == 6 && Self::get_private_elev(self) == 0 &&
           !Self::get_private_holestart(self);
}

// Whether a lift that does not rise sinks: every ordinary lift, the three scenery lifts
// only on the holes that lower them.
bool liftSinks(MovieClipObject* self, MethodFrame* frame, int32_t a, int32_t b) {
    const bool special = isLift(a, b, 6, 1) || isLift(a, b, 7, 1) || isLift(a, b, 8, 1);
    if (!special) return true;
    const int32_t hole = Self::get_private_hole(self);
    const bool started = Self::get_private_holestart(self);
    if (isLift(a, b, 8, 1) && hole >= Self::get_private_e_escher(self) && !started) return true;
    if (isLift(a, b, 6, 1) && hole >= Self::get_private_e_city1(self) && !started) return true;
    if (!isLift(a, b, 7, 1) || hole != Self::get_private_e_city1(self)) return false;
    const double cfloor = Self::get_private_cfloor(self);
    return (liftHeight(frame, self, 6, 1) > 0 && Self::get_private_elev(self) > 0) || cfloor == 7 ||
           cfloor == 9;
}

// Lift (a, b) of the fields `a` and `b`: its picture drawn at its height, then its move.
void moveLift(const Names& names, MovieClipObject* self) {
    MethodFrame* frame = names.frame;
    MethodEnv* env = names.env;
    const int32_t a = Self::get_private_a(self), b = Self::get_private_b(self);
    const Atom floorClip = childNamed(frame, env, objectAtom(present(env, Self::get_private_levs(self))),
                                      numberedName(frame, env, strings::levPrefix, a));
    Self::set_private_clip1(self, asMovieClip(env, floorClip));
    const Atom temps = names.get(objectAtom(Self::get_private_clip1(self)), multinames::temps);
    if (!aotToBoolean(frame, temps)) return;
    Self::set_private_clip1(
        self,
        asMovieClip(env, childNamed(frame, env, temps, numberedName(frame, env, strings::liftPrefix, b))));
    Self::set_private_clip2(self, liftPicture(names, self, a, b));
    ScriptObject* picture = Self::get_private_clip2(self);
    if (isLift(a, b, 8, 1) && picture) {
        // The picture of this lift runs its own animation while it is up.
        const double height = liftHeight(frame, self, 8, 1);
        if (height >= 1 && names.number(objectAtom(picture), multinames::currentFrame) == 1)
            names.call(objectAtom(picture), multinames::gotoAndPlay, intToAtom(2));
        if (height < 1) names.call(objectAtom(picture), multinames::gotoAndStop, intToAtom(1));
    }
    auto* marker = static_cast<DisplayObject*>(Self::get_private_clip1(self));
    if (!picture || !marker) return;
    const double z = (a - 1) * 100 + liftHeight(frame, self, a, b);
    const double mx = Display::call_get_x(marker), my = Display::call_get_y(marker);
    const double cos = Self::get_private_cos(self), sin = Self::get_private_sin(self);
    auto* shown = static_cast<DisplayObject*>(picture);
    Display::call_set_x(
        shown, mx * cos - my * sin + Self::get_private_xworld(self) + Self::get_private_xscreen(self));
    Display::call_set_y(shown, (mx * sin + my * cos) * Self::get_private_yscale(self) -
                                   z * Self::get_private_zgap(self) + Self::get_private_yworld(self) +
                                   Self::get_private_yscreen(self));
    const double h = liftHeight(frame, self, a, b);
    const double bell = std::sin(h * 0.01 * 180 * M_PI / 180);
    if (liftRises(self, frame, a, b)) {
        if (h == 0) Self::call_private_liftsounds(self);
        setLiftHeight(frame, self, env, a, b, h + bell * Self::get_private_liftspeed(self) + 0.05);
    } else if (liftSinks(self, frame, a, b)) {
        if (h >= 100) Self::call_private_liftsounds(self);
        setLiftHeight(frame, self, env, a, b, h - (bell * 4 + 0.05));
    }
    setLiftHeight(frame, self, env, a, b, std::max(std::min(liftHeight(frame, self, a, b), 100.0), 0.0));
}

}  // namespace

Atom childNamed(MethodFrame* frame, MethodEnv* env, Atom holder, String* name) {
    const Multiname byName = bodies::poolName(env, multinames::getChildByName);
    Atom arguments[] = {holder, name ? stringToAtom(name) : kNullObjectAtom};
    return aotCallProperty(frame, &byName, 2, arguments);
}

void moveClockAndLifts(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    if (Self::get_private_secs(self) != Self::get_private_lsecs(self)) {
        Self::set_private_lsecs(self, Self::get_private_secs(self));
        Atom clock = objectAtom(present(env, Self::get_private_gamebg(self)));
        for (uint32_t name : {multinames::citymove, multinames::city, multinames::clock})
            clock = names.get(clock, name);
        // The hands turn by the totals, on past a whole turn.
        const struct {
            uint32_t hand;
            int32_t count;
        } hands[] = {{multinames::arm1, Self::get_private_secs(self)},
                     {multinames::arm2, Self::get_private_mins(self)},
                     {multinames::arm3, Self::get_private_hours(self)}};
        for (const auto& hand : hands)
            names.setNumber(names.get(clock, hand.hand), multinames::rotation, 6.0 * hand.count);
    }
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= Self::get_private_ltot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        for (Self::set_private_b(self, 1); Self::get_private_b(self) <= Self::get_private_lifttot(self);
             Self::set_private_b(self, Self::get_private_b(self) + 1))
            moveLift(names, self);
}

Atom Main_instance_private_lift(MovieClipObject* self, String* p_flev, String* p_flift, double p_fspeed,
                                MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    Self::set_private_liftspeed(self, p_fspeed);
    const Atom levs = objectAtom(present(env, Self::get_private_levs(self)));
    String* floorName = aotConcatStrings(frame, bodies::poolString(env, strings::levName), p_flev);
    String* liftName = aotConcatStrings(frame, bodies::poolString(env, strings::liftName), p_flift);
    auto liftClip = [&](String* holderName) {
        const Atom holder = objectAtom(asMovieClip(env, childNamed(frame, env, levs, holderName)));
        const Atom temps = objectAtom(
            asMovieClip(env, childNamed(frame, env, holder, bodies::poolString(env, strings::tempsName))));
        return asMovieClip(env, childNamed(frame, env, temps, liftName));
    };
    Self::set_private_clip2(
        self, liftClip(aotConcatStrings(frame, floorName, bodies::poolString(env, strings::border))));
    Self::set_private_clip3(self, liftClip(floorName));
    auto integer = [&](String* text) {
        return aotDoubleToInt(aotToNumber(frame, text ? stringToAtom(text) : kNullObjectAtom));
    };
    const int32_t a = integer(p_flev), b = integer(p_flift);
    Self::set_private_a(self, a);
    Self::set_private_b(self, b);
    if (holdsTheBallsPoint(frame, self, env, objectAtom(Self::get_private_clip3(self))) &&
        Self::get_private_md(self) != 2) {
        Self::set_private_onlift(self, aotDoubleToInt(double(a) * 10 + b));
        Self::set_private_elev(self, liftHeight(frame, self, a, b));
        if (Self::get_private_hole(self) == Self::get_private_e_aztec(self) && p_flift &&
            p_flift->equalsLatin1("02")) {
            // The first ride on the temple's second lift sets off the tongue once.
            Atom tongue = levs;
            for (uint32_t name : {multinames::lev03, multinames::floor, multinames::tongue})
                tongue = names.get(tongue, name);
            if (names.number(tongue, multinames::height) != 81) {
                names.setNumber(tongue, multinames::height, 81);
                Atom scenery = objectAtom(present(env, Self::get_private_gamebg(self)));
                for (uint32_t name : {multinames::citymove, multinames::city, multinames::tonguemove})
                    scenery = names.get(scenery, name);
                names.call(scenery, multinames::gotoAndPlay, intToAtom(2));
            }
        }
    }
    // The platform fences the ball off while it stands 5 units or more above it, unless
    // the ball rides it.
    const double h = liftHeight(frame, self, a, b);
    const double above = Self::get_private_zp(self) - (Self::get_private_cfloor(self) - 1) * 100 + 5;
    const Atom shown = intToAtom(h < above || Self::get_private_onlift(self) == a * 10 + b ? 2 : 1);
    names.call(objectAtom(Self::get_private_clip3(self)), multinames::gotoAndStop, shown);
    names.call(objectAtom(Self::get_private_clip2(self)), multinames::gotoAndStop, shown);
    if (Self::get_private_elev(self) > 95) Self::call_private_elevThresh(self);
    return kUndefinedAtom;
}

// The start and stop sound of lift (a, b), panned to the left; most lifts are silent.
Atom Main_instance_private_liftsounds(MovieClipObject* self, MethodEnv* env) {
    const struct {
        int32_t floor, slot;
        uint32_t sound;
        double volume;
    } sounds[] = {
        {2, 1, strings::stonelift1, 0.4}, {2, 2, strings::stonelift1, 0.4}, {7, 1, strings::emotor1, 0.3},
        {8, 1, strings::whale, 0.3},      {6, 1, strings::bridge, 0.3},     {7, 2, strings::tubelift, 0.5},
        {8, 2, strings::tubelift, 0.5},
    };
    const int32_t a = Self::get_private_a(self), b = Self::get_private_b(self);
    for (const auto& sound : sounds) {
        if (!isLift(a, b, sound.floor, sound.slot)) continue;
        LiftSounds::call_playSound(soundPlayer(env), bodies::poolString(env, sound.sound), 0, sound.volume, 0,
                                   -0.8, 0);
        break;
    }
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
