// The force and friction zones of the course. Each acts on the ball's velocity or on
// the sub-step's friction while the ball's centre lies in its zone, the shape of its
// clip among the floor clip's `ramps`, and does nothing outside it. A pull or push that
// builds up over a pass is split over its `its` sub-steps; the duct's push and a block's
// kick are whole in every sub-step. Channel 4 carries the wind that the hole's scenery
// keeps looping at volume 0: the duct and the marked belts only raise its volume while
// the ball is in their zone.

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
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

namespace ZoneSounds = abcblock::SFX::SFX::statics;

}  // namespace

// A pull of the same size everywhere in the zone toward its reference point, none within
// 3 units of it; the course's negative strengths pull inward.
Atom Main_instance_private_magnet(MovieClipObject* self, String* p_flev, String* p_fmag, double p_fpow,
                                  double p_fdamp, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fmag)) return kUndefinedAtom;
    auto* zone = static_cast<DisplayObject*>(present(env, Self::get_private_clip1(self)));
    Self::set_private_xx(self, Display::call_get_x(zone) - Self::get_private_xp(self));
    Self::set_private_yy(self, Display::call_get_y(zone) - Self::get_private_yp(self));
    const double xx = Self::get_private_xx(self), yy = Self::get_private_yy(self);
    Self::set_private_dis(self, std::sqrt(xx * xx + yy * yy));
    if (Self::get_private_dis(self) > 3) {
        const double dis = Self::get_private_dis(self);
        const double steps = Self::get_private_its(self);
        Self::set_private_xv(self, Self::get_private_xv(self) - (xx / dis) * p_fpow / steps);
        Self::set_private_yv(self, Self::get_private_yv(self) - (yy / dis) * p_fpow / steps);
    }
    Self::set_private_fric(self, p_fdamp);
    return kUndefinedAtom;
}

Atom Main_instance_private_damp(MovieClipObject* self, String* p_flev, String* p_fdamp, double p_ffric,
                                MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (ballInZoneOf(frame, self, env, p_flev, p_fdamp)) Self::set_private_fric(self, p_ffric);
    return kUndefinedAtom;
}

// A belt drives a ball on it (less than 5 units above its ground) along its axis; a ball
// in its zone is on a conveyor for the rest of the sub-step, in the air too. `fperc` has
// no effect.
Atom Main_instance_private_conveyor(MovieClipObject* self, String* p_flev, String* p_fconv, int32_t,
                                    int32_t p_fdir, String* p_faxis, int32_t p_fair, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fconv)) return kUndefinedAtom;
    Self::set_private_onconv(self, true);
    const double ground = Self::get_private_elev(self) + (Self::get_private_cfloor(self) - 1) * 100;
    if (Self::get_private_zp(self) < ground + 5) {
        const double push = p_fdir * 0.02 / Self::get_private_its(self);
        const bool alongX = aotEquals(frame, p_faxis ? stringToAtom(p_faxis) : kNullObjectAtom,
                                      stringToAtom(bodies::poolString(env, strings::axisX)));
        if (alongX)
            Self::set_private_xv(self, Self::get_private_xv(self) + push);
        else
            Self::set_private_yv(self, Self::get_private_yv(self) + push);
    }
    if (p_fair == 1) ZoneSounds::call_volumeSound(soundPlayer(env), 4, 0.1);
    return kUndefinedAtom;
}

// The block sets the ball's horizontal velocity outright, with a knock in every sub-step
// the ball is in its zone.
Atom Main_instance_private_block(MovieClipObject* self, String* p_flev, String* p_fblock, double p_fxv,
                                 double p_fyv, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fblock)) return kUndefinedAtom;
    ZoneSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::putt1), 0, 1.0, 0,
                               Self::get_private_ballpan(self), 0);
    Self::set_private_xv(self, p_fxv);
    Self::set_private_yv(self, p_fyv);
    return kUndefinedAtom;
}

// The blower pushes the ball and lifts it off the ground with a force that fades to
// nothing 100 units above it; its wind is as loud as the lift is strong.
Atom Main_instance_private_airduct(MovieClipObject* self, String* p_flev, String* p_fairduct, double p_fxv,
                                   double p_fyv, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    if (!ballInZoneOf(frame, self, env, p_flev, p_fairduct)) return kUndefinedAtom;
    Self::set_private_yv(self, Self::get_private_yv(self) + p_fyv);
    Self::set_private_xv(self, Self::get_private_xv(self) + p_fxv);
    const double lift = (100 - (Self::get_private_zp(self) - Self::get_private_cfz(self))) * 0.006;
    Self::set_private_zv(self, Self::get_private_zv(self) + lift);
    if (Self::get_private_zp(self) < Self::get_private_cfz(self) + 1)
        Self::set_private_zp(self, Self::get_private_cfz(self) + 1);
    ZoneSounds::call_volumeSound(soundPlayer(env), 4, lift);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
