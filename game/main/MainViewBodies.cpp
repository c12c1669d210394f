// The text, clock and device helpers of the game's document class, the board's
// placement on the screen and the camera. Every display object is placed through
// SetMovieclipTransform: the camera's zoom and focus for the objects bound to the course,
// the design place centred across the real screen for the fixed ones. The camera eases
// each frame toward a target pose taken from the per-hole table `cam`.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.text.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/text/TextFieldObject.h"
#include "game/main/MainBodySupport.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace Clip = abcblock::Api::vantor_display_MovieClip::instance;

namespace {

// Math.min and Math.max of two Numbers: NaN when either is NaN.
double scriptMin(double a, double b) {
    // Every comparison with NaN is false, so without this test scriptMin(NAN, 1) would fall
    // through to b and return 1.
    if (std::isnan(a) || std::isnan(b)) return NAN;
    // The < operator sees 0 and -0 as equal, so zeros are settled by sign here and the result is
    // -0 when either is. Without this line scriptMin(-0, 0) would return 0.
    if (a == 0 && b == 0) return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

double scriptMax(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    // The mirror of the zero case in scriptMin: the result is 0 unless both are -0. Falling
    // through, scriptMax(0, -0) would return -0.
    if (a == 0 && b == 0) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

// The stage of the document class, as `stage` reads: 1009 while it is on no stage.
StageObject* stageOf(MovieClipObject* self, MethodEnv* env) {
    return static_cast<StageObject*>(present(env, Display::call_get_stage(self)));
}

// Entry `index` of row `row` of the camera table, as Number() of it.
double camCell(MethodFrame* frame, MovieClipObject* self, int32_t row, int32_t index) {
    // Two lookups, the row in the table and then the cell in the row, so the row must already be
    // there when a cell is read.
    const Atom rowValue = entry(frame, objectAtom(Self::get_private_cam(self)), row);
    return aotToNumber(frame, entry(frame, rowValue, index));
}

}  // namespace

// ----- text, clock and device helpers

Atom Main_instance_private_UpdateText(MovieClipObject* self, ScriptObject* p_mov, String* p_str,
                                      MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    auto* field = static_cast<TextFieldObject*>(present(env, p_mov));
    namespace Text = abcblock::Api::vantor_text_TextField::instance;
    // The field's text is read back and compared first, so an unchanged string costs no set. A
    // null on either side takes part in the comparison as the null atom.
    String* shown = Text::call_get_text(field);
    const Atom given = p_str ? stringToAtom(p_str) : kNullObjectAtom;
    if (aotEquals(scope.frame(), shown ? stringToAtom(shown) : kNullObjectAtom, given)) return kUndefinedAtom;
    Text::call_set_text(field, p_str);
    return kUndefinedAtom;
}

// Takes off or adds one turn at most: 190 becomes -170, -200 becomes 160, and 180 and -180 stay as
// they are. Input from -540 to 540 therefore ends within -180 to 180.
double Main_instance_private_wrapvalue(MovieClipObject*, double p_b, MethodEnv*) {
    double b = p_b;
    if (b > 180) b = b - 360;
    if (b < -180) b = b + 360;
    return b;
}

// Totals, not remainders: secs, mins and hours each count the whole time.
Atom Main_instance_private_clocktime(MovieClipObject* self, int32_t p_millisecs, MethodEnv* env) {
    // Each total is worked out from the field stored just before it, so the order secs, mins,
    // hours must stay. For 3725000 milliseconds they are 3725, 62 and 1.
    AvmCore* core = env->core();
    Self::set_private_secs(self, aotDoubleToInt(double(p_millisecs) / 1000));
    Self::set_private_mins(self, aotDoubleToInt(double(Self::get_private_secs(self)) / 60));
    Self::set_private_hours(self, aotDoubleToInt(double(Self::get_private_mins(self)) / 60));
    String* zero = bodies::poolString(env, strings::zero);
    auto twoDigits = [&](String* text) {
        return text->length() < 2 ? String::concatStrings(zero, text) : text;
    };
    // The remainders are taken only for display: 3725 % 60 gives 5 and 62 % 60 gives 2, each
    // padded to two digits. Hours are not reduced, so a long time can show more than 24 of them.
    String* s = twoDigits(core->intToString(Self::get_private_secs(self) % 60));
    String* m = twoDigits(core->intToString(Self::get_private_mins(self) % 60));
    String* h = twoDigits(core->intToString(Self::get_private_hours(self)));
    String* colon = bodies::poolString(env, strings::colon);
    Self::set_private_clocked(
        self,
        String::concatStrings(
            String::concatStrings(String::concatStrings(String::concatStrings(h, colon), m), colon), s));
    return kUndefinedAtom;
}

bool Main_instance_Oniphone(MovieClipObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Atom shared = globalValue(env, multinames::myData);
    const Atom os = property(scope.frame(), env, multinames::myOSLowerCase, shared);
    // The check must come before the coercion, because text is used below without a null test of
    // its own.
    if (isNullOrUndefinedAtom(os)) env->throwNullOrUndefinedError(os);
    String* text = aotCoerceToString(scope.frame(), os);
    // True for every system name that does not contain the ipad string, so it is a test by
    // exclusion. PositionVisuals uses the answer to choose how far the camera may zoom.
    return text->indexOf(bodies::poolString(env, strings::ipad)) < 0;
}

bool Main_instance_OniphoneX(MovieClipObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Atom shared = globalValue(env, multinames::myData);
    // The flag goes through the script's Boolean conversion, so null, undefined and 0 all count as
    // false.
    return aotToBoolean(scope.frame(), property(scope.frame(), env, multinames::iphoneX, shared));
}

Atom Main_instance_RemoveDragNotice(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    ScriptObject* notice = Self::get_private_dragnotice(self);
    // With no notice up there is nothing to undo, which makes a repeated call harmless.
    if (!notice) return kUndefinedAtom;
    // The listener is looked up as a property of this object, because a listener is removed by the
    // function object it was added with.
    const Atom listener = property(scope.frame(), env, multinames::DragNoticeAcknowledge, self->toAtom());
    abcblock::Api::vantor_events_EventDispatcher::instance::call_removeEventListener(
        static_cast<EventDispatcherObject*>(notice), bodies::poolString(env, strings::mouseDown),
        atomObject(listener), false);
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_removeChild(
        static_cast<ContainerObject*>(present(env, Self::get_private_UI(self))),
        static_cast<DisplayObject*>(notice));
    // Cleared last: the null field is what makes the next call return early.
    Self::set_private_dragnotice(self, nullptr);
    return kUndefinedAtom;
}

// The mouse-down listener of the notice. It ends by calling RemoveDragNotice, which takes this
// same listener off and removes the notice from UI. The event argument is not used.
Atom Main_instance_DragNoticeAcknowledge(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::set_private_showndragnotice(self, 10);
    Self::call_RemoveDragNotice(self);
    return kUndefinedAtom;
}

// ----- projection and placement

Atom Main_instance_private_SetMovieclipTransform(MovieClipObject* self, ScriptObject* p_mov, double p_xval,
                                                 double p_yval, bool p_adapt, double p_scaled,
                                                 MethodEnv* env) {
    // A null p_mov raises the null-reference error here, before anything is changed, so callers
    // with an optional clip must test it first.
    auto* mov = static_cast<DisplayObject*>(present(env, p_mov));
    double x = 0, y = 0, cx = 0, cy = 0;
    if (p_adapt) {
        // Bound objects are scaled by the zoom and spread about the focus by the same factor, so
        // they keep their places relative to one another. With zoom 2 and xfocus 320, an object at
        // 370 gets x = 320 + 50 * 2 = 420. Subtracting cx at the end leaves it 100 units right of
        // the screen's middle.
        const double zoom = Self::get_private_scaleoffset(self);
        Display::call_set_scaleX(mov, zoom * p_scaled);
        Display::call_set_scaleY(mov, zoom * p_scaled);
        cx = Self::get_private_xfocus(self);
        cy = Self::get_private_yfocus(self);
        x = cx + (p_xval - cx) * zoom;
        y = cy + (p_yval - cy) * zoom;
    } else {
        // Fixed objects keep whatever scale they have, and p_scaled is ignored for them. Their
        // reference point is the middle of the design area instead of the focus.
        x = p_xval;
        y = p_yval;
        cx = Self::get_private_originalwidth(self) * 0.5;
        cy = Self::get_private_originalheight(self) * 0.5;
    }
    // A zero height comes only before the view's first size; the next frame places again.
    const double k = Self::get_private_originalheight(self) /
                     double(Screen::call_get_fullScreenHeight(stageOf(self, env)));
    // k turns screen pixels into design units, by height. With an originalheight of 1000 on a
    // screen 2000 pixels high k is 0.5, so a width of 1600 pixels counts as 800 units and its
    // middle lies at 400.
    Display::call_set_x(mov, x + double(Screen::call_get_fullScreenWidth(stageOf(self, env))) * k * 0.5 - cx);
    // Height times k is originalheight again, so for a fixed object the two halves cancel and y
    // stays p_yval. Only x shifts, by half the difference between the real and the design width.
    Display::call_set_y(mov,
                        y + double(Screen::call_get_fullScreenHeight(stageOf(self, env))) * k * 0.5 - cy);
    return kUndefinedAtom;
}

Atom Main_instance_private_PositionVisuals(MovieClipObject* self, MethodEnv* env) {
    // The camera: the weight ramps toward 1, the zoom target is held within the pose's
    // range, and focus and zoom ease toward their targets.
    Self::set_private_camweight(self, (Self::get_private_camweight(self) - 1) * 0.95 + 1);
    const double poseZoom = Self::get_private_holecamsc(self);
    // A phone may zoom in all the way to the pose. Other devices stop halfway between 1 and the
    // pose's zoom: for 2.5 the limit is (2.5 - 1) * 0.5 + 1 = 1.75.
    const double limit = Self::call_Oniphone(self) ? poseZoom : (poseZoom - 1) * 0.5 + 1;
    // The lower bound is applied first, so the limit wins if it is ever below 1. The clamped value
    // is stored back, so a target pushed past the range does not build up from frame to frame.
    Self::set_private_scaleoffset_targ(
        self, scriptMin(limit, scriptMax(1, Self::get_private_scaleoffset_targ(self))));
    const double target = Self::get_private_scaleoffset_targ(self);
    // t is 1 at zoom 1 and 0 at the pose's zoom, linear in the inverse of the zoom. For a pose of
    // 2.5 and a target of 1.75 it is (0.571 - 0.4) / 0.6, about 0.29. The 1e-10 matters when the
    // pose's zoom is 1: the target is then 1 too, and 0 / 0 would put NaN into the focus. With it
    // t is 0.
    const double t = (1 / target - 1 / poseZoom) / (1 - 1 / poseZoom + 1e-10);
    const double w = Self::get_private_originalwidth(self) * 0.5;
    const double h = Self::get_private_originalheight(self) * 0.5;
    // At t = 1 the focus target is the middle of the design area, at t = 0 the pose's own point,
    // so zooming out also draws the view back to the centre.
    Self::set_private_xfocus_targ(self, w * t + Self::get_private_holecamx(self) * (1 - t));
    Self::set_private_yfocus_targ(self, h * t + Self::get_private_holecamy(self) * (1 - t));
    // One factor serves zoom and focus, so they close the same share of their distance in a frame.
    // The first frame after ResetCam has a weight of 0.05 and so a factor of 0.15 * 0.05 = 0.0075,
    // which grows toward 0.15.
    const double e = Self::get_private_camease(self) * Self::get_private_camweight(self);
    const double zoom = Self::get_private_scaleoffset(self);
    Self::set_private_scaleoffset(self, zoom + (target - zoom) * e);
    const double xfocus = Self::get_private_xfocus(self);
    Self::set_private_xfocus(self, xfocus + (Self::get_private_xfocus_targ(self) - xfocus) * e);
    const double yfocus = Self::get_private_yfocus(self);
    Self::set_private_yfocus(self, yfocus + (Self::get_private_yfocus_targ(self) - yfocus) * e);

    // The placing must follow the easing above, because SetMovieclipTransform reads scaleoffset,
    // xfocus and yfocus from the fields. Everything placed below then shares the same camera.
    auto place = [&](ScriptObject* mov, double xval, double yval, bool adapt, double scaled) {
        Self::call_private_SetMovieclipTransform(self, static_cast<MovieClipObject*>(mov), xval, yval, adapt,
                                                 scaled);
    };
    const double xscreen = Self::get_private_xscreen(self);
    const double yscreen = Self::get_private_yscreen(self);
    const double xmobile = Self::get_private_xmobile(self);
    const double ymobile = Self::get_private_ymobile(self);
    const double middleX = Self::get_private_swidth(self) * 0.5 + xmobile;
    const double middleY = Self::get_private_sheight(self) * 0.5 + ymobile;
    place(Self::get_private_gamebg(self), -xscreen, -yscreen, true, 1);
    place(Self::get_private_fore(self), -xscreen, -yscreen, true, 1);
    place(Self::get_private_masked(self), 0, 0, true, 1);
    place(Self::get_private_UI(self), xmobile, ymobile, false, 1);
    place(Self::get_private_holeflag(self), Self::get_private_holeflagx(self),
          Self::get_private_holeflagy(self), true, 1);
    place(Self::get_private_riser(self), xmobile + 72, ymobile + 347, true, 1);
    place(Self::get_private_medal(self), middleX, middleY, false, 1);
    place(Self::get_private_medalstars(self), middleX, middleY, false, 1);
    // The only clip here with a scale of its own, which is multiplied by the zoom.
    place(Self::get_private_fingernotice(self), Self::get_private_fingernoticex(self),
          Self::get_private_fingernoticey(self), true, Self::get_private_fingerscale(self));
    place(Self::get_private_locator(self), Self::get_private_locatorx(self), Self::get_private_locatory(self),
          true, 1);
    place(Self::get_private_scoretab(self), Self::get_private_scoretabx(self),
          Self::get_private_scoretaby(self), true, 1);
    // Only the scale of the portal is set here, to 15 percent of the zoom just eased. Its position
    // is left alone.
    auto* portal = static_cast<DisplayObject*>(present(env, Self::get_private_portalanim(self)));
    Display::call_set_scaleX(portal, Self::get_private_scaleoffset(self) * 0.15);
    Display::call_set_scaleY(portal, Self::get_private_scaleoffset(self) * 0.15);
    // The fade may be absent. Without this test a null would reach SetMovieclipTransform and raise
    // an error.
    if (Self::get_private_whitefade(self))
        place(Self::get_private_whitefade(self), xmobile, ymobile, false, 1);
    return kUndefinedAtom;
}

Atom Main_instance_private_ScaleGamebg(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    // Nothing is scaled: 0 hides the background and any other value shows it.
    Display::call_set_visible(static_cast<DisplayObject*>(present(env, Self::get_private_gamebg(self))),
                              p_val != 0);
    return kUndefinedAtom;
}

Atom Main_instance_Res(MovieClipObject*, ScriptObject* p_mov, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Atom shared = globalValue(env, multinames::myData);
    const bool retina = aotToBoolean(scope.frame(), property(scope.frame(), env, multinames::retina, shared));
    // Frames count from 1, so a clip passed here keeps its normal picture on frame 1 and its
    // retina picture on frame 2.
    Clip::call_gotoAndStop(static_cast<MovieClipObject*>(present(env, p_mov)), intToAtom(retina ? 2 : 1),
                           nullptr);
    return kUndefinedAtom;
}

// ----- camera

// Rows 0 to 19, each cell in order; a copied cell was written before it is read.
Atom Main_instance_private_CameraData(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    // The rows must exist in cam before this runs, since only cells are written here. Cells 0 to 2
    // hold one pose as x, y and zoom, and cells 3 to 5 a second pose in the same layout.
    const Atom table = objectAtom(Self::get_private_cam(self));
    const double w = Self::get_private_originalwidth(self) * 0.5;
    const double h = Self::get_private_originalheight(self) * 0.5;
    auto row = [&](int32_t index) { return entry(frame, table, index); };
    auto set = [&](int32_t r, int32_t index, double value) {
        setEntry(frame, row(r), index, number(env, value));
    };
    auto copy = [&](int32_t r, int32_t index, int32_t fromRow, int32_t fromIndex) {
        setEntry(frame, row(r), index, entry(frame, row(fromRow), fromIndex));
    };
    auto pose = [&](int32_t r, double ix, double iy, double iz, double px, double py, double pz) {
        set(r, 0, ix), set(r, 1, iy), set(r, 2, iz), set(r, 3, px), set(r, 4, py), set(r, 5, pz);
    };
    // The middle of the design area at zoom 1, in both poses. ResetCam starts the camera from the
    // first three cells of this row.
    pose(0, w, h, 1, w, h, 1);
    pose(1, w, h, 1, 320, 500, 2.5);
    set(2, 0, 630), set(2, 1, 500), set(2, 2, 2.2), copy(2, 3, 2, 0), set(2, 4, 530), set(2, 5, 2.5);
    copy(3, 0, 2, 0), copy(3, 1, 2, 1), set(3, 2, 2.1), copy(3, 3, 2, 3), copy(3, 4, 2, 4), set(3, 5, 2.4);
    pose(4, 610, 480, 1.8, 610, 450, 2);
    pose(5, 470, 370, 1.3, 630, 430, 2.5);
    // Both poses are the second pose of row 5, 630, 430 at 2.5, so the row holds a single view.
    copy(6, 0, 5, 3), copy(6, 1, 5, 4), copy(6, 2, 5, 5), copy(6, 3, 5, 3), copy(6, 4, 5, 4),
        copy(6, 5, 5, 5);
    pose(7, w, h, 1.4, w, h, 2.3);
    pose(8, w, h, 2.1, w, h, 2.1);
    pose(9, w, h, 1, 630, 430, 2.3);
    // The first pose takes over the second pose of the row before, here 630, 430 at 2.3. Rows 11,
    // 13, 15 and 17 do the same, so changing a second pose also changes the start of the next row.
    copy(10, 0, 9, 3), copy(10, 1, 9, 4), copy(10, 2, 9, 5), set(10, 3, 630), set(10, 4, 430),
        set(10, 5, 2.4);
    copy(11, 0, 10, 3), copy(11, 1, 10, 4), copy(11, 2, 10, 5), set(11, 3, 510), set(11, 4, 230),
        set(11, 5, 2.4);
    pose(12, 330, 480, 1.8, 330, 480, 2.2);
    copy(13, 0, 12, 3), copy(13, 1, 12, 4), copy(13, 2, 12, 5), set(13, 3, 330), set(13, 4, 550),
        set(13, 5, 2.3);
    set(14, 0, 600), set(14, 1, 140), set(14, 2, 2.5), copy(14, 3, 14, 0), copy(14, 4, 14, 1),
        copy(14, 5, 14, 2);
    copy(15, 0, 14, 3), copy(15, 1, 14, 4), copy(15, 2, 14, 5), set(15, 3, 680), set(15, 4, 240),
        set(15, 5, 2.3);
    set(16, 0, camCell(frame, self, 15, 3) - 100), set(16, 1, camCell(frame, self, 15, 4) + 50);
    // The first pose of row 16 is row 15's second pose moved by -100 and 50: 680 and 240 give 580
    // and 290, with the zoom of 2.3 copied unchanged.
    copy(16, 2, 15, 5), set(16, 3, 470), set(16, 4, 370), set(16, 5, 1.9);
    copy(17, 0, 16, 3), copy(17, 1, 16, 4), copy(17, 2, 16, 5), set(17, 3, 230), set(17, 4, 310),
        set(17, 5, 2.1);
    // Only the point, 230, 310, comes from row 17. The zoom is 1.8 instead of the 2.1 that row
    // ends on.
    copy(18, 0, 17, 3), copy(18, 1, 17, 4), set(18, 2, 1.8), set(18, 3, 290), set(18, 4, 140),
        set(18, 5, 2.5);
    set(19, 0, w), set(19, 1, h), set(19, 2, 1), copy(19, 3, 19, 0),
        set(19, 4, camCell(frame, self, 19, 1) - 30);
    set(19, 5, 1.7);
    return kUndefinedAtom;
}

Atom Main_instance_private_ResetCam(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    // Reads row 0 of the table, so CameraData must have filled it before this is called.
    Self::set_private_holecamx(self, camCell(scope.frame(), self, 0, 0));
    Self::set_private_holecamy(self, camCell(scope.frame(), self, 0, 1));
    Self::set_private_holecamsc(self, camCell(scope.frame(), self, 0, 2));
    // Targets and current values are set alike, so the camera jumps to the pose and has no
    // distance left to ease.
    Self::set_private_xfocus_targ(self, Self::get_private_holecamx(self));
    Self::set_private_xfocus(self, Self::get_private_holecamx(self));
    Self::set_private_yfocus_targ(self, Self::get_private_holecamy(self));
    Self::set_private_yfocus(self, Self::get_private_holecamy(self));
    Self::set_private_scaleoffset_targ(self, Self::get_private_holecamsc(self));
    Self::set_private_scaleoffset(self, Self::get_private_holecamsc(self));
    // A weight of 0 makes the next move start slowly: PositionVisuals raises it to 0.05, then
    // 0.0975, and on toward 1.
    Self::set_private_camweight(self, 0);
    Self::set_private_camease(self, 0.15);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
