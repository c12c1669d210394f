// The document class's construction and its per-frame handler. The constructor gives
// the fields their computed values (the projection, the camera focus, the empty
// tables), opens the saved scores and the Game Center controller, creates the game's
// display objects and starts the game at once when it is on the stage, else once it
// is added to it. The frame loop runs
// two passes of 16 ms of game time per displayed frame, whatever the real frame rate,
// then places the camera and every course-bound layer once and zooms on two fingers.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiCallsPackage.vantor.text.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/net/SharedObjectClass.h"
#include "api/net/SharedObjectObject.h"
#include "api/text/TextFieldObject.h"
#include "api/utils/VantorUtilScript.h"
#include "game/main/MainAim.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainCourse.h"
#include "game/main/MainHole.h"
#include "game/main/MainLifts.h"
#include "game/main/MainMotion.h"
#include "game/main/MainOpening.h"
#include "game/main/MainScore.h"
#include "game/main/MainTable.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

StageObject* stageNow(MovieClipObject* self, MethodEnv* env) {
    return static_cast<StageObject*>(present(env, Display::call_get_stage(self)));
}

// F2: a held touch that reaches the border band of the screen is dropped.
void checkTouchBorder(MovieClipObject* self, ScriptObject* locals, MethodEnv* env) {
    // Counts displayed frames, not passes, because mainloop makes this check once before its two
    // passes.
    Self::set_private_mousehold(self, Self::get_private_mousehold(self) + 1);
    // The drag is half the finger's travel since the first touch, added to the stored offset. With
    // a first touch at 100, the finger now at 140 and xpn at 10, xm becomes 40 * 0.5 + 10 = 30.
    Self::set_private_xm(self, (Display::call_get_mouseX(self) - Self::get_private_xfirsttouch(self)) * 0.5 +
                                   Self::get_private_xpn(self));
    Self::set_private_ym(self, (Display::call_get_mouseY(self) - Self::get_private_yfirsttouch(self)) * 0.5 +
                                   Self::get_private_ypn(self));
    const double height = Self::get_private_originalheight(self);
    // The screen's size in units in which its height equals originalheight. The conversions to
    // double keep the division from dropping the fraction: a 1920 by 1080 screen with an
    // originalheight of 600 gives endx 1066.67. By the same formula endy comes out as
    // originalheight itself.
    Locals::set_endx(locals, double(Screen::call_get_fullScreenWidth(stageNow(self, env))) * height /
                                 double(Screen::call_get_fullScreenHeight(stageNow(self, env))));
    Locals::set_endy(locals, double(Screen::call_get_fullScreenHeight(stageNow(self, env))) * height /
                                 double(Screen::call_get_fullScreenHeight(stageNow(self, env))));
    Locals::set_margin(locals, Self::call_Oniphone(self) ? 45 : 15);
    const double margin = Locals::get_margin(locals);
    // The comparisons are strict, so a touch exactly on the margin is still held.
    if (Display::call_get_mouseX(self) < margin ||
        Display::call_get_mouseX(self) > Locals::get_endx(locals) - margin ||
        Display::call_get_mouseY(self) < margin ||
        Display::call_get_mouseY(self) > Locals::get_endy(locals) - margin) {
        // The aim is cleared first, so Untouch already finds it at 0.
        Self::set_private_aim(self, 0);
        Self::call_private_Untouch(self);
    }
}

// P10: the player's clock runs while the ball lies still or rolls on a hole of the
// course; the course clock's lock sign shows while it stands.
void runGameClock(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    // The clock runs for states 0 and 1. Any other value stops it, such as the -1 that PlayAgain
    // sets.
    const int32_t state = Self::get_private_md(self);
    const bool running =
        0 <= state && state < 2 && Self::get_private_hole(self) <= Self::get_private_htot(self);
    Atom sign = objectAtom(present(env, Self::get_private_gamebg(self)));
    // Walks gamebg.citymove.city.clock.lock one name at a time, so after the loop `sign` is the
    // lock itself.
    for (uint32_t name : {multinames::citymove, multinames::city, multinames::clock, multinames::lock})
        sign = property(frame, env, name, sign);
    const Multiname visible = bodies::poolName(env, abcblock::Main::multinames::visible);
    // The sign is set before the early return, so it changes both when the clock stops and when it
    // starts again.
    aotSetProperty(frame, &visible, sign, running ? kFalseAtom : kTrueAtom);
    if (!running) return;
    // Game time grows by one pass: with frate at 16, a gametime of 1000 becomes 1016, and the two
    // passes of a displayed frame add 32 ms together.
    Self::set_private_gametime(self, aotDoubleToInt(double(Self::get_private_gametime(self)) +
                                                    double(Self::get_private_frate(self))));
    Self::call_private_clocktime(self, Self::get_private_gametime(self));
}

// P12 step 3: once a real second has passed in play, the pass count is the rate.
void reportRate(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    // getTimer is real time, unlike syncTimer, which is worked out from the number of passes.
    // Comparing the two kinds of time would give a meaningless result.
    ScriptObject* global = atomObject(env->scope()->getScope(0));
    // Until all three conditions hold, neither stim nor rot is touched, so the first report after
    // a wait covers more than one second.
    if (!(double(VantorUtilScript::getTimer(global)) > Self::get_private_stim(self) + 1000 &&
          Self::get_private_introstage(self) > 1 && Self::get_private_hole(self) > 0))
        return;
    // The next second is counted from now and not from the old mark plus 1000, so a long stall
    // gives one report and no burst of late ones.
    Self::set_private_stim(self, VantorUtilScript::getTimer(global));
    // Debug mode decides just whether the count is shown; the mark and the counter restart either
    // way. At 30 displayed frames a second the text reads about 60, since rot counts passes.
    if (Self::get_private_debugmode(self)) {
        Atom field = objectAtom(present(env, Self::get_private_UI(self)));
        field = property(frame, env, multinames::text01, property(frame, env, multinames::fpsfeed, field));
        ClassClosure* textField = apiClass(env->toplevel(), abcblock::Api::vantor_text_TextField::classIndex);
        // The property lookup gives an untyped value. The coercion raises a script error if it is
        // not a text field, before UpdateText receives it as one.
        field = env->toplevel()->coerce(field, textField->ivtable()->traits());
        Self::call_private_UpdateText(self, atomObject(field),
                                      aotConvertToString(frame, number(env, Self::get_private_rot(self))));
    }
    Self::set_private_rot(self, 0);
}

}  // namespace

// One displayed frame. The touch check comes first, then two passes of game logic, then the
// drawing, the finger count and the zoom. Within a pass the table and the start of a hole come
// before play, so play works on the hole just set up, and the opening comes after play and also
// runs while a popup stops it.
Atom Main_instance_private_mainloop(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    // The activation holds the variables that the helpers taking `locals` share, such as margin,
    // tcount and the finger distances. It is new for each frame, and its defaults must be stored
    // before the first helper uses it.
    ScriptObject* locals = aotNewActivation(env);
    Locals::storeSlotDefaults(locals, env);
    if (Self::get_private_mouseb(self) != 0) checkTouchBorder(self, locals, env);
    for (Locals::set_main(locals, 1); Locals::get_main(locals) <= 2;
         Locals::set_main(locals, Locals::get_main(locals) + 1)) {
        // An aim in state 2 with no touch held lapses after 200 ms of game time. At 16 ms a pass,
        // a stopwatch set to the current syncTimer runs out at 208 ms, 13 passes later.
        if (Self::get_private_aim(self) == 2 && Self::get_private_mouseb(self) == 0 &&
            double(Self::get_private_syncTimer(self)) > double(Self::get_private_aimstopwatch(self)) + 200)
            Self::set_private_aim(self, 0);
        if (Self::get_private_popup(self) == 1) tallyTable(frame, self, locals, env);
        // This does not depend on popup, so a hole can be set up while a table is open.
        if (Self::get_private_holestart(self)) startHole(frame, self, env);
        // popup is read again here, so a change made by the two calls above counts in this same
        // pass.
        if (Self::get_private_popup(self) == 0) {
            moveClockAndLifts(frame, self, env);
            placeFlagAndBall(frame, self, env);
            // The sub-steps below read the state anew, so a strike that sets it to 1 here moves
            // the ball in this same pass.
            if (Self::get_private_md(self) == 0) aimAndStrike(frame, self, locals, env);
            tallyHole(frame, self, env);
            // The ball's position at the start of the pass, kept before the sub-steps change it.
            // moveBall's lastzp is a different value, renewed in each sub-step.
            Self::set_private_lxp(self, Self::get_private_xp(self));
            Self::set_private_lyp(self, Self::get_private_yp(self));
            Self::set_private_lzp(self, Self::get_private_zp(self));
            // moveBall divides speed and gravity by its, so more sub-steps mean finer movement and
            // not a faster ball: an xv of 6 with 3 sub-steps moves the ball by 2 in each.
            for (Self::set_private_it(self, 1); Self::get_private_it(self) <= Self::get_private_its(self);
                 Self::set_private_it(self, Self::get_private_it(self) + 1)) {
                // Checked in each sub-step, because moveBall sets the state to 0 when the ball
                // comes to rest. The two tests still follow in that sub-step, and the remaining
                // sub-steps skip all three calls.
                if (Self::get_private_md(self) == 1) {
                    // moveBall must come first: it ends by clearing elev, fric and the other
                    // surface fields, and would wipe out whatever the tests after it had set
                    // there.
                    moveBall(frame, self, env);
                    testFloors(frame, self, env);
                    collideWithWalls(frame, self, locals, env);
                }
                // Stands outside the state check so that a ball at rest keeps its shadow up to
                // date.
                fadeShadow(frame, self, env);
            }
            runGameClock(frame, self, env);
        }
        runOpening(frame, self, env);
        // Stored at the end of the pass, so in the next one lmb holds the earlier touch state and
        // a new press can be told from a held one.
        Self::set_private_lmb(self, Self::get_private_mouseb(self));
        Self::set_private_rot(self, Self::get_private_rot(self) + 1);
        reportRate(frame, self, env);
        // Game time is computed from the pass count and not added up: 100 passes at 16 ms give
        // 1600. It changes after all sections have run, so one pass sees one time, and it stands
        // still when no frames are shown.
        Self::set_private_syncFrame(self, Self::get_private_syncFrame(self) + 1);
        Self::set_private_syncTimer(self, Self::get_private_frate(self) * Self::get_private_syncFrame(self));
    }
    // Runs once, after both passes, so the state between the passes is not drawn.
    Self::call_private_PositionVisuals(self);
    Self::set_private_iter(self, Self::get_private_iter(self) + 1);
    // Counts the occupied finger slots, numbered from 1. zoomWithTwoFingers reads tcount, so the
    // count has to be finished before that call.
    Locals::set_tcount(locals, 0);
    const Atom table = objectAtom(present(env, Self::get_private_touch_array(self)));
    for (Locals::set_num(locals, 1); Locals::get_num(locals) <= Self::get_private_touchfingermax(self);
         Locals::set_num(locals, Locals::get_num(locals) + 1)) {
        if (!isNullOrUndefinedAtom(entry(frame, table, Locals::get_num(locals))))
            Locals::set_tcount(locals, Locals::get_tcount(locals) + 1);
    }
    zoomWithTwoFingers(frame, self, locals, env);
    return kUndefinedAtom;
}

// Builds the game in a fixed order: field defaults, values computed from them, empty tables,
// display objects, the base constructor and last the start. Each stage reads fields that an
// earlier one filled.
Atom Main_iinit(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    Toplevel* toplevel = env->toplevel();
    // Must come first: the sizes, the angle and the counts read below get their values here.
    Self::storeSlotDefaults(self, env);
    auto* sharedObjects = static_cast<SharedObjectClass*>(
        present(env, apiClass(toplevel, abcblock::Api::vantor_net_SharedObject::classIndex)));
    Self::set_private_mySharedObject(
        self, abcblock::Api::vantor_net_SharedObject::statics::call_getLocal(
                  sharedObjects, bodies::poolString(env, strings::sharedObjectName), nullptr, false));
    Atom controllerClass[] = {globalValue(env, multinames::gamecenter_ext_GameCenterController)};
    Self::set_private_gcController(self,
                                   atomObject(aotConstruct(frame, controllerClass[0], 1, controllerClass)));
    // The world offsets are computed from the screen offsets, so these come first. With xmobile
    // and ymobile at 0 the screen offset is 26, 50 and the world offset 309, 257.
    Self::set_private_xscreen(self, 26 - Self::get_private_xmobile(self));
    Self::set_private_yscreen(self, 50 - Self::get_private_ymobile(self));
    Self::set_private_xworld(self, 335 - Self::get_private_xscreen(self));
    Self::set_private_yworld(self, 307 - Self::get_private_yscreen(self));
    // Focus and target start on the same point, the middle of the original size, so the camera has
    // no distance to cover at first.
    Self::set_private_xfocus_targ(self, Self::get_private_originalwidth(self) * 0.5);
    Self::set_private_yfocus_targ(self, Self::get_private_originalheight(self) * 0.5);
    Self::set_private_xfocus(self, Self::get_private_originalwidth(self) * 0.5);
    Self::set_private_yfocus(self, Self::get_private_originalheight(self) * 0.5);
    Self::set_private_mvol(self, Self::get_private_mvol_top(self));
    // angle is in degrees and the cosine and sine below need radians: 45 becomes about 0.785.
    Self::set_private_rangle(self, Self::get_private_angle(self) * M_PI / 180);
    Self::set_private_cos(self, std::cos(Self::get_private_rangle(self)));
    Self::set_private_sin(self, std::sin(Self::get_private_rangle(self)));
    // The same rotation turned backwards, so mcos equals cos and msin is the negative of sin. Code
    // that changes angle must renew rangle and all four values together.
    Self::set_private_mcos(self, std::cos(-Self::get_private_rangle(self)));
    Self::set_private_msin(self, std::sin(-Self::get_private_rangle(self)));
    const int32_t holes = Self::get_private_htot(self);
    const int32_t banks = Self::get_private_scorebanks(self);
    // One colour entry for each division, but divtween points for each in divx and divy: 3
    // divisions with a divtween of 4 need 3 colours and 12 points.
    Self::set_private_divcol(self, newArray(env, Self::get_private_div(self)));
    Self::set_private_divx(self,
                           newArray(env, Self::get_private_div(self) * Self::get_private_divtween(self)));
    Self::set_private_divy(self,
                           newArray(env, Self::get_private_div(self) * Self::get_private_divtween(self)));
    Self::set_private_holes(self, newArray(env, holes));
    Self::set_private_pars(self, newArray(env, holes));
    // These four tables are made with the bank as their first index. Just the outer array exists
    // here, so a bank's row must be stored before a hole's value can be read from it.
    Self::set_private_parresult(self, newArray(env, banks));
    Self::set_private_points(self, newArray(env, banks));
    Self::set_private_glimmer(self, newArray(env, banks));
    Self::set_private_times(self, newArray(env, banks));
    Self::set_private_scores(self, newArray(env, holes));
    Self::set_private_zlift(self, newArray(env, holes));
    Self::set_private_stages(self, newArray(env, holes));
    Self::set_private_medals(self, newArray(env, Self::get_private_mtot(self)));
    Self::set_private_rankglimmer(self, newArray(env, 5));
    Self::set_private_ranktime(self, newArray(env, 5));
    Self::set_private_rankpar(self, newArray(env, 5));
    // One entry more than there are holes, so that the number of the last hole is itself a valid
    // index: 18 holes give indexes 0 to 18.
    Self::set_private_cam(self, newArray(env, holes + 1));
    Self::set_private_touch_array(self, newArray(env, 0));
    // The game's display objects, each built with its timeline children.
    const Names names{frame, env};
    // The objects are created and stored here but not yet added to the display list.
    Self::set_private_levs(self, names.create(multinames::Levs));
    Self::set_private_ball01(self, names.create(multinames::Ball01));
    Self::set_private_riser(self, names.create(multinames::Airriser));
    Self::set_private_masked(self, names.create(multinames::Maskedplay));
    Self::set_private_holeflag(self, names.create(multinames::FlagUp));
    Self::set_private_portalanim(self, names.create(multinames::Portalanim));
    Self::set_private_scoretab(self, names.create(multinames::Infotab));
    Self::set_private_fingernotice(self, names.create(multinames::Fingernotice));
    Self::set_private_medalstars(self, names.create(multinames::Cexplosion));
    Self::set_private_medal(self, names.create(multinames::medalselect));
    Self::set_private_arrow02(self, names.create(multinames::Arrow2));
    Self::set_private_arrow01(self, names.create(multinames::Arrow));
    Self::set_private_locator(self, names.create(multinames::Locator));
    Self::set_private_UI(self, names.create(multinames::StandardUI));
    // The white cover. The opening sequence fades it, removes it and sets this field to null,
    // which marks the fade as finished.
    Self::set_private_whitefade(self, names.create(multinames::Whitefade));
    Self::set_private_startOrientation(self, Screen::call_get_orientation(stageNow(self, env)));
    // The base constructor runs after the fields are filled, so whatever it sets off finds them
    // ready.
    Main::constructBase(self, env);
    if (Display::call_get_stage(self)) {
        // init gets no event on this path, so it must not depend on its argument.
        Self::call_private_init(self, nullptr);
    } else {
        // The last argument asks for a strong reference, which keeps the bound method alive until
        // the event comes.
        abcblock::Api::vantor_events_EventDispatcher::instance::call_addEventListener(
            self, bodies::poolString(env, strings::addedToStage),
            boundMethod(env, self, Self::dispatch::private_init), false, 0, false);
    }
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
