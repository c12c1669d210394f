// The ball's sub-steps: while it moves, each sub-step lands it on the ground of its floor
// with a bounce and a hit sound, keeps the time of its last movement, sets the rolling
// sound, rests it once it has lain still on the ground for more than 130 ms of game time,
// applies gravity, the move and friction and takes the collectables it
// rolls over; the surface state is then reset for the
// course elements. In every sub-step the shadow fades with the ball's height.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainMotion.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace Sounds = abcblock::SFX::SFX::statics;

namespace {

// Step 2: the ball reaches its ground: a hit sound for a hard landing, then the bounce.
void land(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const bool onWater = Self::get_private_hole(self) == Self::get_private_e_escher(self);
    if (Self::get_private_zv(self) < -4) {
        Self::set_private_vol(self, std::fabs(Self::get_private_zv(self) + 3) * 0.07 - 0.05);
        if (Self::get_private_vol(self) > 1) Self::set_private_vol(self, 1);
        Sounds::call_playSound(soundPlayer(env),
                               aotConcatStrings(frame, Self::get_private_surface(self),
                                                bodies::poolString(env, strings::hitTail)),
                               0, Self::get_private_vol(self), 0, Self::get_private_ballpan(self), 2);
        if (onWater)
            Sounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::waterHit), 0,
                                   Self::get_private_vol(self) * 0.2, 0, Self::get_private_ballpan(self), 2);
    }
    if (Self::get_private_elev(self) != 0) {
        Self::set_private_zv(self, -0.2 * (Self::get_private_zv(self) + 3) - 3);
        if (Self::get_private_zp(self) + Self::get_private_zv(self) <
            (Self::get_private_cfloor(self) - 1) * 100)
            Self::set_private_zv(self, 0);
    } else if (onWater) {
        Self::set_private_zv(self, Self::get_private_zv(self) * -0.2);
    } else {
        Self::set_private_zv(self, Self::get_private_zv(self) * -0.5);
    }
    if (Self::get_private_zv(self) < -3) Self::set_private_zv(self, -3);
    Self::set_private_zp(self, Self::get_private_cfz(self));
    const double rise = Self::get_private_zp(self) - Self::get_private_lastzp(self);
    if (Self::get_private_zp(self) > Self::get_private_lastzp(self) && rise < 10)
        Self::set_private_zv(self, rise * 0.3);
}

}  // namespace

void moveBall(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const double steps = Self::get_private_its(self);
    Self::set_private_cfz(self, (Self::get_private_cfloor(self) - 1) * 100 + Self::get_private_elev(self));
    if (Self::get_private_zp(self) < -400) Self::set_private_cfz(self, -1000);
    if (Self::get_private_zp(self) < Self::get_private_cfz(self)) land(frame, self, env);
    if (Self::get_private_speed(self) > 0.05 ||
        std::fabs(Self::get_private_lastzp(self) - Self::get_private_zp(self)) > 0.016)
        Self::set_private_ptime(self, Self::get_private_syncTimer(self));
    Self::set_private_lastzp(self, Self::get_private_zp(self));
    const double xv = Self::get_private_xv(self);
    const double yv = Self::get_private_yv(self);
    Self::set_private_speed(self, std::sqrt(xv * xv + yv * yv));
    Self::set_private_vol(self, Self::get_private_zp(self) - Self::get_private_cfz(self) < 1
                                    ? Self::get_private_speed(self) * 0.08
                                    : 0);
    if (Self::get_private_vol(self) > 1) Self::set_private_vol(self, 1);
    Sounds::call_volumeSound(soundPlayer(env), 2, Self::get_private_vol(self) * 0.4);
    Sounds::call_panSound(soundPlayer(env), 2, Self::get_private_ballpan(self));
    if (Self::get_private_zp(self) == Self::get_private_cfz(self) &&
        double(Self::get_private_syncTimer(self)) - double(Self::get_private_ptime(self)) > 130)
        Self::set_private_md(self, 0);
    for (ScriptObject* mark :
         {Self::get_private_arrow01(self), Self::get_private_arrow02(self), Self::get_private_locator(self)})
        Display::call_set_visible(static_cast<DisplayObject*>(present(env, mark)), false);
    Self::set_private_zv(self, Self::get_private_zv(self) - 0.5 / steps);
    Self::set_private_zp(self, Self::get_private_zp(self) + Self::get_private_zv(self) / steps);
    if (Self::get_private_zp(self) > Self::get_private_cfz(self) + 100)
        Self::set_private_cfloor(self, Self::get_private_cfloor(self) + 1);
    Self::set_private_xp(self, Self::get_private_xp(self) + Self::get_private_xv(self) / steps);
    Self::set_private_yp(self, Self::get_private_yp(self) + Self::get_private_yv(self) / steps);
    if (Self::get_private_speed(self) < 0.2) Self::set_private_fric(self, Self::get_private_fric(self) * 4);
    const double keep = 1 - Self::get_private_fric(self) * Self::get_private_fricmultiply(self) / steps;
    Self::set_private_xv(self, Self::get_private_xv(self) * keep);
    Self::set_private_yv(self, Self::get_private_yv(self) * keep);
    // Collectables lie on the course once it has been completed.
    if (Self::get_private_cfloor(self) <= Self::get_private_ltot(self) &&
        Self::get_private_cfloor(self) > 0 && Self::get_private_completes(self) >= 1)
        pickUpCollectables(frame, self, env);
    // The surface state the course elements of the ball's floor set again while it is on
    // them.
    Self::set_private_onlift(self, 0);
    Self::set_private_onconv(self, false);
    Self::set_private_elev(self, 0);
    Self::set_private_shad(self, 0);
    Self::set_private_fric(self, 0.02);
    Self::set_private_rampup(self, 0);
    Self::set_private_xvstore(self, 0);
    Self::set_private_yvstore(self, 0);
}

void fadeShadow(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Atom shadow =
        property(frame, env, multinames::shadow01, objectAtom(present(env, Self::get_private_masked(self))));
    setProperty(frame, env, multinames::alpha, shadow,
                number(env, (1 - (Self::get_private_zp(self) - Self::get_private_cfz(self)) * 0.024) *
                                Self::get_private_shad(self)));
}

}  // namespace abcblock::Main::code
