// Scoring of the game's document class. Four score banks (0 the game being played, 1 the
// previous game, 2 the best, 3 the second best) each hold per hole the par points and the
// glimmer points, index 0 their totals, and for the game its strokes against par and
// its time; a bank's total is its points less one per whole second. A sunk hole's
// strokes, never counted better than three under par, give 6000 points at three under
// down to 1000 at two or more over. After a sunk hole each pass runs the tally: the
// score tab rises over the cup, its counter climbs by 200 every second pass with a tick,
// the result is announced when the strokes' share is counted, the medals won are shown
// one by one, and once all is shown the hole's intro pose is taken and the hole's
// scripted scenery runs (MainSceneryBodies.cpp).

#include <cmath>
#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.text.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/text/TextFieldObject.h"
#include "api/utils/VantorUtilScript.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainScenery.h"
#include "game/main/MainScore.h"
#include "vm/abc/VTable.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace Sounds = abcblock::SFX::SFX::statics;

namespace {

namespace Container = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// `value` as the script's cast MovieClip(value): null stays null, another type is 1034.
ScriptObject* castToScoreClip(MethodEnv* env, Atom value) {
    // The class is looked up through the toplevel so that the cast is made against the same traits
    // the script would use. A null result is possible, and callers hand it on through present()
    // before using it as a display object.
    ClassClosure* clipClass = apiClass(env->toplevel(), abcblock::Api::vantor_display_MovieClip::classIndex);
    return atomObject(env->toplevel()->coerce(value, clipClass->ivtable()->traits()));
}

// The text field a read of `field` on the score table gives, as UpdateText takes it.
ScriptObject* scoreTableField(const Names& names, MovieClipObject* self, uint32_t field) {
    // The field is found by name on each call, so nothing is kept that could go stale when the
    // table's timeline moves to another frame.
    const Atom value = names.get(objectAtom(present(names.env, Self::get_private_totaltag(self))), field);
    ClassClosure* textClass =
        apiClass(names.env->toplevel(), abcblock::Api::vantor_text_TextField::classIndex);
    return atomObject(names.env->toplevel()->coerce(value, textClass->ivtable()->traits()));
}

void showOnScoreTable(const Names& names, MovieClipObject* self, uint32_t field, String* text) {
    Self::call_private_UpdateText(self, scoreTableField(names, self, field), text);
}

// The child named `name` of the container `holder`, cast to MovieClip.
ScriptObject* namedScoreClip(MethodEnv* env, ScriptObject* holder, String* name) {
    // The static_cast is unchecked, so `holder` must really be a display container. A name without
    // a child gives null from getChildByName, and the cast below passes that null on to the
    // caller.
    auto* container = static_cast<ContainerObject*>(present(env, holder));
    DisplayObject* child = Container::call_getChildByName(container, name);
    return castToScoreClip(env, objectAtom(child));
}

// A call by name without arguments.
void callScoreMethod(const Names& names, Atom object, uint32_t name) {
    const Multiname multiname = bodies::poolName(names.env, name);
    // The receiver takes the first place of the argument array and is counted, so a call without
    // arguments has a count of 1.
    Atom receiver[] = {object};
    aotCallProperty(names.frame, &multiname, 1, receiver);
}

// points[bank][index] and the like: an entry of one bank's row.
Atom bankEntry(MethodFrame* frame, MethodEnv* env, ScriptObject* banks, int32_t bank, int32_t index) {
    // Two reads in a row, first the bank's row and then the entry within it. Index 0 is the bank's
    // total and 1 to htot are the holes, for points and glimmer alike.
    return entry(frame, entry(frame, objectAtom(present(env, banks)), bank), index);
}

void setBankEntry(MethodFrame* frame, MethodEnv* env, ScriptObject* banks, int32_t bank, int32_t index,
                  Atom value) {
    setEntry(frame, entry(frame, objectAtom(present(env, banks)), bank), index, value);
}

Atom bankValue(MethodFrame* frame, MethodEnv* env, ScriptObject* values, int32_t bank) {
    return entry(frame, objectAtom(present(env, values)), bank);
}

void setBankValue(MethodFrame* frame, MethodEnv* env, ScriptObject* values, int32_t bank, Atom value) {
    setEntry(frame, objectAtom(present(env, values)), bank, value);
}

// Bank `to` takes the per-hole rows and the game figures of bank `from`.
void copyBank(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t from, int32_t to) {
    // Starts at 0, not 1, so the total goes along with the holes and the copy needs no new
    // summing. Entries are written one by one into the target's own row, so the two banks do not
    // come to share an array.
    for (int32_t h = 0; h <= Self::get_private_htot(self); ++h) {
        setBankEntry(frame, env, Self::get_private_points(self), to, h,
                     bankEntry(frame, env, Self::get_private_points(self), from, h));
        setBankEntry(frame, env, Self::get_private_glimmer(self), to, h,
                     bankEntry(frame, env, Self::get_private_glimmer(self), from, h));
    }
}

// Strokes against par and time are single values per bank, not rows, so copyBank does not carry
// them. A full copy of a game needs both calls, or TotalCalc would subtract another game's time.
void copyBankFigures(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t from, int32_t to) {
    setBankValue(frame, env, Self::get_private_parresult(self), to,
                 bankValue(frame, env, Self::get_private_parresult(self), from));
    setBankValue(frame, env, Self::get_private_times(self), to,
                 bankValue(frame, env, Self::get_private_times(self), from));
}

void playScoreSound(MethodEnv* env, uint32_t name, double volume, double pan) {
    Sounds::call_playSound(soundPlayer(env), bodies::poolString(env, name), 0, volume, 0, pan, 0);
}

void traceScoreLine(MethodEnv* env, String* line) {
    const Atom argument = stringToAtom(line);
    VantorUtilScript::trace(atomObject(env->scope()->getScope(0)), &argument, 1);
}

// ClipTransform = new ColorTransform(red, green, blue, 1, 0, 0, 0, 0), then given to the
// score tab's counter: a read of `transform` and a write of its `colorTransform`.
void tintCounter(const Names& names, MovieClipObject* self, double red, double green, double blue) {
    // The three numbers are multipliers: 0.5, 1, 1.5 weakens red and strengthens blue, and 1.5, 1,
    // 0 turns the counter gold. The offsets stay 0 and alpha stays 1.
    Self::set_private_ClipTransform(self, newColorTransform(names, red, green, blue, 1));
    const Atom counter =
        names.get(objectAtom(present(names.env, Self::get_private_scoretab(self))), multinames::pointszoom);
    // A ColorTransform has no effect on a clip until it is assigned to the clip's transform as a
    // whole, so changing ClipTransform alone would show nothing.
    names.set(names.get(counter, multinames::transform), multinames::colorTransform,
              objectAtom(Self::get_private_ClipTransform(self)));
}

}  // namespace

// ----- banks, totals and ranks

int32_t Main_instance_private_TotalCalc(MovieClipObject* self, int32_t p_bank, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    // Relies on the totals at index 0 being up to date; for bank 0 TotalParWonTime rebuilds them.
    // Script addition is used because the entries are untyped script values.
    const Atom sum = env->core()->add(bankEntry(frame, env, Self::get_private_points(self), p_bank, 0),
                                      bankEntry(frame, env, Self::get_private_glimmer(self), p_bank, 0));
    // Times are in milliseconds and the fraction of a second is dropped. With 60000 par points,
    // 20000 glimmer points and a time of 754900, 754 is subtracted and the total is 79246.
    const int32_t seconds = aotDoubleToInt(
        aotToNumber(frame, bankValue(frame, env, Self::get_private_times(self), p_bank)) * 0.001);
    return aotDoubleToInt(aotToNumber(frame, sum) - seconds);
}

// Rebuilds the totals of the game being played, bank 0 alone, from its per-hole entries and takes
// over the current game time. TotalCalc depends on these figures for that bank.
Atom Main_instance_private_TotalParWonTime(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    AvmCore* core = env->core();
    setBankValue(frame, env, Self::get_private_times(self), 0, intToAtom(Self::get_private_gametime(self)));
    // Both totals are cleared first, so the method can be called any number of times without
    // counting a hole twice.
    setBankEntry(frame, env, Self::get_private_points(self), 0, 0, intToAtom(0));
    setBankEntry(frame, env, Self::get_private_glimmer(self), 0, 0, intToAtom(0));
    // The loop counter is the object's own field `a`, shared with other methods. Whatever it held
    // before is lost, and it is left at htot + 1.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= Self::get_private_htot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const int32_t h = Self::get_private_a(self);
        for (ScriptObject* banks : {Self::get_private_points(self), Self::get_private_glimmer(self)})
            setBankEntry(frame, env, banks, 0, 0,
                         core->add(bankEntry(frame, env, banks, 0, 0), bankEntry(frame, env, banks, 0, h)));
    }
    return kUndefinedAtom;
}

// The rank title of the best game: a glimmer word, a time word and a par word. Each of
// the three tables is walked with the slot `d`, the last threshold passed winning.
Atom Main_instance_private_ShowRank(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    AvmCore* core = env->core();
    // Without a positive best total in bank 2 there is no game to rank, and the text on the table
    // stays as it was.
    if (!(aotToNumber(frame, bankEntry(frame, env, Self::get_private_points(self), 2, 0)) > 0))
        return kUndefinedAtom;
    // The fields b, c and a take the glimmer total, the time and the par total of the best game
    // for the loops below. Callers must not rely on their own values in a, b, c or d across this
    // call.
    Self::set_private_b(self, aotToInt(frame, bankEntry(frame, env, Self::get_private_glimmer(self), 2, 0)));
    Self::set_private_c(self, aotToInt(frame, bankValue(frame, env, Self::get_private_times(self), 2)));
    Self::set_private_a(self, aotToInt(frame, bankEntry(frame, env, Self::get_private_points(self), 2, 0)));
    auto d = [&] { return Self::get_private_d(self); };
    auto step = [&] { Self::set_private_d(self, d() + 1); };
    // The glimmer thresholds are 21600, 36000, 50400 and 64800, and each one passed lowers the
    // index. A total of 40000 passes the first two and ends at 3; 5 is the lowest rank and 1 the
    // highest. The comparison is strict, so exactly 36000 stays at 4.
    Self::set_private_rankw(self, 5);
    for (Self::set_private_d(self, 1); d() <= 4; step())
        if (double(Self::get_private_b(self)) > d() * 14400.0 + 7200) Self::set_private_rankw(self, 5 - d());
    // Here the index grows with a slower time. The first 150000 ms are free, then the limits
    // double: 15000, 30000, 60000, 120000. A time of 200000 is 50000 late, passes two limits and
    // gives 3. The fmax keeps a quick game at 0 late, and so at rank 1.
    Self::set_private_rankt(self, 1);
    for (Self::set_private_d(self, 0); d() <= 3; step()) {
        const double late = std::fmax(0, double(Self::get_private_c(self)) - 150000);
        if (late > std::pow(2, d()) * 15000) Self::set_private_rankt(self, d() + 2);
    }
    // Works like the glimmer loop with thresholds 45000, 63000, 81000 and 99000: 70000 par points
    // pass two of them and give 3.
    Self::set_private_rankp(self, 5);
    for (Self::set_private_d(self, 1); d() <= 4; step())
        if (double(Self::get_private_a(self)) > d() * 18000.0 + 27000) Self::set_private_rankp(self, 5 - d());
    const Atom blanks = stringToAtom(bodies::poolString(env, strings::twoBlanks));
    // The three indices pick words from three separate tables, joined in the order glimmer, time,
    // par with blanks between them. The tables therefore need entries at 1 to 5.
    Atom title = entry(frame, objectAtom(present(env, Self::get_private_rankglimmer(self))),
                       Self::get_private_rankw(self));
    title = core->add(core->add(title, blanks),
                      entry(frame, objectAtom(present(env, Self::get_private_ranktime(self))),
                            Self::get_private_rankt(self)));
    title = core->add(core->add(title, blanks),
                      entry(frame, objectAtom(present(env, Self::get_private_rankpar(self))),
                            Self::get_private_rankp(self)));
    Self::set_private_rankname(self, aotCoerceToString(frame, title));
    const Names names{frame, env};
    showOnScoreTable(names, self, multinames::rank, Self::get_private_rankname(self));
    return kUndefinedAtom;
}

// The score table shows bank `showbank` at once; the table's tally then runs only its
// medal steps.
Atom Main_instance_private_BankShow(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    AvmCore* core = env->core();
    const Names names{frame, env};
    auto text = [&](uint32_t id) { return bodies::poolString(env, id); };
    auto join = [&](String* a, String* b) { return String::concatStrings(a, b); };
    auto show = [&](uint32_t field, String* value) { showOnScoreTable(names, self, field, value); };
    Self::call_private_BipSound(self);
    Self::set_private_sharetype(self, 0);
    // Set before the table is filled, so that the table's own tally does not count up the figures
    // written here.
    Self::set_private_totaltype(self, 6);
    const Atom table = objectAtom(present(env, Self::get_private_totaltag(self)));
    const int32_t bank = Self::get_private_showbank(self);
    // The mixer clip is sent straight to its end label, since the figures are shown at once and
    // not counted in.
    names.call(names.get(table, multinames::mixer), multinames::gotoAndStop,
               stringToAtom(text(strings::end)));
    // Timeline frames count from 1, so bank 0 is shown by frame 1 and bank 3 by frame 4.
    names.call(names.get(table, multinames::banks), multinames::gotoAndStop, intToAtom(bank + 1));
    show(multinames::parpoints,
         aotConvertToString(frame, bankEntry(frame, env, Self::get_private_points(self), bank, 0)));
    const Atom result = bankValue(frame, env, Self::get_private_parresult(self), bank);
    // One of the three tests picks the word, which goes through the field `aa`; the number in
    // front of it keeps its sign.
    if (aotToNumber(frame, result) > 0) Self::set_private_aa(self, text(strings::over));
    if (aotToNumber(frame, result) < 0) Self::set_private_aa(self, text(strings::under));
    if (aotEquals(frame, result, intToAtom(0))) Self::set_private_aa(self, text(strings::on));
    String* word = Self::get_private_aa(self);
    show(multinames::parresult,
         join(aotConcatStrings(frame, aotConvertToString(frame, result), word), text(strings::parWord)));
    const Atom glimmerTotal = bankEntry(frame, env, Self::get_private_glimmer(self), bank, 0);
    // Glimmer results are shown only once the course has been completed. At 1000 points for each
    // pick-up the total divided by 1000 is their number, so 12000 points read as 12. Before that
    // the fields show the zero and locked texts, whatever the bank holds.
    if (Self::get_private_completeonce(self)) {
        show(multinames::glimmerresult,
             join(aotConvertToString(frame, number(env, aotToNumber(frame, glimmerTotal) * 0.001)),
                  text(strings::collectables)));
        show(multinames::glimmerpoints, aotConvertToString(frame, glimmerTotal));
    } else {
        show(multinames::glimmerpoints, text(strings::zero));
        show(multinames::glimmerresult, text(strings::locked));
    }
    const double time = aotToNumber(frame, bankValue(frame, env, Self::get_private_times(self), bank));
    // The fraction is dropped just as in TotalCalc, so the seconds shown are exactly what was
    // taken off the total shown below.
    show(multinames::seconds, core->intToString(aotDoubleToInt(time * 0.001)));
    // Has to come before `clocked` is read, since that is the field in which the time's text is
    // picked up.
    Self::call_private_clocktime(self, aotDoubleToInt(time));
    show(multinames::clock, Self::get_private_clocked(self));
    show(multinames::totalpoints,
         join(core->intToString(Self::call_private_TotalCalc(self, bank)), text(strings::pointsWord)));
    traceScoreLine(env, text(strings::totalpoints1));
    // Scores go out from here only for the game being played, once its last hole is behind, and
    // while `submitted` is still false. SubmitScores sets that flag, so opening this bank again
    // does not post the game a second time.
    if (bank == 0 && Self::get_private_hole(self) > Self::get_private_endhole(self) &&
        !Self::get_private_submitted(self) && Self::get_private_enableNewGC(self))
        Self::call_private_SubmitScores(self);
    // The loop runs on the shared field `a`, so GoldPillars must leave that field alone; it uses c
    // and clip1 instead.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= Self::get_private_htot(self);
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        Self::call_private_GoldPillars(self, Self::get_private_a(self));
    // Overwrites a, b, c and d, which is why it comes after the loop above and not inside it. It
    // ranks the best game, whichever bank is being shown.
    Self::call_private_ShowRank(self);
    Self::call_private_Newbest(self);
    return kUndefinedAtom;
}

namespace {

Atom showBank(MovieClipObject* self, int32_t bank) {
    // The bank is handed over through this field: BankShow, GoldPillars and Newbest all read
    // `showbank`, so it must be set before the call.
    Self::set_private_showbank(self, bank);
    Self::call_private_BankShow(self);
    return kUndefinedAtom;
}

}  // namespace

Atom Main_instance_private_Bank0(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    return showBank(self, 0);
}

Atom Main_instance_private_Bank1(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    return showBank(self, 1);
}

Atom Main_instance_private_Bank2(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    return showBank(self, 2);
}

Atom Main_instance_private_Bank3(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    return showBank(self, 3);
}

Atom Main_instance_private_Checkpartab(MovieClipObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// A hole whose par and glimmer points of the shown bank make 10000 has its two pillars
// on the score table gold (frame 2), any other the ordinary look (frame 1).
Atom Main_instance_private_GoldPillars(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    AvmCore* core = env->core();
    const Names names{frame, env};
    const int32_t bank = Self::get_private_showbank(self);
    // `p_val` is a hole number from 1; index 0 would compare the bank's totals. For example, 6000
    // par points with 4 pick-ups make 6000 + 4000 = 10000 and turn the pillars gold, while 5000 +
    // 4000 does not. The test is for equality, not for at least 10000.
    const Atom score = core->add(bankEntry(frame, env, Self::get_private_points(self), bank, p_val),
                                 bankEntry(frame, env, Self::get_private_glimmer(self), bank, p_val));
    Self::set_private_c(self, aotEquals(frame, score, intToAtom(10000)) ? 2 : 1);
    // Each hole has two clips on the table, named by a pooled prefix followed by the hole number,
    // and each clip has three parts. All six pieces must exist under these names and have a gold
    // look at frame 2.
    for (uint32_t prefix : {strings::bar, strings::war}) {
        String* name = String::concatStrings(bodies::poolString(env, prefix), core->intToString(p_val));
        Self::set_private_clip1(self, namedScoreClip(env, Self::get_private_totaltag(self), name));
        for (uint32_t part : {multinames::top, multinames::collumn, multinames::bottom}) {
            ScriptObject* piece =
                namedScoreClip(env, Self::get_private_clip1(self), bodies::poolName(env, part).getName());
            names.call(objectAtom(piece), multinames::gotoAndStop, intToAtom(Self::get_private_c(self)));
        }
    }
    return kUndefinedAtom;
}

// ----- the saved record and the best games

Atom Main_instance_private_Savescores(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const Atom data =
        names.get(objectAtom(present(env, Self::get_private_mySharedObject(self))), multinames::data);
    // Key and value pairs of the saved record. Whoever adds a value here must also read it back
    // under the same key when the game is loaded, or it will be saved without effect.
    const struct {
        uint32_t key;
        Atom value;
    } record[] = {
        {multinames::parresult, objectAtom(Self::get_private_parresult(self))},
        {multinames::points, objectAtom(Self::get_private_points(self))},
        {multinames::glimmer, objectAtom(Self::get_private_glimmer(self))},
        {multinames::times, objectAtom(Self::get_private_times(self))},
        {multinames::unlocked, intToAtom(Self::get_private_unlocked(self))},
        {multinames::medals, objectAtom(Self::get_private_medals(self))},
        {multinames::completes, intToAtom(Self::get_private_completes(self))},
        {multinames::saveID, intToAtom(Self::get_private_saveID(self))},
        {multinames::showncontrols, Self::get_private_showncontrols(self) ? kTrueAtom : kFalseAtom},
        {multinames::showndragnotice, intToAtom(Self::get_private_showndragnotice(self))},
    };
    for (const auto& field : record) names.set(data, field.key, field.value);
    // Flushing comes after all the fields are set, so that one write to storage holds the complete
    // record rather than leaving it until the program closes.
    names.call(objectAtom(Self::get_private_mySharedObject(self)), multinames::flush, intToAtom(0));
    return kUndefinedAtom;
}

// Bank `val` becomes the best game when its total beats the best, which moves down to
// second best; else the second best when it beats that and is no copy of the best.
Atom Main_instance_private_CheckBest(MovieClipObject* self, int32_t p_val, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    // TotalCalc works from the totals at index 0 and from the bank's time, so for bank 0 this
    // judges the game as TotalParWonTime last left it.
    const int32_t total = Self::call_private_TotalCalc(self, p_val);
    // Strictly greater, so a tie leaves the older best in place. With a best of 50000 and a second
    // of 40000, a game of 60000 makes the pair 60000 and 50000, and a game of 45000 makes it 50000
    // and 45000.
    if (total > Self::call_private_TotalCalc(self, 2)) {
        for (int32_t h = 0; h <= Self::get_private_htot(self); ++h) {
            for (ScriptObject* banks : {Self::get_private_points(self), Self::get_private_glimmer(self)}) {
                // The old best must move down before its entry is overwritten in the next line,
                // otherwise it would be lost. Bank 3 is written before bank `p_val` is read, so
                // `p_val` must not be 3 here.
                setBankEntry(frame, env, banks, 3, h, bankEntry(frame, env, banks, 2, h));
                setBankEntry(frame, env, banks, 2, h, bankEntry(frame, env, banks, p_val, h));
            }
        }
        // Same order as for the rows: first best to second, then the new game to best.
        copyBankFigures(frame, self, env, 2, 3);
        copyBankFigures(frame, self, env, p_val, 2);
    } else if (total > Self::call_private_TotalCalc(self, 3) &&
               Self::call_private_TotalCalc(self, p_val) != Self::call_private_TotalCalc(self, 2)) {
        copyBank(frame, self, env, p_val, 3);
        copyBankFigures(frame, self, env, p_val, 3);
    }
    return kUndefinedAtom;
}

Atom Main_instance_private_Newbest(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const Atom badge =
        names.get(objectAtom(present(env, Self::get_private_totaltag(self))), multinames::newbest);
    // Greater or equal, because CheckBest may already have copied this game into bank 2, where the
    // two totals are then the same. With a strict comparison the badge would vanish for the very
    // game that earned it.
    if (Self::get_private_completeonce(self) && Self::get_private_showbank(self) == 0 &&
        Self::call_private_TotalCalc(self, 0) >= Self::call_private_TotalCalc(self, 2)) {
        names.set(badge, multinames::visible, kTrueAtom);
        names.call(badge, multinames::gotoAndPlay, intToAtom(2));
    } else {
        // The badge is also sent back to frame 1, so its animation does not run on unseen while
        // another bank is shown.
        names.set(badge, multinames::visible, kFalseAtom);
        names.call(badge, multinames::gotoAndStop, intToAtom(1));
    }
    return kUndefinedAtom;
}

// ----- the finished game's scores to the leaderboards

Atom Main_instance_private_SubmitScores(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    // submitGCscore takes no parameters and reads score and board name from these two fields, so
    // both must be set anew before each call.
    auto post = [&](int32_t score, uint32_t board) {
        Self::set_private_scoretotal(self, score);
        Self::set_private_leaderboardName(self, bodies::poolString(env, board));
        Self::call_private_submitGCscore(self);
    };
    if (Self::get_private_enableNewGC(self)) {
        post(Self::get_private_submittotal(self), strings::grp_hesk_totalpoints);
        post(aotToInt(frame, bankValue(frame, env, Self::get_private_parresult(self), 0)),
             strings::grp_hesk_parscore);
        // A time of 0 or less is not posted, since it would otherwise be sent as a result like any
        // other.
        if (Self::get_private_submittime(self) > 0)
            post(Self::get_private_submittime(self), strings::grp_hesk_time);
    }
    // Set whether or not submitGCscore sent anything, and it closes the gate in BankShow for this
    // game.
    Self::set_private_submitted(self, true);
    traceScoreLine(env, bodies::poolString(env, strings::submitting_scores));
    return kUndefinedAtom;
}

// Only a signed-in player's score is sent; nothing is queued for later.
Atom Main_instance_private_submitGCscore(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    if (!Self::get_private_authGC(self)) return kUndefinedAtom;
    const Atom controller = objectAtom(present(env, Self::get_private_gcController(self)));
    // Being authorised is not enough: the controller must also report a local player, and both
    // null and undefined count as none.
    if (isNullOrUndefinedAtom(names.get(controller, multinames::localPlayer))) return kUndefinedAtom;
    String* board = Self::get_private_leaderboardName(self);
    const Multiname submit = bodies::poolName(env, multinames::submitScore);
    // The receiver comes first, then score, board name and 0, which is why the call below counts
    // 4. A missing board name is passed as the script's null rather than as an empty string atom.
    Atom arguments[] = {controller, intToAtom(Self::get_private_scoretotal(self)),
                        board ? stringToAtom(board) : kNullObjectAtom, intToAtom(0)};
    aotCallProperty(frame, &submit, 4, arguments);
    return kUndefinedAtom;
}

Atom Main_instance_private_BipSound(MovieClipObject*, MethodEnv* env) {
    playScoreSound(env, strings::bip, 0.7, -0.5);
    return kUndefinedAtom;
}

// ----- a sunk hole's points

void scoreSunkHole(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    const int32_t par = Self::get_private_par(self);
    // The limit is written back into `stroke`, so later readers see it too. A hole in one on a par
    // 5 counts as 2 strokes, which gives an overPar of -3.
    Self::set_private_stroke(self, aotDoubleToInt(std::fmax(Self::get_private_stroke(self), par - 3.0)));
    const int32_t overPar = Self::get_private_stroke(self) - par;
    const Atom tab = objectAtom(present(env, Self::get_private_scoretab(self)));
    // The result frames lie around `parframe`: three under stands at parframe - 3, par at parframe
    // itself. announceResult later reads this frame back to choose its sound, so it must be set
    // here before the tally starts.
    names.call(names.get(names.get(tab, multinames::boostup), multinames::boost), multinames::gotoAndStop,
               intToAtom(Self::get_private_parframe(self) + overPar));
    // Adds to the running result, so this method must run exactly once for each sunk hole; a
    // second call would count the hole's strokes twice.
    setBankValue(
        frame, env, Self::get_private_parresult(self), 0,
        env->core()->add(bankValue(frame, env, Self::get_private_parresult(self), 0), intToAtom(overPar)));
    const int32_t hole = Self::get_private_hole(self);
    // Three under gives (3 + 3) * 1000 = 6000, par gives 3000 and two over gives 1000. At five
    // over 3 - 5 is -2, and the fmax raises it to 1, so a finished hole is worth at least 1000.
    // `hole` must still be the hole just sunk.
    setBankEntry(frame, env, Self::get_private_points(self), 0, hole,
                 number(env, std::fmax(1, 3.0 - overPar) * 1000));
    Self::set_private_parpoints(
        self, aotToInt(frame, bankEntry(frame, env, Self::get_private_points(self), 0, hole)));
    // This is the number the tally climbs to: par points plus 1000 for each pick-up, so 3000 with
    // two pick-ups gives 5000. Both shares are multiples of 1000, which countStep depends on.
    Self::set_private_holepoints(self, aotDoubleToInt(double(Self::get_private_parpoints(self)) +
                                                      Self::get_private_powerup(self) * 1000.0));
}

// ----- the end-of-hole tally

namespace {

// S2: the score tab appears over the flag point of the hole just played (the hole check
// has already moved `hole` on), blue, without its result banner.
void raiseScoreTab(const Names& names, MovieClipObject* self) {
    MethodFrame* frame = names.frame;
    MethodEnv* env = names.env;
    // The row names the level clip at 1 and the flag clip inside it at 2, and gives the height at
    // 3. The second lookup therefore starts from the clip that the first has found.
    const Atom row = entry(frame, objectAtom(present(env, Self::get_private_holes(self))),
                           Self::get_private_hole(self) - 1);
    Self::set_private_clip1(self, namedScoreClip(env, Self::get_private_levs(self),
                                                 aotConvertToString(frame, entry(frame, row, 1))));
    Self::set_private_clip1(self, namedScoreClip(env, Self::get_private_clip1(self),
                                                 aotConvertToString(frame, entry(frame, row, 2))));
    auto* flag = static_cast<DisplayObject*>(present(env, Self::get_private_clip1(self)));
    Self::set_private_xx(self, Display::call_get_x(flag));
    Self::set_private_yy(self, Display::call_get_y(flag));
    Self::set_private_zz(self, aotToNumber(frame, entry(frame, row, 3)));
    const double xx = Self::get_private_xx(self), yy = Self::get_private_yy(self);
    const double cos = Self::get_private_cos(self), sin = Self::get_private_sin(self);
    // The flag point is turned by the world's angle, pressed flat by yscale, lifted by its height
    // and moved with the world, then raised by 50. Unturned, with x 100, y 50, yscale 0.5, height
    // 10, zgap 2 and a world at 300, 200, the tab lands at 400 and 25 - 20 + 200 - 50 = 155.
    Self::set_private_scoretabx(self, xx * cos - yy * sin + Self::get_private_xworld(self));
    Self::set_private_scoretaby(self, (xx * sin + yy * cos) * Self::get_private_yscale(self) -
                                          Self::get_private_zz(self) * Self::get_private_zgap(self) +
                                          Self::get_private_yworld(self) - 50);
    const Atom tab = objectAtom(present(env, Self::get_private_scoretab(self)));
    // The banner stays hidden until announceResult shows it.
    names.set(names.get(tab, multinames::boostup), multinames::visible, kFalseAtom);
    // The tab must be visible for tallyHole to fade it in. It starts almost clear at 0.01 and
    // gains 0.05 a pass until it reaches `tabopacity`.
    names.set(tab, multinames::visible, kTrueAtom);
    names.setNumber(tab, multinames::alpha, 0.01);
    names.set(names.get(tab, multinames::glimmerpoints), multinames::visible, kFalseAtom);
    // Frame 2 is the column without pick-ups; announceResult later moves it on by the number
    // collected.
    names.call(names.get(tab, multinames::cols), multinames::gotoAndStop, intToAtom(2));
    tintCounter(names, self, 0.5, 1, 1.5);
    // Arms the count. countStep needs more than 25 beyond this mark, so the first step comes a
    // little over 225 ms after the tab appears, and not in this pass.
    Self::set_private_pointstopwatch(self, Self::get_private_syncTimer(self) + 200);
    // Zero disarms the stopwatch; otherwise the tab would be placed and cleared again in each
    // following pass.
    Self::set_private_tabstopwatch(self, 0);
}

// S3.3: the count right-aligned in five digit clips, centred on its own width, on a
// baseline that slopes with the tab; frame 11 of a digit is blank.
void showCount(const Names& names, MovieClipObject* self, Atom counter) {
    MethodEnv* env = names.env;
    String* digits = env->core()->intToString(Self::get_private_pointclimb(self));
    Self::set_private_b(self, int32_t(digits->length()));
    const int32_t width = Self::get_private_b(self);
    auto* places = static_cast<ScriptObject*>(atomObject(names.get(counter, multinames::points)));
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 5;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const int32_t a = Self::get_private_a(self);
        String* name =
            String::concatStrings(bodies::poolString(env, strings::numName), env->core()->intToString(a));
        Self::set_private_clip1(self, namedScoreClip(env, places, name));
        auto* digit = static_cast<MovieClipObject*>(present(env, Self::get_private_clip1(self)));
        // For 3400 the width is 4, so place 1 gets the blank frame 11, and places 2 to 5 show 3,
        // 4, 0, 0 as frames 4, 5, 1, 1. A digit's frame is its value plus one. Five places hold
        // numbers up to 99999.
        const int32_t frameShown = a >= 6 - width ? int32_t(digits->charAt(a - (6 - width)) - '0') + 1 : 11;
        names.call(digit->toAtom(), multinames::gotoAndStop, intToAtom(frameShown));
        // Places are 10.5 apart and shifted by half the unused width. With four digits place 2
        // lands at 21 - 36.75 = -15.75 and place 5 at 52.5 - 36.75 = 15.75, so the number stays
        // centred as it grows.
        Display::call_set_x(digit, 10.5 * a - 5.25 * (11 - width));
        // Computed from the x just set, so the two lines cannot be swapped.
        Display::call_set_y(digit, Display::call_get_x(digit) * 0.297);
    }
}

// S3.6, the strokes' share just counted: a pause of 1.2 s, the result banner and its
// word, the collectables column, and the record saved.
void announceResult(const Names& names, MovieClipObject* self, Atom tab) {
    MethodEnv* env = names.env;
    // countStep has just set the stopwatch to the current time, so the pause is measured from now.
    // If the hole has pick-ups, the next step waits until this has passed.
    Self::set_private_pointstopwatch(self, Self::get_private_pointstopwatch(self) + 1200);
    const Atom banner = names.get(tab, multinames::boostup);
    names.set(banner, multinames::visible, kTrueAtom);
    names.call(banner, multinames::gotoAndPlay, intToAtom(1));
    // Reads the frame on which scoreSunkHole stopped the banner's clip. With parframe 5, frame 2
    // is three under and plays `albatross`, 3 `eagle`, 4 `birdie`, 5 `par`, and 6 or more `bogey`.
    const double shown = names.number(names.get(banner, multinames::boost), multinames::currentFrame);
    const int32_t parframe = Self::get_private_parframe(self);
    if (shown < parframe - 2)
        playScoreSound(env, strings::albatross, 0.8, -0.3);
    else if (shown < parframe - 1)
        playScoreSound(env, strings::eagle, 0.8, -0.3);
    else if (shown < parframe)
        playScoreSound(env, strings::birdie, 0.3, -0.3);
    else if (shown == parframe)
        playScoreSound(env, strings::par, 0.7, -0.3);
    else
        playScoreSound(env, strings::bogey, 0.7, -0.3);
    names.call(names.get(tab, multinames::cols), multinames::gotoAndStop,
               intToAtom(Self::get_private_powerup(self) + 2));
    Self::call_private_Savescores(self);
}

// S3.6, a step into the collectables' share: the meter shows what is left to count, the
// rainbow fills at each thousand, and the first such step tints the counter pink and
// names the hole's pick-ups.
void countCollectables(const Names& names, MovieClipObject* self, Atom tab) {
    MethodFrame* frame = names.frame;
    MethodEnv* env = names.env;
    const int32_t climb = Self::get_private_pointclimb(self);
    const int32_t parpoints = Self::get_private_parpoints(self);
    const Atom shared = globalValue(env, multinames::myData);
    // `hole` has already moved on to the next hole, so the one just played is found at hole - 1,
    // as in raiseScoreTab.
    const double holeCount = aotToNumber(
        frame, entry(frame, names.get(shared, multinames::ctotsArray), Self::get_private_hole(self) - 1));
    // With 3000 par points, a climb of 4000 and 4 pick-ups on the hole, one of four is counted and
    // the meter stands at 100 - 25 = 75. Since holepoints exceeds parpoints only through pick-ups,
    // a hole played without any does not reach this division.
    names.call(names.get(tab, multinames::glimmerpoints), multinames::gotoAndStop,
               intToAtom(100 - aotDoubleToInt((climb - double(parpoints)) * 0.001 / holeCount * 100)));
    if (climb % 1000 == 0) {
        const Atom rainbow =
            names.get(objectAtom(present(env, Self::get_private_gamebg(self))), multinames::rainbow);
        const double courseCount = names.number(shared, multinames::colcount);
        // Frame 101 is the empty rainbow and lower frames are fuller: 18 of 72 collected gives 101
        // - 25 = 76. tallyHole uses the same scale when it drains the rainbow upwards to 101.
        names.call(rainbow, multinames::gotoAndStop,
                   intToAtom(101 - aotDoubleToInt(Self::get_private_collected(self) / courseCount * 100)));
        names.call(names.get(rainbow, multinames::gather), multinames::gotoAndPlay, intToAtom(2));
    }
    // With steps of 200 this equality holds exactly once per hole, so the tint and the sound are
    // not repeated on later steps. The sound's name ends in the number of pick-ups.
    if (climb == parpoints + 200) {
        names.set(names.get(tab, multinames::glimmerpoints), multinames::visible, kTrueAtom);
        tintCounter(names, self, 1, 0.25, 0.8);
        Sounds::call_playSound(
            soundPlayer(env),
            String::concatStrings(bodies::poolString(env, strings::glimmer),
                                  env->core()->intToString(Self::get_private_powerup(self))),
            0, 1, 0, 0, 0);
    }
}

// S3: one step of 200 points.
void countStep(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    // The step size must divide 1000. Par points and hole points are multiples of 1000, so the
    // climb lands on both exactly; a step that jumped over parpoints would skip announceResult,
    // which waits for equality.
    Self::set_private_pointclimb(self, Self::get_private_pointclimb(self) + 200);
    // Set to the present before announceResult can run, because that method adds its pause on top
    // of this value.
    Self::set_private_pointstopwatch(self, Self::get_private_syncTimer(self));
    playScoreSound(env, strings::biff1, 1, 0.3);
    const Atom tab = objectAtom(present(env, Self::get_private_scoretab(self)));
    const Atom counter = names.get(tab, multinames::pointszoom);
    showCount(names, self, counter);
    const int32_t climb = Self::get_private_pointclimb(self);
    // The counter grows by a quarter at each full thousand: at 3400 the scale is 0.7 + 0.25 * 3 =
    // 1.45, the same as at 3000. scaleX is then copied from it to keep the proportions.
    names.setNumber(counter, multinames::scaleY, 0.7 + 0.25 * aotDoubleToInt(climb * 0.001));
    names.set(counter, multinames::scaleX, names.get(counter, multinames::scaleY));
    if (climb % 1000 == 0)
        names.call(counter, multinames::gotoAndPlay, stringToAtom(bodies::poolString(env, strings::up)));
    if (climb > Self::get_private_parpoints(self))
        countCollectables(names, self, tab);
    else if (climb == Self::get_private_parpoints(self))
        announceResult(names, self, tab);
    // While points are left, a second and quieter tick is played and the method ends. What follows
    // runs once per hole, as tallyHole stops calling this method when the climb has reached
    // holepoints.
    if (Self::get_private_pointclimb(self) < Self::get_private_holepoints(self)) {
        playScoreSound(env, strings::biff1, 0.4, 0.3);
        return;
    }
    const int32_t now = Self::get_private_syncTimer(self);
    // Holds back the intro pose and the scenery: tallyHole lets them through only after this time
    // has passed and the medals are done.
    Self::set_private_adtime(self, double(now) + Self::get_private_scorewait(self));
    names.call(counter, multinames::gotoAndPlay, stringToAtom(bodies::poolString(env, strings::big)));
    Self::set_private_medalstopwatch(self, now + 900);
    // Any number above 0 starts the walk through the medals, beginning with medal 1 after the 900
    // ms set in the line above.
    Self::set_private_medalcount(self, 1);
    if (Self::get_private_holepoints(self) == 10000) {
        tintCounter(names, self, 1.5, 1, 0);
        playScoreSound(env, strings::gold, 0.5, 0);
    }
}

// S4: a medal won and not yet presented bursts onto the screen for 2.6 s; any other
// number is passed over in the same pass.
void presentMedal(const Names& names, MovieClipObject* self) {
    MethodFrame* frame = names.frame;
    MethodEnv* env = names.env;
    const int32_t shown = Self::get_private_medalcount(self);
    const Atom medals = objectAtom(present(env, Self::get_private_medals(self)));
    // 1 marks a medal won but not yet shown, and the next line turns it into 2. A medal is thus
    // presented a single time, and the mark is stored with the next Savescores.
    if (aotEquals(frame, entry(frame, medals, shown), intToAtom(1))) {
        setEntry(frame, medals, shown, intToAtom(2));
        const Atom stars = objectAtom(present(env, Self::get_private_medalstars(self)));
        const Atom medal = objectAtom(present(env, Self::get_private_medal(self)));
        names.set(stars, multinames::visible, kTrueAtom);
        names.call(stars, multinames::gotoAndPlay, intToAtom(2));
        names.set(medal, multinames::visible, kTrueAtom);
        names.setNumber(medal, multinames::alpha, 1);
        const bool phone = Self::call_Oniphone(self);
        // Both clips are shown at twice the size on a phone. scaleY is copied from scaleX further
        // down, so a new size has to be entered in one place only.
        names.setNumber(stars, multinames::scaleX, phone ? 16 : 8);
        names.setNumber(medal, multinames::scaleX, phone ? 4 : 2);
        names.set(stars, multinames::scaleY, names.get(stars, multinames::scaleX));
        names.set(medal, multinames::scaleY, names.get(medal, multinames::scaleX));
        // Medal 3 stands on frame 4 of the clip. The number is also written to the clip's own
        // `medal` property before Bubble is called, so that it is in place when that method runs.
        names.call(medal, multinames::gotoAndStop, intToAtom(shown + 1));
        names.set(medal, multinames::medal, intToAtom(shown));
        callScoreMethod(names, medal, multinames::Bubble);
        names.call(names.get(medal, multinames::shine), multinames::gotoAndPlay, intToAtom(2));
        playScoreSound(env, strings::trophy, 2, 0);
        // Keeps tallyHole from taking the next number until this medal has had its 2.6 s. A number
        // that is skipped leaves the stopwatch alone.
        Self::set_private_medalstopwatch(self, Self::get_private_syncTimer(self) + 2600);
    }
    // One number is taken per call. After the last medal the count goes back to 0, which is the
    // idle state that the closing steps, the intro pose and the scenery in tallyHole wait for.
    Self::set_private_medalcount(self, shown + 1);
    if (Self::get_private_medalcount(self) > Self::get_private_mtot(self))
        Self::set_private_medalcount(self, 0);
}

// S7: once the pause and the medals are over, the hole's intro pose, taken once.
void takeIntroPose(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Atom pose =
        entry(frame, objectAtom(present(env, Self::get_private_cam(self))), Self::get_private_hole(self));
    Self::set_private_holecamx(self, aotToNumber(frame, entry(frame, pose, 0)));
    Self::set_private_holecamy(self, aotToNumber(frame, entry(frame, pose, 1)));
    Self::set_private_holecamsc(self, aotToNumber(frame, entry(frame, pose, 2)));
    // The pose's zoom is weakened or strengthened around 1: a scale of 1.5 with a multiplier of
    // 0.8 gives 0.5 * 0.8 + 1 = 1.4, while a scale of 1 stays 1 for any multiplier.
    Self::set_private_scaleoffset_targ(
        self, (Self::get_private_holecamsc(self) - 1) * Self::get_private_zoommultiplier(self) + 1);
    Self::set_private_camweight(self, 0);
    Self::set_private_camease(self, 0.15);
    AvmCore* core = env->core();
    String* line = String::concatStrings(bodies::poolString(env, strings::startAnim),
                                         core->intToString(Self::get_private_hole(self)));
    line = String::concatStrings(String::concatStrings(line, bodies::poolString(env, strings::underscore)),
                                 aotConvertToString(frame, number(env, Self::get_private_holecamsc(self))));
    traceScoreLine(env, line);
    // Keeps the pose from being taken again in each pass. A scenery step that starts a hole's
    // animation clears the flag, and the pose is then set once more in the next pass.
    Self::set_private_animstarted(self, true);
}

}  // namespace

void tallyHole(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    const int32_t now = Self::get_private_syncTimer(self);
    auto* tab = static_cast<DisplayObject*>(present(env, Self::get_private_scoretab(self)));
    // Fades in the tab, and the medal along with it, while the pause after the count is still
    // running. It needs the visible tab that raiseScoreTab sets up.
    if (Self::get_private_hole(self) > 1 && now < Self::get_private_adtime(self) &&
        Self::get_private_md(self) == 2 && Display::call_get_visible(tab) &&
        Display::call_get_alpha(tab) < Self::get_private_tabopacity(self)) {
        Display::call_set_alpha(tab, Display::call_get_alpha(tab) + 0.05);
        auto* medal = static_cast<DisplayObject*>(present(env, Self::get_private_medal(self)));
        Display::call_set_alpha(medal, Display::call_get_alpha(medal) + 0.05);
    }
    // For the stopwatches tested against 0 here, 0 means not armed. A tab stopwatch set at 10000
    // raises the tab in the first pass after 10150.
    if (Self::get_private_tabstopwatch(self) > 0 && now > double(Self::get_private_tabstopwatch(self)) + 150)
        raiseScoreTab(names, self);
    // The last condition ends the count: once the climb equals holepoints no further step is
    // taken, although the stopwatch stays armed.
    if (Self::get_private_pointstopwatch(self) > 0 &&
        now > double(Self::get_private_pointstopwatch(self)) + 25 &&
        Self::get_private_pointclimb(self) < Self::get_private_holepoints(self))
        countStep(names, self);
    if (Self::get_private_medalcount(self) > 0 && now > Self::get_private_medalstopwatch(self) &&
        Self::get_private_medalcount(self) <= Self::get_private_mtot(self))
        presentMedal(names, self);
    // The end of the course waits until the medal walk is back at 0 and the last medal's time is
    // over, so the table does not open on top of a medal.
    if (Self::get_private_completestopwatch(self) > 0 && Self::get_private_medalcount(self) == 0 &&
        now > Self::get_private_medalstopwatch(self)) {
        if (Self::get_private_popup(self) != 1) Self::call_private_OpenTable(self);
        // The best games are settled before Savescores, so that a new best and second best are
        // part of the record written below.
        Self::call_private_CheckBest(self, 0);
        Self::set_private_showncontrols(self, true);
        Self::call_private_Savescores(self);
        // Disarmed last, which makes this whole section run once per finished course.
        Self::set_private_completestopwatch(self, 0);
    }
    if (Self::get_private_completeonce(self) && !Self::get_private_rainbowempty(self) &&
        Self::get_private_md(self) != -1 && Self::get_private_hole(self) <= Self::get_private_htot(self)) {
        const Atom rainbow =
            names.get(objectAtom(present(env, Self::get_private_gamebg(self))), multinames::rainbow);
        // Drains the rainbow one frame per pass. From frame 76 it takes 25 passes to reach the
        // empty frame 101, where the flag is set and the drain stops.
        names.call(rainbow, multinames::gotoAndStop,
                   number(env, names.number(rainbow, multinames::currentFrame) + 1));
        if (names.number(rainbow, multinames::currentFrame) == 101)
            Self::set_private_rainbowempty(self, true);
    }
    // The gate for the scenery: the pause after the count is over, no medal is waiting and the
    // last one has had its time. Until then the pass ends here.
    if (!(now > Self::get_private_adtime(self) && Self::get_private_medalcount(self) == 0 &&
          now > Self::get_private_medalstopwatch(self)))
        return;
    // The pose comes before the scenery. When a scenery step clears the flag in this pass, the
    // pose is therefore taken in the next one, after the animation has been started.
    if (!Self::get_private_animstarted(self)) takeIntroPose(frame, self, env);
    runSceneryEvents(frame, self, env);
}

}  // namespace abcblock::Main::code
