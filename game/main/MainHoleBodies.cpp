// The set-up of a run at a hole and the pieces it brings back: reset clears the run's
// clocks, puts the ball, hidden and waiting, at the start the row of the hole before
// gives, and brings the scenery to where the earlier holes would have left it; Defaults
// rebuilds the background layers and turns every course piece to its first frame;
// ColReset, makecols, GetColClip and CollectState keep the collectables' clips and
// flags; ballcolour paints every picture of the ball; LoopsOff silences the looping
// scenery; ShowGame shows the course layers; Playmusic restarts the music; PickSurface
// takes the hole's surface kind, which names the ball's sounds.
//
// A run's set-up first closes any open panel and ranks the last game into the banks.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "game/main/MainMotion.h"
#include "game/main/MainOpening.h"
#include "game/main/MainTable.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

namespace HoleSounds = abcblock::SFX::SFX::statics;

// myData.colArray[a][b], the record of collectable b on floor a.
Atom collectableRecord(MethodFrame* frame, MethodEnv* env, int32_t floor, int32_t index) {
    // The table is fetched through the myData global on each call, so a caller gets the record as
    // it stands now. The script's loops begin at collectable 1, because index 0 of a floor holds
    // that floor's count.
    const Atom table = property(frame, env, multinames::colArray, globalValue(env, multinames::myData));
    return entry(frame, entry(frame, table, floor), index);
}

// b <= myData.colArray[a][0][0]: the floor's count, read afresh for every record.
bool withinFloor(MethodFrame* frame, MethodEnv* env, int32_t floor, int32_t index) {
    // Entry 0 of record 0 is the count, and the bound is inclusive: with a count of 3, indexes 1,
    // 2 and 3 pass and 4 ends the loop. A count of 0 fails at index 1, so the floor is skipped. A
    // count that converts to NaN also ends the loop, since the comparison is then false.
    return double(index) <= aotToNumber(frame, entry(frame, collectableRecord(frame, env, floor, 0), 0));
}

// Entry 4 of a record is one of the two holes drawn in the foreground.
bool inForeground(MethodFrame* frame, MovieClipObject* self, Atom record) {
    // The answer decides which container holds the collectable's clip. makecols and GetColClip
    // both ask here, so a clip is looked for in the container it was added to.
    const Atom hole = entry(frame, record, 4);
    return aotEquals(frame, hole, intToAtom(Self::get_private_e_torpedo1(self))) ||
           aotEquals(frame, hole, intToAtom(Self::get_private_e_torpedo2(self)));
}

// The for loops over every collectable, a and b counting as the script's fields.
template <class Body>
void eachCollectable(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, Body&& body) {
    // The counters are the object's own fields because GetColClip takes no arguments and reads
    // them to learn which collectable is meant. A body must therefore leave both unchanged, and
    // loops of this kind cannot be nested. After the loops the outer field stands one past ltot.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= Self::get_private_ltot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        for (Self::set_private_b(self, 1);
             withinFloor(frame, env, Self::get_private_a(self), Self::get_private_b(self));
             Self::set_private_b(self, Self::get_private_b(self) + 1))
            body(collectableRecord(frame, env, Self::get_private_a(self), Self::get_private_b(self)));
}

// The scenery that each hole's scripted event has left behind, for a run that starts
// past it.
void catchUpScenery(const Names& names, MovieClipObject* self) {
    // The conditions are separate ifs, not an else chain: a run starting at a late hole passes
    // through many of them, and where two set the same clip, the later one in this order decides.
    // The snow clip, for example, can go through flood, burp02, melt, loop and end in one call.
    // The comparisons are strict, so the event of the starting hole itself is still to come.
    MethodEnv* env = names.env;
    const int32_t hole = Self::get_private_hole(self);
    const Atom bg = objectAtom(Self::get_private_gamebg(self));
    const Atom fore = objectAtom(Self::get_private_fore(self));
    const Atom riser = objectAtom(Self::get_private_riser(self));
    auto stop = [&](Atom clip, uint32_t label) { goStop(names, clip, text(env, label)); };
    auto play = [&](Atom clip, uint32_t label) { goPlay(names, clip, text(env, label)); };
    const Atom snow = names.get(bg, multinames::snow);
    if (hole > Self::get_private_e_crater(self))
        stop(chain(names, bg, {multinames::citymove, multinames::crater}), strings::settled);
    if (hole > Self::get_private_e_field(self)) stop(names.get(bg, multinames::field), strings::settled);
    if (hole > Self::get_private_e_field2(self)) stop(names.get(bg, multinames::field), strings::settled2);
    if (hole > Self::get_private_e_snow(self)) stop(snow, strings::flood);
    if (hole > Self::get_private_e_ice1(self)) stop(names.get(bg, multinames::snow), strings::burp02);
    // The riser is hidden here and after torpedo1, and shown again after torpedo2. Moving these
    // blocks relative to each other would change which visibility remains.
    if (hole > Self::get_private_e_ice2(self)) {
        stop(names.get(bg, multinames::snow), strings::melt);
        setShown(names, riser, false);
    }
    if (hole > Self::get_private_e_torpedo1(self)) {
        stop(names.get(fore, multinames::torpedo), strings::ready);
        setShown(names, riser, false);
    }
    // The torpedo and the snow are set playing from their labels here, while the field is stopped.
    // When the lake1 condition below holds too, it stops both clips at other labels in the same
    // call.
    if (hole > Self::get_private_e_torpedo2(self)) {
        play(names.get(fore, multinames::torpedo), strings::hit);
        play(names.get(bg, multinames::snow), strings::melt);
        stop(names.get(bg, multinames::field), strings::clean);
        setShown(names, riser, true);
    }
    // This overrides the hit and melt animations when they were started just above, so a run
    // beginning past this hole does not show them.
    if (hole > Self::get_private_e_lake1(self)) {
        stop(names.get(fore, multinames::torpedo), strings::start);
        stop(names.get(bg, multinames::snow), strings::loop);
    }
    if (hole > Self::get_private_e_escher(self)) stop(names.get(bg, multinames::snow), strings::end);
    if (hole > Self::get_private_e_aztec(self)) stop(names.get(bg, multinames::citymove), strings::settled);
    if (hole > Self::get_private_e_fossile(self)) {
        stop(names.get(bg, multinames::aztecmove), strings::settled);
        stop(chain(names, bg, {multinames::citymove, multinames::city, multinames::tonguemove}),
             strings::tucked);
    }
    if (hole > Self::get_private_e_hills1(self)) stop(names.get(bg, multinames::museum), strings::end);
    if (hole > Self::get_private_e_hills2(self)) {
        stop(names.get(bg, multinames::balloon), strings::done);
        stop(names.get(bg, multinames::sandhole), strings::end);
    }
    if (hole > Self::get_private_e_city1(self)) {
        stop(chain(names, bg, {multinames::citymove, multinames::birdanim}), strings::end);
        // This is the same entry that Defaults sets to 100. It ends at 0 only because reset calls
        // Defaults first and this function afterwards.
        const Atom lift =
            entry(names.frame, entry(names.frame, objectAtom(Self::get_private_zlift(self)), 6), 1);
        setEntry(names.frame, lift, 0, intToAtom(0));
    }
    if (hole > Self::get_private_e_city2(self)) {
        stop(chain(names, bg, {multinames::citymove, multinames::city}), strings::end);
        stop(names.get(bg, multinames::cityducts), strings::fade);
    }
}

}  // namespace

// Starts a run at hole p_level. The clocks and flags are cleared first, then the ball's state is
// loaded from the course table, then the pictures are rebuilt and brought up to date. The later
// steps read the fields set by the earlier ones, hole above all. The level counts from 1: level 1
// reads row 0 of the holes table, so a level of 0 would ask for row -1.
Atom Main_instance_private_reset(MovieClipObject* self, int32_t p_level, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    Self::call_private_CloseWindow(self);
    Self::set_private_md(self, 2);
    Self::set_private_holestopwatch(self, 0);
    // syncTimer has to be cleared before the time limit is worked out further down, because the
    // limit is added to it: 0 + 25000 gives 25000.
    Self::set_private_syncFrame(self, 0);
    Self::set_private_syncTimer(self, 0);
    Self::set_private_gametime(self, 0);
    Self::set_private_medalcount(self, 0);
    Self::set_private_pointstopwatch(self, 0);
    Self::set_private_tabstopwatch(self, 0);
    Self::set_private_medalstopwatch(self, 0);
    Self::set_private_blockstopwatch(self, 0);
    Self::set_private_blockstate(self, false);
    Self::set_private_rainbowempty(self, false);
    Self::set_private_stopwatch(self, 0);
    Self::set_private_submitted(self, false);
    Self::set_private_holestart(self, true);
    HoleSounds::call_stopSound(soundPlayer(env), 2);
    // Music already at its top volume is left to play on. Otherwise Playmusic starts it over and
    // raises mvol to the top, so the trace line after it reports the raised volume and not the one
    // tested here.
    if (Self::get_private_musicEnabled(self) &&
        Self::get_private_mvol(self) < Self::get_private_mvol_top(self)) {
        Self::call_private_Playmusic(self);
        traceLine(env, joined(frame, bodies::poolString(env, strings::mplay),
                              number(env, Self::get_private_mvol(self))));
    }
    Self::set_private_hole(self, 0);
    // With false, pieces still on show are marked as taken and begin to dissolve. The marks last
    // only until ColReset runs further down, which sets every record back to 0.
    Self::call_private_CollectState(self, false);
    Self::set_private_introstage(self, 4);
    // The flag is only ever raised here. A reset with no completed game leaves it as it was.
    if (Self::get_private_completes(self) >= 1) Self::set_private_completeonce(self, true);
    Self::set_private_starthole(self, p_level);
    Self::set_private_hole(self, p_level);
    // Each hole before the start counts for 30000 units of game time, replacing the 0 set above:
    // level 1 gives 0 and level 4 gives 90000.
    Self::set_private_gametime(self, aotDoubleToInt((double(p_level) - 1) * 30000));

    // The start of the hole: the row of the hole before gives floor, place and speed.
    const Atom row = entry(frame, objectAtom(Self::get_private_holes(self)), p_level - 1);
    // Reads a column of the row as a number. Column 4 is the floor, 5 to 7 the place and 8 to 10
    // the speed, so a change to the table's column order has to be followed in the seven reads
    // below.
    auto cell = [&](int32_t index) { return aotToNumber(frame, entry(frame, row, index)); };
    Self::set_private_xp(self, cell(5));
    Self::set_private_yp(self, cell(6));
    Self::set_private_zp(self, cell(7));
    Self::set_private_xv(self, cell(8));
    Self::set_private_yv(self, cell(9));
    Self::set_private_zv(self, cell(10));
    Self::set_private_cfloor(self, cell(4));
    // The copies of the previous place, speed and floor take the values just loaded, so a
    // difference taken against them starts at zero and not at the distance from where the last run
    // ended.
    Self::set_private_oxp(self, Self::get_private_xp(self));
    Self::set_private_oyp(self, Self::get_private_yp(self));
    Self::set_private_ozp(self, Self::get_private_zp(self));
    Self::set_private_oxv(self, Self::get_private_xv(self));
    Self::set_private_oyv(self, Self::get_private_yv(self));
    Self::set_private_ozv(self, Self::get_private_zv(self));
    Self::set_private_ocfloor(self, Self::get_private_cfloor(self));
    // The ground height of the floor: floors lie 100 apart and floor 1 is at 0, so floor 3 gives
    // 200. The pick-up scan measures the ball's height from this value.
    Self::set_private_cfz(self, (Self::get_private_cfloor(self) - 1) * 100);
    // A second set of copies, of the place alone; the speed has no counterpart here.
    Self::set_private_lxp(self, Self::get_private_xp(self));
    Self::set_private_lyp(self, Self::get_private_yp(self));
    Self::set_private_lzp(self, Self::get_private_zp(self));
    // The hole's opening puts the ball into play at once; 25 s of game time is the limit.
    Self::set_private_time(self, double(Self::get_private_syncTimer(self)) + 25000);
    Self::set_private_stones(self, 0);
    Self::set_private_fric(self, 0.02);
    Self::set_private_xpn(self, 0);
    Self::set_private_ypn(self, 0);
    Self::set_private_lxpn(self, 0);
    Self::set_private_lypn(self, 0);
    Self::set_private_stroke(self, 0);
    Self::set_private_ctime(self, 0);
    Self::set_private_adtime(self, 0);
    Self::set_private_levelpick(self, 0);
    // Cleared before Ballpower is called, which pickUpCollectables likewise calls only after
    // changing this count. It also numbers the pick-up sounds, so the first piece of the new run
    // sounds as number 1 again.
    Self::set_private_powerup(self, 0);
    Self::call_private_Ballpower(self);
    Self::call_private_SortLayers(self);
    // The par table is indexed by the hole itself, unlike the holes table above, which is read one
    // row earlier. Level 4 takes row 3 of holes but entry 4 of pars, and hole must already be set.
    Self::set_private_par(self, aotToInt(frame, entry(frame, objectAtom(Self::get_private_pars(self)),
                                                      Self::get_private_hole(self))));
    Self::set_private_collected(self, 0);
    names.set(objectAtom(Self::get_private_holeflag(self)), multinames::up, intToAtom(0));
    Self::call_private_ColReset(self);
    Self::call_private_StorePrevious(self);
    Self::call_private_blurBG(self, 0);
    // Defaults comes before catchUpScenery: it turns the whole scenery back to its beginning, and
    // the catch-up then moves on only the pieces whose event lies before this hole. In the other
    // order the catch-up would be wiped out.
    Self::call_private_Defaults(self);
    catchUpScenery(names, self);
    // This comes after the catch-up and has the last word on the riser: outside the two torpedo
    // holes it is made visible even if the catch-up hid it. At a torpedo hole the visibility
    // chosen by the catch-up stays.
    Self::call_private_ShowGame(self);
    Self::call_private_ResetCam(self);
    return kUndefinedAtom;
}

// Brings the course to the state of a fresh game, whatever hole is to be played. It first rebuilds
// layers, ball colour and collectables, then sets the frames and visibility of the pieces. It uses
// the fields a, b, clip1 and clip2 as working storage, so a caller cannot keep values in them
// across the call.
Atom Main_instance_private_Defaults(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    dropClosingListeners(frame, self, env);
    dropPlayListenerForDefaults(frame, self, env);
    Self::call_private_ResetGFX(self);
    Self::call_private_SortLayers(self);
    // An argument of 0 lets the medals choose the colour.
    Self::call_private_ballcolour(self, 0);
    Self::call_private_makecols(self);
    // This has to follow makecols: it finds the clips by the names makecols gives them, and sends
    // the new ones to their resting label.
    Self::call_private_ColReset(self);
    const Atom masked = objectAtom(Self::get_private_masked(self));
    setShown(names, names.get(masked, multinames::ball02), false);
    setShown(names, names.get(masked, multinames::ballmo1), false);
    setShown(names, names.get(masked, multinames::shadow01), false);
    setShown(names, objectAtom(Self::get_private_locator(self)), false);
    setShown(names, names.get(masked, multinames::wring), false);
    goStop(names, names.get(objectAtom(Self::get_private_holeflag(self)), multinames::flag), intToAtom(2));
    setShown(names, objectAtom(Self::get_private_riser(self)), true);
    Self::set_private_animstarted(self, false);
    // The raised value for a run that has not passed city1; catchUpScenery lowers the same entry
    // to 0 for a later start.
    const Atom lift = entry(frame, entry(frame, objectAtom(Self::get_private_zlift(self)), 6), 1);
    setEntry(frame, lift, 0, intToAtom(100));

    // Every course piece to its first state.
    const Atom levs = objectAtom(Self::get_private_levs(self));
    const Atom bg = objectAtom(Self::get_private_gamebg(self));
    auto first = [&](Atom clip) { goStop(names, clip, intToAtom(1)); };
    // The tongue is reset by its height, not by a frame: at 0 it takes up no room.
    names.set(chain(names, levs, {multinames::lev03, multinames::floor, multinames::tongue}),
              multinames::height, intToAtom(0));
    first(chain(names, levs, {multinames::lev04border, multinames::L04b, multinames::craterblock}));
    first(chain(names, levs, {multinames::lev06border, multinames::L06b, multinames::cropsborder}));
    first(chain(names, levs, {multinames::lev08border, multinames::L08b, multinames::lake_borders}));
    // Some pieces rest at frame 2 and not at frame 1. The same holds below for airduct01, portals,
    // lilypads and birdanim, and above for the flag, so they cannot be folded into the first()
    // calls.
    goStop(names, chain(names, levs, {multinames::lev07, multinames::floor, multinames::lightplatform}),
           intToAtom(2));
    goStop(names, names.get(bg, multinames::block01move), text(env, strings::bottom));
    setShown(names, names.get(bg, multinames::hedge), false);
    setShown(names, names.get(bg, multinames::edge), false);
    setShown(names, names.get(bg, multinames::balloonmask), false);
    // The inner balloon is a child of the same name inside the outer one. Only the inner clip is
    // hidden; the outer one is put at its inflate label further down.
    setShown(names, chain(names, bg, {multinames::balloon, multinames::balloon}), false);
    first(names.get(bg, multinames::sandhole));
    first(chain(names, levs, {multinames::lev09, multinames::floor, multinames::torpedoplatform}));
    goStop(names, chain(names, levs, {multinames::lev02, multinames::ramps, multinames::airduct01}),
           intToAtom(2));
    // Goes through the five stones, building each name from a prefix and the number. For each
    // number the glow in the background is hidden and the stone on level 5 is turned to frame 1.
    // The counter is the shared field, which ends at 6, and clip1 is left holding the last stone.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 5;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const Atom a = intToAtom(Self::get_private_a(self));
        Self::set_private_clip1(
            self, namedClip(names, bg,
                            stringToAtom(joined(frame, bodies::poolString(env, strings::stoneglow), a))));
        setShown(names, objectAtom(Self::get_private_clip1(self)), false);
        Self::set_private_clip1(
            self, namedClip(names, chain(names, levs, {multinames::lev05, multinames::ramps}),
                            stringToAtom(joined(frame, bodies::poolString(env, strings::stone0), a))));
        first(objectAtom(Self::get_private_clip1(self)));
    }
    goStop(names, chain(names, levs, {multinames::lev05, multinames::ramps, multinames::portals}),
           intToAtom(2));
    setShown(names, names.get(bg, multinames::stoneboundary), false);
    // Besides resetting frames this stops two sounds, and it may start the riser's fall if the
    // riser stands at its up label.
    Self::call_private_LoopsOff(self);
    first(names.get(objectAtom(Self::get_private_fore(self)), multinames::torpedo));
    first(names.get(bg, multinames::citymove));
    // The chain is read only after citymove has gone to frame 1, because it picks up the children
    // present at that moment and a change of frame can replace a clip's children. The liftdown
    // clip is likewise reached after the crater has been reset.
    first(chain(names, bg, {multinames::citymove, multinames::crater}));
    first(names.get(bg, multinames::cityducts));
    first(chain(names, bg, {multinames::citymove, multinames::crater, multinames::liftdown}));
    first(names.get(bg, multinames::museum));
    first(names.get(bg, multinames::aztecmove));
    first(chain(names, bg, {multinames::citymove, multinames::city, multinames::tonguemove}));
    first(chain(names, bg, {multinames::citymove, multinames::city}));
    first(names.get(bg, multinames::field));
    first(names.get(bg, multinames::snow));
    first(names.get(bg, multinames::quirenwater));
    // The snow clip was returned to frame 1 above, so this addresses the lilypads it holds in that
    // frame.
    goStop(names, chain(names, bg, {multinames::snow, multinames::lilypads}), intToAtom(2));
    goStop(names, names.get(bg, multinames::balloon), text(env, strings::inflate));
    first(chain(names, bg, {multinames::balloon, multinames::balloon, multinames::ball}));
    goStop(names, chain(names, bg, {multinames::citymove, multinames::birdanim}), intToAtom(2));
    first(names.get(bg, multinames::robotarm));
    first(chain(names, bg, {multinames::rocketstuff, multinames::takeoff}));
    first(names.get(bg, multinames::rainbow));
    return kUndefinedAtom;
}

// Makes every collectable available again: entry 1 of its record becomes 0, and its clip rests at
// the end label. CollectState(true) starts only pieces in exactly this state, so flag and label
// belong together.
Atom Main_instance_private_ColReset(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    eachCollectable(frame, self, env, [&](Atom record) {
        setEntry(frame, record, 1, intToAtom(0));
        // The clip is chosen by the loop's fields and handed back through clip2, which is why
        // clip2 is read only after this call.
        Self::call_private_GetColClip(self);
        goStop(names, objectAtom(Self::get_private_clip2(self)), text(env, strings::end));
    });
    return kUndefinedAtom;
}

// Finds the clip of the collectable that the fields a and b point to and leaves it in clip2.
// Callers set both fields first. When the container has no such MovieClip, clip2 becomes null,
// which replaces the clip of an earlier lookup.
Atom Main_instance_private_GetColClip(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const int32_t a = Self::get_private_a(self);
    const int32_t b = Self::get_private_b(self);
    const Atom record = collectableRecord(frame, env, a, b);
    const Atom container = inForeground(frame, self, record)
                               ? objectAtom(Self::get_private_fore(self))
                               : names.get(objectAtom(Self::get_private_gamebg(self)), multinames::colcont);
    // The name is floor times 100 plus index: collectable 7 of floor 3 is 307. Names stay distinct
    // only while a floor has fewer than 100 pieces, as index 101 on floor 1 would give 201, the
    // name of the first piece on floor 2. makecols builds the same number, and the two must change
    // together.
    const Atom name = stringToAtom(env->core()->intToString(a * 100 + b));
    Self::set_private_clip2(self, namedClip(names, container, name));
    return kUndefinedAtom;
}

// Creates a clip for every collectable. The place comes from a placeholder child in the floor's
// ramps, whose flat coordinates are turned into screen coordinates with the current rotation,
// scale and offsets. Those view fields must therefore hold their intended values before the call.
Atom Main_instance_private_makecols(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    eachCollectable(frame, self, env, [&](Atom record) {
        const int32_t a = Self::get_private_a(self);
        const int32_t b = Self::get_private_b(self);
        Self::set_private_clip1(
            self, namedClip(names, objectAtom(Self::get_private_levs(self)),
                            stringToAtom(
                                joined(frame, bodies::poolString(env, strings::levPrefix), intToAtom(a)))));
        const Atom ramps = names.get(objectAtom(Self::get_private_clip1(self)), multinames::ramps);
        // Entry 0 of a collectable's record is the placeholder's child index within ramps, so
        // reordering the children there would move the collectables. In record 0 the same entry is
        // the floor's count instead.
        Self::set_private_clip2(
            self,
            asClip(frame, env, callOn(names, ramps, multinames::getChildAt, {entry(frame, record, 0)})));
        const Atom made = objectAtom(names.create(multinames::Collectable01));
        const Atom container =
            inForeground(frame, self, record)
                ? objectAtom(Self::get_private_fore(self))
                : names.get(objectAtom(Self::get_private_gamebg(self)), multinames::colcont);
        callOn(names, container, multinames::addChild, {made});
        // The name is what GetColClip later searches for; without it the piece could not be
        // started, dissolved or reset.
        names.set(made, multinames::name, stringToAtom(env->core()->intToString(a * 100 + b)));
        const Atom placeholder = objectAtom(Self::get_private_clip2(self));
        // These are coordinates within ramps, before rotation.
        const double px = names.number(placeholder, multinames::x);
        const double py = names.number(placeholder, multinames::y);
        const double cos = Self::get_private_cos(self);
        const double sin = Self::get_private_sin(self);
        const double zgap = Self::get_private_zgap(self);
        // The point is rotated first and shifted afterwards. With cos 1 and sin 0 a placeholder at
        // 10 lands at xworld + 10 + xscreen; with cos 0 and sin 1 only its y counts, with the sign
        // reversed.
        names.setNumber(
            made, multinames::x,
            Self::get_private_xworld(self) + (px * cos - py * sin) + Self::get_private_xscreen(self));
        // Up to 100 the code is a height above the floor, beyond it a depth below.
        const double height = aotToNumber(frame, entry(frame, record, 5));
        // With zgap 0.5 a code of 30 gives 15 and a code of 130 gives -15. The result is
        // subtracted from the screen y below, where y grows downwards, so a positive value lifts
        // the piece. The field holds an int, so a fraction is lost.
        Self::set_private_c(
            self, height <= 100 ? aotDoubleToInt(zgap * height) : aotDoubleToInt(-zgap * (height - 100)));
        // Only the rotated ground coordinate is squeezed by yscale; heights use zgap instead.
        // Floor 1 adds nothing and floor 3 adds zgap * -200, which draws it higher on the screen,
        // with the same spacing of 100 per floor as cfz.
        names.setNumber(
            made, multinames::y,
            Self::get_private_yscreen(self) +
                (Self::get_private_yworld(self) +
                 ((Self::get_private_yscale(self) * (px * sin + py * cos) + zgap * ((a - 1) * -100)) -
                  Self::get_private_c(self))));
    });
    return kUndefinedAtom;
}

// With true, starts the pieces of the current hole, provided a game has been completed; hole must
// be set before the call. With false, clears away the pieces still on show on all floors, whatever
// their hole. Either way a piece whose flag is already 1 is left alone.
Atom Main_instance_private_CollectState(MovieClipObject* self, bool p_state, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    traceLine(env, bodies::poolString(env, strings::collectstate));
    const Atom end = text(env, strings::end);
    eachCollectable(frame, self, env, [&](Atom record) {
        Self::call_private_GetColClip(self);
        const Atom clip = objectAtom(Self::get_private_clip2(self));
        // The return leaves only the body for this record; the loops go on with the next one.
        if (!Self::get_private_clip2(self)) return;
        // The end label is where ColReset parks a clip, so a clip at any other label is taken to
        // be on show.
        const bool atEnd = aotEquals(frame, names.get(clip, multinames::currentLabel), end);
        const bool available = aotEquals(frame, entry(frame, record, 1), intToAtom(0));
        // The random factor lies from 0 up to but not including 1, so the starting frame is 0 to
        // 9; 0.37, for example, gives 3. A number is drawn only for a piece that really starts, so
        // these conditions also affect how far the seeded source advances.
        if (p_state) {
            // Each one starts at a frame of its own, so the hole's pieces do not move in step.
            if (Self::get_private_completes(self) >= 1 && atEnd && available &&
                aotEquals(frame, entry(frame, record, 4), intToAtom(Self::get_private_hole(self))))
                goPlay(names, clip, intToAtom(aotDoubleToInt(random(env) * 10)));
        } else if (!atEnd && available) {
            // The mark is set as the dissolve begins, so the pick-up scan no longer takes the
            // piece while it fades.
            setEntry(frame, record, 1, intToAtom(1));
            goPlay(names, clip, text(env, strings::disolve));
        }
    });
    return kUndefinedAtom;
}

// The pick-up scan of a moving ball's sub-step over the collectables of floor `cfloor` that
// belong to the hole: one lying within 14 units, with the ball less than 20 above its
// ground, is taken, whether or not its clip is there. Every record of the floor is scanned.
void pickUpCollectables(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    // cfloor is kept as a Number and converted for use as an index. The floor also goes into the
    // shared field, because GetColClip reads it from there.
    const int32_t floor = aotDoubleToInt(Self::get_private_cfloor(self));
    Self::set_private_a(self, floor);
    for (Self::set_private_b(self, 1); withinFloor(frame, env, floor, Self::get_private_b(self));
         Self::set_private_b(self, Self::get_private_b(self) + 1)) {
        const Atom record = collectableRecord(frame, env, floor, Self::get_private_b(self));
        // Pieces of other holes on the same floor are passed over before any distance is worked
        // out.
        if (!aotEquals(frame, entry(frame, record, 4), intToAtom(Self::get_private_hole(self)))) continue;
        Self::set_private_xx(self, Self::get_private_xp(self) - aotToNumber(frame, entry(frame, record, 2)));
        Self::set_private_yy(self, Self::get_private_yp(self) - aotToNumber(frame, entry(frame, record, 3)));
        const double xx = Self::get_private_xx(self);
        const double yy = Self::get_private_yy(self);
        // Distance in the plane only; height is tested separately. Offsets of 6 and 8 give 10,
        // which is within reach, while 10 and 10 give about 14.14, which is not.
        Self::set_private_dis(self, std::sqrt(xx * xx + yy * yy));
        // Both limits are strict, and the height has no lower one, so a ball below the ground
        // level still qualifies. Writing the test as a negated whole means a NaN in the place or
        // the record leads to no pick-up.
        if (!(Self::get_private_zp(self) - Self::get_private_cfz(self) < 20 &&
              Self::get_private_dis(self) < 14 && aotEquals(frame, entry(frame, record, 1), intToAtom(0))))
            continue;
        Self::call_private_GetColClip(self);
        // Only the clip's animation and the ring depend on the clip. The flag, the counts and the
        // sound below follow in either case, so a missing picture does not cost the player the
        // piece.
        if (ScriptObject* clip = Self::get_private_clip2(self)) {
            goPlay(names, clip->toAtom(), text(env, strings::collected));
            const Atom ring = names.get(objectAtom(Self::get_private_masked(self)), multinames::wring);
            goPlay(names, ring, intToAtom(1));
            names.setNumber(ring, multinames::alpha, 0.4);
        }
        // From here on the availability test above fails for this record, so later sub-steps near
        // the same spot do not count it twice.
        setEntry(frame, record, 1, intToAtom(1));
        Self::set_private_collected(self, Self::get_private_collected(self) + 1);
        // Raised before the sound, the glimmer entry and Ballpower, which follow the new count:
        // the first pick-up after a reset uses 1, the second 2.
        Self::set_private_powerup(self, Self::get_private_powerup(self) + 1);
        // The chime rises with each pick-up of the hole.
        HoleSounds::call_playSound(soundPlayer(env),
                                   joined(frame, bodies::poolString(env, strings::gemPrefix),
                                          intToAtom(Self::get_private_powerup(self))),
                                   0, 0.3, 0, Self::get_private_ballpan(self), 0);
        // The entry for this hole is overwritten at each pick-up, not added to: the third piece
        // leaves 3000.
        setEntry(frame, entry(frame, objectAtom(present(env, Self::get_private_glimmer(self))), 0),
                 Self::get_private_hole(self), intToAtom(Self::get_private_powerup(self) * 1000));
        Self::call_private_Ballpower(self);
    }
}

// The colour earned by medals unless one is given: every picture of the ball takes it.
Atom Main_instance_private_ballcolour(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom medals = objectAtom(Self::get_private_medals(self));
    // A missing entry converts to NaN, which is not greater than 0, so it counts as not won.
    auto won = [&](int32_t medal) { return aotToNumber(frame, entry(frame, medals, medal)) > 0; };
    int32_t colour = p_val;
    // Medals are tested from the highest number down and the first one won decides: with medals 7
    // and 9 the colour is 4, and with none it is 0. An argument of 1 or more is used unchanged,
    // and colour 1 can come about only that way.
    if (p_val < 1) colour = won(12) ? 5 : won(9) ? 4 : won(8) ? 3 : won(7) ? 2 : 0;
    traceLine(env, joined(frame, bodies::poolString(env, strings::medalTrace), entry(frame, medals, 7)));
    traceLine(env, joined(frame, bodies::poolString(env, strings::valTrace), intToAtom(p_val)));
    traceLine(env, joined(frame, bodies::poolString(env, strings::colourTrace), intToAtom(colour)));
    const Atom masked = objectAtom(Self::get_private_masked(self));
    const Atom bg = objectAtom(Self::get_private_gamebg(self));
    const Atom paints[] = {
        chain(names, masked, {multinames::ball02, multinames::ballcolour}),
        chain(names, masked, {multinames::ballmo1, multinames::ballcolour}),
        chain(names, masked, {multinames::balldrop, multinames::ball, multinames::ballcolour}),
        chain(names, bg,
              {multinames::balloon, multinames::balloon, multinames::ball, multinames::ball,
               multinames::ballcolour}),
        chain(names, bg, {multinames::citymove, multinames::birdanim, multinames::ballcolour})};
    // The colour is used directly as the frame number, so all five clips need their colours in the
    // same frame order.
    for (Atom paint : paints) goStop(names, paint, intToAtom(colour));
    return kUndefinedAtom;
}

Atom Main_instance_private_LoopsOff(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    HoleSounds::call_stopSound(soundPlayer(env), 1);
    HoleSounds::call_stopSound(soundPlayer(env), 4);
    const Atom bg = objectAtom(Self::get_private_gamebg(self));
    goStop(names, chain(names, bg, {multinames::cityducts, multinames::airducts}), intToAtom(1));
    goStop(names, chain(names, bg, {multinames::rocketstuff, multinames::lightpath}), intToAtom(2));
    const Atom riser = objectAtom(Self::get_private_riser(self));
    // The riser is closed only from its up label. In any other state it is left alone, so a
    // repeated call does not start the fall again once the riser has left that label.
    if (aotEquals(frame, names.get(riser, multinames::currentLabel), text(env, strings::up))) {
        goPlay(names, riser, text(env, strings::fall));
        goPlay(names, names.get(riser, multinames::riser), text(env, strings::open));
    }
    return kUndefinedAtom;
}

// The torpedo holes keep the background's scale and the riser as they are.
Atom Main_instance_private_ShowGame(MovieClipObject* self, MethodEnv* env) {
    const int32_t hole = Self::get_private_hole(self);
    // Keeping the riser untouched here lets a run that starts at a torpedo hole retain the
    // visibility set by catchUpScenery.
    if (hole != Self::get_private_e_torpedo1(self) && hole != Self::get_private_e_torpedo2(self)) {
        Self::call_private_ScaleGamebg(self, 1);
        Display::call_set_visible(static_cast<DisplayObject*>(present(env, Self::get_private_riser(self))),
                                  true);
    }
    for (ScriptObject* layer :
         {Self::get_private_fore(self), Self::get_private_masked(self), Self::get_private_UI(self)}) {
        auto* shown = static_cast<DisplayObject*>(present(env, layer));
        Display::call_set_scaleX(shown, 1);
        Display::call_set_scaleY(shown, 1);
        Display::call_set_visible(shown, true);
    }
    // Only the scale is restored for these two. Their visibility is left out on purpose of the
    // loop above: Defaults hides the locator, and reset calls this method afterwards, so showing
    // it here would undo that.
    for (ScriptObject* layer : {Self::get_private_holeflag(self), Self::get_private_locator(self)}) {
        auto* shown = static_cast<DisplayObject*>(present(env, layer));
        Display::call_set_scaleX(shown, 1);
        Display::call_set_scaleY(shown, 1);
    }
    return kUndefinedAtom;
}

Atom Main_instance_private_blurBG(MovieClipObject*, int32_t, MethodEnv*) {
    return kUndefinedAtom;
}

// Stops sound number 3 before starting it again under the same number, so the music begins anew.
// The volume is raised to its top first because playSound reads the field; afterwards the test in
// reset finds nothing to restart until the volume has dropped again.
Atom Main_instance_private_Playmusic(MovieClipObject* self, MethodEnv* env) {
    HoleSounds::call_stopSound(soundPlayer(env), 3);
    Self::set_private_mvol(self, Self::get_private_mvol_top(self));
    HoleSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::music1), 3,
                               Self::get_private_mvol(self), -1, 0, 0);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
