// The course elements of each floor and those that shape the ground under the ball.
//
// While a moving ball stands on its floor's ground, the floor's rows of the course layout
// run in their order. Ramps, vortices, the helix and platforms each find their zone clip
// among the floor clip's "ramps" and do nothing unless that zone holds the ball's point.
// In the zone they raise the ground height `elev` (a funnel lowers it), the highest
// element under the ball winning; while the ball touches that ground a ramp or vortex
// stores its slope push in `xvstore`, `yvstore` (the sub-step takes it off the velocity
// afterwards), and ground at 55 or more above the floor's base is the floor above.
//
// A ramp or vortex places the ball at a position t from 0 (the low end or outer rim) to 1
// (the high end or inner rim) and reshapes it by its profile code: −1 flat at the low end,
// 1 flat at the top, 2 an S for a ramp and a ring for a vortex, anything else straight.
// The push is the profile's gradient times 0.18. The helix is a spiral of 100 units of
// height per 270° of turn about its clip's position and pushes the ball along it; a ball
// in its zone but not on the spiral drops to the floor below.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/CourseElements.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainCourse.h"
#include "game/main/MainElements.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
namespace course = game::course;

namespace {

// The slots of Main that the rows read at the moment of the call.
double elementSlot(MovieClipObject* self, const char* name) {
    const struct {
        const char* name;
        double (*read)(MovieClipObject*);
    } slots[] = {
        {"xp", [](MovieClipObject* s) { return Self::get_private_xp(s); }},
        {"yp", [](MovieClipObject* s) { return Self::get_private_yp(s); }},
        {"xv", [](MovieClipObject* s) { return Self::get_private_xv(s); }},
        {"yv", [](MovieClipObject* s) { return Self::get_private_yv(s); }},
        {"zv", [](MovieClipObject* s) { return Self::get_private_zv(s); }},
        {"oxp", [](MovieClipObject* s) { return Self::get_private_oxp(s); }},
        {"oyp", [](MovieClipObject* s) { return Self::get_private_oyp(s); }},
        {"ozp", [](MovieClipObject* s) { return Self::get_private_ozp(s); }},
        {"oxv", [](MovieClipObject* s) { return Self::get_private_oxv(s); }},
        {"oyv", [](MovieClipObject* s) { return Self::get_private_oyv(s); }},
        {"ozv", [](MovieClipObject* s) { return Self::get_private_ozv(s); }},
        {"pxp", [](MovieClipObject* s) { return Self::get_private_pxp(s); }},
        {"pyp", [](MovieClipObject* s) { return Self::get_private_pyp(s); }},
        {"pzp", [](MovieClipObject* s) { return Self::get_private_pzp(s); }},
        {"pcfloor", [](MovieClipObject* s) { return double(Self::get_private_pcfloor(s)); }},
    };
    for (const auto& slot : slots)
        if (std::string_view(slot.name) == name) return slot.read(self);
    return std::nan("");
}

// The height shape t′ of profile `curve` at t, with the factor its slope multiplies the
// straight push by. A vortex's ring profile writes its side of the halfway line into `a`.
struct Shaped {
    double height;
    double slope;
};
constexpr double kDegrees = M_PI / 180;

Shaped shapeProfile(MovieClipObject* self, int32_t curve, double t, bool ring) {
    if (curve == -1) {
        const double shaped = 1 - std::sqrt(1 - t * t);
        return {shaped, 4 * shaped};
    }
    if (curve == 1) {
        const double shaped = std::sqrt(1 - (1 - t) * (1 - t));
        return {shaped, 4 * (1 - shaped)};
    }
    if (curve == 2 && !ring) {
        const double shaped = (1 - std::cos(t * 180 * kDegrees)) / 2;
        return {shaped, 2 * std::sin(shaped * 180 * kDegrees)};
    }
    if (curve == 2) {
        const double shaped = (1 - std::cos(2 * t * 180 * kDegrees)) / 2;
        Self::set_private_a(self, t <= 0.5 ? 1 : -1);
        return {shaped, 2 * Self::get_private_a(self) * std::sin(shaped * 180 * kDegrees)};
    }
    return {t, 1};
}

// Whether the ball is no more than 4 units above the ground height `h` of its floor.
bool touchesGround(MovieClipObject* self, double h) {
    return Self::get_private_zp(self) < h + (Self::get_private_cfloor(self) - 1) * 100 + 4;
}

// The zone `element` of the floor clip `flev` in `clip1`, and whether it holds the ball.
bool ballInElement(MovieClipObject* self, MethodEnv* env, String* flev, String* element) {
    MethodFrameScope scope(env->core(), env);
    return ballInZoneOf(scope.frame(), self, env, flev, element);
}

DisplayObject* zoneClip(MovieClipObject* self) {
    return static_cast<DisplayObject*>(Self::get_private_clip1(self));
}

void callRamp(const ElementCall& call) {
    Self::call_private_ramp(call.self, call.text(0), call.text(1), call.integer(2), call.integer(3),
                            call.text(4), call.integer(5));
}
void callVortex(const ElementCall& call) {
    Self::call_private_vortex(call.self, call.text(0), call.text(1), call.integer(2), call.integer(3),
                              call.number(4), call.flag(5));
}
void callHelix(const ElementCall& call) {
    Self::call_private_helix(call.self, call.text(0), call.text(1), call.integer(2), call.integer(3),
                             call.integer(4));
}
void callPlatform(const ElementCall& call) {
    Self::call_private_platform(call.self, call.text(0), call.text(1), call.integer(2));
}
void callHoleCheckFlag(const ElementCall& call) {
    Self::call_private_holecheckflag(call.self, call.integer(0));
}
void callHoleCheck(const ElementCall& call) {
    Self::call_private_holecheck(call.self, call.text(0), call.text(1), call.integer(2), call.number(3),
                                 call.number(4), call.number(5), call.number(6), call.number(7),
                                 call.number(8), call.number(9), call.number(10));
}
void callMagnet(const ElementCall& call) {
    Self::call_private_magnet(call.self, call.text(0), call.text(1), call.number(2), call.number(3));
}
void callDamp(const ElementCall& call) {
    Self::call_private_damp(call.self, call.text(0), call.text(1), call.number(2));
}
void callConveyor(const ElementCall& call) {
    Self::call_private_conveyor(call.self, call.text(0), call.text(1), call.integer(2), call.integer(3),
                                call.text(4), call.integer(5));
}
void callBlock(const ElementCall& call) {
    Self::call_private_block(call.self, call.text(0), call.text(1), call.number(2), call.number(3));
}
void callLift(const ElementCall& call) {
    Self::call_private_lift(call.self, call.text(0), call.text(1), call.number(2));
}
void callPortal(const ElementCall& call) {
    Self::call_private_portal(call.self, call.text(0), call.text(1), call.integer(2), call.integer(3),
                              call.integer(4), call.integer(5), call.integer(6), call.number(7));
}
void callStone(const ElementCall& call) {
    Self::call_private_stone(call.self, call.text(0), call.text(1), call.integer(2));
}
void callAirduct(const ElementCall& call) {
    Self::call_private_airduct(call.self, call.text(0), call.text(1), call.number(2), call.number(3));
}

// The operations a floor's rows call.
const struct {
    course::Operation operation;
    ElementCaller caller;
} kElementCallers[] = {
    {course::Operation::Ramp, callRamp},
    {course::Operation::Vortex, callVortex},
    {course::Operation::Helix, callHelix},
    {course::Operation::Platform, callPlatform},
    {course::Operation::HoleCheckFlag, callHoleCheckFlag},
    {course::Operation::HoleCheck, callHoleCheck},
    {course::Operation::Magnet, callMagnet},
    {course::Operation::Damp, callDamp},
    {course::Operation::Conveyor, callConveyor},
    {course::Operation::Block, callBlock},
    {course::Operation::Airduct, callAirduct},
    {course::Operation::Lift, callLift},
    {course::Operation::Portal, callPortal},
    {course::Operation::Stone, callStone},
};

}  // namespace

double ElementCall::number(size_t index) const {
    const course::Argument& argument = row.arguments[index];
    switch (argument.kind) {
        case course::Argument::Kind::Number:
        case course::Argument::Kind::Hole:
        case course::Argument::Kind::Flag:
            return argument.number;
        case course::Argument::Kind::Text:
            return aotToNumber(frame, stringToAtom(text(index)));
        case course::Argument::Kind::Slot:
            return elementSlot(self, argument.text);
        case course::Argument::Kind::NegatedSlot:
            return -elementSlot(self, argument.text);
        case course::Argument::Kind::NegatedAbsSlot:
            return -std::fabs(elementSlot(self, argument.text));
        case course::Argument::Kind::SlotPlus:
            return elementSlot(self, argument.text) + argument.number;
    }
    return std::nan("");
}

int32_t ElementCall::integer(size_t index) const {
    return aotDoubleToInt(number(index));
}

bool ElementCall::flag(size_t index) const {
    const double value = number(index);
    return value != 0 && !std::isnan(value);
}

String* ElementCall::text(size_t index) const {
    const course::Argument& argument = row.arguments[index];
    if (argument.kind == course::Argument::Kind::Text)
        return env->core()->internConstantStringLatin1(argument.text);
    return aotConvertToString(frame, support::number(env, number(index)));
}

bool elementRowHolds(MovieClipObject* self, const course::Element& row) {
    switch (row.condition) {
        case course::Condition::Always:
            return true;
        case course::Condition::WhileHole:
            return Self::get_private_hole(self) == row.conditionHole;
        case course::Condition::WhileBlockState:
            return Self::get_private_blockstate(self);
    }
    return false;
}

ElementCaller elementCaller(course::Operation operation) {
    for (const auto& entry : kElementCallers)
        if (entry.operation == operation) return entry.caller;
    return nullptr;
}

void runFloorElements(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t floor) {
    for (const course::Element& row : course::kElements) {
        if (row.floor != floor || !elementRowHolds(self, row)) continue;
        if (ElementCaller caller = elementCaller(row.operation)) caller(ElementCall{frame, self, env, row});
    }
}

Atom Main_instance_private_ramp(MovieClipObject* self, String* p_flev, String* p_framp, int32_t p_fperc,
                                int32_t p_fdir, String* p_faxis, int32_t p_fcurve, MethodEnv* env) {
    if (!ballInElement(self, env, p_flev, p_framp)) return kUndefinedAtom;
    DisplayObject* clip = zoneClip(self);
    const double length = Display::call_get_scaleY(clip) * 100;
    const double push = p_fdir * (p_fperc * 0.18 / length);
    const bool alongX = p_faxis && p_faxis->equalsLatin1("x");
    const double d = alongX ? Display::call_get_x(clip) - Self::get_private_xp(self)
                            : Display::call_get_y(clip) - Self::get_private_yp(self);
    const Shaped shaped = shapeProfile(self, p_fcurve, 1 - p_fdir * d / length, false);
    const double sx = alongX ? push * shaped.slope : 0;
    const double sy = alongX ? 0 : push * shaped.slope;
    const double h = p_fperc * shaped.height;
    if (h > Self::get_private_elev(self) && Self::get_private_rampup(self) == 0) {
        Self::set_private_elev(self, h);
        if (touchesGround(self, h) && !Self::get_private_onconv(self)) {
            Self::set_private_xvstore(self, sx);
            Self::set_private_yvstore(self, sy);
        }
    }
    Self::call_private_elevThresh(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_vortex(MovieClipObject* self, String* p_flev, String* p_fvort, int32_t p_fperc,
                                  int32_t p_fcurve, double p_finner, bool p_fflip, MethodEnv* env) {
    if (!ballInElement(self, env, p_flev, p_fvort)) return kUndefinedAtom;
    DisplayObject* clip = zoneClip(self);
    const double outer = Display::call_get_scaleY(clip) * 100;
    const double inner = outer * p_finner;
    const double width = outer - inner;
    Self::set_private_xx(self, Display::call_get_x(clip) - Self::get_private_xp(self));
    Self::set_private_yy(self, Display::call_get_y(clip) - Self::get_private_yp(self));
    const double centre = std::sqrt(Self::get_private_xx(self) * Self::get_private_xx(self) +
                                    Self::get_private_yy(self) * Self::get_private_yy(self));
    Self::set_private_dis(self, centre);
    // At the centre itself there is no direction toward it: the ball feels no push there
    // rather than a push of NaN that would carry into its velocity.
    if (centre == 0) {
        Self::set_private_dis(self, -inner);
    } else {
        Self::set_private_xx(self, Self::get_private_xx(self) - inner * Self::get_private_xx(self) / centre);
        Self::set_private_yy(self, Self::get_private_yy(self) - inner * Self::get_private_yy(self) / centre);
        Self::set_private_dis(self, centre - inner);
    }
    if (Self::get_private_dis(self) < 0) Self::set_private_dis(self, 0.00000001);
    const double dis = Self::get_private_dis(self);
    if (centre != 0) {
        Self::set_private_xx(self, Self::get_private_xx(self) / dis);
        Self::set_private_yy(self, Self::get_private_yy(self) / dis);
    }
    const Shaped shaped = shapeProfile(self, p_fcurve, (width - dis) / width, true);
    double sx = p_fperc * 0.18 * Self::get_private_xx(self) / width * shaped.slope;
    double sy = p_fperc * 0.18 * Self::get_private_yy(self) / width * shaped.slope;
    double height = shaped.height;
    if (p_fflip) {
        height = 1 - height;
        sx = -sx;
        sy = -sy;
    }
    const double h = p_fperc * height;
    const double elev = Self::get_private_elev(self);
    if (!((p_fperc > 0 && h > elev) || (p_fperc < 0 && h < elev))) return kUndefinedAtom;
    Self::set_private_elev(self, h);
    if (touchesGround(self, h)) {
        if (p_fperc < 1 && p_fcurve < 1 && dis / width < 0.02) {
            // The bottom of a funnel holds the ball.
            if (height < 0.999) {
                Self::set_private_fric(self, 0.2);
                Self::set_private_xvstore(self, 0);
                Self::set_private_yvstore(self, 0);
            }
        } else {
            Self::set_private_xvstore(self, sx);
            Self::set_private_yvstore(self, sy);
        }
    }
    Self::call_private_elevThresh(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_helix(MovieClipObject* self, String* p_flev, String* p_fvort, int32_t p_fperc,
                                 int32_t p_fcwise, int32_t p_fbase, MethodEnv* env) {
    if (!ballInElement(self, env, p_flev, p_fvort)) return kUndefinedAtom;
    DisplayObject* clip = zoneClip(self);
    Self::set_private_xx(self, Display::call_get_x(clip) - Self::get_private_xp(self));
    Self::set_private_yy(self, Display::call_get_y(clip) - Self::get_private_yp(self));
    Self::set_private_dis(self, std::sqrt(Self::get_private_xx(self) * Self::get_private_xx(self) +
                                          Self::get_private_yy(self) * Self::get_private_yy(self)) +
                                    0.000000001);
    const double dis = Self::get_private_dis(self);
    Self::set_private_xx(self, Self::get_private_xx(self) / dis);
    Self::set_private_yy(self, Self::get_private_yy(self) / dis);
    const double xx = Self::get_private_xx(self), yy = Self::get_private_yy(self);
    const double turn = std::atan2(xx, yy) * 180 / M_PI;
    double d = (p_fbase + turn) * 0.37037037037037035;
    if (p_fcwise < 0) d = p_fperc - d;
    const double base = (Self::get_private_cfloor(self) - 1) * 100;
    if (!(d > Self::get_private_elev(self) &&
          Self::get_private_zp(self) > 2 * Self::get_private_zv(self) + d + base - 5)) {
        Self::set_private_cfloor(self, Self::get_private_cfloor(self) - 1);
        return kUndefinedAtom;
    }
    Self::set_private_elev(self, d);
    if (touchesGround(self, d)) {
        const double steps = Self::get_private_its(self);
        const double push = p_fcwise * p_fperc * 0.05;
        Self::set_private_xv(self, Self::get_private_xv(self) + push * yy / dis / steps);
        Self::set_private_yv(self, Self::get_private_yv(self) - push * xx / dis / steps);
    }
    Self::call_private_elevThresh(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_platform(MovieClipObject* self, String* p_flev, String* p_fplat, int32_t p_fperc,
                                    MethodEnv* env) {
    if (!ballInElement(self, env, p_flev, p_fplat)) return kUndefinedAtom;
    if (Self::get_private_elev(self) < p_fperc) Self::set_private_elev(self, p_fperc);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
