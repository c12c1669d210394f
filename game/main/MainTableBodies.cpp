// The saved record's load and the rotation of the score banks at the start of a game; the
// score table: its opening, its columns and tiles reset, its level select, its tally
// pass by pass (MainTable.h); the closing scene's score and play buttons. Playing again
// and the music switches are the play controls' (MainOpeningBodies.cpp).
//
// A stored record is read only when it is of this layout (`saveID`) and its score lists
// are shaped as start-up builds them: four banks of finite numbers, the per-hole rows of
// 0 … 18, medal entries that are numbers or missing. Any other record is passed over as a
// whole, and the next save writes the current one over it.

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.text.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/text/TextFieldObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "game/main/MainTable.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

namespace TableSounds = abcblock::SFX::SFX::statics;
namespace TableListeners = abcblock::Api::vantor_events_IEventDispatcher::instance;
namespace TableContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// ----- the stored record's shape

// `value` as an Array whose entries `from` … `to` are finite numbers; a missing entry
// passes only where `missing` allows it.
ArrayObject* numberList(Atom value, uint32_t from, uint32_t to, bool missing = false) {
    // Anything that isn't an Array comes back as null. Loadscores depends on that, since one null
    // among its five lists rejects the record.
    auto* list = isObjectAtom(value) ? dynamic_cast<ArrayObject*>(atomObject(value)) : nullptr;
    if (!list) return nullptr;
    // Both ends are included, and entries outside them are not looked at: the medal list is
    // checked from 1, so whatever sits at its entry 0 passes unseen.
    for (uint32_t i = from; i <= to; ++i) {
        const Atom item = list->getUintProperty(i);
        if (missing && isNullOrUndefinedAtom(item)) continue;
        if (!isNumberAtom(item)) return nullptr;
        // Infinity and NaN can sit only in a double atom, so integer atoms need no test. One such
        // value let through would spoil every sum it is later added to.
        if (isDoubleAtom(item) && !std::isfinite(atomDouble(item))) return nullptr;
    }
    // The result is the very array that came in, not a copy, so what is checked here is also what
    // the caller stores.
    return list;
}

// The banks 0 … `banks` of per-hole rows 0 … `holes`.
ArrayObject* bankRows(Atom value, uint32_t banks, uint32_t holes) {
    auto* list = isObjectAtom(value) ? dynamic_cast<ArrayObject*>(atomObject(value)) : nullptr;
    if (!list) return nullptr;
    // `banks` and `holes` are last indexes, not counts: 3 and 18 ask for four rows of nineteen
    // entries. A missing row reads as a non-array, fails in numberList and brings the whole list
    // down with it.
    for (uint32_t bank = 0; bank <= banks; ++bank)
        if (!numberList(list->getUintProperty(bank), 0, holes)) return nullptr;
    return list;
}

// ----- the score table's children

Atom tableAtom(MovieClipObject* self, MethodEnv* env) {
    return objectAtom(present(env, Self::get_private_totaltag(self)));
}

// The child named prefix + number of `holder`, as MovieClip(...) casts it.
ScriptObject* numberedClip(const Names& names, Atom holder, uint32_t prefix, int32_t number) {
    // The number is appended in decimal with no padding, so tile 7 is looked up as the prefix
    // followed by "7". The children of the table's art must be named that way.
    String* name =
        String::concatStrings(bodies::poolString(names.env, prefix), names.env->core()->intToString(number));
    return asMovieClip(names.env, callOn(names, holder, multinames::getChildByName, {stringToAtom(name)}));
}

// holder.name as the TextField the text helper takes.
ScriptObject* textFieldOf(const Names& names, Atom holder, uint32_t name) {
    ClassClosure* textClass =
        apiClass(names.env->toplevel(), abcblock::Api::vantor_text_TextField::classIndex);
    return atomObject(names.env->toplevel()->coerce(names.get(holder, name), textClass->ivtable()->traits()));
}

// `field` is the name of a text field directly on the table. It is looked up again at each call,
// so the current `totaltag` is the one written to.
void showOnTable(const Names& names, MovieClipObject* self, uint32_t field, String* value) {
    Self::call_private_UpdateText(self, textFieldOf(names, tableAtom(self, names.env), field), value);
}

ScriptObject* dispatcherAt(MethodEnv* env, Atom target) {
    // A target that holds no object is turned into a null pointer here instead of being unpacked
    // as one, and `present` gets to deal with it.
    return present(env, isObjectAtom(target) ? atomObject(target) : nullptr);
}

// gamebg.rocketstuff.takeoff.space, the closing scene's buttons' holder.
Atom closingSpace(const Names& names, MovieClipObject* self) {
    return chain(names, objectAtom(present(names.env, Self::get_private_gamebg(self))),
                 {multinames::rocketstuff, multinames::takeoff, multinames::space});
}

// banks[bank][index], as the script reads a bank's row.
Atom rowEntry(MethodFrame* frame, MethodEnv* env, ScriptObject* banks, int32_t bank, int32_t index) {
    // Bank first, then place in the row. Places 1 and up are holes; place 0 is no hole, which is
    // why the loops that sum over holes begin at 1.
    return entry(frame, entry(frame, objectAtom(present(env, banks)), bank), index);
}

Atom listEntry(MethodFrame* frame, MethodEnv* env, ScriptObject* list, int32_t index) {
    return entry(frame, objectAtom(present(env, list)), index);
}

void playTableSound(MethodEnv* env, uint32_t name) {
    TableSounds::call_playSound(soundPlayer(env), bodies::poolString(env, name), 0, 0.3, 0, 0, 0);
}

// Loops of the script over 1 … htot (or mtot) keep their counter in the field `a`.
template <class Body>
void countWithA(MovieClipObject* self, int32_t last, Body&& body) {
    // The test and the step both read the field again, so a body that writes `a`, or calls
    // something that loops with countWithA, changes the course of this loop. Afterwards `a` is
    // left one past the end: 19 for a `last` of 18. A `last` below 1 runs no body and leaves 1.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= last;
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        body(Self::get_private_a(self));
}

}  // namespace

// ----- the saved record

Atom Main_instance_private_Loadscores(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom data =
        names.get(objectAtom(present(env, Self::get_private_mySharedObject(self))), multinames::data);
    // The layout number is compared before any list is read. On a mismatch the fields keep the
    // values they had, and the medal pass further down still runs on those.
    if (aotEquals(frame, names.get(data, multinames::saveID), intToAtom(Self::get_private_saveID(self)))) {
        const uint32_t banks = uint32_t(Self::get_private_scorebanks(self));
        const uint32_t holes = uint32_t(Self::get_private_htot(self));
        ArrayObject* parresult = numberList(names.get(data, multinames::parresult), 0, banks);
        ArrayObject* points = bankRows(names.get(data, multinames::points), banks, holes);
        ArrayObject* glimmer = bankRows(names.get(data, multinames::glimmer), banks, holes);
        ArrayObject* times = numberList(names.get(data, multinames::times), 0, banks);
        // Medals are numbered from 1 and may have gaps; the pass after this block fills a gap with
        // 0.
        ArrayObject* medals =
            numberList(names.get(data, multinames::medals), 1, uint32_t(Self::get_private_mtot(self)), true);
        // All five lists must have passed before the first field is written. Assigning them one by
        // one as they are checked could leave, say, the stored points beside the start-up times
        // when a later list fails.
        if (parresult && points && glimmer && times && medals) {
            Self::set_private_parresult(self, parresult);
            Self::set_private_points(self, points);
            Self::set_private_glimmer(self, glimmer);
            Self::set_private_times(self, times);
            // Single figures such as this one are not part of the shape check; they are converted
            // to the field's type instead.
            Self::set_private_unlocked(self, aotToInt(frame, names.get(data, multinames::unlocked)));
            Self::set_private_medals(self, medals);
            Self::set_private_completes(self, aotToInt(frame, names.get(data, multinames::completes)));
            const Atom controls = names.get(data, multinames::showncontrols);
            // A record without this entry counts as "not shown", whereas one without the drag
            // notice below leaves that field as it was.
            Self::set_private_showncontrols(
                self, !isNullOrUndefinedAtom(controls) && aotToBoolean(frame, controls));
            const Atom notice = names.get(data, multinames::showndragnotice);
            if (!isNullOrUndefinedAtom(notice))
                Self::set_private_showndragnotice(self, aotToInt(frame, notice));
        }
    }
    // Runs with or without an accepted record, so the start-up medal list gets the same filling
    // and counting as a loaded one.
    countWithA(self, Self::get_private_mtot(self), [&](int32_t m) {
        const Atom medals = objectAtom(present(env, Self::get_private_medals(self)));
        if (isNullOrUndefinedAtom(entry(frame, medals, m))) {
            setEntry(frame, medals, m, intToAtom(0));
            traceLine(env, String::concatStrings(bodies::poolString(env, strings::emptyMedal),
                                                 env->core()->intToString(m)));
        }
        // State 3 means already presented on the table (presentTableMedal sets it). The count is
        // added to what `figurefill` holds: medals 3, 3, 1 raise it by 2, and it then serves as
        // the mark that presentTableMedal lifts further.
        if (aotEquals(frame, entry(frame, medals, m), intToAtom(3)))
            Self::set_private_figurefill(self, Self::get_private_figurefill(self) + 1);
        // Any medal above 0 is submitted again at each load, whether or not it has been presented
        // yet.
        if (aotToNumber(frame, entry(frame, medals, m)) > 0) Self::call_private_HostStatSubmit(self, m);
    });
    // In debug mode the count of completed runs starts from at least 1.
    if (Self::get_private_debugmode(self) && Self::get_private_completes(self) == 0)
        Self::set_private_completes(self, 1);
    return kUndefinedAtom;
}

// The last game, when it scored, becomes the previous game and is ranked against the best
// games; then the game about to start begins from nothing.
Atom Main_instance_private_StorePrevious(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    ScriptObject* points = Self::get_private_points(self);
    ScriptObject* glimmer = Self::get_private_glimmer(self);
    const int32_t holes = Self::get_private_htot(self);
    // Entry 0 of the two rows alone decides whether the game scored. With 0 in both, nothing is
    // copied and bank 1 keeps the game before.
    const Atom scored =
        env->core()->add(rowEntry(frame, env, points, 0, 0), rowEntry(frame, env, glimmer, 0, 0));
    if (aotToNumber(frame, scored) > 0) {
        // Copied entry by entry, entry 0 included. Putting the row itself into bank 1 would make
        // both banks share one array, and the clearing below would then wipe the previous game as
        // well.
        for (int32_t h = 0; h <= holes; ++h) {
            setEntry(frame, entry(frame, objectAtom(points), 1), h, rowEntry(frame, env, points, 0, h));
            setEntry(frame, entry(frame, objectAtom(glimmer), 1), h, rowEntry(frame, env, glimmer, 0, h));
        }
        // These two lists hold one figure per bank instead of a row, so a single entry moves from
        // 0 to 1.
        for (ScriptObject* figures : {Self::get_private_parresult(self), Self::get_private_times(self)})
            setEntry(frame, objectAtom(present(env, figures)), 1, listEntry(frame, env, figures, 0));
    }
    // Called after the copy, so bank 1 holds the finished game, and before bank 0 is cleared. It
    // is called even when nothing was copied.
    Self::call_private_CheckBest(self, 1);
    // From here on just bank 0 and the per-hole lists of the running game are emptied; banks 1 and
    // up are not touched.
    for (int32_t h = 0; h <= holes; ++h) {
        setEntry(frame, objectAtom(present(env, Self::get_private_scores(self))), h, intToAtom(0));
        setEntry(frame, entry(frame, objectAtom(points), 0), h, intToAtom(0));
        setEntry(frame, entry(frame, objectAtom(glimmer), 0), h, intToAtom(0));
        setEntry(frame, objectAtom(present(env, Self::get_private_times(self))), 0, intToAtom(0));
        setEntry(frame, objectAtom(present(env, Self::get_private_stages(self))), h, intToAtom(0));
    }
    setEntry(frame, objectAtom(present(env, Self::get_private_parresult(self))), 0, intToAtom(0));
    return kUndefinedAtom;
}

// ----- the score table

Atom Main_instance_private_OpenTable(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    // The old window is closed while `totaltag` still holds its earlier value; two steps down the
    // field is overwritten with the new table.
    Self::call_private_CloseWindow(self);
    Self::call_private_blurBG(self, 1);
    // A fresh table is built at each opening, so its listeners, tile numbers and frames all have
    // to be set again below.
    Self::set_private_totaltag(self, names.create(multinames::Totaltag));
    Self::call_private_SetMovieclipTransform(self, Self::get_private_totaltag(self),
                                             Self::get_private_xmobile(self), Self::get_private_ymobile(self),
                                             false, 1);
    const Atom table = tableAtom(self, env);
    setShown(names, names.get(table, multinames::submit_btn), false);
    const Atom again = names.get(table, multinames::playagain_btn);
    names.set(again, multinames::useHandCursor, kTrueAtom);
    names.set(again, multinames::buttonMode, kTrueAtom);
    // Past the last hole, such as hole 19 of 18, the button stands on its third frame.
    // followConfirmation watches for frame 5, so this frame is not taken for a pending
    // confirmation.
    if (Self::get_private_hole(self) > Self::get_private_htot(self)) goStop(names, again, intToAtom(3));
    countWithA(self, Self::get_private_htot(self), [&](int32_t h) {
        Self::set_private_clip1(self, numberedClip(names, table, strings::narPrefix, h));
        const Atom tile = objectAtom(Self::get_private_clip1(self));
        listenOn(names, self, tile, strings::mouseUp, Self::dispatch::private_LevSel);
        // LevSel reads this number back from the tapped tile; it is how one listener can serve all
        // the tiles.
        names.set(tile, multinames::level, intToAtom(h));
        goStop(names, names.get(tile, multinames::pic), intToAtom(h));
    });
    const Atom banks = names.get(table, multinames::banks);
    // Each bank's tab has a listener of its own, so tab and listener are paired here and a new
    // bank needs a new pair.
    const struct {
        uint32_t tab, listener;
    } tabs[] = {{multinames::bank0, Self::dispatch::private_Bank0},
                {multinames::bank1, Self::dispatch::private_Bank1},
                {multinames::bank2, Self::dispatch::private_Bank2},
                {multinames::bank3, Self::dispatch::private_Bank3}};
    for (const auto& tab : tabs)
        listenOn(names, self, names.get(banks, tab.tab), strings::mouseUp, tab.listener);
    listenOn(names, self, names.get(table, multinames::info_btn), strings::mouseUp,
             Self::dispatch::private_OpenInfo);
    listenOn(names, self, again, strings::mouseUp, Self::dispatch::private_Restart);
    listenOn(names, self, names.get(table, multinames::highscores_btn), strings::mouseUp,
             Self::dispatch::private_loadHighscores);
    listenOn(names, self, names.get(table, multinames::close_btn), strings::mouseUp,
             Self::dispatch::private_CloseWindowButton);
    const Atom music = names.get(table, multinames::music);
    const struct {
        uint32_t button, listener;
    } switches[] = {{multinames::music1_btn, Self::dispatch::private_MusicOff},
                    {multinames::music2_btn, Self::dispatch::private_MusicOn}};
    for (const auto& button : switches) {
        const Atom pressed = names.get(music, button.button);
        listenOn(names, self, pressed, strings::click, button.listener);
        Self::call_Res(self, asMovieClip(env, names.get(pressed, multinames::mov)));
    }
    // The switch is moved just for music that is off; with music on it stays on the frame it was
    // created with.
    if (!Self::get_private_musicEnabled(self)) goStop(names, music, intToAtom(2));
    // The flag that hides this button also decides in rankAndSubmit whether scores are sent.
    if (!Self::get_private_enableNewGC(self))
        setShown(names, names.get(table, multinames::highscores_btn), false);
    // These fields are emptied at opening and filled later by the steps of the tally. The number
    // of completed runs is kept out of the list because it is written at once and has to survive
    // the blanking.
    const uint32_t shown[] = {multinames::parpoints,   multinames::glimmerpoints, multinames::seconds,
                              multinames::parresult,   multinames::glimmerresult, multinames::clock,
                              multinames::totalpoints, multinames::rank};
    for (uint32_t field : shown) names.set(names.get(table, field), multinames::embedFonts, kTrueAtom);
    names.set(names.get(table, multinames::completes), multinames::embedFonts, kTrueAtom);
    showOnTable(names, self, multinames::completes,
                env->core()->intToString(Self::get_private_completes(self)));
    for (uint32_t field : shown) showOnTable(names, self, field, bodies::poolString(env, strings::blank));
    setShown(names, names.get(table, multinames::newbest), false);
    // Needs the new table already stored in `totaltag`, since it finds the columns, tiles and
    // medals through that field.
    Self::call_private_tableupdate(self);
    // State 0 is the tally's waiting state; tallyTable leaves it through startTally.
    Self::set_private_totaltype(self, 0);
    Self::set_private_showbank(self, 0);
    // The time of the running game goes into bank 0 here, because the tally reads its time from
    // the shown bank's entry in `times` and not from `gametime`.
    setEntry(frame, objectAtom(present(env, Self::get_private_times(self))), 0,
             intToAtom(Self::get_private_gametime(self)));
    Self::call_private_TotalParWonTime(self);
    // startTally wants a clock strictly past this value, so the count begins on a later tick than
    // the opening.
    Self::set_private_totalstopwatch(self, Self::get_private_syncTimer(self));
    // The table joins the display list after its texts, tiles and columns are set, so it does not
    // appear half filled.
    TableContainer::call_addChild(self, static_cast<DisplayObject*>(Self::get_private_totaltag(self)));
    Self::call_private_MenuFrame(self, Self::get_private_totaltag(self));
    Self::call_private_HideGame(self);
    Self::set_private_popup(self, 1);
    return kUndefinedAtom;
}

// The table's sums of the shown bank, its columns down to nothing, the hole tiles on the
// frames of their state (4 unlocked, 3 the current hole, 2 the current hole still locked)
// and the bubbles of the medals already shown on their medal's frame.
Atom Main_instance_private_tableupdate(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    AvmCore* core = env->core();
    const Atom table = tableAtom(self, env);
    const int32_t bank = Self::get_private_showbank(self);
    // The sums are rebuilt from zero, so calling this again for another bank does not add to the
    // last result.
    Self::set_private_ptot(self, 0);
    Self::set_private_stot(self, 0);
    Self::set_private_wtot(self, 0);
    Self::set_private_ctot(self, 0);
    auto sum = [&](int32_t total, Atom value) { return aotToInt(frame, core->add(intToAtom(total), value)); };
    countWithA(self, Self::get_private_htot(self), [&](int32_t h) {
        // Par and strokes are summed the same way for any bank, whereas the glimmer and points
        // sums just below follow the shown bank's rows.
        Self::set_private_ptot(
            self, sum(Self::get_private_ptot(self), listEntry(frame, env, Self::get_private_pars(self), h)));
        Self::set_private_stot(self, sum(Self::get_private_stot(self),
                                         listEntry(frame, env, Self::get_private_scores(self), h)));
        Self::set_private_wtot(self, sum(Self::get_private_wtot(self),
                                         rowEntry(frame, env, Self::get_private_glimmer(self), bank, h)));
        Self::set_private_ctot(self, sum(Self::get_private_ctot(self),
                                         rowEntry(frame, env, Self::get_private_points(self), bank, h)));
        Self::set_private_clip1(self, numberedClip(names, table, strings::bar, h));
        const Atom par = objectAtom(present(env, Self::get_private_clip1(self)));
        // Zero height and a top at 0 are the starting point from which easeColumns grows the
        // columns pass by pass.
        names.setNumber(names.get(par, multinames::collumn), multinames::height, 0);
        names.setNumber(names.get(par, multinames::top), multinames::y, 0);
        Self::set_private_clip2(self, numberedClip(names, table, strings::war, h));
        const Atom glimmerColumn = objectAtom(present(env, Self::get_private_clip2(self)));
        names.setNumber(names.get(glimmerColumn, multinames::collumn), multinames::height, 0);
        names.setNumber(names.get(glimmerColumn, multinames::top), multinames::y, 0);
        // The glimmer column stands 3 above its par column. easeColumns uses the same 3 when it
        // moves the pair, so the two figures have to be changed together.
        names.setNumber(glimmerColumn, multinames::y, names.number(par, multinames::y) - 3);
        // The marker is flat until the next tally pass, where easeColumns gives it a scale of at
        // least 0.5 for scores of zero or more.
        names.setNumber(objectAtom(present(env, numberedClip(names, table, strings::sarPrefix, h))),
                        multinames::scaleY, 0);
        Self::set_private_clip1(self, numberedClip(names, table, strings::narPrefix, h));
        const Atom tile = objectAtom(present(env, Self::get_private_clip1(self)));
        Self::call_private_UpdateText(self, textFieldOf(names, tile, multinames::num), core->intToString(h));
        // With 5 holes unlocked and hole 5 being played, tile 5 is sent to frame 4 and then to 3.
        // Were hole 7 the current one, tile 7 would go to 2 and tile 6 would stay on its own
        // frame.
        const bool open = h <= Self::get_private_unlocked(self);
        if (open) goStop(names, tile, intToAtom(4));
        // Must follow the line above: the current hole's frame has to win over the plain unlocked
        // one.
        if (h == Self::get_private_hole(self)) goStop(names, tile, intToAtom(open ? 3 : 2));
    });
    countWithA(self, Self::get_private_mtot(self), [&](int32_t m) {
        Self::set_private_clip1(self, numberedClip(names, table, strings::medalName, m));
        const Atom bubble = objectAtom(present(env, Self::get_private_clip1(self)));
        // The bubble carries its medal number so that presentTableMedal can work out the frame
        // from the clip itself.
        names.set(bubble, multinames::medal, intToAtom(m));
        const Atom state = listEntry(frame, env, Self::get_private_medals(self), m);
        traceLine(env, joined(frame, bodies::poolString(env, strings::medsTrace), state));
        // States 2 and 3 pass, 0 and 1 leave the bubble as it is. Frame 1 belongs to no medal,
        // hence the shift: medal 4 is drawn on frame 5.
        if (aotToNumber(frame, state) > 1) goStop(names, bubble, intToAtom(m + 1));
    });
    return kUndefinedAtom;
}

// The info panel's way to the table: bank 0 shown complete at once.
Atom Main_instance_private_ScoresButton(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    // Opening comes first because it sets the shown bank and puts the tally back to state 0; run
    // after BankShow it would overwrite what that call sets up.
    Self::call_private_OpenTable(self);
    Self::set_private_showbank(self, 0);
    Self::call_private_BankShow(self);
    return kUndefinedAtom;
}

// A tap on a hole tile shows that tile alone; an unlocked hole (any hole in debug mode)
// is armed on the first tap and picked on the second.
Atom Main_instance_private_LevSel(MovieClipObject* self, ScriptObject* p_evt, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom target = names.get(objectAtom(p_evt), multinames::currentTarget);
    const Atom table = tableAtom(self, env);
    countWithA(self, Self::get_private_htot(self), [&](int32_t h) {
        Self::set_private_clip1(self, numberedClip(names, table, strings::narPrefix, h));
        const Atom tile = objectAtom(present(env, Self::get_private_clip1(self)));
        // All tiles are visited, not just the tapped one, so the earlier selection is hidden in
        // the same go. The chosen number is also left in the global `myData`.
        if (aotEquals(frame, intToAtom(h), names.get(target, multinames::level))) {
            names.set(globalValue(env, multinames::myData), multinames::lsel, intToAtom(h));
            names.set(tile, multinames::out, kFalseAtom);
            callOn(names, tile, multinames::ShowSelection, {});
        } else {
            names.set(tile, multinames::out, kTrueAtom);
            callOn(names, tile, multinames::Hide, {});
        }
    });
    const Atom level = names.get(target, multinames::level);
    // Written as "not less or equal" so that a level that is not a number is refused too. With 5
    // holes unlocked, tile 6 has been shown by the loop above but is neither armed nor picked.
    if (!(aotToNumber(frame, level) <= Self::get_private_unlocked(self)) &&
        !Self::get_private_debugmode(self))
        return kUndefinedAtom;
    // The flag is read before it is set below. In the other order the first tap would find it true
    // and start the hole at once. `levelpick` is acted on at the end of a tallyTable pass, not
    // here.
    if (aotToBoolean(frame, names.get(target, multinames::confirm)))
        Self::set_private_levelpick(self, aotToInt(frame, level));
    names.set(target, multinames::confirm, kTrueAtom);
    goStop(names, chain(names, target, {multinames::check, multinames::bubble}), intToAtom(2));
    const Atom disc = names.get(target, multinames::disc);
    // The disc starts at 0.3 of its size at every accepted tap, the second one included.
    setShown(names, disc, true);
    names.setNumber(disc, multinames::scaleX, 0.3);
    names.setNumber(disc, multinames::scaleY, 0.3);
    Self::call_private_BipSound(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_MouseOverTab(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    // The flag stays up until MouseOutTab clears it; the sound belongs to the way in alone.
    Self::set_private_overtab(self, true);
    Self::call_private_HoverSound(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_MouseOutTab(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::set_private_overtab(self, false);
    return kUndefinedAtom;
}

Atom Main_instance_private_HideCheckpar(MovieClipObject*, ScriptObject* p_evt, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // `currentTarget` is the object the listener was put on, not the inner clip the event may have
    // come from, so `checkpar` is looked up on the right level.
    setShown(names, chain(names, objectAtom(p_evt), {multinames::currentTarget, multinames::checkpar}),
             false);
    return kUndefinedAtom;
}

// ----- the closing scene's buttons

// The score button arms the table's opening (the end-of-hole tally opens it once the
// medal show is over) and gives way to the play button.
Atom Main_instance_private_CallScoreScreen(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const int32_t now = Self::get_private_syncTimer(self);
    Self::set_private_completestopwatch(self, now);
    // Time elapsed since `stopwatch` was set, taken from the same clock reading as the stopwatch
    // above so the two agree.
    Self::set_private_ctime(self, now - Self::get_private_stopwatch(self));
    const Atom space = closingSpace(names, self);
    const Atom score = names.get(space, multinames::score_btn);
    // The listener takes itself off, so further clicks cannot set the stopwatch again and put the
    // opening off.
    stopListening(names, self, score, strings::click, Self::dispatch::private_CallScoreScreen);
    setShown(names, score, false);
    traceLine(env, bodies::poolString(env, strings::eventRemoved));
    const Atom play = names.get(space, multinames::play_btn);
    // Until now the play button had no listener here and was hidden by runClosingScene; the two
    // buttons take turns, and dropClosingListeners relies on finding either one in use.
    listenOn(names, self, play, strings::click, Self::dispatch::private_PlayBtnComplete);
    setShown(names, play, true);
    Self::call_private_MenuSound(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_PlayBtnComplete(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const Atom play = names.get(closingSpace(names, self), multinames::play_btn);
    // Listener and button go before the new run begins, so a second click on the same button does
    // not ask for another.
    stopListening(names, self, play, strings::click, Self::dispatch::private_PlayBtnComplete);
    traceLine(env, bodies::poolString(env, strings::playRemoved));
    setShown(names, play, false);
    Self::call_private_PlayAgain(self);
    return kUndefinedAtom;
}

namespace {

// The tint of each launch's trail, by launch number.
struct LaunchTint {
    double red, green, blue, alpha;
};
// Indexed by launch number minus 1 in fireFireworks, whose loop runs to 4; raising that limit
// needs another row here.
constexpr LaunchTint kLaunchTints[] = {
    {0.86, 0, 0.69, 1}, {1, 0.83, 0.17, 1}, {0, 1, 0.6, 1}, {0.24, 0.47, 1, 1}};

bool labelled(const Names& names, Atom clip, uint32_t label) {
    // A clip's `currentLabel` stays the same from the labelled frame up to the next label, so this
    // holds over a stretch of frames and not just on one.
    return aotEquals(names.frame, names.get(clip, multinames::currentLabel), text(names.env, label));
}

// A clip at its "end" label or back on its first frame is ready to go again.
bool readyAgain(const Names& names, Atom clip) {
    // Frames are counted from 1, so a clip that has not been started yet passes as well, which is
    // what sets off the first round.
    return labelled(names, clip, strings::end) || names.number(clip, multinames::currentFrame) == 1;
}

// The child of `space` named `prefix` + b, as MovieClip, left in `clip1` as the script
// leaves it.
Atom numberedChild(const Names& names, MovieClipObject* self, Atom space, uint32_t prefix, int32_t b) {
    // The result is read back from the field, so each call replaces the clip the previous one left
    // there; callers keep the returned atom.
    Self::set_private_clip1(
        self,
        namedClip(names, space,
                  stringToAtom(joined(names.frame, bodies::poolString(names.env, prefix), intToAtom(b)))));
    return objectAtom(Self::get_private_clip1(self));
}

// Each pass of the fireworks: a firework at its "boom" bangs and explodes, one that is
// done is relaunched at a random size, turn and frame; a launch that is done goes up
// again by a chance of 1 in 40, turned a little, its trail tinted by its number.
void fireFireworks(const Names& names, MovieClipObject* self, Atom space) {
    MethodEnv* env = names.env;
    ClassClosure* sounds = soundPlayer(env);
    // The counter lives in the field `b`, as it does for `a` in countWithA, and the body must
    // leave it alone for all four pairs to be served.
    for (Self::set_private_b(self, 1); Self::get_private_b(self) <= 4;
         Self::set_private_b(self, Self::get_private_b(self) + 1)) {
        const int32_t b = Self::get_private_b(self);
        const Atom firework = numberedChild(names, self, space, strings::fireworkName, b);
        if (labelled(names, firework, strings::boom)) {
            TableSounds::call_playSound(sounds, bodies::poolString(env, strings::bang), 0, 0.5, 0,
                                        random(env) - 0.5, 3);
            // The jump takes the clip off the "boom" label; otherwise the bang would be repeated
            // on each pass until the clip played out of it.
            goPlay(names, firework, text(env, strings::explode));
        }
        if (readyAgain(names, firework)) {
            // Scales run from 0.8 up to 1.2; a draw of 0.5 gives 1.0. One value is used for both
            // axes so the firework keeps its shape.
            const double scale = random(env) * 0.4 + 0.8;
            names.setNumber(firework, multinames::scaleX, scale);
            names.setNumber(firework, multinames::scaleY, scale);
            names.setNumber(firework, multinames::rotation, random(env) * 360);
            // Starts between frames 2 and 21: a draw of 0 gives 2, one of 0.5 gives 12. Frame 1 is
            // left out because readyAgain would take it for a finished clip.
            goPlay(names, firework, intToAtom(int32_t(random(env) * 20 + 2)));
            traceLine(env, bodies::poolString(env, strings::fireTrace));
        }
        const Atom launch = numberedChild(names, self, space, strings::launch, b);
        // The draw is made just for a launch that is ready. Truncation leaves 1 for draws from
        // 0.025 up to 0.05, which is the one chance in forty per pass.
        if (readyAgain(names, launch) && int32_t(random(env) * 40) == 1) {
            TableSounds::call_playSound(sounds, bodies::poolString(env, strings::launch), 0, 0.15, 0, 0.3, 4);
            goPlay(names, launch, intToAtom(2));
            traceLine(env, bodies::poolString(env, strings::launch));
            // Turns the launch by up to 4 degrees to either side; a draw of 0.25 gives -2.
            names.setNumber(launch, multinames::rotation, random(env) * 8 - 4);
            const LaunchTint& tint = kLaunchTints[b - 1];
            Self::set_private_ClipTransform(
                self, newColorTransform(names, tint.red, tint.green, tint.blue, tint.alpha));
            const Atom trail = names.get(launch, multinames::colour);
            // The tint is set by assigning a whole new colour transform; changing the members of
            // one read from `transform` would not show on the clip.
            names.set(names.get(trail, multinames::transform), multinames::colorTransform,
                      objectAtom(Self::get_private_ClipTransform(self)));
            goPlay(names, trail, intToAtom(2));
        }
    }
}

}  // namespace

void runClosingScene(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    // `e_end` picks the entry of `stages` that serves as this scene's counter. It goes from 1 to 2
    // to 3, and each step is taken once because it moves the counter on.
    const int32_t last = Self::get_private_e_end(self);
    const Atom stages = objectAtom(present(env, Self::get_private_stages(self)));
    // Reads the counter afresh at each use, so a step that moves it on lets the next one run in
    // the same pass.
    auto at = [&](int32_t k) { return aotEquals(frame, entry(frame, stages, last), intToAtom(k)); };
    Self::set_private_mfrm(self, 1);
    const Atom takeoff = chain(names, objectAtom(present(env, Self::get_private_gamebg(self))),
                               {multinames::rocketstuff, multinames::takeoff});
    if (at(1)) {
        goPlay(names, takeoff, intToAtom(2));
        // Puts the volume just under its top, and that alone is what starts the fade below.
        // Without it a volume standing at its top would stay there.
        Self::set_private_mvol(self, Self::get_private_mvol_top(self) - 0.001);
        Self::set_private_animstarted(self, false);
        setEntry(frame, stages, last, intToAtom(2));
    }
    if (Self::get_private_mvol(self) < Self::get_private_mvol_top(self)) {
        // The fade goes on pass by pass and stops at 0, with `fmax` keeping the volume from going
        // negative. From a top of 0.3 the first pass takes 0.299 to 0.2975.
        Self::set_private_mvol(self, std::fmax(0, Self::get_private_mvol(self) - 0.0015));
        TableSounds::call_volumeSound(soundPlayer(env), 3, Self::get_private_mvol(self));
    }
    // Looked up again on each pass because `space` may not be there until the take-off animation
    // has reached it; the two steps below wait for it.
    const Atom space = names.get(takeoff, multinames::space);
    if (at(2) && aotToBoolean(frame, space)) {
        // Done once, as the counter moves to 3 right after. The play button stays hidden until
        // CallScoreScreen shows it.
        listenOn(names, self, names.get(space, multinames::score_btn), strings::click,
                 Self::dispatch::private_CallScoreScreen);
        setShown(names, names.get(space, multinames::play_btn), false);
        setEntry(frame, stages, last, intToAtom(3));
    }
    // From here the counter no longer moves, and the fireworks run on each pass for as long as
    // `space` is under its "fireworks" label.
    if (at(3) && aotToBoolean(frame, space) && labelled(names, space, strings::fireworks))
        fireFireworks(names, self, space);
}

void dropClosingListeners(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    const Atom space = closingSpace(names, self);
    // Without `space` there are no buttons to clear, which is the case for a run given up before
    // the closing scene.
    if (!aotToBoolean(frame, space)) return;
    const struct {
        uint32_t button, listener;
    } buttons[] = {{multinames::score_btn, Self::dispatch::private_CallScoreScreen},
                   {multinames::play_btn, Self::dispatch::private_PlayBtnComplete}};
    for (const auto& button : buttons) {
        const Atom pressed = names.get(space, button.button);
        // CallScoreScreen hands over from one button to the other, so as a rule just one has a
        // listener. The check skips the other and keeps the trace to real removals.
        if (!TableListeners::call_hasEventListener(frame, dispatcherAt(env, pressed),
                                                   bodies::poolString(env, strings::click)))
            continue;
        stopListening(names, self, pressed, strings::click, button.listener);
        traceLine(env, bodies::poolString(env, strings::closingRemoved));
    }
}

// ----- the tally

namespace {

// A short-lived view of one tally pass. It refers to the caller's Names and so must not outlive
// the call. The table is looked up once, whereas the game's fields are read at each use because
// the steps change them on the way.
struct TallyPass {
    const Names& names;
    MovieClipObject* self;
    Atom table;

    MethodFrame* frame() const { return names.frame; }
    MethodEnv* env() const { return names.env; }
    int32_t bank() const { return Self::get_private_showbank(self); }
    // `hole` may also be 0, for the row's leading entry, as countGlimmer uses it for the number of
    // collectables.
    double points(int32_t hole) const {
        return aotToNumber(frame(), rowEntry(frame(), env(), Self::get_private_points(self), bank(), hole));
    }
    double glimmer(int32_t hole) const {
        return aotToNumber(frame(), rowEntry(frame(), env(), Self::get_private_glimmer(self), bank(), hole));
    }
    Atom bankFigure(ScriptObject* list) const { return listEntry(frame(), env(), list, bank()); }
    // A counting state's step k comes once the game clock is past its start plus
    // (k - 1) steps of `counting`.
    bool countDue() const {
        // With a start of 1000 and a `counting` of 50, step 1 is due past 1000 and step 4 past
        // 1150. One step is taken per pass, so after a slow pass the count catches up step by step
        // instead of jumping. The sum is made in doubles.
        return Self::get_private_syncTimer(self) >
               double(Self::get_private_totalstopwatch(self)) +
                   (Self::get_private_totalclimb(self) - 1.0) * Self::get_private_counting(self);
    }
    void show(uint32_t field, String* value) const { showOnTable(names, self, field, value); }
    String* word(uint32_t id) const { return bodies::poolString(env(), id); }
    String* integer(int32_t value) const { return env()->core()->intToString(value); }
    Atom mixer() const { return names.get(table, multinames::mixer); }
    // The counting states end through this counter: tallyTable moves on to the next state once it
    // exceeds the number of holes.
    void climb() const { Self::set_private_totalclimb(self, Self::get_private_totalclimb(self) + 1); }
};

// Step 1: a touch going down re-enables the confirmation; a release while the button is
// armed and re-enabled drops the pending confirmation.
void followConfirmation(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    // `mouseb` is the button now and `lmb` the button before, so 1 after 0 is a touch going down
    // and 0 after 1 a release.
    const int32_t pressed = Self::get_private_mouseb(self), before = Self::get_private_lmb(self);
    if (pressed == 1 && before == 0 && !Self::get_private_confirmEnable(self))
        Self::set_private_confirmEnable(self, true);
    const Atom again = pass.names.get(pass.table, multinames::playagain_btn);
    // Frame 5 is the armed button. While `confirmEnable` is off a release leaves it armed; the
    // next touch down turns the flag on, and the release of that touch sends the button back to
    // frame 1.
    if (pressed == 0 && before == 1 && pass.names.number(again, multinames::currentFrame) == 5 &&
        Self::get_private_confirmEnable(self))
        goStop(pass.names, again, intToAtom(1));
}

void startTally(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    // Banks count from 0 and frames from 1, so bank 0 lights the tab on frame 1.
    goStop(pass.names, pass.names.get(pass.table, multinames::banks), intToAtom(pass.bank() + 1));
    for (uint32_t field :
         {multinames::parpoints, multinames::glimmerpoints, multinames::clock, multinames::totalpoints})
        pass.show(field, pass.word(strings::blank));
    traceLine(pass.env(), pass.word(strings::totalpoints2));
    Self::set_private_totaltype(self, 1);
    Self::set_private_totalclimb(self, 1);
    // Medals are counted from zero again in each tally, while `figurefill` is kept as the highest
    // count reached.
    Self::set_private_figureclimb(self, 0);
    // The stopwatch now equals the clock, so countDue fails for the rest of this pass and the
    // first hole is counted on a later one.
    Self::set_private_totalstopwatch(self, Self::get_private_syncTimer(self));
    Self::set_private_sharetype(self, 5);
}

void countParPoints(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    MethodFrame* frame = pass.frame();
    // Everything that has to happen once per tally hangs on the first step; the lines after the
    // block run for each hole.
    if (Self::get_private_totalclimb(self) == 1) {
        goPlay(pass.names, pass.mixer(), text(pass.env(), strings::gopar));
        TableSounds::call_playSound(soundPlayer(pass.env()), pass.word(strings::fill1), 0, 0.3, 0, 0, 0);
        // tableupdate leaves the full sum of the bank in `ctot`; counting on from there would show
        // each score twice.
        Self::set_private_ctot(self, 0);
        const Atom result = pass.bankFigure(Self::get_private_parresult(self));
        const double against = aotToNumber(frame, result);
        // The sign picks the middle word. A result of 3 is followed by the "over" word and then
        // the par word; a result of -2 keeps its minus sign in front of the "under" word.
        if (against > 0) Self::set_private_aa(self, pass.word(strings::over));
        if (against < 0) Self::set_private_aa(self, pass.word(strings::under));
        if (aotEquals(frame, result, intToAtom(0))) Self::set_private_aa(self, pass.word(strings::on));
        pass.show(multinames::parresult,
                  String::concatStrings(
                      aotConcatStrings(frame, aotConvertToString(frame, result), Self::get_private_aa(self)),
                      pass.word(strings::parWord)));
    }
    // The step number is the hole number. Holes worth 500 and 300 show 500 and then 800, and
    // `submitstroke` holds the full sum after the last hole.
    Self::set_private_ctot(
        self, aotDoubleToInt(Self::get_private_ctot(self) + pass.points(Self::get_private_totalclimb(self))));
    Self::set_private_submitstroke(self, Self::get_private_ctot(self));
    pass.show(multinames::parpoints, pass.integer(Self::get_private_submitstroke(self)));
    pass.climb();
    Self::call_private_BeepSound(self);
}

void countGlimmer(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    // Checked before the waiting time, as the locked text needs no counting. Setting state 3
    // directly leaves the step counter at 1, so showTime does its first step in this same pass.
    if (!Self::get_private_completeonce(self)) {
        pass.show(multinames::glimmerpoints, pass.word(strings::zero));
        pass.show(multinames::glimmerresult, pass.word(strings::locked));
        Self::set_private_totaltype(self, 3);
        return;
    }
    // tallyTable calls this without checking the time, so that the locked case above is not held
    // back; the wait is therefore done here.
    if (!pass.countDue()) return;
    if (Self::get_private_totalclimb(self) == 1) {
        goPlay(pass.names, pass.mixer(), text(pass.env(), strings::goglimmer));
        playTableSound(pass.env(), strings::parscore);
        playTableSound(pass.env(), strings::fill2);
        Self::set_private_wtot(self, 0);
        // The row's leading entry is divided by 1000 and cut to a whole number: 7000 reads as 7,
        // 2999 as 2.
        pass.show(multinames::glimmerresult,
                  String::concatStrings(pass.integer(aotDoubleToInt(pass.glimmer(0) * 0.001)),
                                        pass.word(strings::collectables)));
    }
    // Taken before `climb` moves on, so the sum and the pillar belong to the same hole.
    const int32_t hole = Self::get_private_totalclimb(self);
    Self::set_private_wtot(self, aotDoubleToInt(Self::get_private_wtot(self) + pass.glimmer(hole)));
    Self::set_private_submitglimmer(self, Self::get_private_wtot(self));
    pass.show(multinames::glimmerpoints, pass.integer(Self::get_private_submitglimmer(self)));
    Self::call_private_GoldPillars(self, hole);
    pass.climb();
    Self::call_private_BeepSound(self);
}

void showTime(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    MethodFrame* frame = pass.frame();
    // Runs once, because `climb` inside the block moves the counter to 2. Later passes just wait
    // for the mixer's animation.
    if (Self::get_private_totalclimb(self) == 1) {
        goPlay(pass.names, pass.mixer(), text(pass.env(), strings::gotime));
        const double time = aotToNumber(frame, pass.bankFigure(Self::get_private_times(self)));
        // A time of 83500 gives 83 here, the fraction dropped. The clock text below is made from
        // the full figure.
        Self::set_private_submittime(self, aotDoubleToInt(time * 0.001));
        pass.show(multinames::seconds, pass.integer(Self::get_private_submittime(self)));
        // Leaves its text in `clocked`, so it has to come before the line that shows that field.
        Self::call_private_clocktime(self, aotDoubleToInt(time));
        pass.show(multinames::clock, Self::get_private_clocked(self));
        pass.climb();
        playTableSound(pass.env(), strings::glimmerscore);
        playTableSound(pass.env(), strings::fill3);
    }
    // The "readytotal" label marks the end of the mixer's run. A counter of 100 lies past the
    // number of holes and so makes tallyTable go on to the next state.
    if (aotEquals(frame, pass.names.get(pass.mixer(), multinames::currentLabel),
                  text(pass.env(), strings::readytotal)))
        Self::set_private_totalclimb(self, 100);
}

void countTotal(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    // `ctot` still holds the par points counted in state 1, and those are about to be added again
    // along with the glimmer.
    if (Self::get_private_totalclimb(self) == 1) Self::set_private_ctot(self, 0);
    const int32_t hole = Self::get_private_totalclimb(self);
    Self::set_private_ctot(
        self, aotDoubleToInt(Self::get_private_ctot(self) + pass.points(hole) + pass.glimmer(hole)));
    const double time = aotToNumber(pass.frame(), pass.bankFigure(Self::get_private_times(self)));
    // The time is taken off the shown figure and not off `ctot`; otherwise it would be subtracted
    // again at each hole. A sum of 5000 with a time of 83500 shows 4917, and an early sum of 50
    // shows -33.
    Self::set_private_submittotal(self, Self::get_private_ctot(self) - aotDoubleToInt(time * 0.001));
    pass.show(multinames::totalpoints,
              String::concatStrings(pass.integer(Self::get_private_submittotal(self)),
                                    pass.word(strings::pointsSuffix)));
    traceLine(pass.env(), pass.word(strings::totalpoints3));
    pass.climb();
    Self::call_private_BeepSound(self);
}

void rankAndSubmit(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    // Scores are sent once the round is past its last hole. The state comes after the counting
    // ones, so the figures they filled are complete by now.
    if (Self::get_private_hole(self) > Self::get_private_endhole(self) &&
        !Self::get_private_submitted(self) && Self::get_private_enableNewGC(self))
        Self::call_private_SubmitScores(self);
    // One pass is enough for this state; 100 ends it, as in showTime.
    Self::set_private_totalclimb(self, 100);
    playTableSound(pass.env(), strings::timescore);
    Self::call_private_ShowRank(self);
    Self::call_private_Newbest(self);
}

// A medal step: a medal shown after its hole is presented now and counts as presented.
void presentTableMedal(const TallyPass& pass) {
    MovieClipObject* self = pass.self;
    MethodFrame* frame = pass.frame();
    // The flag is dropped before the request, so the request is made once, on the first medal step
    // to find it set.
    if (Self::get_private_preorderReview(self)) {
        Self::set_private_preorderReview(self, false);
        Self::call_private_RequestReview(self);
    }
    const int32_t index = Self::get_private_totalclimb(self);
    const Atom medals = objectAtom(present(pass.env(), Self::get_private_medals(self)));
    // Each medal above 0 adds to the running count, but just those in state 2 are presented: one
    // in state 1 is counted and left as it is.
    if (aotToNumber(frame, entry(frame, medals, index)) > 0) {
        Self::set_private_figureclimb(self, Self::get_private_figureclimb(self) + 1);
        if (aotEquals(frame, entry(frame, medals, index), intToAtom(2))) {
            // Raised, never lowered. With two medals loaded in state 3 the fill stands at 2; for
            // medals 3, 3, 2 the third brings the count to 3 and the fill follows.
            if (Self::get_private_figurefill(self) < Self::get_private_figureclimb(self))
                Self::set_private_figurefill(self, Self::get_private_figureclimb(self));
            // State 3 keeps the medal from being presented again by a later tally, and Loadscores
            // counts it from this value.
            setEntry(frame, medals, index, intToAtom(3));
            Self::set_private_clip1(self, numberedClip(pass.names, pass.table, strings::medalName, index));
            const Atom bubble = objectAtom(present(pass.env(), Self::get_private_clip1(self)));
            // The same frame that tableupdate gives a medal already shown, worked out from the
            // number stored on the bubble there.
            goStop(pass.names, bubble, number(pass.env(), pass.names.number(bubble, multinames::medal) + 1));
            goPlay(pass.names, pass.names.get(bubble, multinames::shine), intToAtom(2));
        }
    }
    // Outside the test, so a medal not yet earned uses up its step as well.
    pass.climb();
}

// h eased by 0.15 toward `target`, as an integer height; nothing when it would not move.
bool easeColumn(const TallyPass& pass, ScriptObject* locals, Atom column, double target) {
    const double height = pass.names.number(pass.names.get(column, multinames::collumn), multinames::height);
    // Moves 15 percent of the gap and drops the fraction: toward 100 the height goes 0, 15, 27,
    // 37. Growth ends once the move is under 1, which for 100 means resting at 94. Shrinking
    // toward 0 goes all the way.
    Locals::set_num(locals, aotDoubleToInt(height + (target - height) * 0.15));
    // The new height stays in `num` for the caller, which reads it right after to place the
    // glimmer column.
    const int32_t eased = Locals::get_num(locals);
    // Compared in tenths, because the height read back may carry a small fraction: 15.04 against
    // 15 counts as no move.
    if (aotDoubleToInt(height * 10) == eased * 10) return false;
    pass.names.setNumber(pass.names.get(column, multinames::collumn), multinames::height, eased);
    // y grows downward, so the negative height puts the cap on the column's upper end.
    pass.names.setNumber(pass.names.get(column, multinames::top), multinames::y, -eased);
    return true;
}

// Step 11: the columns of the holes counted so far grow toward their points; the
// glimmer column rides on the par column; the sum markers follow the bank at once.
void easeColumns(const TallyPass& pass, ScriptObject* locals) {
    MovieClipObject* self = pass.self;
    countWithA(self, Self::get_private_htot(self), [&](int32_t a) {
        Self::set_private_clip1(self, numberedClip(pass.names, pass.table, strings::bar, a));
        Self::set_private_clip2(self, numberedClip(pass.names, pass.table, strings::war, a));
        Self::set_private_clip3(self, numberedClip(pass.names, pass.table, strings::sarPrefix, a));
        const Atom par = objectAtom(present(pass.env(), Self::get_private_clip1(self)));
        const Atom glimmer = objectAtom(present(pass.env(), Self::get_private_clip2(self)));
        const int32_t state = Self::get_private_totaltype(self), climbed = Self::get_private_totalclimb(self);
        // The counter already stands at the hole to be counted next. With holes 1 to 3 counted it
        // is 4, and columns 1 to 4 grow; from state 2 on all of them do.
        if (state > 1 || (state == 1 && a <= climbed)) {
            // 10000 points aim at a height of 50. The glimmer column is moved just when the par
            // column has moved.
            if (easeColumn(pass, locals, par, pass.points(a) * 0.005))
                pass.names.setNumber(
                    glimmer, multinames::y,
                    pass.names.number(par, multinames::y) - Locals::get_num(locals) * 1.2 - 3);
        }
        if (state > 2 || (state == 2 && a <= climbed))
            easeColumn(pass, locals, glimmer, pass.glimmer(a) * 0.005);
        // Not eased and not tied to the state: 5000 points and 5000 glimmer give 1.5 from the
        // first pass on, and an empty hole gives 0.5.
        pass.names.setNumber(objectAtom(present(pass.env(), Self::get_private_clip3(self))),
                             multinames::scaleY, (pass.points(a) + pass.glimmer(a)) * 0.0001 + 0.5);
    });
}

}  // namespace

void tallyTable(MethodFrame* frame, MovieClipObject* self, ScriptObject* locals, MethodEnv* env) {
    const Names names{frame, env};
    // The table must be open, as the pass looks up the tiles, columns and texts through it.
    const TallyPass pass{names, self, tableAtom(self, env)};
    followConfirmation(pass);
    countWithA(self, Self::get_private_htot(self), [&](int32_t a) {
        Self::set_private_clip1(self, numberedClip(names, pass.table, strings::narPrefix, a));
        callOn(names, objectAtom(present(env, Self::get_private_clip1(self))), multinames::ClickOutCheck, {});
    });
    const int32_t now = Self::get_private_syncTimer(self);
    // Read again at each test because a step may change the state: the locked case of countGlimmer
    // goes from 2 to 3, and showTime then runs in the same pass.
    auto state = [&] { return Self::get_private_totaltype(self); };
    if (state() == 0 && now > Self::get_private_totalstopwatch(self)) startTally(pass);
    if (state() == 1 && pass.countDue()) countParPoints(pass);
    if (state() == 2) countGlimmer(pass);
    if (state() == 3) showTime(pass);
    if (state() == 4 && pass.countDue()) countTotal(pass);
    if (state() == 5) rankAndSubmit(pass);
    // The first medal waits a full 200 as well, unlike the counting steps: from a start of 10000
    // the medals come past 10200, 10400 and so on.
    if (state() == 6 &&
        now > double(Self::get_private_totalstopwatch(self)) + Self::get_private_totalclimb(self) * 200.0)
        presentTableMedal(pass);
    // The one place where a finished state gives way to the next, be it by a counter of 19 after
    // 18 holes or by the 100 set above. State 7 is the last and stays. The stopwatch restarts so
    // that the next state's waiting times begin from here.
    if (state() < 7 && Self::get_private_totalclimb(self) > Self::get_private_htot(self)) {
        traceLine(env, String::concatStrings(pass.word(strings::typeTrace), pass.integer(state())));
        Self::set_private_totaltype(self, state() + 1);
        Self::set_private_totalclimb(self, 1);
        Self::set_private_totalstopwatch(self, now);
    }
    // Comes after the counting, so a hole or state reached in this pass already lets its column
    // grow.
    easeColumns(pass, locals);
    // Left to the end because reset starts another hole, and the steps above still need the table
    // and its sums.
    if (Self::get_private_levelpick(self) != 0) {
        Self::call_private_RemoveInstructions(self);
        Self::call_private_reset(self, Self::get_private_levelpick(self));
    }
}

}  // namespace abcblock::Main::code
