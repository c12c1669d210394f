// The scripted scenery of each hole, run in every pass of play once no tally or medal show
// is on: the hole's case sets the frame of the ball's mask from where the ball lies, then
// starts the hole's animation once and steps it on, `stages[hole]` counting its progress
// (0: not started). Starting a hole's animation clears `animstarted`, so the tally's next
// pass takes the hole's intro pose again. The torpedo of holes 7 and 8 is finished on hole
// 9 on the torpedo's own counter; the fountain of hole 11 and the buffet of hole 17 keep
// their loudness set in every pass. The closing scene after hole 18 is the score table's
// (MainTableBodies.cpp).

#include <cstdint>
#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/MovieClipObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "game/main/MainScenery.h"
#include "game/main/MainTable.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

namespace ScenerySounds = abcblock::SFX::SFX::statics;

// One pass's view of the scenery: the layers it reaches and the progress counters.
struct SceneryPass {
    // Held by reference, so the Names object must outlive the pass; runSceneryEvents keeps both as
    // locals of the same call.
    const Names& names;
    MovieClipObject* self;

    MethodFrame* frame() const { return names.frame; }
    MethodEnv* env() const { return names.env; }
    // The array is read from the object again for each use, so a step that has just moved a
    // counter on is seen by the next test in the same pass.
    Atom stages() const { return objectAtom(Self::get_private_stages(self)); }
    double counter(int32_t hole) const { return aotToNumber(frame(), entry(frame(), stages(), hole)); }
    void setCounter(int32_t hole, int32_t value) const {
        setEntry(frame(), stages(), hole, intToAtom(value));
    }
    // The early holes' steps: the counter moves on before the step's operations.
    template <class Ready>
    bool onceThen(int32_t hole, int32_t k, Ready&& ready) const {
        // The counter is compared first, so `ready` is asked only when its step is due. With the
        // counter at 0, onceThen(hole, 0) writes 1 and returns true, and a following
        // onceThen(hole, 1, ...) may then run in the same pass if its own condition already holds.
        if (counter(hole) != k || !ready()) return false;
        setCounter(hole, k + 1);
        return true;
    }
    bool onceThen(int32_t hole, int32_t k) const {
        return onceThen(hole, k, [] { return true; });
    }
    // The later holes' steps: the operations first, then the counter moves on.
    template <class Ready, class Operations>
    void onceAfter(int32_t hole, int32_t k, Ready&& ready, Operations&& operations) const {
        // Same test as onceThen, but the counter still reads k while the operations run. A script
        // error raised among them leaves the step unfinished, and it is tried again in the next
        // pass.
        if (counter(hole) != k || !ready()) return;
        operations();
        setCounter(hole, k + 1);
    }
    template <class Operations>
    void onceAfter(int32_t hole, int32_t k, Operations&& operations) const {
        onceAfter(
            hole, k, [] { return true; }, operations);
    }

    Atom bg(std::initializer_list<uint32_t> path) const {
        return chain(names, objectAtom(Self::get_private_gamebg(self)), path);
    }
    Atom torpedo() const { return names.get(objectAtom(Self::get_private_fore(self)), multinames::torpedo); }
    Atom levs(std::initializer_list<uint32_t> path) const {
        return chain(names, objectAtom(Self::get_private_levs(self)), path);
    }
    // Steps that wait for an animation poll this in each pass: the clip's own timeline, not a
    // clock, releases the next step, so the label names in the clips and in these conditions must
    // agree.
    bool labelIs(Atom clip, uint32_t label) const {
        return aotEquals(frame(), names.get(clip, multinames::currentLabel), text(env(), label));
    }
    void play(Atom clip, int32_t at) const { goPlay(names, clip, intToAtom(at)); }
    void playLabel(Atom clip, uint32_t label) const { goPlay(names, clip, text(env(), label)); }
    void stop(Atom clip, int32_t at) const { goStop(names, clip, intToAtom(at)); }
    void stopLabel(Atom clip, uint32_t label) const { goStop(names, clip, text(env(), label)); }
    void restartIntro() const { Self::set_private_animstarted(self, false); }
    void mask(int32_t frame) const { Self::set_private_mfrm(self, frame); }
    // The loudness of lift 1 of floor 8, which the fountain and the lift loop follow.
    void followLiftOfFloor8() const {
        // The lift's entry 0 is scaled by 0.004, so a value of 250 gives full loudness 1, 125
        // gives 0.5 and 0 gives silence. The 1 passed to volumeSound is the same number under
        // which fountainRuns starts its sound.
        const Atom lift = entry(frame(), entry(frame(), objectAtom(Self::get_private_zlift(self)), 8), 1);
        ScenerySounds::call_volumeSound(soundPlayer(env()), 1,
                                        aotToNumber(frame(), entry(frame(), lift, 0)) * 0.004);
    }
};

// Counter 0 starts the torpedo clip. Counter 1 waits for its `enter` label, then switches the
// background with ScaleGamebg(0) and hides the riser. Both stay that way until lakeFloods calls
// ScaleGamebg(1) and shows the riser again, so the two methods have to be changed together.
void torpedoEnters(const SceneryPass& pass, MovieClipObject* self) {
    const int32_t hole = Self::get_private_e_torpedo1(self);
    pass.mask(Self::get_private_xp(self) <= 556 ? 8 : 1);
    if (pass.onceThen(hole, 0)) {
        pass.play(pass.torpedo(), 2);
        pass.restartIntro();
    }
    if (pass.onceThen(hole, 1, [&] { return pass.labelIs(pass.torpedo(), strings::enter); })) {
        Self::call_private_ScaleGamebg(self, 0);
        setShown(pass.names, objectAtom(Self::get_private_riser(self)), false);
    }
}

void torpedoReadies(const SceneryPass& pass, MovieClipObject* self) {
    const int32_t hole = Self::get_private_e_torpedo2(self);
    pass.mask(9);
    if (pass.onceThen(hole, 0)) {
        pass.playLabel(pass.torpedo(), strings::ready);
        pass.restartIntro();
    }
    // This step has no operation of its own. It records that the torpedo has reached `ready2` by
    // moving the counter to 2, which is the value lakeFloods waits for before it goes on.
    pass.onceThen(hole, 1, [&] { return pass.labelIs(pass.torpedo(), strings::ready2); });
}

// Carries the e_torpedo2 counter on from 2 to 6 although another hole is being played, and keeps a
// separate counter under e_lake1 for the lily pads. The torpedo's steps follow one another
// strictly, since each one tests for the value the one before it wrote.
void lakeFloods(const SceneryPass& pass, MovieClipObject* self) {
    const int32_t torpedo = Self::get_private_e_torpedo2(self);
    const int32_t now = Self::get_private_syncTimer(self);
    pass.mask(10);
    if (pass.onceThen(torpedo, 2)) {
        // Stamps the start of a short wait. The next step needs more than 500 on the same timer,
        // so it cannot run in this pass, where the difference is 0; a stamp of 20000 lets it run
        // from 20501 on.
        Self::set_private_animtime(self, now);
        pass.restartIntro();
    }
    if (pass.onceThen(torpedo, 3, [&] { return now - Self::get_private_animtime(self) > 500; }))
        pass.playLabel(pass.torpedo(), strings::close);
    if (pass.onceThen(torpedo, 4, [&] { return pass.labelIs(pass.torpedo(), strings::bg); })) {
        // Undoes what torpedoEnters did to the background scale and the riser, at the moment the
        // torpedo clip shows its `bg` label.
        Self::call_private_ScaleGamebg(self, 1);
        setShown(pass.names, objectAtom(Self::get_private_riser(self)), true);
    }
    if (pass.onceThen(torpedo, 5, [&] { return pass.labelIs(pass.torpedo(), strings::hit); })) {
        pass.stopLabel(pass.bg({multinames::field}), strings::clean);
        pass.playLabel(pass.bg({multinames::snow}), strings::melt);
    }
    // Counted under e_lake1, so the lily pads open once when the snow clip reaches `lily`,
    // whatever value the torpedo's counter has by then. The snow clip was sent to `melt` by the
    // step above.
    if (pass.onceThen(Self::get_private_e_lake1(self), 0,
                      [&] { return pass.labelIs(pass.bg({multinames::snow}), strings::lily); }))
        pass.playLabel(pass.bg({multinames::snow, multinames::lilypads}), strings::open);
}

void lakeDrains(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(22);
    // A single step guards the whole body, so after the first pass on this hole only the mask is
    // still written.
    if (!pass.onceThen(Self::get_private_e_lake2(self), 0)) return;
    pass.stop(pass.levs({multinames::lev09, multinames::floor, multinames::torpedoplatform}), 2);
    pass.stop(pass.levs({multinames::lev08border, multinames::L08b, multinames::lake_borders}), 2);
    pass.playLabel(pass.bg({multinames::snow, multinames::lilypads}), strings::fade);
    pass.restartIntro();
}

// Starts the fountain once and leaves its counter at 1. templeRises looks for exactly that value
// to know that there is a running fountain to fade out.
void fountainRuns(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(Self::get_private_zp(self) > 709 ? 1 : 11);
    if (pass.onceThen(Self::get_private_e_escher(self), 0)) {
        pass.play(pass.bg({multinames::quirenwater}), 2);
        setShown(pass.names, pass.bg({multinames::edge}), true);
        pass.playLabel(pass.bg({multinames::snow, multinames::lilypads}), strings::fade2);
        // Started at volume 0; the call of followLiftOfFloor8 below gives it its real loudness in
        // the same pass, so the sound does not jump in at a fixed level.
        ScenerySounds::call_playSound(soundPlayer(pass.env()),
                                      bodies::poolString(pass.env(), strings::Fountain), 1, 0, -1, 0, 0);
        pass.restartIntro();
    }
    // Outside the once-only step, because the lift keeps moving while the hole is played and the
    // loudness has to follow it.
    pass.followLiftOfFloor8();
}

void snowFalls(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(5);
    if (!pass.onceThen(Self::get_private_e_snow(self), 0)) return;
    pass.play(pass.bg({multinames::snow}), 1);
    // The hedge stays hidden over the following scenery until fieldRaises shows it again.
    setShown(pass.names, pass.bg({multinames::hedge}), false);
    pass.restartIntro();
}

void iceFloods(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(6);
    if (!pass.onceThen(Self::get_private_e_ice1(self), 0)) return;
    pass.playLabel(pass.bg({multinames::snow}), strings::flood);
    pass.restartIntro();
}

void iceBurps(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(7);
    pass.onceAfter(Self::get_private_e_ice2(self), 0, [&] {
        pass.playLabel(pass.bg({multinames::snow}), strings::burp02);
        pass.restartIntro();
    });
}

void fieldGrows(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(3);
    pass.onceAfter(Self::get_private_e_field(self), 0, [&] {
        pass.play(pass.bg({multinames::field}), 2);
        pass.restartIntro();
    });
}

void fieldRaises(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(4);
    pass.onceAfter(Self::get_private_e_field2(self), 0, [&] {
        pass.playLabel(pass.bg({multinames::field}), strings::graise2);
        // Brings back the hedge that snowFalls took away.
        setShown(pass.names, pass.bg({multinames::hedge}), true);
        pass.stop(pass.levs({multinames::lev06border, multinames::L06b, multinames::cropsborder}), 2);
        pass.restartIntro();
    });
}

void craterOpens(const SceneryPass& pass, MovieClipObject* self) {
    const int32_t hole = Self::get_private_e_crater(self);
    pass.mask(2);
    // The dome hidden here is shown again by the second step of museumOpens, once the museum clip
    // has reached its `ball` label.
    pass.onceAfter(hole, 0, [&] {
        pass.play(pass.bg({multinames::citymove, multinames::crater}), 2);
        setShown(pass.names, pass.bg({multinames::dome}), false);
        pass.restartIntro();
    });
    // The crater closes behind the ball after its second stroke.
    pass.onceAfter(
        hole, 1, [&] { return Self::get_private_stroke(self) == 2; },
        [&] {
            pass.stop(pass.levs({multinames::lev04border, multinames::L04b, multinames::craterblock}), 2);
        });
}

// Besides starting its own animation, this hole ends the fountain of fountainRuns, so it works on
// two counters: e_escher for the old scenery and e_aztec for the new.
void templeRises(const SceneryPass& pass, MovieClipObject* self) {
    const double xp = Self::get_private_xp(self);
    const double yp = Self::get_private_yp(self);
    // The tests run from the widest to the narrowest and the last one that holds wins. A yp of 600
    // passes 692 and 628 but not 522 and gives 14; with xp 300 on floor 2 the same yp gives 16.
    // Reordering the lines would change the result.
    int32_t mask = 12;
    if (yp < 692) mask = 13;
    if (yp < 628) mask = 14;
    if (yp < 522) mask = 15;
    if (xp < 327 && yp > 522 && Self::get_private_cfloor(self) == 2) mask = 16;
    pass.mask(mask);
    pass.followLiftOfFloor8();
    const int32_t fountain = Self::get_private_e_escher(self);
    // Counter 0 means the fountain was not started, so there is nothing to fade; 2 means it has
    // been faded already. Writing 2 keeps this branch from running again in later passes.
    if (pass.counter(fountain) == 1) {
        setShown(pass.names, pass.bg({multinames::edge}), false);
        pass.setCounter(fountain, 2);
        pass.playLabel(pass.bg({multinames::quirenwater}), strings::fade);
        pass.restartIntro();
    }
    pass.onceAfter(Self::get_private_e_aztec(self), 0, [&] {
        pass.play(pass.bg({multinames::citymove}), 2);
        pass.playLabel(pass.bg({multinames::snow}), strings::fall);
    });
}

void templeSinks(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(17);
    pass.onceAfter(Self::get_private_e_fossile(self), 0, [&] {
        pass.play(pass.bg({multinames::aztecmove}), 2);
        pass.playLabel(pass.bg({multinames::citymove, multinames::city, multinames::tonguemove}),
                       strings::out);
        pass.restartIntro();
    });
}

void museumOpens(const SceneryPass& pass, MovieClipObject* self) {
    const int32_t hole = Self::get_private_e_hills1(self);
    // The mask depends on height alone here: a zp of 789 gives 19, 790 gives 18.
    pass.mask(Self::get_private_zp(self) < 790 ? 19 : 18);
    pass.onceAfter(hole, 0, [&] {
        pass.play(pass.bg({multinames::museum}), 2);
        setShown(pass.names, pass.bg({multinames::dome}), false);
        pass.restartIntro();
    });
    pass.onceAfter(
        hole, 1, [&] { return pass.labelIs(pass.bg({multinames::museum}), strings::ball); },
        [&] { setShown(pass.names, pass.bg({multinames::dome}), true); });
}

// The balloon runs through three steps on one counter: shown and inflated, its ball stopped at the
// `ball` label, then the sand hole played at the `drain` label. The mask is worked out anew in
// each pass from the ball's floor and position.
void balloonRises(const SceneryPass& pass, MovieClipObject* self) {
    const int32_t hole = Self::get_private_e_hills2(self);
    const double xp = Self::get_private_xp(self);
    const double yp = Self::get_private_yp(self);
    const double floor = Self::get_private_cfloor(self);
    // From floor 7 up the mask stays 28. Below that 20 is the base and later tests override
    // earlier ones: xp 100 and yp 80 sum to 180, which first gives 28 for being under 215 and then
    // 21 for being under 183.
    int32_t mask = 28;
    if (floor < 7) {
        mask = 20;
        if (xp + yp < 215 || (floor < 5 && xp < 373 && Self::get_private_elev(self) == 0)) mask = 28;
        if (xp + yp < 183) mask = 21;
        if (floor < 4 && xp > 419 && yp < 153) mask = 29;
    }
    pass.mask(mask);
    const Atom balloon = pass.bg({multinames::balloon});
    pass.onceAfter(hole, 0, [&] {
        setShown(pass.names, pass.bg({multinames::balloonmask}), true);
        // The clip `balloon` holds a child of the same name, and it is this inner one that is
        // shown and that carries the `ball` clip started below.
        setShown(pass.names, pass.names.get(balloon, multinames::balloon), true);
        pass.playLabel(balloon, strings::inflate);
        pass.play(chain(pass.names, balloon, {multinames::balloon, multinames::ball}), 2);
        pass.restartIntro();
    });
    pass.onceAfter(
        hole, 1, [&] { return pass.labelIs(balloon, strings::ball); },
        [&] {
            traceLine(pass.env(), bodies::poolString(pass.env(), strings::stopSwing));
            pass.stop(chain(pass.names, balloon, {multinames::balloon, multinames::ball}), 1);
        });
    pass.onceAfter(
        hole, 2, [&] { return pass.labelIs(balloon, strings::drain); },
        [&] { pass.play(pass.bg({multinames::sandhole}), 2); });
}

void birdFlies(const SceneryPass& pass, MovieClipObject* self) {
    pass.mask(23);
    pass.onceAfter(Self::get_private_e_city1(self), 0, [&] {
        pass.play(pass.bg({multinames::citymove, multinames::birdanim}), 3);
        pass.restartIntro();
    });
}

void cityOpens(const SceneryPass& pass, MovieClipObject* self) {
    int32_t mask = 24;
    if (Self::get_private_zp(self) > 109) mask = 27;
    // Tested last, so a floor below 2 gives 25 even when zp is above 109.
    if (Self::get_private_cfloor(self) < 2) mask = 25;
    pass.mask(mask);
    ClassClosure* sounds = soundPlayer(pass.env());
    pass.onceAfter(Self::get_private_e_city2(self), 0, [&] {
        pass.play(pass.bg({multinames::citymove, multinames::city}), 2);
        pass.play(pass.bg({multinames::cityducts}), 2);
        // Number 4 is stopped before the buffet loop is started under the same number, so that
        // whatever was playing there gives way to it.
        ScenerySounds::call_stopSound(sounds, 4);
        ScenerySounds::call_playSound(sounds, bodies::poolString(pass.env(), strings::buffet_Loop), 4, 0, -1,
                                      -0.7, 0);
        pass.restartIntro();
    });
    // Repeated in each pass on this hole, and equal to the volume 0 with which the loop was
    // started.
    ScenerySounds::call_volumeSound(sounds, 4, 0);
}

void robotArmMoves(const SceneryPass& pass, MovieClipObject* self) {
    // Both conditions are needed for 27: on floor 6 with xp 200 and yp 100 the sum 300 is under
    // 350 and gives 27, while the same spot on floor 7 gives 26.
    pass.mask(Self::get_private_cfloor(self) < 7 &&
                      Self::get_private_xp(self) + Self::get_private_yp(self) < 350
                  ? 27
                  : 26);
    pass.onceAfter(Self::get_private_e_end(self), 0, [&] {
        Self::call_private_ballcolour(self, 5);
        pass.play(pass.bg({multinames::robotarm}), 2);
        pass.playLabel(pass.bg({multinames::cityducts}), strings::fade);
        pass.restartIntro();
    });
}

}  // namespace

// The hole numbers are fields of the object rather than constants, hence a chain of comparisons;
// the first match wins and ends the call. A hole that matches none leaves the mask frame as it
// was. One past the last hole the closing scene runs instead.
void runSceneryEvents(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    const SceneryPass pass{names, self};
    const int32_t hole = Self::get_private_hole(self);
    if (hole == Self::get_private_e_torpedo1(self)) return torpedoEnters(pass, self);
    if (hole == Self::get_private_e_torpedo2(self)) return torpedoReadies(pass, self);
    if (hole == Self::get_private_e_lake1(self)) return lakeFloods(pass, self);
    if (hole == Self::get_private_e_lake2(self)) return lakeDrains(pass, self);
    if (hole == Self::get_private_e_escher(self)) return fountainRuns(pass, self);
    if (hole == Self::get_private_e_snow(self)) return snowFalls(pass, self);
    if (hole == Self::get_private_e_ice1(self)) return iceFloods(pass, self);
    if (hole == Self::get_private_e_ice2(self)) return iceBurps(pass, self);
    if (hole == Self::get_private_e_field(self)) return fieldGrows(pass, self);
    if (hole == Self::get_private_e_field2(self)) return fieldRaises(pass, self);
    if (hole == Self::get_private_e_crater(self)) return craterOpens(pass, self);
    if (hole == Self::get_private_e_aztec(self)) return templeRises(pass, self);
    if (hole == Self::get_private_e_fossile(self)) return templeSinks(pass, self);
    if (hole == Self::get_private_e_hills1(self)) return museumOpens(pass, self);
    if (hole == Self::get_private_e_hills2(self)) return balloonRises(pass, self);
    if (hole == Self::get_private_e_city1(self)) return birdFlies(pass, self);
    if (hole == Self::get_private_e_city2(self)) return cityOpens(pass, self);
    if (hole == Self::get_private_e_end(self)) return robotArmMoves(pass, self);
    if (hole == Self::get_private_htot(self) + 1) return runClosingScene(frame, self, env);
}

}  // namespace abcblock::Main::code
