// The frame loop's hole start and its ball section. While a hole's opening is pending,
// the hole's animation reaching its label puts the waiting ball into play at once and
// gives the camera the hole's play pose. In every pass with no panel open the flag rises
// once the ball rests and goes as soon as it moves; the ball, its motion copy, glow and
// shadow take the ball's board points; the score tab and medal fade after a tally; a
// waiting ball enters play once game time passes its time, with its arrival and rolling
// sounds; the ball's mask follows the scenery's frame, and three holes toggle a piece of
// scenery on a fixed period. With debugging on, keys move the ball and slow the game.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.utils.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

namespace PlacingSounds = abcblock::SFX::SFX::statics;

// The clip whose label opens each hole, from the hole's number (19 is the closing scene),
// and the label that hands the ball over.
struct HoleOpening {
    // True looks the clip up in `fore`, false in `gamebg`; holes 7 and 8 are the ones that use
    // `fore`.
    bool foreground;
    // Child names from the outermost clip inwards. Shorter paths leave the remaining slots at
    // zero, and startHole skips those.
    uint32_t path[3];
    // Compared with the clip's `currentLabel`. Holes that share a clip, such as 2 and 3 on
    // `field`, are told apart by this label alone.
    uint32_t label;
};

// Gives null for a hole outside 1 to 19, and startHole then returns without touching anything.
const HoleOpening* openingOf(int32_t hole) {
    using namespace multinames;
    // Entries stand in hole order and carry no number of their own, so adding or removing one in
    // the middle shifts the opening of each later hole. Hole 1 is entry 0, and hole 19 is entry
    // 18.
    static const HoleOpening kOpenings[] = {{false, {citymove, crater}, strings::ball},
                                            {false, {field}, strings::ball},
                                            {false, {field}, strings::ball2},
                                            {false, {snow}, strings::ball01},
                                            {false, {snow}, strings::ball02},
                                            {false, {snow}, strings::ball03},
                                            {true, {torpedo}, strings::ready},
                                            {true, {torpedo}, strings::ready2},
                                            {false, {snow}, strings::ball04},
                                            {false, {snow, lilypads}, strings::ball},
                                            {false, {quirenwater}, strings::ball},
                                            {false, {citymove}, strings::ball},
                                            {false, {aztecmove}, strings::ball},
                                            {false, {museum}, strings::ball},
                                            {false, {balloon}, strings::ball},
                                            {false, {citymove, birdanim}, strings::ball},
                                            {false, {citymove, city}, strings::ball},
                                            {false, {robotarm}, strings::ball},
                                            {false, {rocketstuff, takeoff}, strings::ball}};
    return hole >= 1 && hole <= 19 ? &kOpenings[hole - 1] : nullptr;
}

// The board point of a world point.
double boardX(MovieClipObject* self, double x, double y) {
    // Turns the point by the board's angle, then shifts it by the world offset. Height plays no
    // part here: it moves a point up the board but not sideways.
    return x * Self::get_private_cos(self) - y * Self::get_private_sin(self) + Self::get_private_xworld(self);
}

// Same rotation as boardX, with the result flattened by `yscale` to look tilted. Stage y grows
// downwards, so height is subtracted: each unit of z moves the point up by `zgap`.
double boardY(MovieClipObject* self, double x, double y, double z) {
    return (x * Self::get_private_sin(self) + y * Self::get_private_cos(self)) *
               Self::get_private_yscale(self) -
           z * Self::get_private_zgap(self) + Self::get_private_yworld(self);
}

// holes[hole][index].
Atom holeCell(MethodFrame* frame, MovieClipObject* self, int32_t index) {
    // The cells read here are 1 (floor clip name), 2 (cup name), 3 (the cup's height) and 11 (the
    // full height of the flag).
    return entry(frame, entry(frame, objectAtom(Self::get_private_holes(self)), Self::get_private_hole(self)),
                 index);
}

// The hole's cup: the child holes[hole][2] of the floor clip holes[hole][1] of the hit map.
void findCup(const Names& names, MovieClipObject* self) {
    // `clip1` is scratch space shared by the whole class. It holds the floor clip here, and the
    // cup after the next statement, so callers must read the cup from it before anything else
    // writes to it.
    Self::set_private_clip1(
        self, namedClip(names, objectAtom(Self::get_private_levs(self)), holeCell(names.frame, self, 1)));
    Self::set_private_clip1(
        self, namedClip(names, objectAtom(Self::get_private_clip1(self)), holeCell(names.frame, self, 2)));
}

// Step 1: the flag shows when the ball rests and eases up to the hole's height.
void raiseFlag(const Names& names, MovieClipObject* self) {
    MethodFrame* frame = names.frame;
    const Atom flag = objectAtom(Self::get_private_holeflag(self));
    // `md` is 0 while the ball rests, 1 while it is in play and 2 while it waits to enter. Only 0
    // lets the flag stand.
    names.set(flag, multinames::up, intToAtom(Self::get_private_md(self) == 0 ? 1 : 0));
    const bool up = aotEquals(frame, names.get(flag, multinames::up), intToAtom(1));
    const bool shown = aotToBoolean(frame, names.get(flag, multinames::visible));
    if (!up) {
        // The hiding work is done once, on the pass where the flag goes. Setting `flagheight` back
        // to 0 makes the next showing grow from the ground again.
        if (shown) {
            setShown(names, flag, false);
            Self::set_private_flagheight(self, 0);
        }
        return;
    }
    const Atom pennant = names.get(flag, multinames::flag);
    // First pass of a showing: the flag is placed, labelled and set to its lowest pose. The growth
    // starts on the following pass, through the other branch.
    if (!shown) {
        findCup(names, self);
        const Atom cup = objectAtom(Self::get_private_clip1(self));
        Self::set_private_xx(self, names.number(cup, multinames::x));
        Self::set_private_yy(self, names.number(cup, multinames::y));
        Self::set_private_zz(self, aotToNumber(frame, holeCell(frame, self, 3)));
        const double xx = Self::get_private_xx(self), yy = Self::get_private_yy(self);
        // The flag's board point is worked out once per showing, so a change of rotation or world
        // offset while the flag stands is not picked up here.
        Self::set_private_holeflagx(self, boardX(self, xx, yy));
        Self::set_private_holeflagy(self, boardY(self, xx, yy, Self::get_private_zz(self)));
        // boardY subtracts z * zgap, so adding 100 * zgap draws this hole's flag as if its cup
        // were 100 units lower: a cup at 300 gets its flag at 200.
        if (Self::get_private_hole(self) == Self::get_private_e_escher(self))
            Self::set_private_holeflagy(
                self, Self::get_private_holeflagy(self) + 100 * Self::get_private_zgap(self));
        // Frame 1 stands for number 0, hence the + 1: hole 3 stops at frame 4. The par below is
        // shifted in the same way.
        goStop(names, names.get(pennant, multinames::text01), intToAtom(Self::get_private_hole(self) + 1));
        const Atom par = entry(frame, objectAtom(Self::get_private_pars(self)), Self::get_private_hole(self));
        goStop(names, names.get(pennant, multinames::text03), number(names.env, aotToNumber(frame, par) + 1));
        setShown(names, flag, true);
        // These two start values equal the growth formulas of the other branch at a `flagheight`
        // of 0, so the flag does not jump when it begins to rise.
        names.setNumber(pennant, multinames::y, -21);
        names.setNumber(names.get(flag, multinames::stick), multinames::scaleY, 0.02);
    } else {
        const Atom height = holeCell(frame, self, 11);
        // Easing alone would approach the height without reaching it, so growth stops once the
        // whole part of `flagheight` + 1 equals the target. With a target of 30 it stops at 29 or
        // just above. The test relies on the table holding whole numbers; a fractional height
        // would never match.
        if (!aotEquals(frame, intToAtom(aotDoubleToInt(Self::get_private_flagheight(self) + 1)), height)) {
            const double flagheight = Self::get_private_flagheight(self);
            // Each pass covers 15% of the gap that is left. Towards 30 the height goes 0, 4.5,
            // 8.325 and so on, and the gap falls below 1 after 21 passes.
            Self::set_private_flagheight(self, flagheight + (aotToNumber(frame, height) - flagheight) * 0.15);
            // Pennant and stick are both derived from the height just updated, so they must change
            // together to stay joined. At a height of 10 the pennant sits at -37.8 and the stick
            // is scaled to 0.233.
            names.setNumber(pennant, multinames::y, -21 - 1.68 * Self::get_private_flagheight(self));
            names.setNumber(names.get(flag, multinames::stick), multinames::scaleY,
                            0.02 + 0.0213 * Self::get_private_flagheight(self));
        }
    }
    // Runs on each pass with the flag up, after either branch, so the backing stays level with the
    // pennant on the first pass as well.
    names.set(names.get(flag, multinames::back), multinames::y, names.get(pennant, multinames::y));
}

// Step 2: the ball on the hit map and on the board, its glow, motion copy and shadow.
void showBall(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    // The marker lives in hit map coordinates: both its position and its size are multiplied by
    // `resol`, and the offset is added after scaling.
    const Atom marker = objectAtom(Self::get_private_ball01(self));
    const double resol = Self::get_private_resol(self);
    names.setNumber(marker, multinames::x, Self::get_private_xp(self) * resol + Self::get_private_xoff(self));
    names.setNumber(marker, multinames::y, Self::get_private_yp(self) * resol + Self::get_private_yoff(self));
    names.setNumber(marker, multinames::scaleX, resol);
    names.setNumber(marker, multinames::scaleY, resol);
    // The previous position goes through the current rotation and offset, not those of the pass it
    // was recorded in. The motion copy therefore shows the ball's own movement and not a turn of
    // the board.
    Self::set_private_lxpn(self, boardX(self, Self::get_private_lxp(self), Self::get_private_lyp(self)));
    Self::set_private_lypn(self, boardY(self, Self::get_private_lxp(self), Self::get_private_lyp(self),
                                        Self::get_private_lzp(self)));
    Self::set_private_xpn(self, boardX(self, Self::get_private_xp(self), Self::get_private_yp(self)));
    Self::set_private_ypn(self, boardY(self, Self::get_private_xp(self), Self::get_private_yp(self),
                                       Self::get_private_zp(self)));
    const double xpn = Self::get_private_xpn(self), ypn = Self::get_private_ypn(self);
    // Maps the ball's place across the stage to a stereo pan, with a margin of 75 on both sides.
    // For a stage width of 650, x = -75 gives -1, x = 325 gives 0 and x = 725 gives 1. Nothing
    // clamps a ball further out.
    Self::set_private_ballpan(self, (xpn + 75) / (Self::get_private_swidth(self) + 150) * 2 - 1);
    const Atom masked = objectAtom(Self::get_private_masked(self));
    const double hov = Self::get_private_hov(self);
    for (uint32_t name : {multinames::ball02, multinames::wring, multinames::flare}) {
        const Atom shown = names.get(masked, name);
        names.setNumber(shown, multinames::x, xpn);
        // `hov` lifts the ball, ring, glow and motion copy alike, but is left out of the shadow.
        names.setNumber(shown, multinames::y, ypn - hov);
    }
    // The glow flickers with the pass count while the hole's power-ups last.
    const Atom flare = names.get(masked, multinames::flare);
    // One full wave takes about 63 steps of `syncFrame` (2 * pi / 0.1).
    const double wave = std::cos(Self::get_private_syncFrame(self) * 0.1);
    // The wave adds 0 to 0.2 to the opacity and the random part makes it flicker. The last factor
    // turns the glow fully transparent once `powerup` is no longer above 0.
    names.setNumber(flare, multinames::alpha,
                    ((wave + 1) * 0.1 + random(env) * 0.1) * (Self::get_private_powerup(self) > 0 ? 1 : 0));
    // The size grows by 0.08 per power-up: with 3 of them it lies around 0.34, swinging by 0.02
    // with the wave.
    names.setNumber(flare, multinames::scaleX,
                    0.1 + Self::get_private_powerup(self) * 0.08 + random(env) * 0.001 + wave * 0.02);
    // Copied from the x scale, since a second random draw would give another value and make the
    // glow slightly oval.
    names.set(flare, multinames::scaleY, names.get(flare, multinames::scaleX));
    const Atom copy = names.get(masked, multinames::ballmo1);
    // Halfway between the previous and the current point: a ball going from 100 to 120 has its
    // copy at 110. With no movement the copy lies exactly under the ball.
    names.setNumber(copy, multinames::x, xpn - (xpn - Self::get_private_lxpn(self)) * 0.5);
    names.setNumber(copy, multinames::y, ypn - (ypn - Self::get_private_lypn(self)) * 0.5 - hov);
    // The shadow takes the ball's x and y but `cfz` as its height in place of `zp`, so the two
    // drift apart on the board as the ball climbs above that level.
    const Atom shadow = names.get(masked, multinames::shadow01);
    names.setNumber(shadow, multinames::x, xpn);
    names.setNumber(
        shadow, multinames::y,
        boardY(self, Self::get_private_xp(self), Self::get_private_yp(self), Self::get_private_cfz(self)));
}

// Sets the previous position equal to the current one, so the jump is not taken for movement.
// Speed is left alone, and each caller sets it afterwards.
void stillAt(MovieClipObject* self, double x, double y, double z) {
    Self::set_private_xp(self, x);
    Self::set_private_yp(self, y);
    Self::set_private_zp(self, z);
    Self::set_private_lxp(self, x);
    Self::set_private_lyp(self, y);
    Self::set_private_lzp(self, z);
}

// Step 3: each debugging key acts once per press, never while the ball waits.
void debuggingKeys(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    // `last` is the key's state stored on the previous pass. That state is updated after the test
    // even when the ball waits, so a key held down through the wait does not fire when the ball
    // enters.
    auto pressed = [&](int32_t code, int32_t last) {
        return Self::call_private_isKeyDown(self, code) && last == 0 && Self::get_private_md(self) != 2;
    };
    // Down arrow: drops the ball, without speed, at the cup.
    if (pressed(40, Self::get_private_ldownkey(self))) {
        findCup(names, self);
        const Atom cup = objectAtom(Self::get_private_clip1(self));
        const double x = names.number(cup, multinames::x);
        const double y = names.number(cup, multinames::y);
        stillAt(self, x, y, aotToNumber(names.frame, holeCell(names.frame, self, 3)));
        Self::set_private_xv(self, 0);
        Self::set_private_yv(self, 0);
        Self::set_private_zv(self, 0);
        // Floors are 100 units high and the upper edge still belongs to the lower floor: a height
        // of 100 gives floor 2, and 250 gives floor 4.
        Self::set_private_cfloor(self, aotDoubleToInt((Self::get_private_zp(self) - 1) * 0.01) + 2);
        traceLine(env, aotConvertToString(names.frame, number(env, Self::get_private_cfloor(self))));
        // Puts the ball back in play even if it was resting, so the flag comes down on the next
        // pass.
        Self::set_private_md(self, 1);
    }
    Self::set_private_ldownkey(self, Self::call_private_isKeyDown(self, 40) ? 1 : 0);
    // Up arrow: returns the ball, without speed, to the position and floor held in the `p` fields.
    if (pressed(38, Self::get_private_lupkey(self))) {
        stillAt(self, Self::get_private_pxp(self), Self::get_private_pyp(self), Self::get_private_pzp(self));
        Self::set_private_xv(self, 0);
        Self::set_private_yv(self, 0);
        Self::set_private_zv(self, 0);
        Self::set_private_cfloor(self, Self::get_private_pcfloor(self));
        Self::set_private_md(self, 1);
    }
    Self::set_private_lupkey(self, Self::call_private_isKeyDown(self, 38) ? 1 : 0);
    // Space bar: restarts from the return point with its stored speed, the same values
    // placeWaitingBall uses, and clears the power-ups and collection state as well.
    if (pressed(32, Self::get_private_lspace(self))) {
        stillAt(self, Self::get_private_oxp(self), Self::get_private_oyp(self), Self::get_private_ozp(self));
        Self::set_private_xv(self, Self::get_private_oxv(self));
        Self::set_private_yv(self, Self::get_private_oyv(self));
        Self::set_private_zv(self, Self::get_private_ozv(self));
        Self::set_private_cfloor(self, Self::get_private_ocfloor(self));
        Self::set_private_fric(self, 0.02);
        Self::set_private_md(self, 1);
        Self::set_private_powerup(self, 0);
        Self::call_private_Ballpower(self);
        Self::set_private_startcol(self, 0);
        Self::call_private_ColReset(self);
        Self::call_private_CollectState(self, true);
    }
    Self::set_private_lspace(self, Self::call_private_isKeyDown(self, 32) ? 1 : 0);
    const Atom timer = objectAtom(Self::get_private_timer(self));
    // Shift works while held, not once per press, and also while the ball waits. Releasing it
    // restores the normal delay on the next pass, because the delay is written on every pass with
    // debugging on.
    if (Self::call_private_isKeyDown(self, 16)) {
        names.set(timer, multinames::delay, intToAtom(140));
        traceLine(env, bodies::poolString(env, strings::slow));
    } else {
        names.set(timer, multinames::delay, intToAtom(Self::get_private_frate(self)));
    }
}

// Step 4: the score tab and medal fade once the tally's display time is over.
void fadeScoreTab(const Names& names, MovieClipObject* self) {
    const Atom tab = objectAtom(Self::get_private_scoretab(self));
    const Atom medal = objectAtom(Self::get_private_medal(self));
    const double timer = Self::get_private_syncTimer(self);
    // End state of the fade, repeated harmlessly on each pass until something raises the tab's
    // opacity again. The medal is shrunk to nothing besides being hidden.
    if (names.number(tab, multinames::alpha) <= 0) {
        setShown(names, tab, false);
        setShown(names, medal, false);
        names.setNumber(medal, multinames::scaleX, 0);
        names.setNumber(medal, multinames::scaleY, 0);
        goStop(names, names.get(tab, multinames::glimmerpoints), intToAtom(100));
    } else if (timer > Self::get_private_adtime(self) && Self::get_private_medalcount(self) == 0 &&
               timer > Self::get_private_medalstopwatch(self)) {
        // Must run before `adtime` is cleared below. A value above 0 marks the first fading pass,
        // so the call is made once per tally. The zero then keeps the time condition true while
        // the fade goes on.
        if (Self::get_private_adtime(self) > 0) Self::call_private_CollectState(self, false);
        // A fully opaque tab takes about twenty passes to vanish.
        names.setNumber(tab, multinames::alpha, names.number(tab, multinames::alpha) - 0.05);
        names.setNumber(medal, multinames::alpha, names.number(medal, multinames::alpha) - 0.05);
        Self::set_private_adtime(self, 0);
        goStop(names, names.get(tab, multinames::cols), intToAtom(2));
    }
}

// Step 5: the waiting ball stays hidden until its time, then enters at its return point.
void placeWaitingBall(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    const Atom masked = objectAtom(Self::get_private_masked(self));
    const uint32_t pictures[] = {multinames::ball02, multinames::ballmo1, multinames::shadow01,
                                 multinames::flare, multinames::wring};
    for (uint32_t name : pictures) setShown(names, names.get(masked, name), false);
    Self::set_private_elev(self, 0);
    const int32_t hole = Self::get_private_hole(self);
    // startHole sets `time` to 0, so the ball enters as soon as the timer is above 0; a portal
    // sets it 400 ms ahead. On a hole beyond `htot` the ball stays hidden, whatever the time.
    if (!(double(Self::get_private_syncTimer(self)) > Self::get_private_time(self) &&
          hole <= Self::get_private_htot(self)))
        return;
    Self::set_private_md(self, 1);
    // The return point is position, speed and floor together. A portal overwrites all of them with
    // its exit, so coming back from a portal and starting a hole share this path.
    Self::set_private_xp(self, Self::get_private_oxp(self));
    Self::set_private_yp(self, Self::get_private_oyp(self));
    Self::set_private_zp(self, Self::get_private_ozp(self));
    Self::set_private_xv(self, Self::get_private_oxv(self));
    Self::set_private_yv(self, Self::get_private_oyv(self));
    Self::set_private_zv(self, Self::get_private_ozv(self));
    Self::set_private_cfloor(self, Self::get_private_ocfloor(self));
    Self::set_private_fric(self, 0.02);
    Self::set_private_startcol(self, 0);
    if (hole == 1) goPlay(names, names.get(masked, multinames::ball02), intToAtom(2));
    ClassClosure* player = soundPlayer(env);
    if (hole == Self::get_private_e_aztec(self))
        PlacingSounds::call_playSound(player, bodies::poolString(env, strings::dart), 0, 0.7, 0, 0, 0);
    else if (hole == Self::get_private_e_lake1(self) || hole == Self::get_private_e_lake2(self) ||
             hole == Self::get_private_e_escher(self))
        PlacingSounds::call_playSound(player, bodies::poolString(env, strings::Waterhit2), 0, 0.3, 0, 0, 0);
    else
        PlacingSounds::call_playSound(player, bodies::poolString(env, strings::pop), 0,
                                      0.2 + Self::get_private_zv(self) * 0.03, 0, 0, 2);
    // Has to come before the rolling sound is chosen, because that sound's name is built from
    // `surface`.
    Self::call_private_PickSurface(self);
    // The previous rolling loop is stopped before the new one starts on the same channel.
    PlacingSounds::call_stopSound(soundPlayer(env), 2);
    String* rolling = hole == Self::get_private_e_escher(self)
                          ? bodies::poolString(env, strings::Wtr_Loop)
                          : aotConcatStrings(names.frame, Self::get_private_surface(self),
                                             bodies::poolString(env, strings::loopTail));
    // Starts silent, at volume 0, and loops; it is not audible until its volume is raised
    // elsewhere.
    PlacingSounds::call_playSound(soundPlayer(env), rolling, 2, 0, -1, 0, 0);
    Self::set_private_shade(self, 0.6);
    for (uint32_t name : pictures) setShown(names, names.get(masked, name), true);
}

// Step 7: one piece of scenery toggles between two phases on a fixed period.
struct SceneryPhases {
    // In the units of `syncTimer`, milliseconds.
    double period;
    // Runs when `blockstate` goes from true to false; the other pointer serves the way back. Both
    // leave the state and the stopwatch to toggleScenery.
    void (*leaveTrue)(const Names&, MovieClipObject*);
    void (*leaveFalse)(const Names&, MovieClipObject*);
};

// The part on the hit map, which the ball meets. The next helper gives the matching picture in the
// background; the two must change together or the ball would react to something the player does
// not see.
Atom lightPlatform(const Names& names, MovieClipObject* self) {
    return chain(names, objectAtom(Self::get_private_levs(self)),
                 {multinames::lev07, multinames::floor, multinames::lightplatform});
}

Atom lightPath(const Names& names, MovieClipObject* self) {
    return chain(names, objectAtom(Self::get_private_gamebg(self)),
                 {multinames::rocketstuff, multinames::lightpath});
}

// The ducts come in the same kind of pair: this gate on the hit map and the arrows in the
// background.
Atom ductGate(const Names& names, MovieClipObject* self) {
    return chain(names, objectAtom(Self::get_private_levs(self)),
                 {multinames::lev02, multinames::ramps, multinames::airduct01});
}

Atom ductArrows(const Names& names, MovieClipObject* self) {
    return chain(names, objectAtom(Self::get_private_gamebg(self)),
                 {multinames::cityducts, multinames::airducts});
}

// Gives null for holes without timed scenery. The tables are built once and shared, so their
// functions capture nothing and get the game object on each call.
const SceneryPhases* phasesOf(MovieClipObject* self) {
    static const SceneryPhases kLightPath{
        1500,
        [](const Names& names, MovieClipObject* self) {
            // Relies on toggleScenery having just pointed `clip1` at the platform.
            goStop(names, objectAtom(Self::get_private_clip1(self)), intToAtom(2));
            goStop(names, lightPath(names, self), intToAtom(2));
            PlacingSounds::call_stopSound(soundPlayer(names.env), 1);
        },
        [](const Names& names, MovieClipObject* self) {
            goStop(names, objectAtom(Self::get_private_clip1(self)), intToAtom(1));
            goStop(names, lightPath(names, self), intToAtom(1));
            // Channel 1 is cleared first so that the loop is not started over one still playing.
            PlacingSounds::call_stopSound(soundPlayer(names.env), 1);
            PlacingSounds::call_playSound(soundPlayer(names.env),
                                          bodies::poolString(names.env, strings::path_Loop), 1, 0.12, -1,
                                          -0.7, 0);
        }};
    // Has no hit map part to switch, only a background animation, so toggleScenery leaves `clip1`
    // alone for this hole.
    static const SceneryPhases kBlock{
        1500,
        [](const Names& names, MovieClipObject* self) {
            goPlay(names, names.get(objectAtom(Self::get_private_gamebg(self)), multinames::block01move),
                   text(names.env, strings::down));
        },
        [](const Names& names, MovieClipObject* self) {
            goPlay(names, names.get(objectAtom(Self::get_private_gamebg(self)), multinames::block01move),
                   text(names.env, strings::up));
        }};
    static const SceneryPhases kDucts{
        1000,
        [](const Names& names, MovieClipObject* self) {
            const Atom riser = objectAtom(Self::get_private_riser(self));
            goStop(names, objectAtom(Self::get_private_clip1(self)), intToAtom(2));
            // The frame numbers run opposite ways here: the gate on frame 2 goes with the arrows
            // on frame 1, and the reverse in the other phase.
            goStop(names, ductArrows(names, self), intToAtom(1));
            PlacingSounds::call_stopSound(soundPlayer(names.env), 1);
            // The riser clip and the clip of the same name inside it have separate timelines, so
            // each is started on its own.
            goPlay(names, riser, text(names.env, strings::fall));
            goPlay(names, names.get(riser, multinames::riser), text(names.env, strings::open));
        },
        [](const Names& names, MovieClipObject* self) {
            const Atom riser = objectAtom(Self::get_private_riser(self));
            goStop(names, objectAtom(Self::get_private_clip1(self)), intToAtom(1));
            goStop(names, ductArrows(names, self), intToAtom(2));
            PlacingSounds::call_stopSound(soundPlayer(names.env), 1);
            PlacingSounds::call_playSound(soundPlayer(names.env),
                                          bodies::poolString(names.env, strings::duct_Loop), 1, 0.06, -1,
                                          -0.7, 0);
            goPlay(names, riser, intToAtom(2));
            goPlay(names, names.get(riser, multinames::riser), intToAtom(2));
        }};
    const int32_t hole = Self::get_private_hole(self);
    if (hole == Self::get_private_e_end(self)) return &kLightPath;
    if (hole == Self::get_private_e_hills1(self)) return &kBlock;
    if (hole == Self::get_private_e_city2(self)) return &kDucts;
    return nullptr;
}

void toggleScenery(const Names& names, MovieClipObject* self) {
    const SceneryPhases* phases = phasesOf(self);
    if (!phases) return;
    const int32_t hole = Self::get_private_hole(self);
    // Looked up again on every pass, since `clip1` is shared and findCup, for one, may have left
    // the cup in it.
    if (hole == Self::get_private_e_end(self))
        Self::set_private_clip1(self, asClip(names.frame, names.env, lightPlatform(names, self)));
    else if (hole == Self::get_private_e_city2(self))
        Self::set_private_clip1(self, asClip(names.frame, names.env, ductGate(names, self)));
    // Reads the stopwatch afresh at each call, which the two tests below depend on.
    auto due = [&] {
        // Added as doubles, so the sum cannot overflow an integer. The comparison is strict: with
        // a stopwatch of 10000 and a period of 1500 the first toggle comes at 11501.
        return double(Self::get_private_syncTimer(self)) >
               double(Self::get_private_blockstopwatch(self)) + phases->period;
    };
    if (Self::get_private_blockstate(self) && due()) {
        phases->leaveTrue(names, self);
        // Restarting the stopwatch here keeps the second test from undoing the toggle in the same
        // pass: at 11501 it now needs more than 13001. It restarts from the current time, so a
        // late pass delays the following toggles too.
        Self::set_private_blockstopwatch(self, Self::get_private_syncTimer(self));
        Self::set_private_blockstate(self, false);
    }
    if (!Self::get_private_blockstate(self) && due()) {
        phases->leaveFalse(names, self);
        Self::set_private_blockstopwatch(self, Self::get_private_syncTimer(self));
        Self::set_private_blockstate(self, true);
    }
}

}  // namespace

void startHole(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    const int32_t hole = Self::get_private_hole(self);
    const HoleOpening* opening = openingOf(hole);
    if (!opening) return;
    Atom clip =
        objectAtom(opening->foreground ? Self::get_private_fore(self) : Self::get_private_gamebg(self));
    for (uint32_t name : opening->path)
        if (name) clip = names.get(clip, name);
    // Until the label is reached nothing has been changed, so calling this on each frame is
    // harmless.
    if (!aotEquals(frame, names.get(clip, multinames::currentLabel), text(env, opening->label))) return;
    // On a hole beyond `htot` this block is skipped: no ball is released and `holestart` keeps its
    // value, but the camera still gets its pose.
    if (hole <= Self::get_private_htot(self)) {
        traceLine(env, joined(frame, bodies::poolString(env, strings::startTrace), intToAtom(hole)));
        // A time of 0 has already passed, which is what lets placeWaitingBall bring the ball in
        // without delay.
        Self::set_private_time(self, 0);
        Self::set_private_powerup(self, 0);
        Self::call_private_Ballpower(self);
        Self::call_private_CollectState(self, true);
        Self::set_private_holestart(self, false);
    }
    // The hole's play pose; the player's zoom scales only on phones.
    const Atom row = entry(frame, objectAtom(Self::get_private_cam(self)), hole);
    // Cells 3, 4 and 5 of the hole's camera row are the x, y and scale of the play pose.
    Self::set_private_holecamx(self, aotToNumber(frame, entry(frame, row, 3)));
    Self::set_private_holecamy(self, aotToNumber(frame, entry(frame, row, 4)));
    Self::set_private_holecamsc(self, aotToNumber(frame, entry(frame, row, 5)));
    // Only the part of the scale beyond 1 is multiplied. A scale of 1.5 with a multiplier of 0.5
    // aims for 1.25; a multiplier of 1 gives the hole's own scale.
    Self::set_private_scaleoffset_targ(
        self, (Self::get_private_holecamsc(self) - 1) * Self::get_private_zoommultiplier(self) + 1);
    Self::set_private_camweight(self, 0);
    Self::set_private_camease(self, 0.15);
    String* line = joined(frame, bodies::poolString(env, strings::puttTrace), intToAtom(hole));
    line = joined(frame, aotConcatStrings(frame, line, bodies::poolString(env, strings::underscore)),
                  number(env, Self::get_private_holecamsc(self)));
    traceLine(env, line);
}

// The ball is drawn before the debugging keys are read, so a ball moved by a key shows at its new
// place one pass later.
void placeFlagAndBall(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    raiseFlag(names, self);
    showBall(names, self);
    if (Self::get_private_debugmode(self)) debuggingKeys(names, self);
    fadeScoreTab(names, self);
    // A waiting ball needs neither mask nor scenery. The toggling pauses with it, and the
    // stopwatch is not reset, so a toggle that came due meanwhile happens on the first pass after
    // the ball has entered.
    if (Self::get_private_md(self) == 2) {
        placeWaitingBall(names, self);
        return;
    }
    const Atom mask = names.get(objectAtom(Self::get_private_masked(self)), multinames::ballmask);
    // The mask is sent to a frame only when it is not there yet, which spares a needless jump on
    // the other passes.
    if (!aotEquals(frame, names.get(mask, multinames::currentFrame), intToAtom(Self::get_private_mfrm(self))))
        goStop(names, mask, intToAtom(Self::get_private_mfrm(self)));
    toggleScenery(names, self);
}

}  // namespace abcblock::Main::code
