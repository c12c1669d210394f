// The game's start-up, run once when Main is on the stage: the stage's quality, alignment,
// scaling and landscape orientation, the master sound, the sound player's and shared
// data's statics, the display list from the hidden hit maps up to the white cover, the
// tables (keys, score banks, camera poses, the ring of test points, lifts, pars, ranks and
// the per-hole table), the game timer and every listener of the input and the frame
// loop. ResetGFX builds the course's background and foreground layers afresh.
//
// No rating kit is linked: its step traces the error of the missing class and start-up
// goes on.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventDispatcherObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainOpening.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

namespace Container = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace Dispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;
namespace StartLocals = Main::activation::private_init;

// Fetches the stage anew at each call and hands it on through present. The display object's stage
// is null while it is off the display list, so the callers below must run with Main on the stage.
StageObject* startStage(MovieClipObject* self, MethodEnv* env) {
    return static_cast<StageObject*>(present(env, Display::call_get_stage(self)));
}

// Adds the layer as the topmost child, so the order of the calls in init is the stacking order: a
// layer added later covers those added before it.
void addLayer(MovieClipObject* self, MethodEnv* env, ScriptObject* layer) {
    Container::call_addChild(self, static_cast<DisplayObject*>(present(env, layer)));
}

// Main's method at `dispatchIndex` listening on `target` for `type`.
void listen(MethodEnv* env, ScriptObject* target, MovieClipObject* self, uint32_t type,
            uint32_t dispatchIndex, bool weak = false) {
    // The listeners go in for the target and bubbling phases at priority 0. Unless weak is passed
    // as true, the dispatcher holds a strong reference, so Main stays reachable for as long as the
    // target does.
    Dispatcher::call_addEventListener(static_cast<EventDispatcherObject*>(present(env, target)),
                                      bodies::poolString(env, type), boundMethod(env, self, dispatchIndex),
                                      false, 0, weak);
}

// The per-hole table: the floor clip and cup, the cup's height, then where the ball starts
// the next hole (floor, position, velocity), the flag's height and the surface code.
struct HoleRow {
    // These are ids in the string pool, not text. That keeps the table plain constant data, and
    // init looks the strings up when it copies a row.
    uint32_t floor, cup;
    // The cells are copied in this order to entries 3 to 12 of the hole's row, so a change of
    // order here moves the meaning of those indexes.
    double cells[10];
};

}  // namespace

// Runs as the handler of addedToStage; the event object is not used. Much of the order matters:
// arrays are made before they are filled, layers are added from the bottom up, and the frame
// loop's listener goes in once the tables stand.
Atom Main_instance_private_init(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    auto text = [&](uint32_t id) { return bodies::poolString(env, id); };
    auto textAtom = [&](uint32_t id) { return stringToAtom(text(id)); };
    auto field = [](ScriptObject* object) { return objectAtom(object); };
    auto child = [&](ScriptObject* object, uint32_t name) { return names.get(objectAtom(object), name); };
    // The orientation listener is a closure over init's scope, made as init starts.
    ScriptObject* locals = aotNewActivation(env);
    // The two arrays run in step, outermost scope first: entry 0 is Main, entry 1 the activation
    // object. The listener can thus still reach init's locals after init has returned.
    Traits* scopeTypes[] = {env->method()->declaringTraits(), locals->vtable()->traits()};
    Atom scopes[] = {self->toAtom(), locals->toAtom()};
    StartLocals::set_orientationChangeListener(
        locals, atomObject(aotNewFunction(env, Main::closure::private_init_orientationChangeListener,
                                          scopeTypes, 0, 2, scopes)));

    // Takes init off the event that started it, so that putting Main on the stage again does not
    // build everything a second time. Removal works only if the type, the bound method and the
    // capture flag match those it was added with.
    Dispatcher::call_removeEventListener(self, text(strings::addedToStage),
                                         boundMethod(env, self, Self::dispatch::private_init), false);
    StageObject* stage = startStage(self, env);
    Screen::call_set_quality(stage, text(strings::high));
    Screen::call_set_align(stage, text(strings::TL));
    Screen::call_set_scaleMode(stage, text(strings::showAll));
    String* start = Self::get_private_startOrientation(self);
    // A null orientation becomes the null atom, which equals neither name below, so it takes the
    // else branch.
    const Atom startAtom = start ? stringToAtom(start) : kNullObjectAtom;
    // The two upright orientations, default and upsideDown, are turned to rotatedRight. Another
    // value is set again as it stands, so a start in rotatedLeft stays rotatedLeft.
    if (aotEquals(frame, startAtom, textAtom(strings::default_)) ||
        aotEquals(frame, startAtom, textAtom(strings::upsideDown)))
        Screen::call_setOrientation(startStage(self, env), text(strings::rotatedRight));
    else
        Screen::call_setOrientation(startStage(self, env), start);
    // Added after the start-up's own setOrientation, so the listener cannot be called for anything
    // dispatched during that call. It is read back from the activation slot filled above.
    Dispatcher::call_addEventListener(static_cast<EventDispatcherObject*>(startStage(self, env)),
                                      text(strings::orientationChanging),
                                      StartLocals::get_orientationChangeListener(locals), false, 0, false);

    // The master sound at full volume, its own copy kept for the sound switches.
    const Atom mixer = globalValue(env, multinames::vantor_media_SoundMixer);
    const double fullvol = Self::get_private_fullvol(self);
    // The second argument is the pan, and 0 is the centre.
    names.set(mixer, multinames::soundTransform,
              objectAtom(names.create(multinames::vantor_media_SoundTransform,
                                      {number(env, fullvol), intToAtom(0)})));
    // A second object with the same values, not the one given to the mixer, so changing mixtrans
    // later does not touch the mixer until it is assigned there.
    Self::set_private_mixtrans(
        self, names.create(multinames::vantor_media_SoundTransform, {number(env, fullvol), intToAtom(0)}));
    // In ambient mode the sound on iOS obeys the mute switch.
    names.set(mixer, multinames::audioPlaybackMode, textAtom(strings::ambient));
    // Neither this instance nor the next is kept; they are built only for what their construction
    // does.
    names.create(multinames::SFX);
    names.create(multinames::myData);
    startRatingKit(frame, env);

    const Atom locator = field(Self::get_private_locator(self));
    // The locator lies above the course and most overlays, so it would take the pointer from them.
    // Both switches are needed: mouseEnabled covers the clip itself, mouseChildren the clips
    // inside it.
    names.set(locator, multinames::mouseEnabled, kFalseAtom);
    names.set(locator, multinames::mouseChildren, kFalseAtom);
    // The identity matrix lets the cached bitmap be reused while the clip is turned or scaled,
    // instead of being drawn again each time. The matrix has no effect until cacheAsBitmap is on
    // as well.
    auto cache = [&](Atom clip) {
        names.set(clip, multinames::cacheAsBitmapMatrix,
                  objectAtom(names.create(multinames::vantor_geom_Matrix)));
        names.set(clip, multinames::cacheAsBitmap, kTrueAtom);
    };
    cache(names.get(names.get(locator, multinames::ring1), multinames::matrixring));
    cache(names.get(names.get(locator, multinames::ring2), multinames::matrixring));
    cache(names.get(locator, multinames::stroketext));

    // Key codes 0 to 221, each with its down state.
    ArrayObject* keys = newArray(env, 0);
    Self::set_private_keyArray(self, keys);
    // Each pair is appended at the current length of an array that starts empty, so index and key
    // code agree: keyArray[37] is [37, false]. A lookup by key code relies on this, and codes
    // above 221 have no pair.
    for (int32_t k = 0; k <= 221; ++k) {
        ArrayObject* pair = newArray(env, 0);
        setEntry(frame, pair->toAtom(), 0, intToAtom(k));
        setEntry(frame, pair->toAtom(), 1, kFalseAtom);
        setEntry(frame, keys->toAtom(), int32_t(keys->getLength()), pair->toAtom());
    }
    const int32_t htot = Self::get_private_htot(self);
    const Atom points = field(present(env, Self::get_private_points(self)));
    const Atom glimmer = field(present(env, Self::get_private_glimmer(self)));
    // The counter is Main's own field a, here and in many loops below, so nothing called in such a
    // loop may write a. The bound is inclusive: with scorebanks at 2, banks 0, 1 and 2 get a row.
    // Both tables are indexed by bank first, then by hole.
    for (Self::set_private_a(self, 0); Self::get_private_a(self) <= Self::get_private_scorebanks(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        setEntry(frame, points, Self::get_private_a(self), newArray(env, uint32_t(htot))->toAtom());
        setEntry(frame, glimmer, Self::get_private_a(self), newArray(env, uint32_t(htot))->toAtom());
    }
    const Atom cam = field(present(env, Self::get_private_cam(self)));
    // Makes one row more than the holes table has: with htot at 18 these are rows 0 to 19. They
    // stand before CameraData and ResetCam are called.
    for (Self::set_private_a(self, 0); Self::get_private_a(self) <= htot + 1;
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        setEntry(frame, cam, Self::get_private_a(self), newArray(env, 5)->toAtom());
    Self::call_private_CameraData(self);
    // Set before ResetCam is called: 1 where Oniphone answers true, otherwise 0.
    Self::set_private_zoommultiplier(self, Self::call_Oniphone(self) ? 1 : 0);
    Self::call_private_ResetCam(self);

    // The display list, bottom to top.
    const Atom levs = field(Self::get_private_levs(self));
    // This layer and ball01 are the two that go in before ResetGFX, which puts its own layers at
    // the fixed indexes 2 and 3. Adding or removing a layer here means changing those numbers too.
    addLayer(self, env, Self::get_private_levs(self));
    // The same resol scales xoff and yoff further down, so the maps and those offsets stay in one
    // scale.
    names.setNumber(levs, multinames::scaleX, Self::get_private_resol(self));
    names.setNumber(levs, multinames::scaleY, Self::get_private_resol(self));
    addLayer(self, env, Self::get_private_ball01(self));
    names.set(field(Self::get_private_ball01(self)), multinames::visible, kFalseAtom);
    names.set(levs, multinames::visible, kFalseAtom);
    // Called at this point so that the new background and foreground are on top for the moment and
    // masked and the layers after it land above them.
    Self::call_private_ResetGFX(self);
    addLayer(self, env, Self::get_private_masked(self));
    const Atom ballmask = child(Self::get_private_masked(self), multinames::ballmask);
    // The mask is shifted by the negated screen offset: with xscreen at 300 it stands at -300
    // inside masked. The two cancel out whenever masked itself stands at (xscreen, yscreen).
    names.setNumber(ballmask, multinames::x, -double(Self::get_private_xscreen(self)));
    names.setNumber(ballmask, multinames::y, -double(Self::get_private_yscreen(self)));
    addLayer(self, env, Self::get_private_riser(self));
    // The fixed numbers are positions in the layout, and xmobile and ymobile shift them. The white
    // cover and the stars below take the same shift, so they stay in line with each other.
    names.setNumber(field(Self::get_private_riser(self)), multinames::x,
                    72.0 + Self::get_private_xmobile(self));
    names.setNumber(field(Self::get_private_riser(self)), multinames::y,
                    347.0 + Self::get_private_ymobile(self));
    addLayer(self, env, Self::get_private_holeflag(self));
    addLayer(self, env, Self::get_private_portalanim(self));
    names.setNumber(field(Self::get_private_portalanim(self)), multinames::scaleX, 0.15);
    names.setNumber(field(Self::get_private_portalanim(self)), multinames::scaleY, 0.15);
    // The order in the list is the stacking order, with scoretab lowest and medal highest.
    for (ScriptObject* layer : {Self::get_private_scoretab(self), Self::get_private_fingernotice(self),
                                Self::get_private_medalstars(self), Self::get_private_medal(self)})
        addLayer(self, env, layer);
    addLayer(self, env, Self::get_private_arrow02(self));
    // The instance names let code that holds only the display object tell the two arrows apart.
    names.set(field(Self::get_private_arrow02(self)), multinames::name, textAtom(strings::arrow02));
    addLayer(self, env, Self::get_private_arrow01(self));
    names.set(field(Self::get_private_arrow01(self)), multinames::name, textAtom(strings::arrow01));
    addLayer(self, env, Self::get_private_locator(self));
    addLayer(self, env, Self::get_private_UI(self));
    // Added last, so the cover lies over the UI too. Later calls of ResetGFX do not disturb this,
    // since they move their layers back down.
    addLayer(self, env, Self::get_private_whitefade(self));
    names.setNumber(field(Self::get_private_whitefade(self)), multinames::x, Self::get_private_xmobile(self));
    names.setNumber(field(Self::get_private_whitefade(self)), multinames::y, Self::get_private_ymobile(self));

    // The overlays' first states: hidden, and the ones that only show not taking the pointer.
    const Atom medal = field(Self::get_private_medal(self));
    const Atom scoretab = field(Self::get_private_scoretab(self));
    names.setNumber(medal, multinames::alpha, Self::get_private_tabopacity(self));
    names.set(medal, multinames::mouse, kFalseAtom);
    // Scoretab itself is left able to take the pointer once it is shown; only these inner clips
    // let it through.
    names.set(names.get(scoretab, multinames::boostup), multinames::mouseEnabled, kFalseAtom);
    names.set(names.get(scoretab, multinames::boostup), multinames::mouseChildren, kFalseAtom);
    names.set(names.get(scoretab, multinames::pointszoom), multinames::mouseEnabled, kFalseAtom);
    names.set(scoretab, multinames::visible, kFalseAtom);
    names.set(field(Self::get_private_fingernotice(self)), multinames::visible, kFalseAtom);
    Self::set_private_fingerscale(self, 0);
    // The medal is hidden in two ways, by scale 0 and by visible. Whoever shows it must undo both,
    // or it stays unseen.
    names.setNumber(medal, multinames::scaleX, 0);
    names.setNumber(medal, multinames::scaleY, 0);
    names.set(medal, multinames::visible, kFalseAtom);
    const Atom stars = field(Self::get_private_medalstars(self));
    // The middle of the layout plus the shift: a width of 960 with xmobile at 10 gives 480 + 10 =
    // 490.
    names.setNumber(stars, multinames::x,
                    Self::get_private_swidth(self) * 0.5 + Self::get_private_xmobile(self));
    names.setNumber(stars, multinames::y,
                    Self::get_private_sheight(self) * 0.5 + Self::get_private_ymobile(self));
    names.set(stars, multinames::visible, kFalseAtom);
    names.set(field(Self::get_private_holeflag(self)), multinames::mouseEnabled, kFalseAtom);
    names.set(field(Self::get_private_holeflag(self)), multinames::mouseChildren, kFalseAtom);

    // These four listen on the stage, so presses and releases are heard wherever they fall and
    // keys whichever object has the focus.
    listen(env, startStage(self, env), self, strings::mouseDown, Self::dispatch::private_MouseDown);
    listen(env, startStage(self, env), self, strings::mouseUp, Self::dispatch::private_MouseUp);
    listen(env, startStage(self, env), self, strings::keyDown, Self::dispatch::private_checkKeysDown);
    listen(env, startStage(self, env), self, strings::keyUp, Self::dispatch::private_checkKeysUp);
    const Atom infoButton = child(Self::get_private_UI(self), multinames::info_btn);
    // The click listener is the one registered weakly here, so the button does not keep it alive
    // by itself.
    listen(env, asDispatcher(env, infoButton), self, strings::click, Self::dispatch::private_ScoresButton,
           true);
    listen(env, asDispatcher(env, infoButton), self, strings::mouseOver, Self::dispatch::private_RollOver);
    Self::call_Res(self, asMovieClip(env, names.get(infoButton, multinames::mov)));

    // The ring of test points about the ball: x takes the sine, y the cosine.
    const Atom divx = field(present(env, Self::get_private_divx(self)));
    const Atom divy = field(present(env, Self::get_private_divy(self)));
    // The number of steps round the circle. It must not be 0, because 360 / 0 * 0 would make the
    // first point NaN.
    const int32_t ring = Self::get_private_div(self) * Self::get_private_divtween(self);
    // The bound is inclusive, so there are ring + 1 points and the last, at 360 degrees, falls on
    // the first. With 36 steps, a = 9 gives 90 degrees: x is crad and y about 0. Point 0 is (0,
    // crad), straight down on the screen, where y grows downwards.
    for (Self::set_private_a(self, 0); Self::get_private_a(self) <= ring;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        Self::set_private_can(self, 360.0 / double(ring) * Self::get_private_a(self));
        Self::set_private_rcan(self, Self::get_private_can(self) * M_PI / 180);
        setEntry(frame, divx, Self::get_private_a(self),
                 number(env, std::sin(Self::get_private_rcan(self)) * Self::get_private_crad(self)));
        setEntry(frame, divy, Self::get_private_a(self),
                 number(env, std::cos(Self::get_private_rcan(self)) * Self::get_private_crad(self)));
    }

    // Empty score tables.
    const Atom scores = field(present(env, Self::get_private_scores(self)));
    const Atom parresult = field(present(env, Self::get_private_parresult(self)));
    const Atom times = field(present(env, Self::get_private_times(self)));
    const Atom stages = field(present(env, Self::get_private_stages(self)));
    for (Self::set_private_a(self, 0); Self::get_private_a(self) <= htot;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const int32_t a = Self::get_private_a(self);
        // Scores start as text while the other tables start as the number 0, so code reading a
        // score must expect either kind.
        setEntry(frame, scores, a, textAtom(strings::blank));
        for (Self::set_private_b(self, 0); Self::get_private_b(self) <= Self::get_private_scorebanks(self);
             Self::set_private_b(self, Self::get_private_b(self) + 1)) {
            const int32_t b = Self::get_private_b(self);
            // Parresult and times hold one entry per bank, not per hole, so each pass of the outer
            // loop writes the same zeros into them again. Points and glimmer take both indexes.
            setEntry(frame, parresult, b, intToAtom(0));
            setEntry(frame, entry(frame, points, b), a, intToAtom(0));
            setEntry(frame, entry(frame, glimmer, b), a, intToAtom(0));
            setEntry(frame, times, b, intToAtom(0));
        }
        setEntry(frame, stages, a, intToAtom(0));
    }
    const Atom medals = field(present(env, Self::get_private_medals(self)));
    for (Self::set_private_a(self, 0); Self::get_private_a(self) <= Self::get_private_mtot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        setEntry(frame, medals, Self::get_private_a(self), intToAtom(0));
    // Comes after the clearing loops, which would otherwise wipe whatever it puts in the tables.
    // Pars, rank names, lifts and holes are not yet filled when this and StorePrevious run.
    Self::call_private_Loadscores(self);
    Self::call_private_StorePrevious(self);

    // Pars of holes 1 to 18, and the rank names from index 1.
    static constexpr int32_t kPars[] = {5, 4, 4, 6, 4, 4, 4, 4, 5, 6, 4, 7, 5, 4, 6, 6, 4, 6};
    const Atom pars = field(present(env, Self::get_private_pars(self)));
    // Holes count from 1 but kPars from 0, so hole 4 takes kPars[3], a par of 6. The count is
    // fixed at 18 rather than taken from htot, and entry 0 is not written.
    for (int32_t h = 1; h <= 18; ++h) setEntry(frame, pars, h, intToAtom(kPars[h - 1]));
    // Pairs each rank list with its five names, best first, so a lower index is a better rank. In
    // rankpar, index 3 is a birdie, 4 is par and 5 a bogey.
    const struct {
        ScriptObject* list;
        uint32_t names[5];
    } ranks[] = {{Self::get_private_rankglimmer(self),
                  {strings::ULTIMATE, strings::ASTOUNDING, strings::GLIMMERFUL, strings::REMARKABLE,
                   strings::COLOURFUL}},
                 {Self::get_private_ranktime(self),
                  {strings::LIGHTNING, strings::FRANTIC, strings::SLICK, strings::CASUAL, strings::RELAXED}},
                 {Self::get_private_rankpar(self),
                  {strings::ALBATROSS, strings::EAGLE, strings::BIRDIE, strings::parRank, strings::BOGEY}}};
    for (const auto& rank : ranks)
        for (int32_t k = 1; k <= 5; ++k)
            setEntry(frame, field(present(env, rank.list)), k, textAtom(rank.names[k - 1]));

    for (ScriptObject* arrow : {Self::get_private_arrow01(self), Self::get_private_arrow02(self)})
        names.setNumber(field(arrow), multinames::scaleY, Self::get_private_yscale(self));
    for (ScriptObject* arrow : {Self::get_private_arrow01(self), Self::get_private_arrow02(self)}) {
        names.set(field(arrow), multinames::mouseEnabled, kFalseAtom);
        names.set(field(arrow), multinames::mouseChildren, kFalseAtom);
    }
    // Half the width and 20 units more, to the left, in the scale of the hit maps and cut to a
    // whole number. A width of 960 with resol at 0.5 gives (-480 - 20) * 0.5 = -250. The vertical
    // offset has no such margin: a height of 640 gives -160.
    Self::set_private_xoff(
        self, aotDoubleToInt((Self::get_private_swidth(self) * -0.5 - 20) * Self::get_private_resol(self)));
    Self::set_private_yoff(
        self, aotDoubleToInt(Self::get_private_sheight(self) * -0.5 * Self::get_private_resol(self)));

    // Lifts: floors 1 to 9, slots 1 to 8, each slot's entry 0 at 0.
    const Atom zlift = field(present(env, Self::get_private_zlift(self)));
    // Floors and slots both count from 1 and include their upper bound. Index 0 gets no array at
    // either level, so loops over the lifts must start at 1.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= Self::get_private_ltot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        setEntry(frame, zlift, Self::get_private_a(self),
                 newArray(env, uint32_t(Self::get_private_lifttot(self)))->toAtom());
        const Atom floor = entry(frame, zlift, Self::get_private_a(self));
        for (Self::set_private_b(self, 1); Self::get_private_b(self) <= Self::get_private_lifttot(self);
             Self::set_private_b(self, Self::get_private_b(self) + 1)) {
            setEntry(frame, floor, Self::get_private_b(self), newArray(env, 2)->toAtom());
            // Only entry 0 of the slot's pair is given a value here; entry 1 stays unset.
            setEntry(frame, entry(frame, floor, Self::get_private_b(self)), 0, intToAtom(0));
        }
    }

    // A row describes its own hole's cup and flag but the start of the hole after it, so hole h
    // starts from row h - 1. Row 0 is no hole: it is there for hole 1, which starts on floor 4 at
    // (588, 761, 300) with a velocity of (0, 0, -1). A new hole therefore needs the row before it
    // changed as well.
    static const HoleRow kHoles[] = {
        {strings::blank, strings::blank, {0, 4, 588, 761, 300, 0, 0, -1, 0, 1}},
        {strings::lev04, strings::hole01, {290, 5, 910, 600, 680, 0, 0, -25, 12, 1}},
        {strings::lev06, strings::hole01, {500, 5, 934, 795, 550, 0, 0, -20, 50, 1}},
        {strings::lev06, strings::hole04, {500, 5, 370, 410, 405, 2.5, 0, 3, 25, 1}},
        {strings::lev02, strings::hole03, {100, 9, 845, 668, 950, 0, 4.17, 4, 15, 1}},
        {strings::lev09, strings::hole05, {800, 9, 928, 668, 805, -5, 0.1, 20, 25, 2}},
        {strings::lev09, strings::hole01, {800, 9, 556, 415, 840, 0, 2.8, 3, 36, 2}},
        {strings::lev09, strings::hole02, {800, 7, 528, 686, 690, 0, 0, -2, 25, 3}},
        {strings::lev07, strings::hole01, {600, 7, 762, 740, 880, -2.3, -5.8, 21, 20, 3}},
        {strings::lev08, strings::hole07, {700, 7, 762, 740, 880, -4.45, -4.3, 21, 15, 1}},
        {strings::lev08, strings::hole01, {700, 8, 762, 740, 880, -8.5, -12, 21, 30, 1}},
        {strings::lev09, strings::hole03, {800, 2, 312, 752, 100, 0, 0, 0, 30, 3}},
        {strings::lev03, strings::hole02, {200, 1, 300, 420, 99, 0.7, 1.3, -1, 25, 3}},
        {strings::lev01, strings::hole01, {-10, 9, 268, 20, 800, 0, 0, 3, 28, 3}},
        {strings::lev08, strings::hole08, {700, 7, 284, -105, 820, 0, 0, 1, 10, 3}},
        {strings::lev04, strings::hole02, {285, 6, 557, 535, 550, 0, 0, -8, 40, 1}},
        {strings::lev07, strings::hole02, {600, 2, 182, 438, 100, 0, 0, 0, 30, 3}},
        {strings::lev02, strings::hole02, {100, 7, 60, 290, 630, 0, 0, -2, 15, 3}},
        {strings::lev07, strings::hole06, {600, 2, 176, 476, 680, 0, 0, 0, 55, 2}},
    };
    const Atom holes = field(present(env, Self::get_private_holes(self)));
    for (int32_t h = 0; h <= htot; ++h) setEntry(frame, holes, h, newArray(env, 12)->toAtom());
    // The table has 19 rows, 0 to 18, and is read up to htot, so htot must not go above 18 unless
    // rows are added.
    for (int32_t h = 0; h <= htot; ++h) {
        const Atom row = entry(frame, holes, h);
        // Entry 0 of a row is not written; the floor clip is at 1 and the cup at 2.
        setEntry(frame, row, 1, textAtom(kHoles[h].floor));
        setEntry(frame, row, 2, textAtom(kHoles[h].cup));
        // Shifts the cells by 3: the cup's height lands in entry 3, the next floor in 4, the
        // position in 5 to 7, the velocity in 8 to 10, the flag's height in 11 and the surface
        // code in 12. In row 4 the 4.17 is cell 6 and so becomes entry 9, the y velocity.
        for (int32_t k = 0; k < 10; ++k) {
            const double value = kHoles[h].cells[k];
            // Whole values are stored as integers and the rest as numbers, so -25 becomes an
            // integer and 4.17 a number.
            setEntry(frame, row, k + 3,
                     value == std::trunc(value) ? intToAtom(int32_t(value)) : number(env, value));
        }
    }

    const Atom masked = field(Self::get_private_masked(self));
    for (uint32_t name : {multinames::ball02, multinames::ballmo1, multinames::shadow01})
        names.set(names.get(masked, name), multinames::mouseEnabled, kFalseAtom);
    const Atom fpsfeed = child(Self::get_private_UI(self), multinames::fpsfeed);
    // The readout is hidden outside debug mode but still exists, so the scaling of its text below
    // works in both modes.
    if (!Self::get_private_debugmode(self)) names.set(fpsfeed, multinames::visible, kFalseAtom);
    // The course pieces in their first states, the layers built afresh and the
    // collectables' clips made, so that a run can start at any hole.
    Self::call_private_Defaults(self);
    Self::call_Res(
        self, asMovieClip(env, names.get(child(Self::get_private_scoretab(self), multinames::glimmerpoints),
                                         multinames::rainbow)));
    Self::call_Res(self, asMovieClip(env, names.get(child(Self::get_private_holeflag(self), multinames::flag),
                                                    multinames::ring)));
    // Makes the two fields equal before the first frame runs.
    Self::set_private_lmb(self, Self::get_private_mouseb(self));
    const Atom readout =
        names.get(child(Self::get_private_UI(self), multinames::fpsfeed), multinames::text01);
    names.setNumber(readout, multinames::scaleX, 2);
    names.setNumber(readout, multinames::scaleY, 2);

    // The argument is the delay between ticks in milliseconds, so a larger frate means slower
    // ticks. With no repeat count the timer runs until it is stopped. No listener is put on it
    // here; the main loop is driven by enterFrame instead.
    Self::set_private_timer(
        self, names.create(multinames::vantor_utils_Timer, {intToAtom(Self::get_private_frate(self))}));
    {
        const Multiname startName = bodies::poolName(env, multinames::start);
        // The array holds just the receiver, since start takes no arguments.
        Atom receiver[] = {field(present(env, Self::get_private_timer(self)))};
        aotCallProperty(frame, &startName, 1, receiver);
    }
    // These three events go straight to each display object that listens for them, so Main can
    // listen on itself rather than on the stage. The first frame cannot come before init has
    // returned.
    listen(env, self, self, strings::enterFrame, Self::dispatch::private_mainloop);
    listen(env, self, self, strings::activate, Self::dispatch::private_ActivateListener);
    listen(env, self, self, strings::deactivate, Self::dispatch::private_DeactivateListener);
    Self::call_private_PositionVisuals(self);
    // Touch events are sent only in this mode; without it the three touch listeners below would
    // never be called.
    names.set(globalValue(env, multinames::vantor_ui_Multitouch), multinames::inputMode,
              textAtom(strings::touchPoint));
    listen(env, startStage(self, env), self, strings::touchBegin, Self::dispatch::private_onTouchBegin);
    listen(env, startStage(self, env), self, strings::touchMove, Self::dispatch::private_onTouchMove);
    listen(env, startStage(self, env), self, strings::touchEnd, Self::dispatch::private_onTouchEnd);
    return kUndefinedAtom;
}

// Can be called again and again: the old pair of layers is removed first, and on the first call,
// from init, there is none. Main must be on the stage, because the button's position is worked out
// from the stage's full-screen size.
Atom Main_instance_private_ResetGFX(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // Only the background is tested. The two fields are set and cleared together, so a background
    // implies a foreground; keep it so, or the second removal fails.
    if (Self::get_private_gamebg(self)) {
        Container::call_removeChild(self, static_cast<DisplayObject*>(Self::get_private_gamebg(self)));
        Container::call_removeChild(self,
                                    static_cast<DisplayObject*>(present(env, Self::get_private_fore(self))));
        Self::set_private_gamebg(self, nullptr);
        Self::set_private_fore(self, nullptr);
    }
    Self::set_private_gamebg(self, names.create(multinames::Gamebg));
    auto* background = static_cast<DisplayObject*>(present(env, Self::get_private_gamebg(self)));
    Container::call_addChild(self, background);
    // A new child goes on top, which on a later call would cover the ball, the flag and the UI.
    // Index 2 puts it just above levs and ball01.
    Container::call_setChildIndex(self, background, 2);
    // A new background comes with its lifts showing, so these seven have to be hidden again each
    // time one is built.
    for (uint32_t lift :
         {multinames::lift0201, multinames::lift0202, multinames::lift0601, multinames::lift0701,
          multinames::lift0702, multinames::lift0801, multinames::lift0802})
        names.set(names.get(background->toAtom(), lift), multinames::visible, kFalseAtom);
    Self::set_private_fore(self, names.create(multinames::Foreground));
    auto* foreground = static_cast<DisplayObject*>(present(env, Self::get_private_fore(self)));
    Container::call_addChild(self, foreground);
    // Set after the background has its place, so the foreground ends directly above it and below
    // masked.
    Container::call_setChildIndex(self, foreground, 3);
    Self::call_private_PositionVisuals(self);

    // The help button 45 units in from the left edge of the visible screen.
    StageObject* stage = startStage(self, env);
    const Atom button = names.get(objectAtom(present(env, Self::get_private_UI(self))), multinames::info_btn);
    // The screen's width is brought into layout units by the ratio of the heights, and half of it
    // is taken from the layout's middle. For a 960 by 640 layout on a 1136 by 640 screen this is
    // 480 - 568 + 45 = -43; on 2048 by 1536 it is 480 - 426.7 + 45, about 98. The casts to double
    // keep the ratio from being cut to a whole number.
    names.setNumber(
        button, multinames::x,
        Self::get_private_swidth(self) * 0.5 -
            double(Screen::call_get_fullScreenWidth(stage)) *
                (Self::get_private_originalheight(self) / double(Screen::call_get_fullScreenHeight(stage))) *
                0.5 +
            45);
    if (Self::call_Oniphone(self)) {
        names.setNumber(button, multinames::scaleX, 3.3);
        names.setNumber(button, multinames::scaleY, 3.3);
        // Added to the x just computed, which is set afresh on each call, so repeated calls do not
        // push the button further and further in.
        names.setNumber(button, multinames::x, names.number(button, multinames::x) + 7);
        names.setNumber(button, multinames::y, 32);
    }
    // A separate test, not an else, so both shifts apply when both checks answer true: the -43
    // above becomes -36 and then 54.
    if (Self::call_OniphoneX(self))
        names.setNumber(button, multinames::x, names.number(button, multinames::x) + 90);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
