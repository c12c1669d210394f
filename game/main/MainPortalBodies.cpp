// Portals, the stones of floor 5 and the bones: course elements that set off an event
// while the ball's centre lies in their zone, a clip among the floor clip's `ramps`.
//
// A portal takes the ball out of play with a burst of light: the ball waits, hidden, and
// comes back 400 ms later at the portal's exit, on its floor, thrown up at 4 with the
// share of its speed the portal keeps along the exit's direction. Floor 5 is fenced by a
// field that is itself such a portal; touching its five stones switches the field off and
// lifts the ball over it, and the portal of floor 6 that leads there sets the stones and
// the field back. A bone sounds its note once each time the ball reaches it from another.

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

namespace PortalSounds = abcblock::SFX::SFX::statics;

// levs.lev05.ramps: the stones and the field of floor 5.
Atom stoneFloorRamps(const Names& names, MovieClipObject* self) {
    const Atom levs = objectAtom(present(names.env, Self::get_private_levs(self)));
    return names.get(names.get(levs, multinames::lev05), multinames::ramps);
}

// The glow of stone `number` in the background, MovieClip(gamebg.getChildByName(...)).
ScriptObject* stoneGlow(const Names& names, MovieClipObject* self, int32_t number) {
    String* name = aotConcatStrings(names.frame, bodies::poolString(names.env, strings::stoneglow),
                                    names.env->core()->intToString(number));
    return asMovieClip(names.env,
                       childNamed(names.frame, names.env,
                                  objectAtom(present(names.env, Self::get_private_gamebg(self))), name));
}

void playBallSound(MethodEnv* env, MovieClipObject* self, String* name, double volume) {
    PortalSounds::call_playSound(soundPlayer(env), name, 0, volume, 0, Self::get_private_ballpan(self), 0);
}

// The field of floor 5 on (frame 1 of its zone, its picture shown) or off.
void showField(const Names& names, MovieClipObject* self, bool on) {
    names.call(names.get(stoneFloorRamps(names, self), multinames::portals), multinames::gotoAndStop,
               intToAtom(on ? 1 : 2));
    names.set(
        names.get(objectAtom(present(names.env, Self::get_private_gamebg(self))), multinames::stoneboundary),
        multinames::visible, on ? kTrueAtom : kFalseAtom);
}

}  // namespace

Atom Main_instance_private_portal(MovieClipObject* self, String* p_flev, String* p_fportal, int32_t p_fx,
                                  int32_t p_fy, int32_t p_fz, int32_t p_fcfloor, int32_t p_fangle,
                                  double p_finher, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fportal)) return kUndefinedAtom;
    const Names names{frame, env};
    // The burst of light where the ball is drawn.
    const Atom ball = names.get(objectAtom(present(env, Self::get_private_masked(self))), multinames::ball02);
    const double bx = names.number(ball, multinames::x), by = names.number(ball, multinames::y);
    ScriptObject* burst = Self::get_private_portalanim(self);
    Self::call_private_SetMovieclipTransform(self, static_cast<MovieClipObject*>(burst), bx, by, true, 1);
    names.call(objectAtom(present(env, burst)), multinames::gotoAndPlay, intToAtom(3));
    playBallSound(env, self, bodies::poolString(env, strings::portalsound), 0.2);
    // The exit the waiting ball comes back at.
    Self::set_private_ozp(self, p_fz);
    Self::set_private_oxp(self, p_fx);
    Self::set_private_oyp(self, p_fy);
    const double w = p_fangle * M_PI / 180;
    const double speed = Self::get_private_speed(self);
    Self::set_private_oxv(self, std::sin(w) * speed * 0.85 * p_finher);
    Self::set_private_oyv(self, std::cos(w) * speed * -0.85 * p_finher);
    Self::set_private_ozv(self, 4);
    Self::set_private_ocfloor(self, p_fcfloor);
    Self::set_private_time(self, double(Self::get_private_syncTimer(self)) + 400);
    Self::set_private_md(self, 2);
    if (!(p_flev && p_flev->equalsLatin1("lev06"))) return kUndefinedAtom;
    // The way into floor 5 sets its puzzle back.
    const Atom ramps = stoneFloorRamps(names, self);
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 5;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        Self::set_private_stones(self, 0);
        Self::set_private_clip1(self, stoneGlow(names, self, Self::get_private_a(self)));
        names.set(objectAtom(Self::get_private_clip1(self)), multinames::visible, kTrueAtom);
        String* stoneName = aotConcatStrings(frame, bodies::poolString(env, strings::stone0),
                                             env->core()->intToString(Self::get_private_a(self)));
        Self::set_private_clip1(self, asMovieClip(env, childNamed(frame, env, ramps, stoneName)));
        names.call(objectAtom(Self::get_private_clip1(self)), multinames::gotoAndStop, intToAtom(1));
    }
    showField(names, self, true);
    PortalSounds::call_stopSound(soundPlayer(env), 1);
    PortalSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::forcefield), 1, 0.25, -1,
                                 0.7, 0);
    return kUndefinedAtom;
}

// Every sub-step in the stone's zone counts a touch; the fifth switches the field off
// and lifts the ball over it.
Atom Main_instance_private_stone(MovieClipObject* self, String* p_flev, String* p_fstone, int32_t p_fid,
                                 MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fstone)) return kUndefinedAtom;
    const Names names{frame, env};
    names.call(objectAtom(present(env, Self::get_private_clip1(self))), multinames::gotoAndStop,
               intToAtom(2));
    Self::set_private_stones(self, Self::get_private_stones(self) + 1);
    playBallSound(env, self,
                  aotConcatStrings(frame, bodies::poolString(env, strings::stoneName),
                                   env->core()->intToString(Self::get_private_stones(self))),
                  0.6);
    Self::set_private_clip2(self, stoneGlow(names, self, p_fid));
    names.set(objectAtom(Self::get_private_clip2(self)), multinames::visible, kFalseAtom);
    if (Self::get_private_stones(self) != 5) return kUndefinedAtom;
    showField(names, self, false);
    PortalSounds::call_stopSound(soundPlayer(env), 1);
    Self::set_private_xp(self, 433);
    Self::set_private_yp(self, 38);
    Self::set_private_zp(self, Self::get_private_zp(self) + 80);
    Self::set_private_xv(self, 0);
    Self::set_private_yv(self, 0);
    Self::set_private_zv(self, 2);
    Self::set_private_lyp(self, Self::get_private_yp(self));
    Self::set_private_lxp(self, Self::get_private_xp(self));
    playBallSound(env, self, bodies::poolString(env, strings::deactivate), 0.4);
    return kUndefinedAtom;
}

Atom Main_instance_private_bones(MovieClipObject* self, String* p_flev, String* p_fbone, int32_t p_fsound,
                                 MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fbone) || Self::get_private_bone(self) == p_fsound)
        return kUndefinedAtom;
    playBallSound(env, self,
                  aotConcatStrings(frame, bodies::poolString(env, strings::boneSound),
                                   env->core()->intToString(p_fsound)),
                  0.5);
    Self::set_private_bone(self, p_fsound);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
